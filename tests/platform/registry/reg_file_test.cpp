#include "platform/linux/registry/reg_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "tests/platform/registry/reg_test_util.h"
#include "tests/support/temp_machine.h"
#include "text/codepage.h"

namespace {
using namespace win;
using regtest::Key;
using regtest::Utf16Bytes;

std::string Utf16LeWithBom(std::u16string_view s) {
  std::string out = "\xFF\xFE";
  for (char16_t c : s) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

std::vector<BYTE> Value(HKEY root, const char16_t* path, const char16_t* name, DWORD* type) {
  Key k;
  if (RegOpenKeyExW(root, path, 0, KEY_READ | KEY_WOW64_64KEY, k.out()) != ERROR_SUCCESS) return {0xEE};
  LSTATUS status = 0;
  auto data = regtest::Raw(k.get(), name, type, &status);
  return status == ERROR_SUCCESS ? data : std::vector<BYTE>{0xEE};
}

class RegFile : public ::testing::Test {
 protected:
  std::filesystem::path Write(const std::string& bytes) {
    const auto file = machine_.Root() / "fixture.reg";
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }
  testing_support::TempMachine machine_;
};

TEST_F(RegFile, ImportsEveryFormRegeditWrites) {
  {
    Key doomed;
    ASSERT_EQ(regtest::Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Doomed\\Sub", doomed), ERROR_SUCCESS);
    Key k;
    ASSERT_EQ(regtest::Create(HKEY_CURRENT_USER, u"Software\\OrvyWP", k), ERROR_SUCCESS);
    ASSERT_EQ(regtest::SetDword(k.get(), u"gone", 1), ERROR_SUCCESS);
  }
  const std::u16string text =
      u"Windows Registry Editor Version 5.00\r\n"
      u"\r\n"
      u"; a comment\r\n"
      u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\orvywp.exe]\r\n"
      u"@=\"C:\\\\Program Files (x86)\\\\Orvy\\\\orvywp.exe\"\r\n"
      u"\"path\"=\"C:\\\\Program Files (x86)\\\\Orvy\"\r\n"
      u"\"quote\"=\"say \\\"hi\\\"\"\r\n"
      u"\"name\"=\"Orvy动态壁纸\"\r\n"
      u"\"oem_f\"=dword:00000001\r\n"
      u"\"bin\"=hex:01,02,ff\r\n"
      u"\"expand\"=hex(2):25,00,54,00,\\\r\n"
      u"  25,00,00,00\r\n"
      u"\"multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"
      u"\"qword\"=hex(b):01,00,00,00,00,00,00,00\r\n"
      u"\"none\"=hex(0):\r\n"
      u"\r\n"
      u"[HKEY_CURRENT_USER\\Software\\OrvyWP]\r\n"
      u"\"gone\"=-\r\n"
      u"\r\n"
      u"[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Doomed]\r\n";
  std::string error;
  backend::RegImportCounts counts;
  ASSERT_TRUE(backend::ImportRegFile(Write(Utf16LeWithBom(text)), error, &counts)) << error;
  EXPECT_EQ(counts.values, 10u);

  const char16_t* app = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\orvywp.exe";
  const struct {
    const char16_t* name;
    DWORD type;
    std::vector<BYTE> data;
  } expected[] = {
      {u"", REG_SZ, Utf16Bytes(u"C:\\Program Files (x86)\\Orvy\\orvywp.exe", true)},
      {u"path", REG_SZ, Utf16Bytes(u"C:\\Program Files (x86)\\Orvy", true)},
      {u"quote", REG_SZ, Utf16Bytes(u"say \"hi\"", true)},
      {u"name", REG_SZ, Utf16Bytes(u"Orvy动态壁纸", true)},
      {u"oem_f", REG_DWORD, {1, 0, 0, 0}},
      {u"bin", REG_BINARY, {1, 2, 0xFF}},
      {u"expand", REG_EXPAND_SZ, Utf16Bytes(u"%T%", true)},
      {u"multi", REG_MULTI_SZ, {0x61, 0, 0, 0, 0x62, 0, 0, 0, 0, 0}},
      {u"qword", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}},
      {u"none", REG_NONE, {}},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(text::Utf16ToUtf8(e.name));
    DWORD type = 99;
    EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, app, e.name, &type), e.data);
    EXPECT_EQ(type, e.type);
  }
  EXPECT_FALSE(regtest::Exists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Doomed", KEY_WOW64_64KEY));
  Key k;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\OrvyWP", 0, KEY_READ, k.out()), ERROR_SUCCESS);
  EXPECT_TRUE(regtest::ValueNames(k.get()).empty());

  // The same text in UTF-8 without a BOM is accepted too, and importing twice changes nothing.
  std::string utf8 = text::Utf16ToUtf8(text);
  ASSERT_TRUE(backend::ImportRegFile(Write(utf8), error)) << error;
  DWORD type = 0;
  EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, app, u"name", &type), Utf16Bytes(u"Orvy动态壁纸", true));
}

TEST_F(RegFile, ExportThenImportGivesBackTheSameBytes) {
  std::vector<BYTE> longBinary(100);
  for (size_t i = 0; i < longBinary.size(); ++i) longBinary[i] = static_cast<BYTE>(i * 7);
  const struct {
    const char16_t* name;
    DWORD type;
    std::vector<BYTE> data;
  } values[] = {
      {u"DisplayName", REG_SZ, Utf16Bytes(u"Orvy动态壁纸", true)},
      {u"no terminator", REG_SZ, Utf16Bytes(u"2026-12-12 10:00:00", false)},
      {u"two lines", REG_SZ, Utf16Bytes(u"a\r\nb", true)},
      {u"odd", REG_SZ, {0x41}},
      {u"empty", REG_SZ, {}},
      {u"with \"quote\" and \\", REG_SZ, Utf16Bytes(u"\\\"", true)},
      {u"", REG_EXPAND_SZ, Utf16Bytes(u"%SystemRoot%", true)},
      {u"dword", REG_DWORD, {0x2a, 0, 0, 0}},
      {u"short dword", REG_DWORD, {1, 2}},
      {u"long", REG_BINARY, longBinary},
      {u"custom", 0x20000, {5}},
  };
  {
    Key k;
    ASSERT_EQ(regtest::Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\RoundTrip\\Child\\Grandchild", k), ERROR_SUCCESS);
    Key root;
    ASSERT_EQ(regtest::Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\RoundTrip", root), ERROR_SUCCESS);
    for (const auto& v : values) {
      ASSERT_EQ(RegSetValueExW(root.get(), v.name, 0, v.type, v.data.data(), static_cast<DWORD>(v.data.size())),
                ERROR_SUCCESS);
    }
  }
  // The 32-bit program wrote below WOW6432Node; the file names the physical key.
  const auto file = machine_.Root() / "out.reg";
  std::string error;
  ASSERT_TRUE(backend::ExportRegFile(u"HKLM\\SOFTWARE\\WOW6432Node\\RoundTrip", file, error)) << error;
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  std::u16string body((bytes.size() - 2) / 2, u'\0');
  for (size_t i = 0; i < body.size(); ++i) {
    body[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 + 2 * i]) |
                                    (static_cast<unsigned char>(bytes[3 + 2 * i]) << 8));
  }
  const std::string utf8 = text::Utf16ToUtf8(body);
  EXPECT_EQ(
      utf8.rfind(
          "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\RoundTrip]\r\n", 0),
      0u);
  EXPECT_NE(utf8.find("\"DisplayName\"=\"Orvy动态壁纸\"\r\n"), std::string::npos);
  EXPECT_NE(utf8.find("\"dword\"=dword:0000002a\r\n"), std::string::npos);
  EXPECT_NE(utf8.find("\"with \\\"quote\\\" and \\\\\"=\"\\\\\\\"\"\r\n"), std::string::npos);
  EXPECT_NE(utf8.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\RoundTrip\\Child\\Grandchild]"), std::string::npos);
  // Long hex data wraps within 80 columns.
  size_t lineStart = 0;
  while (lineStart < utf8.size()) {
    const size_t end = utf8.find("\r\n", lineStart);
    const size_t stop = end == std::string::npos ? utf8.size() : end;
    EXPECT_LE(stop - lineStart, 80u) << utf8.substr(lineStart, stop - lineStart);
    lineStart = stop + 2;
  }

  ASSERT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\RoundTrip"), ERROR_SUCCESS);
  ASSERT_TRUE(backend::ImportRegFile(file, error)) << error;
  Key root;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\RoundTrip", 0, KEY_READ, root.out()), ERROR_SUCCESS);
  for (const auto& v : values) {
    SCOPED_TRACE(text::Utf16ToUtf8(v.name));
    DWORD type = 0;
    LSTATUS status = 0;
    EXPECT_EQ(regtest::Raw(root.get(), v.name, &type, &status), v.data);
    EXPECT_EQ(type, v.type);
  }
  EXPECT_TRUE(regtest::Exists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\RoundTrip\\Child\\Grandchild"));
}

TEST_F(RegFile, BadInputIsRejectedWholeWithItsLine) {
  const struct {
    const char* text;
    const char* where;
  } cases[] = {
      {"REGEDIT5\r\n[HKEY_CURRENT_USER\\Software\\Bad]\r\n", ":1:"},
      {"Windows Registry Editor Version 5.00\r\n\"v\"=dword:1\r\n", ":2:"},
      {"Windows Registry Editor Version 5.00\r\n[HKEY_NOWHERE\\x]\r\n", ":2:"},
      {"Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\Software\\Bad]\r\n\"v\"=dword:123456789\r\n",
       ":3:"},
      {"Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\Software\\Bad]\r\n\"v\"=hex:1,2\r\n", ":3:"},
      {"Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\Software\\Bad]\r\n\"v=\"x\"\r\n", ":3:"},
      {"Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\Software\\Bad]\r\n\"v\"=str(2):x\r\n", ":3:"},
      {"Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\Software\\Bad\r\n", ":2:"},
      {"Windows Registry Editor Version 5.00\r\n[-HKEY_LOCAL_MACHINE]\r\n", ":2:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    const auto file = Write(c.text);
    EXPECT_FALSE(backend::ImportRegFile(file, error));
    EXPECT_NE(error.find(file.string() + c.where), std::string::npos) << error;
    EXPECT_FALSE(regtest::Exists(HKEY_CURRENT_USER, u"Software\\Bad"));  // nothing applied
  }
  std::string error;
  EXPECT_FALSE(backend::ImportRegFile(Write("Windows Registry Editor \xff\xfe\x80 5.00"), error));
  EXPECT_NE(error.find("UTF-8"), std::string::npos) << error;
  EXPECT_FALSE(backend::ImportRegFile(machine_.Root() / "missing.reg", error));
  EXPECT_FALSE(backend::ExportRegText(u"HKLM\\SOFTWARE\\Missing", error).has_value());
  EXPECT_NE(error.find("no such key"), std::string::npos) << error;
}

}  // namespace
