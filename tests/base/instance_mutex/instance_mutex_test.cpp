// One installer or uninstaller at a time on a machine.
#include "base/instance_mutex.h"

#include "tests/platform/process/process_fixture.h"

namespace {

using process_test::ProcessTest;

int g_shown = 0;
void CountShow() { ++g_shown; }

class InstanceMutexTest : public ProcessTest {
 protected:
  void SetUp() override {
    ProcessTest::SetUp();
    g_shown = 0;
    CInstanceMutex::SetShowOtherInstance(CountShow);
  }
  void TearDown() override { CInstanceMutex::SetShowOtherInstance(nullptr); }
};

TEST_F(InstanceMutexTest, SecondHolderIsRefusedAndTheFirstIsAskedForward) {
  CInstanceMutex first, second;
  EXPECT_TRUE(first.CheckSingleInstance());
  EXPECT_FALSE(second.CheckSingleInstance());
  EXPECT_EQ(g_shown, 1);
  // Each handle is closed once: a second close of the same handle would fail and set the last
  // error, which neither call may touch.
  win::SetLastError(0xdeadbeef);
  EXPECT_TRUE(first.ReleaseAll());
  EXPECT_EQ(win::GetLastError(), 0xdeadbeefu);
  EXPECT_TRUE(first.ReleaseAll());
  EXPECT_EQ(win::GetLastError(), 0xdeadbeefu);
  EXPECT_TRUE(second.CheckSingleInstance());
  EXPECT_EQ(g_shown, 1);
  // The destructor of `second` frees the name; a later holder gets it.
}

TEST_F(InstanceMutexTest, NameIsFreeAfterTheHolderIsDestroyed) {
  {
    CInstanceMutex holder;
    EXPECT_TRUE(holder.CheckSingleInstance());
  }
  CInstanceMutex next;
  EXPECT_TRUE(next.CheckSingleInstance());
  EXPECT_EQ(g_shown, 0);
}

TEST_F(InstanceMutexTest, AnotherProgramHoldingTheNameKeepsThisOneOut) {
  auto other = Start(u"mutex OrvyWallPaperInstaller report " + ReportArg("other.txt") + u" sleep 20000");
  ASSERT_EQ(ReadReport("other.txt")["mutex"], "created");
  CInstanceMutex holder;
  EXPECT_FALSE(holder.CheckSingleInstance());
  EXPECT_EQ(g_shown, 1);

  win::TerminateProcess(other.hProcess, 0);
  Finish(other);
  EXPECT_TRUE(holder.CheckSingleInstance());  // its holder gone, however it went
  EXPECT_TRUE(holder.ReleaseAll());
}

}  // namespace
