#pragma once
// The library's one worker thread: every transfer runs on it through libcurl's multi interface,
// and every event is delivered from it.
#include <curl/curl.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/net/machine_route.h"
#include "report/wirelo/wirelo_api.h"

namespace wirelo {

class HttpTask;

struct TransferRequest {
  std::shared_ptr<HttpTask> task;
  std::string url;       // escaped
  std::string postData;  // form posts only
  bool post = false;
  std::vector<std::string> headers;
  long timeoutMs = 60000;
  long connectTimeoutMs = 15000;
  size_t bodyLimit = kDefaultBodyLimit;
  bool acceptGzip = false;
};

class HttpEngine : public std::enable_shared_from_this<HttpEngine> {
 public:
  HttpEngine();
  ~HttpEngine();
  HttpEngine(const HttpEngine&) = delete;
  HttpEngine& operator=(const HttpEngine&) = delete;

  bool Started() const { return multi_ != nullptr && worker_.joinable(); }
  bool OnWorker() const { return std::this_thread::get_id() == workerId_; }
  // False once the engine stopped.
  bool Submit(TransferRequest request);
  // Ends the task's transfer, if any, delivering kErrorCancelled when `notify`.
  void Cancel(std::shared_ptr<HttpTask> task, bool notify);
  // Ends every transfer and the worker; later submissions fail.
  void Stop();

 private:
  struct Transfer;
  void Run();
  void Begin(TransferRequest request);
  void Finish(CURL* easy, CURLcode code);
  void Drop(CURL* easy, bool notify);

  CURLM* multi_ = nullptr;
  std::thread worker_;
  std::thread::id workerId_;
  std::mutex lock_;
  bool stopping_ = false;
  std::vector<TransferRequest> pending_;
  std::vector<std::pair<std::shared_ptr<HttpTask>, bool>> cancels_;
  // Worker only.
  std::map<CURL*, std::unique_ptr<Transfer>> active_;
};

}  // namespace wirelo
