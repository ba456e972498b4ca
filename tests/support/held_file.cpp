#include "tests/support/held_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error.h"
#include "platform/files.h"

namespace testing_support {

FileHeldByChild::FileHeldByChild(const std::u16string& path, win::DWORD access, win::DWORD share,
                                 win::DWORD disposition) {
  int ready[2], release[2];
  if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(release, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe failed";
    return;
  }
  pid_ = ::fork();
  if (pid_ == 0) {
    // Drop the descriptors inherited from the test (they would keep its handles' locks alive).
    for (int fd = 3; fd < 1024; ++fd) {
      if (fd != ready[1] && fd != release[0]) ::close(fd);
    }
    win::HANDLE h = win::CreateFileW(path.c_str(), access, share, nullptr, disposition, 0, nullptr);
    win::DWORD error = h == win::INVALID_HANDLE_VALUE ? win::GetLastError() : win::ERROR_SUCCESS;
    if (::write(ready[1], &error, sizeof error) != sizeof error) ::_exit(2);
    char byte;
    while (::read(release[0], &byte, 1) < 0 && errno == EINTR) {
    }
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(release[0]);
  release_ = release[1];
  if (pid_ < 0) {
    ADD_FAILURE() << "fork failed";
    ::close(ready[0]);
    return;
  }
  if (::read(ready[0], &openError_, sizeof openError_) != sizeof openError_) ADD_FAILURE() << "child died";
  ::close(ready[0]);
}

void FileHeldByChild::Release() {
  if (release_ >= 0) ::close(release_);
  release_ = -1;
  if (pid_ > 0) {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }
}

FileHeldByChild::~FileHeldByChild() { Release(); }

}  // namespace testing_support
