#include <gtest/gtest.h>
#include <unistd.h>

#include "base/os/os_helpers.h"
#include "platform/thread.h"
#include "tests/support/temp_machine.h"

namespace {

TEST(ParentProcess, OwnParentIsTheProcessThatStartedUs) {
  testing_support::TempMachine machine;
  EXPECT_EQ(GetParentProcessId(win::GetCurrentProcessId()), static_cast<win::DWORD>(getppid()));
}

TEST(ParentProcess, FailuresGiveTheNoProcessValue) {
  testing_support::TempMachine machine;
  // A process id that cannot exist on this host.
  EXPECT_EQ(GetParentProcessId(0x7ffffff0u), static_cast<win::DWORD>(-1));
}

TEST(ParentProcess, PathOfAParentOutsideTheMachineIsEmpty) {
  testing_support::TempMachine machine;
  // The test runner is a host process, which no machine process can open.
  EXPECT_EQ(GetParentProcessPath(), u"");
}

}  // namespace
