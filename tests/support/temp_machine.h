#pragma once
// A fresh machine prefix in a temporary folder, made the current machine of the test process
// and removed afterwards.
#include <filesystem>
#include <string>

#include "platform/linux/machine/machine.h"

namespace testing_support {

class TempMachine {
 public:
  explicit TempMachine(const win::backend::MachineConfig& config = {});
  ~TempMachine();
  TempMachine(const TempMachine&) = delete;
  TempMachine& operator=(const TempMachine&) = delete;

  const std::filesystem::path& Root() const { return root_; }
  // The host path of a Windows path on this machine ("C:\x" -> <root>/drive_c/x), no lookup.
  std::filesystem::path Host(const std::u16string& windowsPath) const;

 private:
  std::filesystem::path root_;
};

// A new empty temporary folder, removed by the caller.
std::filesystem::path MakeTempDir(const std::string& tag);

}  // namespace testing_support
