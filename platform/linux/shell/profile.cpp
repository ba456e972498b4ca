// GetPrivateProfileStringW and WritePrivateProfileStringW over ProfileFile.
#include <algorithm>

#include "platform/error.h"
#include "platform/linux/shell/profile_file.h"
#include "platform/linux/shell/whole_file.h"
#include "platform/profile.h"

namespace win {
namespace {

std::u16string Text(LPCWSTR s) { return s != nullptr ? std::u16string(s) : std::u16string(); }

DWORD CopyValue(std::u16string_view value, LPWSTR out, DWORD size) {
  const std::size_t n = std::min<std::size_t>(value.size(), size - 1);
  std::copy_n(value.data(), n, out);
  out[n] = 0;
  return static_cast<DWORD>(n);
}

// Names one after another, each ending in a zero, and a second zero at the end. A list that does
// not fit is cut at the last name that does, and ends in two zeros within the buffer.
DWORD CopyList(const std::vector<std::u16string>& names, LPWSTR out, DWORD size) {
  if (size < 2) {
    out[0] = 0;
    return 0;
  }
  std::size_t at = 0;
  for (const auto& name : names) {
    if (at + name.size() + 2 > size) {
      const std::size_t room = size - 2 - at;
      std::copy_n(name.data(), room, out + at);
      at += room;
      out[at] = 0;
      out[at + 1] = 0;
      return size - 2;
    }
    std::copy_n(name.data(), name.size(), out + at);
    at += name.size();
    out[at++] = 0;
  }
  out[at] = 0;
  return static_cast<DWORD>(at == 0 ? 0 : at);
}

}  // namespace

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR returned, DWORD size,
                               LPCWSTR fileName) {
  if (returned == nullptr || size == 0 || fileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::vector<std::uint8_t> bytes;
  const DWORD readError = backend::ReadWholeFile(fileName, bytes);
  const auto file = backend::ProfileFile::Parse(bytes);
  if (section == nullptr) {
    SetLastError(readError);
    return CopyList(file.Sections(), returned, size);
  }
  if (key == nullptr) {
    SetLastError(readError);
    return CopyList(file.Keys(section), returned, size);
  }
  if (auto value = file.Value(section, key)) {
    SetLastError(ERROR_SUCCESS);
    return CopyValue(*value, returned, size);
  }
  // The default loses its trailing blanks.
  std::u16string fallback = Text(defaultValue);
  while (!fallback.empty() && fallback.back() == u' ') fallback.pop_back();
  SetLastError(readError != ERROR_SUCCESS ? readError : ERROR_FILE_NOT_FOUND);
  return CopyValue(fallback, returned, size);
}

BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName) {
  if (section == nullptr || fileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<std::uint8_t> bytes;
  const DWORD readError = backend::ReadWholeFile(fileName, bytes);
  const bool missing = readError == ERROR_FILE_NOT_FOUND;
  if (readError != ERROR_SUCCESS && !missing) {
    SetLastError(readError);
    return FALSE;
  }
  auto file = backend::ProfileFile::Parse(bytes);
  if (key == nullptr || value == nullptr) {
    const bool changed = key == nullptr ? file.RemoveSection(section) : file.RemoveKey(section, key);
    // Nothing to remove: the file is neither created nor touched.
    if (!changed) return TRUE;
  } else {
    file.Set(section, key, value);
  }
  if (const DWORD error = backend::WriteWholeFile(fileName, file.Bytes()); error != ERROR_SUCCESS) {
    SetLastError(error);
    return FALSE;
  }
  return TRUE;
}

}  // namespace win
