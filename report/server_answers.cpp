#include "report/server_answers.h"

#include <cstdlib>

#include "base/cipher/string_cipher.h"
#include "base/json/json.h"
#include "report/uninstall_info_report.h"
#include "text/codepage.h"

namespace {

bool IsWebUrl(const std::u16string& url) {
  auto startsWith = [&url](std::u16string_view prefix) {
    if (url.size() <= prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
      char16_t c = url[i];
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
      if (c != prefix[i]) return false;
    }
    return true;
  };
  return startsWith(u"http://") || startsWith(u"https://");
}

}  // namespace

bool ParseFeedbackKinds(const char* body, std::vector<int>& kinds) {
  JsonDoc answer(JsonParse(body));
  const std::string data = JsonGetString(answer.get(), "data", "");
  if (JsonGetInt(answer.get(), "errno", 1) != 0 || data.empty()) return false;
  kinds.clear();
  size_t start = 0;
  for (;;) {
    const size_t comma = data.find(',', start);
    kinds.push_back(std::atoi(data.substr(start, comma - start).c_str()));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return true;
}

std::u16string ParseQuestionnaireUrl(const char* body) {
  JsonDoc answer(JsonParse(body));
  const cJSON* data = answer ? cJSON_GetObjectItem(answer.get(), "data") : nullptr;
  const cJSON* questionnaire = cJSON_IsObject(data) ? cJSON_GetObjectItem(data, "uninstall_questionnaire") : nullptr;
  if (JsonGetInt(answer.get(), "errno", 1) != 0 || !cJSON_IsObject(questionnaire) ||
      std::atoi(JsonGetString(questionnaire, "status", "0").c_str()) == 0) {
    return {};
  }
  const std::u16string url = JsonGetStringW(questionnaire, "url", u"", text::kCodePageUtf8);
  // The server's text is opened in the browser later: only web addresses are kept.
  return IsWebUrl(url) ? url : std::u16string();
}

bool ReportAnswerConfirms(std::string_view answer, std::u16string_view mid2) {
  if (mid2.empty()) return false;
  const auto plain = DecryptString(answer, kReportKey);
  if (!plain) return false;
  const std::u16string text = text::Utf8ToUtf16(std::string(plain->c_str()));
  const auto at = text.find(mid2);
  return at != std::u16string::npos && at > 0;
}
