#include "platform/resource.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>

#include "platform/error.h"
#include "platform/linux/resfmt/elf_section.h"
#include "platform/linux/resfmt/res_format.h"
#include "tests/support/temp_machine.h"

namespace rf = win::backend::resfmt;
namespace fs = std::filesystem;

namespace {

using win::DWORD;
using win::HMODULE;
using win::HRSRC;

win::LPCWSTR Int(std::uint16_t id) { return reinterpret_cast<win::LPCWSTR>(std::uintptr_t{id}); }

rf::ResEntry Entry(rf::ResId type, rf::ResId name, std::uint16_t lang, const std::string& data) {
  rf::ResEntry e;
  e.type = std::move(type);
  e.name = std::move(name);
  e.language = lang;
  e.data.assign(data.begin(), data.end());
  return e;
}

std::string Bytes(HMODULE module, HRSRC found) {
  const DWORD size = win::SizeofResource(module, found);
  const char* data = static_cast<const char*>(win::LockResource(win::LoadResource(module, found)));
  return data ? std::string(data, size) : "<null>";
}

class Resources : public ::testing::Test {
 protected:
  fs::path Program(const std::u16string& windowsPath, const std::vector<rf::ResEntry>& entries) {
    const fs::path host = machine_.Host(windowsPath);
    fs::create_directories(host.parent_path());
    std::string error;
    EXPECT_TRUE(rf::WriteElfWithSection(host, ".rsrc", rf::WriteRes(entries), error)) << error;
    return host;
  }
  static HMODULE AsData(const std::u16string& path) {
    HMODULE m = win::LoadLibraryExW(path.c_str(), nullptr, win::LOAD_LIBRARY_AS_DATAFILE);
    EXPECT_NE(m, nullptr) << win::GetLastError();
    return m;
  }
  testing_support::TempMachine machine_;
};

TEST_F(Resources, FoundByNumberTextTypeAndLanguage) {
  const std::u16string path = u"C:\\Program Files (x86)\\Orvy\\orvywp.exe";
  Program(path, {
                    Entry(rf::ResId::Name(u"PNG"), rf::ResId::Number(237), 0x0804, "png-zh"),
                    Entry(rf::ResId::Name(u"PNG"), rf::ResId::Number(237), 0x0409, "png-en"),
                    Entry(rf::ResId::Name(u"SETUPCONFIG"), rf::ResId::Number(209), 0x0804, "7z"),
                    Entry(rf::ResId::Number(10), rf::ResId::Name(u"CONFIG"), 0x0409, "cfg-en"),
                    Entry(rf::ResId::Number(10), rf::ResId::Name(u"CONFIG"), 0x0000, "cfg-neutral"),
                    Entry(rf::ResId::Number(5), rf::ResId::Number(249), 0x0804, ""),
                });
  HMODULE module = AsData(path);
  ASSERT_NE(module, nullptr);

  struct Case {
    const char* what;
    win::LPCWSTR type;
    win::LPCWSTR name;
    win::WORD language;
    const char* data;  // null: not found
    DWORD error;
  };
  const Case cases[] = {
      {"type by text, any case", u"png", Int(237), 0, "png-zh", 0},
      {"chosen language", u"PNG", Int(237), 0x0409, "png-en", 0},
      {"missing language", u"PNG", Int(237), 0x0411, nullptr, win::ERROR_RESOURCE_LANG_NOT_FOUND},
      {"number written as #n", u"SetupConfig", u"#209", 0, "7z", 0},
      {"neutral entry preferred", win::RT_RCDATA, u"config", 0, "cfg-neutral", 0},
      {"empty resource", win::RT_DIALOG, Int(249), 0, "", 0},
      {"type by #n", u"#5", u"#249", 0, "", 0},
      {"missing name", u"SETUPCONFIG", Int(210), 0, nullptr, win::ERROR_RESOURCE_NAME_NOT_FOUND},
      {"missing type", win::RT_VERSION, Int(1), 0, nullptr, win::ERROR_RESOURCE_TYPE_NOT_FOUND},
      {"malformed #n", u"SETUPCONFIG", u"#2x9", 0, nullptr, win::ERROR_RESOURCE_NAME_NOT_FOUND},
  };
  for (const auto& c : cases) {
    win::SetLastError(0);
    HRSRC found = win::FindResourceExW(module, c.type, c.name, c.language);
    if (!c.data) {
      EXPECT_EQ(found, nullptr) << c.what;
      EXPECT_EQ(win::GetLastError(), c.error) << c.what;
      continue;
    }
    ASSERT_NE(found, nullptr) << c.what << ": error " << win::GetLastError();
    EXPECT_EQ(Bytes(module, found), c.data) << c.what;
  }

  // FindResourceW takes the name first.
  HRSRC png = win::FindResourceW(module, Int(237), u"PNG");
  ASSERT_NE(png, nullptr);
  const void* bytes = win::LockResource(win::LoadResource(module, png));
  EXPECT_FALSE(win::FreeResource(win::LoadResource(module, png)));
  EXPECT_TRUE(win::FreeLibrary(module));
  // What a caller kept stays readable after the module is gone.
  EXPECT_EQ(std::string(static_cast<const char*>(bytes), 6), "png-zh");
}

TEST_F(Resources, ModulesWithoutSoundResourcesFailCleanly) {
  const fs::path dir = machine_.Host(u"C:\\data");
  fs::create_directories(dir);
  std::ofstream(dir / "notes.txt") << "plain text, not a program";
  std::string error;
  ASSERT_TRUE(rf::WriteElfWithSection(dir / "nosection.dll", ".data", {1, 2, 3, 4}, error));
  // A record that claims more data than the section holds.
  auto damaged = rf::WriteRes({Entry(rf::ResId::Number(10), rf::ResId::Number(1), 0, "abcd")});
  damaged.resize(damaged.size() - 4);
  ASSERT_TRUE(rf::WriteElfWithSection(dir / "damaged.dll", ".rsrc", damaged, error));

  for (const char16_t* path : {u"C:\\data\\notes.txt", u"C:\\data\\nosection.dll", u"C:\\data\\damaged.dll"}) {
    HMODULE module = AsData(path);
    win::SetLastError(0);
    EXPECT_EQ(win::FindResourceW(module, Int(1), win::RT_RCDATA), nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_RESOURCE_DATA_NOT_FOUND) << std::string(path, path + 20);
    win::FreeLibrary(module);
  }
  HMODULE ntdll = win::GetModuleHandleW(u"ntdll.dll");
  ASSERT_NE(ntdll, nullptr);
  EXPECT_EQ(win::FindResourceW(ntdll, Int(1), win::RT_VERSION), nullptr);
  EXPECT_EQ(win::GetLastError(), win::ERROR_RESOURCE_DATA_NOT_FOUND);

  // Handles FindResource never gave are refused instead of being read.
  HRSRC bogus = reinterpret_cast<HRSRC>(&error);
  EXPECT_EQ(win::SizeofResource(nullptr, bogus), 0u);
  EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_HANDLE);
  EXPECT_EQ(win::LoadResource(nullptr, bogus), nullptr);
}

TEST_F(Resources, TheRunningProgramReadsItsOwnResources) {
  std::string out;
  const std::string command =
      std::string("'") + ORVY_BIN_DIR + "/ResProbe.exe' SETUPCONFIG/#209 PNG/#237 text/GREETING PNG/#238 '#10/#1' 2>&1";
  std::FILE* p = ::popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  const int status = ::pclose(p);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  // Resources of both scripts of the program, then the two misses.
  EXPECT_EQ(out, "7 archive\n4 \x89PNG\n5 hello\nerror 1814\nerror 1813\n");

  // The uninstaller's message-box template, read from a copy loaded as a data file.
  const std::u16string copy = u"C:\\Temp\\Uninstall.exe";
  fs::create_directories(machine_.Host(copy).parent_path());
  fs::copy_file(fs::path(ORVY_BIN_DIR) / "Uninstall.exe", machine_.Host(copy));
  HMODULE module = AsData(copy);
  HRSRC dialog = win::FindResourceW(module, Int(249), win::RT_DIALOG);
  ASSERT_NE(dialog, nullptr);
  EXPECT_GT(win::SizeofResource(module, dialog), 18u);
  win::FreeLibrary(module);
}

}  // namespace
