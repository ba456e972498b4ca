#include "report/uninstall_info_report.h"

#include <gtest/gtest.h>

#include <chrono>

#include "report/machine_id/machine_id.h"
#include "tests/report/exchange/report_fixture.h"

namespace {

using report_test::BindWirelo;
using testing_support::ServedMachine;

std::string Mid2() {
  char16_t buffer[64] = {};
  EXPECT_EQ(GetMid2(buffer, 64), win::S_OK);
  return text::Utf16ToUtf8(buffer);
}

TEST(UninstallInfoReport, ServerDecryptsTheReportInOrderAndItsAnswerConfirmsIt) {
  ServedMachine served;
  ASSERT_TRUE(BindWirelo(served.Machine()));
  machine_id::ResetMid2ForTesting();
  EXPECT_TRUE(ReportUninstallInfo("set", u"someone", u"3.2.1.0"));
  const auto records = served.Server().Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].route, "dogsun");
  EXPECT_EQ(records[0].check, "ok") << records[0].report;
  EXPECT_NE(records[0].report.find("\"type\":\"set\",\"pid\":\"someone\""), std::string::npos) << records[0].report;
  EXPECT_NE(records[0].report.find("\"appver\":\"3.2.1.0\""), std::string::npos);
  EXPECT_NE(records[0].report.find("\"mid2\":\"" + Mid2() + "\""), std::string::npos);
}

TEST(UninstallInfoReport, AnswersThatDoNotConfirmGiveFalse) {
  machine_id::ResetMid2ForTesting();
  for (const bool atStart : {true, false}) {
    ServedMachine probe;
    const std::string mid2 = Mid2();
    report_server::Options options;
    options.reportAnswer = atStart ? mid2 + " at the start" : "{\"mid2\":\"someone else\"}";
    ServedMachine served(options);
    ASSERT_TRUE(BindWirelo(served.Machine()));
    machine_id::ResetMid2ForTesting();
    // mid2 is the machine's: the same hardware gives the same one.
    EXPECT_FALSE(ReportUninstallInfo("set", u"home", u"1.0.0.0")) << atStart;
  }
}

TEST(UninstallInfoReport, WithoutAnAnswerOnlyTheTrustedChannelsSucceed) {
  SetReportTimeoutForTesting(1500);
  struct Case {
    const char16_t* pid;
    bool expected;
  } const cases[] = {{u"home", true}, {u"Dovivo", true}, {u"DAVAZAR", true}, {u"tt", true},
                     {u"ttt", false}, {u"", false},      {u"other", false}};
  const char* failures[] = {"slow", "500", "reset", "garbage", "down"};
  for (const char* failure : failures) {
    report_server::Options options;
    auto& knobs = options.knobs["dogsun"];
    if (std::string(failure) == "slow") knobs.delayMs = 5000;
    if (std::string(failure) == "500") knobs.status = 500;
    if (std::string(failure) == "reset") knobs.reset = true;
    if (std::string(failure) == "garbage") knobs.garbage = true;
    ServedMachine served(options);
    ASSERT_TRUE(BindWirelo(served.Machine()));
    if (std::string(failure) == "down") served.Server().Stop();
    for (const auto& c : cases) {
      const auto start = std::chrono::steady_clock::now();
      const bool result = ReportUninstallInfo("set", c.pid, u"1.0.0.0");
      if (std::string(failure) == "garbage") {
        EXPECT_FALSE(result) << "an answer that does not decrypt confirms nothing";
      } else {
        EXPECT_EQ(result, c.expected) << failure << " " << text::Utf16ToUtf8(c.pid);
      }
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500)) << failure;
    }
  }
  SetReportTimeoutForTesting(0);
}

}  // namespace
