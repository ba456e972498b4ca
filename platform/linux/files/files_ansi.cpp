// ANSI forms of the file calls: convert with the ANSI code page and call the UTF-16 forms.
#include <algorithm>
#include <optional>
#include <string>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/path.h"
#include "text/codepage.h"

namespace win {
namespace {

std::optional<std::u16string> Wide(LPCSTR text) {
  if (!text) return std::nullopt;
  return text::BytesToUtf16(text::kCodePageAnsi, text);
}

// Copies `wide` as ANSI bytes with the Get*Path length convention (bytes).
DWORD CopyOutAnsi(const std::u16string& wide, LPSTR buffer, DWORD size) {
  const auto bytes = text::Utf16ToBytes(text::kCodePageAnsi, wide);
  if (!bytes) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  if (!buffer || size <= bytes->size()) return static_cast<DWORD>(bytes->size() + 1);
  std::copy(bytes->begin(), bytes->end(), buffer);
  buffer[bytes->size()] = 0;
  return static_cast<DWORD>(bytes->size());
}

}  // namespace

HANDLE CreateFileA(LPCSTR fileName, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security, DWORD disposition,
                   DWORD flags, HANDLE templateFile) {
  const auto wide = Wide(fileName);
  if (!wide) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  return CreateFileW(wide->c_str(), access, share, security, disposition, flags, templateFile);
}

BOOL DeleteFileA(LPCSTR fileName) {
  const auto wide = Wide(fileName);
  if (!wide) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  return DeleteFileW(wide->c_str());
}

DWORD GetFileAttributesA(LPCSTR fileName) {
  const auto wide = Wide(fileName);
  if (!wide) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  return GetFileAttributesW(wide->c_str());
}

UINT GetTempFileNameA(LPCSTR pathName, LPCSTR prefixString, UINT unique, LPSTR tempFileName) {
  const auto path = Wide(pathName);
  const auto prefix = prefixString ? Wide(prefixString) : std::u16string();
  if (!path || !prefix || !tempFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WCHAR wide[MAX_PATH];
  const UINT result = GetTempFileNameW(path->c_str(), prefix->c_str(), unique, wide);
  if (result == 0) return 0;
  if (CopyOutAnsi(wide, tempFileName, MAX_PATH) >= MAX_PATH) {
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return 0;
  }
  return result;
}

DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer) {
  WCHAR wide[MAX_PATH];
  const DWORD n = GetTempPathW(MAX_PATH, wide);
  if (n == 0 || n >= MAX_PATH) return 0;
  return CopyOutAnsi(wide, buffer, bufferLength);
}

BOOL PathRenameExtensionA(LPSTR path, LPCSTR extension) {
  const auto widePath = Wide(path);
  const auto wideExtension = Wide(extension);
  if (!widePath || !wideExtension) return FALSE;
  std::u16string buffer = *widePath;
  buffer.resize(MAX_PATH, u'\0');
  if (!PathRenameExtensionW(buffer.data(), wideExtension->c_str())) return FALSE;
  const auto bytes = text::Utf16ToBytes(text::kCodePageAnsi, buffer.c_str());
  if (!bytes || bytes->size() >= MAX_PATH) return FALSE;
  std::copy(bytes->begin(), bytes->end(), path);
  path[bytes->size()] = 0;
  return TRUE;
}

}  // namespace win
