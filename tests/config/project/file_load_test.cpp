// Loading the configuration documents from files of a machine.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "config/config_files.h"
#include "config/root_dir_list.h"
#include "config/setup_config.h"
#include "config/xml_archive.h"
#include "platform/files.h"
#include "tests/config/project/xml_fixture.h"
#include "tests/support/temp_machine.h"

namespace {

using config_test::Document;
using config_test::Utf16File;

void WriteHost(const std::filesystem::path& host, const std::vector<std::uint8_t>& bytes) {
  std::filesystem::create_directories(host.parent_path());
  std::ofstream out(host, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(ConfigFiles, XmlArchiveOpensFilesAndRefusesWhatIsNotOne) {
  testing_support::TempMachine machine;
  WriteHost(machine.Host(u"C:\\cfg\\good.xml"), Utf16File(Document(u"<Setup><Main Version=\"9\"/></Setup>")));
  WriteHost(machine.Host(u"C:\\cfg\\cut.xml"), Utf16File(Document(u"<Setup><Main Version=\"9\"/>")));
  std::filesystem::create_directories(machine.Host(u"C:\\cfg\\folder.xml"));

  CXMLArchive archive;
  ASSERT_EQ(archive.Open(u"c:\\CFG\\good.xml"), win::S_OK);
  std::u16string version;
  EXPECT_TRUE(archive.GetItem(u"Setup/Main").GetAttribute(u"Version", version));
  EXPECT_EQ(version, u"9");

  for (const char16_t* bad : {u"C:\\cfg\\missing.xml", u"C:\\cfg\\cut.xml", u"C:\\cfg\\folder.xml", u""}) {
    EXPECT_EQ(archive.Open(bad), win::E_FAIL);
    EXPECT_FALSE(archive.GetLastErrorText().empty());
    EXPECT_EQ(archive.GetItemList(u"Setup/Main").GetCount(), 0);
  }
  EXPECT_EQ(archive.Open(nullptr), win::E_FAIL);
  EXPECT_EQ(archive.Open(u"C:\\cfg\\good.xml", 1), win::E_FAIL);  // never opened for writing
}

TEST(ConfigFiles, RootDirListKeepsItsEntriesWhenAFileDoesNotLoad) {
  testing_support::TempMachine machine;
  WriteHost(machine.Host(u"C:\\cfg\\list.xml"),
            Utf16File(Document(u"<RootDirFiles><Dir><Item Name=\"Utils\"/></Dir></RootDirFiles>")));
  WriteHost(machine.Host(u"C:\\cfg\\broken.xml"), Utf16File(Document(u"<RootDirFiles><Dir>")));
  CUninstallRootDirList list;
  ASSERT_TRUE(list.LoadFromFile(u"C:\\cfg\\list.xml"));
  EXPECT_TRUE(list.Contains(u"utils"));
  EXPECT_FALSE(list.LoadFromFile(u"C:\\cfg\\broken.xml"));
  EXPECT_FALSE(list.LoadFromFile(u"C:\\cfg\\missing.xml"));
  EXPECT_FALSE(list.LoadFromFile(nullptr));
  EXPECT_EQ(list.GetCount(), 1);
  EXPECT_TRUE(list.Contains(u"UTILS"));
}

TEST(ConfigFiles, DeletingAFolderTreeClearsReadOnlyOnTheWay) {
  testing_support::TempMachine machine;
  WriteHost(machine.Host(u"C:\\x\\top.txt"), {1});
  WriteHost(machine.Host(u"C:\\x\\sub\\inner.txt"), {2});
  for (const char16_t* path : {u"C:\\x\\top.txt", u"C:\\x\\sub\\inner.txt", u"C:\\x\\sub", u"C:\\x"}) {
    ASSERT_TRUE(win::SetFileAttributesW(path, win::FILE_ATTRIBUTE_READONLY));
  }
  EXPECT_TRUE(DeleteFolderTree(u"C:\\x"));
  EXPECT_FALSE(std::filesystem::exists(machine.Host(u"C:\\x")));
  EXPECT_TRUE(DeleteFolderTree(u"C:\\x"));  // already gone
}

// Without the element naming the root-folder list the project does not load; with it (and its
// file present) the same project does.
TEST(ConfigFiles, AProjectWithoutTheRootListElementDoesNotLoad) {
  testing_support::TempMachine machine;
  const std::u16string main = u"<Main Version=\"3.6.2\"/><Application MainApp=\"orvywp.exe\"/>";
  WriteHost(machine.Host(u"C:\\p\\list.xml"),
            Utf16File(Document(u"<RootDirFiles><Dir><Item Name=\"Utils\"/></Dir></RootDirFiles>")));
  WriteHost(machine.Host(u"C:\\p\\without.zvkprj"), Utf16File(Document(u"<Setup>" + main + u"</Setup>")));
  WriteHost(machine.Host(u"C:\\p\\with.zvkprj"),
            Utf16File(Document(u"<Setup>" + main + u"<UninstallRootDirFileList File=\"list.xml\"/></Setup>")));
  CSetupConfig without;
  EXPECT_FALSE(without.Load(u"C:\\p\\without.zvkprj"));
  CSetupConfig with;
  ASSERT_TRUE(with.Load(u"C:\\p\\with.zvkprj"));
  EXPECT_TRUE(with.GetRootDirList()->Contains(u"utils"));
}

}  // namespace
