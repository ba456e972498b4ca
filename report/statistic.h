#pragma once
// Usage events ("actions") sent to the statistics server as HTTP GET requests, each on a
// short-lived thread of its own, skipped when the machine is offline.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "base/oem/oem_host_map.h"
#include "base/threads/singleton.h"
#include "platform/types.h"

using StatCompletion = std::function<void(win::BOOL)>;

class CStatistic : public CSingletonT<CStatistic> {
 public:
  CStatistic();
  virtual ~CStatistic() = default;

  // Virtual operations, in their slot order.
  virtual win::BOOL SendUrl(const std::u16string& url, win::BOOL sync, StatCompletion completion);
  virtual win::BOOL GetFileVersion(const char16_t* path, char16_t* out, win::DWORD capacity);
  virtual win::BOOL IsOnline();
  virtual win::BOOL HasGateway();
  // Asynchronous: false when the request's thread could not be started.
  virtual win::BOOL Request(const char16_t* url, const char16_t* target, win::BOOL async, StatCompletion completion);
  virtual win::BOOL GetMid(char16_t* out, win::DWORD capacity);
  virtual win::BOOL GetMid2(char16_t* out, win::DWORD capacity);

  // Non-zero when a request was started (asynchronous) or succeeded (synchronous). Each value
  // put into the URL is percent-encoded as UTF-8; `extra` is appended as it is.
  win::BOOL SendAction(const char16_t* action, const char16_t* extra, win::BOOL sync, StatCompletion completion);
  void SetType(const std::u16string& type);
  void SetAppVersionFromFile(const std::u16string& path);
  // Waits for the asynchronous requests still running, at most `milliseconds`; true when none
  // is left. A process calls it before it ends, so that its last actions are not lost.
  bool WaitForOutstanding(win::DWORD milliseconds = 3000);

  // The statistics URL for `action`, as SendAction builds it (before any OEM host rewrite).
  std::u16string BuildUrl(const char16_t* action, const char16_t* extra);

 private:
  struct Job;
  static win::DWORD JobThread(void* parameter);
  win::BOOL Download(const std::u16string& url, const std::u16string& target, const StatCompletion& completion);

  std::mutex lock_;
  std::u16string appVersion_, mid_, type_, pid_, mid2_;
  OemHostMap hostMap_;
  std::mutex outstandingLock_;
  std::condition_variable outstandingDone_;
  int outstanding_ = 0;
};
