#pragma once
// A machine with the test program installed as C:\Program Files\Orvy\orvy_child.exe.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/process.h"
#include "platform/sync.h"
#include "tests/support/temp_machine.h"
#include "text/codepage.h"

namespace process_test {

namespace fs = std::filesystem;
using namespace win;

inline const std::u16string kChild = u"C:\\Program Files\\Orvy\\orvy_child.exe";

class ProcessTest : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(machine_.Host(u"C:\\Program Files\\Orvy\\Utils"));
    fs::copy_file(fs::path(ORVY_BIN_DIR) / "orvy_child", machine_.Host(kChild));
    fs::copy_file(fs::path(ORVY_BIN_DIR) / "OrvyTest.dll",
                  machine_.Host(u"C:\\Program Files\\Orvy\\Utils\\OrvyHp.dll"));
  }

  // Starts the test program with `arguments` after its quoted path.
  PROCESS_INFORMATION Start(const std::u16string& arguments, const STARTUPINFOW* startup = nullptr) {
    std::u16string line = u"\"" + kChild + u"\" " + arguments;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    EXPECT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               startup ? startup : &si, &pi))
        << GetLastError();
    return pi;
  }

  // Waits for the program to end and gives its exit code.
  static DWORD Finish(PROCESS_INFORMATION& pi, DWORD timeout = 20000) {
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, timeout), WAIT_OBJECT_0);
    DWORD code = 0xDEAD;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
  }

  std::string ReportPath(const std::string& name) const { return (machine_.Root() / name).string(); }
  std::u16string ReportArg(const std::string& name) const { return text::Utf8ToUtf16(ReportPath(name)); }

  // A report the program wrote, once complete (it ends with "end=1").
  std::map<std::string, std::string> ReadReport(const std::string& name, int timeoutMs = 20000) const {
    for (int waited = 0; waited < timeoutMs; waited += 10) {
      std::ifstream in(ReportPath(name));
      std::map<std::string, std::string> values;
      std::string line;
      while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
      }
      if (values.count("end")) return values;
      Sleep(10);
    }
    ADD_FAILURE() << "no complete report " << name;
    return {};
  }

  std::string ReadReportText(const std::string& name) const {
    std::ifstream in(ReportPath(name));
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  testing_support::TempMachine machine_;
};

}  // namespace process_test
