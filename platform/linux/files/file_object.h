#pragma once
// The kernel object behind a file handle: one host descriptor of its own (so one file pointer
// and one set of share locks per handle, as on Windows).
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/linux/core/kernel_object.h"
#include "platform/types.h"

namespace win::backend {

class FileObject : public KernelObject {
 public:
  struct Options {
    bool canRead = false;
    bool canWrite = false;
    bool directory = false;
    bool writeAttributes = false;  // FILE_WRITE_ATTRIBUTES: SetFileTime
    bool deleteOnClose = false;    // FILE_FLAG_DELETE_ON_CLOSE
  };
  FileObject(int fd, Options options, std::u16string windowsPath)
      : fd_(fd), options_(options), windowsPath_(std::move(windowsPath)) {}
  ~FileObject() override;
  FileObject(const FileObject&) = delete;
  FileObject& operator=(const FileObject&) = delete;

  int Fd() const { return fd_; }
  bool CanRead() const { return options_.canRead; }
  bool CanWrite() const { return options_.canWrite; }
  bool IsDirectory() const { return options_.directory; }
  bool CanWriteAttributes() const { return options_.writeAttributes; }
  // Where the file lives on the host, for deletion on close.
  void SetHostPath(std::filesystem::path host) { hostPath_ = std::move(host); }
  // Empty for descriptors that are not files of the machine (pipes).
  const std::u16string& WindowsPath() const { return windowsPath_; }

 private:
  int fd_;
  Options options_;
  std::u16string windowsPath_;
  std::filesystem::path hostPath_;
};

// A handle for a host descriptor the caller owns no longer (a pipe end, for instance).
HANDLE WrapHostDescriptor(int fd, bool canRead, bool canWrite);

// Host time as a FILETIME (100 ns ticks since 1601).
FILETIME ToFileTime(const struct timespec& time);

}  // namespace win::backend
