#include "tools/rescomp/rc_lexer.h"

#include <cctype>
#include <fstream>
#include <sstream>

namespace rescomp {
namespace fs = std::filesystem;
namespace {

constexpr int kMaxIncludeDepth = 16;
constexpr int kMaxMacroDepth = 16;

// Blanks out comments, keeping line breaks so that line numbers stay right.
std::string StripComments(const std::string& in) {
  std::string out;
  out.reserve(in.size());
  bool inString = false;
  for (size_t i = 0; i < in.size(); ++i) {
    const char c = in[i];
    if (inString) {
      out.push_back(c);
      if (c == '\\' && i + 1 < in.size())
        out.push_back(in[++i]);
      else if (c == '"' || c == '\n')
        inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
      out.push_back(c);
    } else if (c == '/' && i + 1 < in.size() && in[i + 1] == '/') {
      while (i < in.size() && in[i] != '\n') ++i;
      if (i < in.size()) out.push_back('\n');
    } else if (c == '/' && i + 1 < in.size() && in[i + 1] == '*') {
      i += 2;
      while (i < in.size() && !(in[i] == '*' && i + 1 < in.size() && in[i + 1] == '/')) {
        if (in[i] == '\n') out.push_back('\n');
        ++i;
      }
      ++i;
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

}  // namespace

Lexer::Lexer(std::vector<fs::path> includeDirs, std::map<std::string, std::string> defines)
    : includeDirs_(std::move(includeDirs)) {
  for (const auto& [name, value] : defines) {
    std::vector<Token> body;
    std::string ignored;
    if (Tokenize(value, "-D" + name, 1, body, ignored)) macros_[name] = std::move(body);
  }
}

std::optional<fs::path> Lexer::Resolve(const std::string& name, const fs::path& from) const {
  std::error_code ec;
  fs::path candidate = fs::path(name);
  if (candidate.is_absolute()) return fs::exists(candidate, ec) ? std::optional(candidate) : std::nullopt;
  if (fs::exists(from.parent_path() / candidate, ec)) return from.parent_path() / candidate;
  for (const auto& dir : includeDirs_)
    if (fs::exists(dir / candidate, ec)) return dir / candidate;
  return std::nullopt;
}

bool Lexer::Load(const fs::path& script, std::vector<Token>& tokens, std::string& error) {
  tokens.clear();
  if (!LoadFile(script, 0, tokens, error)) return false;
  Token end;
  end.kind = Token::kEnd;
  end.where = script.filename().string() + ": end of file";
  tokens.push_back(end);
  return true;
}

bool Lexer::LoadFile(const fs::path& file, int depth, std::vector<Token>& tokens, std::string& error) {
  if (depth > kMaxIncludeDepth) {
    error = file.string() + ": includes nested too deeply";
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = file.string() + ": cannot be read";
    return false;
  }
  filesRead_.push_back(file);
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string text = buffer.str();
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  text = StripComments(text);

  const fs::path outer = current_;
  current_ = file;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    const std::string where = file.filename().string() + ":" + std::to_string(number);
    const size_t first = line.find_first_not_of(" \t\r");
    if (first != std::string::npos && line[first] == '#') {
      if (!Directive(line.substr(first + 1), file, where, depth, tokens, error)) return false;
      current_ = file;
      continue;
    }
    if (!Tokenize(line, file.filename().string(), number, tokens, error)) return false;
  }
  current_ = outer;
  return true;
}

bool Lexer::Directive(const std::string& rest, const fs::path& file, const std::string& where, int depth,
                      std::vector<Token>& tokens, std::string& error) {
  std::istringstream in(rest);
  std::string word;
  in >> word;
  if (word == "define") {
    std::string name;
    in >> name;
    if (name.empty() || !IsIdentStart(name[0]) || name.find('(') != std::string::npos) {
      error = where + ": #define needs a plain name (macros with arguments are not supported)";
      return false;
    }
    std::string value;
    std::getline(in, value);
    std::vector<Token> body;
    if (!Tokenize(value, where, 0, body, error)) return false;
    macros_[name] = std::move(body);
    return true;
  }
  if (word == "include") {
    std::string spec;
    std::getline(in, spec);
    const size_t open = spec.find_first_of("\"<");
    const size_t close = open == std::string::npos ? open : spec.find_first_of("\">", open + 1);
    if (close == std::string::npos) {
      error = where + ": #include needs a file name in quotes";
      return false;
    }
    const std::string name = spec.substr(open + 1, close - open - 1);
    auto found = Resolve(name, file);
    if (!found) {
      error = where + ": included file \"" + name + "\" not found";
      return false;
    }
    return LoadFile(*found, depth + 1, tokens, error);
  }
  if (word == "pragma") {
    std::string pragma;
    std::getline(in, pragma);
    if (pragma.find("code_page") != std::string::npos && pragma.find("65001") == std::string::npos) {
      error = where + ": only UTF-8 scripts (code_page 65001) are supported";
      return false;
    }
    return true;
  }
  if (word.empty()) return true;
  error = where + ": unsupported directive #" + word;
  return false;
}

bool Lexer::Tokenize(const std::string& text, const std::string& fileName, int lineNumber, std::vector<Token>& out,
                     std::string& error) {
  const std::string where = lineNumber > 0 ? fileName + ":" + std::to_string(lineNumber) : fileName;
  // Expands a macro name in place; nested expansion stops at a fixed depth to end cycles.
  auto emitIdent = [&](const std::string& name, auto& self, int depth) -> bool {
    auto macro = macros_.find(name);
    if (macro == macros_.end()) {
      Token t;
      t.kind = Token::kIdent;
      t.text = name;
      t.where = where;
      t.file = current_;
      out.push_back(t);
      return true;
    }
    if (depth >= kMaxMacroDepth) {
      error = where + ": macro " + name + " expands without end";
      return false;
    }
    for (Token t : macro->second) {
      if (t.kind == Token::kIdent) {
        if (!self(t.text, self, depth + 1)) return false;
      } else {
        t.where = where;
        t.file = current_;
        out.push_back(t);
      }
    }
    return true;
  };

  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    Token t;
    t.where = where;
    t.file = current_;
    if ((c == 'L' || c == 'l') && i + 1 < text.size() && text[i + 1] == '"') {
      ++i;  // L"..." is the same string: every string is stored as UTF-16 anyway
      continue;
    }
    if (c == '"') {
      t.kind = Token::kString;
      ++i;
      bool closed = false;
      while (i < text.size()) {
        char d = text[i++];
        if (d == '"') {
          if (i < text.size() && text[i] == '"') {
            t.text.push_back('"');
            ++i;
            continue;
          }
          closed = true;
          break;
        }
        if (d == '\\' && i < text.size()) {
          const char e = text[i++];
          switch (e) {
            case 'n': d = '\n'; break;
            case 'r': d = '\r'; break;
            case 't': d = '\t'; break;
            case 'a': d = '\a'; break;
            case '0': d = '\0'; break;
            case '\\': d = '\\'; break;
            case '"': d = '"'; break;
            default: error = where + ": unknown escape \\" + std::string(1, e) + " in a string"; return false;
          }
        }
        t.text.push_back(d);
      }
      if (!closed) {
        error = where + ": string not closed on its line";
        return false;
      }
      out.push_back(t);
      continue;
    }
    if (std::isdigit(static_cast<unsigned char>(c))) {
      size_t end = i;
      while (end < text.size() && std::isalnum(static_cast<unsigned char>(text[end]))) ++end;
      std::string digits = text.substr(i, end - i);
      while (!digits.empty() &&
             (digits.back() == 'L' || digits.back() == 'l' || digits.back() == 'U' || digits.back() == 'u')) {
        if (digits.back() == 'L' || digits.back() == 'l') t.longNumber = true;
        digits.pop_back();
      }
      size_t used = 0;
      unsigned long long v = 0;
      try {
        const bool hex = digits.size() > 1 && (digits[1] == 'x' || digits[1] == 'X');
        v = std::stoull(digits, &used, hex ? 16 : 10);
      } catch (...) {
        used = 0;
      }
      if (digits.empty() || used != digits.size() || v > 0xFFFFFFFFull) {
        error = where + ": bad number " + text.substr(i, end - i);
        return false;
      }
      t.kind = Token::kNumber;
      t.number = static_cast<std::uint32_t>(v);
      t.text = text.substr(i, end - i);
      out.push_back(t);
      i = end;
      continue;
    }
    if (IsIdentStart(c)) {
      size_t end = i;
      while (end < text.size() && IsIdentChar(text[end])) ++end;
      if (!emitIdent(text.substr(i, end - i), emitIdent, 0)) return false;
      i = end;
      continue;
    }
    if (std::string(",|{}()+-~&").find(c) != std::string::npos) {
      t.kind = Token::kPunct;
      t.text = std::string(1, c);
      out.push_back(t);
      ++i;
      continue;
    }
    error = where + ": unexpected character '" + std::string(1, c) + "'";
    return false;
  }
  return true;
}

}  // namespace rescomp
