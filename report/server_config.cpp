#include "report/server_config.h"

#include <atomic>
#include <cstdlib>

#include "base/log/log.h"
#include "platform/sync.h"
#include "report/product_registry.h"
#include "report/server_answers.h"
#include "report/server_hosts.h"
#include "text/codepage.h"
#include "text/format.h"

namespace {

std::atomic<const char16_t*> g_template{nullptr};

std::u16string Trimmed(std::u16string text) {
  const auto isSpace = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
  while (!text.empty() && isSpace(text.back())) text.pop_back();
  size_t start = 0;
  while (start < text.size() && isSpace(text[start])) ++start;
  return text.substr(start);
}

// Takes the held task out of `holder` when it is `task` (null: whatever is held).
HttpTaskPtr TakeTask(_BaseModule::ILocker& lock, HttpTaskPtr& holder, wirelo::IHttpTask* task) {
  _BaseModule::CAutoLocker guard(&lock);
  if (task && holder.get() != task) return nullptr;
  return std::move(holder);
}

// Stops a task's events before letting it go. Never called under the object's lock: clearing
// the callback waits for an event being delivered, and that event takes the lock.
void Retire(HttpTaskPtr task) {
  if (task) task->SetCallback(nullptr);
}

// A new task of the process-wide library for `callback`, started on the configuration URL, and
// kept in `holder` (replacing the earlier one). False when it could not start.
bool StartConfigRequest(_BaseModule::ILocker& lock, HttpTaskPtr& holder, wirelo::IHttpTaskCallback* callback,
                        bool& hadLibrary) {
  wirelo::IHttpTaskFactory* factory = ProcessHttpFactory();
  hadLibrary = factory != nullptr;
  if (!factory) return false;
  HttpTaskPtr task = CreateHttpTask(factory);
  if (!task) return false;
  Retire(TakeTask(lock, holder, nullptr));
  {
    _BaseModule::CAutoLocker guard(&lock);
    holder = task;
  }
  task->SetCallback(callback);
  const std::u16string url = ConfigRequestUrl();
  return task->StartRequest(wirelo::kMethodGet, url.c_str()) != 0;
}

}  // namespace

void SetConfigUrlTemplate(const char16_t* format) { g_template = format; }

std::u16string ConfigRequestUrl() {
  const char16_t* format = g_template.load();
  if (!format) format = report_hosts::kConfigUrlTemplate;
  if (!*format) return {};
  const std::u16string pid = Trimmed(ReadChannelPid());
  // Values are encoded: a channel with "&" or "#" would otherwise forge or cut the request.
  return text::FormatBounded(2048, format, PercentEncodeValue(MainProgramVersion()).c_str(),
                             PercentEncodeValue(OwnVersion()).c_str(), PercentEncodeValue(pid).c_str())
      .value_or(u"");
}

void CUninstallConfig::RequestQuestionnaireUrl() {
  bool hadLibrary = false;
  StartConfigRequest(lock_, task_, this, hadLibrary);
}

std::u16string CUninstallConfig::GetQuestionnaireUrl() {
  _BaseModule::CAutoLocker guard(&lock_);
  return questionnaireUrl_;
}

void CUninstallConfig::ReleaseTask() { Retire(TakeTask(lock_, task_, nullptr)); }

void CUninstallConfig::OnTaskEvent(wirelo::IHttpTask* task, const wirelo::HttpTaskResult* result) {
  if (!result || (result->state != wirelo::kStateFinished && result->state != wirelo::kStateFailed)) return;
  HttpTaskPtr held = TakeTask(lock_, task_, task);
  if (!held) return;  // an event of a replaced task
  if (result->state == wirelo::kStateFinished) {
    const std::u16string url = ParseQuestionnaireUrl(result->body);
    if (!url.empty()) {
      _BaseModule::CAutoLocker guard(&lock_);
      questionnaireUrl_ = url;
    }
  }
  // `held` goes here: the task is destroyed from inside its own callback, which the library allows.
}

void UninstallFeedbackConfig::StartFetch() {
  {
    _BaseModule::CAutoLocker guard(&lock_);
    kinds_ = {1, 2, 3, 4};
  }
  wirelo::IHttpTaskFactory* factory = ProcessHttpFactory();
  if (!factory) return;
  {
    _BaseModule::CAutoLocker guard(&lock_);
    if (!event_) event_ = win::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  bool hadLibrary = false;
  if (!StartConfigRequest(lock_, task_, this, hadLibrary)) {
    // Nothing will answer: the window must not wait for it.
    Retire(TakeTask(lock_, task_, nullptr));
    _BaseModule::CAutoLocker guard(&lock_);
    if (event_) win::SetEvent(event_);
  }
}

int UninstallFeedbackConfig::GetFeedback(std::vector<int>& out) {
  win::HANDLE event = nullptr;
  {
    _BaseModule::CAutoLocker guard(&lock_);
    event = event_;
  }
  if (event) win::WaitForSingleObject(event, 2000);
  int received = 0;
  {
    _BaseModule::CAutoLocker guard(&lock_);
    out = kinds_;
    received = configReceived_;
  }
  WriteUiLog(u"UninstallFeedbackConfig::GetFeedback");
  return received;
}

void UninstallFeedbackConfig::ReleaseFetch() {
  // The callback first, so that no event in flight signals a closed handle.
  Retire(TakeTask(lock_, task_, nullptr));
  _BaseModule::CAutoLocker guard(&lock_);
  if (event_) win::CloseHandle(event_);
  event_ = nullptr;
}

void UninstallFeedbackConfig::OnTaskEvent(wirelo::IHttpTask* task, const wirelo::HttpTaskResult* result) {
  if (!result || (result->state != wirelo::kStateFinished && result->state != wirelo::kStateFailed)) return;
  HttpTaskPtr held = TakeTask(lock_, task_, task);
  if (!held) return;
  _BaseModule::CAutoLocker guard(&lock_);
  if (result->state == wirelo::kStateFinished && ParseFeedbackKinds(result->body, kinds_)) configReceived_ = 1;
  if (event_) win::SetEvent(event_);
}
