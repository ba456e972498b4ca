#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "tests/platform/registry/reg_test_util.h"
#include "tests/support/temp_machine.h"
#include "text/codepage.h"

namespace {
using namespace win;

class RegistryBasic : public ::testing::Test {
 protected:
  testing_support::TempMachine machine_;
};

TEST_F(RegistryBasic, CreateSetQueryAndReopenKeepsBytesTypeAndDisposition) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\OrvyWallPaper", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  const auto noTerm = regtest::Utf16Bytes(u"2026-12-12", false);
  ASSERT_EQ(RegSetValueExW(key, u"unistdate", 0, REG_SZ, noTerm.data(), static_cast<DWORD>(noTerm.size())),
            ERROR_SUCCESS);
  const DWORD pid = 0x12345678;
  ASSERT_EQ(RegSetValueExW(key, u"pid", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&pid), 4), ERROR_SUCCESS);
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);

  HKEY again = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\orvywallpaper", 0, nullptr, 0, KEY_READ, nullptr, &again,
                            &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  RegCloseKey(again);

  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"software\\ORVYWALLPAPER", 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD type = 0, size = 0;
  ASSERT_EQ(RegQueryValueExW(key, u"UNISTDATE", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, noTerm.size());  // stored as written: no terminator
  std::vector<BYTE> small(4);
  size = 4;
  EXPECT_EQ(RegQueryValueExW(key, u"unistdate", nullptr, &type, small.data(), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, noTerm.size());
  std::vector<BYTE> buf(64);
  size = 64;
  ASSERT_EQ(RegQueryValueExW(key, u"unistdate", nullptr, &type, buf.data(), &size), ERROR_SUCCESS);
  EXPECT_EQ(std::vector<BYTE>(buf.begin(), buf.begin() + size), noTerm);
  DWORD got = 0;
  size = sizeof got;
  ASSERT_EQ(RegQueryValueExW(key, u"pid", nullptr, &type, reinterpret_cast<BYTE*>(&got), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(got, pid);
  EXPECT_EQ(RegQueryValueExW(key, u"missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  // A read-only handle cannot write.
  EXPECT_EQ(RegSetValueExW(key, u"x", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&pid), 4), ERROR_ACCESS_DENIED);
  RegCloseKey(key);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Nope", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, nullptr);
}

using regtest::Key;
using regtest::Utf16Bytes;

class RegistryValues : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(regtest::Create(HKEY_CURRENT_USER, u"Software\\T", key_), ERROR_SUCCESS); }
  testing_support::TempMachine machine_;
  Key key_;
};

TEST_F(RegistryValues, EveryTypeKeepsItsExactBytes) {
  const std::vector<BYTE> multi = [] {
    auto a = Utf16Bytes(u"one", true);
    auto b = Utf16Bytes(u"two", true);
    a.insert(a.end(), b.begin(), b.end());
    a.insert(a.end(), {0, 0});
    return a;
  }();
  const struct {
    const char16_t* name;
    DWORD type;
    std::vector<BYTE> data;
  } cases[] = {
      {u"sz", REG_SZ, Utf16Bytes(u"C:\\Program Files (x86)\\Orvy", true)},
      {u"sz-no-terminator", REG_SZ, Utf16Bytes(u"Orvy动态壁纸", false)},
      {u"sz-empty", REG_SZ, {}},
      {u"odd-bytes", REG_SZ, {0x41, 0x00, 0x42}},
      {u"expand", REG_EXPAND_SZ, Utf16Bytes(u"%TEMP%\\x", true)},
      {u"multi", REG_MULTI_SZ, multi},
      {u"dword", REG_DWORD, {0x78, 0x56, 0x34, 0x12}},
      {u"qword", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}},
      {u"binary", REG_BINARY, {0x00, 0xFF, 0x10}},
      {u"none", REG_NONE, {}},
      {u"", REG_SZ, Utf16Bytes(u"default value", true)},
      {u"type 0x1234", 0x1234, {9}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(RegSetValueExW(key_.get(), c.name, 0, c.type, c.data.empty() ? nullptr : c.data.data(),
                             static_cast<DWORD>(c.data.size())),
              ERROR_SUCCESS);
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(text::Utf16ToUtf8(c.name));
    DWORD type = 99;
    LSTATUS status = 0;
    EXPECT_EQ(regtest::Raw(key_.get(), c.name, &type, &status), c.data);
    EXPECT_EQ(status, ERROR_SUCCESS);
    EXPECT_EQ(type, c.type);
  }
  // A null name is the default value.
  DWORD type = 0;
  LSTATUS status = 0;
  EXPECT_EQ(regtest::Raw(key_.get(), nullptr, &type, &status), Utf16Bytes(u"default value", true));
}

TEST_F(RegistryValues, QueryBufferRules) {
  ASSERT_EQ(regtest::SetDword(key_.get(), u"v", 7), ERROR_SUCCESS);
  BYTE buf[8];
  DWORD size = 3;
  DWORD type = 0;
  EXPECT_EQ(RegQueryValueExW(key_.get(), u"v", nullptr, &type, buf, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(RegQueryValueExW(key_.get(), u"v", nullptr, &type, buf, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegQueryValueExW(key_.get(), u"v", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);  // exists
  EXPECT_EQ(RegSetValueExW(key_.get(), u"v", 0, REG_BINARY, nullptr, 4), ERROR_NOACCESS);
  EXPECT_EQ(RegDeleteValueW(key_.get(), u"V"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(key_.get(), u"v"), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryValues, OverwriteKeepsPlaceAndFirstSpellingInEnumeration) {
  for (const char16_t* name : {u"b", u"a", u"C"}) ASSERT_EQ(regtest::SetDword(key_.get(), name, 1), ERROR_SUCCESS);
  ASSERT_EQ(regtest::SetString(key_.get(), u"A", u"now a string"), ERROR_SUCCESS);
  EXPECT_EQ(regtest::ValueNames(key_.get()), (std::vector<std::u16string>{u"b", u"a", u"C"}));
  DWORD type = 0;
  LSTATUS status = 0;
  EXPECT_EQ(regtest::Raw(key_.get(), u"a", &type, &status), Utf16Bytes(u"now a string", true));
  EXPECT_EQ(type, REG_SZ);

  // Enumeration: data sizes and short buffers.
  char16_t name[2];
  DWORD chars = 2;
  DWORD size = 0;
  EXPECT_EQ(RegEnumValueW(key_.get(), 1, name, &chars, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name, chars), u"a");
  EXPECT_EQ(size, Utf16Bytes(u"now a string", true).size());
  BYTE small[2];
  size = sizeof small;
  chars = 2;
  EXPECT_EQ(RegEnumValueW(key_.get(), 1, name, &chars, nullptr, &type, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, Utf16Bytes(u"now a string", true).size());
  chars = 1;  // no room for the terminator
  EXPECT_EQ(RegEnumValueW(key_.get(), 0, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  chars = 2;
  EXPECT_EQ(RegEnumValueW(key_.get(), 3, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
}

TEST_F(RegistryValues, GetValueTerminatesStringsAndChecksTypes) {
  const auto bare = Utf16Bytes(u"abc", false);
  ASSERT_EQ(RegSetValueExW(key_.get(), u"s", 0, REG_SZ, bare.data(), static_cast<DWORD>(bare.size())), ERROR_SUCCESS);
  ASSERT_EQ(regtest::SetDword(key_.get(), u"d", 42), ERROR_SUCCESS);
  const auto one = Utf16Bytes(u"x", true);  // a multi-string missing its final terminator
  ASSERT_EQ(RegSetValueExW(key_.get(), u"m", 0, REG_MULTI_SZ, one.data(), static_cast<DWORD>(one.size())),
            ERROR_SUCCESS);
  setenv("ORVY_REG_TEST_DIR", "D:\\data", 1);
  const auto expand = Utf16Bytes(u"%ORVY_REG_TEST_DIR%\\%NOT_SET_ANYWHERE%", true);
  ASSERT_EQ(RegSetValueExW(key_.get(), u"e", 0, REG_EXPAND_SZ, expand.data(), static_cast<DWORD>(expand.size())),
            ERROR_SUCCESS);

  char16_t text[64];
  DWORD size = sizeof text;
  DWORD type = 0;
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, u"Software\\T", u"s", RRF_RT_REG_SZ, &type, text, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(std::u16string(text), u"abc");
  size = 6;
  EXPECT_EQ(RegGetValueW(key_.get(), nullptr, u"s", RRF_RT_REG_SZ, &type, text, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 8u);
  size = sizeof text;
  ASSERT_EQ(RegGetValueW(key_.get(), nullptr, u"m", RRF_RT_REG_MULTI_SZ, &type, text, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(std::u16string(text, 3), std::u16string(u"x\0\0", 3));
  size = sizeof text;
  ASSERT_EQ(RegGetValueW(key_.get(), nullptr, u"e", RRF_RT_REG_SZ, &type, text, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(std::u16string(text), u"D:\\data\\%NOT_SET_ANYWHERE%");
  size = sizeof text;
  ASSERT_EQ(RegGetValueW(key_.get(), nullptr, u"e", RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, &type, text, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, REG_EXPAND_SZ);
  DWORD d = 0;
  size = sizeof d;
  EXPECT_EQ(RegGetValueW(key_.get(), nullptr, u"d", RRF_RT_DWORD, &type, &d, &size), ERROR_SUCCESS);
  EXPECT_EQ(d, 42u);
  size = sizeof text;
  text[0] = u'z';
  EXPECT_EQ(RegGetValueW(key_.get(), nullptr, u"d", RRF_RT_REG_SZ | RRF_ZEROONFAILURE, &type, text, &size),
            ERROR_UNSUPPORTED_TYPE);
  EXPECT_EQ(text[0], u'\0');
  EXPECT_EQ(RegGetValueW(key_.get(), nullptr, u"e", RRF_RT_REG_EXPAND_SZ, &type, text, &size), ERROR_INVALID_PARAMETER);
  // Binary data counts as a number of its own size only.
  const BYTE four[4] = {1, 0, 0, 0}, three[3] = {1, 0, 0};
  ASSERT_EQ(RegSetValueExW(key_.get(), u"b4", 0, REG_BINARY, four, 4), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key_.get(), u"b3", 0, REG_BINARY, three, 3), ERROR_SUCCESS);
  size = sizeof d;
  EXPECT_EQ(RegGetValueW(key_.get(), nullptr, u"b4", RRF_RT_DWORD, &type, &d, &size), ERROR_SUCCESS);
  EXPECT_EQ(d, 1u);
  size = sizeof d;
  EXPECT_EQ(RegGetValueW(key_.get(), nullptr, u"b3", RRF_RT_DWORD, &type, &d, &size), ERROR_DATATYPE_MISMATCH);
  size = sizeof text;
  EXPECT_EQ(RegGetValueW(key_.get(), nullptr, u"b3", RRF_RT_ANY, &type, text, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 3u);
}

TEST_F(RegistryValues, ShellHelpersCreateReadAndDelete) {
  const auto data = Utf16Bytes(u"%ORVY_REG_TEST_DIR2%", true);
  setenv("ORVY_REG_TEST_DIR2", "C:\\x", 1);
  ASSERT_EQ(SHSetValueW(HKEY_CURRENT_USER, u"Software\\New\\Deep", u"p", REG_EXPAND_SZ, data.data(),
                        static_cast<DWORD>(data.size())),
            ERROR_SUCCESS);
  char16_t text[32];
  DWORD size = sizeof text;
  DWORD type = 0;
  ASSERT_EQ(SHGetValueW(HKEY_CURRENT_USER, u"Software\\New\\Deep", u"p", &type, text, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(std::u16string(text), u"C:\\x");
  EXPECT_EQ(SHDeleteValueW(HKEY_CURRENT_USER, u"Software\\New\\Deep", u"p"), ERROR_SUCCESS);
  EXPECT_EQ(SHDeleteKeyW(HKEY_CURRENT_USER, u"Software\\New"), ERROR_SUCCESS);
  EXPECT_FALSE(regtest::Exists(HKEY_CURRENT_USER, u"Software\\New"));
  EXPECT_EQ(SHDeleteKeyW(HKEY_CURRENT_USER, u"Software\\New"), ERROR_FILE_NOT_FOUND);
}

}  // namespace

namespace {
using namespace win;

TEST_F(RegistryValues, FailuresFillOutParametersWhereWindowsDoes) {
  ASSERT_EQ(regtest::SetDword(key_.get(), u"d", 42), ERROR_SUCCESS);
  const BYTE eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(RegSetValueExW(key_.get(), u"b8", 0, REG_BINARY, eight, 8), ERROR_SUCCESS);
  ASSERT_EQ(regtest::SetString(key_.get(), u"a-long-value-name", u"text"), ERROR_SUCCESS);

  // A name buffer too short: the type and the data size still come back.
  char16_t name[4] = {u'?', u'?', u'?', u'?'};
  DWORD chars = 4, type = 0xdeadbeef, size = 0xdeadbeef;
  EXPECT_EQ(RegEnumValueW(key_.get(), 2, name, &chars, nullptr, &type, nullptr, &size), ERROR_MORE_DATA);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(size, 10u);

  // A missing value: the ANSI call zeroes the size, the wide one touches nothing.
  type = size = 0xdeadbeef;
  EXPECT_EQ(RegQueryValueExA(key_.get(), "missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(type, 0xdeadbeefu);
  type = size = 0xdeadbeef;
  EXPECT_EQ(RegQueryValueExW(key_.get(), u"missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(size, 0xdeadbeefu);
  EXPECT_EQ(type, 0xdeadbeefu);

  struct Row {
    const char16_t* value;
    DWORD flags;
    DWORD capacity;
    LSTATUS status;
    DWORD type, size;
    std::vector<BYTE> data;  // the buffer afterwards (12 bytes of 0xbd before the call)
  };
  auto fill = [](std::vector<BYTE> head) {
    head.resize(12, 0xbd);
    return head;
  };
  const Row rows[] = {
      // Not a type asked for: the value comes back all the same.
      {u"d", RRF_RT_REG_SZ, 12, ERROR_UNSUPPORTED_TYPE, REG_DWORD, 4, fill({42, 0, 0, 0})},
      {u"d", RRF_RT_REG_SZ | RRF_ZEROONFAILURE, 12, ERROR_UNSUPPORTED_TYPE, REG_DWORD, 4, std::vector<BYTE>(12, 0)},
      // A number of the wrong size.
      {u"b8", RRF_RT_DWORD, 12, ERROR_DATATYPE_MISMATCH, REG_BINARY, 8, fill({1, 2, 3, 4, 5, 6, 7, 8})},
      {u"b8", RRF_RT_QWORD, 12, ERROR_SUCCESS, REG_BINARY, 8, fill({1, 2, 3, 4, 5, 6, 7, 8})},
      // Too small a buffer: the size needed and the type, no data.
      {u"d", RRF_RT_DWORD, 2, ERROR_MORE_DATA, REG_DWORD, 4, fill({})},
      // No such value: nothing but the status.
      {u"none", RRF_RT_ANY, 12, ERROR_FILE_NOT_FOUND, 0xdeadbeef, 12, fill({})},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << text::Utf16ToUtf8(r.value) << " flags " << r.flags);
    std::vector<BYTE> buffer(12, 0xbd);
    type = 0xdeadbeef;
    size = r.capacity;
    EXPECT_EQ(RegGetValueW(key_.get(), nullptr, r.value, r.flags, &type, buffer.data(), &size), r.status);
    EXPECT_EQ(type, r.type);
    EXPECT_EQ(size, r.size);
    EXPECT_EQ(buffer, r.data);
  }
}

TEST_F(RegistryValues, StringsStoredWithoutTerminatorGetOneWhereTheBufferHasRoom) {
  const auto bare = Utf16Bytes(u"abc", false);
  ASSERT_EQ(RegSetValueExW(key_.get(), u"s", 0, REG_SZ, bare.data(), static_cast<DWORD>(bare.size())), ERROR_SUCCESS);
  const struct {
    DWORD capacity;
    std::vector<BYTE> expected;  // 10 bytes of 0xbd before the call
  } wide[] = {
      {6, {'a', 0, 'b', 0, 'c', 0, 0xbd, 0xbd, 0xbd, 0xbd}},  // exactly the data: no terminator
      {7, {'a', 0, 'b', 0, 'c', 0, 0xbd, 0xbd, 0xbd, 0xbd}},  // half a character of room is none
      {8, {'a', 0, 'b', 0, 'c', 0, 0, 0, 0xbd, 0xbd}},
  };
  for (const auto& w : wide) {
    SCOPED_TRACE(w.capacity);
    std::vector<BYTE> buffer(10, 0xbd);
    DWORD size = w.capacity;
    ASSERT_EQ(RegQueryValueExW(key_.get(), u"s", nullptr, nullptr, buffer.data(), &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(buffer, w.expected);
  }
  char narrow[6];
  std::memset(narrow, 0xbd, sizeof narrow);
  DWORD size = 3;
  ASSERT_EQ(RegQueryValueExA(key_.get(), "s", nullptr, nullptr, reinterpret_cast<BYTE*>(narrow), &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(static_cast<unsigned char>(narrow[3]), 0xbdu);
  size = 4;
  ASSERT_EQ(RegQueryValueExA(key_.get(), "s", nullptr, nullptr, reinterpret_cast<BYTE*>(narrow), &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(std::string(narrow), "abc");
  EXPECT_EQ(static_cast<unsigned char>(narrow[4]), 0xbdu);

  // A terminated string is left as it is: nothing written past it.
  ASSERT_EQ(regtest::SetString(key_.get(), u"t", u"ab"), ERROR_SUCCESS);
  std::vector<BYTE> buffer(10, 0xbd);
  size = 10;
  ASSERT_EQ(RegQueryValueExW(key_.get(), u"t", nullptr, nullptr, buffer.data(), &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(buffer, (std::vector<BYTE>{'a', 0, 'b', 0, 0, 0, 0xbd, 0xbd, 0xbd, 0xbd}));
}

TEST(RegistryAnsi, AnsiFormsConvertStringsThroughTheAnsiCodePage) {
  testing_support::TempMachine machine;
  regtest::Key k;
  ASSERT_EQ(regtest::Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", k),
            ERROR_SUCCESS);
  // "C:\临时\zvk1A2B.bat" in code page 936, without its terminator, as a batch path is written.
  const std::string gbk = "C:\\\xC1\xD9\xCA\xB1\\zvk1A2B.bat";
  ASSERT_EQ(RegSetValueExA(k.get(), "zvk1A2B.bat", 0, REG_SZ, reinterpret_cast<const BYTE*>(gbk.data()),
                           static_cast<DWORD>(gbk.size())),
            ERROR_SUCCESS);
  DWORD type = 0;
  LSTATUS status = 0;
  EXPECT_EQ(regtest::Raw(k.get(), u"zvk1A2B.bat", &type, &status),
            regtest::Utf16Bytes(u"C:\\临时\\zvk1A2B.bat", false));
  EXPECT_EQ(type, REG_SZ);

  char buf[64];
  DWORD size = 4;
  EXPECT_EQ(RegQueryValueExA(k.get(), "zvk1A2B.bat", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, gbk.size());
  size = sizeof buf;
  ASSERT_EQ(RegQueryValueExA(k.get(), "zvk1A2B.bat", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(std::string(buf, size), gbk);
  const DWORD d = 5;
  ASSERT_EQ(RegSetValueExA(k.get(), "d", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&d), 4), ERROR_SUCCESS);
  DWORD got = 0;
  size = 4;
  ASSERT_EQ(RegQueryValueExA(k.get(), "d", nullptr, &type, reinterpret_cast<BYTE*>(&got), &size), ERROR_SUCCESS);
  EXPECT_EQ(got, 5u);
}

}  // namespace
