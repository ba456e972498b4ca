#include "base/instance_window.h"

#include <gtest/gtest.h>

#include "platform/window.h"
#include "tests/support/temp_machine.h"
#include "tests/support/test_window.h"

#if __has_include("base/instance_mutex.h")
#include "base/instance_mutex.h"

namespace {
using namespace win;
using testing_support::PumpUntil;
using testing_support::TempMachine;
using testing_support::TestWindow;

TEST(InstanceHandOff, ASecondStartBringsTheRunningWindowForward) {
  TempMachine machine;
  EXPECT_TRUE(InstanceHandOffInstalled());
  TestWindow::Options o;
  o.className = kInstanceWindowClass;
  TestWindow running(o);
  CInstanceMutex first, second;
  ASSERT_TRUE(first.CheckSingleInstance());
  EXPECT_FALSE(second.CheckSingleInstance());
  ASSERT_TRUE(PumpUntil([&] { return running.Count(WM_SHOW_INSTANCE) == 1; }, 2000));
  for (auto& m : running.Messages()) {
    if (m.message == WM_SHOW_INSTANCE) {
      EXPECT_EQ(m.wParam, 0u);
      EXPECT_EQ(m.lParam, 0);
    }
  }
  // Once the first lets go, the next start runs.
  first.ReleaseAll();
  EXPECT_TRUE(second.CheckSingleInstance());
  second.ReleaseAll();
}

TEST(InstanceHandOff, NoRunningWindowIsNoError) {
  TempMachine machine;
  CInstanceMutex first, second;
  ASSERT_TRUE(first.CheckSingleInstance());
  EXPECT_FALSE(second.CheckSingleInstance());  // still refused; there is just nobody to show
  first.ReleaseAll();
}

}  // namespace
#else
TEST(InstanceHandOff, WaitsForTheSingleInstanceHolder) {
  EXPECT_FALSE(InstanceHandOffInstalled());
  GTEST_SKIP() << "base/instance_mutex.h is not part of this build yet";
}
#endif
