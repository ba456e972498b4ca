#include "platform/linux/registry/reg_file.h"
#include "platform/linux/core/errors.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "platform/linux/machine/machine.h"
#include "platform/linux/registry/registry_store.h"
#include "platform/linux/registry/registry_views.h"
#include "platform/registry.h"
#include "text/codepage.h"
#include "text/crt.h"

namespace win::backend {
namespace fs = std::filesystem;
namespace {

using reg::Path;

constexpr std::u16string_view kHeader5 = u"Windows Registry Editor Version 5.00";
constexpr std::u16string_view kHeader4 = u"REGEDIT4";

// The physical path of a key named in .reg text, and the root spelled as regedit spells it.
bool PhysicalKey(std::u16string_view name, Path& physical, std::u16string& root) {
  Path parts;
  if (!reg::SplitKeyPath(name, parts) || parts.empty()) return false;
  const std::u16string head = parts.front();
  parts.erase(parts.begin());
  const std::u16string sid = text::Utf8ToUtf16(Machine::Current()->Config().userSid);
  auto is = [&](std::u16string_view a, std::u16string_view b) {
    return text::EqualsNoCase(head, a) || text::EqualsNoCase(head, b);
  };
  if (is(u"HKEY_LOCAL_MACHINE", u"HKLM")) {
    root = u"HKEY_LOCAL_MACHINE";
    physical = {reg::kMachineHive};
  } else if (is(u"HKEY_USERS", u"HKU")) {
    root = u"HKEY_USERS";
    physical = {reg::kUsersHive};
  } else if (is(u"HKEY_CURRENT_USER", u"HKCU")) {
    root = u"HKEY_CURRENT_USER";
    physical = {reg::kUsersHive, sid};
  } else if (is(u"HKEY_CLASSES_ROOT", u"HKCR")) {
    root = u"HKEY_CLASSES_ROOT";
    physical = reg::MachineClassesPath({});
  } else if (is(u"HKEY_CURRENT_CONFIG", u"HKCC")) {
    root = u"HKEY_CURRENT_CONFIG";
    physical = {reg::kMachineHive, u"SYSTEM", u"CurrentControlSet", u"Hardware Profiles", u"Current"};
  } else {
    return false;
  }
  physical.insert(physical.end(), parts.begin(), parts.end());
  for (const auto& p : parts) root += u"\\" + p;
  return true;
}

std::u16string Decode(const std::string& bytes, bool& ok) {
  ok = true;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    std::u16string out((bytes.size() - 2) / 2, u'\0');
    for (size_t i = 0; i < out.size(); ++i) {
      out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 + 2 * i]) |
                                     (static_cast<unsigned char>(bytes[3 + 2 * i]) << 8));
    }
    ok = bytes.size() % 2 == 0;
    return out;
  }
  std::string_view body = bytes;
  if (body.size() >= 3 && body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
  auto strict = text::Utf8ToUtf16Strict(body);
  if (!strict) {
    ok = false;
    return {};
  }
  return *strict;
}

struct Op {
  enum Kind { kCreateKey, kDeleteKey, kSetValue, kDeleteValue } kind;
  Path key;
  std::u16string name;
  DWORD type = 0;
  std::vector<BYTE> data;
};

class Parser {
 public:
  Parser(std::u16string_view text, std::string source) : text_(text), source_(std::move(source)) {}

  bool Run(std::vector<Op>& ops, std::string& error) {
    SplitLines();
    size_t i = 0;
    while (i < lines_.size() && Trim(lines_[i]).empty()) ++i;
    if (i == lines_.size() || (Trim(lines_[i]) != kHeader5 && Trim(lines_[i]) != kHeader4)) {
      return Fail(i, "the first line is not \"Windows Registry Editor Version 5.00\" nor \"REGEDIT4\"", error);
    }
    bool haveKey = false;
    Path key;
    for (++i; i < lines_.size(); ++i) {
      const size_t lineNo = i;
      std::u16string line(TrimLeft(lines_[i]));
      while (!line.empty() && (line.back() == u' ' || line.back() == u'\t')) line.pop_back();
      if (line.empty() || line.front() == u';') continue;
      if (line.front() == u'[') {
        if (line.back() != u']') return Fail(lineNo, "a key line must end with ']'", error);
        std::u16string_view name(line);
        name = name.substr(1, name.size() - 2);
        const bool remove = !name.empty() && name.front() == u'-';
        if (remove) name.remove_prefix(1);
        std::u16string root;
        if (!PhysicalKey(name, key, root)) return Fail(lineNo, "unknown root key or bad key path", error);
        if (key.size() <= 1 && remove) return Fail(lineNo, "a hive cannot be deleted", error);
        ops.push_back(Op{remove ? Op::kDeleteKey : Op::kCreateKey, key, {}, 0, {}});
        haveKey = !remove;
        continue;
      }
      // A value line; hex data may continue over lines that end with a backslash.
      while (!line.empty() && line.back() == u'\\' && IsHexData(line) && i + 1 < lines_.size()) {
        line.pop_back();
        line += TrimLeft(lines_[++i]);
        while (!line.empty() && (line.back() == u' ' || line.back() == u'\t')) line.pop_back();
      }
      if (!haveKey) return Fail(lineNo, "a value line before any key line", error);
      Op op{Op::kSetValue, key, {}, 0, {}};
      size_t pos = 0;
      if (line[0] == u'@') {
        pos = 1;
      } else if (line[0] == u'"') {
        if (!ParseQuoted(line, pos, op.name)) return Fail(lineNo, "the value name has no closing quote", error);
      } else {
        return Fail(lineNo, "expected a key in [brackets], a \"name\"= or @= line", error);
      }
      if (pos >= line.size() || line[pos] != u'=') return Fail(lineNo, "expected '=' after the value name", error);
      std::u16string_view data = std::u16string_view(line).substr(pos + 1);
      std::string why;
      if (data == u"-") {
        op.kind = Op::kDeleteValue;
      } else if (!ParseData(data, op, why)) {
        return Fail(lineNo, why.c_str(), error);
      }
      ops.push_back(std::move(op));
    }
    return true;
  }

 private:
  static std::u16string_view TrimLeft(std::u16string_view s) {
    while (!s.empty() && (s.front() == u' ' || s.front() == u'\t')) s.remove_prefix(1);
    return s;
  }
  static std::u16string_view Trim(std::u16string_view s) {
    s = TrimLeft(s);
    while (!s.empty() && (s.back() == u' ' || s.back() == u'\t')) s.remove_suffix(1);
    return s;
  }

  static bool IsHexData(std::u16string_view line) {
    const size_t eq = line.find(u"=hex");
    return eq != std::u16string_view::npos;
  }

  void SplitLines() {
    size_t start = 0;
    while (start <= text_.size()) {
      size_t end = text_.find(u'\n', start);
      if (end == std::u16string_view::npos) end = text_.size();
      std::u16string_view line = text_.substr(start, end - start);
      if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
      lines_.push_back(line);
      start = end + 1;
    }
  }

  bool Fail(size_t line, const char* what, std::string& error) const {
    error = source_ + ":" + std::to_string(line + 1) + ": " + what;
    return false;
  }

  // A quoted string with regedit's escapes (\\ and \"); pos ends after the closing quote.
  static bool ParseQuoted(std::u16string_view s, size_t& pos, std::u16string& out) {
    out.clear();
    size_t i = pos + 1;
    while (i < s.size()) {
      const char16_t c = s[i];
      if (c == u'\\' && i + 1 < s.size() && (s[i + 1] == u'\\' || s[i + 1] == u'"')) {
        out += s[i + 1];
        i += 2;
      } else if (c == u'"') {
        pos = i + 1;
        return true;
      } else {
        out += c;
        ++i;
      }
    }
    return false;
  }

  static int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
  }

  static bool ParseData(std::u16string_view data, Op& op, std::string& why) {
    if (!data.empty() && data[0] == u'"') {
      size_t pos = 0;
      std::u16string s;
      if (!ParseQuoted(data, pos, s) || pos != data.size()) {
        why = "a string value must be one quoted text";
        return false;
      }
      op.type = REG_SZ;
      for (char16_t c : s) {
        op.data.push_back(static_cast<BYTE>(c & 0xFF));
        op.data.push_back(static_cast<BYTE>(c >> 8));
      }
      op.data.insert(op.data.end(), {0, 0});
      return true;
    }
    if (data.substr(0, 6) == u"dword:") {
      const std::u16string_view digits = data.substr(6);
      if (digits.empty() || digits.size() > 8) {
        why = "dword: takes one to eight hexadecimal digits";
        return false;
      }
      DWORD v = 0;
      for (char16_t c : digits) {
        const int d = HexDigit(c);
        if (d < 0) {
          why = "dword: takes one to eight hexadecimal digits";
          return false;
        }
        v = (v << 4) | static_cast<DWORD>(d);
      }
      op.type = REG_DWORD;
      for (int k = 0; k < 4; ++k) op.data.push_back(static_cast<BYTE>(v >> (8 * k)));
      return true;
    }
    std::u16string_view bytes;
    if (data.substr(0, 4) == u"hex:") {
      op.type = REG_BINARY;
      bytes = data.substr(4);
    } else if (data.substr(0, 4) == u"hex(") {
      const size_t close = data.find(u"):");
      if (close == std::u16string_view::npos || close == 4 || close > 12) {
        why = "hex(type): needs a hexadecimal type number";
        return false;
      }
      DWORD type = 0;
      for (char16_t c : data.substr(4, close - 4)) {
        const int d = HexDigit(c);
        if (d < 0) {
          why = "hex(type): needs a hexadecimal type number";
          return false;
        }
        type = (type << 4) | static_cast<DWORD>(d);
      }
      op.type = type;
      bytes = data.substr(close + 2);
    } else {
      why = "unknown data form (expected \"text\", dword:, hex: or hex(type):)";
      return false;
    }
    size_t i = 0;
    while (i < bytes.size()) {
      while (i < bytes.size() && (bytes[i] == u' ' || bytes[i] == u'\t')) ++i;
      if (i >= bytes.size()) break;
      const int hi = HexDigit(bytes[i]);
      const int lo = i + 1 < bytes.size() ? HexDigit(bytes[i + 1]) : -1;
      if (hi < 0 || lo < 0) {
        why = "hex data must be two-digit bytes separated by commas";
        return false;
      }
      op.data.push_back(static_cast<BYTE>((hi << 4) | lo));
      i += 2;
      while (i < bytes.size() && (bytes[i] == u' ' || bytes[i] == u'\t')) ++i;
      if (i < bytes.size()) {
        if (bytes[i] != u',') {
          why = "hex data must be two-digit bytes separated by commas";
          return false;
        }
        ++i;
      }
    }
    return true;
  }

  std::u16string_view text_;
  std::string source_;
  std::vector<std::u16string_view> lines_;
};

LONG Apply(reg::Store& store, const std::vector<Op>& ops, RegImportCounts& counts) {
  for (const Op& op : ops) {
    LONG r = ERROR_SUCCESS;
    reg::KeyId id = reg::kNoKey;
    bool created = false;
    switch (op.kind) {
      case Op::kCreateKey:
        r = store.Create(reg::kNoKey, op.key, false, id, created);
        if (created) ++counts.keys;
        break;
      case Op::kDeleteKey:
        r = store.Lookup(reg::kNoKey, op.key, id);
        if (r == ERROR_SUCCESS) {
          r = store.DeleteTree(id, false);
          ++counts.deletions;
        } else if (r == ERROR_FILE_NOT_FOUND) {
          r = ERROR_SUCCESS;
        }
        break;
      case Op::kSetValue:
        r = store.Create(reg::kNoKey, op.key, false, id, created);
        if (r == ERROR_SUCCESS) r = store.SetValue(id, op.name, op.type, op.data.data(), op.data.size());
        ++counts.values;
        break;
      case Op::kDeleteValue:
        r = store.Lookup(reg::kNoKey, op.key, id);
        if (r == ERROR_SUCCESS) {
          r = store.DeleteValue(id, op.name);
          if (r == ERROR_SUCCESS) ++counts.deletions;
        }
        if (r == ERROR_FILE_NOT_FOUND) r = ERROR_SUCCESS;
        break;
    }
    if (r != ERROR_SUCCESS) return r;
  }
  return ERROR_SUCCESS;
}

std::u16string Quote(std::u16string_view s) {
  std::u16string out = u"\"";
  for (char16_t c : s) {
    if (c == u'\\' || c == u'"') out += u'\\';
    out += c;
  }
  return out + u"\"";
}

// Whether REG_SZ bytes read back identically from the quoted form.
bool PlainString(const std::vector<BYTE>& data, std::u16string& out) {
  if (data.size() < 2 || data.size() % 2) return false;
  out.clear();
  for (size_t i = 0; i + 2 < data.size(); i += 2) {
    const char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (c == 0 || c == u'\r' || c == u'\n') return false;
    out += c;
  }
  return data[data.size() - 2] == 0 && data[data.size() - 1] == 0;
}

void AppendValue(std::u16string& out, const reg::Value& v) {
  std::u16string line = v.name.empty() ? std::u16string(u"@") : Quote(v.name);
  line += u'=';
  std::u16string plain;
  if (v.type == REG_SZ && PlainString(v.data, plain)) {
    out += line + Quote(plain) + u"\r\n";
    return;
  }
  static constexpr char16_t kDigits[] = u"0123456789abcdef";
  if (v.type == REG_DWORD && v.data.size() == 4) {
    line += u"dword:";
    for (int i = 3; i >= 0; --i) {
      line += kDigits[v.data[static_cast<size_t>(i)] >> 4];
      line += kDigits[v.data[static_cast<size_t>(i)] & 0xF];
    }
    out += line + u"\r\n";
    return;
  }
  if (v.type == REG_BINARY) {
    line += u"hex:";
  } else {
    std::u16string type;
    for (DWORD t = v.type; t || type.empty(); t >>= 4) type.insert(type.begin(), kDigits[t & 0xF]);
    line += u"hex(" + type + u"):";
  }
  size_t column = line.size();
  for (size_t i = 0; i < v.data.size(); ++i) {
    line += kDigits[v.data[i] >> 4];
    line += kDigits[v.data[i] & 0xF];
    column += 2;
    if (i + 1 < v.data.size()) {
      line += u',';
      ++column;
      // regedit keeps lines within 80 columns, continuing with a backslash.
      if (column > 76) {
        line += u"\\\r\n  ";
        column = 2;
      }
    }
  }
  out += line + u"\r\n";
}

LONG ExportKey(reg::Store& store, reg::KeyId id, const std::u16string& name, std::u16string& out) {
  out += u"[" + name + u"]\r\n";
  std::vector<reg::Value> values;
  LONG r = ERROR_SUCCESS;
  RETURN_ON_ERROR(store.Values(id, values));
  for (const auto& v : values) AppendValue(out, v);
  out += u"\r\n";
  std::vector<std::u16string> names;
  std::vector<reg::KeyId> ids;
  r = store.SubKeys(id, names);
  if (r == ERROR_SUCCESS) r = store.SubKeyIds(id, ids);
  if (r != ERROR_SUCCESS) return r;
  for (size_t i = 0; i < ids.size() && i < names.size(); ++i) {
    RETURN_ON_ERROR(ExportKey(store, ids[i], name + u"\\" + names[i], out));
  }
  return ERROR_SUCCESS;
}

}  // namespace

bool ImportRegText(std::u16string_view text, const std::string& source, std::string& error, RegImportCounts* counts) {
  auto store = reg::Store::ForCurrentMachine(&error);
  if (!store) return false;
  std::vector<Op> ops;
  Parser parser(text, source);
  if (!parser.Run(ops, error)) return false;
  RegImportCounts local;
  const LONG r = store->Write([&] { return Apply(*store, ops, local); });
  if (r != ERROR_SUCCESS) {
    error = source + ": the registry refused the import (error " + std::to_string(r) + ")" +
            (store->LastError().empty() ? "" : ": " + store->LastError());
    return false;
  }
  if (counts) *counts = local;
  return true;
}

bool ImportRegFile(const fs::path& file, std::string& error, RegImportCounts* counts) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = file.string() + ": cannot be read";
    return false;
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  bool ok = false;
  const std::u16string text = Decode(bytes, ok);
  if (!ok) {
    error = file.string() + ": neither UTF-16LE with a byte-order mark nor valid UTF-8";
    return false;
  }
  return ImportRegText(text, file.string(), error, counts);
}

std::optional<std::u16string> ExportRegText(const std::u16string& key, std::string& error) {
  auto store = reg::Store::ForCurrentMachine(&error);
  if (!store) return std::nullopt;
  Path physical;
  std::u16string name;
  if (!PhysicalKey(key, physical, name)) {
    error = text::Utf16ToUtf8(key) + ": unknown root key or bad key path";
    return std::nullopt;
  }
  reg::KeyId id = reg::kNoKey;
  LONG r = store->Lookup(reg::kNoKey, physical, id);
  if (r != ERROR_SUCCESS) {
    error = text::Utf16ToUtf8(key) + (r == ERROR_FILE_NOT_FOUND ? ": no such key" : ": cannot be read");
    return std::nullopt;
  }
  std::u16string out = std::u16string(kHeader5) + u"\r\n\r\n";
  r = store->Read([&] { return ExportKey(*store, id, name, out); });  // one consistent picture
  if (r != ERROR_SUCCESS) {
    error = text::Utf16ToUtf8(key) + ": cannot be read (error " + std::to_string(r) + ")";
    return std::nullopt;
  }
  return out;
}

bool ExportRegFile(const std::u16string& key, const fs::path& file, std::string& error) {
  auto body = ExportRegText(key, error);
  if (!body) return false;
  std::string bytes = "\xFF\xFE";
  for (char16_t c : *body) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    error = file.string() + ": cannot be written";
    return false;
  }
  return true;
}

}  // namespace win::backend
