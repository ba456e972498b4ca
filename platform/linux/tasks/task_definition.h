#pragma once
// The definition object over a TaskData, for the folder and the registered task.
#include "platform/linux/tasks/task_data.h"

namespace win::backend::tasks {

class DefinitionAccess {
 public:
  virtual const TaskData& Definition() const = 0;

 protected:
  ~DefinitionAccess() = default;
};

// A new definition object with one reference, or null when out of memory.
ITaskDefinition* NewDefinition(TaskData data = {});
// The data behind a definition this backend made; null for any other object.
const TaskData* DefinitionOf(ITaskDefinition* definition);

}  // namespace win::backend::tasks
