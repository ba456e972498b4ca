#pragma once
// Turns the tokens of a resource script into resource entries. The statements understood:
//
//   LANGUAGE lang, sublang
//   name TYPE "file"                 TYPE: RCDATA, a number, or any other word ("PNG")
//   name TYPE BEGIN "text", 1, 2L END  inline data: strings (no NUL added) and numbers
//   name VERSIONINFO fixed-statements BEGIN BLOCK ... VALUE ... END
//   name DIALOG[EX] x, y, cx, cy  STYLE / EXSTYLE / CAPTION / FONT / CLASS
//        BEGIN CONTROL / LTEXT / CTEXT / RTEXT / PUSHBUTTON / DEFPUSHBUTTON ... END
//
// Names are numbers or words (stored in upper case); memory options (DISCARDABLE, ...) are
// accepted; numeric expressions combine numbers and the usual style constants with | + - & ~
// and NOT, left to right.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/linux/resfmt/res_format.h"
#include "tools/rescomp/rc_lexer.h"

namespace rescomp {

struct ParseResult {
  std::vector<win::backend::resfmt::ResEntry> entries;
  std::vector<std::filesystem::path> dataFiles;  // files the resources were read from
};

bool ParseScript(const std::vector<Token>& tokens, const Lexer& lexer, const std::filesystem::path& script,
                 std::uint16_t defaultLanguage, ParseResult& result, std::string& error);

}  // namespace rescomp
