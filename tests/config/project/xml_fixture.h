#pragma once
// Documents for the configuration tests, held as UTF-16 files the way the installer writes them.
#include <cstdint>
#include <string>
#include <vector>

#include "config/xml_archive.h"

namespace config_test {

inline std::vector<std::uint8_t> Utf16File(const std::u16string& text) {
  std::vector<std::uint8_t> bytes = {0xFF, 0xFE};
  for (char16_t c : text) {
    bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return bytes;
}

inline std::u16string Document(const std::u16string& body) {
  return u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\r\n" + body + u"\r\n";
}

}  // namespace config_test
