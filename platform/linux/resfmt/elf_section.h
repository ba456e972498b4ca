#pragma once
// Named sections of ELF files: where the machine's programs carry their resources (".rsrc").
// Reads 32- and 64-bit files of either byte order; writes a minimal 64-bit little-endian file
// that holds nothing but one data section (for machine files that are data, not code).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace win::backend::resfmt {

inline constexpr const char* kResourceSection = ".rsrc";

enum class ElfStatus {
  kOk,
  kCannotOpen,  // missing or unreadable file
  kNotElf,      // not an ELF file, or its headers are damaged
  kNoSection,   // a sound ELF file without the section
  kBadSection,  // the section lies outside the file or holds no bytes in it
};

struct ElfSectionResult {
  ElfStatus status = ElfStatus::kCannotOpen;
  std::string error;  // one sentence naming the file and what is wrong, when not kOk
  std::vector<std::uint8_t> bytes;
};

ElfSectionResult ReadElfSection(const std::filesystem::path& file, const std::string& name);

// Writes `file` as an ELF executable image without code whose only content is the section.
bool WriteElfWithSection(const std::filesystem::path& file, const std::string& name,
                         const std::vector<std::uint8_t>& bytes, std::string& error);

}  // namespace win::backend::resfmt
