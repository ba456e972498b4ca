#include "config/resource_unpack.h"

#include <cstring>

#include "config/archive/sevenzip_extract.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/guid.h"
#include "platform/handle.h"
#include "platform/resource.h"
#include "text/format.h"

namespace {

constexpr win::DWORD kWriteBlock = 4096;

// The process's one handle on the archive library, released at exit.
struct ArchiveLibrary {
  win::HMODULE module = nullptr;
  ~ArchiveLibrary() {
    if (module) win::FreeLibrary(module);
  }
};

ArchiveLibrary& Library() {
  static ArchiveLibrary library;
  return library;
}

win::HANDLE CreateNewFile(const char16_t* path) {
  return win::CreateFileW(path, win::GENERIC_READ | win::GENERIC_WRITE, win::FILE_SHARE_READ, nullptr, win::CREATE_NEW,
                          win::FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Writes in blocks; a failed write ends the writing, as a short file then fails to extract.
void WriteBlocks(win::HANDLE file, const std::uint8_t* data, int size) {
  std::uint8_t block[kWriteBlock];
  for (int offset = 0; offset < size;) {
    const win::DWORD n = static_cast<win::DWORD>(std::min<int>(kWriteBlock, size - offset));
    std::memcpy(block, data + offset, n);
    win::DWORD written = 0;
    if (!win::WriteFile(file, block, n, &written, nullptr) || written != n) return;
    offset += static_cast<int>(n);
  }
}

}  // namespace

bool CResourceUnpack::Init(win::HINSTANCE instance, win::LPCWSTR name, win::LPCWSTR type) {
  data_ = nullptr;
  size_ = 0;
  win::HRSRC resource = win::FindResourceW(instance, name, type);
  if (!resource) return false;
  const win::DWORD size = win::SizeofResource(instance, resource);
  win::HGLOBAL loaded = win::LoadResource(instance, resource);
  const void* data = loaded ? win::LockResource(loaded) : nullptr;
  if (!data || size > 0x7FFFFFFF) return false;
  data_ = static_cast<const std::uint8_t*>(data);
  size_ = static_cast<int>(size);
  return true;
}

bool CResourceUnpack::WriteToFile(const char16_t* path) {
  if (!path) return false;
  win::DeleteFileW(path);
  win::UniqueHandle file(CreateNewFile(path));
  if (!file) return false;
  WriteBlocks(file.get(), data_, size_);
  return true;
}

bool CResourceUnpack::ExtractToTempFolder(std::u16string& folder) {
  std::u16string archive;
  if (!MakeUniqueTempPath(archive)) return false;
  win::DeleteFileW(archive.c_str());
  win::DeleteFileW(archive.c_str());
  {
    win::UniqueHandle file(CreateNewFile(archive.c_str()));
    if (!file) return false;
    WriteBlocks(file.get(), data_, size_);
  }
  std::u16string target;
  if (!MakeUniqueTempPath(target)) return false;
  win::SHCreateDirectoryExW(nullptr, target.c_str(), nullptr);
  if (Extract7zArchive(archive.c_str(), target.c_str()) != 0) return false;
  folder = target;
  win::DeleteFileW(archive.c_str());
  return true;
}

bool MakeUniqueTempPath(std::u16string& path) {
  win::WCHAR temp[1024] = {};
  const win::DWORD n = win::GetTempPathW(1024, temp);
  if (n == 0 || n >= 1024) return false;
  for (int attempt = 0; attempt < 10; ++attempt) {
    win::GUID guid{};
    if (win::CoCreateGuid(&guid) != win::S_OK) continue;
    const std::u16string candidate =
        std::u16string(temp) + text::FormatW(u"{%08X-%04X-%04x-%02X%02X-%02X%02X%02X%02X%02X%02X}.tmp", guid.Data1,
                                             guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2],
                                             guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    if (!win::PathFileExistsW(candidate.c_str())) {
      path = candidate;
      return true;
    }
  }
  return false;
}

bool Load7zLibrary(const char16_t* path) {
  ArchiveLibrary& library = Library();
  if (library.module) return true;
  library.module = win::LoadLibraryW(path);
  return library.module != nullptr;
}

int Extract7zArchive(const char16_t* archivePath, const char16_t* outFolder) {
  if (outFolder && win::GetFileAttributesW(outFolder) == win::INVALID_FILE_ATTRIBUTES) {
    win::SHCreateDirectoryExW(nullptr, outFolder, nullptr);
  }
  win::HMODULE module = Library().module;
  if (!module) return -1;
  auto create = win::GetProcAddressAs<sevenzip::CreateObjectFunc>(module, sevenzip::kCreateObjectExport);
  if (!create) return -1;
  return sevenzip::ExtractWith(create, archivePath, outFolder);
}
