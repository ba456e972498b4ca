// The skinned window at work: composing the whole 450 x 491 start page with its controls and
// pushing it to the display, and one tick of the start animation (only its rectangle redrawn),
// with the real skin out of Uninstall.exe. Also the memory the decoded start-page skin holds.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "layerui/controls/layer_animate_ctrl.h"
#include "layerui/controls/layer_button_ctrl.h"
#include "layerui/controls/layer_checkbox_ctrl.h"
#include "layerui/controls/layer_label_ctrl.h"
#include "layerui/layer_window_base.h"
#include "layerui/skin/font_chooser.h"
#include "layerui/skin/res_initializer.h"
#include "layerui/skin/skin_manager.h"
#include "platform/linux/machine/machine.h"
#include "platform/module.h"

namespace {
namespace fs = std::filesystem;
using namespace win;

// The process's peak resident memory in KiB (VmHWM).
double PeakKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6));
  return 0;
}

class StartPage : public CLayerWindowBase<StartPage, CLayeredWinTraits> {
 public:
  void DrawBackground(HDC hdc, RECT client) override {
    if (background) background->DrawFrame(hdc, 0, 0, client.right, client.bottom, 0);
  }
  CImage* background = nullptr;
};

struct Setup {
  Setup() {
    std::string pattern = (fs::temp_directory_path() / "orvy-layerbench-XXXXXX").string();
    root = mkdtemp(pattern.data());
    static fs::path removeAtExit = root;
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(removeAtExit, ec);
    });
    std::string error;
    if (!backend::Machine::Create(root, {}, error) || !backend::Machine::UseForProcess(root, error)) {
      std::fprintf(stderr, "bench machine: %s\n", error.c_str());
      std::abort();
    }
    const fs::path exe = fs::read_symlink("/proc/self/exe").parent_path() / "Uninstall.exe";
    fs::create_directories(root / "drive_c" / "run");
    fs::copy_file(exe, root / "drive_c" / "run" / "Uninstall.exe");
    module = LoadLibraryExW(u"C:\\run\\Uninstall.exe", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    const double before = PeakKiB();
    CFontChooser::GetInstance()->Choose();
    ResInitializer::Instance()->Init();
    CSkinManager* skin = CSkinManager::GetInstance();
    for (int id : {305, 237, 262, 267, 268, 301, 302}) skin->GetImage(id, module);
    skinPeakKiB = PeakKiB() - before;
    BuildPage(skin);
  }
  void BuildPage(CSkinManager* skin) {
    window.background = skin->GetImage(305, module);
    window.Create(nullptr, RECT{100, 100, 550, 591});
    CLayerControlRootView* root = window.GetRootView();
    auto add = [&](CLayerControlBase* c) { root->AddChild(c, FALSE); };
    auto* close = new CLayerButtonCtrl;
    close->Create(window.m_hWnd, &window, 1, 420, 10, 21, 18, 0);
    close->SetImage(skin->GetImage(301, module));
    add(close);
    auto* minimize = new CLayerButtonCtrl;
    minimize->Create(window.m_hWnd, &window, 2, 395, 10, 21, 18, 0);
    minimize->SetImage(skin->GetImage(302, module));
    add(minimize);
    animation = new CLayerAnimateCtrl;
    animation->Create(window.m_hWnd, &window, 3, 170, 90, 110, 110, 0);
    animation->SetFrames(skin->GetImage(267, module), 40, TRUE);
    animation->SetStillImage(skin->GetImage(268, module));
    add(animation);
    auto* title = new CLayerLabelCtrl;
    title->Create(window.m_hWnd, &window, 4, 0, 230, 450, 30, 0);
    title->SetFont(skin->GetFont(1013));
    title->SetTextColor(RGB(255, 255, 255), FALSE);
    title->SetTextFormat(0x1011);
    title->SetText(u"Orvy 壁纸", FALSE);
    add(title);
    auto* button = new CLayerButtonCtrl;
    button->Create(window.m_hWnd, &window, 5, 125, 330, 200, 45, 0);
    button->SetImage(skin->GetImage(237, module));
    button->SetFont(skin->GetFont(1008));
    button->SetTextColor(RGB(255, 255, 255), FALSE);
    button->SetText(u"立即卸载", FALSE);
    add(button);
    auto* keep = new CLayerCheckboxCtrl;
    keep->Create(window.m_hWnd, &window, 6, 160, 400, 150, 20, 0);
    keep->SetImage(skin->GetImage(262, module));
    keep->SetFont(skin->GetFont(1003));
    keep->SetTextColor(RGB(255, 255, 255), FALSE);
    keep->SetText(u"保留壁纸数据", FALSE);
    add(keep);
    ShowWindow(window.m_hWnd, SW_SHOW);
    Drain();
  }
  void Drain() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  }
  fs::path root;
  HMODULE module = nullptr;
  double skinPeakKiB = 0;
  StartPage window;
  CLayerAnimateCtrl* animation = nullptr;
};

Setup& TheSetup() {
  static Setup* setup = new Setup;  // the window lives for the whole run
  return *setup;
}

void BM_ComposeAndPushStartPage(benchmark::State& state) {
  Setup& s = TheSetup();
  if (!s.module) {
    state.SkipWithError("Uninstall.exe not found beside the benchmark");
    return;
  }
  for (auto _ : state) s.window.SendMsg(WM_LAYER_UPDATE, 0, 0);
  state.counters["skin_peak_KiB"] = s.skinPeakKiB;
}
BENCHMARK(BM_ComposeAndPushStartPage)->Unit(benchmark::kMillisecond);

void BM_ComposeWithBackgroundRedraw(benchmark::State& state) {
  Setup& s = TheSetup();
  for (auto _ : state) {
    s.window.InvalidateLayer(nullptr, TRUE);
    s.Drain();
  }
}
BENCHMARK(BM_ComposeWithBackgroundRedraw)->Unit(benchmark::kMillisecond);

void BM_AnimationTick(benchmark::State& state) {
  Setup& s = TheSetup();
  s.animation->Play();
  s.Drain();
  for (auto _ : state) {
    s.animation->OnTimer(3);
    s.Drain();
  }
  s.animation->Stop();
  s.Drain();
}
BENCHMARK(BM_AnimationTick)->Unit(benchmark::kMicrosecond);

}  // namespace
