#pragma once
// A task's definition as plain data, and its Task Scheduler XML (UTF-16 with a byte order mark).
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/task_scheduler.h"

namespace win::backend::tasks {

struct TriggerData {
  TASK_TRIGGER_TYPE2 type = TASK_TRIGGER_LOGON;
  std::u16string id, delay, userId, executionTimeLimit, startBoundary, endBoundary;
  bool enabled = true;
};

struct ActionData {
  TASK_ACTION_TYPE type = TASK_ACTION_EXEC;
  std::u16string id, path, arguments, workingDirectory;
};

// Defaults are the Task Scheduler's own.
struct TaskData {
  std::u16string description, author, version, date, documentation, uri, source, data;
  std::vector<std::shared_ptr<TriggerData>> triggers;
  std::vector<std::shared_ptr<ActionData>> actions;
  std::u16string actionContext;
  struct {
    std::u16string id, displayName, userId, groupId;
    TASK_LOGON_TYPE logonType = TASK_LOGON_NONE;
    TASK_RUNLEVEL_TYPE runLevel = TASK_RUNLEVEL_LUA;
  } principal;
  struct {
    bool allowDemandStart = true, stopIfGoingOnBatteries = true, disallowStartIfOnBatteries = true,
         allowHardTerminate = true, startWhenAvailable = false, runOnlyIfNetworkAvailable = false, enabled = true,
         hidden = false, runOnlyIfIdle = false, wakeToRun = false;
    std::u16string restartInterval, executionTimeLimit = u"PT72H", deleteExpiredTaskAfter;
    int restartCount = 0, priority = 7;
    TASK_INSTANCES_POLICY multipleInstances = TASK_INSTANCES_IGNORE_NEW;
    TASK_COMPATIBILITY compatibility = TASK_COMPATIBILITY_V2;
  } settings;
  struct {
    std::u16string idleDuration = u"PT10M", waitTimeout = u"PT1H";
    bool stopOnIdleEnd = true, restartOnIdle = false;
  } idle;
};

// A deep copy: triggers and actions are not shared with the original.
TaskData Clone(const TaskData& task);

std::vector<std::uint8_t> ToXml(const TaskData& task);
// The definition from a task file; on failure `error` says what is wrong.
std::optional<TaskData> FromXml(std::span<const std::uint8_t> bytes, std::string& error);
// S_OK, or the Task Scheduler's result for a definition it would refuse to register.
HRESULT Validate(const TaskData& task);
// "PT1M0S", "P1DT2H", "PT0S": an XML duration as the schema allows it.
bool IsDuration(std::u16string_view text);
// One line for listings and snapshots.
std::string Summary(const TaskData& task);

}  // namespace win::backend::tasks
