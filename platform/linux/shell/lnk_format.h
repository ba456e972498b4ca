#pragma once
// The shell link (.lnk) binary format: the header, the LinkInfo with the local base path, the
// string data in UTF-16, and the environment block as a second source of the target.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace win::backend {

struct LinkData {
  std::uint32_t fileAttributes = 0;
  std::uint64_t creationTime = 0, accessTime = 0, writeTime = 0;
  std::uint32_t fileSize = 0;
  std::int32_t iconIndex = 0;
  std::uint32_t showCommand = 1;
  std::uint16_t hotkey = 0;
  std::u16string path;  // the local target, from LinkInfo (or the environment block)
  std::u16string description, relativePath, workingDir, arguments, iconLocation;
};

// The file's bytes; the target's path goes into LinkInfo in the ANSI code page and in UTF-16.
std::vector<std::uint8_t> WriteLink(const LinkData& link);
// Every offset and length is checked against the data; on failure `error` says what is wrong.
std::optional<LinkData> ParseLink(std::span<const std::uint8_t> bytes, std::string& error);

}  // namespace win::backend
