#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/linux/files/wildcard.h"
#include "platform/shell_fileop.h"

namespace win {
namespace {

// Read-only items go too: the shell would only have asked for confirmation.
DWORD DeleteItem(const std::u16string& path, DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return DeleteFileW(path.c_str()) ? ERROR_SUCCESS : GetLastError();
  // A folder link is removed as itself: what it points to is not the tree's.
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return RemoveDirectoryW(path.c_str()) ? ERROR_SUCCESS : GetLastError();
  std::vector<std::pair<std::u16string, DWORD>> children;
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileW((path + u"\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::u16string name(data.cFileName);
      if (name != u"." && name != u"..") children.emplace_back(path + u"\\" + name, data.dwFileAttributes);
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
  for (const auto& [child, childAttributes] : children) {
    if (DWORD error = DeleteItem(child, childAttributes)) return error;
  }
  return RemoveDirectoryW(path.c_str()) ? ERROR_SUCCESS : GetLastError();
}

DWORD DeleteListed(const std::u16string& item) {
  const size_t sep = item.find_last_of(u"\\/");
  const std::u16string name = sep == std::u16string::npos ? item : item.substr(sep + 1);
  if (!backend::HasWildcards(name)) {
    const DWORD attributes = GetFileAttributesW(item.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError();
    return DeleteItem(item, attributes);
  }
  const std::u16string folder = sep == std::u16string::npos ? u"" : item.substr(0, sep + 1);
  std::vector<std::pair<std::u16string, DWORD>> matches;
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileW(item.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return GetLastError();
  do {
    const std::u16string found(data.cFileName);
    if (found != u"." && found != u"..") matches.emplace_back(folder + found, data.dwFileAttributes);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  for (const auto& [path, attributes] : matches) {
    if (DWORD error = DeleteItem(path, attributes)) return error;
  }
  return ERROR_SUCCESS;
}

}  // namespace

int SHFileOperationW(SHFILEOPSTRUCTW* op) {
  if (!op || !op->pFrom) return static_cast<int>(ERROR_INVALID_PARAMETER);
  op->fAnyOperationsAborted = FALSE;
  if (op->wFunc != FO_DELETE) return static_cast<int>(ERROR_NOT_SUPPORTED);
  for (LPCWSTR item = op->pFrom; *item; item += std::char_traits<char16_t>::length(item) + 1) {
    if (DWORD error = DeleteListed(item)) return static_cast<int>(error);
  }
  return 0;
}

}  // namespace win
