#include "config/root_dir_list.h"

#include <gtest/gtest.h>

#include "config/xml_archive.h"
#include "tests/config/project/xml_fixture.h"

namespace {

using config_test::Document;
using config_test::Utf16File;

struct Loaded {
  CUninstallRootDirList list;
  explicit Loaded(const std::u16string& body) {
    CXMLArchive archive;
    EXPECT_EQ(archive.OpenFromBuffer(Utf16File(Document(body)), u"list.xml"), win::S_OK);
    list.LoadFromArchive(archive);
  }
};

std::vector<std::u16string> Names(const CUninstallRootDirList& list) {
  std::vector<std::u16string> names;
  RootDirItemRecord record;
  for (int i = 0; list.GetItem(i, &record); ++i) names.push_back(record.name);
  return names;
}

TEST(RootDirList, HoldsEachNameOnceInUpperCaseOrder) {
  Loaded l(
      u"<RootDirFiles><Dir><Item Name=\"Utils\"/><Item Name=\"skin\" optional=\"1\"/></Dir>"
      u"<File><Item Name=\"orvywp.exe\"/><Item Name=\"ORVYWP.EXE\"/><Item Name=\"a.dll\"/>"
      u"<Item Name=\"Uninstall.exe\"/><Item Name=\"utils\"/></File></RootDirFiles>");
  // "utils" under File replaced the folder "Utils"; "ORVYWP.EXE" replaced "orvywp.exe".
  EXPECT_EQ(l.list.GetCount(), 5);
  EXPECT_EQ(Names(l.list), (std::vector<std::u16string>{u"a.dll", u"ORVYWP.EXE", u"skin", u"Uninstall.exe", u"utils"}));
  RootDirItemRecord record;
  ASSERT_TRUE(l.list.GetItem(2, &record));
  EXPECT_EQ(record.isDir, 1);
  EXPECT_EQ(record.optional, 1);
  ASSERT_TRUE(l.list.GetItem(4, &record));
  EXPECT_EQ(record.isDir, 0);
  EXPECT_EQ(record.optional, 0);
  EXPECT_FALSE(l.list.GetItem(5, &record));
  EXPECT_FALSE(l.list.GetItem(-1, &record));
  EXPECT_FALSE(l.list.GetItem(0, nullptr));
}

TEST(RootDirList, ContainsAndRemoveIgnoreCase) {
  Loaded l(
      u"<RootDirFiles><Dir><Item Name=\"WallpaperHelper\"/></Dir><File><Item "
      u"Name=\"orvywp.exe\"/></File></RootDirFiles>");
  EXPECT_TRUE(l.list.Contains(u"wallpaperhelper"));
  EXPECT_TRUE(l.list.Contains(u"ORVYWP.exe"));
  EXPECT_FALSE(l.list.Contains(u"orvywp"));
  EXPECT_FALSE(l.list.Contains(nullptr));
  EXPECT_FALSE(l.list.Remove(nullptr));
  EXPECT_TRUE(l.list.Remove(u"not listed"));
  EXPECT_EQ(l.list.GetCount(), 2);
  EXPECT_TRUE(l.list.Remove(u"WALLPAPERHELPER"));
  EXPECT_FALSE(l.list.Contains(u"wallpaperhelper"));
  EXPECT_EQ(l.list.GetCount(), 1);
}

TEST(RootDirList, OddListsStillLoad) {
  Loaded empty(u"<RootDirFiles/>");
  EXPECT_EQ(empty.list.GetCount(), 0);
  Loaded nameless(u"<RootDirFiles><File><Item optional=\"0x1\"/></File></RootDirFiles>");
  ASSERT_EQ(nameless.list.GetCount(), 1);
  EXPECT_TRUE(nameless.list.Contains(u""));
  Loaded longName(u"<RootDirFiles><File><Item Name=\"" + std::u16string(300, u'n') + u"\"/></File></RootDirFiles>");
  RootDirItemRecord record;
  ASSERT_TRUE(longName.list.GetItem(0, &record));
  EXPECT_EQ(std::u16string(record.name), std::u16string(259, u'n'));
}

}  // namespace
