#include "report/uninstall_info_report.h"

#include <atomic>

#include "base/cipher/string_cipher.h"
#include "base/json/json.h"
#include "report/machine_id/machine_id.h"
#include "report/post_adapter.h"
#include "report/product_registry.h"
#include "report/server_answers.h"
#include "report/server_hosts.h"
#include "text/codepage.h"

namespace {

std::atomic<unsigned> g_timeout{0};

bool IsTrustedChannel(const std::u16string& pid) {
  std::u16string lower = pid;
  for (auto& c : lower)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return lower == u"home" || lower == u"dovivo" || lower == u"davazar" || lower == u"tt";
}

}  // namespace

void SetReportTimeoutForTesting(unsigned milliseconds) { g_timeout = milliseconds; }

std::string BuildUninstallInfo(const std::string& type, const std::u16string& pid, const std::u16string& mainVersion) {
  char16_t mid[260] = {}, mid2[260] = {};
  GetMid(mid, 260);
  GetMid2(mid2, 260);
  JsonDoc report(cJSON_CreateObject());
  if (!report) return {};
  cJSON_AddStringToObject(report.get(), "type", type.c_str());
  cJSON_AddStringToObject(report.get(), "pid", text::Utf16ToUtf8(pid).c_str());
  cJSON_AddStringToObject(report.get(), "mid", text::Utf16ToUtf8(mid).c_str());
  cJSON_AddStringToObject(report.get(), "mid2", text::Utf16ToUtf8(mid2).c_str());
  cJSON_AddStringToObject(report.get(), "appver", text::Utf16ToUtf8(mainVersion).c_str());
  cJSON_AddStringToObject(report.get(), "modver", text::Utf16ToUtf8(OwnVersion()).c_str());
  cJSON_AddStringToObject(report.get(), "appname", "orvywp");
  char* printed = cJSON_PrintUnformatted(report.get());
  std::string text = printed ? printed : "";
  cJSON_free(printed);
  return text;
}

bool ReportUninstallInfo(const std::string& type, const std::u16string& pid, const std::u16string& mainVersion) {
  const bool defaultResult = IsTrustedChannel(pid);
  const std::string report = BuildUninstallInfo(type, pid, mainVersion);
  std::u16string value;
  if (!report.empty()) {
    if (auto encrypted = EncryptString(report, kReportKey)) value = text::Utf8ToUtf16(*encrypted);
  }
  const std::u16string url = std::u16string(u"http://") + report_hosts::kReportHost + u"/pc/orvywp/dogsun";
  std::string answer;
  const unsigned timeout = g_timeout.load() ? g_timeout.load() : 30000;
  if (!PostAndWait(url, u"data", value, answer, timeout)) return defaultResult;
  char16_t mid2[260] = {};
  GetMid2(mid2, 260);
  return ReportAnswerConfirms(answer, mid2);
}
