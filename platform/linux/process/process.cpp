// Opening, querying and ending the machine's processes.
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "platform/error.h"
#include "platform/linux/core/pseudo_handles.h"
#include "platform/linux/process/machine_processes.h"
#include "platform/linux/process/process_ids.h"
#include "platform/linux/process/process_object.h"
#include "platform/linux/process/process_records.h"
#include "platform/linux/process/program.h"
#include "platform/process.h"

namespace win {
namespace {

constexpr DWORD kQueryRights = PROCESS_QUERY_INFORMATION | PROCESS_QUERY_LIMITED_INFORMATION;

// The process behind a handle that must carry `rights` (any of `anyOf` when given).
std::optional<backend::MachineProcess> Target(HANDLE process, DWORD all, DWORD anyOf = 0) {
  DWORD access = 0;
  auto pid = backend::ProcessIdOfHandle(process, &access);
  if (!pid) return std::nullopt;
  if ((access & all) != all || (anyOf && !(access & anyOf))) {
    SetLastError(ERROR_ACCESS_DENIED);
    return std::nullopt;
  }
  auto described = backend::DescribeMachineProcess(*pid);
  if (!described) SetLastError(ERROR_INVALID_HANDLE);  // it has ended
  return described;
}

DWORD CopyOut(const std::u16string& text, LPWSTR buffer, DWORD size) {
  if (!buffer || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (text.size() >= size) {
    text.copy(buffer, size - 1);
    buffer[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size - 1;
  }
  text.copy(buffer, text.size());
  buffer[text.size()] = 0;
  return static_cast<DWORD>(text.size());
}

void RecordExitCode(DWORD pid, DWORD code) {
  auto record = backend::ReadProcessRecord(pid);
  if (!record) {
    auto start = backend::ProcessStartTime(pid);
    auto described = backend::DescribeMachineProcess(pid);
    if (!start || !described) return;
    record = backend::ProcessRecord{*start, described->parentPid, described->image, std::nullopt};
  }
  record->exitCode = code;
  backend::WriteProcessRecord(pid, *record);
}

}  // namespace

HANDLE GetCurrentProcess() { return backend::kCurrentProcessPseudo; }

HANDLE OpenProcess(DWORD desiredAccess, BOOL, DWORD processId) {
  if (processId == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!backend::DescribeMachineProcess(processId)) {
    SetLastError(backend::IsForeignProcess(processId) ? ERROR_ACCESS_DENIED : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const int pidfd = backend::OpenPidFd(processId);
  if (pidfd < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const bool child = backend::IsChild(processId);
  return backend::InsertObject(std::make_shared<backend::ProcessObject>(processId, pidfd, desiredAccess, child));
}

BOOL TerminateProcess(HANDLE process, UINT exitCode) {
  if (process == backend::kCurrentProcessPseudo) ExitProcess(exitCode);
  auto object = backend::LookupObjectAs<backend::ProcessObject>(process);
  if (!object) return FALSE;
  if (!(object->Access() & PROCESS_TERMINATE) || object->HasEnded()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  RecordExitCode(object->Pid(), exitCode);
  if (syscall(SYS_pidfd_send_signal, object->PidFd(), SIGKILL, nullptr, 0) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}

BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode) {
  if (!exitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (process == backend::kCurrentProcessPseudo) {
    *exitCode = STILL_ACTIVE;
    return TRUE;
  }
  auto object = backend::LookupObjectAs<backend::ProcessObject>(process);
  if (!object) return FALSE;
  if (!(object->Access() & kQueryRights)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  *exitCode = object->ExitCode();
  return TRUE;
}

DWORD GetProcessId(HANDLE process) { return backend::ProcessIdOfHandle(process).value_or(0); }

void ExitProcess(UINT exitCode) {
  // Linux keeps 8 bits of an exit status; the record keeps all 32 for whoever asks.
  if (exitCode > 0xFF) RecordExitCode(static_cast<DWORD>(getpid()), exitCode);
  std::fflush(nullptr);
  _exit(static_cast<int>(exitCode & 0xFF));
}

BOOL EnumProcesses(DWORD* processIds, DWORD cb, DWORD* bytesReturned) {
  if (!processIds || !bytesReturned) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto processes = backend::ListMachineProcesses();
  const std::size_t room = cb / sizeof(DWORD);
  std::size_t n = 0;
  for (; n < processes.size() && n < room; ++n) processIds[n] = processes[n].pid;
  *bytesReturned = static_cast<DWORD>(n * sizeof(DWORD));
  return TRUE;
}

DWORD GetModuleFileNameExW(HANDLE process, HMODULE module, LPWSTR fileName, DWORD size) {
  auto target = Target(process, PROCESS_VM_READ, kQueryRights);
  if (!target) return 0;
  if (!module) return CopyOut(target->image, fileName, size);
  if (target->pid == static_cast<DWORD>(getpid())) {
    // Handles from LoadLibrary are this process's own module names.
    const DWORD n = GetModuleFileNameW(module, fileName, size);
    if (n) return n < size ? n : size - 1;
  }
  for (const auto& m : backend::ListProcessModules(*target))
    if (m.base == reinterpret_cast<std::uintptr_t>(module)) return CopyOut(m.path, fileName, size);
  SetLastError(ERROR_MOD_NOT_FOUND);
  return 0;
}

BOOL QueryFullProcessImageNameW(HANDLE process, DWORD, LPWSTR exeName, DWORD* size) {
  if (!exeName || !size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto target = Target(process, 0, kQueryRights);
  if (!target) return FALSE;
  if (target->image.size() >= *size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  *size = CopyOut(target->image, exeName, *size);
  return TRUE;
}

}  // namespace win
