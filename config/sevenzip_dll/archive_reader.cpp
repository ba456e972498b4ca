#include "config/sevenzip_dll/archive_reader.h"

#include <archive.h>
#include <archive_entry.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "text/codepage.h"

namespace sevenzip {
namespace {

using win::E_FAIL;
using win::E_INVALIDARG;
using win::E_NOINTERFACE;
using win::E_NOTIMPL;
using win::E_OUTOFMEMORY;
using win::S_FALSE;
using win::S_OK;

constexpr size_t kReadBlock = 64 * 1024;
// Seconds between 1601-01-01 and 1970-01-01.
constexpr std::int64_t kEpochDelta = 11644473600LL;
constexpr std::uint32_t kAttribReadOnly = 0x01;
constexpr std::uint32_t kAttribDirectory = 0x10;
constexpr std::uint32_t kAttribArchive = 0x20;

struct Item {
  std::optional<std::u16string> path;
  bool isDir = false;
  std::uint32_t attrib = 0;
  std::optional<FILETIME> mtime;
  UInt64 size = 0;
};

struct ArchiveDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveDeleter>;

// libarchive pulls its bytes from the caller's stream through these.
struct StreamSource {
  IInStream* stream;
  std::vector<unsigned char> buffer = std::vector<unsigned char>(kReadBlock);
};

la_ssize_t ReadFromStream(archive* a, void* client, const void** data) {
  auto* source = static_cast<StreamSource*>(client);
  UInt32 got = 0;
  if (source->stream->Read(source->buffer.data(), static_cast<UInt32>(source->buffer.size()), &got) != S_OK ||
      got > source->buffer.size()) {
    archive_set_error(a, EIO, "input stream read failed");
    return -1;
  }
  *data = source->buffer.data();
  return static_cast<la_ssize_t>(got);
}

la_int64_t SeekInStream(archive* a, void* client, la_int64_t offset, int whence) {
  auto* source = static_cast<StreamSource*>(client);
  UInt32 origin = whence == SEEK_SET ? STREAM_SEEK_SET : whence == SEEK_CUR ? STREAM_SEEK_CUR : STREAM_SEEK_END;
  UInt64 position = 0;
  if (source->stream->Seek(offset, origin, &position) != S_OK) {
    archive_set_error(a, EIO, "input stream seek failed");
    return ARCHIVE_FATAL;
  }
  return static_cast<la_int64_t>(position);
}

la_int64_t SkipInStream(archive* a, void* client, la_int64_t request) {
  auto* source = static_cast<StreamSource*>(client);
  UInt64 position = 0;
  if (request < 0 || source->stream->Seek(request, STREAM_SEEK_CUR, &position) != S_OK) return 0;
  return request;
}

std::uint64_t LittleEndian(const unsigned char* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// The start header says where the archive's header lies and how long it is. libarchive allocates
// that length before reading it, so a damaged or hostile figure is refused here against the
// stream's real size.
bool StartHeaderFits(IInStream* stream) {
  UInt64 size = 0;
  if (stream->Seek(0, STREAM_SEEK_END, &size) != S_OK) return false;
  UInt64 position = 0;
  if (stream->Seek(0, STREAM_SEEK_SET, &position) != S_OK) return false;
  unsigned char header[32];
  UInt32 got = 0;
  size_t have = 0;
  while (have < sizeof header) {
    if (stream->Read(header + have, static_cast<UInt32>(sizeof header - have), &got) != S_OK || got == 0) return false;
    have += got;
  }
  static const unsigned char kSignature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
  if (std::memcmp(header, kSignature, sizeof kSignature) != 0) return false;
  const std::uint64_t nextOffset = LittleEndian(header + 12, 8);
  const std::uint64_t nextSize = LittleEndian(header + 20, 8);
  const std::uint64_t room = size - sizeof header;
  return nextOffset <= room && nextSize <= room - nextOffset;
}

ArchivePtr OpenReader(StreamSource& source) {
  if (!StartHeaderFits(source.stream)) return nullptr;
  UInt64 position = 0;
  if (source.stream->Seek(0, STREAM_SEEK_SET, &position) != S_OK) return nullptr;
  ArchivePtr a(archive_read_new());
  if (!a) return nullptr;
  archive_read_support_format_7zip(a.get());
  archive_read_set_callback_data(a.get(), &source);
  archive_read_set_read_callback(a.get(), ReadFromStream);
  archive_read_set_seek_callback(a.get(), SeekInStream);
  archive_read_set_skip_callback(a.get(), SkipInStream);
  if (archive_read_open1(a.get()) != ARCHIVE_OK) return nullptr;
  return a;
}

std::optional<std::u16string> ItemPath(archive_entry* entry) {
  const char* utf8 = archive_entry_pathname_utf8(entry);
  if (!utf8) utf8 = archive_entry_pathname(entry);
  if (!utf8 || !*utf8) return std::nullopt;
  std::u16string path = text::Utf8ToUtf16Strict(utf8).value_or(text::Utf8ToUtf16(utf8));
  // Windows callers expect back-slashes, and a folder's name without a trailing one.
  for (char16_t& c : path) {
    if (c == u'/') c = u'\\';
  }
  while (path.size() > 1 && path.back() == u'\\') path.pop_back();
  return path;
}

Item DescribeEntry(archive_entry* entry) {
  Item item;
  item.path = ItemPath(entry);
  const mode_t mode = archive_entry_mode(entry);
  item.isDir = archive_entry_filetype(entry) == AE_IFDIR;
  item.attrib = item.isDir ? kAttribDirectory : kAttribArchive;
  if ((mode & 0222) == 0) item.attrib |= kAttribReadOnly;
  if (archive_entry_mtime_is_set(entry)) {
    const std::int64_t seconds = archive_entry_mtime(entry);
    const std::int64_t nanos = archive_entry_mtime_nsec(entry);
    // Times before 1601 or far beyond have no FILETIME; leave them out.
    if (seconds >= -kEpochDelta && seconds < (INT64_MAX / 10000000) - kEpochDelta) {
      const std::uint64_t ticks = static_cast<std::uint64_t>(seconds + kEpochDelta) * 10000000ULL +
                                  static_cast<std::uint64_t>(nanos > 0 ? nanos / 100 : 0);
      item.mtime = FILETIME{static_cast<std::uint32_t>(ticks), static_cast<std::uint32_t>(ticks >> 32)};
    }
  }
  if (!item.isDir && archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0) {
    item.size = static_cast<UInt64>(archive_entry_size(entry));
  }
  return item;
}

template <typename T>
void ReleaseIf(T* p) {
  if (p) p->Release();
}

class SevenZipArchiveReader final : public IInArchive {
 public:
  HRESULT QueryInterface(const GUID& iid, void** out) override {
    if (!out) return win::E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IInArchive) {
      AddRef();
      *out = static_cast<IInArchive*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  UInt32 AddRef() override { return ++refs_; }
  UInt32 Release() override {
    const UInt32 left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT Open(IInStream* stream, const UInt64* /*maxCheckStartPosition*/, IArchiveOpenCallback* callback) override {
    Close();
    if (!stream) return E_INVALIDARG;
    stream->AddRef();
    stream_ = stream;
    std::vector<Item> items;
    if (!ScanItems(callback, items)) {
      Close();
      return S_FALSE;
    }
    items_ = std::move(items);
    return S_OK;
  }

  HRESULT Close() override {
    items_.clear();
    ReleaseIf(std::exchange(stream_, nullptr));
    return S_OK;
  }

  HRESULT GetNumberOfItems(UInt32* count) override {
    if (!count) return win::E_POINTER;
    *count = static_cast<UInt32>(items_.size());
    return S_OK;
  }

  HRESULT GetProperty(UInt32 index, PROPID propId, PROPVARIANT* value) override {
    if (!value) return win::E_POINTER;
    PropVariantInit(value);
    if (index >= items_.size()) return E_INVALIDARG;
    const Item& item = items_[index];
    switch (propId) {
      case kpidPath:
        if (item.path) {
          value->bstrVal = SysAllocStringLen(item.path->data(), static_cast<UInt32>(item.path->size()));
          if (!value->bstrVal) return E_OUTOFMEMORY;
          value->vt = VT_BSTR;
        }
        break;
      case kpidIsDir:
        value->vt = VT_BOOL;
        value->boolVal = item.isDir ? VARIANT_TRUE : VARIANT_FALSE;
        break;
      case kpidAttrib:
        value->vt = VT_UI4;
        value->ulVal = item.attrib;
        break;
      case kpidMTime:
        if (item.mtime) {
          value->vt = VT_FILETIME;
          value->filetime = *item.mtime;
        }
        break;
      case kpidSize:
        value->vt = VT_UI8;
        value->uhVal = item.size;
        break;
      default: break;
    }
    return S_OK;
  }

  HRESULT Extract(const UInt32* indices, UInt32 numItems, Int32 testMode, IArchiveExtractCallback* callback) override {
    if (!callback) return E_INVALIDARG;
    if (!stream_) return E_FAIL;
    std::vector<bool> wanted(items_.size(), indices == nullptr && numItems == kAllItems);
    if (!(indices == nullptr && numItems == kAllItems)) {
      if (!indices && numItems != 0) return E_INVALIDARG;
      for (UInt32 i = 0; i < numItems; ++i) {
        if (indices[i] >= items_.size()) return E_INVALIDARG;
        wanted[indices[i]] = true;
      }
    }
    UInt64 total = 0;
    for (size_t i = 0; i < items_.size(); ++i) {
      if (wanted[i]) total += items_[i].size;
    }
    HRESULT hr = callback->SetTotal(total);
    if (hr != S_OK) return hr;

    StreamSource source{stream_};
    ArchivePtr a = OpenReader(source);
    if (!a) return E_FAIL;
    const Int32 askMode = testMode ? kExtractModeTest : kExtractModeExtract;
    bool allGood = true;
    UInt64 completed = 0;
    std::vector<unsigned char> buffer(kReadBlock);
    for (UInt32 index = 0;; ++index) {
      archive_entry* entry = nullptr;
      const int r = archive_read_next_header(a.get(), &entry);
      if (r == ARCHIVE_EOF) {
        // The archive changed under us if it now ends early.
        if (index < items_.size()) allGood = false;
        break;
      }
      if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return E_FAIL;
      if (index >= items_.size()) break;
      if (!wanted[index]) continue;

      ISequentialOutStream* out = nullptr;
      hr = callback->GetStream(index, &out, askMode);
      if (hr != S_OK) {
        ReleaseIf(out);
        return hr;
      }
      hr = callback->PrepareOperation(askMode);
      if (hr != S_OK) {
        ReleaseIf(out);
        return hr;
      }
      Int32 result = kOperationOk;
      for (;;) {
        const la_ssize_t got = archive_read_data(a.get(), buffer.data(), buffer.size());
        if (got == 0) break;
        if (got < 0) {
          result = kOperationDataError;
          break;
        }
        completed += static_cast<UInt64>(got);
        if (out) {
          hr = WriteAll(out, buffer.data(), static_cast<size_t>(got));
          if (hr != S_OK) {
            out->Release();
            return hr;
          }
        }
      }
      ReleaseIf(out);
      hr = callback->SetCompleted(&completed);
      if (hr != S_OK) return hr;
      hr = callback->SetOperationResult(result);
      if (hr != S_OK) return hr;
      if (result != kOperationOk) {
        allGood = false;
        // libarchive cannot go on reliably past damaged data.
        break;
      }
    }
    return allGood ? S_OK : E_FAIL;
  }

  HRESULT GetArchiveProperty(PROPID, PROPVARIANT* value) override {
    if (!value) return win::E_POINTER;
    PropVariantInit(value);
    return S_OK;
  }
  HRESULT GetNumberOfProperties(UInt32* count) override {
    if (!count) return win::E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT GetPropertyInfo(UInt32, BSTR*, PROPID*, VARTYPE*) override { return E_NOTIMPL; }
  HRESULT GetNumberOfArchiveProperties(UInt32* count) override {
    if (!count) return win::E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT GetArchivePropertyInfo(UInt32, BSTR*, PROPID*, VARTYPE*) override { return E_NOTIMPL; }

 private:
  ~SevenZipArchiveReader() { Close(); }

  // Headers only: a readable archive is one whose every item header parses.
  bool ScanItems(IArchiveOpenCallback* callback, std::vector<Item>& items) {
    StreamSource source{stream_};
    ArchivePtr a = OpenReader(source);
    if (!a) return false;
    for (;;) {
      archive_entry* entry = nullptr;
      const int r = archive_read_next_header(a.get(), &entry);
      if (r == ARCHIVE_EOF) break;
      if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return false;
      items.push_back(DescribeEntry(entry));
      if (callback) {
        const UInt64 files = items.size();
        if (callback->SetCompleted(&files, nullptr) != S_OK) return false;
      }
    }
    return true;
  }

  static HRESULT WriteAll(ISequentialOutStream* out, const unsigned char* data, size_t size) {
    while (size > 0) {
      UInt32 written = 0;
      const HRESULT hr = out->Write(data, static_cast<UInt32>(size), &written);
      if (hr != S_OK) return hr;
      if (written == 0 || written > size) return E_FAIL;
      data += written;
      size -= written;
    }
    return S_OK;
  }

  std::atomic<UInt32> refs_{1};
  IInStream* stream_ = nullptr;
  std::vector<Item> items_;
};

}  // namespace

IInArchive* NewSevenZipArchiveReader() { return new (std::nothrow) SevenZipArchiveReader(); }

}  // namespace sevenzip
