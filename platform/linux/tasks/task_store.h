#pragma once
// Where registered tasks live: one XML file per task under C:\Windows\System32\Tasks (folders as
// sub-folders), and the TaskCache keys in the native registry view (Tree\<path> with the task's
// Id, Tasks\{Id} with its path, URI, author and description, Logon\{Id} for a task with a logon
// trigger).
#include <string>
#include <vector>

#include "platform/linux/tasks/task_data.h"

namespace win::backend::tasks {

// folder is "\" or "\Sub\Folder"; name has no backslash.
std::u16string TaskPath(const std::u16string& folder, const std::u16string& name);
std::u16string TaskFile(const std::u16string& taskPath);
bool FolderExists(const std::u16string& folder);

// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) for a missing task, SCHED_E_MALFORMEDXML for a damaged one.
HRESULT LoadTask(const std::u16string& taskPath, TaskData& task, std::string* error = nullptr);
HRESULT StoreTask(const std::u16string& taskPath, const TaskData& task);
HRESULT DeleteStoredTask(const std::u16string& taskPath);

struct ListedTask {
  std::u16string path;
  std::string summary;  // or what is wrong with its file
  bool valid = false;
};
std::vector<ListedTask> ListTasks();

}  // namespace win::backend::tasks
