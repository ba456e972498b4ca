#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/linux/machine/journal.h"
#include "platform/shell_notify.h"
#include "text/codepage.h"

namespace win {

void SHChangeNotify(LONG eventId, UINT flags, const void* item1, const void* item2) {
  const UINT kind = flags & 0xFF;
  auto item = [&](const void* p) -> std::string {
    if (!p) return "-";
    if (kind == SHCNF_PATHW) return text::Utf16ToUtf8(static_cast<const char16_t*>(p));
    if (kind == SHCNF_PATHA) {
      const std::string bytes = static_cast<const char*>(p);
      return text::Utf16ToUtf8(text::BytesToUtf16(text::AnsiCodePage(), bytes).value_or(u"?"));
    }
    return "-";
  };
  char head[96];
  std::snprintf(head, sizeof head, "%d event=0x%08x flags=0x%04x", static_cast<int>(::getpid()),
                static_cast<unsigned>(eventId), flags);
  backend::AppendJournalLine("shell-notify.log", std::string(head) + " item1=" + item(item1) + " item2=" + item(item2));
}

}  // namespace win
