// Any bytes as an archive for the 7z handler of "7z.dll": open, list and extract must fail cleanly.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "config/archive/sevenzip_api.h"
#include "config/sevenzip_dll/host_archive.h"

namespace {

using namespace sevenzip;

// Objects live on the stack of one run: reference counts are kept but never free anything.
template <typename I>
struct Fixed : I {
  HRESULT QueryInterface(const GUID&, void** out) override {
    *out = nullptr;
    return win::E_NOINTERFACE;
  }
  UInt32 AddRef() override { return 2; }
  UInt32 Release() override { return 1; }
};

struct InStream : Fixed<IInStream> {
  const std::uint8_t* data;
  std::size_t size;
  std::uint64_t pos = 0;
  HRESULT Read(void* out, UInt32 want, UInt32* got) override {
    const std::uint64_t left = pos < size ? size - pos : 0;
    const UInt32 n = static_cast<UInt32>(want < left ? want : left);
    if (n) std::memcpy(out, data + pos, n);
    pos += n;
    if (got) *got = n;
    return win::S_OK;
  }
  HRESULT Seek(Int64 offset, UInt32 origin, UInt64* newPosition) override {
    const Int64 base = origin == STREAM_SEEK_SET ? 0 : origin == STREAM_SEEK_CUR ? Int64(pos) : Int64(size);
    if (base + offset < 0) return win::E_INVALIDARG;
    pos = static_cast<std::uint64_t>(base + offset);
    if (newPosition) *newPosition = pos;
    return win::S_OK;
  }
};

// Output is counted and dropped; a bomb is cut off like the program's own extractor does.
struct Sink : Fixed<ISequentialOutStream> {
  std::uint64_t written = 0;
  HRESULT Write(const void*, UInt32 size, UInt32* done) override {
    written += size;
    if (written > (64u << 20)) return win::E_ABORT;
    if (done) *done = size;
    return win::S_OK;
  }
};

struct Callback : Fixed<IArchiveExtractCallback> {
  Sink sink;
  HRESULT SetTotal(UInt64) override { return win::S_OK; }
  HRESULT SetCompleted(const UInt64*) override { return win::S_OK; }
  HRESULT GetStream(UInt32, ISequentialOutStream** out, Int32 mode) override {
    *out = mode == kExtractModeExtract ? &sink : nullptr;
    return win::S_OK;
  }
  HRESULT PrepareOperation(Int32) override { return win::S_OK; }
  HRESULT SetOperationResult(Int32) override { return win::S_OK; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  IInArchive* reader = NewHostArchive(HostEngine::Load());
  InStream stream;
  stream.data = data;
  stream.size = size;
  if (reader->Open(&stream, nullptr, nullptr) == win::S_OK) {
    UInt32 count = 0;
    reader->GetNumberOfItems(&count);
    for (UInt32 i = 0; i < count && i < 64; ++i) {
      for (PROPID id : {kpidPath, kpidIsDir, kpidAttrib, kpidMTime, kpidSize}) {
        PROPVARIANT value;
        reader->GetProperty(i, id, &value);
        PropVariantClear(&value);
      }
    }
    Callback callback;
    reader->Extract(nullptr, kAllItems, 0, &callback);
  }
  reader->Release();
  return 0;
}
