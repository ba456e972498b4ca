#pragma once
// Reading the servers' answers, which are untrusted input.
#include <string>
#include <string_view>
#include <vector>

// {"errno":0,"data":"4,1"} -> 4, 1. False (and `kinds` untouched) for anything else.
bool ParseFeedbackKinds(const char* body, std::vector<int>& kinds);
// The questionnaire URL of an enabled questionnaire; empty when there is none, or when the
// address is not http or https.
std::u16string ParseQuestionnaireUrl(const char* body);
// The report's answer (Base64 of Blowfish-ECB under the report key) confirms the report when
// its text holds `mid2` past its first character.
bool ReportAnswerConfirms(std::string_view answer, std::u16string_view mid2);
