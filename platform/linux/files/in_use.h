#pragma once
// "In use" across the processes of a machine. Every file handle that needs read, write or delete
// access records its access and share mode as OFD byte-range locks far past the end of the file
// (bytes the file never holds), and so does every running program image and loaded library.
// OFD locks belong to one open file description, so they tell apart two handles of one process
// as well as two processes, and they vanish with the last descriptor when a process dies. A short
// exclusive flock() on the file makes each check-and-claim atomic.
#include <filesystem>
#include <functional>

#include "platform/types.h"

namespace win::backend {

enum class InUseOp {
  Delete,  // DeleteFileW, or the file replaced by a move or copy
  Rename,  // a move of the file itself: a running image may be renamed, as on Windows
};

// With `fd` open on a regular file: refuses with ERROR_SHARING_VIOLATION when a handle without
// FILE_SHARE_DELETE is open on it anywhere in the machine, and (Delete only) with
// ERROR_ACCESS_DENIED when it is a running image or a loaded library; otherwise runs `action`
// while no process can claim the file, and returns its result.
DWORD RunIfNotInUse(int fd, InUseOp op, const std::function<DWORD()>& action);

// The same for two files at once (a move that replaces its target: the target as Delete, the
// source as Rename). The files are gated in a fixed order, so two processes moving a pair of
// files onto each other cannot wait for each other.
DWORD RunIfNeitherInUse(int targetFd, int sourceFd, const std::function<DWORD()>& action);

// ERROR_SUCCESS when no file under `folder` is open through a handle, running or loaded;
// otherwise ERROR_ACCESS_DENIED (Windows refuses to move a folder that holds an open file).
DWORD FolderHasNoOpenFiles(const std::filesystem::path& folder);

// Marks the file open on `fd` as a running image or a loaded library for as long as that open
// file description lives (see image_hold.h): deleting the file fails with ERROR_ACCESS_DENIED
// and opening it for writing with ERROR_SHARING_VIOLATION.
DWORD MarkAsImage(int fd);

// For new handles (CreateFileW): claims `access` with `share` on `fd`, or returns
// ERROR_SHARING_VIOLATION when an open handle or a running image conflicts. Access without
// read, write or delete data rights neither conflicts nor blocks, as on Windows.
DWORD ClaimShareAccess(int fd, DWORD access, DWORD share);

}  // namespace win::backend
