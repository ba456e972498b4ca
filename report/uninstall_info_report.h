#pragma once
// The encrypted uninstall-information report posted at the end of an uninstall.
#include <string>

inline constexpr char kReportKey[] = "4f7d2a18-9b3e-4c61-8a05-d2e6b917c3f4";

// The report JSON: type, pid, mid, mid2, appver, modver, appname, in that order, unformatted.
std::string BuildUninstallInfo(const std::string& type, const std::u16string& pid, const std::u16string& mainVersion);
// Posts the report (at most 30000 ms). True when the server's decrypted answer holds this
// machine's mid2 past its first character; without an answer, true only for the channels home,
// dovivo, davazar and tt.
bool ReportUninstallInfo(const std::string& type, const std::u16string& pid, const std::u16string& mainVersion);
// For tests: the time limit of the post (30000 ms when 0).
void SetReportTimeoutForTesting(unsigned milliseconds);
