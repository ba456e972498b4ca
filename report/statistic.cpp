#include "report/statistic.h"

#include <chrono>
#include <vector>

#include "base/os/os_helpers.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/iphlpapi.h"
#include "platform/thread.h"
#include "platform/urlmon.h"
#include "platform/wininet.h"
#include "report/http_library.h"
#include "report/machine_id/machine_id.h"
#include "report/product_registry.h"
#include "report/server_hosts.h"

struct CStatistic::Job {
  CStatistic* owner;
  std::u16string url;     // at most 2048 units
  std::u16string target;  // at most 520 units
  StatCompletion completion;
};

namespace {

void ReplaceAll(std::u16string& text, std::u16string_view placeholder, const std::u16string& value) {
  for (size_t at = text.find(placeholder); at != std::u16string::npos; at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
}

}  // namespace

CStatistic::CStatistic() { hostMap_.Init(u"orvywp"); }

void CStatistic::SetType(const std::u16string& type) {
  std::lock_guard guard(lock_);
  type_ = type;
}

void CStatistic::SetAppVersionFromFile(const std::u16string& path) {
  char16_t version[260] = {};
  if (!GetFileVersion(path.c_str(), version, 260)) version[0] = 0;
  std::lock_guard guard(lock_);
  appVersion_ = version;
}

std::u16string CStatistic::BuildUrl(const char16_t* action, const char16_t* extra) {
  std::lock_guard guard(lock_);
  if (mid_.empty()) {
    char16_t buffer[260] = {};
    GetMid(buffer, 260);
    mid_ = buffer;
  }
  if (mid2_.empty()) {
    char16_t buffer[260] = {};
    GetMid2(buffer, 260);
    mid2_ = buffer;
  }
  if (appVersion_.empty()) {
    char16_t buffer[260] = {};
    if (GetFileVersion((ProgramFolder() + u"orvywp.exe").c_str(), buffer, 260)) appVersion_ = buffer;
  }
  if (pid_.empty()) pid_ = ReadChannelPid();
  std::u16string url = std::u16string(u"http://") + report_hosts::kStatisticsHost +
                       u"/dot?ptype=orvywp&pid={pid}&type={type}&action={action}&appver={ver}&mid={mid}&mid2={mid2}";
  // Encoded values cannot bring a placeholder of their own, so the order no longer matters.
  ReplaceAll(url, u"{type}", PercentEncodeValue(type_));
  ReplaceAll(url, u"{action}", PercentEncodeValue(action));
  ReplaceAll(url, u"{ver}", PercentEncodeValue(appVersion_));
  ReplaceAll(url, u"{mid}", PercentEncodeValue(mid_));
  ReplaceAll(url, u"{mid2}", PercentEncodeValue(mid2_));
  ReplaceAll(url, u"{pid}", PercentEncodeValue(pid_));
  if (extra) url += extra;
  return url;
}

win::BOOL CStatistic::SendAction(const char16_t* action, const char16_t* extra, win::BOOL sync,
                                 StatCompletion completion) {
  if (!action || !*action) return FALSE;
  {
    std::lock_guard guard(lock_);
    if (type_.empty()) return FALSE;
  }
  return SendUrl(BuildUrl(action, extra), sync, std::move(completion));
}

win::BOOL CStatistic::SendUrl(const std::u16string& url, win::BOOL sync, StatCompletion completion) {
  const std::u16string rewritten = hostMap_.Rewrite(u"statis", url);
  return Request(rewritten.c_str(), nullptr, sync ? FALSE : TRUE, std::move(completion));
}

win::BOOL CStatistic::GetFileVersion(const char16_t* path, char16_t* out, win::DWORD capacity) {
  return GetFixedFileVersion(path, out, capacity) ? TRUE : FALSE;
}

win::BOOL CStatistic::IsOnline() {
  win::DWORD flags = 0;
  if (win::InternetGetConnectedState(&flags, 0) &&
      (flags & (win::INTERNET_CONNECTION_MODEM | win::INTERNET_CONNECTION_LAN | win::INTERNET_CONNECTION_PROXY))) {
    return TRUE;
  }
  return HasGateway();
}

win::BOOL CStatistic::HasGateway() {
  win::ULONG size = 648;
  std::vector<win::BYTE> buffer(size);
  win::DWORD result = win::GetAdaptersInfo(reinterpret_cast<win::IP_ADAPTER_INFO*>(buffer.data()), &size);
  if (result == win::ERROR_BUFFER_OVERFLOW) {
    buffer.assign(size, 0);
    result = win::GetAdaptersInfo(reinterpret_cast<win::IP_ADAPTER_INFO*>(buffer.data()), &size);
  }
  if (result != win::ERROR_SUCCESS) return FALSE;
  for (auto* a = reinterpret_cast<const win::IP_ADAPTER_INFO*>(buffer.data()); a; a = a->Next) {
    if (a->GatewayList.IpAddress.String[0] != '\0') return TRUE;
  }
  return FALSE;
}

win::BOOL CStatistic::Download(const std::u16string& url, const std::u16string& target,
                               const StatCompletion& completion) {
  win::BOOL ok = FALSE;
  if (!url.empty()) {
    if (!target.empty()) {
      ok = win::SUCCEEDED(win::URLDownloadToFileW(nullptr, url.c_str(), target.c_str(), 0, nullptr));
    } else {
      char16_t file[260] = {};
      if (win::SUCCEEDED(win::URLDownloadToCacheFileW(nullptr, url.c_str(), file, 260, 0, nullptr))) {
        win::DeleteFileW(file);
        ok = TRUE;
      }
    }
  }
  if (completion) completion(ok);
  return ok;
}

win::BOOL CStatistic::Request(const char16_t* url, const char16_t* target, win::BOOL async, StatCompletion completion) {
  if (!url) return FALSE;
  if (!async) return Download(url, target ? target : u"", completion);
  auto* job = new Job{this, std::u16string(url).substr(0, 2048),
                      target ? std::u16string(target).substr(0, 520) : std::u16string(), std::move(completion)};
  {
    std::lock_guard guard(outstandingLock_);
    ++outstanding_;
  }
  win::HANDLE thread = win::CreateThread(nullptr, 0, &CStatistic::JobThread, job, 0, nullptr);
  if (!thread) {
    delete job;
    std::lock_guard guard(outstandingLock_);
    --outstanding_;
    outstandingDone_.notify_all();
    return FALSE;
  }
  win::CloseHandle(thread);
  return TRUE;
}

win::DWORD CStatistic::JobThread(void* parameter) {
  std::unique_ptr<Job> job(static_cast<Job*>(parameter));
  CStatistic* owner = job->owner;
  if (owner && !job->url.empty() && owner->IsOnline()) owner->Download(job->url, job->target, job->completion);
  job.reset();
  std::lock_guard guard(owner->outstandingLock_);
  --owner->outstanding_;
  owner->outstandingDone_.notify_all();
  return 0;
}

bool CStatistic::WaitForOutstanding(win::DWORD milliseconds) {
  std::unique_lock guard(outstandingLock_);
  return outstandingDone_.wait_for(guard, std::chrono::milliseconds(milliseconds),
                                   [this] { return outstanding_ == 0; });
}

win::BOOL CStatistic::GetMid(char16_t* out, win::DWORD capacity) {
  if (!out) return FALSE;
  out[0] = 0;
  return ::GetMid(out, capacity) ? TRUE : FALSE;
}

win::BOOL CStatistic::GetMid2(char16_t* out, win::DWORD capacity) {
  if (!out) return FALSE;
  out[0] = 0;
  return win::SUCCEEDED(::GetMid2(out, capacity)) ? TRUE : FALSE;
}
