#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/error.h"
#include "platform/files.h"
#include "tests/support/temp_machine.h"

namespace {
using namespace win;

// Threads that each open, append one line and close (as a logger does) lose and tear nothing;
// exclusive openers among them are refused, never let in beside another.
TEST(FileThreads, AppendersAndExclusiveOpenersAtOnce) {
  testing_support::TempMachine machine;
  constexpr int kThreads = 4, kLines = 150;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) {
        const std::string line = "thread " + std::to_string(t) + " line " + std::to_string(i) + "\n";
        HANDLE h = INVALID_HANDLE_VALUE;
        // A handle that shares nothing would shut the others out: they retry, as callers must.
        while ((h = CreateFileW(u"C:\\log.txt", FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_ALWAYS, 0, nullptr)) == INVALID_HANDLE_VALUE) {
          ASSERT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        }
        DWORD done = 0;
        EXPECT_TRUE(WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &done, nullptr));
        CloseHandle(h);
        if (i % 10 == 0) {
          HANDLE only = CreateFileW(u"C:\\log.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
          if (only != INVALID_HANDLE_VALUE) {
            CloseHandle(only);
          } else {
            EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
          }
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  std::ifstream in(machine.Host(u"C:\\log.txt"));
  std::set<std::string> lines;
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    ++count;
    lines.insert(line);
  }
  EXPECT_EQ(count, kThreads * kLines);
  EXPECT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
}

}  // namespace
