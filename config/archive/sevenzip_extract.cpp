#include "config/archive/sevenzip_extract.h"

#include <vector>

#include "base/log/log.h"
#include "config/archive/com_object.h"
#include "platform/files.h"
#include "platform/handle.h"

namespace sevenzip {
namespace {

using win::E_ABORT;
using win::E_FAIL;
using win::S_OK;

constexpr win::DWORD kSettableAttributes = win::FILE_ATTRIBUTE_READONLY | win::FILE_ATTRIBUTE_HIDDEN |
                                           win::FILE_ATTRIBUTE_SYSTEM | win::FILE_ATTRIBUTE_ARCHIVE |
                                           win::FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

class FileInStream final : public ComObject<IInStream> {
 public:
  explicit FileInStream(win::UniqueHandle file) : file_(std::move(file)) {}

  HRESULT Read(void* data, UInt32 size, UInt32* processed) override {
    win::DWORD got = 0;
    const bool ok = win::ReadFile(file_.get(), data, size, &got, nullptr);
    if (processed) *processed = ok ? got : 0;
    return ok ? S_OK : E_FAIL;
  }
  HRESULT Seek(Int64 offset, UInt32 origin, UInt64* newPosition) override {
    win::LARGE_INTEGER distance{};
    distance.QuadPart = offset;
    win::LARGE_INTEGER position{};
    if (!win::SetFilePointerEx(file_.get(), distance, &position, origin)) return E_FAIL;
    if (newPosition) *newPosition = static_cast<UInt64>(position.QuadPart);
    return S_OK;
  }

 private:
  const GUID& PrimaryId() const override { return IID_IInStream; }
  void* QueryOther(const GUID& iid) override {
    return iid == IID_ISequentialInStream ? static_cast<ISequentialInStream*>(this) : nullptr;
  }
  win::UniqueHandle file_;
};

// A password is never given: the archives this program reads are not encrypted.
class OpenCallback final : public ComObject<IArchiveOpenCallback>, public ICryptoGetTextPassword {
 public:
  HRESULT SetTotal(const UInt64*, const UInt64*) override { return S_OK; }
  HRESULT SetCompleted(const UInt64*, const UInt64*) override { return S_OK; }
  HRESULT CryptoGetTextPassword(BSTR* password) override {
    if (password) *password = nullptr;
    WriteLog(u"archive is encrypted, and no password is given");
    return E_ABORT;
  }
  UInt32 AddRef() override { return ComObject::AddRef(); }
  UInt32 Release() override { return ComObject::Release(); }
  HRESULT QueryInterface(const GUID& iid, void** out) override { return ComObject::QueryInterface(iid, out); }

 private:
  const GUID& PrimaryId() const override { return IID_IArchiveOpenCallback; }
  void* QueryOther(const GUID& iid) override {
    return iid == IID_ICryptoGetTextPassword ? static_cast<ICryptoGetTextPassword*>(this) : nullptr;
  }
};

class ExtractCallback;

// Writes into the file the extract callback has open for the current item.
class FileOutStream final : public ComObject<ISequentialOutStream> {
 public:
  FileOutStream(ExtractCallback* owner, win::HANDLE file);
  HRESULT Write(const void* data, UInt32 size, UInt32* processed) override;

 private:
  ~FileOutStream() override;
  const GUID& PrimaryId() const override { return IID_ISequentialOutStream; }
  ExtractCallback* owner_;
  win::HANDLE file_;
};

class ExtractCallback final : public ComObject<IArchiveExtractCallback>, public ICryptoGetTextPassword {
 public:
  ExtractCallback(IInArchive* archive, std::u16string folder) : archive_(archive), folder_(std::move(folder)) {
    if (!folder_.empty() && folder_.back() != u'\\') folder_ += u'\\';
  }

  HRESULT SetTotal(UInt64) override { return S_OK; }
  HRESULT SetCompleted(const UInt64*) override { return S_OK; }

  HRESULT GetStream(UInt32 index, ISequentialOutStream** outStream, Int32 askExtractMode) override {
    if (!outStream) return win::E_POINTER;
    *outStream = nullptr;
    CloseCurrent();
    if (askExtractMode != kExtractModeExtract) return S_OK;

    std::u16string itemPath = u"[Content]";
    PROPVARIANT value;
    PropVariantInit(&value);
    if (archive_->GetProperty(index, kpidPath, &value) != S_OK) return E_FAIL;
    if (value.vt == VT_BSTR && value.bstrVal) itemPath.assign(value.bstrVal, SysStringLen(value.bstrVal));
    PropVariantClear(&value);
    bool isDir = false;
    if (archive_->GetProperty(index, kpidIsDir, &value) == S_OK && value.vt == VT_BOOL) isDir = value.boolVal != 0;
    PropVariantClear(&value);
    hasAttrib_ = false;
    if (archive_->GetProperty(index, kpidAttrib, &value) == S_OK && value.vt == VT_UI4) {
      hasAttrib_ = true;
      attrib_ = value.ulVal;
    }
    PropVariantClear(&value);

    std::u16string relative;
    if (!SafeItemPath(itemPath, relative)) {
      WriteLog(u"archive item refused, it leads outside the folder: %s", itemPath);
      return E_ABORT;
    }
    currentPath_ = folder_ + relative;
    currentIsDir_ = isDir;
    const size_t slash = currentPath_.rfind(u'\\');
    if (slash != std::u16string::npos && slash + 1 > folder_.size()) {
      CreateFolder(currentPath_.substr(0, slash));
    }
    if (isDir) {
      CreateFolder(currentPath_);
      return S_OK;
    }
    const win::DWORD existing = win::GetFileAttributesW(currentPath_.c_str());
    if (existing != win::INVALID_FILE_ATTRIBUTES) {
      if (existing & win::FILE_ATTRIBUTE_READONLY) {
        win::SetFileAttributesW(currentPath_.c_str(), existing & ~win::FILE_ATTRIBUTE_READONLY);
      }
      if (!win::DeleteFileW(currentPath_.c_str())) return E_ABORT;
    }
    win::UniqueHandle file(win::CreateFileW(currentPath_.c_str(), win::GENERIC_WRITE, 0, nullptr, win::CREATE_ALWAYS,
                                            win::FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return E_ABORT;
    current_ = std::move(file);
    *outStream = new FileOutStream(this, current_.get());
    return S_OK;
  }

  HRESULT PrepareOperation(Int32) override { return S_OK; }

  // The library reports damaged or undecodable items here and still answers S_OK from Extract:
  // such an item fails the whole extraction.
  HRESULT SetOperationResult(Int32 result) override {
    CloseCurrent();
    if (result != kOperationOk) {
      WriteLog(u"archive item not extracted (result %d): %s", result, currentPath_);
      failed_ = true;
    }
    if (hasAttrib_ && !currentPath_.empty()) {
      const win::DWORD attributes = attrib_ & kSettableAttributes;
      if (attributes || !currentIsDir_) {
        win::SetFileAttributesW(currentPath_.c_str(), attributes ? attributes : win::FILE_ATTRIBUTE_NORMAL);
      }
    }
    currentPath_.clear();
    hasAttrib_ = false;
    return S_OK;
  }

  HRESULT CryptoGetTextPassword(BSTR* password) override {
    if (password) *password = nullptr;
    WriteLog(u"archive is encrypted, and no password is given");
    return E_ABORT;
  }
  UInt32 AddRef() override { return ComObject::AddRef(); }
  UInt32 Release() override { return ComObject::Release(); }
  HRESULT QueryInterface(const GUID& iid, void** out) override { return ComObject::QueryInterface(iid, out); }

  bool Failed() const { return failed_; }

  // Counts what all items wrote together; false once the total passes the limit.
  bool Account(UInt32 bytes) {
    written_ += bytes;
    return written_ <= kMaxExtractedBytes;
  }

 private:
  ~ExtractCallback() override { CloseCurrent(); }
  const GUID& PrimaryId() const override { return IID_IArchiveExtractCallback; }
  void* QueryOther(const GUID& iid) override {
    if (iid == IID_IProgress) return static_cast<IProgress*>(this);
    if (iid == IID_ICryptoGetTextPassword) return static_cast<ICryptoGetTextPassword*>(this);
    return nullptr;
  }
  void CloseCurrent() { current_.reset(); }
  static void CreateFolder(const std::u16string& path) { win::SHCreateDirectoryExW(nullptr, path.c_str(), nullptr); }

  IInArchive* archive_;
  std::u16string folder_;
  win::UniqueHandle current_;
  std::u16string currentPath_;
  bool currentIsDir_ = false;
  bool hasAttrib_ = false;
  UInt32 attrib_ = 0;
  UInt64 written_ = 0;
  bool failed_ = false;
};

FileOutStream::FileOutStream(ExtractCallback* owner, win::HANDLE file) : owner_(owner), file_(file) {
  owner_->AddRef();
}

FileOutStream::~FileOutStream() { owner_->Release(); }

HRESULT FileOutStream::Write(const void* data, UInt32 size, UInt32* processed) {
  if (processed) *processed = 0;
  if (!owner_->Account(size)) return E_ABORT;
  win::DWORD written = 0;
  if (!win::WriteFile(file_, data, size, &written, nullptr)) return E_FAIL;
  if (processed) *processed = written;
  return S_OK;
}

bool IsDriveOrStream(const std::u16string& component) { return component.find(u':') != std::u16string::npos; }

}  // namespace

bool SafeItemPath(const std::u16string& itemPath, std::u16string& relative) {
  relative.clear();
  if (itemPath.empty() || itemPath[0] == u'\\' || itemPath[0] == u'/') return false;
  size_t start = 0;
  while (start <= itemPath.size()) {
    size_t end = itemPath.find_first_of(u"\\/", start);
    if (end == std::u16string::npos) end = itemPath.size();
    const std::u16string component = itemPath.substr(start, end - start);
    start = end + 1;
    if (component.empty() || component == u".") continue;
    if (component == u".." || IsDriveOrStream(component)) return false;
    if (!relative.empty()) relative += u'\\';
    relative += component;
  }
  return !relative.empty();
}

int ExtractWith(CreateObjectFunc create, const char16_t* archivePath, const char16_t* outFolder) {
  if (!create || !archivePath || !outFolder || !*outFolder) return -1;
  if (win::GetFileAttributesW(outFolder) == win::INVALID_FILE_ATTRIBUTES) {
    win::SHCreateDirectoryExW(nullptr, outFolder, nullptr);
  }
  void* object = nullptr;
  if (create(&CLSID_Format7z, &IID_IInArchive, &object) != S_OK || !object) return -1;
  ComPtr<IInArchive> archive(static_cast<IInArchive*>(object));

  win::UniqueHandle file(
      win::CreateFileW(archivePath, win::GENERIC_READ, win::FILE_SHARE_READ, nullptr, win::OPEN_EXISTING, 0, nullptr));
  if (!file) return -1;
  ComPtr<FileInStream> stream(new FileInStream(std::move(file)));
  ComPtr<OpenCallback> openCallback(new OpenCallback());
  const int result = [&] {
    if (archive->Open(stream.get(), nullptr, openCallback.get()) != S_OK) return -1;
    ComPtr<ExtractCallback> extractCallback(new ExtractCallback(archive.get(), outFolder));
    if (archive->Extract(nullptr, kAllItems, 0, extractCallback.get()) != S_OK) return -1;
    return extractCallback->Failed() ? -1 : 0;
  }();
  archive->Close();
  return result;
}

}  // namespace sevenzip
