#include "platform/linux/module/image_hold.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/files/in_use.h"

namespace win::backend {

ImageHold::~ImageHold() {
  if (fd_ >= 0) close(fd_);
}

std::unique_ptr<ImageHold> HoldImageLock(const std::filesystem::path& hostFile, DWORD* error) {
  const int fd = open(hostFile.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
    return nullptr;
  }
  if (DWORD marked = MarkAsImage(fd)) {
    if (error) *error = marked;
    close(fd);
    return nullptr;
  }
  if (error) *error = ERROR_SUCCESS;
  return std::make_unique<ImageHold>(fd);
}

}  // namespace win::backend
