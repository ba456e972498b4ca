// Loading libraries of the machine, built-in system libraries and data files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/linux/core/pseudo_handles.h"
#include "platform/linux/module/modules.h"
#include "platform/linux/process/program.h"
#include "platform/module.h"
#include "platform/winternl.h"
#include "tests/support/temp_machine.h"

namespace {

using namespace win;
namespace fs = std::filesystem;

class ModuleTest : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(machine_.Host(u"C:\\App"));
    fs::copy_file(fs::path(ORVY_BIN_DIR) / "OrvyTest.dll", machine_.Host(u"C:\\App\\OrvyTest.dll"));
    std::ofstream(machine_.Host(u"C:\\App\\notes.txt")) << "not a library";
    backend::SetProgramWindowsPath(u"C:\\App\\Uninstall.exe");
  }
  void TearDown() override { backend::SetProgramWindowsPath({}); }

  testing_support::TempMachine machine_;
};

TEST_F(ModuleTest, LibraryLoadsOnceAndUnloadsWithTheLastFree) {
  HMODULE first = LoadLibraryW(u"C:\\App\\OrvyTest.dll");
  ASSERT_NE(first, nullptr) << GetLastError();
  HMODULE second = LoadLibraryW(u"c:\\app\\ORVYTEST");  // case and extension do not matter
  EXPECT_EQ(second, first);
  auto count = GetProcAddressAs<int (*)()>(first, "OrvyTestCount");
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count(), 1);
  EXPECT_EQ(count(), 2);
  auto add = GetProcAddressAs<int (*)(int, int)>(first, "OrvyTestAdd");
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(2, 3), 5);

  EXPECT_EQ(GetModuleHandleW(u"orvytest.dll"), first);
  WCHAR path[MAX_PATH];
  ASSERT_EQ(GetModuleFileNameW(first, path, MAX_PATH), 19u);
  EXPECT_EQ(std::u16string(path), u"C:\\App\\OrvyTest.dll");
  EXPECT_EQ(backend::ModuleHostPath(first), machine_.Host(u"C:\\App\\OrvyTest.dll"));

  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_EQ(GetModuleHandleW(u"OrvyTest.dll"), first);  // one reference left
  EXPECT_TRUE(FreeLibrary(second));
  EXPECT_EQ(GetModuleHandleW(u"OrvyTest.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  EXPECT_FALSE(FreeLibrary(first));
}

TEST_F(ModuleTest, BareNamesAreFoundBesideTheProgram) {
  HMODULE m = LoadLibraryW(u"OrvyTest.dll");
  ASSERT_NE(m, nullptr) << GetLastError();
  WCHAR path[MAX_PATH];
  GetModuleFileNameW(m, path, MAX_PATH);
  EXPECT_EQ(std::u16string(path), u"C:\\App\\OrvyTest.dll");
  FreeLibrary(m);
}

TEST_F(ModuleTest, FailuresCarryTheWindowsErrors) {
  struct Case {
    const char16_t* name;
    DWORD flags;
    DWORD error;
  };
  const Case cases[] = {
      {u"C:\\App\\Missing.dll", 0, ERROR_MOD_NOT_FOUND},
      {u"Missing.dll", 0, ERROR_MOD_NOT_FOUND},
      {u"C:\\App\\notes.txt", 0, ERROR_BAD_EXE_FORMAT},
      {u"C:\\App\\Missing.dll", LOAD_LIBRARY_AS_DATAFILE, ERROR_FILE_NOT_FOUND},
      {u"", 0, ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    SetLastError(0);
    EXPECT_EQ(LoadLibraryExW(c.name, nullptr, c.flags), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  HMODULE m = LoadLibraryW(u"C:\\App\\OrvyTest.dll");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(GetProcAddress(m, "NoSuchExport"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  EXPECT_EQ(GetProcAddress(m, reinterpret_cast<const char*>(1)), nullptr);  // ordinals unsupported
  FreeLibrary(m);
}

TEST_F(ModuleTest, DataFilesOnlyRecordTheFile) {
  for (DWORD flags : {LOAD_LIBRARY_AS_DATAFILE, LOAD_LIBRARY_AS_IMAGE_RESOURCE}) {
    HMODULE m = LoadLibraryExW(u"C:\\App\\notes.txt", nullptr, flags);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(backend::ModuleHostPath(m), machine_.Host(u"C:\\App\\notes.txt"));
    EXPECT_EQ(GetProcAddress(m, "OrvyTestAdd"), nullptr);
    EXPECT_EQ(GetModuleHandleW(u"notes.txt"), nullptr);  // not a loaded library
    EXPECT_TRUE(FreeLibrary(m));
    EXPECT_EQ(backend::ModuleHostPath(m), std::nullopt);
  }
  // A real library loaded as data is not run: its exports stay out of reach.
  HMODULE data = LoadLibraryExW(u"C:\\App\\OrvyTest.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(GetProcAddress(data, "OrvyTestAdd"), nullptr);
  FreeLibrary(data);
}

TEST_F(ModuleTest, RunningProgramIsTheNullModule) {
  HMODULE self = GetModuleHandleW(nullptr);
  ASSERT_NE(self, nullptr);
  WCHAR path[MAX_PATH];
  EXPECT_EQ(GetModuleFileNameW(nullptr, path, MAX_PATH), 20u);
  EXPECT_EQ(std::u16string(path), u"C:\\App\\Uninstall.exe");
  EXPECT_EQ(GetModuleFileNameW(self, path, MAX_PATH), 20u);
  EXPECT_EQ(backend::ModuleHostPath(self), fs::read_symlink("/proc/self/exe"));
  EXPECT_EQ(GetModuleHandleW(u"UNINSTALL.EXE"), self);
  EXPECT_EQ(GetModuleHandleW(u"c:\\app\\uninstall.exe"), self);
  EXPECT_TRUE(FreeLibrary(self));  // never unloaded
  EXPECT_EQ(GetModuleHandleW(nullptr), self);

  // A short buffer gets a terminated prefix, its full size as the result and the error.
  WCHAR small[8];
  EXPECT_EQ(GetModuleFileNameW(nullptr, small, 8), 8u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::u16string(small), u"C:\\App\\");
}

TEST_F(ModuleTest, BuiltInNtdllAnswersBasicProcessInformation) {
  HMODULE ntdll = LoadLibraryW(u"NTDLL.DLL");
  ASSERT_NE(ntdll, nullptr);
  EXPECT_EQ(GetModuleHandleW(u"ntdll"), ntdll);
  EXPECT_EQ(backend::ModuleHostPath(ntdll), std::nullopt);
  auto query = GetProcAddressAs<NtQueryInformationProcessFn>(ntdll, "NtQueryInformationProcess");
  ASSERT_NE(query, nullptr);

  // 24 bytes: the 32-bit layout, read field by field at the offsets a 32-bit caller uses.
  unsigned char raw[24];
  std::fill(std::begin(raw), std::end(raw), 0xCC);
  ULONG length = 0;
  ASSERT_EQ(query(backend::kCurrentProcessPseudo, ProcessBasicInformation, raw, 24, &length), STATUS_SUCCESS);
  EXPECT_EQ(length, 24u);
  std::uint32_t pid, parent;
  std::memcpy(&pid, raw + 16, 4);
  std::memcpy(&parent, raw + 20, 4);
  EXPECT_EQ(pid, static_cast<std::uint32_t>(getpid()));
  EXPECT_EQ(parent, static_cast<std::uint32_t>(getppid()));

  PROCESS_BASIC_INFORMATION64 wide{};
  ASSERT_EQ(query(backend::kCurrentProcessPseudo, ProcessBasicInformation, &wide, sizeof wide, nullptr),
            STATUS_SUCCESS);
  EXPECT_EQ(wide.InheritedFromUniqueProcessId, static_cast<std::uint64_t>(getppid()));

  EXPECT_EQ(query(backend::kCurrentProcessPseudo, ProcessBasicInformation, raw, 20, nullptr),
            STATUS_INFO_LENGTH_MISMATCH);
  EXPECT_EQ(query(reinterpret_cast<HANDLE>(0x7ff0), ProcessBasicInformation, raw, 24, nullptr), STATUS_INVALID_HANDLE);
  EXPECT_EQ(query(backend::kCurrentProcessPseudo, 7, raw, 24, nullptr), STATUS_INVALID_INFO_CLASS);
  EXPECT_EQ(GetProcAddress(ntdll, "NtNoSuchCall"), nullptr);
  EXPECT_TRUE(FreeLibrary(ntdll));
  EXPECT_EQ(GetModuleHandleW(u"ntdll.dll"), ntdll);  // system libraries stay
}

}  // namespace
