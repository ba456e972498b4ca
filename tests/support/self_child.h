#pragma once
// Runs one test of the current test program in a new process (optionally from a copy of the
// program), for behaviour that only a fresh process shows: how a program finds its machine,
// what a running image holds. Child tests are named DISABLED_... so that only this runs them;
// they see ORVY_TEST_CHILD=1.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

bool InTestChild();

class TestChild {
 public:
  // Starts `program` (empty: this test program) running only `testName` ("Suite.Name"), with
  // the extra environment variables given; its stderr is collected.
  TestChild(const std::string& testName, const std::vector<std::pair<std::string, std::string>>& env,
            const std::filesystem::path& program = {});
  ~TestChild();
  TestChild(const TestChild&) = delete;
  TestChild& operator=(const TestChild&) = delete;

  // Waits for the end; returns the exit status (-1 when it did not exit normally).
  int Wait();
  const std::string& Stderr() const { return stderr_; }

 private:
  pid_t pid_ = -1;
  int stderrPipe_ = -1;
  std::string stderr_;
  int status_ = -1;
};

}  // namespace testing_support
