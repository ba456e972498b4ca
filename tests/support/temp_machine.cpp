#include "tests/support/temp_machine.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "text/codepage.h"

namespace testing_support {
namespace fs = std::filesystem;

fs::path MakeTempDir(const std::string& tag) {
  std::string pattern = (fs::temp_directory_path() / ("orvy-" + tag + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed for " << pattern;
  return pattern;
}

TempMachine::TempMachine(const win::backend::MachineConfig& config) : root_(MakeTempDir("machine")) {
  std::string error;
  if (!win::backend::Machine::Create(root_, config, error)) ADD_FAILURE() << error;
  if (!win::backend::Machine::UseForProcess(root_, error)) ADD_FAILURE() << error;
  setenv(win::backend::kMachineEnvVar, root_.c_str(), 1);  // child programs find the same machine
}

TempMachine::~TempMachine() {
  std::error_code ec;
  fs::remove_all(root_, ec);
}

fs::path TempMachine::Host(const std::u16string& windowsPath) const {
  fs::path p = root_ / (std::string("drive_") + static_cast<char>(std::tolower(windowsPath.at(0))));
  std::string rest = text::Utf16ToUtf8(windowsPath.substr(3));
  for (auto& c : rest)
    if (c == '\\') c = '/';
  return rest.empty() ? p : p / rest;
}

}  // namespace testing_support
