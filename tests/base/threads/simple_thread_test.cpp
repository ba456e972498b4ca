#include "base/threads/simple_thread.h"

#include <gtest/gtest.h>

#include "platform/sync.h"

namespace {

unsigned Body(void*) { return 7; }

TEST(SimpleThreadTest, DestructionClosesTheHandleItHolds) {
  const win::HANDLE ended = win::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(ended, nullptr);
  win::HANDLE copy = nullptr;
  ASSERT_TRUE(win::DuplicateHandle(ended, &copy));
  {
    CSimpleThread thread;
    EXPECT_EQ(thread.threadId, static_cast<win::DWORD>(-1));
    thread.handle = ended;
    thread.proc = &Body;
  }
  EXPECT_FALSE(win::CloseHandle(ended));  // already closed by the wrapper
  EXPECT_TRUE(win::CloseHandle(copy));    // the object itself was untouched
  { CSimpleThread empty; }                // nothing to close
}

}  // namespace
