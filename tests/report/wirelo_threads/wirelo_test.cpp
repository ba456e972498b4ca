// The contract of Wirelo.dll, against the local report server.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "report/wirelo/wirelo_api.h"
#include "tests/support/served_machine.h"

namespace {

using namespace wirelo;
using testing_support::ServedMachine;

struct Library {
  HttpInitFn init = nullptr;
  HttpUninitFn uninit = nullptr;
};

const Library& Wirelo() {
  static Library library = [] {
    Library l;
    void* handle = dlopen(ORVY_BIN_DIR "/Wirelo.dll", RTLD_NOW | RTLD_LOCAL);
    if (!handle) return l;
    l.init = reinterpret_cast<HttpInitFn>(dlsym(handle, kHttpInitExport));
    l.uninit = reinterpret_cast<HttpUninitFn>(dlsym(handle, kHttpUninitExport));
    return l;
  }();
  return library;
}

// One factory for the length of a test.
class Factory {
 public:
  Factory() : factory_(Wirelo().init ? Wirelo().init() : nullptr) {}
  ~Factory() {
    if (factory_) Wirelo().uninit(factory_);
  }
  IHttpTaskFactory* operator->() const { return factory_; }
  explicit operator bool() const { return factory_ != nullptr; }

 private:
  IHttpTaskFactory* factory_;
};

struct Event {
  DWORD state, status, error;
  std::string body;
  bool terminated;
  std::thread::id thread;
};

class Recorder : public IHttpTaskCallback {
 public:
  void OnTaskEvent(IHttpTask* task, const HttpTaskResult* r) override {
    Event e{r->state,
            r->httpStatus,
            r->error,
            std::string(r->body, r->bodyLength),
            r->body[r->bodyLength] == '\0',
            std::this_thread::get_id()};
    if (onEvent) onEvent(task, *r);
    std::lock_guard guard(lock_);
    events_.push_back(std::move(e));
    changed_.notify_all();
  }
  // The final event (state 2 or 3), or nullopt after `ms`.
  std::optional<Event> WaitForEnd(int ms = 10000) {
    std::unique_lock guard(lock_);
    const bool ended = changed_.wait_for(guard, std::chrono::milliseconds(ms),
                                         [this] { return !events_.empty() && events_.back().state >= kStateFinished; });
    return ended ? std::optional<Event>(events_.back()) : std::nullopt;
  }
  std::vector<Event> Events() {
    std::lock_guard guard(lock_);
    return events_;
  }
  std::function<void(IHttpTask*, const HttpTaskResult&)> onEvent;

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Event> events_;
};

TEST(Wirelo, GetDeliversTheTerminatedBodyOnALibraryThread) {
  ServedMachine served;
  Factory factory;
  ASSERT_TRUE(factory);
  EXPECT_EQ(factory->GetVersion(), kInterfaceVersion);
  Recorder recorder;
  IHttpTask* task = factory->CreateTask();
  ASSERT_NE(task, nullptr);
  task->SetCallback(&recorder);
  EXPECT_EQ(task->GetCallback(), &recorder);
  EXPECT_TRUE(task->SetOption("ungzip", 0));
  EXPECT_TRUE(task->SetOption("gzip", 0));
  ASSERT_TRUE(task->StartRequest(kMethodGet, u"http://stat.orvy.example/dot?a=b c&k={X}"));
  EXPECT_FALSE(task->StartRequest(kMethodGet, u"http://stat.orvy.example/dot")) << "one request at a time";
  const auto end = recorder.WaitForEnd();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->state, kStateFinished);
  EXPECT_EQ(end->status, 200u);
  EXPECT_EQ(end->body, "ok");
  for (const auto& e : recorder.Events()) {
    EXPECT_NE(e.thread, std::this_thread::get_id());
    EXPECT_TRUE(e.terminated);
  }
  const auto records = served.Server().Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].query, "a=b%20c&k={X}");
  for (const auto& [name, value] : records[0].headers) {
    EXPECT_NE(name, "Accept-Encoding");
  }
  // The request may run again once finished.
  ASSERT_TRUE(task->StartRequest(kMethodGet, u"http://stat.orvy.example/dot"));
  EXPECT_TRUE(served.Server().WaitForRecords(2, 10000));
  task->DestroyTask();
}

TEST(Wirelo, FormFieldsGoOutUrlEncodedInUtf8WithoutCompression) {
  ServedMachine served;
  Factory factory;
  Recorder recorder;
  IHttpTask* task = factory->CreateTask();
  task->SetCallback(&recorder);
  ASSERT_TRUE(task->AddFieldW(u"data", u"a b&c=d+/\u00e9\u4e2d"));
  ASSERT_TRUE(task->AddFieldW(u"empty", nullptr));
  EXPECT_FALSE(task->AddFieldW(u"", u"x"));
  EXPECT_FALSE(task->SetOption("gzip", 1));
  EXPECT_FALSE(task->SetOption("nonsense", 0));
  ASSERT_TRUE(task->StartRequest(kMethodFormPost, u"http://report.orvy.example/form"));
  const auto end = recorder.WaitForEnd();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->state, kStateFailed) << "the server answers 404 to an unknown path";
  EXPECT_EQ(end->error, kErrorHttpStatus);
  EXPECT_EQ(end->status, 404u);
  const auto records = served.Server().Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].method, "POST");
  EXPECT_EQ(records[0].body, "data=a%20b%26c%3Dd%2B%2F%C3%A9%E4%B8%AD&empty=");
  ASSERT_EQ(records[0].fields.size(), 2u);
  EXPECT_EQ(records[0].fields[0].second, "a b&c=d+/\u00e9\u4e2d");
  bool form = false;
  for (const auto& [name, value] : records[0].headers) {
    if (name == "Content-Type") form = value.starts_with("application/x-www-form-urlencoded");
    EXPECT_NE(name, "Content-Encoding");
    EXPECT_NE(name, "Accept-Encoding");
  }
  EXPECT_TRUE(form);
  task->DestroyTask();
}

TEST(Wirelo, UrlsThatCannotBeRequestedFailAtOnce) {
  ServedMachine served;
  Factory factory;
  IHttpTask* task = factory->CreateTask();
  struct Case {
    int method;
    const char16_t* url;
  } const cases[] = {{kMethodGet, nullptr},
                     {kMethodGet, u""},
                     {kMethodGet, u"not a url"},
                     {kMethodGet, u"http://"},
                     {kMethodGet, u"ftp://stat.orvy.example/"},
                     {1, u"http://stat.orvy.example/dot"},
                     {7, u"http://stat.orvy.example/dot"}};
  for (const auto& c : cases) EXPECT_FALSE(task->StartRequest(c.method, c.url));
  EXPECT_TRUE(served.Server().Records().empty());
  task->DestroyTask();
}

TEST(Wirelo, EveryBadAnswerEndsTheTaskAsFailedOrBoundedBody) {
  report_server::Options options;
  options.knobs["config"].status = 500;
  options.knobs["dogsun"].reset = true;
  options.knobs["other"].huge = true;
  options.knobs["dot"].delayMs = 5000;
  options.configPath = "/config";
  ServedMachine served(options);
  Factory factory;
  struct Case {
    const char16_t* url;
    DWORD error;
  } const cases[] = {
      {u"http://stat.orvy.example/config", kErrorHttpStatus},
      {u"http://stat.orvy.example/pc/orvywp/dogsun", kErrorTransfer},
      {u"http://stat.orvy.example/huge", kErrorTooLarge},
      {u"http://stat.orvy.example/dot", kErrorTimeout},
      {u"http://nowhere.invalid/dot", kErrorConnect},
  };
  for (const auto& c : cases) {
    Recorder recorder;
    IHttpTask* task = factory->CreateTask();
    task->SetCallback(&recorder);
    task->SetOption("timeout", 1000);
    if (std::u16string_view(c.url).ends_with(u"dogsun")) {
      // The reset knob applies to the report route, which is a form post.
      task->AddFieldW(u"data", u"x");
      ASSERT_TRUE(task->StartRequest(kMethodFormPost, c.url));
    } else {
      ASSERT_TRUE(task->StartRequest(kMethodGet, c.url));
    }
    const auto end = recorder.WaitForEnd();
    ASSERT_TRUE(end) << "no end event";
    EXPECT_EQ(end->state, kStateFailed);
    EXPECT_EQ(end->error, c.error);
    EXPECT_TRUE(end->body.empty());
    task->DestroyTask();
  }
}

TEST(Wirelo, GarbageBodiesArriveWhole) {
  report_server::Options options;
  options.knobs["dot"].garbage = true;
  ServedMachine served(options);
  Factory factory;
  Recorder recorder;
  IHttpTask* task = factory->CreateTask();
  task->SetCallback(&recorder);
  ASSERT_TRUE(task->StartRequest(kMethodGet, u"http://stat.orvy.example/dot"));
  const auto end = recorder.WaitForEnd();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->state, kStateFinished);
  EXPECT_EQ(end->body.size(), 4096u);
  EXPECT_TRUE(end->terminated);
  task->DestroyTask();
}

TEST(Wirelo, ATaskMayBeDestroyedFromInsideItsCallback) {
  ServedMachine served;
  Factory factory;
  for (const DWORD at : {kStateStarted, kStateFinished}) {
    Recorder recorder;
    std::atomic<int> after{0};
    std::atomic<bool> destroyed{false};
    recorder.onEvent = [&](IHttpTask* task, const HttpTaskResult& r) {
      if (destroyed) ++after;
      if (r.state == at) {
        task->DestroyTask();
        destroyed = true;
      }
    };
    IHttpTask* task = factory->CreateTask();
    task->SetCallback(&recorder);
    ASSERT_TRUE(task->StartRequest(kMethodGet, u"http://stat.orvy.example/dot"));
    // Wait until the callback has recorded the event (under the recorder's lock), so the recorder
    // is not destroyed while the library thread is still inside it.
    auto recorded = [&] {
      for (const Event& e : recorder.Events())
        if (e.state == at) return true;
      return false;
    };
    for (int i = 0; i < 200 && !recorded(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(destroyed);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(after, 0) << "an event after DestroyTask";
  }
}

TEST(Wirelo, NoCallbackRunsOnceSetCallbackNullReturned) {
  report_server::Options options;
  ServedMachine served(options);
  Factory factory;
  for (int round = 0; round < 40; ++round) {
    std::atomic<bool> cleared{false};
    std::atomic<int> late{0};
    Recorder recorder;
    recorder.onEvent = [&](IHttpTask*, const HttpTaskResult&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));  // widen the window
      if (cleared) ++late;
    };
    IHttpTask* task = factory->CreateTask();
    task->SetCallback(&recorder);
    ASSERT_TRUE(task->StartRequest(kMethodGet, u"http://stat.orvy.example/dot"));
    std::this_thread::sleep_for(std::chrono::microseconds(round * 150));
    task->SetCallback(nullptr);
    cleared = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(late, 0) << "round " << round;
    task->DestroyTask();
  }
}

TEST(Wirelo, HundredConcurrentRequestsAllComplete) {
  ServedMachine served;
  Factory factory;
  constexpr int kCount = 100;
  std::vector<Recorder> recorders(kCount);
  std::vector<IHttpTask*> tasks;
  for (int i = 0; i < kCount; ++i) {
    IHttpTask* task = factory->CreateTask();
    task->SetCallback(&recorders[i]);
    const std::u16string url = u"http://stat.orvy.example/dot?n=" + std::u16string(1, u'a' + i % 26);
    ASSERT_TRUE(task->StartRequest(kMethodGet, url.c_str()));
    tasks.push_back(task);
  }
  for (auto& recorder : recorders) {
    const auto end = recorder.WaitForEnd(30000);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->state, kStateFinished);
  }
  EXPECT_EQ(served.Server().Records().size(), static_cast<size_t>(kCount));
  for (IHttpTask* task : tasks) task->DestroyTask();
}

TEST(Wirelo, AfterUninitTasksRefuseToStart) {
  ServedMachine served;
  IHttpTaskFactory* factory = Wirelo().init();
  ASSERT_NE(factory, nullptr);
  IHttpTask* task = factory->CreateTask();
  Wirelo().uninit(factory);
  EXPECT_FALSE(task->StartRequest(kMethodGet, u"http://stat.orvy.example/dot"));
  task->DestroyTask();
}

}  // namespace
