// Verifying the signature of a signed 20 MB file through WinVerifyTrust, against the SHA-256
// digest of the same file by `sha256sum`: the digest dominates, so the ratio shows what the rest
// (mapping, CMS, chain, stores) costs. Compare real times: the commands run in child processes.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/linux/machine/machine.h"
#include "platform/linux/trust/cert_stores.h"
#include "platform/linux/trust/code_signer.h"
#include "platform/wintrust.h"
#include "tools/testca/test_ca.h"

namespace {
namespace fs = std::filesystem;
namespace trust = win::backend::trust;

constexpr std::size_t kSize = 20 * 1024 * 1024;

struct SignedFile {
  fs::path root;
  fs::path host;
  SignedFile() {
    std::string pattern = (fs::temp_directory_path() / "orvy-bench-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    std::string error;
    win::backend::Machine::Create(root, {}, error);
    win::backend::Machine::UseForProcess(root, error);
    const testca::TestCa ca = testca::MakeTestCa(error);
    trust::CertStores(root).Add(trust::StoreName::kRoot, ca.root.cert.get(), error);
    std::vector<std::uint8_t> content(kSize);
    for (std::size_t i = 0; i < kSize; ++i) content[i] = static_cast<std::uint8_t>(i * 2654435761u >> 24);
    std::vector<trust::X509Ptr> chain;
    chain.push_back(trust::Share(ca.intermediate.cert.get()));
    auto bytes = trust::SignBytes(content, ca.company.cert.get(), ca.company.key.get(), chain, error);
    host = root / "drive_c" / "big.dll";
    std::ofstream out(host, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  }
  ~SignedFile() { fs::remove_all(root); }
};

SignedFile& TheFile() {
  static SignedFile file;
  return file;
}

void BM_WinVerifyTrust20MB(benchmark::State& state) {
  TheFile();
  win::WINTRUST_FILE_INFO file{sizeof(win::WINTRUST_FILE_INFO), u"C:\\big.dll", nullptr, nullptr};
  win::WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUIChoice = win::WTD_UI_NONE;
  data.dwUnionChoice = win::WTD_CHOICE_FILE;
  data.pFile = &file;
  data.dwStateAction = win::WTD_STATEACTION_IGNORE;
  win::GUID action = win::WINTRUST_ACTION_GENERIC_VERIFY_V2;
  for (auto _ : state) {
    if (win::WinVerifyTrust(nullptr, &action, &data) != 0) state.SkipWithError("the signature does not verify");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kSize));
}
BENCHMARK(BM_WinVerifyTrust20MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same file through a command-line digest: sha256sum (coreutils), and openssl's, which uses
// the same digest code as the verification.
void DigestCommand(benchmark::State& state, const char* tool) {
  const std::string command = std::string(tool) + " '" + TheFile().host.string() + "' > /dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("the digest command failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kSize));
}
BENCHMARK_CAPTURE(DigestCommand, sha256sum, "sha256sum")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(DigestCommand, openssl_dgst, "openssl dgst -sha256")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
