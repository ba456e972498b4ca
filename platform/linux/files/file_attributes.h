#pragma once
// Windows file attributes of host files. Read-only, hidden, system, archive, temporary and
// not-content-indexed are kept in the user extended attribute "user.orvy.attributes" of the file
// itself (hexadecimal text), so that they travel with renames and stay out of folder listings.
// A file without it has FILE_ATTRIBUTE_ARCHIVE, a folder FILE_ATTRIBUTE_DIRECTORY only. The
// machine prefix must live on a file system with user extended attributes (ext4, xfs, btrfs,
// tmpfs since Linux 6.6).
#include <filesystem>

#include "platform/types.h"

namespace win::backend {

inline constexpr const char* kAttributesXattr = "user.orvy.attributes";

// The bits that are stored; FILE_ATTRIBUTE_DIRECTORY and FILE_ATTRIBUTE_NORMAL are derived.
DWORD StoredAttributeMask();

// Attributes as GetFileAttributesW reports them (NORMAL when no other bit is set).
DWORD AttributesOf(int fd, bool isDirectory);
DWORD AttributesOf(const std::filesystem::path& host, bool isDirectory);
// Stores the storable bits of `attributes`. False with errno set on failure.
bool StoreAttributes(int fd, DWORD attributes);
bool StoreAttributes(const std::filesystem::path& host, DWORD attributes);

}  // namespace win::backend
