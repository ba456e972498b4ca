#include "platform/linux/process/process_object.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "platform/linux/process/process_records.h"

namespace win::backend {
namespace {

struct Children {
  std::mutex lock;
  struct Child {
    unsigned long long startTime = 0;
    std::optional<DWORD> exitCode;  // nullopt while not reaped
  };
  std::map<DWORD, Child> exitCodes;
};

Children& TheChildren() {
  static auto* children = new Children;
  return *children;
}

// How a process that did not exit by itself reports its end on Windows.
DWORD ExitCodeOfSignal(int signal) {
  switch (signal) {
    case SIGSEGV:
    case SIGBUS: return 0xC0000005;  // access violation
    case SIGILL: return 0xC000001D;
    case SIGFPE: return 0xC0000094;
    case SIGINT: return 0xC000013A;
    case SIGABRT: return 3;  // abort()
    default: return 1;
  }
}

}  // namespace

int OpenPidFd(DWORD pid) { return static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0)); }

void RememberChild(DWORD pid) {
  auto& children = TheChildren();
  std::lock_guard guard(children.lock);
  children.exitCodes[pid] = {ProcessStartTime(pid).value_or(0), std::nullopt};
}

bool IsChild(DWORD pid) {
  auto& children = TheChildren();
  std::lock_guard guard(children.lock);
  auto it = children.exitCodes.find(pid);
  // An id can be reused once a child is reaped: only the same start time is the same child.
  return it != children.exitCodes.end() && !it->second.exitCode && ProcessStartTime(pid) == it->second.startTime;
}

namespace {

// With the children's lock held. A child's id stays its own until it is reaped, so waiting by
// id is exact here.
std::optional<DWORD> ReapLocked(DWORD pid, Children::Child& child) {
  if (child.exitCode) return child.exitCode;
  // Read before reaping: the record is only trusted while the process (or its zombie) exists.
  auto record = ReadProcessRecord(pid);
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG) != 0 || info.si_pid == 0) return std::nullopt;
  if (record && record->exitCode)  // set by TerminateProcess: Linux keeps 8 bits of it, or none
    child.exitCode = *record->exitCode;
  else
    child.exitCode = info.si_code == CLD_EXITED ? static_cast<DWORD>(info.si_status) : ExitCodeOfSignal(info.si_status);
  return child.exitCode;
}

}  // namespace

std::optional<DWORD> ReapChild(DWORD pid, int) {
  auto& children = TheChildren();
  std::lock_guard guard(children.lock);
  auto it = children.exitCodes.find(pid);
  if (it == children.exitCodes.end()) return std::nullopt;
  return ReapLocked(pid, it->second);
}

void ReapEndedChildren() {
  auto& children = TheChildren();
  std::lock_guard guard(children.lock);
  for (auto& [pid, child] : children.exitCodes) ReapLocked(pid, child);
}

ProcessObject::ProcessObject(DWORD pid, int pidfd, DWORD access, bool child)
    : pid_(pid), pidfd_(pidfd), access_(access), child_(child) {}

ProcessObject::~ProcessObject() {
  if (child_) ReapChild(pid_, pidfd_);  // no zombie left behind once it has ended
  if (pidfd_ >= 0) close(pidfd_);
}

bool ProcessObject::HasEnded() const {
  pollfd p{pidfd_, POLLIN, 0};
  return poll(&p, 1, 0) == 1;
}

DWORD ProcessObject::ExitCode() {
  if (!HasEnded()) return STILL_ACTIVE;
  if (child_)
    if (auto code = ReapChild(pid_, pidfd_)) return *code;
  if (auto record = ReadProcessRecord(pid_); record && record->exitCode) return *record->exitCode;
  return 0;  // ended, but neither ours nor terminated through the layer: the code is unknown
}

}  // namespace win::backend
