#pragma once
// The .res layout: a stream of records, each a RESOURCEHEADER (sizes, type, name, language,
// flags) followed by its data, both padded to a DWORD boundary. The stream starts with one
// empty record (type 0, name 0). Self-contained (standard library only) so that the resource
// compiler of the build can use it too.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace win::backend::resfmt {

// A resource type or name: a 16-bit number or a text. Texts are kept in upper case, as the
// compiler stores them and as lookups compare them.
struct ResId {
  bool isName = false;
  std::uint16_t number = 0;
  std::u16string name;

  static ResId Number(std::uint16_t n) { return ResId{false, n, {}}; }
  static ResId Name(std::u16string_view text);
  bool operator==(const ResId& other) const {
    return isName == other.isName && (isName ? name == other.name : number == other.number);
  }
};

inline constexpr std::uint16_t kMoveable = 0x0010;
inline constexpr std::uint16_t kPure = 0x0020;
inline constexpr std::uint16_t kDiscardable = 0x1000;
inline constexpr std::uint16_t kDefaultMemoryFlags = kMoveable | kPure | kDiscardable;

struct ResEntry {
  ResId type;
  ResId name;
  std::uint16_t language = 0;
  std::uint16_t memoryFlags = kDefaultMemoryFlags;
  std::uint32_t dataVersion = 0;
  std::uint32_t version = 0;
  std::uint32_t characteristics = 0;
  std::vector<std::uint8_t> data;
};

// A parsed record whose data points into the parsed buffer.
struct ResView {
  ResId type;
  ResId name;
  std::uint16_t language = 0;
  std::span<const std::uint8_t> data;
};

// Serialises entries, preceded by the empty record.
std::vector<std::uint8_t> WriteRes(const std::vector<ResEntry>& entries);

// Parses a .res stream (several concatenated streams are one stream). Empty records are
// skipped. On a malformed or truncated record returns false with `error` naming the offset.
bool ParseRes(std::span<const std::uint8_t> bytes, std::vector<ResView>& out, std::string& error);

// Upper-cases ASCII letters only: resource names are compared that way by the loader for the
// names this system uses, and non-ASCII names stay as written.
std::u16string UpperName(std::u16string_view text);

}  // namespace win::backend::resfmt
