#include "platform/linux/tasks/task_data.h"

#include <pugixml.hpp>

#include <regex>
#include <sstream>

#include "text/codepage.h"

namespace win::backend::tasks {
namespace {

constexpr const char* kNamespace = "http://schemas.microsoft.com/windows/2004/02/mit/task";

std::string U8(std::u16string_view s) { return text::Utf16ToUtf8(s); }
std::u16string U16(const char* s) { return text::Utf8ToUtf16(s); }
const char* Bool(bool b) { return b ? "true" : "false"; }

struct TriggerName {
  TASK_TRIGGER_TYPE2 type;
  const char* element;
};
constexpr TriggerName kTriggerNames[] = {
    {TASK_TRIGGER_LOGON, "LogonTrigger"},
    {TASK_TRIGGER_BOOT, "BootTrigger"},
    {TASK_TRIGGER_REGISTRATION, "RegistrationTrigger"},
    {TASK_TRIGGER_TIME, "TimeTrigger"},
    {TASK_TRIGGER_IDLE, "IdleTrigger"},
};

struct Named {
  int value;
  const char* name;
};
constexpr Named kLogonTypes[] = {{TASK_LOGON_NONE, "None"},
                                 {TASK_LOGON_PASSWORD, "Password"},
                                 {TASK_LOGON_S4U, "S4U"},
                                 {TASK_LOGON_INTERACTIVE_TOKEN, "InteractiveToken"},
                                 {TASK_LOGON_GROUP, "Group"},
                                 {TASK_LOGON_SERVICE_ACCOUNT, "ServiceAccount"},
                                 {TASK_LOGON_INTERACTIVE_TOKEN_OR_PASSWORD, "InteractiveTokenOrPassword"}};
constexpr Named kRunLevels[] = {{TASK_RUNLEVEL_LUA, "LeastPrivilege"}, {TASK_RUNLEVEL_HIGHEST, "HighestAvailable"}};
constexpr Named kPolicies[] = {{TASK_INSTANCES_PARALLEL, "Parallel"},
                               {TASK_INSTANCES_QUEUE, "Queue"},
                               {TASK_INSTANCES_IGNORE_NEW, "IgnoreNew"},
                               {TASK_INSTANCES_STOP_EXISTING, "StopExisting"}};

template <std::size_t N>
const char* NameOf(const Named (&table)[N], int value) {
  for (const auto& n : table)
    if (n.value == value) return n.name;
  return table[0].name;
}
template <std::size_t N>
std::optional<int> ValueOf(const Named (&table)[N], const char* name) {
  for (const auto& n : table)
    if (std::string_view(n.name) == name) return n.value;
  return std::nullopt;
}

void Text(pugi::xml_node parent, const char* name, std::u16string_view value) {
  if (!value.empty()) parent.append_child(name).text().set(U8(value).c_str());
}
void Flag(pugi::xml_node parent, const char* name, bool value) { parent.append_child(name).text().set(Bool(value)); }

std::u16string ReadText(pugi::xml_node parent, const char* name) { return U16(parent.child(name).text().get()); }
void ReadFlag(pugi::xml_node parent, const char* name, bool& value, bool& ok) {
  const pugi::xml_node node = parent.child(name);
  if (!node) return;
  const std::string_view t = node.text().get();
  if (t == "true" || t == "1")
    value = true;
  else if (t == "false" || t == "0")
    value = false;
  else
    ok = false;
}

class Utf16Writer : public pugi::xml_writer {
 public:
  void write(const void* data, size_t size) override { utf8.append(static_cast<const char*>(data), size); }
  std::string utf8;
};

}  // namespace

TaskData Clone(const TaskData& task) {
  TaskData copy = task;
  for (auto& t : copy.triggers) t = std::make_shared<TriggerData>(*t);
  for (auto& a : copy.actions) a = std::make_shared<ActionData>(*a);
  return copy;
}

bool IsDuration(std::u16string_view text) {
  static const std::regex pattern(R"(P(\d+Y)?(\d+M)?(\d+D)?(T(\d+H)?(\d+M)?(\d+S)?)?)");
  const std::string s = U8(text);
  if (s == "P" || s.ends_with("T")) return false;
  return std::regex_match(s, pattern);
}

HRESULT Validate(const TaskData& task) {
  if (task.actions.empty()) return SCHED_E_MISSINGNODE;
  for (const auto& a : task.actions)
    if (a->type != TASK_ACTION_EXEC || a->path.empty()) return SCHED_E_MISSINGNODE;
  for (const auto& t : task.triggers)
    for (const auto* d : {&t->delay, &t->executionTimeLimit})
      if (!d->empty() && !IsDuration(*d)) return SCHED_E_INVALIDVALUE;
  for (const auto* d : {&task.settings.executionTimeLimit, &task.settings.restartInterval, &task.idle.idleDuration,
                        &task.idle.waitTimeout, &task.settings.deleteExpiredTaskAfter})
    if (!d->empty() && !IsDuration(*d)) return SCHED_E_INVALIDVALUE;
  if (task.settings.priority < 0 || task.settings.priority > 10) return SCHED_E_INVALIDVALUE;
  return S_OK;
}

std::vector<std::uint8_t> ToXml(const TaskData& task) {
  pugi::xml_document doc;
  pugi::xml_node decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "UTF-16";
  pugi::xml_node root = doc.append_child("Task");
  root.append_attribute("version") = "1.2";
  root.append_attribute("xmlns") = kNamespace;

  pugi::xml_node reg = root.append_child("RegistrationInfo");
  Text(reg, "Date", task.date);
  Text(reg, "Author", task.author);
  Text(reg, "Version", task.version);
  Text(reg, "Description", task.description);
  Text(reg, "Documentation", task.documentation);
  Text(reg, "Source", task.source);
  Text(reg, "URI", task.uri);

  pugi::xml_node triggers = root.append_child("Triggers");
  for (const auto& t : task.triggers) {
    const char* element = "LogonTrigger";
    for (const auto& n : kTriggerNames)
      if (n.type == t->type) element = n.element;
    pugi::xml_node node = triggers.append_child(element);
    if (!t->id.empty()) node.append_attribute("id") = U8(t->id).c_str();
    Text(node, "StartBoundary", t->startBoundary);
    Text(node, "EndBoundary", t->endBoundary);
    Text(node, "ExecutionTimeLimit", t->executionTimeLimit);
    Flag(node, "Enabled", t->enabled);
    Text(node, "UserId", t->userId);
    Text(node, "Delay", t->delay);
  }

  const std::u16string principalId = task.principal.id.empty() ? u"Author" : task.principal.id;
  pugi::xml_node principal = root.append_child("Principals").append_child("Principal");
  principal.append_attribute("id") = U8(principalId).c_str();
  Text(principal, "UserId", task.principal.userId);
  Text(principal, "GroupId", task.principal.groupId);
  Text(principal, "DisplayName", task.principal.displayName);
  principal.append_child("LogonType").text().set(NameOf(kLogonTypes, task.principal.logonType));
  principal.append_child("RunLevel").text().set(NameOf(kRunLevels, task.principal.runLevel));

  const auto& s = task.settings;
  pugi::xml_node settings = root.append_child("Settings");
  settings.append_child("MultipleInstancesPolicy").text().set(NameOf(kPolicies, s.multipleInstances));
  Flag(settings, "DisallowStartIfOnBatteries", s.disallowStartIfOnBatteries);
  Flag(settings, "StopIfGoingOnBatteries", s.stopIfGoingOnBatteries);
  Flag(settings, "AllowHardTerminate", s.allowHardTerminate);
  Flag(settings, "StartWhenAvailable", s.startWhenAvailable);
  Flag(settings, "RunOnlyIfNetworkAvailable", s.runOnlyIfNetworkAvailable);
  pugi::xml_node idle = settings.append_child("IdleSettings");
  Text(idle, "Duration", task.idle.idleDuration);
  Text(idle, "WaitTimeout", task.idle.waitTimeout);
  Flag(idle, "StopOnIdleEnd", task.idle.stopOnIdleEnd);
  Flag(idle, "RestartOnIdle", task.idle.restartOnIdle);
  Flag(settings, "AllowStartOnDemand", s.allowDemandStart);
  Flag(settings, "Enabled", s.enabled);
  Flag(settings, "Hidden", s.hidden);
  Flag(settings, "RunOnlyIfIdle", s.runOnlyIfIdle);
  Flag(settings, "WakeToRun", s.wakeToRun);
  Text(settings, "ExecutionTimeLimit", s.executionTimeLimit);
  Text(settings, "DeleteExpiredTaskAfter", s.deleteExpiredTaskAfter);
  settings.append_child("Priority").text().set(s.priority);
  if (!s.restartInterval.empty()) {
    pugi::xml_node restart = settings.append_child("RestartOnFailure");
    Text(restart, "Interval", s.restartInterval);
    restart.append_child("Count").text().set(s.restartCount);
  }

  pugi::xml_node actions = root.append_child("Actions");
  actions.append_attribute("Context") = U8(task.actionContext.empty() ? principalId : task.actionContext).c_str();
  for (const auto& a : task.actions) {
    pugi::xml_node exec = actions.append_child("Exec");
    if (!a->id.empty()) exec.append_attribute("id") = U8(a->id).c_str();
    Text(exec, "Command", a->path);
    Text(exec, "Arguments", a->arguments);
    Text(exec, "WorkingDirectory", a->workingDirectory);
  }
  Text(root, "Data", task.data);

  Utf16Writer writer;
  doc.save(writer, "  ", pugi::format_indent, pugi::encoding_utf8);
  std::u16string wide = text::Utf8ToUtf16(writer.utf8);
  // Windows writes line ends as CR LF.
  std::u16string crlf;
  for (char16_t c : wide) {
    if (c == u'\n') crlf += u'\r';
    crlf += c;
  }
  std::vector<std::uint8_t> out = {0xFF, 0xFE};
  for (char16_t c : crlf) {
    out.push_back(static_cast<std::uint8_t>(c));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return out;
}

std::optional<TaskData> FromXml(std::span<const std::uint8_t> bytes, std::string& error) {
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed =
      doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_auto);
  if (!parsed) {
    error = std::string("not well-formed XML: ") + parsed.description() + " at offset " + std::to_string(parsed.offset);
    return std::nullopt;
  }
  const pugi::xml_node root = doc.child("Task");
  if (!root) {
    error = "the document is not a task (no Task element)";
    return std::nullopt;
  }
  TaskData task;
  bool ok = true;
  const pugi::xml_node reg = root.child("RegistrationInfo");
  task.date = ReadText(reg, "Date");
  task.author = ReadText(reg, "Author");
  task.version = ReadText(reg, "Version");
  task.description = ReadText(reg, "Description");
  task.documentation = ReadText(reg, "Documentation");
  task.source = ReadText(reg, "Source");
  task.uri = ReadText(reg, "URI");

  for (pugi::xml_node node : root.child("Triggers").children()) {
    if (node.type() != pugi::node_element) continue;
    auto trigger = std::make_shared<TriggerData>();
    bool known = false;
    for (const auto& n : kTriggerNames)
      if (std::string_view(n.element) == node.name()) {
        trigger->type = n.type;
        known = true;
      }
    if (!known) {
      error = std::string("unknown trigger ") + node.name();
      return std::nullopt;
    }
    trigger->id = U16(node.attribute("id").value());
    trigger->startBoundary = ReadText(node, "StartBoundary");
    trigger->endBoundary = ReadText(node, "EndBoundary");
    trigger->executionTimeLimit = ReadText(node, "ExecutionTimeLimit");
    ReadFlag(node, "Enabled", trigger->enabled, ok);
    trigger->userId = ReadText(node, "UserId");
    trigger->delay = ReadText(node, "Delay");
    task.triggers.push_back(trigger);
  }

  const pugi::xml_node principal = root.child("Principals").child("Principal");
  task.principal.id = U16(principal.attribute("id").value());
  task.principal.userId = ReadText(principal, "UserId");
  task.principal.groupId = ReadText(principal, "GroupId");
  task.principal.displayName = ReadText(principal, "DisplayName");
  if (const pugi::xml_node logon = principal.child("LogonType")) {
    const auto v = ValueOf(kLogonTypes, logon.text().get());
    ok = ok && v.has_value();
    task.principal.logonType = static_cast<TASK_LOGON_TYPE>(v.value_or(0));
  }
  if (const pugi::xml_node level = principal.child("RunLevel")) {
    const auto v = ValueOf(kRunLevels, level.text().get());
    ok = ok && v.has_value();
    task.principal.runLevel = static_cast<TASK_RUNLEVEL_TYPE>(v.value_or(0));
  }

  const pugi::xml_node settings = root.child("Settings");
  auto& s = task.settings;
  if (const pugi::xml_node policy = settings.child("MultipleInstancesPolicy")) {
    const auto v = ValueOf(kPolicies, policy.text().get());
    ok = ok && v.has_value();
    s.multipleInstances = static_cast<TASK_INSTANCES_POLICY>(v.value_or(TASK_INSTANCES_IGNORE_NEW));
  }
  ReadFlag(settings, "DisallowStartIfOnBatteries", s.disallowStartIfOnBatteries, ok);
  ReadFlag(settings, "StopIfGoingOnBatteries", s.stopIfGoingOnBatteries, ok);
  ReadFlag(settings, "AllowHardTerminate", s.allowHardTerminate, ok);
  ReadFlag(settings, "StartWhenAvailable", s.startWhenAvailable, ok);
  ReadFlag(settings, "RunOnlyIfNetworkAvailable", s.runOnlyIfNetworkAvailable, ok);
  ReadFlag(settings, "AllowStartOnDemand", s.allowDemandStart, ok);
  ReadFlag(settings, "Enabled", s.enabled, ok);
  ReadFlag(settings, "Hidden", s.hidden, ok);
  ReadFlag(settings, "RunOnlyIfIdle", s.runOnlyIfIdle, ok);
  ReadFlag(settings, "WakeToRun", s.wakeToRun, ok);
  if (settings.child("ExecutionTimeLimit")) s.executionTimeLimit = ReadText(settings, "ExecutionTimeLimit");
  s.deleteExpiredTaskAfter = ReadText(settings, "DeleteExpiredTaskAfter");
  if (settings.child("Priority")) s.priority = settings.child("Priority").text().as_int(-1);
  if (const pugi::xml_node restart = settings.child("RestartOnFailure")) {
    s.restartInterval = ReadText(restart, "Interval");
    s.restartCount = restart.child("Count").text().as_int();
  }
  if (const pugi::xml_node idle = settings.child("IdleSettings")) {
    if (idle.child("Duration")) task.idle.idleDuration = ReadText(idle, "Duration");
    if (idle.child("WaitTimeout")) task.idle.waitTimeout = ReadText(idle, "WaitTimeout");
    ReadFlag(idle, "StopOnIdleEnd", task.idle.stopOnIdleEnd, ok);
    ReadFlag(idle, "RestartOnIdle", task.idle.restartOnIdle, ok);
  }

  const pugi::xml_node actions = root.child("Actions");
  task.actionContext = U16(actions.attribute("Context").value());
  for (pugi::xml_node exec : actions.children("Exec")) {
    auto action = std::make_shared<ActionData>();
    action->id = U16(exec.attribute("id").value());
    action->path = ReadText(exec, "Command");
    action->arguments = ReadText(exec, "Arguments");
    action->workingDirectory = ReadText(exec, "WorkingDirectory");
    task.actions.push_back(action);
  }
  task.data = ReadText(root, "Data");
  if (!ok) {
    error = "a setting of the task has a value the schema does not allow";
    return std::nullopt;
  }
  if (const HRESULT hr = Validate(task); FAILED(hr)) {
    error = hr == SCHED_E_MISSINGNODE ? "the task has no command to run" : "a duration of the task is not valid";
    return std::nullopt;
  }
  return task;
}

std::string Summary(const TaskData& task) {
  std::ostringstream out;
  out << "enabled=" << (task.settings.enabled ? 1 : 0);
  for (const auto& t : task.triggers) {
    const char* element = "?";
    for (const auto& n : kTriggerNames)
      if (n.type == t->type) element = n.element;
    out << " trigger=" << element << "(id=" << U8(t->id) << ",enabled=" << (t->enabled ? 1 : 0)
        << ",user=" << U8(t->userId) << ",delay=" << U8(t->delay) << ")";
  }
  for (const auto& a : task.actions)
    out << " exec=" << U8(a->path) << " args=" << U8(a->arguments) << " dir=" << U8(a->workingDirectory);
  out << " principal=" << U8(task.principal.userId.empty() ? task.principal.groupId : task.principal.userId)
      << " logon=" << NameOf(kLogonTypes, task.principal.logonType)
      << " runLevel=" << NameOf(kRunLevels, task.principal.runLevel);
  return out.str();
}

}  // namespace win::backend::tasks
