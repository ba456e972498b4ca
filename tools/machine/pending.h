#pragma once
// The file operations Windows carries out at the next restart (PendingFileRenameOperations).
#include <string>
#include <vector>

namespace machine_tool {

struct PendingOperation {
  std::u16string source;       // a Windows path, without the "\??\" prefix
  std::u16string destination;  // empty: delete the source
  bool replace = false;        // "!" before the destination: replace an existing file
};

// Reads the list; an absent value is an empty list. False (with `error`) when the value cannot
// be read or is not a REG_MULTI_SZ of pairs.
bool ReadPendingOperations(std::vector<PendingOperation>& out, std::string& error);
// Removes the value (after a restart has carried the operations out).
bool ClearPendingOperations(std::string& error);

}  // namespace machine_tool
