#pragma once
// Debug output: what a debugger attached to the machine would show. Every call is one line of
// <prefix>/run/debug.log: the process id, a tab, then the text without its line end (line
// breaks inside the text become spaces, so that each call stays one line).
#include "platform/types.h"

namespace win {

void OutputDebugStringW(LPCWSTR outputString);
// The text is in the ANSI code page.
void OutputDebugStringA(LPCSTR outputString);

}  // namespace win
