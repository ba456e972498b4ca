#pragma once
// Splitting a command line into arguments, as shell32's CommandLineToArgvW does.
#include <string>
#include <string_view>
#include <vector>

namespace win {

// The first token is read as a program name: when it starts with a double quote it runs to
// the next double quote (or the end), otherwise to the first character at or below U+0020;
// backslashes and quotes in it are plain text. A line that starts with white space therefore
// gives an empty first argument.
// Every later argument is separated by spaces and tabs outside quotes, and
//   2n backslashes + quote      -> n backslashes, the quote opens or closes quoting;
//   2n+1 backslashes + quote    -> n backslashes and a literal quote;
//   backslashes before anything else stay as they are;
//   "" inside quotes            -> one literal quote, quoting goes on.
// An empty line gives the path of the running program (nothing when that cannot be had).
std::vector<std::u16string> CommandLineToArgvW(std::u16string_view commandLine);

// The inverse for one argument after the first: quoted (with its backslashes doubled before
// quotes) only when it is empty or holds a space, tab or quote, so CommandLineToArgvW gives it
// back unchanged.
std::u16string QuoteCommandLineArgument(std::u16string_view arg);

}  // namespace win
