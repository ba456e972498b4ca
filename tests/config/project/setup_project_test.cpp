#include "config/setup_project.h"

#include <gtest/gtest.h>

#include "config/xml_archive.h"
#include "tests/config/project/xml_fixture.h"

namespace {

using config_test::Document;
using config_test::Utf16File;

SetupProjectData Read(const std::u16string& body, bool is64 = true, const std::u16string& folder = u"C:\\T\\x") {
  CXMLArchive archive;
  EXPECT_EQ(archive.OpenFromBuffer(Utf16File(Document(body)), u"vanta.zvkprj"), win::S_OK)
      << "fixture must be well-formed";
  SetupProjectData data;
  setup_project::ReadProjectFiles(archive, folder, data);
  setup_project::ReadProjectBody(archive, is64, data);
  return data;
}

TEST(SetupProject, ReadsTheMainSettingsAndFiles) {
  const SetupProjectData d = Read(
      u"<Setup><Main Version=\"3.6.2\" MinimizeSpace=\"0x20\"/><Application MainApp=\"orvywp.exe\"/>"
      u"<RegAppPath HKEY=\"hkey_current_user\" SubKey=\"Software\\A\" Value=\"path\"/>"
      u"<FileList FileCount=\"12\" File=\"filelist.xml\"/><UninstallRootDirFileList File=\"list.xml\"/></Setup>");
  EXPECT_EQ(d.version, u"3.6.2");
  EXPECT_EQ(d.minimizeSpace, 32);
  EXPECT_EQ(d.mainApp, u"orvywp.exe");
  EXPECT_EQ(d.regRootKey, 0x80000001u);
  EXPECT_EQ(d.regSubKey, u"Software\\A");
  EXPECT_EQ(d.regValue, u"path");
  EXPECT_EQ(d.fileCount, 12);
  EXPECT_EQ(d.fileListPath, u"C:\\T\\x\\filelist.xml");
  EXPECT_EQ(d.rootDirListPath, u"C:\\T\\x\\list.xml");
}

TEST(SetupProject, MissingElementsKeepTheDefaults) {
  const SetupProjectData d = Read(u"<Setup><Other/></Setup>");
  EXPECT_EQ(d.version, u"");
  EXPECT_EQ(d.minimizeSpace, 100);
  EXPECT_EQ(d.fileCount, 200);
  EXPECT_EQ(d.regRootKey, 0x80000002u);
  EXPECT_EQ(d.rootDirListPath, u"");
  EXPECT_EQ(d.fileListPath, u"");
  EXPECT_TRUE(d.closePrograms.empty());
  EXPECT_TRUE(d.uninstPrograms.empty());
  EXPECT_TRUE(d.rundllItems.empty());
}

TEST(SetupProject, RootKeyAndMessageNames) {
  struct {
    const char16_t* name;
    std::uint32_t key;
  } keys[] = {{u"HKEY_LOCAL_MACHINE", 0x80000002},
              {u"HKEY_CURRENT_USER", 0x80000001},
              {u"hkey_users", 0x80000003},
              {u"Hkey_Classes_Root", 0x80000000},
              {u"HKEY_CURRENT_CONFIG", 0x80000005},
              {u"HKLM", 0x80000002},
              {u"", 0x80000002}};
  for (const auto& k : keys) EXPECT_EQ(setup_project::RootKeyFromName(k.name), k.key);
  struct {
    const char16_t* name;
    win::UINT message;
  } messages[] = {{u"WM_CLOSE", 16}, {u"WM_QUIT", 18}, {u"WM_COMMAND", 273}, {u"wm_quit", 16}, {u"", 16}, {u"X", 16}};
  for (const auto& m : messages) EXPECT_EQ(setup_project::MessageFromName(m.name), m.message);
}

TEST(SetupProject, ClosePrograms) {
  const std::u16string class195(195, u'c');
  const SetupProjectData d = Read(
      u"<Setup><CloseAllPrograms>"
      u"<Program WindowClass=\"A\"/>"
      u"<Program WindowClass=\"B\" Message=\"WM_QUIT\" WPARAM=\"1\" LPARAM=\"0x2\" Timeout=\"5\"/>"
      u"<Program WindowClass=\"" +
      class195 +
      u"\" Message=\"wm_command\"/>"
      u"<Program WindowClass=\"" +
      class195 +
      u"d\"/>"
      u"</CloseAllPrograms></Setup>");
  ASSERT_EQ(d.closePrograms.size(), 3u);
  EXPECT_EQ(std::u16string(d.closePrograms[0].windowClass), u"A");
  EXPECT_EQ(d.closePrograms[0].message, 16u);
  EXPECT_EQ(d.closePrograms[0].wParam, 0x168u);
  EXPECT_EQ(d.closePrograms[0].lParam, 0x168u);
  EXPECT_EQ(d.closePrograms[0].timeout, 2000u);
  EXPECT_EQ(d.closePrograms[1].message, 18u);
  EXPECT_EQ(d.closePrograms[1].wParam, 1u);
  EXPECT_EQ(d.closePrograms[1].lParam, 2u);
  EXPECT_EQ(d.closePrograms[1].timeout, 5u);
  EXPECT_EQ(std::u16string(d.closePrograms[2].windowClass), class195);
  EXPECT_EQ(d.closePrograms[2].message, 16u);
}

TEST(SetupProject, UninstallProgramsDropOverlongItemsOnly) {
  const std::u16string long259(259, u'x');
  const std::u16string long260(260, u'x');
  const SetupProjectData d = Read(
      u"<Setup><CallProgramOnUninst>"
      u"<Program FileName=\"a.exe\" Type=\"exe\" Cmdline=\"" +
      long259 +
      u"\" WaitTime=\"7\" Sync=\"0\"/>"
      u"<Program FileName=\"b.exe\" Cmdline=\"" +
      long260 +
      u"\"/>"
      u"<Program FileName=\"c.dll\" Type=\"dll\" FuncName=\"Uninst\" Para=\"/s\" SignType=\"Other Signer\"/>"
      u"<Program FileName=\"d.dll\" SignType=\"" +
      long260 +
      u"\"/>"
      u"</CallProgramOnUninst>"
      u"<CallProgramOnInst><Program FileName=\"install.exe\"/></CallProgramOnInst></Setup>");
  ASSERT_EQ(d.uninstPrograms.size(), 2u);
  const UninstProgramRecord& a = d.uninstPrograms[0];
  EXPECT_EQ(std::u16string(a.fileName), u"a.exe");
  EXPECT_EQ(std::u16string(a.type), u"exe");
  EXPECT_EQ(std::u16string(a.cmdline), long259);
  EXPECT_EQ(a.waitTime, 7);
  EXPECT_EQ(a.sync, 0);
  const UninstProgramRecord& c = d.uninstPrograms[1];
  EXPECT_EQ(std::u16string(c.fileName), u"c.dll");
  EXPECT_EQ(std::u16string(c.funcName), u"Uninst");
  EXPECT_EQ(std::u16string(c.para), u"/s");
  EXPECT_EQ(std::u16string(c.signType), u"Other Signer");
  EXPECT_EQ(std::u16string(c.cmdline), u"");
  EXPECT_EQ(c.waitTime, 0);
  EXPECT_EQ(c.sync, 1);
  EXPECT_TRUE(d.instPrograms.empty());
}

TEST(SetupProject, RundllItemsFollowTheSystemBitness) {
  const std::u16string body =
      u"<Setup><RundllUnRegisterOnUnInst>"
      u"<Item FileName=\"none.dll\"/>"
      u"<Item System=\"32\" FileName=\"x86.dll\" Entry=\"E\" Cmdline=\"/s\" WaitTime=\"9\"/>"
      u"<Item System=\"64\" FileName=\"x64.dll\" Entry=\"E64\"/>"
      u"<Item System=\"16\" FileName=\"odd.dll\"/>"
      u"<Item System=\"64\" FileName=\"" +
      std::u16string(260, u'f') +
      u"\"/>"
      u"</RundllUnRegisterOnUnInst></Setup>";
  const SetupProjectData on64 = Read(body, true);
  ASSERT_EQ(on64.rundllItems.size(), 1u);
  EXPECT_EQ(std::u16string(on64.rundllItems[0].fileName), u"x64.dll");
  EXPECT_EQ(std::u16string(on64.rundllItems[0].entry), u"E64");
  EXPECT_EQ(on64.rundllItems[0].waitTime, 0);
  const SetupProjectData on32 = Read(body, false);
  ASSERT_EQ(on32.rundllItems.size(), 1u);
  EXPECT_EQ(std::u16string(on32.rundllItems[0].fileName), u"x86.dll");
  EXPECT_EQ(std::u16string(on32.rundllItems[0].cmdline), u"/s");
  EXPECT_EQ(on32.rundllItems[0].waitTime, 9);
}

TEST(SetupProject, ReadingTwiceDoesNotDuplicateTheLists) {
  CXMLArchive archive;
  ASSERT_EQ(
      archive.OpenFromBuffer(
          Utf16File(Document(u"<Setup><CloseAllPrograms><Program WindowClass=\"A\"/></CloseAllPrograms>"
                             u"<CallProgramOnUninst><Program FileName=\"a.exe\"/></CallProgramOnUninst>"
                             u"<RundllUnRegisterOnUnInst><Item System=\"64\"/></RundllUnRegisterOnUnInst></Setup>")),
          u"p"),
      win::S_OK);
  SetupProjectData data;
  setup_project::ReadProjectBody(archive, true, data);
  setup_project::ReadProjectBody(archive, true, data);
  EXPECT_EQ(data.closePrograms.size(), 1u);
  EXPECT_EQ(data.uninstPrograms.size(), 1u);
  EXPECT_EQ(data.rundllItems.size(), 1u);
}

TEST(SetupProject, JoinPath) {
  EXPECT_EQ(setup_project::JoinPath(u"C:\\a", u"b.xml"), u"C:\\a\\b.xml");
  EXPECT_EQ(setup_project::JoinPath(u"C:\\a\\", u"b.xml"), u"C:\\a\\b.xml");
  EXPECT_EQ(setup_project::JoinPath(u"", u"b.xml"), u"b.xml");
}

}  // namespace
