#include "tools/machine/value_text.h"

#include <cstdio>

#include "platform/registry.h"
#include "text/codepage.h"
#include "text/crt.h"

namespace machine_tool {
namespace {

const struct {
  std::uint32_t type;
  const char* name;
} kTypes[] = {
    {win::REG_NONE, "REG_NONE"},           {win::REG_SZ, "REG_SZ"},
    {win::REG_EXPAND_SZ, "REG_EXPAND_SZ"}, {win::REG_BINARY, "REG_BINARY"},
    {win::REG_DWORD, "REG_DWORD"},         {win::REG_DWORD_BIG_ENDIAN, "REG_DWORD_BIG_ENDIAN"},
    {win::REG_LINK, "REG_LINK"},           {win::REG_MULTI_SZ, "REG_MULTI_SZ"},
    {win::REG_QWORD, "REG_QWORD"},
};

std::string Hex(const std::vector<std::uint8_t>& data, const char* digits, const char* separator) {
  std::string out;
  for (size_t i = 0; i < data.size(); ++i) {
    if (i && separator) out += separator;
    out += digits[data[i] >> 4];
    out += digits[data[i] & 0xF];
  }
  return out;
}

std::uint64_t Little(const std::vector<std::uint8_t>& data) {
  std::uint64_t v = 0;
  for (size_t i = data.size(); i-- > 0;) v = (v << 8) | data[i];
  return v;
}

}  // namespace

std::string TypeName(std::uint32_t type) {
  for (const auto& t : kTypes) {
    if (t.type == type) return t.name;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "REG_0x%X", type);
  return buf;
}

std::optional<std::uint32_t> TypeFromName(const std::string& name) {
  const std::u16string wanted = text::Utf8ToUtf16(name);
  for (const auto& t : kTypes) {
    if (text::EqualsNoCase(wanted, text::Utf8ToUtf16(t.name))) return t.type;
  }
  return std::nullopt;
}

std::u16string Units(const std::vector<std::uint8_t>& data) {
  std::u16string s(data.size() / 2, u'\0');
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  return s;
}

std::string ShowData(std::uint32_t type, const std::vector<std::uint8_t>& data) {
  char buf[32];
  switch (type) {
    case win::REG_SZ:
    case win::REG_EXPAND_SZ: {
      std::u16string s = Units(data);
      const size_t nul = s.find(u'\0');
      if (nul != std::u16string::npos) s.resize(nul);
      return text::Utf16ToUtf8(s);
    }
    case win::REG_MULTI_SZ: {
      std::u16string s = Units(data);
      while (!s.empty() && s.back() == u'\0') s.pop_back();
      std::string out;
      size_t start = 0;
      for (bool first = true;; first = false) {
        const size_t end = s.find(u'\0', start);
        if (!first) out += "\\0";
        out += text::Utf16ToUtf8(s.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start));
        if (end == std::u16string::npos) break;
        start = end + 1;
      }
      return out;
    }
    case win::REG_DWORD:
    case win::REG_QWORD:
      if (data.size() == (type == win::REG_DWORD ? 4u : 8u)) {
        std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(Little(data)));
        return buf;
      }
      break;
    default: break;
  }
  return Hex(data, "0123456789ABCDEF", nullptr);
}

std::string ExactData(std::uint32_t type, const std::vector<std::uint8_t>& data) {
  if ((type == win::REG_SZ || type == win::REG_EXPAND_SZ || type == win::REG_MULTI_SZ) && data.size() % 2 == 0) {
    std::string out = "\"";
    char buf[16];
    for (char16_t c : Units(data)) {
      if (c == u'\\')
        out += "\\\\";
      else if (c == u'"')
        out += "\\\"";
      else if (c == 0)
        out += "\\0";
      else if (c < 0x20 || c == 0x7F) {
        std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned>(c));
        out += buf;
      } else if (c >= 0xD800 && c <= 0xDFFF) {
        std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));  // exact even when unpaired
        out += buf;
      } else {
        out += text::Utf16ToUtf8(std::u16string(1, c));
      }
    }
    return out + "\"";
  }
  if (type == win::REG_DWORD && data.size() == 4) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "dword:0x%08llx", static_cast<unsigned long long>(Little(data)));
    return buf;
  }
  return "hex:" + Hex(data, "0123456789abcdef", ",");
}

}  // namespace machine_tool
