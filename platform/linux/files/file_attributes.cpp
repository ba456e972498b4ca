#include "platform/linux/files/file_attributes.h"

#include <sys/xattr.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/files.h"

namespace win::backend {
namespace {

constexpr DWORD kStored = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                          FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

DWORD Decode(const char* text, ssize_t length, bool isDirectory) {
  DWORD stored = isDirectory ? 0 : FILE_ATTRIBUTE_ARCHIVE;
  if (length > 0 && length < 16) {
    char buffer[16] = {};
    for (ssize_t i = 0; i < length; ++i) buffer[i] = text[i];
    char* end = nullptr;
    const unsigned long value = std::strtoul(buffer, &end, 16);
    if (end != buffer) stored = static_cast<DWORD>(value) & kStored;
  }
  DWORD attributes = stored | (isDirectory ? FILE_ATTRIBUTE_DIRECTORY : 0);
  return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

int Encode(DWORD attributes, char (&buffer)[16]) {
  return std::snprintf(buffer, sizeof buffer, "%x", static_cast<unsigned>(attributes & kStored));
}

}  // namespace

DWORD StoredAttributeMask() { return kStored; }

DWORD AttributesOf(int fd, bool isDirectory) {
  char text[16];
  const ssize_t n = ::fgetxattr(fd, kAttributesXattr, text, sizeof text);
  return Decode(text, n, isDirectory);
}

DWORD AttributesOf(const std::filesystem::path& host, bool isDirectory) {
  char text[16];
  const ssize_t n = ::getxattr(host.c_str(), kAttributesXattr, text, sizeof text);
  return Decode(text, n, isDirectory);
}

bool StoreAttributes(int fd, DWORD attributes) {
  char text[16];
  const int n = Encode(attributes, text);
  return ::fsetxattr(fd, kAttributesXattr, text, static_cast<size_t>(n), 0) == 0;
}

bool StoreAttributes(const std::filesystem::path& host, DWORD attributes) {
  char text[16];
  const int n = Encode(attributes, text);
  return ::setxattr(host.c_str(), kAttributesXattr, text, static_cast<size_t>(n), 0) == 0;
}

}  // namespace win::backend
