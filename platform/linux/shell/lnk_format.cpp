#include "platform/linux/shell/lnk_format.h"

#include <cstring>

#include "platform/linux/resfmt/little_endian.h"
#include "text/codepage.h"

namespace win::backend {
namespace {

constexpr std::uint32_t kHeaderSize = 0x4C;
constexpr std::uint8_t kLinkClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                         0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

enum LinkFlags : std::uint32_t {
  kHasTargetIdList = 0x1,
  kHasLinkInfo = 0x2,
  kHasName = 0x4,
  kHasRelativePath = 0x8,
  kHasWorkingDir = 0x10,
  kHasArguments = 0x20,
  kHasIconLocation = 0x40,
  kIsUnicode = 0x80,
};
constexpr std::uint32_t kVolumeIdAndLocalBasePath = 0x1;
constexpr std::uint32_t kDriveFixed = 3;
constexpr std::uint32_t kEnvironmentBlock = 0xA0000001;
constexpr std::uint32_t kEnvironmentBlockSize = 0x314;

class Out {
 public:
  void U16(std::uint16_t v) { resfmt::Put16(data, v); }
  void U32(std::uint32_t v) { resfmt::Put32(data, v); }
  void U64(std::uint64_t v) {
    U32(static_cast<std::uint32_t>(v));
    U32(static_cast<std::uint32_t>(v >> 32));
  }
  void Bytes(const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    data.insert(data.end(), b, b + n);
  }
  void Wide(std::u16string_view s) {
    for (char16_t c : s) U16(c);
    U16(0);
  }
  std::vector<std::uint8_t> data;
};

// The ANSI form of a path; characters the code page lacks become '?', as WideCharToMultiByte does.
std::string AnsiOf(std::u16string_view text) {
  if (auto whole = text::Utf16ToBytes(text::AnsiCodePage(), text)) return *whole;
  std::string out;
  for (char16_t c : text) {
    auto one = text::Utf16ToBytes(text::AnsiCodePage(), std::u16string_view(&c, 1));
    out += one ? *one : std::string("?");
  }
  return out;
}

// The count is 16 bits: longer text is cut there.
void StringData(Out& out, std::u16string_view s) {
  s = s.substr(0, 0xFFFF);
  out.U16(static_cast<std::uint16_t>(s.size()));
  for (char16_t c : s) out.U16(c);
}

class In {
 public:
  explicit In(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool Has(std::size_t at, std::size_t n) const { return at <= bytes_.size() && n <= bytes_.size() - at; }
  std::uint16_t U16(std::size_t at) const { return resfmt::Get16(bytes_, at); }
  std::uint32_t U32(std::size_t at) const { return resfmt::Get32(bytes_, at); }
  std::uint64_t U64(std::size_t at) const { return U32(at) | (std::uint64_t{U32(at + 4)} << 32); }
  const std::uint8_t* At(std::size_t at) const { return bytes_.data() + at; }
  std::size_t Size() const { return bytes_.size(); }

  // A zero-terminated string that must end inside [at, end).
  std::optional<std::string> Ansi(std::size_t at, std::size_t end) const {
    for (std::size_t i = at; i < end && i < bytes_.size(); ++i)
      if (bytes_[i] == 0) return std::string(reinterpret_cast<const char*>(At(at)), i - at);
    return std::nullopt;
  }
  std::optional<std::u16string> Wide(std::size_t at, std::size_t end) const {
    std::u16string out;
    for (std::size_t i = at; i + 1 < end && i + 1 < bytes_.size(); i += 2) {
      const char16_t c = static_cast<char16_t>(U16(i));
      if (c == 0) return out;
      out += c;
    }
    return std::nullopt;
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

std::optional<std::u16string> ParseLinkInfo(const In& in, std::size_t at, std::size_t size, std::string& error) {
  const std::size_t end = at + size;
  if (size < 0x1C) {
    error = "LinkInfo is shorter than its header";
    return std::nullopt;
  }
  const std::uint32_t headerSize = in.U32(at + 4);
  const std::uint32_t flags = in.U32(at + 8);
  if (headerSize < 0x1C || headerSize > size) {
    error = "LinkInfo header size is out of range";
    return std::nullopt;
  }
  if ((flags & kVolumeIdAndLocalBasePath) == 0) return std::u16string();
  const std::uint32_t baseOffset = in.U32(at + 16);
  const std::uint32_t suffixOffset = in.U32(at + 24);
  if (headerSize >= 0x24) {
    const std::uint32_t baseWide = in.U32(at + 28);
    const std::uint32_t suffixWide = in.U32(at + 32);
    if (baseWide != 0) {
      auto base = baseWide < size ? in.Wide(at + baseWide, end) : std::nullopt;
      auto suffix = suffixWide == 0 ? std::optional<std::u16string>(u"")
                                    : (suffixWide < size ? in.Wide(at + suffixWide, end) : std::nullopt);
      if (!base || !suffix) {
        error = "LinkInfo's UTF-16 path runs past its end";
        return std::nullopt;
      }
      return *base + *suffix;
    }
  }
  auto base = baseOffset < size ? in.Ansi(at + baseOffset, end) : std::nullopt;
  auto suffix = suffixOffset == 0 ? std::optional<std::string>("")
                                  : (suffixOffset < size ? in.Ansi(at + suffixOffset, end) : std::nullopt);
  if (!base || !suffix) {
    error = "LinkInfo's local base path runs past its end";
    return std::nullopt;
  }
  auto wide = text::BytesToUtf16(text::AnsiCodePage(), *base + *suffix);
  if (!wide) {
    error = "LinkInfo's local base path is not valid in the ANSI code page";
    return std::nullopt;
  }
  return *wide;
}

}  // namespace

std::vector<std::uint8_t> WriteLink(const LinkData& link) {
  Out out;
  std::uint32_t flags = kIsUnicode;
  if (!link.path.empty()) flags |= kHasLinkInfo;
  if (!link.description.empty()) flags |= kHasName;
  if (!link.relativePath.empty()) flags |= kHasRelativePath;
  if (!link.workingDir.empty()) flags |= kHasWorkingDir;
  if (!link.arguments.empty()) flags |= kHasArguments;
  if (!link.iconLocation.empty()) flags |= kHasIconLocation;

  out.U32(kHeaderSize);
  out.Bytes(kLinkClsid, sizeof kLinkClsid);
  out.U32(flags);
  out.U32(link.fileAttributes);
  out.U64(link.creationTime);
  out.U64(link.accessTime);
  out.U64(link.writeTime);
  out.U32(link.fileSize);
  out.U32(static_cast<std::uint32_t>(link.iconIndex));
  out.U32(link.showCommand);
  out.U16(link.hotkey);
  out.U16(0);
  out.U32(0);
  out.U32(0);

  if (flags & kHasLinkInfo) {
    const std::string ansi = AnsiOf(link.path);
    constexpr std::uint32_t header = 0x24;
    const std::string label;  // the volume has no label
    const std::uint32_t volumeSize = 0x10 + static_cast<std::uint32_t>(label.size()) + 1;
    const std::uint32_t volumeOffset = header;
    const std::uint32_t baseOffset = volumeOffset + volumeSize;
    const std::uint32_t suffixOffset = baseOffset + static_cast<std::uint32_t>(ansi.size()) + 1;
    const std::uint32_t baseWide = suffixOffset + 1;
    const std::uint32_t suffixWide = baseWide + static_cast<std::uint32_t>(link.path.size() + 1) * 2;
    const std::uint32_t total = suffixWide + 2;
    out.U32(total);
    out.U32(header);
    out.U32(kVolumeIdAndLocalBasePath);
    out.U32(volumeOffset);
    out.U32(baseOffset);
    out.U32(0);  // no network part
    out.U32(suffixOffset);
    out.U32(baseWide);
    out.U32(suffixWide);
    out.U32(volumeSize);
    out.U32(kDriveFixed);
    out.U32(0x1A2B3C4D);  // volume serial number
    out.U32(0x10);        // the label follows the volume header
    out.Bytes(label.c_str(), label.size() + 1);
    out.Bytes(ansi.c_str(), ansi.size() + 1);
    out.Bytes("", 1);
    out.Wide(link.path);
    out.U16(0);
  }
  if (flags & kHasName) StringData(out, link.description);
  if (flags & kHasRelativePath) StringData(out, link.relativePath);
  if (flags & kHasWorkingDir) StringData(out, link.workingDir);
  if (flags & kHasArguments) StringData(out, link.arguments);
  if (flags & kHasIconLocation) StringData(out, link.iconLocation);
  out.U32(0);  // terminal block
  return out.data;
}

std::optional<LinkData> ParseLink(std::span<const std::uint8_t> bytes, std::string& error) {
  const In in(bytes);
  if (!in.Has(0, kHeaderSize) || in.U32(0) != kHeaderSize || std::memcmp(in.At(4), kLinkClsid, 16) != 0) {
    error = "not a shell link (bad header)";
    return std::nullopt;
  }
  LinkData link;
  const std::uint32_t flags = in.U32(20);
  link.fileAttributes = in.U32(24);
  link.creationTime = in.U64(28);
  link.accessTime = in.U64(36);
  link.writeTime = in.U64(44);
  link.fileSize = in.U32(52);
  link.iconIndex = static_cast<std::int32_t>(in.U32(56));
  link.showCommand = in.U32(60);
  link.hotkey = in.U16(64);
  std::size_t at = kHeaderSize;

  if (flags & kHasTargetIdList) {
    if (!in.Has(at, 2) || !in.Has(at + 2, in.U16(at))) {
      error = "the item id list runs past the end";
      return std::nullopt;
    }
    at += 2 + in.U16(at);
  }
  if (flags & kHasLinkInfo) {
    if (!in.Has(at, 4) || in.U32(at) < 4 || !in.Has(at, in.U32(at))) {
      error = "LinkInfo runs past the end";
      return std::nullopt;
    }
    const std::uint32_t size = in.U32(at);
    auto path = ParseLinkInfo(in, at, size, error);
    if (!path) return std::nullopt;
    link.path = *path;
    at += size;
  }
  std::u16string* strings[] = {&link.description, &link.relativePath, &link.workingDir, &link.arguments,
                               &link.iconLocation};
  const std::uint32_t stringFlags[] = {kHasName, kHasRelativePath, kHasWorkingDir, kHasArguments, kHasIconLocation};
  const std::size_t unit = (flags & kIsUnicode) ? 2 : 1;
  for (int i = 0; i < 5; ++i) {
    if ((flags & stringFlags[i]) == 0) continue;
    if (!in.Has(at, 2) || !in.Has(at + 2, in.U16(at) * unit)) {
      error = "a string of the link runs past the end";
      return std::nullopt;
    }
    const std::size_t count = in.U16(at);
    at += 2;
    if (unit == 2) {
      for (std::size_t c = 0; c < count; ++c) *strings[i] += static_cast<char16_t>(in.U16(at + 2 * c));
    } else {
      auto wide =
          text::BytesToUtf16(text::AnsiCodePage(), std::string_view(reinterpret_cast<const char*>(in.At(at)), count));
      if (!wide) {
        error = "a string of the link is not valid in the ANSI code page";
        return std::nullopt;
      }
      *strings[i] = *wide;
    }
    at += count * unit;
  }
  // Extra data blocks until the terminal block; only the environment block is read.
  while (in.Has(at, 4)) {
    const std::uint32_t size = in.U32(at);
    if (size < 4) break;
    if (size < 8 || !in.Has(at, size)) {
      error = "an extra data block runs past the end";
      return std::nullopt;
    }
    if (in.U32(at + 4) == kEnvironmentBlock && size == kEnvironmentBlockSize && link.path.empty()) {
      if (auto target = in.Wide(at + 8 + 260, at + size)) link.path = *target;
    }
    at += size;
  }
  return link;
}

}  // namespace win::backend
