// The service program's side: the dispatcher that connects to the manager and hands controls to
// the service's handler, and the status the service reports.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/linux/process/process_records.h"
#include "platform/linux/process/program.h"
#include "platform/linux/services/service_channel.h"
#include "platform/linux/services/service_registry.h"
#include "platform/linux/services/service_state.h"
#include "platform/services.h"
#include "platform/thread.h"
#include "text/codepage.h"

namespace win {
namespace {

constexpr DWORD ERROR_SERVICE_NOT_IN_EXE = 1083;
constexpr DWORD kConnectWaitMs = 5000;

// The one service this program runs.
struct Dispatcher {
  std::mutex lock;
  bool running = false;
  std::u16string name;
  LPHANDLER_FUNCTION_EX handler = nullptr;
  void* context = nullptr;
  int wake = -1;  // eventfd: the service has reported SERVICE_STOPPED
  std::atomic<bool> stopped{false};
};

Dispatcher& TheDispatcher() {
  static auto* dispatcher = new Dispatcher;
  return *dispatcher;
}

SERVICE_STATUS_HANDLE StatusHandle() { return reinterpret_cast<SERVICE_STATUS_HANDLE>(&TheDispatcher()); }

// Waits until the manager has written this program's id into the service's run state.
bool MeantForUs(const std::u16string& name) {
  const DWORD pid = GetCurrentProcessId();
  for (DWORD waited = 0; waited < kConnectWaitMs; waited += 5) {
    auto state = backend::ReadServiceState(name);
    if (!state || state->state != SERVICE_START_PENDING) return false;
    if (state->pid == pid) return state->channel.empty();
    if (state->pid != 0) return false;
    Sleep(5);
  }
  return false;
}

}  // namespace

BOOL StartServiceCtrlDispatcherW(const SERVICE_TABLE_ENTRYW* table) {
  if (!table || !table->lpServiceProc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const char* given = std::getenv(backend::kServiceNameEnvVar);
  if (!given || !*given || !backend::StartedThroughLayer()) {
    SetLastError(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
    return FALSE;
  }
  auto& d = TheDispatcher();
  {
    std::lock_guard guard(d.lock);
    if (d.running) {
      SetLastError(ERROR_SERVICE_ALREADY_RUNNING);
      return FALSE;
    }
    d.running = true;
  }
  const std::u16string name = text::Utf8ToUtf16(given);
  std::string channel;
  const int listener = MeantForUs(name) ? backend::ListenForControls(&channel) : -1;
  if (listener < 0) {
    std::lock_guard guard(d.lock);
    d.running = false;
    SetLastError(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
    return FALSE;
  }
  {
    std::lock_guard guard(d.lock);
    d.name = name;
    d.wake = ::eventfd(0, EFD_CLOEXEC);
    d.stopped = false;
  }
  backend::WithServiceState(name, [&](backend::ServiceRunState& state) {
    state.channel = channel;
    return true;
  });

  std::u16string argument = name;
  std::thread([proc = table->lpServiceProc, argument]() mutable {
    LPWSTR argv[] = {argument.data(), nullptr};
    proc(1, argv);
  }).detach();

  while (!d.stopped) {
    pollfd fds[2] = {{listener, POLLIN, 0}, {d.wake, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents) break;
    int peer = -1;
    DWORD control = 0;
    if (!backend::ReceiveControl(listener, &peer, &control)) continue;
    LPHANDLER_FUNCTION_EX handler;
    void* context;
    {
      std::lock_guard guard(d.lock);
      handler = d.handler;
      context = d.context;
    }
    DWORD answer = ERROR_CALL_NOT_IMPLEMENTED;
    if (handler)
      answer = handler(control, 0, nullptr, context);
    else if (control == SERVICE_CONTROL_INTERROGATE)
      answer = ERROR_SUCCESS;
    backend::AnswerControl(peer, answer);
  }
  ::close(listener);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerExW(LPCWSTR serviceName, LPHANDLER_FUNCTION_EX handler, void* context) {
  auto& d = TheDispatcher();
  std::lock_guard guard(d.lock);
  if (!d.running || d.name.empty()) {
    SetLastError(ERROR_SERVICE_NOT_IN_EXE);
    return nullptr;
  }
  if (!serviceName || !handler) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  d.handler = handler;
  d.context = context;
  SetLastError(ERROR_SUCCESS);
  return StatusHandle();
}

BOOL SetServiceStatus(SERVICE_STATUS_HANDLE handle, SERVICE_STATUS* status) {
  auto& d = TheDispatcher();
  std::u16string name;
  {
    std::lock_guard guard(d.lock);
    if (handle != StatusHandle() || d.name.empty()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    name = d.name;
  }
  if (!status || status->dwCurrentState < SERVICE_STOPPED || status->dwCurrentState > SERVICE_PAUSED) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  const bool stopping = status->dwCurrentState == SERVICE_STOPPED;
  backend::WithServiceState(name, [&](backend::ServiceRunState& state) {
    state.state = status->dwCurrentState;
    state.controlsAccepted = stopping ? 0 : status->dwControlsAccepted;
    state.win32ExitCode = status->dwWin32ExitCode;
    state.specificExitCode = status->dwServiceSpecificExitCode;
    state.checkPoint = status->dwCheckPoint;
    state.waitHint = status->dwWaitHint;
    if (stopping) state.channel.clear();
    return true;
  });
  if (stopping) {
    backend::RemoveIfDeleted(name);
    d.stopped = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(d.wake, &one, sizeof one);
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

}  // namespace win
