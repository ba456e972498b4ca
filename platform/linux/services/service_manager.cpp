// The manager's side of advapi32's service calls: handles, access checks, the state machine.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "platform/files.h"
#include "platform/linux/core/scoped_fd.h"
#include "platform/linux/files/host_path.h"
#include "platform/linux/machine/machine.h"
#include "platform/linux/process/process_records.h"
#include "platform/linux/services/driver_standin.h"
#include "platform/linux/services/service_channel.h"
#include "platform/linux/services/service_registry.h"
#include "platform/linux/services/service_state.h"
#include "platform/process.h"
#include "platform/services.h"
#include "platform/thread.h"
#include "text/codepage.h"

extern char** environ;

namespace win {
namespace {

using backend::ServiceRunState;

constexpr DWORD RPC_S_SERVER_UNAVAILABLE = 1722;
constexpr DWORD ERROR_DATABASE_DOES_NOT_EXIST = 1065;
constexpr DWORD kControlTimeoutMs = 30000;

struct ScObject {
  bool manager = false;
  DWORD access = 0;
  std::u16string name;  // a service's name
  DWORD type = 0;       // a service's type when it was opened
};

struct ScTable {
  std::mutex lock;
  std::set<ScObject*> live;
};

ScTable& Table() {
  static auto* table = new ScTable;
  return *table;
}

SC_HANDLE Insert(ScObject* object) {
  auto& table = Table();
  std::lock_guard guard(table.lock);
  table.live.insert(object);
  return reinterpret_cast<SC_HANDLE>(object);
}

// A copy of the object behind a handle, or nullopt (ERROR_INVALID_HANDLE).
std::optional<ScObject> Lookup(SC_HANDLE handle, bool manager) {
  auto& table = Table();
  std::lock_guard guard(table.lock);
  auto* object = reinterpret_cast<ScObject*>(handle);
  if (!table.live.count(object) || object->manager != manager) {
    SetLastError(ERROR_INVALID_HANDLE);
    return std::nullopt;
  }
  return *object;
}

bool Elevated() {
  backend::Machine* machine = backend::Machine::Current();
  return machine && machine->Config().elevated;
}

template <typename T>
T Fail(DWORD error, T result) {
  SetLastError(error);
  return result;
}

DWORD MapManagerAccess(DWORD access) {
  if (access & GENERIC_ALL) access |= SC_MANAGER_ALL_ACCESS;
  if (access & GENERIC_READ) access |= READ_CONTROL | SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_QUERY_LOCK_STATUS;
  if (access & GENERIC_WRITE) access |= READ_CONTROL | SC_MANAGER_CREATE_SERVICE | SC_MANAGER_MODIFY_BOOT_CONFIG;
  if (access & GENERIC_EXECUTE) access |= READ_CONTROL | SC_MANAGER_CONNECT | SC_MANAGER_LOCK;
  return (access & 0x00FFFFFF) | SC_MANAGER_CONNECT;
}

DWORD MapServiceAccess(DWORD access) {
  if (access & GENERIC_ALL) access |= SERVICE_ALL_ACCESS;
  if (access & GENERIC_READ)
    access |=
        READ_CONTROL | SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS | SERVICE_INTERROGATE | SERVICE_ENUMERATE_DEPENDENTS;
  if (access & GENERIC_WRITE) access |= READ_CONTROL | SERVICE_CHANGE_CONFIG;
  if (access & GENERIC_EXECUTE)
    access |= READ_CONTROL | SERVICE_START | SERVICE_STOP | SERVICE_PAUSE_CONTINUE | SERVICE_USER_DEFINED_CONTROL;
  return access & 0x00FFFFFF;
}

// What a caller without elevation is granted, as the default security of services gives it.
constexpr DWORD kUserManagerAccess =
    SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_QUERY_LOCK_STATUS | READ_CONTROL;
constexpr DWORD kUserServiceAccess = SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS | SERVICE_ENUMERATE_DEPENDENTS |
                                     SERVICE_INTERROGATE | SERVICE_USER_DEFINED_CONTROL | READ_CONTROL;

bool ValidName(LPCWSTR name) {
  if (!name || !*name) return false;
  const std::u16string_view view(name);
  return view.size() <= 256 && view.find_first_of(u"\\/") == std::u16string_view::npos;
}

bool IsDriver(DWORD type) { return (type & 0x3) != 0; }

void AddHolder(const std::u16string& name, int delta) {
  const DWORD pid = GetCurrentProcessId();
  const auto start = backend::ProcessStartTime(pid).value_or(0);
  backend::WithServiceState(name, [&](ServiceRunState& state) {
    auto& holder = state.holders[pid];
    holder.first = start;
    if (delta > 0)
      holder.second += static_cast<DWORD>(delta);
    else if (holder.second > 0)
      holder.second -= 1;
    if (holder.second == 0) state.holders.erase(pid);
    return true;
  });
}

SC_HANDLE OpenHandleOf(const backend::ServiceConfig& config, DWORD access) {
  AddHolder(config.name, +1);
  return Insert(new ScObject{false, access, config.name, config.type});
}

void FillStatus(const ServiceRunState& state, DWORD type, SERVICE_STATUS* status) {
  if (!status) return;
  status->dwServiceType = type & 0x13F;
  status->dwCurrentState = state.state;
  status->dwControlsAccepted = state.controlsAccepted;
  status->dwWin32ExitCode = state.win32ExitCode;
  status->dwServiceSpecificExitCode = state.specificExitCode;
  status->dwCheckPoint = state.checkPoint;
  status->dwWaitHint = state.waitHint;
}

// A stopped service, keeping only what outlives a run.
ServiceRunState FreshState(const ServiceRunState& old) {
  ServiceRunState fresh;
  fresh.loadCount = old.loadCount;
  fresh.holders = old.holders;
  return fresh;
}

// The current environment with the name of the service the program is to run.
std::u16string ServiceEnvironment(const std::u16string& name) {
  std::u16string block;
  for (char** e = environ; e && *e; ++e) {
    const std::string_view entry(*e);
    if (entry.starts_with(backend::kServiceNameEnvVar) && entry.size() > std::strlen(backend::kServiceNameEnvVar) &&
        entry[std::strlen(backend::kServiceNameEnvVar)] == '=')
      continue;
    block += text::Utf8ToUtf16(entry);
    block += u'\0';
  }
  block += text::Utf8ToUtf16(backend::kServiceNameEnvVar) + u"=" + name;
  block += u'\0';
  block += u'\0';
  return block;
}

BOOL StartDriver(const backend::ServiceConfig& config) {
  const auto image = backend::DriverImagePath(config.imagePath);
  auto host = backend::ToHostPath(image);
  std::ifstream in;
  if (host) in.open(*host, std::ios::binary);
  if (!in) return Fail(ERROR_FILE_NOT_FOUND, FALSE);
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string why;
  auto driver = backend::ParseDriverStandIn(content, why);
  if (!driver) return Fail(ERROR_BAD_EXE_FORMAT, FALSE);
  DWORD error = ERROR_SUCCESS;
  backend::WithServiceState(config.name, [&](ServiceRunState& state) {
    if (state.state != SERVICE_STOPPED) {
      error = ERROR_SERVICE_ALREADY_RUNNING;
      return false;
    }
    state.state = SERVICE_RUNNING;
    state.win32ExitCode = state.specificExitCode = state.checkPoint = state.waitHint = 0;
    state.device = driver->device;
    state.unload = driver->unload;
    state.releaseIoctl = driver->releaseIoctl;
    state.releaseKey = driver->releaseKey;
    state.released = false;
    state.controlsAccepted = driver->unload == "always" ? SERVICE_ACCEPT_STOP : 0;
    ++state.loadCount;
    return true;
  });
  return error ? Fail(error, FALSE) : TRUE;
}

BOOL StartOwnProcess(const backend::ServiceConfig& config) {
  DWORD error = ERROR_SUCCESS;
  backend::WithServiceState(config.name, [&](ServiceRunState& state) {
    if (state.state != SERVICE_STOPPED) {
      error = ERROR_SERVICE_ALREADY_RUNNING;
      return false;
    }
    state = FreshState(state);
    state.state = SERVICE_START_PENDING;
    return true;
  });
  if (error) return Fail(error, FALSE);

  auto stopped = [&](DWORD exitCode) {
    backend::WithServiceState(config.name, [&](ServiceRunState& state) {
      state.state = SERVICE_STOPPED;
      state.win32ExitCode = exitCode;
      state.controlsAccepted = 0;
      return true;
    });
  };
  std::u16string line = backend::ExpandSystemRoot(config.imagePath);
  std::u16string environment = ServiceEnvironment(config.name);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (line.empty() || !CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                                      environment.data(), nullptr, &si, &pi)) {
    const DWORD launchError = line.empty() ? ERROR_FILE_NOT_FOUND : GetLastError();
    stopped(launchError);
    return Fail(launchError, FALSE);
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  const auto start = backend::ProcessStartTime(pi.dwProcessId).value_or(0);
  backend::WithServiceState(config.name, [&](ServiceRunState& state) {
    state.pid = pi.dwProcessId;
    state.pidStart = start;
    return true;
  });
  // The start is answered once the program's dispatcher has connected.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kControlTimeoutMs);
  for (;;) {
    auto state = backend::ReadServiceState(config.name);
    if (!state) return Fail(ERROR_SERVICE_REQUEST_TIMEOUT, FALSE);
    if (!state->channel.empty()) return TRUE;
    if (state->pid != pi.dwProcessId) {  // ended without connecting
      stopped(ERROR_SERVICE_REQUEST_TIMEOUT);
      return Fail(ERROR_SERVICE_REQUEST_TIMEOUT, FALSE);
    }
    if (std::chrono::steady_clock::now() > deadline) {
      if (HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, pi.dwProcessId)) {
        TerminateProcess(process, ERROR_SERVICE_REQUEST_TIMEOUT);
        CloseHandle(process);
      }
      stopped(ERROR_SERVICE_REQUEST_TIMEOUT);
      return Fail(ERROR_SERVICE_REQUEST_TIMEOUT, FALSE);
    }
    Sleep(5);
  }
}

DWORD RightForControl(DWORD control) {
  switch (control) {
    case SERVICE_CONTROL_STOP: return SERVICE_STOP;
    case SERVICE_CONTROL_PAUSE:
    case SERVICE_CONTROL_CONTINUE: return SERVICE_PAUSE_CONTINUE;
    case SERVICE_CONTROL_INTERROGATE: return SERVICE_INTERROGATE;
    default: return SERVICE_USER_DEFINED_CONTROL;
  }
}

DWORD AcceptFlagOf(DWORD control) {
  switch (control) {
    case SERVICE_CONTROL_STOP: return SERVICE_ACCEPT_STOP;
    case SERVICE_CONTROL_PAUSE:
    case SERVICE_CONTROL_CONTINUE: return SERVICE_ACCEPT_PAUSE_CONTINUE;
    default: return 0;  // interrogate and user controls need no flag
  }
}

}  // namespace

SC_HANDLE OpenSCManagerW(LPCWSTR machineName, LPCWSTR databaseName, DWORD desiredAccess) {
  if (machineName && *machineName) return Fail(RPC_S_SERVER_UNAVAILABLE, SC_HANDLE{});
  if (databaseName && std::u16string_view(databaseName) != u"ServicesActive")
    return Fail(ERROR_DATABASE_DOES_NOT_EXIST, SC_HANDLE{});
  if (!backend::Machine::Current()) return Fail(RPC_S_SERVER_UNAVAILABLE, SC_HANDLE{});
  const DWORD access = MapManagerAccess(desiredAccess);
  if (!Elevated() && (access & ~kUserManagerAccess)) return Fail(ERROR_ACCESS_DENIED, SC_HANDLE{});
  SetLastError(ERROR_SUCCESS);
  return Insert(new ScObject{true, access, u"", 0});
}

SC_HANDLE OpenServiceW(SC_HANDLE manager, LPCWSTR serviceName, DWORD desiredAccess) {
  if (!Lookup(manager, true)) return nullptr;
  if (!ValidName(serviceName)) return Fail(ERROR_INVALID_NAME, SC_HANDLE{});
  auto config = backend::ReadServiceConfig(serviceName);
  // Handles that closed with the end of their process may have been the last ones.
  if (config && config->deleteFlag && backend::RemoveIfDeleted(config->name)) config.reset();
  if (!config) return Fail(ERROR_SERVICE_DOES_NOT_EXIST, SC_HANDLE{});
  const DWORD access = MapServiceAccess(desiredAccess);
  if (!Elevated() && (access & ~kUserServiceAccess)) return Fail(ERROR_ACCESS_DENIED, SC_HANDLE{});
  SetLastError(ERROR_SUCCESS);
  return OpenHandleOf(*config, access);
}

SC_HANDLE CreateServiceW(SC_HANDLE manager, LPCWSTR serviceName, LPCWSTR displayName, DWORD desiredAccess,
                         DWORD serviceType, DWORD startType, DWORD errorControl, LPCWSTR binaryPathName, LPCWSTR,
                         DWORD* tagId, LPCWSTR, LPCWSTR, LPCWSTR) {
  auto owner = Lookup(manager, true);
  if (!owner) return nullptr;
  if (!(owner->access & SC_MANAGER_CREATE_SERVICE)) return Fail(ERROR_ACCESS_DENIED, SC_HANDLE{});
  if (!ValidName(serviceName)) return Fail(ERROR_INVALID_NAME, SC_HANDLE{});
  const DWORD base = serviceType & ~static_cast<DWORD>(SERVICE_INTERACTIVE_PROCESS);
  const bool driver = base == SERVICE_KERNEL_DRIVER || base == SERVICE_FILE_SYSTEM_DRIVER;
  const bool win32 = base == SERVICE_WIN32_OWN_PROCESS || base == SERVICE_WIN32_SHARE_PROCESS;
  if ((!driver && !win32) || (driver && base != serviceType) || startType > SERVICE_DISABLED ||
      (win32 && startType < SERVICE_AUTO_START) || errorControl > SERVICE_ERROR_CRITICAL || !binaryPathName ||
      !*binaryPathName || tagId)
    return Fail(ERROR_INVALID_PARAMETER, SC_HANDLE{});
  auto existing = backend::ReadServiceConfig(serviceName);
  if (existing && existing->deleteFlag && backend::RemoveIfDeleted(existing->name)) existing.reset();
  if (existing) return Fail(existing->deleteFlag ? ERROR_SERVICE_MARKED_FOR_DELETE : ERROR_SERVICE_EXISTS, SC_HANDLE{});
  const std::u16string display = displayName && *displayName ? displayName : u"";
  if (!display.empty()) {
    // A display name may not be another service's name or display name.
    for (const auto& other : backend::ListServices()) {
      auto config = backend::ReadServiceConfig(other);
      if (!config) continue;
      auto same = [](std::u16string a, std::u16string b) {
        for (auto* s : {&a, &b})
          for (auto& c : *s)
            if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
        return a == b;
      };
      if (same(config->name, display) || (!config->displayName.empty() && same(config->displayName, display)))
        return Fail(ERROR_DUPLICATE_SERVICE_NAME, SC_HANDLE{});
    }
  }
  backend::ServiceConfig config;
  config.name = serviceName;
  config.type = serviceType;
  config.start = startType;
  config.errorControl = errorControl;
  config.imagePath = binaryPathName;
  config.displayName = display;
  if (DWORD error = backend::WriteServiceConfig(config)) return Fail(error, SC_HANDLE{});
  backend::WithServiceState(config.name, [](ServiceRunState& state) {
    state = FreshState(state);
    return true;
  });
  SetLastError(ERROR_SUCCESS);
  return OpenHandleOf(config, MapServiceAccess(desiredAccess));
}

BOOL StartServiceW(SC_HANDLE service, DWORD, LPCWSTR*) {
  auto object = Lookup(service, false);
  if (!object) return FALSE;
  if (!(object->access & SERVICE_START)) return Fail(ERROR_ACCESS_DENIED, FALSE);
  auto config = backend::ReadServiceConfig(object->name);
  if (!config) return Fail(ERROR_SERVICE_DOES_NOT_EXIST, FALSE);
  if (config->deleteFlag) return Fail(ERROR_SERVICE_MARKED_FOR_DELETE, FALSE);
  if (config->start == SERVICE_DISABLED) return Fail(ERROR_SERVICE_DISABLED, FALSE);
  const BOOL ok = IsDriver(config->type) ? StartDriver(*config) : StartOwnProcess(*config);
  if (ok) SetLastError(ERROR_SUCCESS);
  return ok;
}

BOOL ControlService(SC_HANDLE service, DWORD control, SERVICE_STATUS* status) {
  auto object = Lookup(service, false);
  if (!object) return FALSE;
  if (!status) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  if ((control < SERVICE_CONTROL_STOP || control > SERVICE_CONTROL_INTERROGATE) && (control < 128 || control > 255))
    return Fail(ERROR_INVALID_PARAMETER, FALSE);
  if (!(object->access & RightForControl(control))) return Fail(ERROR_ACCESS_DENIED, FALSE);

  DWORD error = ERROR_SUCCESS;
  std::string channel;
  bool stoppedDriver = false;
  backend::WithServiceState(object->name, [&](ServiceRunState& state) {
    if (state.state == SERVICE_STOPPED) {
      error = ERROR_SERVICE_NOT_ACTIVE;
    } else if (control == SERVICE_CONTROL_INTERROGATE && IsDriver(object->type)) {
    } else if (state.state == SERVICE_START_PENDING || state.state == SERVICE_STOP_PENDING) {
      error = ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
    } else if (AcceptFlagOf(control) && !(state.controlsAccepted & AcceptFlagOf(control))) {
      error = ERROR_INVALID_SERVICE_CONTROL;
    } else if (IsDriver(object->type)) {
      if (control != SERVICE_CONTROL_STOP) {
        error = ERROR_INVALID_SERVICE_CONTROL;
        return false;
      }
      state.state = SERVICE_STOPPED;
      state.controlsAccepted = 0;
      state.device.clear();
      state.released = false;
      stoppedDriver = true;
      return true;
    } else {
      channel = state.channel;
    }
    return false;
  });
  if (!error && !channel.empty()) {
    DWORD answer = ERROR_SUCCESS;
    if (!backend::SendServiceControl(channel, control, kControlTimeoutMs, &answer))
      error = ERROR_SERVICE_REQUEST_TIMEOUT;
    else if (answer == ERROR_CALL_NOT_IMPLEMENTED)
      error = ERROR_INVALID_SERVICE_CONTROL;
    else
      error = answer;
  }
  if (stoppedDriver) backend::RemoveIfDeleted(object->name);
  if (auto state = backend::ReadServiceState(object->name)) FillStatus(*state, object->type, status);
  if (error) return Fail(error, FALSE);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL QueryServiceStatus(SC_HANDLE service, SERVICE_STATUS* status) {
  auto object = Lookup(service, false);
  if (!object) return FALSE;
  if (!status) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  if (!(object->access & SERVICE_QUERY_STATUS)) return Fail(ERROR_ACCESS_DENIED, FALSE);
  auto state = backend::ReadServiceState(object->name);
  if (!state) return Fail(ERROR_SERVICE_DOES_NOT_EXIST, FALSE);
  FillStatus(*state, object->type, status);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL DeleteService(SC_HANDLE service) {
  auto object = Lookup(service, false);
  if (!object) return FALSE;
  if (!(object->access & DELETE)) return Fail(ERROR_ACCESS_DENIED, FALSE);
  auto config = backend::ReadServiceConfig(object->name);
  if (!config) return Fail(ERROR_SERVICE_DOES_NOT_EXIST, FALSE);
  if (config->deleteFlag) return Fail(ERROR_SERVICE_MARKED_FOR_DELETE, FALSE);
  if (DWORD error = backend::SetDeleteFlag(config->name)) return Fail(error, FALSE);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL CloseServiceHandle(SC_HANDLE handle) {
  std::unique_ptr<ScObject> object;
  {
    auto& table = Table();
    std::lock_guard guard(table.lock);
    auto* raw = reinterpret_cast<ScObject*>(handle);
    if (!table.live.erase(raw)) return Fail(ERROR_INVALID_HANDLE, FALSE);
    object.reset(raw);
  }
  if (!object->manager) {
    AddHolder(object->name, -1);
    backend::RemoveIfDeleted(object->name);
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

}  // namespace win
