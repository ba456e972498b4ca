// The exports of "Wirelo.dll".
#include <memory>
#include <mutex>

#include "report/wirelo/wirelo_api.h"
#include "report/wirelo_dll/http_engine.h"
#include "report/wirelo_dll/http_task.h"

namespace wirelo {
namespace {

class Factory final : public IHttpTaskFactory {
 public:
  explicit Factory(std::shared_ptr<HttpEngine> engine) : engine_(std::move(engine)) {}
  IHttpTask* CreateTask() override { return engine_->Started() ? HttpTask::Create(engine_) : nullptr; }
  DWORD GetVersion() override { return kInterfaceVersion; }
  HttpEngine& Engine() { return *engine_; }

 private:
  std::shared_ptr<HttpEngine> engine_;
};

std::mutex g_lock;
Factory* g_factory = nullptr;  // one per loaded library, as the program expects
int g_users = 0;

}  // namespace
}  // namespace wirelo

extern "C" __attribute__((visibility("default"))) wirelo::IHttpTaskFactory* HttpInit() {
  using namespace wirelo;
  std::lock_guard guard(g_lock);
  if (!g_factory) {
    auto engine = std::make_shared<HttpEngine>();
    if (!engine->Started()) return nullptr;
    g_factory = new Factory(std::move(engine));
  }
  ++g_users;
  return g_factory;
}

// Stops the worker when the last user lets go; tasks still held fail to start from then on.
extern "C" __attribute__((visibility("default"))) void HttpUninit(wirelo::IHttpTaskFactory* factory) {
  using namespace wirelo;
  std::lock_guard guard(g_lock);
  if (!factory || factory != g_factory || g_users == 0) return;
  if (--g_users > 0) return;
  g_factory->Engine().Stop();
  delete g_factory;
  g_factory = nullptr;
}
