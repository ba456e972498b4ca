#include <unistd.h>

#include <string>

#include "platform/debug.h"
#include "platform/linux/machine/journal.h"
#include "text/codepage.h"

namespace win {
namespace {

void Write(std::u16string text) {
  while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r')) text.pop_back();
  for (auto& c : text)
    if (c == u'\n' || c == u'\r') c = u' ';
  backend::AppendJournalLine("debug.log", std::to_string(::getpid()) + "\t" + text::Utf16ToUtf8(text));
}

}  // namespace

void OutputDebugStringW(LPCWSTR outputString) { Write(outputString ? outputString : u""); }

void OutputDebugStringA(LPCSTR outputString) {
  const std::string bytes = outputString ? outputString : "";
  Write(text::BytesToUtf16(text::AnsiCodePage(), bytes).value_or(text::Utf8ToUtf16(bytes)));
}

}  // namespace win
