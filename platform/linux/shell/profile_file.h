#pragma once
// An INI file held as its lines, so that an edit changes only the lines it touches and every other
// byte (comments, blank lines, order, line ends, bytes the code page cannot decode) stays.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace win::backend {

class ProfileFile {
 public:
  // ANSI in the machine's code page unless the bytes start with a UTF-16LE or UTF-8 byte order mark.
  static ProfileFile Parse(std::span<const std::uint8_t> bytes);
  // A new file: ANSI.
  ProfileFile() = default;

  std::vector<std::uint8_t> Bytes() const;

  std::optional<std::u16string> Value(std::u16string_view section, std::u16string_view key) const;
  std::vector<std::u16string> Sections() const;
  std::vector<std::u16string> Keys(std::u16string_view section) const;

  // Replaces the value in place, adds a missing key after the section's last key, or a missing
  // section at the end.
  void Set(std::u16string_view section, std::u16string_view key, std::u16string_view value);
  // Both return whether anything was removed.
  bool RemoveKey(std::u16string_view section, std::u16string_view key);
  bool RemoveSection(std::u16string_view section);

 private:
  enum class Encoding { kAnsi, kUtf8, kUtf16 };
  // One line in the file's own code units (bytes widened for ANSI and UTF-8), without its end.
  struct Line {
    std::u16string units;
    std::u16string end;  // "\r\n", "\n" or nothing on a last line
  };
  struct Parsed {
    enum Kind { kOther, kSection, kKey } kind = kOther;
    std::u16string name;      // section or key, trimmed
    std::size_t valueAt = 0;  // for a key: the unit after '='
  };

  std::u16string Decode(std::u16string_view units) const;
  std::u16string Encode(std::u16string_view text) const;
  Parsed Classify(const Line& line) const;
  // The line index of the section's header, or nullopt.
  std::optional<std::size_t> FindSection(std::u16string_view section) const;
  std::size_t SectionEnd(std::size_t header) const;

  Encoding encoding_ = Encoding::kAnsi;
  std::vector<Line> lines_;
  std::optional<std::uint8_t> oddByte_;  // a UTF-16 file's last byte when its length is odd
};

}  // namespace win::backend
