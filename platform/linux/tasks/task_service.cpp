// The Task Scheduler service, its folders and registered tasks, over the task store.
#include <new>

#include "platform/files.h"
#include "platform/linux/com/com_object.h"
#include "platform/linux/machine/machine.h"
#include "platform/linux/tasks/task_definition.h"
#include "platform/linux/tasks/task_objects.h"
#include "platform/linux/tasks/task_store.h"
#include "text/codepage.h"
#include "text/crt.h"

namespace win::backend {
namespace {

constexpr DWORD kErrorOnlyIfConnected = 1251;

template <class I>
bool OfferDispatch(REFIID riid, const IID& iid, I* self, void** object) {
  if (!(riid == IID_IUnknown || riid == IID_IDispatch || riid == iid)) return false;
  self->AddRef();
  *object = self;
  return true;
}

std::u16string TextOf(const VARIANT& v) {
  return v.vt == VT_BSTR && v.bstrVal != nullptr ? std::u16string(v.bstrVal) : std::u16string();
}

bool ValidName(const std::u16string& name) {
  return !name.empty() && name.find_first_of(u"\\/:*?\"<>|") == std::u16string::npos && name != u"." && name != u"..";
}

class RegisteredTask final : public com::ComObject<IRegisteredTask> {
 public:
  explicit RegisteredTask(std::u16string path) : path_(std::move(path)) {}
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (OfferDispatch<IRegisteredTask>(riid, IID_IRegisteredTask, this, object)) return S_OK;
    return NoInterface(object);
  }
  ORVY_COM_NO_DISPATCH
  HRESULT get_Name(BSTR* name) override { return tasks::GetString(path_.substr(path_.rfind(u'\\') + 1), name); }
  HRESULT get_Path(BSTR* path) override { return tasks::GetString(path_, path); }
  HRESULT get_State(TASK_STATE* state) override {
    if (state == nullptr) return E_POINTER;
    tasks::TaskData data;
    if (const HRESULT hr = tasks::LoadTask(path_, data); FAILED(hr)) return hr;
    *state = data.settings.enabled ? TASK_STATE_READY : TASK_STATE_DISABLED;
    return S_OK;
  }
  HRESULT get_Enabled(VARIANT_BOOL* enabled) override {
    if (enabled == nullptr) return E_POINTER;
    tasks::TaskData data;
    if (const HRESULT hr = tasks::LoadTask(path_, data); FAILED(hr)) return hr;
    return tasks::GetFlag(data.settings.enabled, enabled);
  }
  HRESULT put_Enabled(VARIANT_BOOL enabled) override {
    tasks::TaskData data;
    if (const HRESULT hr = tasks::LoadTask(path_, data); FAILED(hr)) return hr;
    data.settings.enabled = enabled != VARIANT_FALSE;
    return tasks::StoreTask(path_, data);
  }
  // Tasks on this machine never run.
  HRESULT Run(VARIANT, IRunningTask** running) override { return NotRun(running); }
  HRESULT RunEx(VARIANT, LONG, LONG, BSTR, IRunningTask** running) override { return NotRun(running); }
  HRESULT GetInstances(LONG, IRunningTaskCollection** running) override {
    if (running) *running = nullptr;
    return E_NOTIMPL;
  }
  HRESULT get_LastRunTime(DATE* time) override { return Zero(time); }
  HRESULT get_LastTaskResult(LONG* result) override {
    if (result == nullptr) return E_POINTER;
    *result = 0x00041303;  // SCHED_S_TASK_HAS_NOT_RUN
    return S_OK;
  }
  HRESULT get_NumberOfMissedRuns(LONG* missed) override {
    if (missed == nullptr) return E_POINTER;
    *missed = 0;
    return S_OK;
  }
  HRESULT get_NextRunTime(DATE* time) override { return Zero(time); }
  HRESULT get_Definition(ITaskDefinition** definition) override {
    if (definition == nullptr) return E_POINTER;
    *definition = nullptr;
    tasks::TaskData data;
    if (const HRESULT hr = tasks::LoadTask(path_, data); FAILED(hr)) return hr;
    *definition = tasks::NewDefinition(std::move(data));
    return *definition ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT get_Xml(BSTR* xml) override {
    if (xml == nullptr) return E_POINTER;
    *xml = nullptr;
    tasks::TaskData data;
    if (const HRESULT hr = tasks::LoadTask(path_, data); FAILED(hr)) return hr;
    ITaskDefinition* definition = tasks::NewDefinition(std::move(data));
    if (definition == nullptr) return E_OUTOFMEMORY;
    const HRESULT hr = definition->get_XmlText(xml);
    definition->Release();
    return hr;
  }
  HRESULT GetSecurityDescriptor(LONG, BSTR* sddl) override { return tasks::GetString(u"", sddl); }
  HRESULT SetSecurityDescriptor(BSTR, LONG) override { return S_OK; }
  HRESULT Stop(LONG) override { return S_OK; }
  HRESULT GetRunTimes(const LPSYSTEMTIME, const LPSYSTEMTIME, DWORD* count, LPSYSTEMTIME* times) override {
    if (count == nullptr || times == nullptr) return E_POINTER;
    *count = 0;
    *times = nullptr;
    return S_FALSE;
  }

 private:
  static HRESULT NotRun(IRunningTask** running) {
    if (running) *running = nullptr;
    return SCHED_E_TASK_NOT_READY;
  }
  static HRESULT Zero(DATE* time) {
    if (time == nullptr) return E_POINTER;
    *time = 0;
    return S_OK;
  }
  std::u16string path_;
};

class TaskFolder final : public com::ComObject<ITaskFolder> {
 public:
  explicit TaskFolder(std::u16string path) : path_(std::move(path)) {}
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (OfferDispatch<ITaskFolder>(riid, IID_ITaskFolder, this, object)) return S_OK;
    return NoInterface(object);
  }
  ORVY_COM_NO_DISPATCH
  HRESULT get_Name(BSTR* name) override {
    return tasks::GetString(path_ == u"\\" ? path_ : path_.substr(path_.rfind(u'\\') + 1), name);
  }
  HRESULT get_Path(BSTR* path) override { return tasks::GetString(path_, path); }
  HRESULT GetFolder(BSTR path, ITaskFolder** folder) override;
  HRESULT GetFolders(LONG, ITaskFolderCollection** folders) override {
    if (folders) *folders = nullptr;
    return E_NOTIMPL;
  }
  HRESULT CreateFolder(BSTR, VARIANT, ITaskFolder** folder) override {
    if (folder) *folder = nullptr;
    return E_NOTIMPL;
  }
  HRESULT DeleteFolder(BSTR, LONG) override { return E_NOTIMPL; }
  HRESULT GetTask(BSTR path, IRegisteredTask** task) override {
    if (task == nullptr) return E_POINTER;
    *task = nullptr;
    const std::u16string name = path != nullptr ? std::u16string(path) : std::u16string();
    if (!ValidName(name)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    const std::u16string full = tasks::TaskPath(path_, name);
    tasks::TaskData data;
    if (const HRESULT hr = tasks::LoadTask(full, data); FAILED(hr)) return hr;
    *task = new (std::nothrow) RegisteredTask(full);
    return *task ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT GetTasks(LONG, IRegisteredTaskCollection** tasks) override {
    if (tasks) *tasks = nullptr;
    return E_NOTIMPL;
  }
  HRESULT DeleteTask(BSTR name, LONG) override {
    const std::u16string text = name != nullptr ? std::u16string(name) : std::u16string();
    if (!ValidName(text)) return E_INVALIDARG;
    return tasks::DeleteStoredTask(tasks::TaskPath(path_, text));
  }
  HRESULT RegisterTask(BSTR, BSTR, LONG, VARIANT, VARIANT, TASK_LOGON_TYPE, VARIANT, IRegisteredTask** task) override {
    if (task) *task = nullptr;
    return E_NOTIMPL;
  }
  HRESULT RegisterTaskDefinition(BSTR path, ITaskDefinition* definition, LONG flags, VARIANT userId, VARIANT,
                                 TASK_LOGON_TYPE logonType, VARIANT, IRegisteredTask** task) override {
    if (task) *task = nullptr;
    if (definition == nullptr) return E_POINTER;
    const tasks::TaskData* source = tasks::DefinitionOf(definition);
    const std::u16string name = path != nullptr ? std::u16string(path) : std::u16string();
    if (source == nullptr || !ValidName(name)) return E_INVALIDARG;
    tasks::TaskData data = tasks::Clone(*source);
    const std::u16string full = tasks::TaskPath(path_, name);

    const bool exists = GetFileAttributesW(tasks::TaskFile(full).c_str()) != INVALID_FILE_ATTRIBUTES;
    if (exists && (flags & TASK_UPDATE) == 0 && (flags & TASK_CREATE)) return HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
    if (!exists && (flags & TASK_CREATE) == 0 && (flags & TASK_UPDATE)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    if (const HRESULT hr = tasks::Validate(data); FAILED(hr)) return hr;

    const std::u16string user = TextOf(userId);
    if (!user.empty()) {
      if (logonType == TASK_LOGON_GROUP) {
        data.principal.groupId = user;
      } else {
        data.principal.userId = user;
      }
    }
    data.principal.logonType = logonType;
    // Only an elevated caller may register a task that runs with the highest privileges.
    const Machine* machine = Machine::Current();
    if (data.principal.runLevel == TASK_RUNLEVEL_HIGHEST && machine != nullptr && !machine->Config().elevated)
      return E_ACCESSDENIED;
    if (flags & TASK_DISABLE) data.settings.enabled = false;
    if (data.uri.empty()) data.uri = full;
    if (flags & TASK_VALIDATE_ONLY) return S_OK;
    if (const HRESULT hr = tasks::StoreTask(full, data); FAILED(hr)) return hr;
    if (task != nullptr) {
      *task = new (std::nothrow) RegisteredTask(full);
      if (*task == nullptr) return E_OUTOFMEMORY;
    }
    return S_OK;
  }
  HRESULT GetSecurityDescriptor(LONG, BSTR* sddl) override { return tasks::GetString(u"", sddl); }
  HRESULT SetSecurityDescriptor(BSTR, LONG) override { return S_OK; }

 private:
  std::u16string path_;
};

// A relative path is taken from `base`; "\\" and an empty path name the root.
std::u16string FolderPath(const std::u16string& base, std::u16string_view path) {
  std::u16string joined;
  if (path.empty() || path.front() != u'\\') joined.append(base == u"\\" ? std::u16string_view() : base);
  joined.push_back(u'\\');
  if (!path.empty() && path.front() == u'\\') path.remove_prefix(1);
  joined.append(path);
  while (joined.size() > 1 && joined.back() == u'\\') joined.pop_back();
  return joined;
}

HRESULT OpenFolder(const std::u16string& base, BSTR path, ITaskFolder** folder) {
  if (folder == nullptr) return E_POINTER;
  *folder = nullptr;
  const std::u16string wanted = FolderPath(base, path != nullptr ? std::u16string_view(path) : std::u16string_view());
  if (wanted != u"\\" && !tasks::FolderExists(wanted)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  *folder = new (std::nothrow) TaskFolder(wanted);
  return *folder ? S_OK : E_OUTOFMEMORY;
}

HRESULT TaskFolder::GetFolder(BSTR path, ITaskFolder** folder) { return OpenFolder(path_, path, folder); }

class TaskService final : public com::ComObject<ITaskService> {
 public:
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (OfferDispatch<ITaskService>(riid, IID_ITaskService, this, object)) return S_OK;
    return NoInterface(object);
  }
  ORVY_COM_NO_DISPATCH
  HRESULT GetFolder(BSTR path, ITaskFolder** folder) override {
    if (!connected_) {
      if (folder) *folder = nullptr;
      return HRESULT_FROM_WIN32(kErrorOnlyIfConnected);
    }
    return OpenFolder(u"\\", path, folder);
  }
  HRESULT GetRunningTasks(LONG, IRunningTaskCollection** running) override {
    if (running) *running = nullptr;
    return E_NOTIMPL;
  }
  HRESULT NewTask(DWORD flags, ITaskDefinition** definition) override {
    if (definition == nullptr) return E_POINTER;
    *definition = nullptr;
    if (flags != 0) return E_INVALIDARG;
    if (!connected_) return HRESULT_FROM_WIN32(kErrorOnlyIfConnected);
    *definition = tasks::NewDefinition();
    return *definition ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT Connect(VARIANT server, VARIANT user, VARIANT domain, VARIANT password) override {
    const Machine* machine = Machine::Current();
    if (machine == nullptr || !machine->Config().taskScheduler) return SCHED_E_SERVICE_NOT_RUNNING;
    const std::u16string target = TextOf(server);
    if (!target.empty() && !text::EqualsNoCase(target, text::Utf8ToUtf16(machine->Config().computerName)))
      return HRESULT_FROM_WIN32(ERROR_BAD_NETPATH);
    if (!TextOf(user).empty() || !TextOf(domain).empty() || !TextOf(password).empty()) return E_ACCESSDENIED;
    connected_ = true;
    return S_OK;
  }
  HRESULT get_Connected(VARIANT_BOOL* connected) override { return tasks::GetFlag(connected_, connected); }
  HRESULT get_TargetServer(BSTR* server) override {
    return Connected(ConfigText(&MachineConfig::computerName), server);
  }
  HRESULT get_ConnectedUser(BSTR* user) override { return Connected(ConfigText(&MachineConfig::userName), user); }
  HRESULT get_ConnectedDomain(BSTR* domain) override { return Connected(ConfigText(&MachineConfig::domain), domain); }
  HRESULT get_HighestVersion(DWORD* version) override {
    if (version == nullptr) return E_POINTER;
    if (!connected_) return HRESULT_FROM_WIN32(kErrorOnlyIfConnected);
    const Machine* machine = Machine::Current();
    // 1.6 on Windows 10, 1.3 on Windows 7.
    *version = (1u << 16) | (machine != nullptr && machine->Config().versionMajor >= 10 ? 6u : 3u);
    return S_OK;
  }

 private:
  static std::u16string ConfigText(std::string MachineConfig::*field) {
    const Machine* machine = Machine::Current();
    return machine != nullptr ? text::Utf8ToUtf16(machine->Config().*field) : std::u16string();
  }
  HRESULT Connected(const std::u16string& value, BSTR* out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (!connected_) return HRESULT_FROM_WIN32(kErrorOnlyIfConnected);
    return tasks::GetString(value, out);
  }
  bool connected_ = false;
};

}  // namespace

namespace com {
IUnknown* CreateTaskService() {
  ITaskService* service = new (std::nothrow) TaskService();
  return service;
}
}  // namespace com

}  // namespace win::backend
