#pragma once
// Journals of the machine under <prefix>/run: one line appended per event, whole, by any process.
#include <string>

namespace win::backend {

// Appends `line` and a line end to <prefix>/run/<name>; false without a machine.
bool AppendJournalLine(const char* name, const std::string& line);

}  // namespace win::backend
