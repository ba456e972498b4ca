// The servers' answers: JSON of the configuration requests, Base64 and Blowfish of the report's.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "report/server_answers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<int> kinds;
  ParseFeedbackKinds(text.c_str(), kinds);
  ParseQuestionnaireUrl(text.c_str());
  ReportAnswerConfirms(text, u"0123456789abcdef0123456789abcdef012345672b1c");
  return 0;
}
