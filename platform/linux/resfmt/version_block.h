#pragma once
// The version block (RT_VERSION): nested records of WORD length, WORD value length, WORD type
// (1 text, 0 binary), a NUL-terminated UTF-16 key, the value and the children, each part
// starting on a DWORD boundary. The root is "VS_VERSION_INFO" with a fixed-file-information
// value; its children are "StringFileInfo" (tables of text values per language and code page)
// and "VarFileInfo" ("Translation": pairs of WORD language, WORD code page).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace win::backend::resfmt {

inline constexpr std::uint32_t kFixedFileInfoSignature = 0xFEEF04BD;
inline constexpr size_t kFixedFileInfoSize = 52;

// The thirteen DWORDs of VS_FIXEDFILEINFO.
struct FixedFileInfo {
  std::uint32_t signature = kFixedFileInfoSignature;
  std::uint32_t structVersion = 0x00010000;
  std::uint32_t fileVersionMS = 0, fileVersionLS = 0;
  std::uint32_t productVersionMS = 0, productVersionLS = 0;
  std::uint32_t fileFlagsMask = 0x3F;
  std::uint32_t fileFlags = 0;
  std::uint32_t fileOS = 0x00040004;  // VOS_NT_WINDOWS32
  std::uint32_t fileType = 1;         // VFT_APP
  std::uint32_t fileSubtype = 0;
  std::uint32_t fileDateMS = 0, fileDateLS = 0;

  std::vector<std::uint8_t> Bytes() const;
};

struct VersionNode {
  std::u16string key;
  bool text = true;
  // Text value (without the terminating NUL) when `text`, else raw bytes.
  std::u16string textValue;
  std::vector<std::uint8_t> binaryValue;
  std::vector<VersionNode> children;
};

// Serialises a tree whose root carries the fixed information as its binary value.
std::vector<std::uint8_t> BuildVersionBlock(const VersionNode& root);

// A convenient shape: fixed information, one string table per (language, code page) and the
// translation list.
struct StringTable {
  std::uint16_t language = 0x0409;
  std::uint16_t codePage = 1200;
  std::vector<std::pair<std::u16string, std::u16string>> values;
};
VersionNode MakeVersionTree(const FixedFileInfo& fixed, const std::vector<StringTable>& tables);

// One record of a serialised block, bounds-checked against the block.
struct VersionRecord {
  std::u16string key;
  std::uint16_t type = 0;
  std::uint16_t valueLength = 0;  // as stored: WORDs for text, bytes for binary
  std::span<const std::uint8_t> value;
  std::span<const std::uint8_t> childrenBytes;
};

// Reads the record at the start of `bytes` (the record's own length bounds it). Nullopt when
// the record does not fit or is malformed.
std::optional<VersionRecord> ReadVersionRecord(std::span<const std::uint8_t> bytes);

// Splits a children area into records (each DWORD aligned). Nullopt when one is malformed.
std::optional<std::vector<VersionRecord>> ReadVersionChildren(std::span<const std::uint8_t> bytes);

}  // namespace win::backend::resfmt
