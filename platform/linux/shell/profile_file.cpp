#include "platform/linux/shell/profile_file.h"

#include "text/codepage.h"
#include "text/crt.h"

namespace win::backend {
namespace {

bool Blank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string Trim(std::u16string_view s) {
  std::size_t a = 0, b = s.size();
  while (a < b && Blank(s[a])) ++a;
  while (b > a && Blank(s[b - 1])) --b;
  return std::u16string(s.substr(a, b - a));
}

}  // namespace

ProfileFile ProfileFile::Parse(std::span<const std::uint8_t> bytes) {
  ProfileFile file;
  std::u16string units;
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    file.encoding_ = Encoding::kUtf16;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
      units += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    if (bytes.size() % 2 == 1) file.oddByte_ = bytes.back();
  } else {
    std::size_t start = 0;
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
      file.encoding_ = Encoding::kUtf8;
      start = 3;
    }
    for (std::size_t i = start; i < bytes.size(); ++i) units += static_cast<char16_t>(bytes[i]);
  }
  std::size_t at = 0;
  while (at < units.size()) {
    const std::size_t nl = units.find(u'\n', at);
    Line line;
    if (nl == std::u16string::npos) {
      line.units = units.substr(at);
      at = units.size();
    } else {
      std::size_t stop = nl;
      if (stop > at && units[stop - 1] == u'\r') --stop;
      line.units = units.substr(at, stop - at);
      line.end = units.substr(stop, nl + 1 - stop);
      at = nl + 1;
    }
    file.lines_.push_back(std::move(line));
  }
  return file;
}

std::vector<std::uint8_t> ProfileFile::Bytes() const {
  std::vector<std::uint8_t> out;
  if (encoding_ == Encoding::kUtf16) {
    out = {0xFF, 0xFE};
    for (const auto& line : lines_)
      for (const auto* part : {&line.units, &line.end})
        for (char16_t c : *part) {
          out.push_back(static_cast<std::uint8_t>(c));
          out.push_back(static_cast<std::uint8_t>(c >> 8));
        }
    if (oddByte_) out.push_back(*oddByte_);
    return out;
  }
  if (encoding_ == Encoding::kUtf8) out = {0xEF, 0xBB, 0xBF};
  for (const auto& line : lines_)
    for (const auto* part : {&line.units, &line.end})
      for (char16_t c : *part) out.push_back(static_cast<std::uint8_t>(c));
  return out;
}

std::u16string ProfileFile::Decode(std::u16string_view units) const {
  if (encoding_ == Encoding::kUtf16) return std::u16string(units);
  std::string bytes;
  for (char16_t c : units) bytes += static_cast<char>(c);
  const unsigned cp = encoding_ == Encoding::kUtf8 ? text::kCodePageUtf8 : text::AnsiCodePage();
  if (auto wide = text::BytesToUtf16(cp, bytes)) return *wide;
  // Bytes the code page cannot decode never match a name; they stay as they are in the file.
  std::u16string lossy;
  for (char c : bytes) lossy += static_cast<unsigned char>(c) < 0x80 ? static_cast<char16_t>(c) : u'\xFFFD';
  return lossy;
}

std::u16string ProfileFile::Encode(std::u16string_view text) const {
  if (encoding_ == Encoding::kUtf16) return std::u16string(text);
  std::string bytes;
  if (encoding_ == Encoding::kUtf8) {
    bytes = text::Utf16ToUtf8(text);
  } else if (auto whole = text::Utf16ToBytes(text::AnsiCodePage(), text)) {
    bytes = *whole;
  } else {
    for (char16_t c : text) {
      auto one = text::Utf16ToBytes(text::AnsiCodePage(), std::u16string_view(&c, 1));
      bytes += one ? *one : std::string("?");
    }
  }
  std::u16string units;
  for (char c : bytes) units += static_cast<char16_t>(static_cast<unsigned char>(c));
  return units;
}

// '=' is never the second byte of a double-byte character, so it is found in the file's own units,
// which gives the offset of the value for an edit in place; brackets are looked for in the text.
ProfileFile::Parsed ProfileFile::Classify(const Line& line) const {
  Parsed parsed;
  const std::u16string decoded = Trim(Decode(line.units));
  if (!decoded.empty() && decoded.front() == u'[') {
    const std::size_t close = decoded.find(u']');
    if (close != std::u16string::npos) {
      parsed.kind = Parsed::kSection;
      parsed.name = Trim(std::u16string_view(decoded).substr(1, close - 1));
    }
    return parsed;
  }
  const std::size_t eq = line.units.find(u'=');
  if (eq == std::u16string::npos) return parsed;
  parsed.kind = Parsed::kKey;
  parsed.name = Trim(Decode(std::u16string_view(line.units).substr(0, eq)));
  parsed.valueAt = eq + 1;
  return parsed;
}

std::optional<std::size_t> ProfileFile::FindSection(std::u16string_view section) const {
  const std::u16string wanted = Trim(section);
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const Parsed p = Classify(lines_[i]);
    if (p.kind == Parsed::kSection && text::EqualsNoCase(p.name, wanted)) return i;
  }
  return std::nullopt;
}

std::size_t ProfileFile::SectionEnd(std::size_t header) const {
  std::size_t i = header + 1;
  while (i < lines_.size() && Classify(lines_[i]).kind != Parsed::kSection) ++i;
  return i;
}

std::optional<std::u16string> ProfileFile::Value(std::u16string_view section, std::u16string_view key) const {
  const auto header = FindSection(section);
  if (!header) return std::nullopt;
  const std::u16string wanted = Trim(key);
  for (std::size_t i = *header + 1, end = SectionEnd(*header); i < end; ++i) {
    const Parsed p = Classify(lines_[i]);
    if (p.kind != Parsed::kKey || !text::EqualsNoCase(p.name, wanted)) continue;
    std::u16string value = Trim(Decode(std::u16string_view(lines_[i].units).substr(p.valueAt)));
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    return value;
  }
  return std::nullopt;
}

std::vector<std::u16string> ProfileFile::Sections() const {
  std::vector<std::u16string> names;
  for (const auto& line : lines_)
    if (Parsed p = Classify(line); p.kind == Parsed::kSection) names.push_back(p.name);
  return names;
}

std::vector<std::u16string> ProfileFile::Keys(std::u16string_view section) const {
  std::vector<std::u16string> names;
  const auto header = FindSection(section);
  if (!header) return names;
  for (std::size_t i = *header + 1, end = SectionEnd(*header); i < end; ++i)
    if (Parsed p = Classify(lines_[i]); p.kind == Parsed::kKey) names.push_back(p.name);
  return names;
}

void ProfileFile::Set(std::u16string_view section, std::u16string_view key, std::u16string_view value) {
  const std::u16string newline = u"\r\n";
  const auto header = FindSection(section);
  if (!header) {
    if (!lines_.empty() && lines_.back().end.empty()) lines_.back().end = newline;
    lines_.push_back({Encode(u"[" + std::u16string(section) + u"]"), newline});
    lines_.push_back({Encode(std::u16string(key) + u"=" + std::u16string(value)), newline});
    return;
  }
  const std::u16string wanted = Trim(key);
  std::size_t insertAfter = *header;
  for (std::size_t i = *header + 1, end = SectionEnd(*header); i < end; ++i) {
    const Parsed p = Classify(lines_[i]);
    if (p.kind != Parsed::kKey) continue;
    if (text::EqualsNoCase(p.name, wanted)) {
      lines_[i].units = lines_[i].units.substr(0, p.valueAt) + Encode(value);
      return;
    }
    insertAfter = i;
  }
  if (lines_[insertAfter].end.empty()) lines_[insertAfter].end = newline;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAfter) + 1,
                Line{Encode(std::u16string(key) + u"=" + std::u16string(value)), newline});
}

bool ProfileFile::RemoveKey(std::u16string_view section, std::u16string_view key) {
  const auto header = FindSection(section);
  if (!header) return false;
  const std::u16string wanted = Trim(key);
  for (std::size_t i = *header + 1, end = SectionEnd(*header); i < end; ++i) {
    const Parsed p = Classify(lines_[i]);
    if (p.kind == Parsed::kKey && text::EqualsNoCase(p.name, wanted)) {
      lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
  }
  return false;
}

bool ProfileFile::RemoveSection(std::u16string_view section) {
  const auto header = FindSection(section);
  if (!header) return false;
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*header),
               lines_.begin() + static_cast<std::ptrdiff_t>(SectionEnd(*header)));
  return true;
}

}  // namespace win::backend
