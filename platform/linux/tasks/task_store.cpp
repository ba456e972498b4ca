#include "platform/linux/tasks/task_store.h"

#include <algorithm>
#include <filesystem>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/guid.h"
#include "platform/linux/files/host_path.h"
#include "platform/linux/shell/whole_file.h"
#include "platform/registry.h"
#include "text/codepage.h"

namespace win::backend::tasks {
namespace {

constexpr const char16_t* kCache = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Schedule\\TaskCache";

std::u16string TasksRoot() {
  WCHAR system[MAX_PATH];
  const UINT n = GetSystemDirectoryW(system, MAX_PATH);
  return std::u16string(system, n) + u"\\Tasks";
}

// The cache is kept in the native view whoever registers the task.
HKEY OpenCache(const std::u16string& sub, bool create) {
  HKEY key = nullptr;
  const std::u16string path = std::u16string(kCache) + (sub.empty() ? u"" : u"\\" + sub);
  const LSTATUS status =
      create ? RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY,
                               nullptr, &key, nullptr)
             : RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &key);
  return status == ERROR_SUCCESS ? key : nullptr;
}

void SetString(HKEY key, const char16_t* name, const std::u16string& value) {
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR)));
}

std::u16string TreeId(const std::u16string& taskPath) {
  HKEY tree = OpenCache(u"Tree" + taskPath, false);
  if (tree == nullptr) return u"";
  WCHAR id[64] = {};
  DWORD size = sizeof(id) - sizeof(WCHAR), type = 0;
  const LSTATUS status = RegQueryValueExW(tree, u"Id", nullptr, &type, reinterpret_cast<BYTE*>(id), &size);
  RegCloseKey(tree);
  return status == ERROR_SUCCESS && type == REG_SZ ? std::u16string(id) : u"";
}

// The cache's keys have no sub-keys; the view is named on the call itself.
void DeleteCacheKey(const std::u16string& sub) {
  RegDeleteKeyExW(HKEY_LOCAL_MACHINE, (std::u16string(kCache) + u"\\" + sub).c_str(), KEY_WOW64_64KEY, 0);
}

}  // namespace

std::u16string TaskPath(const std::u16string& folder, const std::u16string& name) {
  return (folder == u"\\" ? u"" : folder) + u"\\" + name;
}

std::u16string TaskFile(const std::u16string& taskPath) { return TasksRoot() + taskPath; }

bool FolderExists(const std::u16string& folder) {
  const DWORD attributes = GetFileAttributesW((TasksRoot() + (folder == u"\\" ? u"" : folder)).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

HRESULT LoadTask(const std::u16string& taskPath, TaskData& task, std::string* error) {
  std::vector<std::uint8_t> bytes;
  if (const DWORD e = ReadWholeFile(TaskFile(taskPath), bytes); e != ERROR_SUCCESS) {
    return HRESULT_FROM_WIN32(e == ERROR_PATH_NOT_FOUND ? ERROR_FILE_NOT_FOUND : e);
  }
  std::string why;
  auto parsed = FromXml(bytes, why);
  if (!parsed) {
    if (error) *error = why;
    return SCHED_E_MALFORMEDXML;
  }
  task = std::move(*parsed);
  return S_OK;
}

HRESULT StoreTask(const std::u16string& taskPath, const TaskData& task) {
  SHCreateDirectoryExW(nullptr, TasksRoot().c_str(), nullptr);
  if (const DWORD e = WriteWholeFile(TaskFile(taskPath), ToXml(task)); e != ERROR_SUCCESS) return HRESULT_FROM_WIN32(e);

  std::u16string id = TreeId(taskPath);
  if (id.empty()) {
    GUID guid;
    CoCreateGuid(&guid);
    WCHAR text[40];
    StringFromGUID2(guid, text, 40);
    id = text;
  }
  if (HKEY tree = OpenCache(u"Tree" + taskPath, true)) {
    SetString(tree, u"Id", id);
    const DWORD index = task.triggers.empty() ? 0 : 3;
    RegSetValueExW(tree, u"Index", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&index), sizeof index);
    RegCloseKey(tree);
  }
  if (HKEY entry = OpenCache(u"Tasks\\" + id, true)) {
    SetString(entry, u"Path", taskPath);
    SetString(entry, u"URI", task.uri.empty() ? taskPath : task.uri);
    if (!task.author.empty()) SetString(entry, u"Author", task.author);
    if (!task.description.empty()) SetString(entry, u"Description", task.description);
    RegCloseKey(entry);
  }
  const bool logon = std::any_of(task.triggers.begin(), task.triggers.end(),
                                 [](const auto& t) { return t->type == TASK_TRIGGER_LOGON; });
  if (logon) {
    if (HKEY entry = OpenCache(u"Logon\\" + id, true)) {
      SetString(entry, u"Path", taskPath);
      RegCloseKey(entry);
    }
  } else {
    DeleteCacheKey(u"Logon\\" + id);
  }
  return S_OK;
}

HRESULT DeleteStoredTask(const std::u16string& taskPath) {
  const std::u16string file = TaskFile(taskPath);
  if (!DeleteFileW(file.c_str())) {
    const DWORD e = GetLastError();
    return HRESULT_FROM_WIN32(e == ERROR_PATH_NOT_FOUND ? ERROR_FILE_NOT_FOUND : e);
  }
  const std::u16string id = TreeId(taskPath);
  if (!id.empty()) {
    DeleteCacheKey(u"Tasks\\" + id);
    DeleteCacheKey(u"Logon\\" + id);
  }
  DeleteCacheKey(u"Tree" + taskPath);
  return S_OK;
}

std::vector<ListedTask> ListTasks() {
  std::vector<ListedTask> listed;
  const auto root = ToHostPath(TasksRoot());
  std::error_code ec;
  if (!root || !std::filesystem::is_directory(*root, ec)) return listed;
  for (auto it = std::filesystem::recursive_directory_iterator(*root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::string relative = it->path().lexically_relative(*root).string();
    for (char& c : relative)
      if (c == '/') c = '\\';
    ListedTask task;
    task.path = u"\\" + text::Utf8ToUtf16(relative);
    TaskData data;
    std::string error;
    const HRESULT hr = LoadTask(task.path, data, &error);
    task.valid = SUCCEEDED(hr);
    task.summary = task.valid ? Summary(data) : "damaged: " + error;
    listed.push_back(std::move(task));
  }
  std::sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  return listed;
}

}  // namespace win::backend::tasks
