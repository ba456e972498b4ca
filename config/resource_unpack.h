#pragma once
// Resources of the program turned into files: written out as they are, or, for the embedded
// project archive, unpacked by the archive library "7z.dll" into a new temporary folder.
#include <cstdint>
#include <string>

#include "platform/module.h"
#include "platform/types.h"

class CResourceUnpack {
 public:
  CResourceUnpack() = default;
  virtual ~CResourceUnpack() = default;
  CResourceUnpack(const CResourceUnpack&) = delete;
  CResourceUnpack& operator=(const CResourceUnpack&) = delete;

  // Finds and locks the resource; false (and no data) when it is missing or cannot be loaded.
  bool Init(win::HINSTANCE instance, win::LPCWSTR name, win::LPCWSTR type);
  // Writes the resource to a temporary file and extracts it as a 7z archive into a new temporary
  // folder, returned in `folder`. On failure the temporary file and folder are left behind.
  bool ExtractToTempFolder(std::u16string& folder);
  // Replaces `path` with a new file holding the resource bytes.
  bool WriteToFile(const char16_t* path);

  const std::uint8_t* Data() const { return data_; }
  int Size() const { return size_; }

 private:
  const std::uint8_t* data_ = nullptr;
  int size_ = 0;
};

// A resource name or type given by number.
inline win::LPCWSTR MakeIntResource(unsigned id) { return reinterpret_cast<win::LPCWSTR>(std::uintptr_t{id}); }

// A free name in the user's temporary folder: a new GUID plus ".tmp" (up to 10 tries).
bool MakeUniqueTempPath(std::u16string& path);
// Loads the archive library once for the process; true when it is (or already was) loaded.
bool Load7zLibrary(const char16_t* path);
// 0 when the archive was extracted into `outFolder` (created if needed), -1 otherwise.
int Extract7zArchive(const char16_t* archivePath, const char16_t* outFolder);
