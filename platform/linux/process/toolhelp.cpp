// Toolhelp snapshots of the machine's processes and of one process's modules.
#include <unistd.h>

#include <memory>
#include <vector>

#include "platform/error.h"
#include "platform/linux/core/kernel_object.h"
#include "platform/linux/process/machine_processes.h"
#include "platform/process.h"

namespace win {
namespace {

inline constexpr DWORD kErrorBadLength = 24;

class SnapshotObject : public backend::KernelObject {
 public:
  std::vector<PROCESSENTRY32W> processes;
  std::vector<MODULEENTRY32W> modules;
  std::size_t nextProcess = 0;
  std::size_t nextModule = 0;
};

template <std::size_t N>
void CopyName(WCHAR (&out)[N], std::u16string_view text) {
  const std::size_t n = std::min(text.size(), N - 1);
  text.copy(out, n);
  out[n] = 0;
}

std::u16string_view FileName(std::u16string_view path) {
  const auto slash = path.find_last_of(u'\\');
  return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

template <typename Entry>
BOOL Step(HANDLE snapshot, Entry* entry, bool first, std::vector<Entry> SnapshotObject::*list,
          std::size_t SnapshotObject::*next) {
  auto object = backend::LookupObjectAs<SnapshotObject>(snapshot);
  if (!object) return FALSE;
  if (!entry || entry->dwSize < sizeof(Entry)) {
    SetLastError(kErrorBadLength);
    return FALSE;
  }
  if (first) (*object).*next = 0;
  auto& items = (*object).*list;
  std::size_t& index = (*object).*next;
  if (index >= items.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  const DWORD size = entry->dwSize;
  *entry = items[index++];
  entry->dwSize = size;
  return TRUE;
}

}  // namespace

HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId) {
  auto snapshot = std::make_shared<SnapshotObject>();
  if (flags & TH32CS_SNAPPROCESS) {
    for (const auto& p : backend::ListMachineProcesses()) {
      PROCESSENTRY32W e{};
      e.dwSize = sizeof e;
      e.th32ProcessID = p.pid;
      e.cntThreads = p.threads;
      e.th32ParentProcessID = p.parentPid;
      e.pcPriClassBase = 8;
      CopyName(e.szExeFile, FileName(p.image));
      snapshot->processes.push_back(e);
    }
  }
  if (flags & (TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32)) {
    const DWORD pid = processId ? processId : static_cast<DWORD>(getpid());
    auto process = backend::DescribeMachineProcess(pid);
    if (!process) {
      SetLastError(backend::IsForeignProcess(pid) ? ERROR_ACCESS_DENIED : ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
    }
    for (const auto& m : backend::ListProcessModules(*process)) {
      MODULEENTRY32W e{};
      e.dwSize = sizeof e;
      e.th32ModuleID = 1;
      e.th32ProcessID = pid;
      e.GlblcntUsage = e.ProccntUsage = 0xFFFF;
      e.modBaseAddr = reinterpret_cast<BYTE*>(m.base);
      e.modBaseSize = static_cast<DWORD>(m.size);
      e.hModule = reinterpret_cast<HMODULE>(m.base);
      CopyName(e.szModule, FileName(m.path));
      CopyName(e.szExePath, m.path);
      snapshot->modules.push_back(e);
    }
  }
  return backend::InsertObject(std::move(snapshot));
}

BOOL Process32FirstW(HANDLE snapshot, PROCESSENTRY32W* entry) {
  return Step(snapshot, entry, true, &SnapshotObject::processes, &SnapshotObject::nextProcess);
}
BOOL Process32NextW(HANDLE snapshot, PROCESSENTRY32W* entry) {
  return Step(snapshot, entry, false, &SnapshotObject::processes, &SnapshotObject::nextProcess);
}
BOOL Module32FirstW(HANDLE snapshot, MODULEENTRY32W* entry) {
  return Step(snapshot, entry, true, &SnapshotObject::modules, &SnapshotObject::nextModule);
}
BOOL Module32NextW(HANDLE snapshot, MODULEENTRY32W* entry) {
  return Step(snapshot, entry, false, &SnapshotObject::modules, &SnapshotObject::nextModule);
}

}  // namespace win
