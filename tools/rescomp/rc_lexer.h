#pragma once
// Tokens of a resource script, after the few preprocessor lines the scripts use:
// "#define NAME tokens", "#include "file"", "#pragma code_page(65001)". Scripts are UTF-8.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace rescomp {

struct Token {
  enum Kind { kIdent, kNumber, kString, kPunct, kEnd } kind = kEnd;
  std::string text;  // identifier, punctuation, or the string's UTF-8 value
  std::uint32_t number = 0;
  bool longNumber = false;     // written with an L suffix: a DWORD in binary values
  std::string where;           // "file:line"
  std::filesystem::path file;  // the script the token was read from
};

class Lexer {
 public:
  Lexer(std::vector<std::filesystem::path> includeDirs, std::map<std::string, std::string> defines);

  // Reads the script and every file it includes into one token list ending with kEnd.
  bool Load(const std::filesystem::path& script, std::vector<Token>& tokens, std::string& error);

  // Every file read (the script, included scripts), for the build's dependency list.
  const std::vector<std::filesystem::path>& FilesRead() const { return filesRead_; }

  // Finds a file named by a script (relative to that script, then the include folders).
  std::optional<std::filesystem::path> Resolve(const std::string& name, const std::filesystem::path& from) const;

 private:
  bool LoadFile(const std::filesystem::path& file, int depth, std::vector<Token>& tokens, std::string& error);
  bool Directive(const std::string& line, const std::filesystem::path& file, const std::string& where, int depth,
                 std::vector<Token>& tokens, std::string& error);
  bool Tokenize(const std::string& text, const std::string& fileName, int firstLine, std::vector<Token>& out,
                std::string& error);

  std::vector<std::filesystem::path> includeDirs_;
  std::map<std::string, std::vector<Token>> macros_;
  std::vector<std::filesystem::path> filesRead_;
  std::filesystem::path current_;  // the script being read
};

}  // namespace rescomp
