#include "config/xml_archive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/xml_text.h"
#include "text/codepage.h"

namespace {

std::vector<std::uint8_t> Utf16File(const std::u16string& text, bool bom = true) {
  std::vector<std::uint8_t> bytes;
  if (bom) bytes = {0xFF, 0xFE};
  for (char16_t c : text) {
    bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return bytes;
}

std::vector<std::uint8_t> Utf8File(const std::string& text) { return {text.begin(), text.end()}; }

const char16_t* kProject =
    u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\r\n"
    u"<Setup>\r\n"
    u"  <Main Version=\"1.2\" Hex=\"0x1F\" Spaced=\"  42\" Long=\"0x123456789\" Word=\"abc\" Neg=\"-7z\"/>\r\n"
    u"  <CloseAllPrograms/>\r\n"
    u"  <CallProgramOnUninst>\r\n"
    u"    <Program FileName=\"a.exe\"/>\r\n"
    u"    <Group><Program FileName=\"nested.exe\"/></Group>\r\n"
    u"    <Program FileName=\"b.dll\" Name=\"\u5378\"/>\r\n"
    u"  </CallProgramOnUninst>\r\n"
    u"  <Program FileName=\"outside.exe\"/>\r\n"
    u"</Setup>\r\n"
    u"<!-- a second Setup is never searched -->\r\n";

class XmlArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(archive.OpenFromBuffer(Utf16File(kProject), u"project"), win::S_OK); }
  std::vector<std::u16string> FileNames(const CXMLArchiveItemList& list) {
    std::vector<std::u16string> names;
    for (int i = 0; i < list.GetCount(); ++i) {
      std::u16string name;
      list.GetItem(i).GetAttribute(u"FileName", name);
      names.push_back(name);
    }
    return names;
  }
  CXMLArchive archive;
};

TEST_F(XmlArchiveTest, PathsFindDescendantsOfTheFirstMatchInDocumentOrder) {
  using Names = std::vector<std::u16string>;
  EXPECT_EQ(FileNames(archive.GetItemList(u"Setup/CallProgramOnUninst/Program")),
            (Names{u"a.exe", u"nested.exe", u"b.dll"}));
  EXPECT_EQ(FileNames(archive.GetItemList(u"Setup\\CallProgramOnUninst\\Program")),
            (Names{u"a.exe", u"nested.exe", u"b.dll"}));
  // Descendants at any depth, the outside one included.
  EXPECT_EQ(FileNames(archive.GetItemList(u"Setup/Program")),
            (Names{u"a.exe", u"nested.exe", u"b.dll", u"outside.exe"}));
  // An empty segment ends the path early; one segment is not enough.
  EXPECT_EQ(archive.GetItemList(u"Setup/CallProgramOnUninst//Group").GetChildList(0, u"Group").GetCount(), 1);
  EXPECT_EQ(archive.GetItemList(u"Setup").GetCount(), 0);
  EXPECT_EQ(archive.GetItemList(u"/Setup/Main").GetCount(), 0);
  EXPECT_EQ(archive.GetItemList(u"").GetCount(), 0);
  EXPECT_EQ(archive.GetItemList(nullptr).GetCount(), 0);
  EXPECT_EQ(archive.GetItemList(u"Setup/CloseAllPrograms/Program").GetCount(), 0);
  EXPECT_EQ(archive.GetItemList(u"setup/main").GetCount(), 0);  // names are case-sensitive
  EXPECT_EQ(archive.GetItemList(u"Nothing/Main").GetCount(), 0);
  EXPECT_EQ(archive.GetItemList(u"Setup/Main/Nothing/Main").GetCount(), 0);
  std::u16string tooLong = u"Setup/Main";
  tooLong += std::u16string(2048 - tooLong.size() + 1, u'/');
  EXPECT_EQ(archive.GetItemList(tooLong.c_str()).GetCount(), 0);
  EXPECT_EQ(archive.GetItemList(tooLong.substr(0, 2048).c_str()).GetCount(), 1);
}

TEST_F(XmlArchiveTest, OnlyTheFirstTopElementIsSearched) {
  CXMLArchive twice;
  ASSERT_EQ(twice.OpenFromBuffer(Utf8File("<r><Setup><Main V=\"1\"/></Setup><Setup><Main V=\"2\"/><X/></Setup></r>"),
                                 u"twice"),
            win::S_OK);
  std::u16string v;
  EXPECT_TRUE(twice.GetItem(u"Setup/Main").GetAttribute(u"V", v));
  EXPECT_EQ(v, u"1");
  EXPECT_EQ(twice.GetItemList(u"Setup/Main").GetCount(), 1);
  EXPECT_TRUE(twice.GetItem(u"Setup/X").IsEmpty());
}

TEST_F(XmlArchiveTest, AttributesAsTextWithDefaults) {
  CXMLArchiveItem main = archive.GetItem(u"Setup/Main");
  ASSERT_FALSE(main.IsEmpty());
  std::u16string out = u"untouched";
  EXPECT_TRUE(main.GetAttribute(u"Version", out, u"dflt"));
  EXPECT_EQ(out, u"1.2");
  EXPECT_FALSE(main.GetAttribute(u"Missing", out, u"dflt"));
  EXPECT_EQ(out, u"dflt");
  EXPECT_FALSE(main.GetAttribute(u"Missing", out));
  EXPECT_EQ(out, u"");
  out = u"untouched";
  EXPECT_FALSE(main.GetAttribute(u"", out, u"dflt"));
  EXPECT_FALSE(main.GetAttribute(nullptr, out, u"dflt"));
  EXPECT_EQ(out, u"untouched");
  EXPECT_FALSE(main.GetAttribute(u"version", out));  // case-sensitive

  std::u16string name;
  ASSERT_TRUE(archive.GetItemList(u"Setup/CallProgramOnUninst/Program").GetItem(2).GetAttribute(u"Name", name));
  EXPECT_EQ(name, u"\u5378");

  CXMLArchiveItem empty;
  EXPECT_FALSE(empty.GetAttribute(u"Version", out, u"d"));
  EXPECT_EQ(out, u"d");
}

TEST_F(XmlArchiveTest, AttributesAsIntegers) {
  CXMLArchiveItem main = archive.GetItem(u"Setup/Main");
  struct Case {
    const char16_t* name;
    bool found;
    int value;
  } cases[] = {
      {u"Hex", true, 31}, {u"Spaced", true, 42}, {u"Long", true, 0},
      {u"Word", true, 0}, {u"Neg", true, -7},    {u"Missing", false, 99},
  };
  for (const Case& c : cases) {
    int v = -1;
    EXPECT_EQ(main.GetAttributeInt(c.name, v, 99), c.found) << text::Utf16ToUtf8(c.name);
    EXPECT_EQ(v, c.value) << text::Utf16ToUtf8(c.name);
  }
  int untouched = 5;
  EXPECT_FALSE(main.GetAttributeInt(u"", untouched, 99));
  EXPECT_EQ(untouched, 5);
}

TEST(XmlAttributeInt, ConversionRules) {
  struct Case {
    const char16_t* text;
    int value;
  } cases[] = {
      {u"", 0},
      {u" \t ", 0},
      {u"0x1F", 31},
      {u"0X1f", 31},
      {u"0x", 0},
      {u"0xG", 0},
      {u"0x1G2", 1},
      {u"0x7FFFFFFF", 0x7FFFFFFF},
      {u"0xFFFFFFFF", -1},
      {u"0x123456789", 0},
      {u"\t 0x10", 16},
      {u"12abc", 12},
      {u"+5", 5},
      {u"-0x10", 0},
      {u"2000", 2000},
      {u"  -42", -42},
  };
  for (const Case& c : cases) EXPECT_EQ(config_xml::ParseAttributeInt(c.text), c.value) << text::Utf16ToUtf8(c.text);
}

TEST(XmlArchiveItemList, ItemsOutliveTheirArchiveAndRangesAreChecked) {
  CXMLArchiveItemList list;
  CXMLArchiveItem kept;
  {
    CXMLArchive archive;
    ASSERT_EQ(archive.OpenFromBuffer(Utf16File(kProject), u"project"), win::S_OK);
    list = archive.GetItemList(u"Setup/CallProgramOnUninst");
    kept = archive.GetItem(u"Setup/Main");
  }
  std::u16string v;
  EXPECT_TRUE(kept.GetAttribute(u"Version", v));
  EXPECT_EQ(v, u"1.2");
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list.GetChildList(0, u"Program").GetCount(), 3);
  EXPECT_EQ(list.GetChildList(1, u"Program").GetCount(), 0);
  EXPECT_EQ(list.GetChildList(-1, u"Program").GetCount(), 0);
  EXPECT_TRUE(list.GetItem(1).IsEmpty());
  EXPECT_TRUE(list.GetItem(-1).IsEmpty());
  EXPECT_EQ(list.GetItem(0).GetDepth(), 2);
}

// Bad documents fail to open with a reason, and the archive then answers nothing.
TEST(XmlArchiveOpen, RefusesBadDocuments) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Case> cases = {
      {"empty", {}},
      {"truncated", Utf16File(u"<?xml version=\"1.0\"?><Setup><Main Version=\"1\"/>")},
      {"truncated in a tag", Utf16File(u"<Setup><Main Vers")},
      {"mismatched", Utf8File("<Setup><Main></Setup></Main>")},
      {"two roots", Utf8File("<Setup/><Setup/>")},
      {"text after the root", Utf8File("<Setup/>trailing")},
      {"unquoted attribute", Utf8File("<Setup><Main Version=1/></Setup>")},
      {"invalid utf-8", Utf8File("<Setup><Main Version=\"\xC3\x28\"/></Setup>")},
      {"odd utf-16",
       [] {
         auto b = Utf16File(u"<Setup/>");
         b.push_back('x');
         return b;
       }()},
      {"lone surrogate", Utf16File(std::u16string(u"<Setup V=\"") + char16_t(0xD800) + u"\"/>")},
      {"nul character", Utf16File(std::u16string(u"<Setup V=\"a") + char16_t(0) + u"b\"/>")},
      {"control character", Utf8File("<Setup V=\"\x01\"/>")},
      {"utf-32", {0xFF, 0xFE, 0x00, 0x00, '<', 0, 0, 0}},
      {"not xml", Utf8File("just words")},
  };
  for (const Case& c : cases) {
    CXMLArchive archive;
    EXPECT_EQ(archive.OpenFromBuffer(c.bytes, u"bad.xml"), win::E_FAIL) << c.name;
    EXPECT_FALSE(archive.IsOpen()) << c.name;
    EXPECT_EQ(archive.GetLastErrorText().rfind(u"bad.xml: ", 0), 0u) << c.name;
    EXPECT_EQ(archive.GetItemList(u"Setup/Main").GetCount(), 0) << c.name;
  }
}

TEST(XmlArchiveOpen, ReadsEveryEncodingAParserDetects) {
  const std::string doc = "<Setup><Main Version=\"\xE5\x8D\xB8 v\"/></Setup>";
  const std::u16string doc16 = text::Utf8ToUtf16(doc);
  std::vector<std::uint8_t> be = {0xFE, 0xFF};
  for (char16_t c : doc16) {
    be.push_back(static_cast<std::uint8_t>(c >> 8));
    be.push_back(static_cast<std::uint8_t>(c & 0xFF));
  }
  std::vector<std::uint8_t> utf8bom = {0xEF, 0xBB, 0xBF};
  utf8bom.insert(utf8bom.end(), doc.begin(), doc.end());
  const std::vector<std::vector<std::uint8_t>> inputs = {Utf16File(doc16), Utf16File(doc16, false), be, Utf8File(doc),
                                                         utf8bom};
  for (size_t i = 0; i < inputs.size(); ++i) {
    CXMLArchive archive;
    ASSERT_EQ(archive.OpenFromBuffer(inputs[i], u"doc"), win::S_OK) << i;
    std::u16string v;
    EXPECT_TRUE(archive.GetItem(u"Setup/Main").GetAttribute(u"Version", v)) << i;
    EXPECT_EQ(v, u"\u5378 v") << i;
  }
}

TEST(XmlArchiveOpen, SurvivesDeepNestingAndLongValues) {
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  deep += "<Main V=\"x\"/>";
  for (int i = 0; i < 100000; ++i) deep += "</a>";
  CXMLArchive archive;
  ASSERT_EQ(archive.OpenFromBuffer(Utf8File(deep), u"deep"), win::S_OK);
  EXPECT_EQ(archive.GetItemList(u"a/Main").GetCount(), 1);

  const std::string longValue(1 << 20, 'v');
  ASSERT_EQ(archive.OpenFromBuffer(Utf8File("<Setup><Main V=\"" + longValue + "\"/></Setup>"), u"long"), win::S_OK);
  std::u16string v;
  EXPECT_TRUE(archive.GetItem(u"Setup/Main").GetAttribute(u"V", v));
  EXPECT_EQ(v.size(), longValue.size());
}

}  // namespace
