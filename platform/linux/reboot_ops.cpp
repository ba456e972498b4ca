#include "platform/linux/reboot_ops.h"

#include "platform/error.h"
#include "platform/linux/file_paths.h"
#include "platform/linux/machine.h"

namespace win::backend {

BOOL ScheduleAtReboot(LPCWSTR source, LPCWSTR target, bool replaceExisting) {
  MachinePath from;
  if (DWORD error = ResolveMachinePath(source, from)) {
    SetLastError(error);
    return FALSE;
  }
  Machine* machine = Machine::Current();
  if (!machine || !machine->Config().rebootOpsPrivilege) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // Recording needs the registry, which this build does not have yet.
  (void)target;
  (void)replaceExisting;
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}

}  // namespace win::backend
