#include "platform/linux/machine/journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/linux/machine/machine.h"

namespace win::backend {

bool AppendJournalLine(const char* name, const std::string& line) {
  Machine* machine = Machine::Current();
  if (!machine) return false;
  std::error_code ec;
  std::filesystem::create_directories(machine->RunDir(), ec);
  const int fd = ::open((machine->RunDir() / name).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // One write per line: appends of other processes never land inside it.
  const std::string whole = line + "\n";
  ssize_t n;
  do {
    n = ::write(fd, whole.data(), whole.size());
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  return n == static_cast<ssize_t>(whole.size());
}

}  // namespace win::backend
