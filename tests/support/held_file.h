#pragma once
// A file held open by another real process of the machine: a forked child opens it through the
// platform layer and keeps the handle until the object is destroyed.
#include <sys/types.h>

#include <string>

#include "platform/types.h"

namespace testing_support {

class FileHeldByChild {
 public:
  // Waits until the child has tried; OpenError() tells how that went (ERROR_SUCCESS when held).
  FileHeldByChild(const std::u16string& windowsPath, win::DWORD access, win::DWORD share,
                  win::DWORD disposition = 3 /* OPEN_EXISTING */);
  ~FileHeldByChild();
  FileHeldByChild(const FileHeldByChild&) = delete;
  FileHeldByChild& operator=(const FileHeldByChild&) = delete;

  win::DWORD OpenError() const { return openError_; }
  // Ends the child now (closing its handle) and waits for it.
  void Release();

 private:
  pid_t pid_ = -1;
  int release_ = -1;  // the child exits when this pipe closes
  win::DWORD openError_ = 0xFFFFFFFF;
};

}  // namespace testing_support
