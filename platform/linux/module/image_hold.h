#pragma once
// Marks a file as a running image or a loaded library for as long as the hold lives, so that the
// file layer refuses to delete it. The hold is one open file description: a child program
// inherits it (see the launcher), so the mark lasts exactly as long as the process that runs
// the image, however it ends.
#include <filesystem>
#include <memory>

#include "platform/types.h"

namespace win::backend {

class ImageHold {
 public:
  explicit ImageHold(int fd) : fd_(fd) {}
  ~ImageHold();
  ImageHold(const ImageHold&) = delete;
  ImageHold& operator=(const ImageHold&) = delete;
  // Close-on-exec; the launcher duplicates it into the child.
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Null with the Win32 error in `error` when the file cannot be opened.
std::unique_ptr<ImageHold> HoldImageLock(const std::filesystem::path& hostFile, DWORD* error = nullptr);

}  // namespace win::backend
