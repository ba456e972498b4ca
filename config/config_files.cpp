#include "config/config_files.h"

#include "platform/files.h"
#include "platform/handle.h"

bool IsExistingFile(const char16_t* path) {
  if (!path || !*path) return false;
  const win::DWORD attributes = win::GetFileAttributesW(path);
  return attributes != win::INVALID_FILE_ATTRIBUTES && !(attributes & win::FILE_ATTRIBUTE_DIRECTORY);
}

std::u16string FolderOf(const std::u16string& path) {
  const size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
}

namespace {

void ClearReadOnly(const std::u16string& path, win::DWORD attributes) {
  if (attributes & win::FILE_ATTRIBUTE_READONLY) {
    win::SetFileAttributesW(path.c_str(), attributes & ~win::FILE_ATTRIBUTE_READONLY);
  }
}

}  // namespace

bool DeleteFolderTree(const std::u16string& folder) {
  if (folder.empty()) return false;
  const win::DWORD attributes = win::GetFileAttributesW(folder.c_str());
  if (attributes == win::INVALID_FILE_ATTRIBUTES) return true;
  if (!(attributes & win::FILE_ATTRIBUTE_DIRECTORY)) return false;
  win::WIN32_FIND_DATAW found{};
  const std::u16string pattern = folder + u"\\*";
  win::HANDLE search = win::FindFirstFileW(pattern.c_str(), &found);
  if (search != win::INVALID_HANDLE_VALUE) {
    do {
      const std::u16string name = found.cFileName;
      if (name == u"." || name == u"..") continue;
      const std::u16string child = folder + u"\\" + name;
      ClearReadOnly(child, found.dwFileAttributes);
      if (found.dwFileAttributes & win::FILE_ATTRIBUTE_DIRECTORY) {
        DeleteFolderTree(child);
      } else {
        win::DeleteFileW(child.c_str());
      }
    } while (win::FindNextFileW(search, &found));
    win::FindClose(search);
  }
  ClearReadOnly(folder, attributes);
  return win::RemoveDirectoryW(folder.c_str()) != FALSE;
}
