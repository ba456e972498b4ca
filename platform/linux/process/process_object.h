#pragma once
// A process as a kernel object: a pidfd, so that waits and terminations reach exactly the
// process that was opened even if its id is later reused.
#include <memory>
#include <optional>

#include "platform/linux/core/kernel_object.h"
#include "platform/types.h"

namespace win::backend {

class ProcessObject : public KernelObject {
 public:
  // Takes ownership of `pidfd`.
  ProcessObject(DWORD pid, int pidfd, DWORD access, bool child);
  ~ProcessObject() override;

  DWORD Pid() const { return pid_; }
  DWORD Access() const { return access_; }
  int PidFd() const { return pidfd_; }

  bool Waitable() const override { return true; }
  int WaitFd() const override { return pidfd_; }
  bool TryAcquire() override { return HasEnded(); }

  bool HasEnded() const;
  // The exit code once ended (STILL_ACTIVE before).
  DWORD ExitCode();

 private:
  DWORD pid_;
  int pidfd_;
  DWORD access_;
  bool child_;  // started by this process: it must reap it to learn the exit code
};

// Opens a pidfd for `pid` (-1 when the process does not exist).
int OpenPidFd(DWORD pid);

// Exit codes of children this process started and has reaped.
void RememberChild(DWORD pid);
bool IsChild(DWORD pid);
std::optional<DWORD> ReapChild(DWORD pid, int pidfd);
// Reaps every child that has ended, keeping its exit code, so that children whose handles were
// closed early do not linger as zombies.
void ReapEndedChildren();

}  // namespace win::backend
