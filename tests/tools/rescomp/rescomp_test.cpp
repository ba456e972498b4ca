// The build's resource compiler, run as the build runs it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>

#include "platform/linux/resfmt/res_format.h"
#include "platform/version.h"
#include "tests/support/temp_machine.h"

namespace rf = win::backend::resfmt;
namespace fs = std::filesystem;

namespace {

struct ToolRun {
  int status = -1;
  std::string output;
};

ToolRun Compile(const std::string& args) {
  ToolRun r;
  const std::string command = std::string("'") + ORVY_BIN_DIR + "/rescomp' " + args + " 2>&1";
  std::FILE* p = ::popen(command.c_str(), "r");
  if (!p) return r;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) r.output += buf;
  const int raw = ::pclose(p);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

std::vector<std::uint8_t> ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint16_t U16(std::span<const std::uint8_t> b, size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t U32(std::span<const std::uint8_t> b, size_t at) {
  return U16(b, at) | (std::uint32_t{U16(b, at + 2)} << 16);
}

class Rescomp : public ::testing::Test {
 protected:
  void TearDown() override { fs::remove_all(dir_); }
  fs::path Script(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return dir_ / name;
  }
  const rf::ResView* Find(const std::vector<rf::ResView>& views, const rf::ResId& type, const rf::ResId& name) {
    for (const auto& v : views)
      if (v.type == type && v.name == name) return &v;
    return nullptr;
  }
  fs::path dir_ = testing_support::MakeTempDir("rescomp");
};

TEST_F(Rescomp, CompilesTheStatementsTheProjectUses) {
  fs::create_directories(dir_ / "skin dir");
  const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 1, 2};
  std::ofstream(dir_ / "skin dir" / "close.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), png.size());
  std::ofstream(dir_ / "setup.7z", std::ios::binary) << "7z-bytes";
  Script("ids.h", "#define IDR_SETUP 209\n#define IDD_BOX 249\n");
  // An included script names its files relative to itself.
  fs::create_directories(dir_ / "more");
  std::ofstream(dir_ / "more" / "extra.bin", std::ios::binary) << "extra";
  Script("more/extra.rc", "LANGUAGE LANG_NEUTRAL, SUBLANG_NEUTRAL\n5 RCDATA \"extra.bin\"\n");
  const fs::path rc = Script("app.rc", R"(// comment
#include "ids.h"
#pragma code_page(65001)
LANGUAGE LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED
301 PNG "skin dir/close.png"
IDR_SETUP SETUPCONFIG DISCARDABLE "setup.7z"  /* custom type by name */
7 RCDATA BEGIN "ab", 0x0102, 3L END
1 VERSIONINFO
 FILEVERSION 2,5,0,17
 PRODUCTVERSION 2,5
 FILEFLAGSMASK VS_FFI_FILEFLAGSMASK
 FILEOS VOS_NT_WINDOWS32
 FILETYPE VFT_DLL
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "080404b0"
    BEGIN
      VALUE "FileVersion", "2, 5, 0, 17"
      VALUE "ProductName", "Orvy动态壁纸 ""quoted"""
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x804, 1200
  END
END
#include "more/extra.rc"
LANGUAGE LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED
IDD_BOX DIALOGEX 10, 20, 254, 122
STYLE DS_MODALFRAME | WS_POPUP
CAPTION "消息"
FONT 9, "MS Shell Dlg", 400, 0, 0x86
BEGIN
  DEFPUSHBUTTON "确定", IDOK, 150, 100, 50, 14
  CONTROL "", 1001, "OrvyCustom", WS_TABSTOP, 1, 2, 3, 4, WS_EX_LAYERED
END
250 DIALOG 0, 0, 100, 50
STYLE WS_POPUP
EXSTYLE WS_EX_TOOLWINDOW
FONT 8, "Tahoma"
BEGIN
  LTEXT "t", IDC_STATIC, 1, 2, 3, 4
END
)");
  const ToolRun run =
      Compile("-M '" + (dir_ / "app.d").string() + "' -o '" + (dir_ / "app.res").string() + "' '" + rc.string() + "'");
  ASSERT_EQ(run.status, 0) << run.output;

  const auto bytes = ReadAll(dir_ / "app.res");
  std::vector<rf::ResView> views;
  std::string error;
  ASSERT_TRUE(rf::ParseRes(bytes, views, error)) << error;
  ASSERT_EQ(views.size(), 7u);
  const auto* extra = Find(views, rf::ResId::Number(10), rf::ResId::Number(5));
  ASSERT_NE(extra, nullptr);
  EXPECT_EQ(std::string(extra->data.begin(), extra->data.end()), "extra");
  EXPECT_EQ(extra->language, 0);  // set by the included script
  for (const auto& v : views) {
    EXPECT_EQ(v.language, &v == extra ? 0 : 0x0804);
  }

  const auto* picture = Find(views, rf::ResId::Name(u"PNG"), rf::ResId::Number(301));
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(std::vector<std::uint8_t>(picture->data.begin(), picture->data.end()), png);
  const auto* setup = Find(views, rf::ResId::Name(u"SETUPCONFIG"), rf::ResId::Number(209));
  ASSERT_NE(setup, nullptr);
  EXPECT_EQ(std::string(setup->data.begin(), setup->data.end()), "7z-bytes");
  const auto* inlined = Find(views, rf::ResId::Number(10), rf::ResId::Number(7));
  ASSERT_NE(inlined, nullptr);
  EXPECT_EQ(std::vector<std::uint8_t>(inlined->data.begin(), inlined->data.end()),
            (std::vector<std::uint8_t>{'a', 'b', 0x02, 0x01, 3, 0, 0, 0}));

  const auto* version = Find(views, rf::ResId::Number(16), rf::ResId::Number(1));
  ASSERT_NE(version, nullptr);
  std::vector<std::uint8_t> block(version->data.begin(), version->data.end());
  void* p = nullptr;
  win::UINT len = 0;
  ASSERT_TRUE(win::VerQueryValueW(block.data(), u"\\", &p, &len));
  const auto* fixed = static_cast<const win::VS_FIXEDFILEINFO*>(p);
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00020005u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00000011u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00020005u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0u);
  EXPECT_EQ(fixed->dwFileType, 2u);
  EXPECT_EQ(fixed->dwFileOS, 0x40004u);
  ASSERT_TRUE(win::VerQueryValueW(block.data(), u"\\StringFileInfo\\080404b0\\ProductName", &p, &len));
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(p)), u"Orvy动态壁纸 \"quoted\"");
  ASSERT_TRUE(win::VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &p, &len));
  EXPECT_EQ(len, 4u);
  EXPECT_EQ(U32({static_cast<const std::uint8_t*>(p), 4}, 0), 0x04B00804u);

  const auto* dialog = Find(views, rf::ResId::Number(5), rf::ResId::Number(249));
  ASSERT_NE(dialog, nullptr);
  const auto d = dialog->data;
  EXPECT_EQ(U16(d, 0), 1);  // DLGTEMPLATEEX
  EXPECT_EQ(U16(d, 2), 0xFFFF);
  // STYLE replaces the default; CAPTION and FONT add their bits.
  EXPECT_EQ(U32(d, 12), 0x80000000u | 0x80u | 0x00C00000u | 0x40u);
  EXPECT_EQ(U16(d, 16), 2);  // controls
  EXPECT_EQ(U16(d, 18), 10);
  EXPECT_EQ(U16(d, 20), 20);
  EXPECT_EQ(U16(d, 22), 254);
  EXPECT_EQ(U16(d, 24), 122);
  EXPECT_EQ(U16(d, 26), 0);  // no menu
  EXPECT_EQ(U16(d, 28), 0);  // default class
  EXPECT_EQ(U16(d, 30), u'消');
  EXPECT_EQ(U16(d, 32), u'息');
  EXPECT_EQ(U16(d, 34), 0);
  EXPECT_EQ(U16(d, 36), 9);    // point size
  EXPECT_EQ(U16(d, 38), 400);  // weight
  EXPECT_EQ(d[41], 0x86);      // charset
  size_t at = 42 + 2 * (std::u16string(u"MS Shell Dlg").size() + 1);
  at = (at + 3) & ~size_t{3};
  EXPECT_EQ(U32(d, at + 8), 0x50000000u | 0x00010000u | 1u);  // child, visible, tab stop, default button
  EXPECT_EQ(U16(d, at + 12), 150);
  EXPECT_EQ(U32(d, at + 20), 1u);  // IDOK
  EXPECT_EQ(U16(d, at + 24), 0xFFFF);
  EXPECT_EQ(U16(d, at + 26), 0x80);  // Button
  EXPECT_EQ(U16(d, at + 28), u'确');

  // The classic template: style first, 16-bit control ids, a font of size and face only.
  const auto* classic = Find(views, rf::ResId::Number(5), rf::ResId::Number(250));
  ASSERT_NE(classic, nullptr);
  const auto k = classic->data;
  EXPECT_EQ(U32(k, 0), 0x80000000u | 0x40u);
  EXPECT_EQ(U32(k, 4), 0x80u);
  EXPECT_EQ(U16(k, 8), 1);
  EXPECT_EQ(U16(k, 14), 100);
  EXPECT_EQ(U16(k, 22), 0);  // no caption: an empty text after menu and class
  EXPECT_EQ(U16(k, 24), 8);  // point size, then the face
  EXPECT_EQ(U16(k, 26), u'T');
  at = (26 + 2 * 7 + 3) & ~size_t{3};
  EXPECT_EQ(U32(k, at), 0x50000000u | 0x00020000u);  // child, visible, group, SS_LEFT
  EXPECT_EQ(U16(k, at + 16), 0xFFFF);                // IDC_STATIC as a WORD
  EXPECT_EQ(U16(k, at + 18), 0xFFFF);
  EXPECT_EQ(U16(k, at + 20), 0x82);  // Static

  const std::string deps(std::istreambuf_iterator<char>(std::ifstream(dir_ / "app.d").rdbuf()), {});
  EXPECT_NE(deps.find("skin\\ dir/close.png"), std::string::npos) << deps;
  EXPECT_NE(deps.find("ids.h"), std::string::npos) << deps;
}

TEST_F(Rescomp, ScriptErrorsNameTheLine) {
  struct Case {
    const char* script;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"1 PNG \"missing.png\"\n", "bad.rc:1: resource file \"missing.png\" not found"},
      {"\n1 VERSIONINFO\n FILEVERSION 1,2\n FILEFLAGS UNKNOWN_FLAG\nBEGIN\nEND\n",
       "bad.rc:4: unknown name UNKNOWN_FLAG"},
      {"1 VERSIONINFO\nBEGIN\n BLOCK \"StringFileInfo\"\n BEGIN\n", "missing END"},
      {"1 RCDATA BEGIN \"open\n END\n", "bad.rc:1: string not closed"},
      {"1 ICON \"app.ico\"\n", "ICON resources are not supported"},
      {"1 VERSIONINFO\nBEGIN\n VALUE \"Mixed\", \"a\", 1\nEND\n", "either text or numbers"},
      {"#if 1\n", "unsupported directive #if"},
      {"#define LOOP LOOP2\n#define LOOP2 LOOP\nLOOP RCDATA BEGIN END\n", "expands without end"},
      {"1 VERSIONINFO FILEVERSION 70000,1\nBEGIN\nEND\n", "version parts go up to 65535"},
  };
  for (const auto& c : cases) {
    const fs::path rc = Script("bad.rc", c.script);
    const ToolRun run = Compile("-o '" + (dir_ / "bad.res").string() + "' '" + rc.string() + "'");
    EXPECT_EQ(run.status, 1) << c.script;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << c.script << "\n" << run.output;
  }
  EXPECT_EQ(Compile("").status, 2);  // usage
}

TEST_F(Rescomp, ListsTheResourcesOfAProgram) {
  const ToolRun run = Compile(std::string("--list '") + ORVY_BIN_DIR + "/Uninstall.exe'");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("16 1 0804 "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("5 249 0804 "), std::string::npos) << run.output;
}

}  // namespace
