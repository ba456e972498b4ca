#pragma once
// The switches of the process's command line, filled once at start-up and read afterwards.
#include <map>
#include <string>
#include <string_view>

#include "base/threads/singleton.h"

class CCommandParser : public CSingletonT<CCommandParser> {
 public:
  CCommandParser() = default;
  virtual ~CCommandParser() = default;

  // Always 1. A line that cannot be split leaves no switches.
  int Parse(std::u16string_view commandLine);

  // Names match without regard to case (upper-cased under the C-runtime locale);
  // values keep their case. A name includes its "/" as typed.
  bool HasSwitch(std::u16string_view name) const;
  // Leaves `value` untouched when the switch is absent.
  bool GetSwitchValue(std::u16string_view name, std::u16string& value) const;
  bool IsSilent() const;

 private:
  std::u16string commandLine_;
  int parsed_ = 0;
  std::map<std::u16string, std::u16string> switches_;  // upper-cased name -> value
};
