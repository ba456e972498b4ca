#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/com.h"
#include "platform/files.h"
#include "platform/linux/tasks/task_store.h"
#include "platform/registry.h"
#include "platform/task_scheduler.h"
#include "tests/support/temp_machine.h"
#include "text/codepage.h"

namespace {
using namespace win;

const std::u16string kTaskFile = u"C:\\Windows\\System32\\Tasks\\OrvyWP";
const std::u16string kCache = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Schedule\\TaskCache";
constexpr HRESULT kNotFound = static_cast<HRESULT>(0x80070002);

// Owns one reference.
template <class T>
struct Ref {
  T* p = nullptr;
  ~Ref() {
    if (p) p->Release();
  }
  T** operator&() { return &p; }
  T* operator->() const { return p; }
};

struct Bstr {
  explicit Bstr(const char16_t* s) : b(SysAllocString(s)) {}
  Bstr() = default;
  ~Bstr() { SysFreeString(b); }
  BSTR b = nullptr;
};

VARIANT Empty() {
  VARIANT v;
  VariantInit(&v);
  return v;
}

class TaskSchedulerTest : public ::testing::Test {
 protected:
  explicit TaskSchedulerTest(backend::MachineConfig config = {}) : machine_(config) {}
  void SetUp() override {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskService,
                               reinterpret_cast<void**>(&service_.p)),
              S_OK);
  }
  void TearDown() override {
    if (service_.p) service_.p->Release();
    service_.p = nullptr;
    CoUninitialize();
  }
  HRESULT Connect() { return service_->Connect(Empty(), Empty(), Empty(), Empty()); }

  // The product's autostart task, built as the uninstaller's repair builds it.
  HRESULT RegisterProductTask(const char16_t* delay = u"PT1M0S", LONG flags = TASK_CREATE_OR_UPDATE) {
    Ref<ITaskFolder> folder;
    Bstr root(u"\\");
    if (HRESULT hr = service_->GetFolder(root.b, &folder); FAILED(hr)) return hr;
    Ref<ITaskDefinition> task;
    if (HRESULT hr = service_->NewTask(0, &task); FAILED(hr)) return hr;
    {
      Ref<IRegistrationInfo> info;
      task->get_RegistrationInfo(&info);
      Bstr author(u"Admin"), description(u"Starts orvywp when a user logs on.");
      info->put_Author(author.b);
      info->put_Description(description.b);
    }
    {
      Ref<ITriggerCollection> triggers;
      task->get_Triggers(&triggers);
      Ref<ITrigger> trigger;
      EXPECT_EQ(triggers->Create(TASK_TRIGGER_LOGON, &trigger), S_OK);
      Ref<ILogonTrigger> logon;
      EXPECT_EQ(trigger->QueryInterface(IID_ILogonTrigger, reinterpret_cast<void**>(&logon.p)), S_OK);
      Bstr id(u"Trigger1"), user(u"DESKTOP-ORVY\\Admin"), wait(delay);
      logon->put_Id(id.b);
      logon->put_UserId(user.b);
      logon->put_Delay(wait.b);
      logon->put_Enabled(VARIANT_TRUE);
    }
    {
      Ref<IActionCollection> actions;
      task->get_Actions(&actions);
      Ref<IAction> action;
      EXPECT_EQ(actions->Create(TASK_ACTION_EXEC, &action), S_OK);
      Ref<IExecAction> exec;
      EXPECT_EQ(action->QueryInterface(IID_IExecAction, reinterpret_cast<void**>(&exec.p)), S_OK);
      Bstr path(u"\"C:\\Program Files (x86)\\Orvy\\orvywp.exe\""), args(u"/autorun --from=task"), dir(u"");
      exec->put_Path(path.b);
      exec->put_Arguments(args.b);
      exec->put_WorkingDirectory(dir.b);
    }
    {
      Ref<IPrincipal> principal;
      task->get_Principal(&principal);
      Bstr id(u"Admin"), group(u"BUILTIN\\Administrators");
      principal->put_Id(id.b);
      principal->put_GroupId(group.b);
      principal->put_RunLevel(TASK_RUNLEVEL_HIGHEST);
    }
    {
      Ref<ITaskSettings> settings;
      task->get_Settings(&settings);
      settings->put_StopIfGoingOnBatteries(VARIANT_FALSE);
      settings->put_DisallowStartIfOnBatteries(VARIANT_FALSE);
      settings->put_AllowHardTerminate(VARIANT_FALSE);
      Bstr none(u"PT0S");
      settings->put_ExecutionTimeLimit(none.b);
      Ref<IIdleSettings> idle;
      settings->get_IdleSettings(&idle);
      idle->put_StopOnIdleEnd(VARIANT_FALSE);
    }
    VARIANT user = Empty();
    user.vt = VT_BSTR;
    user.bstrVal = SysAllocString(u"Admin");
    Bstr name(u"OrvyWP");
    Ref<IRegisteredTask> registered;
    const HRESULT hr = folder->RegisterTaskDefinition(name.b, task.p, flags, user, Empty(),
                                                      TASK_LOGON_INTERACTIVE_TOKEN, Empty(), &registered);
    VariantClear(&user);
    return hr;
  }

  std::string FileText() {
    std::ifstream in(machine_.Host(kTaskFile), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    if (bytes.size() < 2 || bytes.substr(0, 2) != "\xFF\xFE") return "<no UTF-16 BOM>";
    std::u16string wide;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
      wide +=
          static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    return text::Utf16ToUtf8(wide);
  }
  static std::u16string CacheValue(const std::u16string& key, const char16_t* name) {
    WCHAR buffer[MAX_PATH] = {};
    DWORD size = sizeof buffer;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, (kCache + u"\\" + key).c_str(), name, RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY,
                     nullptr, buffer, &size) != ERROR_SUCCESS)
      return u"<none>";
    return buffer;
  }

  testing_support::TempMachine machine_;
  Ref<ITaskService> service_;
};

TEST_F(TaskSchedulerTest, RegisteredTaskIsStoredAsWindowsStoresIt) {
  ASSERT_EQ(Connect(), S_OK);
  ASSERT_EQ(RegisterProductTask(), S_OK);

  const std::string xml = FileText();
  for (const char* expected :
       {"<?xml version=\"1.0\" encoding=\"UTF-16\"?>",
        "<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">",
        "<LogonTrigger id=\"Trigger1\">", "<UserId>DESKTOP-ORVY\\Admin</UserId>", "<Delay>PT1M0S</Delay>",
        "<Command>\"C:\\Program Files (x86)\\Orvy\\orvywp.exe\"</Command>",
        "<Arguments>/autorun --from=task</Arguments>", "<Principal id=\"Admin\">", "<UserId>Admin</UserId>",
        "<LogonType>InteractiveToken</LogonType>", "<RunLevel>HighestAvailable</RunLevel>",
        "<StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>", "<StopOnIdleEnd>false</StopOnIdleEnd>",
        "<ExecutionTimeLimit>PT0S</ExecutionTimeLimit>", "<URI>\\OrvyWP</URI>", "<Actions Context=\"Admin\">", "\r\n"})
    EXPECT_NE(xml.find(expected), std::string::npos) << expected << "\n" << xml;
  EXPECT_EQ(xml.find("<WorkingDirectory>"), std::string::npos);  // empty: left out
  const std::string lint = "xmllint --noout '" + machine_.Host(kTaskFile).string() + "' 2>&1";
  FILE* pipe = popen(lint.c_str(), "r");
  char line[512] = {};
  const bool complained = fgets(line, sizeof line, pipe) != nullptr;
  EXPECT_EQ(pclose(pipe), 0) << line;
  EXPECT_FALSE(complained) << line;

  const std::u16string id = CacheValue(u"Tree\\OrvyWP", u"Id");
  ASSERT_EQ(id.size(), 38u);
  EXPECT_EQ(CacheValue(u"Tasks\\" + id, u"Path"), u"\\OrvyWP");
  EXPECT_EQ(CacheValue(u"Logon\\" + id, u"Path"), u"\\OrvyWP");

  // Updating keeps the task's identity.
  ASSERT_EQ(RegisterProductTask(u"PT2M0S"), S_OK);
  EXPECT_EQ(CacheValue(u"Tree\\OrvyWP", u"Id"), id);
  EXPECT_NE(FileText().find("<Delay>PT2M0S</Delay>"), std::string::npos);
}

TEST_F(TaskSchedulerTest, ARegisteredTaskReadsBackAndCanBeDisabledAndDeleted) {
  ASSERT_EQ(Connect(), S_OK);
  ASSERT_EQ(RegisterProductTask(), S_OK);
  Ref<ITaskFolder> folder;
  Bstr root(u"\\"), name(u"orvywp");
  ASSERT_EQ(service_->GetFolder(root.b, &folder), S_OK);
  Ref<IRegisteredTask> task;
  ASSERT_EQ(folder->GetTask(name.b, &task), S_OK);  // names match without regard to case
  VARIANT_BOOL enabled = 7;
  ASSERT_EQ(task->get_Enabled(&enabled), S_OK);
  EXPECT_EQ(enabled, VARIANT_TRUE);

  Ref<ITaskDefinition> definition;
  ASSERT_EQ(task->get_Definition(&definition), S_OK);
  Ref<IActionCollection> actions;
  ASSERT_EQ(definition->get_Actions(&actions), S_OK);
  LONG count = -1;
  ASSERT_EQ(actions->get_Count(&count), S_OK);
  ASSERT_EQ(count, 1);
  Ref<IAction> first;
  ASSERT_EQ(actions->get_Item(1, &first), S_OK);
  TASK_ACTION_TYPE type = TASK_ACTION_SHOW_MESSAGE;
  ASSERT_EQ(first->get_Type(&type), S_OK);
  EXPECT_EQ(type, TASK_ACTION_EXEC);
  Ref<IExecAction> exec;
  ASSERT_EQ(first->QueryInterface(IID_IExecAction, reinterpret_cast<void**>(&exec.p)), S_OK);
  Bstr path;
  ASSERT_EQ(exec->get_Path(&path.b), S_OK);
  EXPECT_EQ(std::u16string(path.b), u"\"C:\\Program Files (x86)\\Orvy\\orvywp.exe\"");
  Ref<IAction> none;
  EXPECT_EQ(actions->get_Item(2, &none), E_INVALIDARG);

  ASSERT_EQ(task->put_Enabled(VARIANT_FALSE), S_OK);
  TASK_STATE state = TASK_STATE_UNKNOWN;
  ASSERT_EQ(task->get_State(&state), S_OK);
  EXPECT_EQ(state, TASK_STATE_DISABLED);
  EXPECT_NE(FileText().find("<Enabled>false</Enabled>\r\n    <Hidden>"), std::string::npos);
  IRunningTask* running = reinterpret_cast<IRunningTask*>(0xdeadbeef);
  EXPECT_EQ(task->Run(Empty(), &running), SCHED_E_TASK_NOT_READY);  // tasks never run here
  EXPECT_EQ(running, nullptr);

  const std::u16string id = CacheValue(u"Tree\\OrvyWP", u"Id");
  ASSERT_EQ(folder->DeleteTask(name.b, 0), S_OK);
  EXPECT_EQ(GetFileAttributesW(kTaskFile.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(CacheValue(u"Tree\\OrvyWP", u"Id"), u"<none>");
  EXPECT_EQ(CacheValue(u"Tasks\\" + id, u"Path"), u"<none>");
  EXPECT_EQ(CacheValue(u"Logon\\" + id, u"Path"), u"<none>");
  EXPECT_EQ(folder->DeleteTask(name.b, 0), kNotFound);
  Ref<IRegisteredTask> gone;
  EXPECT_EQ(folder->GetTask(name.b, &gone), kNotFound);
  EXPECT_EQ(gone.p, nullptr);
}

TEST_F(TaskSchedulerTest, RefusesWhatWindowsRefuses) {
  Ref<ITaskFolder> folder;
  Bstr root(u"\\");
  EXPECT_EQ(service_->GetFolder(root.b, &folder), HRESULT_FROM_WIN32(1251));  // not connected
  VARIANT elsewhere = Empty();
  elsewhere.vt = VT_BSTR;
  elsewhere.bstrVal = SysAllocString(u"OTHER-PC");
  EXPECT_EQ(service_->Connect(elsewhere, Empty(), Empty(), Empty()), HRESULT_FROM_WIN32(ERROR_BAD_NETPATH));
  VariantClear(&elsewhere);
  ASSERT_EQ(Connect(), S_OK);

  EXPECT_EQ(RegisterProductTask(u"PT%dM"), SCHED_E_INVALIDVALUE);
  EXPECT_EQ(RegisterProductTask(u"PT1M0S", TASK_UPDATE), kNotFound);
  ASSERT_EQ(RegisterProductTask(u"PT1M0S", TASK_CREATE), S_OK);
  EXPECT_EQ(RegisterProductTask(u"PT1M0S", TASK_CREATE), HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS));

  ASSERT_EQ(service_->GetFolder(root.b, &folder), S_OK);
  Ref<ITaskDefinition> empty;
  ASSERT_EQ(service_->NewTask(0, &empty), S_OK);
  Bstr name(u"Empty");
  Ref<IRegisteredTask> registered;
  EXPECT_EQ(folder->RegisterTaskDefinition(name.b, empty.p, TASK_CREATE_OR_UPDATE, Empty(), Empty(),
                                           TASK_LOGON_INTERACTIVE_TOKEN, Empty(), &registered),
            SCHED_E_MISSINGNODE);
  Bstr missing(u"\\No such folder");
  Ref<ITaskFolder> other;
  EXPECT_EQ(service_->GetFolder(missing.b, &other), kNotFound);
}

TEST_F(TaskSchedulerTest, ADamagedTaskFileIsAFailureNotACrash) {
  ASSERT_EQ(Connect(), S_OK);
  const char* damaged[] = {"", "\xFF\xFE<", "<Task><Actions><Exec/></Actions></Task>",
                           "<Task><Settings><Enabled>maybe</Enabled></Settings><Actions><Exec><Command>x</Command>"
                           "</Exec></Actions></Task>"};
  Ref<ITaskFolder> folder;
  Bstr root(u"\\"), name(u"OrvyWP");
  ASSERT_EQ(service_->GetFolder(root.b, &folder), S_OK);
  std::filesystem::create_directories(machine_.Host(kTaskFile).parent_path());
  for (const char* bytes : damaged) {
    std::ofstream(machine_.Host(kTaskFile), std::ios::binary | std::ios::trunc) << bytes;
    Ref<IRegisteredTask> task;
    EXPECT_EQ(folder->GetTask(name.b, &task), SCHED_E_MALFORMEDXML) << bytes;
    const auto listed = backend::tasks::ListTasks();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_FALSE(listed[0].valid);
  }
  // It can still be replaced by a good one.
  ASSERT_EQ(RegisterProductTask(), S_OK);
  EXPECT_TRUE(backend::tasks::ListTasks().at(0).valid);
}

class SchedulerUnavailable : public TaskSchedulerTest {
 protected:
  static backend::MachineConfig Config() {
    backend::MachineConfig config;
    config.taskScheduler = false;
    return config;
  }
  SchedulerUnavailable() : TaskSchedulerTest(Config()) {}
};

TEST_F(SchedulerUnavailable, ConnectFails) { EXPECT_EQ(Connect(), SCHED_E_SERVICE_NOT_RUNNING); }

class StandardUserTasks : public TaskSchedulerTest {
 protected:
  static backend::MachineConfig Config() {
    backend::MachineConfig config;
    config.elevated = false;
    return config;
  }
  StandardUserTasks() : TaskSchedulerTest(Config()) {}
};

TEST_F(StandardUserTasks, CannotRegisterATaskWithTheHighestRunLevel) {
  ASSERT_EQ(Connect(), S_OK);
  EXPECT_EQ(RegisterProductTask(), E_ACCESSDENIED);
  EXPECT_EQ(GetFileAttributesW(kTaskFile.c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
