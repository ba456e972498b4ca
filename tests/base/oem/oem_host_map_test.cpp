#include "base/oem/oem_host_map.h"

#include <gtest/gtest.h>

#include "base/cipher/string_cipher.h"
#include "platform/registry.h"
#include "tests/support/temp_machine.h"
#include "text/codepage.h"

namespace {

using testing_support::TempMachine;

constexpr char16_t kAppPaths[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\orvywp.exe";

class OemHosts : public ::testing::Test {
 protected:
  static std::u16string Encrypt(const std::u16string& plain) {
    return EncryptStringW(plain, text::Utf8ToUtf16(kOemKey));
  }

  static void Set(const std::u16string& path, const std::u16string& name, win::DWORD type, const void* data,
                  win::DWORD bytes, win::REGSAM view = win::KEY_WOW64_32KEY) {
    win::HKEY key = nullptr;
    ASSERT_EQ(win::RegCreateKeyExW(win::HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, win::KEY_ALL_ACCESS | view,
                                   nullptr, &key, nullptr),
              win::ERROR_SUCCESS);
    EXPECT_EQ(win::RegSetValueExW(key, name.c_str(), 0, type, static_cast<const win::BYTE*>(data), bytes),
              win::ERROR_SUCCESS);
    win::RegCloseKey(key);
  }
  static void SetText(const std::u16string& path, const std::u16string& name, const std::u16string& value,
                      win::REGSAM view = win::KEY_WOW64_32KEY) {
    Set(path, name, win::REG_SZ, value.c_str(), static_cast<win::DWORD>((value.size() + 1) * 2), view);
  }
  static void Redirect(const std::u16string& name, const std::u16string& host) {
    SetText(std::u16string(kAppPaths) + u"\\oemconfig", Encrypt(name), Encrypt(host));
  }

  TempMachine machine_;
};

TEST_F(OemHosts, RedirectsTheHostOfMappedNames) {
  SetText(kAppPaths, u"oem_f", u"1");
  Redirect(u"statis", u"first.oem.example");
  Redirect(u"api", u"api.oem.example");
  Redirect(u"statis", u"stat.oem.example");  // a later value of the same name wins
  const std::u16string list = std::u16string(kAppPaths) + u"\\oemconfig";
  // Values that must be passed over: not text, not decryptable, text without its terminator.
  const win::DWORD number = 7;
  Set(list, Encrypt(u"dword"), win::REG_DWORD, &number, sizeof number);
  SetText(list, u"not-base64!", Encrypt(u"bad.example"));
  const std::u16string cut = Encrypt(u"cut.example");
  Set(list, Encrypt(u"cut"), win::REG_SZ, cut.c_str(), static_cast<win::DWORD>(cut.size() * 2));

  OemHostMap map;
  map.Init(u"orvywp");
  ASSERT_TRUE(map.Enabled());
  EXPECT_EQ(map.Hosts(),
            (std::map<std::u16string, std::u16string>{{u"api", u"api.oem.example"}, {u"statis", u"stat.oem.example"}}));

  struct Case {
    const char16_t* name;
    const char16_t* url;
    const char16_t* expected;
  };
  const Case cases[] = {
      {u"statis", u"http://stat.orvy.example:8080/dot?type=1", u"http://stat.oem.example:8080/dot?type=1"},
      {u"api", u"https://api.orvy.example", u"https://api.oem.example"},
      {u"statis", u"http://h.example/x?back=h.example", u"http://stat.oem.example/x?back=stat.oem.example"},
      {u"unknown", u"http://stat.orvy.example/dot", u"http://stat.orvy.example/dot"},
      {u"statis", u"stat.orvy.example/dot", u"stat.orvy.example/dot"},  // no "://"
      {u"statis", u"://stat.orvy.example/", u"://stat.orvy.example/"},  // "://" at the start
      {u"statis", u"http:///dot", u"http:///dot"},                      // no host at all
      {u"statis", u"http://:80/dot", u"http://:80/dot"},
  };
  for (const auto& c : cases) EXPECT_EQ(map.Rewrite(c.name, c.url), c.expected) << std::u16string(c.url).size();
}

TEST_F(OemHosts, StaysOffUnlessSwitchedOnForThisProduct) {
  Redirect(u"statis", u"stat.oem.example");
  const std::u16string url = u"http://stat.orvy.example/dot";
  struct Case {
    const char* what;
    const char16_t* code;
    const char16_t* flag;  // null: no "oem_f" value
    win::REGSAM view;
    bool enabled;
  };
  const Case cases[] = {
      {"switched on", u"orvywp", u"1", win::KEY_WOW64_32KEY, true},
      {"no flag", u"orvywp", nullptr, win::KEY_WOW64_32KEY, false},
      {"flag 0", u"orvywp", u"0", win::KEY_WOW64_32KEY, false},
      {"flag of another text", u"orvywp", u"1 ", win::KEY_WOW64_32KEY, false},
      // App Paths is one key for both views, so the 64-bit program's flag counts too.
      {"flag written by a 64-bit program", u"orvywp", u"1", win::KEY_WOW64_64KEY, true},
      {"another product", u"Orvywp", u"1", win::KEY_WOW64_32KEY, false},
  };
  for (const auto& c : cases) {
    for (win::REGSAM view : {win::KEY_WOW64_32KEY, win::KEY_WOW64_64KEY}) {
      win::HKEY key = nullptr;
      if (win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, kAppPaths, 0, win::KEY_ALL_ACCESS | view, &key) == 0) {
        win::RegDeleteValueW(key, u"oem_f");
        win::RegCloseKey(key);
      }
    }
    if (c.flag) SetText(kAppPaths, u"oem_f", c.flag, c.view);
    OemHostMap map;
    map.Init(c.code);
    EXPECT_EQ(map.Enabled(), c.enabled) << c.what;
    EXPECT_EQ(map.Hosts().empty(), !c.enabled) << c.what;
    EXPECT_EQ(map.Rewrite(u"statis", url), c.enabled ? u"http://stat.oem.example/dot" : url) << c.what;
  }
}

TEST_F(OemHosts, ListKeyDeletedWhileReadEndsTheList) {
  Redirect(u"api", u"api.oem.example");
  const std::u16string list = std::u16string(kAppPaths) + u"\\oemconfig";
  win::HKEY key = nullptr;
  ASSERT_EQ(win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, list.c_str(), 0, win::KEY_READ | win::KEY_WOW64_32KEY, &key),
            win::ERROR_SUCCESS);
  EXPECT_EQ(OemHostMap::ReadHostList(key).size(), 1u);
  ASSERT_EQ(win::RegDeleteTreeW(win::HKEY_LOCAL_MACHINE, std::u16string(kAppPaths).c_str()), win::ERROR_SUCCESS);
  // Every index now answers ERROR_KEY_DELETED; the read must stop rather than count on forever.
  EXPECT_TRUE(OemHostMap::ReadHostList(key).empty());
  win::RegCloseKey(key);
}

}  // namespace
