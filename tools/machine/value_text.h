#pragma once
// Registry types and data as the tool writes them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace machine_tool {

std::string TypeName(std::uint32_t type);
std::optional<std::uint32_t> TypeFromName(const std::string& name);

// As reg.exe shows data: strings as text, numbers as 0x..., the rest as upper-case hex.
std::string ShowData(std::uint32_t type, const std::vector<std::uint8_t>& data);

// An exact, one-line form: strings quoted with \\, \", \0 and \xHH escapes when their bytes are
// whole UTF-16 units, a REG_DWORD of four bytes as dword:0x..., everything else as hex:...
std::string ExactData(std::uint32_t type, const std::vector<std::uint8_t>& data);

// UTF-16 code units of little-endian bytes (an odd last byte is dropped).
std::u16string Units(const std::vector<std::uint8_t>& data);

}  // namespace machine_tool
