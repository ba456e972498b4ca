#pragma once
// Turns the bytes of an XML file into checked UTF-8 for the parser. The encoding is detected as
// XML parsers do (byte-order mark, else the first character); text that is not valid in that
// encoding, or holds characters XML forbids, is refused rather than guessed at.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace config_xml {

std::optional<std::string> DecodeXmlBytes(std::span<const std::uint8_t> bytes, std::u16string& why);

// The integer rule of attribute values: "0x" + up to 8 hex digits, else a C-runtime decimal.
int ParseAttributeInt(std::u16string_view text);

}  // namespace config_xml
