#include "config/xml_text.h"

#include "text/codepage.h"
#include "text/crt.h"

namespace config_xml {
namespace {

bool IsXmlChar(char32_t c) {
  if (c < 0x20) return c == 0x09 || c == 0x0A || c == 0x0D;
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  return c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
}

// Checks UTF-16 code units and re-encodes them as UTF-8.
std::optional<std::string> FromUtf16(std::span<const std::uint8_t> bytes, bool bigEndian, std::u16string& why) {
  if (bytes.size() % 2 != 0) {
    why = u"UTF-16 text with an odd number of bytes";
    return std::nullopt;
  }
  std::u16string units;
  units.reserve(bytes.size() / 2);
  for (size_t i = 0; i < bytes.size(); i += 2) {
    const unsigned hi = bigEndian ? bytes[i] : bytes[i + 1];
    const unsigned lo = bigEndian ? bytes[i + 1] : bytes[i];
    units.push_back(static_cast<char16_t>((hi << 8) | lo));
  }
  for (size_t i = 0; i < units.size(); ++i) {
    const char16_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) {
        why = u"UTF-16 text with an unpaired surrogate";
        return std::nullopt;
      }
      ++i;
      continue;
    }
    if (!IsXmlChar(c)) {
      why = (c >= 0xDC00 && c <= 0xDFFF) ? u"UTF-16 text with an unpaired surrogate"
                                         : u"a character that XML does not allow";
      return std::nullopt;
    }
  }
  return text::Utf16ToUtf8(units);
}

std::optional<std::string> FromUtf8(std::span<const std::uint8_t> bytes, std::u16string& why) {
  std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::optional<std::u16string> units = text::Utf8ToUtf16Strict(raw);
  if (!units) {
    why = u"text that is not valid UTF-8";
    return std::nullopt;
  }
  for (size_t i = 0; i < units->size(); ++i) {
    const char16_t c = (*units)[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      ++i;
      continue;
    }
    if (!IsXmlChar(c)) {
      why = u"a character that XML does not allow";
      return std::nullopt;
    }
  }
  return std::string(raw);
}

}  // namespace

std::optional<std::string> DecodeXmlBytes(std::span<const std::uint8_t> bytes, std::u16string& why) {
  const size_t n = bytes.size();
  if (n >= 4 && ((bytes[0] == 0 && bytes[1] == 0) || (bytes[2] == 0 && bytes[3] == 0 && bytes[0] == 0xFF))) {
    why = u"UTF-32 text is not supported";
    return std::nullopt;
  }
  if (n >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) return FromUtf16(bytes.subspan(2), false, why);
  if (n >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) return FromUtf16(bytes.subspan(2), true, why);
  if (n >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) return FromUtf8(bytes.subspan(3), why);
  // No mark: a first "<" tells the byte order of UTF-16.
  if (n >= 2 && bytes[0] == '<' && bytes[1] == 0) return FromUtf16(bytes, false, why);
  if (n >= 2 && bytes[0] == 0 && bytes[1] == '<') return FromUtf16(bytes, true, why);
  return FromUtf8(bytes, why);
}

int ParseAttributeInt(std::u16string_view text) {
  size_t start = 0;
  while (start < text.size() && (text[start] == u' ' || text[start] == u'\t')) ++start;
  const std::u16string_view rest = text.substr(start);
  if (rest.empty()) return 0;
  if (rest.size() >= 3 && rest.size() <= 10 && rest[0] == u'0' && (rest[1] == u'x' || rest[1] == u'X')) {
    std::uint32_t value = 0;
    for (size_t i = 2; i < rest.size(); ++i) {
      const char16_t c = rest[i];
      unsigned digit;
      if (c >= u'0' && c <= u'9') {
        digit = c - u'0';
      } else if (c >= u'a' && c <= u'f') {
        digit = c - u'a' + 10;
      } else if (c >= u'A' && c <= u'F') {
        digit = c - u'A' + 10;
      } else {
        break;
      }
      value = value * 16 + digit;
    }
    return static_cast<int>(value);
  }
  return text::WToI(rest);
}

}  // namespace config_xml
