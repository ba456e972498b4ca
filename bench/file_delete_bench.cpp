// The cost of deleting one file through the platform layer (path lookup, attribute and in-use
// checks, unlink) against a bare unlink of the same kind of file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/linux/machine/machine.h"
#include "text/codepage.h"

namespace {
namespace fs = std::filesystem;

constexpr int kBatch = 200;
constexpr const char16_t* kFolder = u"C:\\Program Files (x86)\\Orvy\\Utils";

struct Prefix {
  fs::path root;
  fs::path folder;
  Prefix() {
    std::string pattern = (fs::temp_directory_path() / "orvy-bench-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    std::string error;
    win::backend::Machine::Create(root, {}, error);
    win::backend::Machine::UseForProcess(root, error);
    folder = root / "drive_c" / "Program Files (x86)" / "Orvy" / "Utils";
    fs::create_directories(folder);
  }
  ~Prefix() { fs::remove_all(root); }
};

Prefix& ThePrefix() {
  static Prefix prefix;
  return prefix;
}

void MakeFiles(const fs::path& folder) {
  for (int i = 0; i < kBatch; ++i) {
    const std::string path = (folder / ("file" + std::to_string(i) + ".dat")).string();
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ::write(fd, "0123456789", 10);
    ::close(fd);
  }
}

void BM_DeleteFileW(benchmark::State& state) {
  Prefix& prefix = ThePrefix();
  std::vector<std::u16string> names;
  for (int i = 0; i < kBatch; ++i) {
    names.push_back(std::u16string(kFolder) + u"\\file" + text::Utf8ToUtf16(std::to_string(i)) + u".dat");
  }
  for (auto _ : state) {
    state.PauseTiming();
    MakeFiles(prefix.folder);
    state.ResumeTiming();
    for (const auto& name : names) {
      if (!win::DeleteFileW(name.c_str())) state.SkipWithError("DeleteFileW failed");
    }
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_DeleteFileW);

void BM_BareUnlink(benchmark::State& state) {
  Prefix& prefix = ThePrefix();
  std::vector<std::string> names;
  for (int i = 0; i < kBatch; ++i) names.push_back((prefix.folder / ("file" + std::to_string(i) + ".dat")).string());
  for (auto _ : state) {
    state.PauseTiming();
    MakeFiles(prefix.folder);
    state.ResumeTiming();
    for (const auto& name : names) {
      if (::unlink(name.c_str()) != 0) state.SkipWithError("unlink failed");
    }
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_BareUnlink);

}  // namespace
