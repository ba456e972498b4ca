// Cost of one logged line (format, queue, open-append-close of the file) and of the string
// cipher on texts of the sizes the program keeps.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "base/cipher/string_cipher.h"
#include "base/log/log.h"
#include "base/log/smart_logger.h"
#include "platform/linux/machine/machine.h"

namespace {
namespace fs = std::filesystem;

struct BenchMachine {
  BenchMachine() {
    std::string pattern = (fs::temp_directory_path() / "orvy-logbench-XXXXXX").string();
    root = mkdtemp(pattern.data());
    std::string error;
    const win::backend::MachineConfig config;
    if (!win::backend::Machine::Create(root, config, error) || !win::backend::Machine::UseForProcess(root, error)) {
      std::fprintf(stderr, "bench machine: %s\n", error.c_str());
      std::abort();
    }
    TheLogger().SetLogPath(u"C:\\Users\\Admin\\AppData\\Local\\Temp\\vanta_uninst.log");
  }
  ~BenchMachine() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  fs::path root;
};

void EnsureMachine() { static BenchMachine machine; }

void BM_WriteLog(benchmark::State& state) {
  EnsureMachine();
  const std::u16string path(120, u'p');
  for (auto _ : state) WriteLog(u"delete file %s ret = %d, err = %d", path, 1, 0);
}
BENCHMARK(BM_WriteLog);

void BM_AddLineOnly(benchmark::State& state) {
  EnsureMachine();
  CSmartLogger logger;  // no path: lines are only queued, a hundred at a time
  for (auto _ : state) {
    if (logger.AddLine(u"progress 42") >= CSmartLogger::kMaxPending) logger.ClearPending();
  }
}
BENCHMARK(BM_AddLineOnly);

void BM_EncryptDecrypt(benchmark::State& state) {
  const std::string plain(static_cast<std::size_t>(state.range(0)), 'j');
  for (auto _ : state) {
    auto sealed = EncryptString(plain, kProductDataKey);
    benchmark::DoNotOptimize(DecryptString(*sealed, kProductDataKey));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EncryptDecrypt)->Arg(64)->Arg(4096);

}  // namespace
