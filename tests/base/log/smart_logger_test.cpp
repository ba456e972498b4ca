#include "base/log/smart_logger.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/files.h"
#include "tests/base/log/log_fixture.h"
#include "tests/support/held_file.h"

namespace {

using log_testing::g_now;
using log_testing::kBanner;
using log_testing::LogTest;

TEST_F(LogTest, FirstFlushWritesTheBannerThenTheLineInCodePage936WithCrLf) {
  logger_->SetLogPath(kPath);
  logger_->AddLine(u"\u58c1\u7eb8 ok");
  EXPECT_TRUE(logger_->Flush());
  g_now.wSecond = 6;
  logger_->AddLine(u"second\n");  // already ends in a line feed
  EXPECT_TRUE(logger_->Flush());
  EXPECT_EQ(ReadLog(), kBanner + "2026-03-07 09:05:04 \xB1\xDA\xD6\xBD ok\r\n2026-03-07 09:05:06 second\r\n");
}

TEST_F(LogTest, CharactersOutsideCodePage936BecomeQuestionMarksAndTheLineStays) {
  logger_->SetLogPath(kPath);
  logger_->AddLine(
      u"a\xD800"
      u"b\U0001F600c\u0E01d");  // lone surrogate, emoji, Thai
  logger_->AddLine(u"next");
  ASSERT_TRUE(logger_->Flush());
  EXPECT_EQ(ReadLog(), kBanner + "2026-03-07 09:05:04 a?b??c?d\r\n2026-03-07 09:05:04 next\r\n");
}

TEST_F(LogTest, EmptyMessageIsABareStampThatTheNextLineContinues) {
  logger_->SetLogPath(kPath);
  logger_->AddLine(u"");
  logger_->AddLine(u"next");
  logger_->Flush();
  EXPECT_EQ(ReadLog(), kBanner + "2026-03-07 09:05:04 2026-03-07 09:05:04 next\r\n");
}

TEST_F(LogTest, LinesQueuedBeforeThePathAreWrittenByTheFirstFlushAfterIt) {
  EXPECT_EQ(logger_->AddLine(u"early"), 1u);
  EXPECT_FALSE(logger_->Flush());  // no path yet: the line stays
  g_now.wMinute = 30;
  logger_->SetLogPath(kPath);
  logger_->AddLine(u"late");
  EXPECT_TRUE(logger_->Flush());
  EXPECT_EQ(ReadLog(),
            "\r\r\n================== Start Log:2026-03-07 09:30:04  ==================\r\n"
            "2026-03-07 09:05:04 early\r\n2026-03-07 09:30:04 late\r\n");
}

TEST_F(LogTest, TheHundredAndFirstPendingLineFlushes) {
  logger_->SetLogPath(kPath);
  for (int i = 1; i <= 100; ++i) ASSERT_EQ(logger_->AddLine(u"x"), static_cast<std::size_t>(i));
  EXPECT_FALSE(std::filesystem::exists(HostLog()));
  EXPECT_EQ(logger_->AddLine(u"x"), 0u);
  const std::string log = ReadLog();
  EXPECT_EQ(log.size(), kBanner.size() + 101 * std::string("2026-03-07 09:05:04 x\r\n").size());
}

TEST_F(LogTest, AFolderRemovedWhileRunningIsCreatedAgain) {
  logger_->SetLogPath(kPath);
  logger_->AddLine(u"one");
  ASSERT_TRUE(logger_->Flush());
  std::filesystem::remove_all(machine_.Host(kFolder));
  logger_->AddLine(u"two");
  ASSERT_TRUE(logger_->Flush());
  EXPECT_EQ(ReadLog(), "2026-03-07 09:05:04 two\r\n");  // the banner was written once, before
}

TEST_F(LogTest, AFlushThatCannotOpenTheFileDropsItsLines) {
  // The folder's place is taken by a file, so it can be neither found nor created.
  const std::u16string blocked = u"C:\\blocked\\vanta_uninst.log";
  std::ofstream(machine_.Host(u"C:\\blocked")) << "file";
  logger_->SetLogPath(blocked);
  logger_->AddLine(u"lost");
  EXPECT_FALSE(logger_->Flush());
  logger_->SetLogPath(kPath);
  logger_->AddLine(u"kept");
  EXPECT_TRUE(logger_->Flush());
  EXPECT_EQ(ReadLog(), kBanner + "2026-03-07 09:05:04 kept\r\n");
}

TEST_F(LogTest, AFileHeldWithoutSharingLosesOnlyThatFlush) {
  logger_->SetLogPath(kPath);
  logger_->AddLine(u"first");
  ASSERT_TRUE(logger_->Flush());
  {
    testing_support::FileHeldByChild held(kPath, win::GENERIC_READ, 0);
    ASSERT_EQ(held.OpenError(), win::ERROR_SUCCESS);
    logger_->AddLine(u"lost");
    EXPECT_FALSE(logger_->Flush());
  }
  logger_->AddLine(u"third");
  EXPECT_TRUE(logger_->Flush());
  EXPECT_EQ(ReadLog(), kBanner + "2026-03-07 09:05:04 first\r\n2026-03-07 09:05:04 third\r\n");
}

TEST_F(LogTest, ClearPendingDropsQueuedLines) {
  logger_->AddLine(u"a");
  logger_->AddLine(u"b");
  logger_->ClearPending();
  logger_->SetLogPath(kPath);
  logger_->AddLine(u"c");
  logger_->Flush();
  EXPECT_EQ(ReadLog(), kBanner + "2026-03-07 09:05:04 c\r\n");
}

TEST_F(LogTest, ALogOverOneGibibyteIsDeletedWhenThePathIsSet) {
  const struct {
    std::uintmax_t size;
    bool deleted;
  } cases[] = {{0x40000000u, false}, {0x40000001u, true}};
  for (const auto& c : cases) {
    std::filesystem::create_directories(machine_.Host(kFolder));
    { std::ofstream(HostLog(), std::ios::binary | std::ios::trunc) << "old"; }
    std::filesystem::resize_file(HostLog(), c.size);  // sparse: costs no disk
    CSmartLogger logger;
    logger.SetClock(&log_testing::FakeClock);
    logger.SetLogPath(kPath);
    EXPECT_EQ(!std::filesystem::exists(HostLog()), c.deleted) << c.size;
    logger.AddLine(u"new");
    logger.Flush();
    EXPECT_EQ(std::filesystem::file_size(HostLog()),
              (c.deleted ? 0 : c.size) + kBanner.size() + std::string("2026-03-07 09:05:04 new\r\n").size());
    std::filesystem::remove(HostLog());
  }
}

}  // namespace
