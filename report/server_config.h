#pragma once
// The server's configuration for the end of an uninstall: whether to offer a questionnaire, and
// which feedback kinds to show. Both ask the same URL; answers arrive on the HTTP library's
// thread, so each object guards its fields with its own lock.
#include <string>
#include <vector>

#include "base/threads/locker.h"
#include "base/threads/singleton.h"
#include "platform/handle.h"
#include "report/http_library.h"

// The configuration URL with its three values filled in (empty when the template is).
std::u16string ConfigRequestUrl();
// For tests: another template (three "%s"); the built-in one when null.
void SetConfigUrlTemplate(const char16_t* format);

class CUninstallConfig : public CSingletonT<CUninstallConfig>, public wirelo::IHttpTaskCallback {
 public:
  void RequestQuestionnaireUrl();
  std::u16string GetQuestionnaireUrl();
  void ReleaseTask();
  void OnTaskEvent(wirelo::IHttpTask* task, const wirelo::HttpTaskResult* result) override;

 private:
  _BaseModule::CCriticalSection lock_;
  HttpTaskPtr task_;
  std::u16string questionnaireUrl_;
};

class UninstallFeedbackConfig : public CSingletonT<UninstallFeedbackConfig>, public wirelo::IHttpTaskCallback {
 public:
  void StartFetch();
  // Waits for the answer at most 2000 ms; `out` gets the kinds; returns 1 when an answer was
  // applied.
  int GetFeedback(std::vector<int>& out);
  void ReleaseFetch();
  void OnTaskEvent(wirelo::IHttpTask* task, const wirelo::HttpTaskResult* result) override;

 private:
  _BaseModule::CCriticalSection lock_;
  HttpTaskPtr task_;
  std::vector<int> kinds_{1, 2, 3, 4};
  int configReceived_ = 0;
  win::HANDLE event_ = nullptr;
};
