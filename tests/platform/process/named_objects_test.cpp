// Named mutexes and events shared between processes of the machine.
#include "tests/platform/process/process_fixture.h"

namespace process_test {
namespace {

const char16_t* const kMutex = u"OrvyWallPaperInstaller";

TEST_F(ProcessTest, SecondProcessFindsTheMutexHeld) {
  auto first = Start(u"mutex OrvyWallPaperInstaller report " + ReportArg("1.txt") + u" sleep 20000");
  EXPECT_EQ(ReadReport("1.txt")["mutex"], "created");
  auto second = Start(u"mutex OrvyWallPaperInstaller report " + ReportArg("2.txt") + u" exit 0");
  EXPECT_EQ(ReadReport("2.txt")["mutex"], "exists");
  EXPECT_EQ(Finish(second), 0u);

  HANDLE mine = CreateMutexW(nullptr, TRUE, kMutex);
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(WaitForSingleObject(mine, 0), WAIT_TIMEOUT);  // owned by the first program

  // Its owner killed, the mutex comes to the next waiter abandoned, then works as usual.
  TerminateProcess(first.hProcess, 1);
  Finish(first);
  EXPECT_EQ(WaitForSingleObject(mine, 5000), WAIT_ABANDONED_0);
  EXPECT_TRUE(ReleaseMutex(mine));
  EXPECT_EQ(WaitForSingleObject(mine, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(mine));
  CloseHandle(mine);
}

TEST_F(ProcessTest, NameIsFreeOnceItsOnlyHolderEndsHoweverItEnds) {
  for (const char16_t* ending : {u"die", u"exit 0", u"sleep 20000"}) {
    SCOPED_TRACE(text::Utf16ToUtf8(ending));
    auto holder = Start(u"mutex OrvyWallPaperInstaller report " + ReportArg("h.txt") + u" " + ending);
    EXPECT_EQ(ReadReport("h.txt")["mutex"], "created");
    TerminateProcess(holder.hProcess, 0);  // fails harmlessly when it has already ended
    Finish(holder);
    fs::remove(ReportPath("h.txt"));

    HANDLE fresh = CreateMutexW(nullptr, TRUE, kMutex);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_TRUE(ReleaseMutex(fresh));  // the new mutex is owned, not abandoned
    CloseHandle(fresh);
  }
}

TEST_F(ProcessTest, EventsAreSignalledAcrossProcesses) {
  // Another program creates the event and waits; this one opens and signals it.
  const std::u16string name = u"pbqfab_6076SX7T-5196-8MZO-DI72-5D3Q1860692G";
  auto waiter = Start(u"wait " + name + u" 20000 exit 0");
  HANDLE opened = nullptr;
  for (int i = 0; i < 2000 && !opened; ++i) {
    opened = OpenEventW(EVENT_MODIFY_STATE, FALSE, name.c_str());
    if (!opened) Sleep(10);
  }
  ASSERT_NE(opened, nullptr);
  EXPECT_TRUE(SetEvent(opened));
  CloseHandle(opened);
  EXPECT_EQ(Finish(waiter), 0u);

  // This one waits with a timeout; another program signals.
  HANDLE done = CreateEventW(nullptr, FALSE, FALSE, u"Orvy.Done");
  auto setter = Start(u"set Orvy.Done exit 0");
  EXPECT_EQ(WaitForSingleObject(done, 20000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(done, 0), WAIT_TIMEOUT);  // auto-reset
  EXPECT_EQ(Finish(setter), 0u);
  CloseHandle(done);

  // Nobody signals: the other program's wait times out.
  auto lonely = Start(u"wait Orvy.Nobody 100 exit 0");
  EXPECT_EQ(Finish(lonely), 1u);
}

}  // namespace
}  // namespace process_test
