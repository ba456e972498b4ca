#include "base/data/whole_file.h"

#include <limits>

#include "platform/files.h"

std::optional<std::string> ReadWholeFile(std::u16string_view path) {
  const std::u16string name(path);
  win::UniqueHandle file(win::CreateFileW(name.c_str(), win::GENERIC_READ, win::FILE_SHARE_READ, nullptr,
                                          win::OPEN_EXISTING, win::FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::nullopt;
  win::LARGE_INTEGER size{};
  if (!win::GetFileSizeEx(file.get(), &size) || size.QuadPart <= 0 ||
      size.QuadPart > std::numeric_limits<win::DWORD>::max())
    return std::nullopt;
  std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
  win::DWORD read = 0;
  if (!win::ReadFile(file.get(), bytes.data(), static_cast<win::DWORD>(bytes.size()), &read, nullptr) ||
      read != bytes.size())
    return std::nullopt;
  return bytes;
}

bool WriteWholeFile(std::u16string_view path, std::string_view bytes) {
  if (bytes.size() > std::numeric_limits<win::DWORD>::max()) return false;
  const std::u16string name(path);
  win::UniqueHandle file(win::CreateFileW(name.c_str(), win::GENERIC_WRITE, 0, nullptr, win::CREATE_ALWAYS,
                                          win::FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  win::DWORD written = 0;
  if (!bytes.empty() &&
      (!win::WriteFile(file.get(), bytes.data(), static_cast<win::DWORD>(bytes.size()), &written, nullptr) ||
       written != bytes.size()))
    return false;
  return win::FlushFileBuffers(file.get()) != FALSE;
}
