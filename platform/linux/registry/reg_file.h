#pragma once
// The ".reg" text that regedit reads and writes, for tools and fixtures. Key paths in the text
// are taken literally, as a 64-bit regedit takes them: "HKEY_LOCAL_MACHINE\SOFTWARE\WOW6432Node"
// names that key, nothing is redirected. HKEY_CURRENT_USER is the machine user's hive under
// HKEY_USERS; HKEY_CLASSES_ROOT is HKEY_LOCAL_MACHINE\SOFTWARE\Classes.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace win::backend {

struct RegImportCounts {
  size_t keys = 0;
  size_t values = 0;
  size_t deletions = 0;
};

// Applies the file to the current machine's registry: every line or, on any error, none.
// Accepts "Windows Registry Editor Version 5.00" and "REGEDIT4" text in UTF-16LE with a BOM
// (as regedit writes it) or UTF-8/ASCII. `error` names the file and line on failure.
bool ImportRegFile(const std::filesystem::path& file, std::string& error, RegImportCounts* counts = nullptr);
bool ImportRegText(std::u16string_view text, const std::string& source, std::string& error,
                   RegImportCounts* counts = nullptr);

// The key (e.g. "HKEY_LOCAL_MACHINE\SOFTWARE\Orvy", short root names accepted) with everything
// below it, in regedit's form. REG_SZ data that is not one terminated line of text is written
// as hex(1) so that its bytes come back exactly.
std::optional<std::u16string> ExportRegText(const std::u16string& key, std::string& error);
// Writes ExportRegText as UTF-16LE with a BOM and CRLF line ends, as regedit does.
bool ExportRegFile(const std::u16string& key, const std::filesystem::path& file, std::string& error);

}  // namespace win::backend
