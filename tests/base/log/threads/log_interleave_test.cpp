#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/log/log.h"
#include "base/log/smart_logger.h"
#include "tests/base/log/log_fixture.h"

namespace {

constexpr char kChildVar[] = "ORVY_LOG_CHILD";
constexpr int kLinesPerWriter = 300;

// A long line whose every character says who wrote it, so a torn or mixed line shows.
std::u16string Payload(char tag, int index) {
  std::u16string text(u"W");
  text += static_cast<char16_t>(tag);
  text += u" ";
  for (char c : std::to_string(index)) text += static_cast<char16_t>(c);
  text += u" ";
  text.append(300, static_cast<char16_t>(tag));
  return text;
}

// Every line of the log must be one whole payload; returns the indexes seen per writer.
std::map<char, std::vector<int>> CheckLines(const std::string& log) {
  std::map<char, std::vector<int>> seen;
  const std::regex line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d W(.) (\d+) ([A-Za-z]{300}))");
  std::istringstream in(log);
  std::string text;
  while (std::getline(in, text)) {
    // The banner: a line of CRs, then its own line.
    if (text.find_first_not_of('\r') == std::string::npos || text.find("Start Log:") != std::string::npos) continue;
    EXPECT_EQ(text.back(), '\r') << text;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    std::smatch m;
    if (!std::regex_match(text, m, line)) {
      ADD_FAILURE() << "torn line: " << text.substr(0, 80);
      continue;
    }
    const char tag = m[1].str()[0];
    EXPECT_EQ(m[3].str(), std::string(300, tag)) << "mixed line";
    seen[tag].push_back(std::stoi(m[2].str()));
  }
  return seen;
}

void ExpectAllInOrder(const std::map<char, std::vector<int>>& seen, const std::string& tags) {
  ASSERT_EQ(seen.size(), tags.size());
  for (char tag : tags) {
    auto it = seen.find(tag);
    ASSERT_NE(it, seen.end()) << tag;
    std::vector<int> expected(kLinesPerWriter);
    for (int i = 0; i < kLinesPerWriter; ++i) expected[i] = i;
    EXPECT_EQ(it->second, expected) << "writer " << tag;
  }
}

class LogConcurrencyTest : public log_testing::LogTest {};

TEST_F(LogConcurrencyTest, LinesFromManyThreadsStayWholeAndNoneIsLost) {
  TheLogger().SetLogPath(kPath);
  const std::string tags = "abcdef";
  std::vector<std::thread> threads;
  for (char tag : tags) {
    threads.emplace_back([tag] {
      for (int i = 0; i < kLinesPerWriter; ++i) {
        if (i % 3 == 0) {
          TheLogger().AddLine(Payload(tag, i));  // some queue without a flush of their own
        } else {
          WriteLog(u"%s", Payload(tag, i));
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  TheLogger().Flush();
  TheLogger().SetLogPath(u"");
  ExpectAllInOrder(CheckLines(ReadLog()), tags);
}

// Run by the test below as a separate process of the same machine.
TEST(LogChildProcess, WriteLines) {
  const char* tag = std::getenv(kChildVar);
  if (tag == nullptr) GTEST_SKIP() << "only run as a child";
  TheLogger().SetLogPath(log_testing::LogTest::kPath);
  for (int i = 0; i < kLinesPerWriter; ++i) WriteLog(u"%s", Payload(tag[0], i));
}

TEST_F(LogConcurrencyTest, TwoProcessesAppendingTogetherNeverMixWithinALine) {
  const std::string self = std::string(ORVY_BIN_DIR) + "/test_base_log_threads";
  std::string command;
  for (const char* tag : {"p", "q"})
    command +=
        std::string(kChildVar) + "=" + tag + " '" + self + "' --gtest_filter=LogChildProcess.WriteLines >/dev/null & ";
  command += "wait";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string log = ReadLog();
  EXPECT_EQ(std::count(log.begin(), log.end(), '='), 2 * 36) << "one banner per process";
  ExpectAllInOrder(CheckLines(log), "pq");
}

}  // namespace
