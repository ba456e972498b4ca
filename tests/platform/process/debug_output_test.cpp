// OutputDebugString: one line per call in the machine's debugger log, with the caller's id.
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/debug.h"
#include "tests/platform/process/process_fixture.h"

namespace process_test {
namespace {

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(ProcessTest, DebugOutputIsOneLinePerCallWithTheProcessId) {
  OutputDebugStringW(u"progress 10\r\n");
  OutputDebugStringW(u"two\nlines");
  OutputDebugStringA("\xd6\xd0");  // "中" in code page 936
  auto pi = Start(u"debug \"from child\"");
  const DWORD child = pi.dwProcessId;
  EXPECT_EQ(Finish(pi), 0u);
  OutputDebugStringW(nullptr);

  const std::string self = std::to_string(getpid());
  EXPECT_EQ(ReadAll(machine_.Root() / "run" / "debug.log"), self + "\tprogress 10\n" + self + "\ttwo lines\n" + self +
                                                                "\t\xe4\xb8\xad\n" + std::to_string(child) +
                                                                "\tfrom child\n" + self + "\t\n");
}

}  // namespace
}  // namespace process_test
