// Running programs and loaded libraries cannot be deleted, and only for as long as they run.
#include "platform/files.h"
#include "platform/module.h"
#include "tests/platform/process/process_fixture.h"

namespace process_test {
namespace {

TEST_F(ProcessTest, LoadedLibraryIsInUseUntilFreed) {
  const std::u16string library = u"C:\\Program Files\\Orvy\\Utils\\OrvyHp.dll";
  HMODULE m = LoadLibraryW(library.c_str());
  ASSERT_NE(m, nullptr);
  HMODULE again = LoadLibraryW(library.c_str());
  EXPECT_FALSE(DeleteFileW(library.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  FreeLibrary(m);
  EXPECT_FALSE(DeleteFileW(library.c_str()));  // still loaded once
  FreeLibrary(again);
  EXPECT_TRUE(DeleteFileW(library.c_str())) << GetLastError();
}

TEST_F(ProcessTest, RunningImageIsInUseUntilItsProcessEnds) {
  auto pi = Start(u"sleep 20000");
  EXPECT_FALSE(DeleteFileW(kChild.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  TerminateProcess(pi.hProcess, 0);
  Finish(pi);
  EXPECT_TRUE(DeleteFileW(kChild.c_str())) << GetLastError();
}

TEST_F(ProcessTest, ProgramStartedFromACopyFreesTheOriginal) {
  // A launcher starts a copy of itself and ends; the launcher's file can then go, the copy's not.
  const std::u16string copy = u"C:\\Users\\Admin\\AppData\\Local\\Temp\\copy\\orvy_child.exe";
  fs::create_directories(machine_.Host(u"C:\\Users\\Admin\\AppData\\Local\\Temp\\copy"));
  fs::copy_file(machine_.Host(kChild), machine_.Host(copy));
  auto launcher = Start(u"spawn \"\\\"" + copy + u"\\\" report " + ReportArg("copy.txt") + u" sleep 20000\" exit 0");
  EXPECT_EQ(Finish(launcher), 0u);
  auto report = ReadReport("copy.txt");
  EXPECT_TRUE(DeleteFileW(kChild.c_str())) << GetLastError();
  EXPECT_FALSE(DeleteFileW(copy.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

  HANDLE running = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, std::stoul(report["pid"]));
  ASSERT_NE(running, nullptr);
  TerminateProcess(running, 0);
  EXPECT_EQ(WaitForSingleObject(running, 20000), WAIT_OBJECT_0);
  CloseHandle(running);
  // Not our child: its end is seen through the pidfd, the lock goes with its descriptors.
  for (int i = 0; i < 200 && !DeleteFileW(copy.c_str()); ++i) Sleep(10);
  EXPECT_FALSE(fs::exists(machine_.Host(copy)));
}

}  // namespace
}  // namespace process_test
