#include "platform/linux/files/wildcard.h"

#include "text/crt.h"

namespace win::backend {
namespace {

bool Match(std::u16string_view name, std::u16string_view pattern) {
  while (!pattern.empty()) {
    const char16_t p = pattern.front();
    if (p == u'*') {
      std::u16string_view rest = pattern.substr(1);
      while (!rest.empty() && rest.front() == u'*') rest.remove_prefix(1);
      if (rest.empty()) return true;
      for (size_t skip = 0; skip <= name.size(); ++skip) {
        if (Match(name.substr(skip), rest)) return true;
      }
      return false;
    }
    if (p == u'?') {
      // Before a dot or at the end of the pattern a "?" may also stand for nothing.
      const bool mayBeEmpty = pattern.size() == 1 || pattern[1] == u'.';
      if (mayBeEmpty && (name.empty() || name.front() == u'.') && Match(name, pattern.substr(1))) return true;
      if (name.empty()) return false;
      name.remove_prefix(1);
      pattern.remove_prefix(1);
      continue;
    }
    if (name.empty() || text::OrdinalUpper(name.front()) != text::OrdinalUpper(p)) return false;
    name.remove_prefix(1);
    pattern.remove_prefix(1);
  }
  return name.empty();
}

}  // namespace

bool HasWildcards(std::u16string_view text) { return text.find_first_of(u"*?") != std::u16string_view::npos; }

bool MatchesFilePattern(std::u16string_view name, std::u16string_view pattern) {
  if (pattern == u"*" || pattern == u"*.*") return true;
  if (Match(name, pattern)) return true;
  const bool nameHasDot = name.find(u'.') != std::u16string_view::npos;
  // "name.*" also finds "name"; "name." finds only "name" (no extension).
  if (!nameHasDot && pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == u".*") {
    return Match(name, pattern.substr(0, pattern.size() - 2));
  }
  if (!nameHasDot && pattern.back() == u'.') return Match(name, pattern.substr(0, pattern.size() - 1));
  return false;
}

}  // namespace win::backend
