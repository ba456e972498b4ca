#include "app/command_parser.h"

#include "platform/command_line.h"
#include "text/crt.h"

int CCommandParser::Parse(std::u16string_view commandLine) {
  commandLine_ = commandLine;
  parsed_ = 1;
  switches_.clear();
  for (const std::u16string& arg : win::CommandLineToArgvW(commandLine_)) {
    std::u16string name, value;
    const auto eq = arg.find(u'=');
    if (eq != std::u16string::npos) {
      name = text::TrimSpace(std::u16string_view(arg).substr(0, eq));
      value = text::TrimSpace(std::u16string_view(arg).substr(eq + 1));
      if (!value.empty() && value.front() == u'"') value.erase(0, 1);
      if (!value.empty() && value.back() == u'"') value.pop_back();
    } else {
      name = text::TrimSpace(arg);
    }
    switches_[text::CrtUpper(name)] = std::move(value);
  }
  return 1;
}

bool CCommandParser::HasSwitch(std::u16string_view name) const { return switches_.contains(text::CrtUpper(name)); }

bool CCommandParser::GetSwitchValue(std::u16string_view name, std::u16string& value) const {
  auto it = switches_.find(text::CrtUpper(name));
  if (it == switches_.end()) return false;
  value = it->second;
  return true;
}

bool CCommandParser::IsSilent() const { return HasSwitch(u"/Z") || HasSwitch(u"/S"); }
