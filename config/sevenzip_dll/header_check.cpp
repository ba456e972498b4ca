#include "config/sevenzip_dll/header_check.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "config/sevenzip_dll/memory_budget.h"

namespace sevenzip {
namespace {

constexpr size_t kStartHeaderSize = 32;
constexpr unsigned char kSignature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};

// Property ids of the header format.
enum : unsigned char {
  kEnd = 0x00,
  kPackInfo = 0x06,
  kUnpackInfo = 0x07,
  kSize = 0x09,
  kCrc = 0x0A,
  kFolder = 0x0B,
  kCodersUnpackSize = 0x0C,
  kEncodedHeader = 0x17,
};

bool ReadExactly(IInStream* stream, UInt64 offset, void* data, size_t size) {
  UInt64 position = 0;
  if (stream->Seek(static_cast<Int64>(offset), STREAM_SEEK_SET, &position) != win::S_OK || position != offset) {
    return false;
  }
  auto* bytes = static_cast<unsigned char*>(data);
  while (size > 0) {
    UInt32 got = 0;
    const UInt32 want = size > (1u << 20) ? (1u << 20) : static_cast<UInt32>(size);
    if (stream->Read(bytes, want, &got) != win::S_OK || got == 0 || got > want) return false;
    bytes += got;
    size -= got;
  }
  return true;
}

std::uint32_t Crc32(const unsigned char* p, size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= p[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

UInt64 LittleEndian(const unsigned char* p, int bytes) {
  UInt64 v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// Reads the header's numbers and bytes; every read past the end fails.
class ByteReader {
 public:
  ByteReader(const unsigned char* data, size_t size) : data_(data), size_(size) {}
  std::optional<unsigned char> Byte() {
    if (pos_ >= size_) return std::nullopt;
    return data_[pos_++];
  }
  // The header's variable-length number: leading one bits of the first byte count extra bytes.
  std::optional<UInt64> Number() {
    const auto first = Byte();
    if (!first) return std::nullopt;
    UInt64 value = 0;
    unsigned char mask = 0x80;
    for (int i = 0; i < 8; ++i, mask >>= 1) {
      if ((*first & mask) == 0) {
        const UInt64 high = *first & (mask - 1u);
        return value | (high << (8 * i));
      }
      const auto next = Byte();
      if (!next) return std::nullopt;
      value |= UInt64(*next) << (8 * i);
    }
    return value;
  }
  const unsigned char* Take(size_t n) {
    if (n > size_ - pos_) return nullptr;
    const unsigned char* p = data_ + pos_;
    pos_ += n;
    return p;
  }
  size_t Left() const { return size_ - pos_; }

 private:
  const unsigned char* data_;
  size_t size_;
  size_t pos_ = 0;
};

bool SkipDigests(ByteReader& in, UInt64 count) {
  const auto allDefined = in.Byte();
  if (!allDefined) return false;
  UInt64 defined = count;
  if (*allDefined == 0) {
    const unsigned char* bits = in.Take((count + 7) / 8);
    if (!bits) return false;
    defined = 0;
    for (UInt64 i = 0; i < count; ++i) defined += (bits[i / 8] >> (7 - i % 8)) & 1;
  }
  return in.Take(defined * 4) != nullptr;
}

struct Coder {
  CoderKind kind = CoderKind::kOther;
  UInt64 memory = 0;
};

// The unpacking chain of a packed header: its coders, their output sizes and the packed bytes.
bool PackedHeaderFits(ByteReader& in, UInt64 fileSize) {
  UInt64 packed = 0;
  std::vector<Coder> coders;
  UInt64 largestOutput = 0;
  for (;;) {
    const auto id = in.Byte();
    if (!id) return false;
    if (*id == kEnd) break;
    if (*id == kPackInfo) {
      const auto position = in.Number();
      const auto streams = in.Number();
      // Each packed stream takes at least one byte of the header to describe.
      if (!position || !streams || *streams > in.Left()) return false;
      for (;;) {
        const auto property = in.Byte();
        if (!property) return false;
        if (*property == kEnd) break;
        if (*property == kSize) {
          for (UInt64 i = 0; i < *streams; ++i) {
            const auto size = in.Number();
            if (!size || *size > fileSize) return false;
            packed += *size;
          }
        } else if (*property == kCrc) {
          if (!SkipDigests(in, *streams)) return false;
        } else {
          return false;
        }
      }
      if (*position > fileSize || packed > fileSize - *position) return false;
    } else if (*id == kUnpackInfo) {
      const auto folderId = in.Byte();
      const auto folders = in.Number();
      const auto external = in.Byte();
      if (!folderId || *folderId != kFolder || !folders || *folders > in.Left() || !external || *external != 0) {
        return false;
      }
      UInt64 outputs = 0;
      for (UInt64 f = 0; f < *folders; ++f) {
        const auto count = in.Number();
        if (!count || *count == 0 || *count > 64) return false;
        UInt64 inStreams = 0;
        UInt64 outStreams = 0;
        for (UInt64 c = 0; c < *count; ++c) {
          const auto flags = in.Byte();
          if (!flags || (*flags & 0xC0) != 0) return false;
          const unsigned char* codecId = in.Take(*flags & 0x0F);
          if (!codecId) return false;
          const std::vector<unsigned char> method(codecId, codecId + (*flags & 0x0F));
          UInt64 ins = 1;
          UInt64 outs = 1;
          if (*flags & 0x10) {
            const auto i = in.Number();
            const auto o = in.Number();
            if (!i || !o || *i > 64 || *o > 64) return false;
            ins = *i;
            outs = *o;
          }
          inStreams += ins;
          outStreams += outs;
          Coder coder;
          if (*flags & 0x20) {
            const auto propsSize = in.Number();
            if (!propsSize || *propsSize > in.Left()) return false;
            const unsigned char* props = in.Take(*propsSize);
            static const unsigned char kLzma[] = {3, 1, 1};
            static const unsigned char kPpmd[] = {3, 4, 1};
            const bool isLzma = method.size() == 3 && std::memcmp(method.data(), kLzma, 3) == 0;
            const bool isPpmd = method.size() == 3 && std::memcmp(method.data(), kPpmd, 3) == 0;
            const bool isLzma2 = method.size() == 1 && method[0] == 0x21;
            if ((isLzma || isPpmd) && *propsSize >= 5) {
              coder.kind = isLzma ? CoderKind::kDictionary : CoderKind::kModel;
              coder.memory = LittleEndian(props + 1, 4);
            } else if (isLzma2 && *propsSize >= 1) {
              coder.kind = CoderKind::kDictionary;
              const unsigned bits = props[0];
              coder.memory = bits >= 40 ? 0xFFFFFFFFull : (UInt64(2 | (bits & 1)) << (bits / 2 + 11));
            }
          }
          coders.push_back(coder);
        }
        if (outStreams == 0 || inStreams < outStreams - 1) return false;
        for (UInt64 b = 0; b + 1 < outStreams; ++b) {
          if (!in.Number() || !in.Number()) return false;
        }
        const UInt64 packedStreams = inStreams - (outStreams - 1);
        if (packedStreams > 1) {
          for (UInt64 p = 0; p < packedStreams; ++p) {
            if (!in.Number()) return false;
          }
        }
        outputs += outStreams;
      }
      const auto sizesId = in.Byte();
      if (!sizesId || *sizesId != kCodersUnpackSize || outputs > in.Left()) return false;
      for (UInt64 o = 0; o < outputs; ++o) {
        const auto size = in.Number();
        if (!size) return false;
        largestOutput = std::max(largestOutput, *size);
      }
      // Digests of the folders and the end mark need no checking here.
      break;
    } else {
      return false;
    }
  }
  // The engine reads the whole header into memory: it may not outgrow what its bytes can unpack to.
  const UInt64 allowedOutput = std::max(kFreeWorkingMemory, std::min(packed, kMaxWorkingMemory) * kMaxExpansion);
  if (largestOutput > allowedOutput) return false;
  for (const Coder& coder : coders) {
    if (coder.memory > AllowedWorkingMemory(coder.kind, largestOutput, packed)) return false;
  }
  return true;
}

}  // namespace

bool HeaderFitsFile(IInStream* stream) {
  UInt64 fileSize = 0;
  if (stream->Seek(0, STREAM_SEEK_END, &fileSize) != win::S_OK) return false;
  unsigned char start[kStartHeaderSize];
  if (fileSize < kStartHeaderSize || !ReadExactly(stream, 0, start, sizeof start)) return true;
  if (std::memcmp(start, kSignature, sizeof kSignature) != 0) return true;
  // With a start header that does not check, the engine goes looking for a header anywhere near
  // the end and trusts whatever it finds there.
  if (Crc32(start + 12, 20) != LittleEndian(start + 8, 4)) return false;
  const UInt64 nextOffset = LittleEndian(start + 12, 8);
  const UInt64 nextSize = LittleEndian(start + 20, 8);
  const UInt64 room = fileSize - kStartHeaderSize;
  if (nextOffset > room || nextSize > room - nextOffset) return false;
  if (nextSize == 0) return true;
  unsigned char kind = 0;
  if (!ReadExactly(stream, kStartHeaderSize + nextOffset, &kind, 1)) return false;
  if (kind != kEncodedHeader) return true;
  // Bounded by the file's size, checked above.
  std::vector<unsigned char> header(static_cast<size_t>(nextSize));
  if (!ReadExactly(stream, kStartHeaderSize + nextOffset, header.data(), header.size())) return false;
  ByteReader in(header.data() + 1, header.size() - 1);
  return PackedHeaderFits(in, fileSize);
}

}  // namespace sevenzip
