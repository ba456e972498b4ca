// SetFileTime on handles of the machine's files, read back through GetFileTime.
#include <gtest/gtest.h>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/handle.h"
#include "tests/support/temp_machine.h"

namespace {

using namespace win;

std::uint64_t Ticks(const FILETIME& t) { return (std::uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; }
FILETIME FromTicks(std::uint64_t ticks) { return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)}; }

TEST(SetFileTime, SetsWhatIsGivenAndKeepsTheRest) {
  testing_support::TempMachine machine;
  UniqueHandle file(CreateFileW(u"C:\\t.txt", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  ASSERT_TRUE(file);
  const std::uint64_t written = 132000000001234567ULL;  // 2019, with 100 ns digits
  const std::uint64_t accessed = 131000000000000000ULL;
  const FILETIME w = FromTicks(written);
  const FILETIME a = FromTicks(accessed);
  ASSERT_TRUE(SetFileTime(file.get(), nullptr, &a, &w));

  // A null time and the all-ones marker both leave that time alone.
  const FILETIME keep{0xFFFFFFFF, 0xFFFFFFFF};
  const FILETIME later = FromTicks(written + 10000000);
  ASSERT_TRUE(SetFileTime(file.get(), nullptr, &keep, nullptr));
  FILETIME gotWrite{0xdeadbeef, 0xdeadbeef};
  FILETIME gotAccess{0xdeadbeef, 0xdeadbeef};
  ASSERT_TRUE(GetFileTime(file.get(), nullptr, &gotAccess, &gotWrite));
  EXPECT_EQ(Ticks(gotWrite), written);
  EXPECT_EQ(Ticks(gotAccess), accessed);
  ASSERT_TRUE(SetFileTime(file.get(), nullptr, nullptr, &later));
  ASSERT_TRUE(GetFileTime(file.get(), nullptr, &gotAccess, &gotWrite));
  EXPECT_EQ(Ticks(gotWrite), written + 10000000);
  EXPECT_EQ(Ticks(gotAccess), accessed);
}

TEST(SetFileTime, NeedsAWritingHandle) {
  testing_support::TempMachine machine;
  UniqueHandle(CreateFileW(u"C:\\r.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  UniqueHandle reader(CreateFileW(u"C:\\r.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(reader);
  const FILETIME t = FromTicks(132000000000000000ULL);
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(SetFileTime(reader.get(), nullptr, nullptr, &t));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(SetFileTime(nullptr, nullptr, nullptr, &t));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace
