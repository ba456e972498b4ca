#include "base/os/os_helpers.h"

#include "platform/handle.h"
#include "platform/module.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/thread.h"
#include "platform/winternl.h"

namespace {

constexpr win::DWORD kNoProcess = static_cast<win::DWORD>(-1);
constexpr win::DWORD kImagePathChars = 1024;

}  // namespace

win::DWORD GetParentProcessId(win::DWORD pid) {
  win::HMODULE ntdll = win::LoadLibraryW(u"ntdll.dll");
  if (!ntdll) return kNoProcess;
  win::DWORD parent = kNoProcess;
  auto query = win::GetProcAddressAs<win::NtQueryInformationProcessFn>(ntdll, "NtQueryInformationProcess");
  if (query) {
    win::UniqueHandle process(win::OpenProcess(win::PROCESS_QUERY_INFORMATION, FALSE, pid));
    win::PROCESS_BASIC_INFORMATION info{};
    win::ULONG length = 0;
    if (process && win::NT_SUCCESS(query(process.get(), win::ProcessBasicInformation, &info, sizeof info, &length)))
      parent = info.InheritedFromUniqueProcessId;
  }
  win::FreeLibrary(ntdll);
  return parent;
}

std::u16string GetParentProcessPath() {
  const win::DWORD parent = GetParentProcessId(win::GetCurrentProcessId());
  if (parent == kNoProcess) return {};
  win::UniqueHandle process(win::OpenProcess(win::PROCESS_QUERY_INFORMATION | win::PROCESS_VM_READ, FALSE, parent));
  if (!process) return {};
  win::WCHAR path[kImagePathChars] = {};
  if (win::GetModuleFileNameExW(process.get(), nullptr, path, kImagePathChars) == 0) return {};
  std::u16string result(path);
  if (result.find(u'~') != std::u16string::npos) {
    win::WCHAR longPath[kImagePathChars] = {};
    const win::DWORD length = win::GetLongPathNameW(path, longPath, kImagePathChars);
    if (length > 0 && length < kImagePathChars) result = longPath;
  }
  if (result.size() > win::MAX_PATH) result.resize(win::MAX_PATH);
  return result;
}
