#include "report/wirelo_dll/http_task.h"

#include <cstring>

#include "platform/linux/net/machine_route.h"
#include "report/wirelo_dll/http_engine.h"
#include "text/codepage.h"

namespace wirelo {
namespace {

// application/x-www-form-urlencoded: everything but the unreserved characters escaped.
std::string FormEscape(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

bool IsHeaderText(const char* text, bool name) {
  if (!text || (name && !*text)) return false;
  for (const char* c = text; *c; ++c) {
    const auto b = static_cast<unsigned char>(*c);
    if (b < 0x20 || b >= 0x7F || (name && (b == ':' || b == ' '))) return false;
  }
  return true;
}

}  // namespace

IHttpTask* HttpTask::Create(const std::shared_ptr<HttpEngine>& engine) {
  auto task = std::make_shared<HttpTask>(engine);
  task->self_ = task;
  return task.get();
}

std::unique_lock<std::mutex> HttpTask::WaitForDelivery() {
  // The worker itself may be inside this task's callback: it must not wait for itself.
  if (engine_->OnWorker()) return {};
  return std::unique_lock(deliverLock_);
}

void HttpTask::SetCallback(IHttpTaskCallback* callback) {
  auto delivery = WaitForDelivery();
  std::lock_guard guard(lock_);
  callback_ = callback;
}

IHttpTaskCallback* HttpTask::GetCallback() {
  std::lock_guard guard(lock_);
  return callback_;
}

BOOL HttpTask::StartRequest(int method, const WCHAR* url) {
  if (!url || !*url || (method != kMethodGet && method != kMethodFormPost)) return FALSE;
  TransferRequest request;
  request.url = win::backend::net::EscapeUrlText(url);
  const auto target = win::backend::net::ParseUrl(request.url);
  if (!target || (target->scheme != "http" && target->scheme != "https")) return FALSE;
  {
    std::lock_guard guard(lock_);
    if (destroyed_ || running_) return FALSE;
    request.post = method == kMethodFormPost;
    if (request.post) {
      for (const auto& [name, value] : fields_) {
        if (!request.postData.empty()) request.postData += '&';
        request.postData += FormEscape(name) + "=" + FormEscape(value);
      }
    }
    request.headers = headers_;
    request.timeoutMs = timeoutMs_;
    request.connectTimeoutMs = connectTimeoutMs_;
    request.bodyLimit = bodyLimit_;
    request.acceptGzip = acceptGzip_;
    running_ = true;
  }
  request.task = shared_from_this();
  if (!engine_->Submit(std::move(request))) {
    std::lock_guard guard(lock_);
    running_ = false;
    return FALSE;
  }
  return TRUE;
}

void HttpTask::CancelRequest() { engine_->Cancel(shared_from_this(), true); }

void HttpTask::DestroyTask() {
  std::shared_ptr<HttpTask> keep;  // destroyed last, after the locks below are released
  auto delivery = WaitForDelivery();
  {
    std::lock_guard guard(lock_);
    if (destroyed_) return;
    destroyed_ = true;
    callback_ = nullptr;
    keep = std::move(self_);
  }
  engine_->Cancel(keep, false);
}

BOOL HttpTask::AddHeaderA(const char* name, const char* value) {
  if (!IsHeaderText(name, true) || !IsHeaderText(value, false)) return FALSE;
  std::lock_guard guard(lock_);
  headers_.push_back(std::string(name) + ": " + value);
  return TRUE;
}

BOOL HttpTask::AddFieldW(const WCHAR* name, const WCHAR* value) {
  if (!name || !*name) return FALSE;
  std::lock_guard guard(lock_);
  fields_.emplace_back(text::Utf16ToUtf8(name), value ? text::Utf16ToUtf8(value) : std::string());
  return TRUE;
}

BOOL HttpTask::SetOption(const char* name, int value) {
  if (!name) return FALSE;
  std::lock_guard guard(lock_);
  if (std::strcmp(name, "ungzip") == 0 && (value == 0 || value == 1)) {
    acceptGzip_ = value == 1;
  } else if (std::strcmp(name, "gzip") == 0 && value == 0) {
    // Bodies always go out as they are.
  } else if (std::strcmp(name, "timeout") == 0 && value > 0) {
    timeoutMs_ = value;
  } else if (std::strcmp(name, "connecttimeout") == 0 && value > 0) {
    connectTimeoutMs_ = value;
  } else if (std::strcmp(name, "maxbody") == 0 && value > 0 && value <= (64 << 20)) {
    bodyLimit_ = static_cast<size_t>(value);
  } else {
    return FALSE;
  }
  return TRUE;
}

bool HttpTask::Destroyed() {
  std::lock_guard guard(lock_);
  return destroyed_;
}

void HttpTask::Ended() {
  std::lock_guard guard(lock_);
  running_ = false;
}

void HttpTask::Deliver(const HttpTaskResult& result, bool finished) {
  std::lock_guard delivery(deliverLock_);
  IHttpTaskCallback* callback = nullptr;
  {
    std::lock_guard guard(lock_);
    if (finished) running_ = false;
    if (destroyed_) return;
    callback = callback_;
  }
  if (callback) callback->OnTaskEvent(this, &result);
}

}  // namespace wirelo
