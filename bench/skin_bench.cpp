// The skin at start-up: decoding every picture Uninstall.exe carries, and the memory they take
// once decoded (the skin manager keeps them all for the run). Also what publishing a window's
// picture for other processes costs on each present, and reading it back from outside.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdiplus.h"
#include "platform/linux/machine/machine.h"
#include "platform/linux/user/window_picture_file.h"
#include "platform/module.h"
#include "platform/resource.h"
#include "platform/window.h"

namespace {
namespace fs = std::filesystem;
using namespace win;

constexpr int kSkinIds[] = {237, 238, 239, 240, 241, 242, 244, 245, 246, 247, 248, 252, 254, 255, 257, 258,
                            259, 260, 261, 262, 263, 264, 265, 266, 267, 268, 300, 301, 302, 304, 305, 306,
                            307, 308, 309, 310, 311, 312, 313, 314, 315, 316, 319, 320, 321, 322, 323};

// One machine with Uninstall.exe in it for the whole run, removed at exit.
struct SkinMachine {
  SkinMachine() {
    std::string pattern = (fs::temp_directory_path() / "orvy-skinbench-XXXXXX").string();
    root = mkdtemp(pattern.data());
    std::string error;
    if (!backend::Machine::Create(root, {}, error) || !backend::Machine::UseForProcess(root, error)) {
      std::fprintf(stderr, "bench machine: %s\n", error.c_str());
      std::abort();
    }
    // The benchmark programs sit beside Uninstall.exe in the build's bin folder.
    const fs::path exe = fs::read_symlink("/proc/self/exe").parent_path() / "Uninstall.exe";
    fs::create_directories(root / "drive_c" / "run");
    fs::copy_file(exe, root / "drive_c" / "run" / "Uninstall.exe");
    module = LoadLibraryExW(u"C:\\run\\Uninstall.exe", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  }
  ~SkinMachine() {
    if (module) FreeLibrary(module);
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  fs::path root;
  HMODULE module = nullptr;
};

SkinMachine& Machine() {
  static SkinMachine machine;
  return machine;
}

void BM_DecodeWholeSkin(benchmark::State& state) {
  gdiplus::GdiplusSession session;
  HMODULE exe = Machine().module;
  if (!exe) {
    state.SkipWithError("Uninstall.exe not found beside the benchmark");
    return;
  }
  double pixelsBytes = 0;
  for (auto _ : state) {
    std::vector<std::unique_ptr<gdiplus::Bitmap>> skin;
    pixelsBytes = 0;
    for (int id : kSkinIds) {
      HRSRC res = FindResourceW(exe, MAKEINTRESOURCEW(static_cast<WORD>(id)), u"PNG");
      const DWORD size = SizeofResource(exe, res);
      auto bitmap = std::make_unique<gdiplus::Bitmap>(LockResource(LoadResource(exe, res)), size);
      if (bitmap->GetLastStatus() != gdiplus::Ok) {
        state.SkipWithError("a skin picture did not decode");
        return;
      }
      pixelsBytes += 4.0 * bitmap->GetWidth() * bitmap->GetHeight();
      skin.push_back(std::move(bitmap));
    }
    benchmark::DoNotOptimize(skin.data());
  }
  state.counters["decoded_KiB"] = pixelsBytes / 1024;
}
BENCHMARK(BM_DecodeWholeSkin)->Unit(benchmark::kMillisecond);

void BM_PublishMainWindowPicture(benchmark::State& state) {
  Machine();
  const fs::path file = Machine().root / "run" / "windows" / "bench.pic";
  backend::user::WindowPictureWriter writer(file);
  std::vector<std::uint32_t> pixels(450 * 491, 0x80402010u);
  for (auto _ : state) {
    pixels[state.iterations() % pixels.size()] ^= 1;
    writer.SetPicture(pixels.data(), 450, 491, true);
  }
  writer.Withdraw();
}
BENCHMARK(BM_PublishMainWindowPicture)->Unit(benchmark::kMicrosecond);

void BM_ReadPublishedPicture(benchmark::State& state) {
  Machine();
  const fs::path file = Machine().root / "run" / "windows" / "bench-read.pic";
  backend::user::WindowPictureWriter writer(file);
  std::vector<std::uint32_t> pixels(450 * 491, 0x80402010u);
  writer.SetPicture(pixels.data(), 450, 491, true);
  for (auto _ : state) {
    auto read = backend::user::ReadWindowPictureFile(file);
    if (!read || read->pixels.size() != pixels.size()) state.SkipWithError("the picture did not read back");
    benchmark::DoNotOptimize(read);
  }
  writer.Withdraw();
}
BENCHMARK(BM_ReadPublishedPicture)->Unit(benchmark::kMicrosecond);

}  // namespace
