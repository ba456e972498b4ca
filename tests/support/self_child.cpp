#include "tests/support/self_child.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace testing_support {

bool InTestChild() {
  const char* flag = std::getenv("ORVY_TEST_CHILD");
  return flag && std::string(flag) == "1";
}

TestChild::TestChild(const std::string& testName, const std::vector<std::pair<std::string, std::string>>& env,
                     const std::filesystem::path& program) {
  std::error_code ec;
  const std::filesystem::path self = program.empty() ? std::filesystem::read_symlink("/proc/self/exe", ec) : program;
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe failed";
    return;
  }
  const std::string filter = "--gtest_filter=" + testName;
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(pipeFds[1], 2);
    ::setenv("ORVY_TEST_CHILD", "1", 1);
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    ::execl(self.c_str(), self.c_str(), filter.c_str(), "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  stderrPipe_ = pipeFds[0];
  if (pid_ < 0) ADD_FAILURE() << "fork failed";
}

int TestChild::Wait() {
  if (stderrPipe_ >= 0) {
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(stderrPipe_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      stderr_.append(buffer, static_cast<size_t>(n));
    }
    ::close(stderrPipe_);
    stderrPipe_ = -1;
  }
  if (pid_ > 0) {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    pid_ = -1;
  }
  return status_;
}

TestChild::~TestChild() { Wait(); }

}  // namespace testing_support
