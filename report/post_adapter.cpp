#include "report/post_adapter.h"

#include <memory>
#include <mutex>

#include "platform/sync.h"
#include "report/http_library.h"

namespace {

class CHttpTaskAdapterPost : public wirelo::IHttpTaskCallback {
 public:
  CHttpTaskAdapterPost() : event_(win::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~CHttpTaskAdapterPost() {
    // An answer arriving after a time-out must find no receiver: the callback goes first.
    if (task_) task_->SetCallback(nullptr);
    event_.reset();
    task_.reset();
  }
  CHttpTaskAdapterPost(const CHttpTaskAdapterPost&) = delete;
  CHttpTaskAdapterPost& operator=(const CHttpTaskAdapterPost&) = delete;

  void Hold(HttpTaskPtr task) {
    task_ = std::move(task);
    task_->SetCallback(this);
  }
  wirelo::IHttpTask* Task() const { return task_.get(); }
  win::HANDLE Event() const { return event_.get(); }
  bool Ok() {
    std::lock_guard guard(lock_);
    return ok_;
  }
  std::string Answer() {
    std::lock_guard guard(lock_);
    return answer_;
  }

  void OnTaskEvent(wirelo::IHttpTask* task, const wirelo::HttpTaskResult* result) override {
    if (task != task_.get() || !result) return;
    if (result->state != wirelo::kStateFinished && result->state != wirelo::kStateFailed) return;
    {
      std::lock_guard guard(lock_);
      ok_ = result->state == wirelo::kStateFinished;
      answer_ = result->body ? std::string(result->body, result->bodyLength) : std::string();
    }
    win::SetEvent(event_.get());
  }

 private:
  HttpTaskPtr task_;
  win::UniqueHandle event_;
  std::mutex lock_;
  bool ok_ = false;
  std::string answer_;
};

}  // namespace

bool PostAndWait(const std::u16string& url, const std::u16string& name, const std::u16string& value,
                 std::string& answer, win::DWORD timeoutMs, win::HANDLE extra) {
  auto adapter = std::make_shared<CHttpTaskAdapterPost>();
  if (timeoutMs == 0 || !adapter->Event()) return false;
  HttpTaskPtr task = CreateHttpTask(ProcessHttpFactory());
  if (!task) return false;
  adapter->Hold(std::move(task));
  adapter->Task()->AddFieldW(name.c_str(), value.c_str());
  if (!adapter->Task()->StartRequest(wirelo::kMethodFormPost, url.c_str())) return false;
  win::DWORD waited;
  if (extra) {
    const win::HANDLE handles[] = {adapter->Event(), extra};
    waited = win::WaitForMultipleObjects(2, handles, FALSE, timeoutMs);
  } else {
    waited = win::WaitForSingleObject(adapter->Event(), timeoutMs);
  }
  if (waited != win::WAIT_OBJECT_0 || !adapter->Ok()) return false;
  answer = adapter->Answer();
  return true;
}
