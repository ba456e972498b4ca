#include "platform/linux/resfmt/version_block.h"

#include <algorithm>

#include "platform/linux/resfmt/little_endian.h"

namespace win::backend::resfmt {
namespace {

void Build(const VersionNode& node, std::vector<std::uint8_t>& out) {
  const size_t start = out.size();
  Put16(out, 0);  // length, patched below
  if (node.text) {
    Put16(out,
          static_cast<std::uint16_t>(node.textValue.empty() && node.children.size() ? 0 : node.textValue.size() + 1));
  } else {
    Put16(out, static_cast<std::uint16_t>(node.binaryValue.size()));
  }
  Put16(out, node.text ? 1 : 0);
  for (char16_t c : node.key) Put16(out, c);
  Put16(out, 0);
  Align4(out);
  if (node.text) {
    if (!node.textValue.empty() || node.children.empty()) {
      for (char16_t c : node.textValue) Put16(out, c);
      Put16(out, 0);
    }
  } else {
    out.insert(out.end(), node.binaryValue.begin(), node.binaryValue.end());
  }
  for (const auto& child : node.children) {
    Align4(out);
    Build(child, out);
  }
  const size_t length = out.size() - start;
  out[start] = static_cast<std::uint8_t>(length);
  out[start + 1] = static_cast<std::uint8_t>(length >> 8);
}

std::u16string Hex4(std::uint16_t v) {
  static const char16_t digits[] = u"0123456789abcdef";
  std::u16string s;
  for (int shift = 12; shift >= 0; shift -= 4) s.push_back(digits[(v >> shift) & 0xF]);
  return s;
}

}  // namespace

std::vector<std::uint8_t> FixedFileInfo::Bytes() const {
  std::vector<std::uint8_t> out;
  for (std::uint32_t v : {signature, structVersion, fileVersionMS, fileVersionLS, productVersionMS, productVersionLS,
                          fileFlagsMask, fileFlags, fileOS, fileType, fileSubtype, fileDateMS, fileDateLS})
    Put32(out, v);
  return out;
}

std::vector<std::uint8_t> BuildVersionBlock(const VersionNode& root) {
  std::vector<std::uint8_t> out;
  Build(root, out);
  return out;
}

VersionNode MakeVersionTree(const FixedFileInfo& fixed, const std::vector<StringTable>& tables) {
  VersionNode root;
  root.key = u"VS_VERSION_INFO";
  root.text = false;
  root.binaryValue = fixed.Bytes();
  if (!tables.empty()) {
    VersionNode strings;
    strings.key = u"StringFileInfo";
    VersionNode vars;
    vars.key = u"VarFileInfo";
    VersionNode translation;
    translation.key = u"Translation";
    translation.text = false;
    for (const auto& table : tables) {
      VersionNode t;
      t.key = Hex4(table.language) + Hex4(table.codePage);
      for (const auto& [key, value] : table.values) {
        VersionNode v;
        v.key = key;
        v.textValue = value;
        t.children.push_back(std::move(v));
      }
      strings.children.push_back(std::move(t));
      for (std::uint16_t w : {table.language, table.codePage}) {
        translation.binaryValue.push_back(static_cast<std::uint8_t>(w));
        translation.binaryValue.push_back(static_cast<std::uint8_t>(w >> 8));
      }
    }
    vars.children.push_back(std::move(translation));
    root.children.push_back(std::move(strings));
    root.children.push_back(std::move(vars));
  }
  return root;
}

std::optional<VersionRecord> ReadVersionRecord(std::span<const std::uint8_t> b) {
  if (b.size() < 6) return std::nullopt;
  const size_t length = Get16(b, 0);
  if (length < 6 || length > b.size()) return std::nullopt;
  b = b.first(length);
  VersionRecord r;
  r.valueLength = Get16(b, 2);
  r.type = Get16(b, 4);
  size_t at = 6;
  for (;;) {
    if (at + 2 > b.size()) return std::nullopt;
    const char16_t c = Get16(b, at);
    at += 2;
    if (c == 0) break;
    r.key.push_back(c);
  }
  at = Aligned4(at);
  // Text lengths count WORDs; some writers stored bytes instead, so never read past the record.
  size_t valueBytes = r.type == 1 ? size_t{r.valueLength} * 2 : r.valueLength;
  if (at > b.size()) at = b.size();
  if (valueBytes > b.size() - at) {
    if (r.type != 1) return std::nullopt;
    valueBytes = b.size() - at;
  }
  r.value = b.subspan(at, valueBytes);
  const size_t children = std::min(Aligned4(at + valueBytes), b.size());
  r.childrenBytes = b.subspan(children);
  return r;
}

std::optional<std::vector<VersionRecord>> ReadVersionChildren(std::span<const std::uint8_t> b) {
  std::vector<VersionRecord> records;
  size_t at = 0;
  while (at < b.size()) {
    // Trailing padding of fewer than a header's bytes (or zero words) ends the list.
    if (b.size() - at < 6 || Get16(b, at) == 0) break;
    auto r = ReadVersionRecord(b.subspan(at));
    if (!r) return std::nullopt;
    at = Aligned4(at + Get16(b, at));
    records.push_back(std::move(*r));
  }
  return records;
}

}  // namespace win::backend::resfmt
