#include "platform/linux/resfmt/res_format.h"

#include "platform/linux/resfmt/little_endian.h"

namespace win::backend::resfmt {
namespace {

void PutId(std::vector<std::uint8_t>& out, const ResId& id) {
  if (!id.isName) {
    Put16(out, 0xFFFF);
    Put16(out, id.number);
    return;
  }
  for (char16_t c : id.name) Put16(out, c);
  Put16(out, 0);
}

// Reads a type or name field inside the header [begin, end); advances `at`.
bool ReadId(std::span<const std::uint8_t> b, size_t& at, size_t end, ResId& id) {
  if (at + 2 > end) return false;
  if (Get16(b, at) == 0xFFFF) {
    if (at + 4 > end) return false;
    id = ResId::Number(Get16(b, at + 2));
    at += 4;
    return true;
  }
  std::u16string text;
  for (;;) {
    if (at + 2 > end) return false;
    const char16_t c = Get16(b, at);
    at += 2;
    if (c == 0) break;
    text.push_back(c);
  }
  id = ResId{true, 0, std::move(text)};
  return true;
}

}  // namespace

ResId ResId::Name(std::u16string_view text) { return ResId{true, 0, UpperName(text)}; }

std::u16string UpperName(std::u16string_view text) {
  std::u16string upper(text);
  for (auto& c : upper)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return upper;
}

std::vector<std::uint8_t> WriteRes(const std::vector<ResEntry>& entries) {
  std::vector<std::uint8_t> out;
  ResEntry empty;
  empty.type = ResId::Number(0);
  empty.name = ResId::Number(0);
  empty.memoryFlags = 0;
  auto write = [&out](const ResEntry& e) {
    std::vector<std::uint8_t> header;
    PutId(header, e.type);
    PutId(header, e.name);
    Align4(header);
    Put32(header, e.dataVersion);
    Put16(header, e.memoryFlags);
    Put16(header, e.language);
    Put32(header, e.version);
    Put32(header, e.characteristics);
    Put32(out, static_cast<std::uint32_t>(e.data.size()));
    Put32(out, static_cast<std::uint32_t>(header.size() + 8));
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), e.data.begin(), e.data.end());
    Align4(out);
  };
  write(empty);
  for (const auto& e : entries) write(e);
  return out;
}

bool ParseRes(std::span<const std::uint8_t> b, std::vector<ResView>& out, std::string& error) {
  out.clear();
  size_t at = 0;
  while (at < b.size()) {
    const std::string where = "resource record at offset " + std::to_string(at);
    if (b.size() - at < 32) {
      error = where + ": truncated header";
      return false;
    }
    const std::uint32_t dataSize = Get32(b, at);
    const std::uint32_t headerSize = Get32(b, at + 4);
    // Fixed fields after the two ids take 16 bytes; each id takes at least 4.
    if (headerSize < 32 || headerSize % 4 || headerSize > b.size() - at) {
      error = where + ": bad header size " + std::to_string(headerSize);
      return false;
    }
    const size_t headerEnd = at + headerSize;
    size_t p = at + 8;
    ResView view;
    if (!ReadId(b, p, headerEnd - 16, view.type) || !ReadId(b, p, headerEnd - 16, view.name)) {
      error = where + ": type or name runs past the header";
      return false;
    }
    view.language = Get16(b, headerEnd - 16 + 6);
    if (dataSize > b.size() - headerEnd) {
      error = where + ": data of " + std::to_string(dataSize) + " bytes runs past the end";
      return false;
    }
    view.data = b.subspan(headerEnd, dataSize);
    const bool empty =
        dataSize == 0 && !view.type.isName && view.type.number == 0 && !view.name.isName && view.name.number == 0;
    if (!empty) out.push_back(std::move(view));
    size_t next = headerEnd + dataSize;
    next += (4 - next % 4) % 4;
    at = next;
  }
  return true;
}

}  // namespace win::backend::resfmt
