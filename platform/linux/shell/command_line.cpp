#include "platform/command_line.h"

#include "platform/module.h"

namespace win {

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

std::vector<std::u16string> CommandLineToArgvW(std::u16string_view line) {
  std::vector<std::u16string> args;
  if (line.empty()) {
    char16_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return args;
    args.emplace_back(path, length);
    return args;
  }

  std::size_t i = 0;
  const std::size_t end = line.size();
  std::u16string first;
  if (line[0] == u'"') {
    ++i;
    while (i < end && line[i] != u'"') first += line[i++];
    if (i < end) ++i;  // the closing quote
  } else {
    while (i < end && line[i] > u' ') first += line[i++];
  }
  args.push_back(std::move(first));

  for (;;) {
    while (i < end && IsBlank(line[i])) ++i;
    if (i >= end) break;
    std::u16string arg;
    bool quoted = false;
    while (i < end) {
      const char16_t c = line[i];
      if (!quoted && IsBlank(c)) break;
      if (c == u'\\') {
        std::size_t j = i;
        while (j < end && line[j] == u'\\') ++j;
        const std::size_t count = j - i;
        if (j < end && line[j] == u'"') {
          arg.append(count / 2, u'\\');
          if (count % 2 == 1) {
            arg += u'"';
            i = j + 1;
          } else {
            i = j;  // the quote itself toggles below
          }
        } else {
          arg.append(count, u'\\');
          i = j;
        }
        continue;
      }
      if (c == u'"') {
        if (quoted && i + 1 < end && line[i + 1] == u'"') {
          // shell32's rule: the doubled quote is a literal one and closes the quoted part.
          arg += u'"';
          i += 2;
          quoted = false;
        } else {
          quoted = !quoted;
          ++i;
        }
        continue;
      }
      arg += c;
      ++i;
    }
    args.push_back(std::move(arg));
  }
  return args;
}

std::u16string QuoteCommandLineArgument(std::u16string_view arg) {
  if (!arg.empty() && arg.find_first_of(u" \t\"") == std::u16string_view::npos) return std::u16string(arg);
  std::u16string out = u"\"";
  std::size_t backslashes = 0;
  for (char16_t c : arg) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    if (c == u'"')
      out.append(backslashes * 2 + 1, u'\\');
    else
      out.append(backslashes, u'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, u'\\');
  out += u'"';
  return out;
}

}  // namespace win
