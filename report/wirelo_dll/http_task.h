#pragma once
// One task of the library: its settings, its callback and the rules of delivering to it.
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "report/wirelo/wirelo_api.h"

namespace wirelo {

class HttpEngine;

class HttpTask final : public IHttpTask, public std::enable_shared_from_this<HttpTask> {
 public:
  explicit HttpTask(std::shared_ptr<HttpEngine> engine) : engine_(std::move(engine)) {}
  // The task keeps itself alive until DestroyTask.
  static IHttpTask* Create(const std::shared_ptr<HttpEngine>& engine);

  void SetCallback(IHttpTaskCallback* callback) override;
  IHttpTaskCallback* GetCallback() override;
  BOOL StartRequest(int method, const WCHAR* url) override;
  void CancelRequest() override;
  void DestroyTask() override;
  BOOL AddHeaderA(const char* name, const char* value) override;
  BOOL AddFieldW(const WCHAR* name, const WCHAR* value) override;
  BOOL SetOption(const char* name, int value) override;

  // Worker thread: hands one event to the callback unless the task was destroyed or its
  // callback cleared. `finished` ends the running request first, so the callback may start
  // another.
  void Deliver(const HttpTaskResult& result, bool finished);
  bool Destroyed();
  // Worker thread: the running request ended without an event.
  void Ended();

 private:
  // Holds off a thread other than the worker while an event is being delivered.
  std::unique_lock<std::mutex> WaitForDelivery();

  std::shared_ptr<HttpEngine> engine_;
  std::shared_ptr<HttpTask> self_;
  std::mutex deliverLock_;  // held by the worker while a callback runs
  std::mutex lock_;         // the fields below
  IHttpTaskCallback* callback_ = nullptr;
  bool destroyed_ = false;
  bool running_ = false;
  std::vector<std::pair<std::string, std::string>> fields_;  // UTF-8
  std::vector<std::string> headers_;
  long timeoutMs_ = 60000;
  long connectTimeoutMs_ = 15000;
  size_t bodyLimit_ = kDefaultBodyLimit;
  bool acceptGzip_ = false;
};

}  // namespace wirelo
