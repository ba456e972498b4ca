// Opening an XML archive from a file of the machine.
#include <vector>

#include "config/xml_archive.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/handle.h"
#include "text/format.h"

win::HRESULT CXMLArchive::Open(const char16_t* path, int mode) {
  document_.reset();
  path_ = path ? path : u"";
  mode_ = mode;
  lastError_.clear();
  if (path_.empty()) return Fail(u"(no file name): nothing to open");
  if (mode != 0) return Fail(path_ + u": only reading is supported");

  win::UniqueHandle file(
      win::CreateFileW(path, win::GENERIC_READ, win::FILE_SHARE_READ, nullptr, win::OPEN_EXISTING, 0, nullptr));
  if (!file) return Fail(text::FormatW(u"%s: cannot be opened (error %u)", path_, win::GetLastError()));
  win::LARGE_INTEGER size{};
  if (!win::GetFileSizeEx(file.get(), &size)) {
    return Fail(text::FormatW(u"%s: size unknown (error %u)", path_, win::GetLastError()));
  }
  if (size.QuadPart < 0 || static_cast<unsigned long long>(size.QuadPart) > kMaxDocumentBytes) {
    return Fail(path_ + u": larger than an XML file of this program can be");
  }
  std::vector<std::uint8_t> bytes(static_cast<size_t>(size.QuadPart));
  size_t have = 0;
  while (have < bytes.size()) {
    win::DWORD got = 0;
    if (!win::ReadFile(file.get(), bytes.data() + have, static_cast<win::DWORD>(bytes.size() - have), &got, nullptr)) {
      return Fail(text::FormatW(u"%s: read failed (error %u)", path_, win::GetLastError()));
    }
    if (got == 0) break;
    have += got;
  }
  bytes.resize(have);
  const win::HRESULT hr = OpenFromBuffer(bytes, path_);
  mode_ = mode;
  return hr;
}
