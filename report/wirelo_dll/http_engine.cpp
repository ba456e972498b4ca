#include "report/wirelo_dll/http_engine.h"

#include "report/wirelo_dll/http_task.h"

namespace wirelo {

struct HttpEngine::Transfer {
  std::shared_ptr<HttpTask> task;
  std::unique_ptr<win::backend::net::MachineRoute> route;
  curl_slist* headers = nullptr;
  std::string postData;
  std::string body;
  size_t bodyLimit = kDefaultBodyLimit;
  bool tooLarge = false;

  ~Transfer() { curl_slist_free_all(headers); }

  static size_t Collect(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    if (transfer->body.size() + bytes > transfer->bodyLimit) {
      transfer->tooLarge = true;
      return 0;
    }
    transfer->body.append(data, bytes);
    return bytes;
  }
};

namespace {

HttpTaskResult Result(DWORD state, DWORD status, DWORD error, const std::string& body) {
  return HttpTaskResult{sizeof(HttpTaskResult), state, status, error, body.c_str(), static_cast<DWORD>(body.size())};
}

}  // namespace

HttpEngine::HttpEngine() {
  win::backend::net::InitCurl();
  multi_ = curl_multi_init();
  if (!multi_) return;
  // As browsers do: a few connections per server, the other requests queue for them.
  curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, 6L);
  curl_multi_setopt(multi_, CURLMOPT_MAX_TOTAL_CONNECTIONS, 16L);
  worker_ = std::thread([this] { Run(); });
  workerId_ = worker_.get_id();
}

HttpEngine::~HttpEngine() {
  Stop();
  if (multi_) curl_multi_cleanup(multi_);
}

bool HttpEngine::Submit(TransferRequest request) {
  std::lock_guard guard(lock_);
  if (stopping_ || !multi_) return false;
  pending_.push_back(std::move(request));
  curl_multi_wakeup(multi_);
  return true;
}

void HttpEngine::Cancel(std::shared_ptr<HttpTask> task, bool notify) {
  std::lock_guard guard(lock_);
  if (stopping_ || !multi_) return;
  cancels_.emplace_back(std::move(task), notify);
  curl_multi_wakeup(multi_);
}

void HttpEngine::Stop() {
  {
    std::lock_guard guard(lock_);
    if (stopping_) return;
    stopping_ = true;
    if (multi_) curl_multi_wakeup(multi_);
  }
  if (worker_.joinable()) {
    if (OnWorker()) {
      worker_.detach();  // stopped from one of its own callbacks: the loop ends by itself
    } else {
      worker_.join();
    }
  }
}

void HttpEngine::Run() {
  for (;;) {
    std::vector<TransferRequest> starts;
    std::vector<std::pair<std::shared_ptr<HttpTask>, bool>> cancels;
    {
      std::lock_guard guard(lock_);
      if (stopping_) break;
      starts.swap(pending_);
      cancels.swap(cancels_);
    }
    for (auto& [task, notify] : cancels) {
      for (auto it = active_.begin(); it != active_.end(); ++it) {
        if (it->second->task == task) {
          Drop(it->first, notify);
          break;
        }
      }
    }
    for (auto& request : starts) Begin(std::move(request));
    int running = 0;
    curl_multi_perform(multi_, &running);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
      if (message->msg == CURLMSG_DONE) Finish(message->easy_handle, message->data.result);
    }
    curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
  }
  // Shut down: the transfers end without events, as the library goes away. Requests that never
  // started are let go too: each holds its task, and the task holds this engine.
  while (!active_.empty()) Drop(active_.begin()->first, false);
  std::vector<TransferRequest> starts;
  std::vector<std::pair<std::shared_ptr<HttpTask>, bool>> cancels;
  {
    std::lock_guard guard(lock_);
    starts.swap(pending_);
    cancels.swap(cancels_);
  }
}

void HttpEngine::Begin(TransferRequest request) {
  if (request.task->Destroyed()) return;
  static const std::string empty;
  CURL* easy = curl_easy_init();
  auto transfer = std::make_unique<Transfer>();
  transfer->task = request.task;
  transfer->route = std::make_unique<win::backend::net::MachineRoute>();
  transfer->bodyLimit = request.bodyLimit;
  std::string why;
  if (!easy || !transfer->route->Apply(easy, request.url, win::backend::net::MachineNetwork::OfProcess(), why)) {
    if (easy) curl_easy_cleanup(easy);
    request.task->Deliver(Result(kStateFailed, 0, kErrorTransfer, empty), true);
    return;
  }
  for (const auto& header : request.headers) transfer->headers = curl_slist_append(transfer->headers, header.c_str());
  if (request.post) {
    transfer->headers =
        curl_slist_append(transfer->headers, "Content-Type: application/x-www-form-urlencoded; charset=UTF-8");
    transfer->postData = std::move(request.postData);
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer->postData.c_str());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(transfer->postData.size()));
  }
  // No "Expect: 100-continue" pause before small form posts.
  transfer->headers = curl_slist_append(transfer->headers, "Expect:");
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headers);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, "Wirelo/1.0");
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, request.timeoutMs);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
  if (request.acceptGzip) curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip");
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::Collect);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
  if (curl_multi_add_handle(multi_, easy) != CURLM_OK) {
    curl_easy_cleanup(easy);
    request.task->Deliver(Result(kStateFailed, 0, kErrorTransfer, empty), true);
    return;
  }
  auto task = transfer->task;
  active_.emplace(easy, std::move(transfer));
  task->Deliver(Result(kStateStarted, 0, kErrorNone, empty), false);
}

void HttpEngine::Finish(CURL* easy, CURLcode code) {
  auto it = active_.find(easy);
  if (it == active_.end()) return;
  std::unique_ptr<Transfer> transfer = std::move(it->second);
  active_.erase(it);
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  curl_multi_remove_handle(multi_, easy);
  curl_easy_cleanup(easy);
  static const std::string empty;
  DWORD error = kErrorNone;
  if (transfer->tooLarge) {
    error = kErrorTooLarge;
  } else if (code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_CONNECT) {
    error = kErrorConnect;
  } else if (code == CURLE_OPERATION_TIMEDOUT) {
    error = kErrorTimeout;
  } else if (code != CURLE_OK) {
    error = kErrorTransfer;
  } else if (status < 200 || status >= 300) {
    error = kErrorHttpStatus;
  }
  const auto httpStatus = static_cast<DWORD>(status);
  if (error == kErrorNone) {
    transfer->task->Deliver(Result(kStateFinished, httpStatus, kErrorNone, transfer->body), true);
  } else {
    transfer->task->Deliver(Result(kStateFailed, httpStatus, error, empty), true);
  }
}

void HttpEngine::Drop(CURL* easy, bool notify) {
  auto it = active_.find(easy);
  if (it == active_.end()) return;
  std::unique_ptr<Transfer> transfer = std::move(it->second);
  active_.erase(it);
  curl_multi_remove_handle(multi_, easy);
  curl_easy_cleanup(easy);
  static const std::string empty;
  if (notify) {
    transfer->task->Deliver(Result(kStateFailed, 0, kErrorCancelled, empty), true);
  } else {
    transfer->task->Ended();
  }
}

}  // namespace wirelo
