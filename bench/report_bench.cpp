// Reports against the local report server: a statistics request compared with a bare libcurl
// request to the same server (the ratio of the two is the library's overhead), and 100
// concurrent requests through Wirelo.dll, none of which may be lost.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <dlfcn.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "platform/linux/machine/machine.h"
#include "report/statistic.h"
#include "report/wirelo/wirelo_api.h"
#include "tools/report_server/report_server.h"

namespace {

namespace fs = std::filesystem;

// One machine and one server for the whole run.
struct Setup {
  report_server::Server server{report_server::Options{}};
  fs::path root;
  bool ok = false;

  Setup() {
    std::string error;
    if (!server.Start(error)) return;
    char pattern[] = "/tmp/orvy-bench-XXXXXX";
    if (!mkdtemp(pattern)) return;
    root = pattern;
    win::backend::MachineConfig config;
    config.loopbackPorts[80] = static_cast<std::uint16_t>(server.Port());
    if (!win::backend::Machine::Create(root, config, error)) return;
    std::ofstream(root / "drive_c/Windows/System32/drivers/etc/hosts") << "127.0.0.1 stat.orvy.example\r\n";
    setenv(win::backend::kMachineEnvVar, root.c_str(), 1);
    ok = win::backend::Machine::UseForProcess(root, error);
  }
  ~Setup() {
    server.Stop();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

Setup& TheSetup() {
  static Setup setup;
  return setup;
}

size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

void BM_BareCurlRequest(benchmark::State& state) {
  Setup& setup = TheSetup();
  if (!setup.ok) return state.SkipWithError("no server");
  const std::string url = "http://127.0.0.1:" + std::to_string(setup.server.Port()) + "/dot?ptype=orvywp";
  for (auto _ : state) {
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Discard);
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("request failed");
    curl_easy_cleanup(easy);
  }
}
BENCHMARK(BM_BareCurlRequest)->Unit(benchmark::kMicrosecond);

void BM_StatisticsRequest(benchmark::State& state) {
  Setup& setup = TheSetup();
  if (!setup.ok) return state.SkipWithError("no server");
  CStatistic statistic;
  statistic.SetType(u"vanta");
  statistic.BuildUrl(u"warm", nullptr);  // identifiers computed once, as in a run
  for (auto _ : state) {
    if (!statistic.SendAction(u"uninstall_1", nullptr, TRUE, {})) state.SkipWithError("request failed");
  }
}
BENCHMARK(BM_StatisticsRequest)->Unit(benchmark::kMicrosecond);

class Counter : public wirelo::IHttpTaskCallback {
 public:
  void OnTaskEvent(wirelo::IHttpTask*, const wirelo::HttpTaskResult* r) override {
    if (r->state < wirelo::kStateFinished) return;
    std::lock_guard guard(lock);
    (r->state == wirelo::kStateFinished ? finished : failed)++;
    done.notify_all();
  }
  std::mutex lock;
  std::condition_variable done;
  int finished = 0, failed = 0;
};

void BM_WireloHundredConcurrent(benchmark::State& state) {
  Setup& setup = TheSetup();
  void* library = dlopen(ORVY_BIN_DIR "/Wirelo.dll", RTLD_NOW | RTLD_LOCAL);
  auto init = library ? reinterpret_cast<wirelo::HttpInitFn>(dlsym(library, "HttpInit")) : nullptr;
  auto uninit = library ? reinterpret_cast<wirelo::HttpUninitFn>(dlsym(library, "HttpUninit")) : nullptr;
  if (!setup.ok || !init || !uninit) return state.SkipWithError("no server or no Wirelo.dll");
  wirelo::IHttpTaskFactory* factory = init();
  long lost = 0;
  for (auto _ : state) {
    Counter counter;
    std::vector<wirelo::IHttpTask*> tasks;
    for (int i = 0; i < 100; ++i) {
      wirelo::IHttpTask* task = factory->CreateTask();
      task->SetCallback(&counter);
      task->StartRequest(wirelo::kMethodGet, u"http://stat.orvy.example/dot");
      tasks.push_back(task);
    }
    std::unique_lock guard(counter.lock);
    counter.done.wait_for(guard, std::chrono::seconds(30), [&] { return counter.finished + counter.failed == 100; });
    lost += 100 - counter.finished;
    guard.unlock();
    for (auto* task : tasks) task->DestroyTask();
  }
  state.counters["lost"] = static_cast<double>(lost);
  uninit(factory);
}
BENCHMARK(BM_WireloHundredConcurrent)->Unit(benchmark::kMillisecond);

}  // namespace
