#include "platform/linux/process/process_ids.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/error.h"
#include "platform/linux/core/pseudo_handles.h"
#include "platform/linux/process/process_object.h"
#include "platform/linux/process/process_records.h"

namespace win::backend {

std::optional<DWORD> ProcessIdOfHandle(HANDLE process, DWORD* access) {
  if (process == kCurrentProcessPseudo) {
    if (access) *access = 0x001FFFFF;  // PROCESS_ALL_ACCESS
    return static_cast<DWORD>(getpid());
  }
  auto object = LookupObjectAs<ProcessObject>(process);
  if (!object) return std::nullopt;
  if (access) *access = object->Access();
  return object->Pid();
}

std::optional<DWORD> ParentProcessIdOf(DWORD pid) {
  if (auto record = ReadProcessRecord(pid)) return record->parentPid;
  // /proc/<pid>/stat: "pid (comm) state ppid ..."; comm may hold spaces and parentheses.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  const auto close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream rest(line.substr(close + 1));
  char state = 0;
  DWORD ppid = 0;
  if (!(rest >> state >> ppid)) return std::nullopt;
  return ppid;
}

}  // namespace win::backend
