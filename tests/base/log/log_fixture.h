#pragma once
// A machine with a log path in its temporary folder, a settable clock and a reader of the file.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "base/log/smart_logger.h"
#include "tests/support/temp_machine.h"

namespace log_testing {

inline win::SYSTEMTIME g_now{2026, 3, 0, 7, 9, 5, 4, 0};
inline void FakeClock(win::SYSTEMTIME* now) { *now = g_now; }

class LogTest : public ::testing::Test {
 public:
  static constexpr char16_t kFolder[] = u"C:\\Users\\Admin\\AppData\\Local\\Temp";
  static constexpr char16_t kPath[] = u"C:\\Users\\Admin\\AppData\\Local\\Temp\\vanta_uninst.log";

 protected:
  void SetUp() override {
    g_now = {2026, 3, 0, 7, 9, 5, 4, 0};
    logger_ = std::make_unique<CSmartLogger>();
    logger_->SetClock(&FakeClock);
  }

  std::filesystem::path HostLog() const { return machine_.Host(kPath); }

  std::string ReadLog() const {
    std::ifstream in(HostLog(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  testing_support::TempMachine machine_;
  std::unique_ptr<CSmartLogger> logger_;
};

inline const std::string kBanner = "\r\r\n================== Start Log:2026-03-07 09:05:04  ==================\r\n";

}  // namespace log_testing
