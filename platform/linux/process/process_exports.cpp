#include <cstring>

#include "platform/linux/module/builtin_exports.h"
#include "platform/linux/process/process_ids.h"
#include "platform/winternl.h"

namespace win::backend {
namespace {

constexpr DWORD kQueryRights = 0x0400 | 0x1000;  // PROCESS_QUERY_INFORMATION, ..._LIMITED_...

NTSTATUS QueryInformationProcess(HANDLE process, ULONG infoClass, void* info, ULONG infoLength, ULONG* returnLength) {
  if (infoClass != ProcessBasicInformation) return STATUS_INVALID_INFO_CLASS;
  if (infoLength != sizeof(PROCESS_BASIC_INFORMATION) && infoLength != sizeof(PROCESS_BASIC_INFORMATION64))
    return STATUS_INFO_LENGTH_MISMATCH;
  if (!info) return STATUS_INVALID_PARAMETER;
  DWORD access = 0;
  const auto pid = ProcessIdOfHandle(process, &access);
  if (!pid) return STATUS_INVALID_HANDLE;
  if (!(access & kQueryRights)) return STATUS_ACCESS_DENIED;
  const auto parent = ParentProcessIdOf(*pid);
  if (!parent) return STATUS_INVALID_HANDLE;
  if (infoLength == sizeof(PROCESS_BASIC_INFORMATION)) {
    PROCESS_BASIC_INFORMATION out{};
    out.ExitStatus = 259;  // STILL_ACTIVE
    out.AffinityMask = 1;
    out.BasePriority = 8;  // normal priority class
    out.UniqueProcessId = *pid;
    out.InheritedFromUniqueProcessId = *parent;
    std::memcpy(info, &out, sizeof out);
  } else {
    PROCESS_BASIC_INFORMATION64 out{};
    out.ExitStatus = 259;
    out.AffinityMask = 1;
    out.BasePriority = 8;
    out.UniqueProcessId = *pid;
    out.InheritedFromUniqueProcessId = *parent;
    std::memcpy(info, &out, sizeof out);
  }
  if (returnLength) *returnLength = infoLength;
  return STATUS_SUCCESS;
}

const BuiltinExport kExports[] = {
    {"NtQueryInformationProcess", reinterpret_cast<void*>(&QueryInformationProcess)},
};

}  // namespace

std::span<const BuiltinExport> ProcessNtdllExports() { return kExports; }

}  // namespace win::backend
