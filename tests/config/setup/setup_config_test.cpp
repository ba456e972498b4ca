// The project description as the uninstaller loads it: from its own executable's resource,
// through the archive library beside it.
#include "config/setup_config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "base/log/smart_logger.h"
#include "config/resource_unpack.h"
#include "platform/folders.h"
#include "platform/linux/machine/machine.h"
#include "platform/module.h"
#include "tests/support/temp_machine.h"

namespace {

namespace fs = std::filesystem;

constexpr unsigned kSetupConfigId = 209;

class SetupConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* file : {"Uninstall.exe", "7z.dll", "config_fixture.exe"}) {
      fs::create_directories(machine.Host(u"C:\\run"));
      fs::copy_file(fs::path(ORVY_BIN_DIR) / file, machine.Host(u"C:\\run\\") / file);
    }
    ASSERT_TRUE(Load7zLibrary(u"C:\\run\\7z.dll"));
    win::WCHAR temp[1024] = {};
    ASSERT_GT(win::GetTempPathW(1024, temp), 0u);
    tempHost = machine.Host(temp);
    if (!tempHost.has_filename()) tempHost = tempHost.parent_path();  // the folder without its trailing separator
    fs::create_directories(tempHost);
  }

  std::set<fs::path> TempEntries() {
    std::set<fs::path> entries;
    for (const auto& e : fs::recursive_directory_iterator(tempHost)) entries.insert(e.path());
    return entries;
  }

  win::HMODULE Module(const char16_t* path) {
    win::HMODULE module = win::LoadLibraryExW(path, nullptr, win::LOAD_LIBRARY_AS_DATAFILE);
    EXPECT_NE(module, nullptr);
    return module;
  }

  testing_support::TempMachine machine;
  fs::path tempHost;
};

std::u16string Text(win::BOOL (CSetupConfig::*get)(win::LPWSTR, int), CSetupConfig& config) {
  win::WCHAR buffer[1024];
  EXPECT_TRUE((config.*get)(buffer, 1024));
  return buffer;
}

TEST_F(SetupConfigTest, LoadsTheProgramsOwnProjectAndAnswersEveryQuery) {
  const std::set<fs::path> before = TempEntries();
  auto* config = new CSetupConfig();
  win::HMODULE exe = Module(u"C:\\run\\Uninstall.exe");
  ASSERT_TRUE(config->LoadFromResource(exe, MakeIntResource(kSetupConfigId), u"SETUPCONFIG", u"vanta.zvkprj"));
  ISetupConfig& setup = *config;

  EXPECT_EQ(Text(&CSetupConfig::GetVersion, *config), u"3.6.2.1018");
  EXPECT_EQ(Text(&CSetupConfig::GetMainApp, *config), u"orvywp.exe");
  EXPECT_EQ(setup.GetRegAppPathRoot(), win::HKEY_LOCAL_MACHINE);
  EXPECT_EQ(Text(&CSetupConfig::GetRegAppPathSubKey, *config),
            u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\orvywp.exe");
  EXPECT_EQ(Text(&CSetupConfig::GetRegAppPathValue, *config), u"path");
  EXPECT_EQ(setup.GetMinimizeSpace(), 120);
  EXPECT_EQ(setup.GetFileCount(), 214);

  ASSERT_EQ(setup.GetCloseProgramCount(), 2);
  CloseProgramRecord close;
  ASSERT_TRUE(setup.GetCloseProgram(1, &close));
  EXPECT_EQ(std::u16string(close.windowClass), u"OrvyWallPaperTrayWnd");
  EXPECT_EQ(close.message, 273u);
  EXPECT_EQ(close.wParam, 0x168u);
  EXPECT_EQ(close.timeout, 2000u);
  EXPECT_FALSE(setup.GetCloseProgram(2, &close));
  EXPECT_EQ(close.windowClass[0], u'\0');

  ASSERT_EQ(setup.GetUninstProgramCount(), 2);
  UninstProgramRecord program;
  ASSERT_TRUE(setup.GetUninstProgram(0, &program));
  EXPECT_EQ(std::u16string(program.fileName), u"Utils\\orvysetuphelper.exe");
  EXPECT_EQ(std::u16string(program.cmdline), u"/uninstall /product=vanta");
  EXPECT_EQ(program.waitTime, 20000);
  ASSERT_TRUE(setup.GetUninstProgram(1, &program));
  EXPECT_EQ(std::u16string(program.type), u"dll");
  EXPECT_EQ(std::u16string(program.funcName), u"Uninst");
  EXPECT_EQ(std::u16string(program.para), u"/silent");
  EXPECT_EQ(program.sync, 1);
  EXPECT_FALSE(setup.GetUninstProgram(2, &program));
  EXPECT_EQ(program.fileName[0], u'\0');
  EXPECT_EQ(program.sync, 0);

  // Installer-side lists are never filled.
  EXPECT_EQ(setup.GetCheckFileCount(), 0);
  EXPECT_EQ(setup.GetInstProgramCount(), 0);
  win::WCHAR name[16] = u"x";
  EXPECT_FALSE(setup.GetCheckFile(0, name, 16));
  EXPECT_FALSE(setup.GetInstProgram(0, &program));

  // One rundll item, the one for the system's bitness (this machine is 64-bit).
  ASSERT_EQ(config->RundllItems().size(), 1u);
  EXPECT_EQ(std::u16string(config->RundllItems()[0].fileName), u"Utils\\OrvyShellExt64.dll");
  EXPECT_EQ(std::u16string(config->RundllItems()[0].entry), u"DllUnregisterServer");

  IUninstallRootDirList* list = setup.GetRootDirList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetCount(), 10);
  for (const char16_t* owned : {u"utils", u"wallpaperhelper", u"orvywp.exe", u"uninstall.exe", u"product"}) {
    EXPECT_TRUE(list->Contains(owned));
  }
  EXPECT_FALSE(list->Contains(u"user notes.txt"));

  // The extraction folder lives in the temporary folder until the object goes.
  const std::u16string folder = config->ExtractFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(fs::exists(machine.Host(folder + u"\\vanta.zvkprj")));
  config->Release();
  EXPECT_FALSE(fs::exists(machine.Host(folder)));
  EXPECT_EQ(TempEntries(), before);
}

TEST_F(SetupConfigTest, TextGettersNeedRoomForTheTerminator) {
  CSetupConfig config;
  ASSERT_TRUE(config.LoadFromResource(Module(u"C:\\run\\Uninstall.exe"), MakeIntResource(kSetupConfigId),
                                      u"SETUPCONFIG", u"vanta.zvkprj"));
  const std::u16string version = u"3.6.2.1018";
  win::WCHAR buffer[32];
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  EXPECT_FALSE(config.GetVersion(buffer, static_cast<int>(version.size())));
  EXPECT_EQ(buffer[0], u'\0');
  EXPECT_TRUE(config.GetVersion(buffer, static_cast<int>(version.size() + 1)));
  EXPECT_EQ(std::u16string(buffer), version);
  EXPECT_FALSE(config.GetVersion(nullptr, 32));
  EXPECT_FALSE(config.GetMainApp(buffer, 0));
}

// Each broken resource fails the load, and no file is written outside the temporary folder.
TEST_F(SetupConfigTest, BrokenResourcesFailTheLoad) {
  win::HMODULE fixture = Module(u"C:\\run\\config_fixture.exe");
  struct Case {
    const char* what;
    win::HMODULE module;
    unsigned id;
    const char16_t* type;
    const char16_t* file;
  } cases[] = {
      {"no such resource", fixture, 209, u"SETUPCONFIG", u"vanta.zvkprj"},
      {"wrong type", Module(u"C:\\run\\Uninstall.exe"), 209, u"OTHER", u"vanta.zvkprj"},
      {"not an archive", fixture, 210, u"SETUPCONFIG", u"vanta.zvkprj"},
      {"item escaping the folder", fixture, 211, u"SETUPCONFIG", u"vanta.zvkprj"},
      {"archive without the list", fixture, 212, u"SETUPCONFIG", u"vanta.zvkprj"},
      {"archive cut short", fixture, 213, u"SETUPCONFIG", u"vanta.zvkprj"},
      {"project file not in the archive", Module(u"C:\\run\\Uninstall.exe"), 209, u"SETUPCONFIG", u"other.zvkprj"},
  };
  TheLogger().SetLogPath(u"C:\\logs\\config.log");
  for (const Case& c : cases) {
    CSetupConfig config;
    EXPECT_FALSE(config.LoadFromResource(c.module, MakeIntResource(c.id), c.type, c.file)) << c.what;
  }
  TheLogger().Flush();
  std::ifstream in(machine.Host(u"C:\\logs\\config.log"));
  const std::string log{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  for (const char* line : {"setup resource not found", "setup resource not extracted",
                           "archive item refused, it leads outside the folder: ..\\evil.txt",
                           "root dir list missing: ", "project file missing: "}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << " not in the log:\n" << log;
  }
  // Nothing escaped into the folders around the temporary one or the drive's root.
  EXPECT_FALSE(fs::exists(tempHost.parent_path() / "evil.txt"));
  for (const auto& e : fs::recursive_directory_iterator(machine.Root())) {
    EXPECT_NE(e.path().filename(), "evil.txt") << e.path();
  }
}

// A failed extraction leaves its archive copy and folder in the temporary folder, where the next
// look at the problem can find them; nothing lands anywhere else.
TEST_F(SetupConfigTest, AFailedExtractionLeavesItsFilesInTheTemporaryFolder) {
  const std::set<fs::path> before = TempEntries();
  CResourceUnpack resource;
  ASSERT_TRUE(resource.Init(Module(u"C:\\run\\config_fixture.exe"), MakeIntResource(210), u"SETUPCONFIG"));
  std::u16string folder = u"unchanged";
  EXPECT_FALSE(resource.ExtractToTempFolder(folder));
  EXPECT_EQ(folder, u"unchanged");
  int files = 0, folders = 0;
  for (const fs::path& p : TempEntries()) {
    if (before.count(p)) continue;
    EXPECT_EQ(p.parent_path(), tempHost);
    EXPECT_EQ(p.extension(), ".tmp");
    (fs::is_directory(p) ? folders : files)++;
  }
  EXPECT_EQ(files, 1);
  EXPECT_EQ(folders, 1);
}

TEST_F(SetupConfigTest, RootDirListFromAPlainResource) {
  CUninstallRootDirList list;
  win::HMODULE fixture = Module(u"C:\\run\\config_fixture.exe");
  const std::set<fs::path> before = TempEntries();
  ASSERT_TRUE(list.LoadFromResource(fixture, MakeIntResource(300), u"ROOTDIRLIST"));
  EXPECT_EQ(list.GetCount(), 10);
  EXPECT_TRUE(list.Contains(u"skin"));
  EXPECT_EQ(TempEntries(), before);  // its temporary file is gone again
  EXPECT_FALSE(list.LoadFromResource(fixture, MakeIntResource(301), u"ROOTDIRLIST"));
  EXPECT_EQ(list.GetCount(), 10);
}

TEST(SetupConfigBitness, TheUnregistrationItemFollowsTheMachine) {
  for (const bool is64 : {false, true}) {
    SCOPED_TRACE(is64 ? "64-bit" : "32-bit");
    win::backend::MachineConfig windows;
    windows.is64Bit = is64;
    testing_support::TempMachine machine(windows);
    EXPECT_EQ(IsNative64BitSystem(), is64);
    fs::create_directories(machine.Host(u"C:\\run"));
    for (const char* file : {"Uninstall.exe", "7z.dll"}) {
      fs::copy_file(fs::path(ORVY_BIN_DIR) / file, machine.Host(u"C:\\run\\") / file);
    }
    ASSERT_TRUE(Load7zLibrary(u"C:\\run\\7z.dll"));
    win::HMODULE exe = win::LoadLibraryExW(u"C:\\run\\Uninstall.exe", nullptr, win::LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(exe, nullptr);
    CSetupConfig config;
    ASSERT_TRUE(config.LoadFromResource(exe, MakeIntResource(kSetupConfigId), u"SETUPCONFIG", u"vanta.zvkprj"));
    ASSERT_EQ(config.RundllItems().size(), 1u);
    EXPECT_EQ(std::u16string(config.RundllItems()[0].fileName),
              is64 ? u"Utils\\OrvyShellExt64.dll" : u"Utils\\OrvyShellExt.dll");
    win::FreeLibrary(exe);
  }
}

// Systems that lack GetNativeSystemInfo fall back to IsWow64Process2, then to 32-bit.
TEST(SetupConfigBitness, NativeBitnessFromWhatKernel32Offers) {
  using Native = void (*)(win::SYSTEM_INFO*);
  using Wow64 = win::BOOL (*)(win::HANDLE, win::USHORT*, win::USHORT*);
  const Native amd64 = [](win::SYSTEM_INFO* i) { i->wProcessorArchitecture = win::PROCESSOR_ARCHITECTURE_AMD64; };
  const Native arm64 = [](win::SYSTEM_INFO* i) { i->wProcessorArchitecture = win::PROCESSOR_ARCHITECTURE_ARM64; };
  const Native x86 = [](win::SYSTEM_INFO* i) { i->wProcessorArchitecture = win::PROCESSOR_ARCHITECTURE_INTEL; };
  const Wow64 onArm = [](win::HANDLE, win::USHORT* p, win::USHORT* n) -> win::BOOL {
    *p = win::IMAGE_FILE_MACHINE_I386;
    *n = win::IMAGE_FILE_MACHINE_ARM64;
    return TRUE;
  };
  const Wow64 onX86 = [](win::HANDLE, win::USHORT* p, win::USHORT* n) -> win::BOOL {
    *p = win::IMAGE_FILE_MACHINE_UNKNOWN;
    *n = win::IMAGE_FILE_MACHINE_I386;
    return TRUE;
  };
  const Wow64 failing = [](win::HANDLE, win::USHORT* p, win::USHORT* n) -> win::BOOL {
    *p = 0;
    *n = win::IMAGE_FILE_MACHINE_ARM64;
    return FALSE;
  };
  const struct {
    Native native;
    Wow64 wow64;
    bool expected;
  } cases[] = {
      {amd64, nullptr, true}, {arm64, nullptr, true},  {x86, onArm, false},  // the first call decides
      {nullptr, onArm, true}, {nullptr, onX86, false}, {nullptr, failing, false}, {nullptr, nullptr, false},
  };
  int row = 0;
  for (const auto& c : cases) EXPECT_EQ(IsNative64BitSystemFrom(c.native, c.wow64), c.expected) << "row " << row++;
}

}  // namespace
