#include "platform/linux/resfmt/elf_section.h"

#include <cstring>
#include <fstream>

namespace win::backend::resfmt {
namespace {

// Damaged files must not make us allocate without bound.
constexpr std::uint64_t kMaxSections = 1u << 16;
constexpr std::uint64_t kMaxSectionBytes = 1ull << 30;
constexpr std::uint32_t kShtNobits = 8;

class Input {
 public:
  explicit Input(const std::filesystem::path& file) : in_(file, std::ios::binary) {
    if (in_) {
      in_.seekg(0, std::ios::end);
      size_ = static_cast<std::uint64_t>(in_.tellg());
    }
  }
  bool ok() const { return static_cast<bool>(in_); }
  std::uint64_t size() const { return size_; }
  bool Read(std::uint64_t offset, void* out, std::uint64_t count) {
    if (offset > size_ || count > size_ - offset) return false;
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(offset));
    in_.read(static_cast<char*>(out), static_cast<std::streamsize>(count));
    return static_cast<std::uint64_t>(in_.gcount()) == count;
  }

 private:
  std::ifstream in_;
  std::uint64_t size_ = 0;
};

class Fields {
 public:
  Fields(const std::uint8_t* data, bool bigEndian) : data_(data), big_(bigEndian) {}
  std::uint64_t U(size_t at, size_t width) const {
    std::uint64_t v = 0;
    for (size_t i = 0; i < width; ++i) {
      const size_t index = big_ ? at + i : at + width - 1 - i;
      v = (v << 8) | data_[index];
    }
    return v;
  }

 private:
  const std::uint8_t* data_;
  bool big_;
};

struct SectionHeader {
  std::uint32_t name = 0;
  std::uint32_t type = 0;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint32_t link = 0;
};

ElfSectionResult Fail(ElfStatus status, const std::filesystem::path& file, const std::string& why) {
  ElfSectionResult r;
  r.status = status;
  r.error = file.string() + ": " + why;
  return r;
}

void Put(std::vector<std::uint8_t>& out, size_t at, std::uint64_t v, size_t width) {
  for (size_t i = 0; i < width; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

ElfSectionResult ReadElfSection(const std::filesystem::path& file, const std::string& name) {
  Input in(file);
  if (!in.ok()) return Fail(ElfStatus::kCannotOpen, file, "cannot be opened");
  std::uint8_t ident[64] = {};
  if (!in.Read(0, ident, 16) || std::memcmp(ident,
                                            "\x7f"
                                            "ELF",
                                            4) != 0)
    return Fail(ElfStatus::kNotElf, file, "not an ELF file");
  const bool is64 = ident[4] == 2;
  if ((ident[4] != 1 && ident[4] != 2) || (ident[5] != 1 && ident[5] != 2))
    return Fail(ElfStatus::kNotElf, file, "unknown ELF class or byte order");
  const size_t headerSize = is64 ? 64 : 52;
  if (!in.Read(0, ident, headerSize)) return Fail(ElfStatus::kNotElf, file, "truncated ELF header");
  const Fields h(ident, ident[5] == 2);
  const std::uint64_t shoff = is64 ? h.U(0x28, 8) : h.U(0x20, 4);
  const std::uint64_t shentsize = is64 ? h.U(0x3A, 2) : h.U(0x2E, 2);
  std::uint64_t shnum = is64 ? h.U(0x3C, 2) : h.U(0x30, 2);
  std::uint64_t shstrndx = is64 ? h.U(0x3E, 2) : h.U(0x32, 2);
  const size_t wantEntry = is64 ? 64 : 40;
  if (shoff == 0) return Fail(ElfStatus::kNoSection, file, "has no section table");
  if (shentsize < wantEntry) return Fail(ElfStatus::kNotElf, file, "bad section header size");

  auto readSection = [&](std::uint64_t index, SectionHeader& s) {
    std::uint8_t raw[64];
    if (index > (in.size() - std::min(in.size(), shoff)) / shentsize) return false;
    if (!in.Read(shoff + index * shentsize, raw, wantEntry)) return false;
    const Fields f(raw, ident[5] == 2);
    s.name = static_cast<std::uint32_t>(f.U(0, 4));
    s.type = static_cast<std::uint32_t>(f.U(4, 4));
    s.offset = is64 ? f.U(24, 8) : f.U(16, 4);
    s.size = is64 ? f.U(32, 8) : f.U(20, 4);
    s.link = static_cast<std::uint32_t>(is64 ? f.U(40, 4) : f.U(24, 4));
    return true;
  };

  SectionHeader first;
  if (!readSection(0, first)) return Fail(ElfStatus::kNotElf, file, "section table lies outside the file");
  if (shnum == 0) shnum = first.size;  // extended numbering
  if (shstrndx == 0xFFFF) shstrndx = first.link;
  if (shnum > kMaxSections) return Fail(ElfStatus::kNotElf, file, "implausible section count");
  SectionHeader strtab;
  if (shstrndx >= shnum || !readSection(shstrndx, strtab) || strtab.type == kShtNobits ||
      strtab.size > kMaxSectionBytes) {
    return Fail(ElfStatus::kNotElf, file, "bad section name table");
  }
  std::vector<char> names(strtab.size + 1, '\0');
  if (!in.Read(strtab.offset, names.data(), strtab.size))
    return Fail(ElfStatus::kNotElf, file, "section name table lies outside the file");

  for (std::uint64_t i = 1; i < shnum; ++i) {
    SectionHeader s;
    if (!readSection(i, s)) return Fail(ElfStatus::kNotElf, file, "section table lies outside the file");
    if (s.name >= strtab.size || name != &names[s.name]) continue;
    if (s.type == kShtNobits || s.size > kMaxSectionBytes)
      return Fail(ElfStatus::kBadSection, file, "section " + name + " holds no data in the file");
    ElfSectionResult r;
    r.bytes.resize(s.size);
    if (!in.Read(s.offset, r.bytes.data(), s.size))
      return Fail(ElfStatus::kBadSection, file, "section " + name + " runs past the end of the file");
    r.status = ElfStatus::kOk;
    return r;
  }
  return Fail(ElfStatus::kNoSection, file, "has no section " + name);
}

bool WriteElfWithSection(const std::filesystem::path& file, const std::string& name,
                         const std::vector<std::uint8_t>& bytes, std::string& error) {
  const std::string strtab = std::string(1, '\0') + name + '\0' + ".shstrtab" + '\0';
  const size_t dataOffset = 64;
  const size_t strOffset = dataOffset + bytes.size();
  const size_t shoff = (strOffset + strtab.size() + 7) & ~size_t{7};
  std::vector<std::uint8_t> out(shoff + 3 * 64, 0);
  const std::uint8_t ident[] = {0x7f, 'E', 'L', 'F', 2, 1, 1, 0};
  std::memcpy(out.data(), ident, sizeof ident);
  Put(out, 0x10, 2, 2);   // ET_EXEC
  Put(out, 0x12, 62, 2);  // x86-64
  Put(out, 0x14, 1, 4);   // EV_CURRENT
  Put(out, 0x28, shoff, 8);
  Put(out, 0x34, 64, 2);  // header size
  Put(out, 0x3A, 64, 2);  // section header size
  Put(out, 0x3C, 3, 2);   // sections: null, data, names
  Put(out, 0x3E, 2, 2);   // names are section 2
  std::copy(bytes.begin(), bytes.end(), out.begin() + dataOffset);
  std::copy(strtab.begin(), strtab.end(), out.begin() + strOffset);
  const size_t data = shoff + 64, names = shoff + 128;
  Put(out, data + 0, 1, 4);  // name offset
  Put(out, data + 4, 1, 4);  // SHT_PROGBITS
  Put(out, data + 24, dataOffset, 8);
  Put(out, data + 32, bytes.size(), 8);
  Put(out, data + 48, 4, 8);  // alignment
  Put(out, names + 0, 1 + name.size() + 1, 4);
  Put(out, names + 4, 3, 4);  // SHT_STRTAB
  Put(out, names + 24, strOffset, 8);
  Put(out, names + 32, strtab.size(), 8);
  Put(out, names + 48, 1, 8);

  std::ofstream f(file, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  f.close();
  if (!f) {
    error = file.string() + ": cannot be written";
    return false;
  }
  return true;
}

}  // namespace win::backend::resfmt
