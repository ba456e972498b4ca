#include "base/log/log.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/base/log/log_fixture.h"

namespace {

// WriteLog goes to the process's logger; each test points it at its own machine.
class WriteLogTest : public log_testing::LogTest {
 protected:
  void SetUp() override {
    LogTest::SetUp();
    TheLogger().SetClock(&log_testing::FakeClock);
    TheLogger().SetLogPath(kPath);
    TheLogger().AddLine(u"");  // the banner goes out with this, once per process
    TheLogger().Flush();
    std::filesystem::remove(HostLog());
  }
  void TearDown() override {
    SetUiLogSink(nullptr);
    TheLogger().SetLogPath(u"");
    TheLogger().SetClock(nullptr);
  }
};

std::string Line(const std::string& text) { return "2026-03-07 09:05:04 " + text + "\r\n"; }

TEST_F(WriteLogTest, FormatsAndWritesAtOnce) {
  WriteLog(u"pre init check failed, ret = %d", 3);
  EXPECT_EQ(ReadLog(), Line("pre init check failed, ret = 3"));
  WriteLog(u"url %s", u"/dot?a=%20b%d");  // percent signs in arguments stay as they are
  EXPECT_EQ(ReadLog(), Line("pre init check failed, ret = 3") + Line("url /dot?a=%20b%d"));
}

TEST_F(WriteLogTest, AMessageOver511UnitsIsDroppedWhole) {
  const std::u16string fits(511, u'a');
  const std::u16string over(512, u'b');
  WriteLog(u"%s", fits);
  WriteLog(u"%s", over);
  WriteLog(u"%s!", fits);  // 512 after formatting
  WriteLogText(over);
  WriteLog(u"%d %s");  // a format that cannot be carried out
  EXPECT_EQ(ReadLog(), Line(std::string(511, 'a')));
}

std::vector<std::u16string> g_uiLines;
void CaptureUi(std::u16string_view text) { g_uiLines.emplace_back(text); }

TEST_F(WriteLogTest, UiLogGoesThroughItsSinkOrStraightToTheFile) {
  g_uiLines.clear();
  WriteUiLog(u"page %d", 2);
  EXPECT_EQ(ReadLog(), Line("page 2"));
  SetUiLogSink(&CaptureUi);
  WriteUiLog(u"click %s %%d", u"ok");
  WriteUiLog(u"%s", std::u16string(512, u'x'));
  ASSERT_EQ(g_uiLines.size(), 1u);
  EXPECT_EQ(g_uiLines[0], u"click ok %d");
  WriteLogText(g_uiLines[0]);  // what the task object does with it: no second formatting
  EXPECT_EQ(ReadLog(), Line("page 2") + Line("click ok %d"));
}

TEST_F(WriteLogTest, TheDefaultPathIsTheLogFileInTheUsersTemporaryFolder) {
  TheLogger().SetLogPath(u"");
  ASSERT_TRUE(SetLogPathInTempFolder());
  WriteLog(u"illegal call");
  EXPECT_EQ(ReadLog(), Line("illegal call"));  // kPath is that file
}

}  // namespace
