// Registry throughput: value writes and reads, and deleting a key tree of 10,000 values.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/linux/machine/machine.h"
#include "platform/registry.h"
#include "text/codepage.h"

namespace {
namespace fs = std::filesystem;

// One machine for the whole run, removed at exit.
struct BenchMachine {
  BenchMachine() {
    std::string pattern = (fs::temp_directory_path() / "orvy-regbench-XXXXXX").string();
    root = mkdtemp(pattern.data());
    std::string error;
    if (!win::backend::Machine::Create(root, {}, error) || !win::backend::Machine::UseForProcess(root, error)) {
      std::fprintf(stderr, "bench machine: %s\n", error.c_str());
      std::abort();
    }
  }
  ~BenchMachine() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  fs::path root;
};

BenchMachine& Machine() {
  static BenchMachine machine;
  return machine;
}

win::HKEY OpenKey(const char16_t* path) {
  Machine();
  win::HKEY key = nullptr;
  if (win::RegCreateKeyExW(win::HKEY_CURRENT_USER, path, 0, nullptr, 0, win::KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      win::ERROR_SUCCESS) {
    std::abort();
  }
  return key;
}

std::u16string Name(std::int64_t i) { return text::Utf8ToUtf16("value" + std::to_string(i)); }

void BM_SetValue(benchmark::State& state) {
  win::HKEY key = OpenKey(u"Software\\Bench\\Writes");
  std::int64_t i = 0;
  const std::u16string data = u"C:\\Program Files (x86)\\Orvy\\orvywp.exe";
  for (auto _ : state) {
    const std::u16string name = Name(i++ % 1000);
    win::RegSetValueExW(key, name.c_str(), 0, win::REG_SZ, reinterpret_cast<const win::BYTE*>(data.c_str()),
                        static_cast<win::DWORD>((data.size() + 1) * 2));
  }
  state.SetItemsProcessed(state.iterations());
  win::RegCloseKey(key);
}
BENCHMARK(BM_SetValue)->UseRealTime();

void BM_QueryValue(benchmark::State& state) {
  win::HKEY key = OpenKey(u"Software\\Bench\\Reads");
  for (int i = 0; i < 1000; ++i) {
    const win::DWORD v = static_cast<win::DWORD>(i);
    win::RegSetValueExW(key, Name(i).c_str(), 0, win::REG_DWORD, reinterpret_cast<const win::BYTE*>(&v), 4);
  }
  std::int64_t i = 0;
  for (auto _ : state) {
    win::DWORD v = 0, size = 4;
    const std::u16string name = Name(i++ % 1000);
    win::RegQueryValueExW(key, name.c_str(), nullptr, nullptr, reinterpret_cast<win::BYTE*>(&v), &size);
    benchmark::DoNotOptimize(v);
  }
  state.SetItemsProcessed(state.iterations());
  win::RegCloseKey(key);
}
BENCHMARK(BM_QueryValue)->UseRealTime();

void BM_OpenQueryClose(benchmark::State& state) {
  win::HKEY key = OpenKey(u"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\orvywp.exe");
  const std::u16string data = u"C:\\Orvy";
  win::RegSetValueExW(key, u"path", 0, win::REG_SZ, reinterpret_cast<const win::BYTE*>(data.c_str()), 16);
  win::RegCloseKey(key);
  for (auto _ : state) {
    win::HKEY k = nullptr;
    win::RegOpenKeyExW(win::HKEY_CURRENT_USER, u"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\orvywp.exe",
                       0, win::KEY_READ, &k);
    char16_t buf[64];
    win::DWORD size = sizeof buf;
    win::RegQueryValueExW(k, u"path", nullptr, nullptr, reinterpret_cast<win::BYTE*>(buf), &size);
    win::RegCloseKey(k);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OpenQueryClose)->UseRealTime();

// A tree of 100 keys with 100 values each, filled in one import-sized burst, then deleted.
void BM_DeleteTree10000Values(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    for (int k = 0; k < 100; ++k) {
      const std::u16string path = text::Utf8ToUtf16("Software\\Bench\\Tree\\k" + std::to_string(k));
      win::HKEY key = OpenKey(path.c_str());
      for (int v = 0; v < 100; ++v) {
        const win::DWORD d = static_cast<win::DWORD>(v);
        win::RegSetValueExW(key, Name(v).c_str(), 0, win::REG_DWORD, reinterpret_cast<const win::BYTE*>(&d), 4);
      }
      win::RegCloseKey(key);
    }
    state.ResumeTiming();
    if (win::RegDeleteTreeW(win::HKEY_CURRENT_USER, u"Software\\Bench\\Tree") != win::ERROR_SUCCESS) std::abort();
  }
}
BENCHMARK(BM_DeleteTree10000Values)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
