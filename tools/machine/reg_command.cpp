// machine reg query|set|delete|import|export
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/linux/registry/reg_file.h"
#include "platform/linux/registry/registry_backend.h"
#include "platform/registry.h"
#include "text/codepage.h"
#include "tools/machine/tool.h"
#include "tools/machine/value_text.h"

namespace machine_tool {
namespace {

struct Options {
  std::vector<std::string> positional;
  bool defaultValue = false;  // /ve
  bool recursive = false;     // /s
  bool noTerminator = false;
  win::REGSAM view = win::KEY_WOW64_64KEY;
};

bool ParseOptions(const Args& args, Options& out) {
  for (const auto& a : args) {
    if (a == "/ve")
      out.defaultValue = true;
    else if (a == "/s")
      out.recursive = true;
    else if (a == "/reg:32" || a == "--32")
      out.view = win::KEY_WOW64_32KEY;
    else if (a == "/reg:64" || a == "--64")
      out.view = win::KEY_WOW64_64KEY;
    else if (a == "--no-terminator")
      out.noTerminator = true;
    else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      Fail("reg: unknown option \"" + a + "\"");
      return false;
    } else {
      out.positional.push_back(a);
    }
  }
  return true;
}

// Splits "HKLM\x\y" into a root and the rest; prints why not.
bool ParseKey(const std::string& key, win::HKEY& root, std::u16string& rest) {
  if (!win::backend::ParseRegistryRoot(text::Utf8ToUtf16(key), root, rest)) {
    Fail("reg: \"" + key + "\" does not start with HKLM, HKCU, HKU, HKCR or HKCC");
    return false;
  }
  while (!rest.empty() && rest.back() == u'\\') rest.pop_back();
  return true;
}

std::string ErrorText(win::LSTATUS r) {
  switch (r) {
    case win::ERROR_FILE_NOT_FOUND: return "not found";
    case win::ERROR_ACCESS_DENIED: return "access denied";
    case win::ERROR_BADDB: return "the registry database cannot be used";
    case win::ERROR_BAD_PATHNAME: return "bad key path";
    default: return "error " + std::to_string(r);
  }
}

struct KeyHandle {
  win::HKEY h = nullptr;
  ~KeyHandle() {
    if (h) win::RegCloseKey(h);
  }
};

int ShowKey(win::HKEY key, const std::string& name, bool recursive) {
  std::printf("%s\n", name.c_str());
  for (win::DWORD i = 0;; ++i) {
    std::vector<char16_t> valueName(16384);
    win::DWORD chars = static_cast<win::DWORD>(valueName.size());
    win::DWORD type = 0, size = 0;
    if (win::RegEnumValueW(key, i, valueName.data(), &chars, nullptr, &type, nullptr, &size) != win::ERROR_SUCCESS) {
      break;
    }
    std::vector<std::uint8_t> data(size);
    chars = static_cast<win::DWORD>(valueName.size());
    if (win::RegEnumValueW(key, i, valueName.data(), &chars, nullptr, &type, data.data(), &size) !=
        win::ERROR_SUCCESS) {
      break;
    }
    data.resize(size);
    const std::string shown = chars ? text::Utf16ToUtf8(std::u16string(valueName.data(), chars)) : "(Default)";
    std::printf("    %s    %s    %s\n", shown.c_str(), TypeName(type).c_str(), ShowData(type, data).c_str());
  }
  std::printf("\n");
  for (win::DWORD i = 0;; ++i) {
    char16_t sub[256];
    win::DWORD chars = 256;
    if (win::RegEnumKeyExW(key, i, sub, &chars, nullptr, nullptr, nullptr, nullptr) != win::ERROR_SUCCESS) break;
    const std::string child = name + "\\" + text::Utf16ToUtf8(std::u16string(sub, chars));
    if (!recursive) {
      std::printf("%s\n", child.c_str());
      continue;
    }
    KeyHandle h;
    if (win::RegOpenKeyExW(key, std::u16string(sub, chars).c_str(), 0, win::KEY_READ, &h.h) == win::ERROR_SUCCESS) {
      ShowKey(h.h, child, true);
    }
  }
  return 0;
}

int Query(const Options& o) {
  if (o.positional.empty() || o.positional.size() > 2 || (o.defaultValue && o.positional.size() > 1)) {
    Fail("reg query <key> [<value> | /ve] [/s]");
    return 2;
  }
  win::HKEY root{};
  std::u16string rest;
  if (!ParseKey(o.positional[0], root, rest)) return 2;
  KeyHandle key;
  win::LSTATUS r = win::RegOpenKeyExW(root, rest.c_str(), 0, win::KEY_READ | o.view, &key.h);
  if (r != win::ERROR_SUCCESS) {
    Fail("reg query: " + o.positional[0] + ": " + ErrorText(r));
    return 1;
  }
  if (o.positional.size() == 2 || o.defaultValue) {
    const std::u16string name = o.defaultValue ? u"" : text::Utf8ToUtf16(o.positional[1]);
    win::DWORD type = 0, size = 0;
    r = win::RegQueryValueExW(key.h, name.c_str(), nullptr, &type, nullptr, &size);
    std::vector<std::uint8_t> data(size);
    if (r == win::ERROR_SUCCESS) r = win::RegQueryValueExW(key.h, name.c_str(), nullptr, &type, data.data(), &size);
    if (r != win::ERROR_SUCCESS) {
      Fail("reg query: " + o.positional[0] + ": value \"" + text::Utf16ToUtf8(name) + "\": " + ErrorText(r));
      return 1;
    }
    data.resize(size);
    std::printf("%s\n    %s    %s    %s\n", o.positional[0].c_str(),
                name.empty() ? "(Default)" : o.positional[1].c_str(), TypeName(type).c_str(),
                ShowData(type, data).c_str());
    return 0;
  }
  return ShowKey(key.h, o.positional[0], o.recursive);
}

std::vector<std::uint8_t> Utf16Le(const std::u16string& s, bool terminator) {
  std::vector<std::uint8_t> out;
  for (char16_t c : s) {
    out.push_back(static_cast<std::uint8_t>(c & 0xFF));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  if (terminator) out.insert(out.end(), {0, 0});
  return out;
}

bool ParseNumber(const std::string& s, unsigned long long max, unsigned long long& out) {
  if (s.empty() || s[0] == '-') return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtoull(s.c_str(), &end, 0);
  return errno == 0 && *end == '\0' && out <= max;
}

bool ParseHexBytes(const std::string& s, std::vector<std::uint8_t>& out) {
  std::string digits;
  for (char c : s) {
    if (c == ',' || c == ' ') continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    digits += c;
  }
  if (digits.size() % 2) return false;
  for (size_t i = 0; i < digits.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  }
  return true;
}

int Set(const Options& o) {
  // reg set <key> <name> <type> <data>... or reg set <key> /ve <type> <data>...
  const size_t typeAt = o.defaultValue ? 1 : 2;
  if (o.positional.size() < typeAt + 1) {
    Fail("reg set <key> <value> | /ve <type> <data>...");
    return 2;
  }
  win::HKEY root{};
  std::u16string rest;
  if (!ParseKey(o.positional[0], root, rest)) return 2;
  const auto type = TypeFromName(o.positional[typeAt]);
  if (!type) {
    Fail("reg set: unknown type \"" + o.positional[typeAt] + "\"");
    return 2;
  }
  const std::vector<std::string> items(o.positional.begin() + static_cast<long>(typeAt) + 1, o.positional.end());
  std::vector<std::uint8_t> data;
  bool ok = true;
  unsigned long long n = 0;
  switch (*type) {
    case win::REG_SZ:
    case win::REG_EXPAND_SZ:
      ok = items.size() <= 1;
      data = Utf16Le(text::Utf8ToUtf16(items.empty() ? "" : items[0]), !o.noTerminator);
      break;
    case win::REG_MULTI_SZ:
      for (const auto& item : items) {
        auto bytes = Utf16Le(text::Utf8ToUtf16(item), true);
        data.insert(data.end(), bytes.begin(), bytes.end());
      }
      data.insert(data.end(), {0, 0});
      break;
    case win::REG_DWORD:
    case win::REG_QWORD: {
      const bool dword = *type == win::REG_DWORD;
      ok = items.size() == 1 && ParseNumber(items[0], dword ? 0xFFFFFFFFull : ~0ull, n);
      for (int i = 0; i < (dword ? 4 : 8); ++i) data.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
      break;
    }
    default: ok = items.size() <= 1 && (items.empty() || ParseHexBytes(items[0], data)); break;
  }
  if (!ok) {
    Fail("reg set: the data does not fit the type " + TypeName(*type));
    return 2;
  }
  KeyHandle key;
  win::LSTATUS r =
      win::RegCreateKeyExW(root, rest.c_str(), 0, nullptr, 0, win::KEY_ALL_ACCESS | o.view, nullptr, &key.h, nullptr);
  const std::u16string name = o.defaultValue ? u"" : text::Utf8ToUtf16(o.positional[1]);
  if (r == win::ERROR_SUCCESS) {
    r = win::RegSetValueExW(key.h, name.c_str(), 0, *type, data.data(), static_cast<win::DWORD>(data.size()));
  }
  if (r != win::ERROR_SUCCESS) {
    Fail("reg set: " + o.positional[0] + ": " + ErrorText(r));
    return 1;
  }
  return 0;
}

int Delete(const Options& o) {
  if (o.positional.empty() || o.positional.size() > 2) {
    Fail("reg delete <key> [<value> | /ve]");
    return 2;
  }
  win::HKEY root{};
  std::u16string rest;
  if (!ParseKey(o.positional[0], root, rest)) return 2;
  win::LSTATUS r;
  if (o.positional.size() == 2 || o.defaultValue) {
    KeyHandle key;
    r = win::RegOpenKeyExW(root, rest.c_str(), 0, win::KEY_SET_VALUE | o.view, &key.h);
    if (r == win::ERROR_SUCCESS) {
      r = win::RegDeleteValueW(key.h, o.defaultValue ? u"" : text::Utf8ToUtf16(o.positional[1]).c_str());
    }
  } else {
    if (rest.empty()) {
      Fail("reg delete: a whole hive cannot be deleted");
      return 1;
    }
    // Opening the key first gives the tree the chosen view.
    KeyHandle key;
    r = win::RegOpenKeyExW(root, rest.c_str(), 0, win::KEY_ALL_ACCESS | o.view, &key.h);
    if (r == win::ERROR_SUCCESS) r = win::RegDeleteTreeW(key.h, nullptr);
    if (r == win::ERROR_SUCCESS) r = win::RegDeleteKeyExW(root, rest.c_str(), o.view, 0);
  }
  if (r != win::ERROR_SUCCESS) {
    Fail("reg delete: " + o.positional[0] + ": " + ErrorText(r));
    return 1;
  }
  return 0;
}

}  // namespace

int RegCommand(const Args& args) {
  if (args.empty()) {
    Fail("reg: query, set, delete, import or export? (machine --help)");
    return 2;
  }
  Options o;
  if (!ParseOptions(Args(args.begin() + 1, args.end()), o)) return 2;
  if (!HaveMachine()) return 1;
  const std::string& verb = args[0];
  if (verb == "query") return Query(o);
  if (verb == "set" || verb == "add") return Set(o);
  if (verb == "delete") return Delete(o);
  std::string error;
  if (verb == "import") {
    if (o.positional.size() != 1) {
      Fail("reg import <file.reg>");
      return 2;
    }
    win::backend::RegImportCounts counts;
    if (!win::backend::ImportRegFile(o.positional[0], error, &counts)) {
      Fail(error);
      return 1;
    }
    std::printf("imported %zu values, %zu new keys, %zu deletions\n", counts.values, counts.keys, counts.deletions);
    return 0;
  }
  if (verb == "export") {
    if (o.positional.size() != 2) {
      Fail("reg export <key> <file.reg>");
      return 2;
    }
    if (!win::backend::ExportRegFile(text::Utf8ToUtf16(o.positional[0]), o.positional[1], error)) {
      Fail(error);
      return 1;
    }
    return 0;
  }
  Fail("reg: unknown verb \"" + verb + "\"");
  return 2;
}

}  // namespace machine_tool
