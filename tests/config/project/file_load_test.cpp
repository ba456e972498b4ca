// Loading the configuration documents from files of a machine.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "config/root_dir_list.h"
#include "config/xml_archive.h"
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

}  // namespace
