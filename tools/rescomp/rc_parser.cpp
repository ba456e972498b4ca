#include "tools/rescomp/rc_parser.h"

#include <fstream>
#include <iterator>
#include <map>

#include "platform/linux/resfmt/version_block.h"

namespace rescomp {
namespace fs = std::filesystem;
using win::backend::resfmt::ResEntry;
using win::backend::resfmt::ResId;
using win::backend::resfmt::VersionNode;

namespace {

constexpr std::uint16_t kRtDialog = 5;
constexpr std::uint16_t kRtRcdata = 10;
constexpr std::uint16_t kRtVersion = 16;

constexpr std::uint32_t WS_POPUP = 0x80000000, WS_CHILD = 0x40000000, WS_VISIBLE = 0x10000000, WS_BORDER = 0x00800000,
                        WS_SYSMENU = 0x00080000, WS_CAPTION = 0x00C00000, WS_GROUP = 0x00020000,
                        WS_TABSTOP = 0x00010000, DS_SETFONT = 0x40;

const std::map<std::string, std::uint32_t>& Constants() {
  // clang-format off
  static const std::map<std::string, std::uint32_t> table = {
      // version information
      {"VS_FF_DEBUG", 0x1}, {"VS_FF_PRERELEASE", 0x2}, {"VS_FF_PATCHED", 0x4}, {"VS_FF_PRIVATEBUILD", 0x8},
      {"VS_FF_INFOINFERRED", 0x10}, {"VS_FF_SPECIALBUILD", 0x20}, {"VS_FFI_FILEFLAGSMASK", 0x3F},
      {"VOS_UNKNOWN", 0}, {"VOS_NT", 0x40000}, {"VOS__WINDOWS32", 0x4}, {"VOS_NT_WINDOWS32", 0x40004},
      {"VFT_UNKNOWN", 0}, {"VFT_APP", 1}, {"VFT_DLL", 2}, {"VFT_DRV", 3}, {"VFT_FONT", 4}, {"VFT_STATIC_LIB", 7},
      {"VFT2_UNKNOWN", 0}, {"VFT2_DRV_SYSTEM", 7},
      // window and dialog styles
      {"WS_OVERLAPPED", 0}, {"WS_POPUP", WS_POPUP}, {"WS_CHILD", WS_CHILD}, {"WS_MINIMIZE", 0x20000000},
      {"WS_VISIBLE", WS_VISIBLE}, {"WS_DISABLED", 0x08000000}, {"WS_CLIPSIBLINGS", 0x04000000},
      {"WS_CLIPCHILDREN", 0x02000000}, {"WS_MAXIMIZE", 0x01000000}, {"WS_CAPTION", WS_CAPTION},
      {"WS_BORDER", WS_BORDER}, {"WS_DLGFRAME", 0x00400000}, {"WS_VSCROLL", 0x00200000}, {"WS_HSCROLL", 0x00100000},
      {"WS_SYSMENU", WS_SYSMENU}, {"WS_THICKFRAME", 0x00040000}, {"WS_GROUP", WS_GROUP}, {"WS_TABSTOP", WS_TABSTOP},
      {"WS_MINIMIZEBOX", 0x00020000}, {"WS_MAXIMIZEBOX", 0x00010000},
      {"DS_ABSALIGN", 0x1}, {"DS_SYSMODAL", 0x2}, {"DS_3DLOOK", 0x4}, {"DS_FIXEDSYS", 0x8}, {"DS_NOFAILCREATE", 0x10},
      {"DS_LOCALEDIT", 0x20}, {"DS_SETFONT", DS_SETFONT}, {"DS_MODALFRAME", 0x80}, {"DS_NOIDLEMSG", 0x100},
      {"DS_SETFOREGROUND", 0x200}, {"DS_CONTROL", 0x400}, {"DS_CENTER", 0x800}, {"DS_CENTERMOUSE", 0x1000},
      {"DS_CONTEXTHELP", 0x2000}, {"DS_SHELLFONT", 0x48},
      {"WS_EX_DLGMODALFRAME", 0x1}, {"WS_EX_TOPMOST", 0x8}, {"WS_EX_TRANSPARENT", 0x20}, {"WS_EX_TOOLWINDOW", 0x80},
      {"WS_EX_WINDOWEDGE", 0x100}, {"WS_EX_CLIENTEDGE", 0x200}, {"WS_EX_CONTROLPARENT", 0x10000},
      {"WS_EX_APPWINDOW", 0x40000}, {"WS_EX_LAYERED", 0x80000}, {"WS_EX_NOACTIVATE", 0x08000000},
      {"SS_LEFT", 0}, {"SS_CENTER", 1}, {"SS_RIGHT", 2}, {"SS_NOPREFIX", 0x80}, {"SS_NOTIFY", 0x100},
      {"BS_PUSHBUTTON", 0}, {"BS_DEFPUSHBUTTON", 1}, {"BS_CHECKBOX", 2}, {"BS_AUTOCHECKBOX", 3},
      {"ES_LEFT", 0}, {"ES_MULTILINE", 4}, {"ES_AUTOHSCROLL", 0x80}, {"ES_READONLY", 0x800},
      {"IDOK", 1}, {"IDCANCEL", 2}, {"IDABORT", 3}, {"IDRETRY", 4}, {"IDIGNORE", 5}, {"IDYES", 6}, {"IDNO", 7},
      {"IDCLOSE", 8}, {"IDC_STATIC", 0xFFFFFFFF},
      // languages
      {"LANG_NEUTRAL", 0}, {"LANG_CHINESE", 0x04}, {"LANG_ENGLISH", 0x09}, {"SUBLANG_NEUTRAL", 0},
      {"SUBLANG_DEFAULT", 1}, {"SUBLANG_ENGLISH_US", 1}, {"SUBLANG_CHINESE_SIMPLIFIED", 2},
      {"SUBLANG_CHINESE_TRADITIONAL", 1},
  };
  // clang-format on
  return table;
}

bool Utf8ToUtf16(const std::string& in, std::u16string& out) {
  out.clear();
  for (size_t i = 0; i < in.size();) {
    const unsigned char c = static_cast<unsigned char>(in[i]);
    std::uint32_t cp = 0;
    size_t extra = 0;
    if (c < 0x80)
      cp = c;
    else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      extra = 2;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      extra = 3;
    } else
      return false;
    if (extra && i + extra >= in.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const unsigned char d = static_cast<unsigned char>(in[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    static const std::uint32_t minimum[] = {0, 0x80, 0x800, 0x10000};
    if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += extra + 1;
  }
  return true;
}

bool SameWord(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return i == a.size() && b[i] == 0;
}

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
void PutText(std::vector<std::uint8_t>& out, const std::u16string& s) {
  for (char16_t c : s) Put16(out, c);
  Put16(out, 0);
}

// A dialog's name-or-ordinal field.
struct SzOrOrd {
  bool ordinal = false;
  std::uint16_t number = 0;
  std::u16string text;
  void Write(std::vector<std::uint8_t>& out) const {
    if (ordinal) {
      Put16(out, 0xFFFF);
      Put16(out, number);
    } else {
      PutText(out, text);
    }
  }
};

struct Control {
  SzOrOrd text;
  std::uint32_t id = 0;
  SzOrOrd cls;
  std::uint32_t style = 0, exStyle = 0, helpId = 0;
  std::int32_t x = 0, y = 0, cx = 0, cy = 0;
};

class Parser {
 public:
  Parser(const std::vector<Token>& tokens, const Lexer& lexer, const fs::path& script, std::uint16_t language,
         ParseResult& result, std::string& error)
      : t_(tokens), lexer_(lexer), script_(script), language_(language), result_(result), error_(error) {}

  bool Run() {
    while (Peek().kind != Token::kEnd)
      if (!Statement()) return false;
    return true;
  }

 private:
  const Token& Peek(size_t ahead = 0) const {
    const size_t at = pos_ + ahead;
    return at < t_.size() ? t_[at] : t_.back();
  }
  const Token& Next() {
    const Token& tok = Peek();
    if (pos_ < t_.size() - 1) ++pos_;
    return tok;
  }
  bool IsWord(const Token& tok, const char* word) const {
    return tok.kind == Token::kIdent && SameWord(tok.text, word);
  }
  bool IsPunct(const Token& tok, const char* p) const { return tok.kind == Token::kPunct && tok.text == p; }
  bool IsBegin(const Token& tok) const { return IsPunct(tok, "{") || IsWord(tok, "BEGIN"); }
  bool IsEnd(const Token& tok) const { return IsPunct(tok, "}") || IsWord(tok, "END"); }
  bool Fail(const Token& at, const std::string& what) {
    error_ = at.where + ": " + what;
    return false;
  }
  bool Comma() {
    if (!IsPunct(Peek(), ",")) return Fail(Peek(), "expected ','");
    Next();
    return true;
  }
  bool OptionalComma() {
    if (IsPunct(Peek(), ",")) Next();
    return true;
  }
  bool Begin() {
    if (!IsBegin(Peek())) return Fail(Peek(), "expected BEGIN or '{'");
    Next();
    return true;
  }
  bool String(std::u16string& out) {
    const Token& tok = Next();
    if (tok.kind != Token::kString) return Fail(tok, "expected a string");
    if (!Utf8ToUtf16(tok.text, out)) return Fail(tok, "the string is not valid UTF-8");
    return true;
  }

  // A number operand: a number, a known constant, a parenthesised expression, ~ or - of one.
  bool Operand(std::uint32_t& v, bool& isLong) {
    const Token& tok = Next();
    if (tok.kind == Token::kNumber) {
      v = tok.number;
      isLong = isLong || tok.longNumber;
      return true;
    }
    if (IsPunct(tok, "~") || IsPunct(tok, "-")) {
      if (!Operand(v, isLong)) return false;
      v = tok.text == "~" ? ~v : static_cast<std::uint32_t>(-static_cast<std::int64_t>(v));
      return true;
    }
    if (IsPunct(tok, "(")) {
      if (!Expr(v, isLong)) return false;
      if (!IsPunct(Peek(), ")")) return Fail(Peek(), "expected ')'");
      Next();
      return true;
    }
    if (tok.kind == Token::kIdent) {
      auto it = Constants().find(tok.text);
      if (it != Constants().end()) {
        v = it->second;
        return true;
      }
      return Fail(tok, "unknown name " + tok.text + " (define it with #define)");
    }
    return Fail(tok, "expected a number");
  }
  bool Expr(std::uint32_t& v, bool& isLong) {
    if (IsWord(Peek(), "NOT")) {
      Next();
      std::uint32_t bits = 0;
      if (!Operand(bits, isLong)) return false;
      v = 0;
    } else if (!Operand(v, isLong)) {
      return false;
    }
    for (;;) {
      const Token& op = Peek();
      if (!(IsPunct(op, "|") || IsPunct(op, "+") || IsPunct(op, "-") || IsPunct(op, "&"))) return true;
      Next();
      bool notBits = false;
      if (IsWord(Peek(), "NOT")) {
        Next();
        notBits = true;
      }
      std::uint32_t rhs = 0;
      if (!Operand(rhs, isLong)) return false;
      if (notBits)
        v &= ~rhs;
      else if (op.text == "|")
        v |= rhs;
      else if (op.text == "+")
        v += rhs;
      else if (op.text == "-")
        v -= rhs;
      else
        v &= rhs;
    }
  }
  bool Number(std::uint32_t& v) {
    bool isLong = false;
    return Expr(v, isLong);
  }
  bool Signed(std::int32_t& v) {
    std::uint32_t u = 0;
    if (!Number(u)) return false;
    v = static_cast<std::int32_t>(u);
    return true;
  }

  bool Name(ResId& id) {
    const Token& tok = Next();
    if (tok.kind == Token::kNumber) {
      if (tok.number > 0xFFFF) return Fail(tok, "resource numbers go up to 65535");
      id = ResId::Number(static_cast<std::uint16_t>(tok.number));
      return true;
    }
    if (tok.kind == Token::kIdent || tok.kind == Token::kString) {
      std::u16string text;
      if (!Utf8ToUtf16(tok.text, text) || text.empty()) return Fail(tok, "bad resource name");
      id = ResId::Name(text);
      return true;
    }
    return Fail(tok, "expected a resource name or number");
  }

  void Add(ResId type, ResId name, std::vector<std::uint8_t> data, std::uint16_t flags) {
    ResEntry e;
    e.type = std::move(type);
    e.name = std::move(name);
    e.language = language_;
    e.memoryFlags = flags;
    e.data = std::move(data);
    result_.entries.push_back(std::move(e));
  }

  bool MemoryOptions(std::uint16_t& flags) {
    namespace rf = win::backend::resfmt;
    for (;;) {
      const Token& tok = Peek();
      if (IsWord(tok, "PRELOAD"))
        flags |= 0x0040;
      else if (IsWord(tok, "LOADONCALL"))
        flags &= ~0x0040;
      else if (IsWord(tok, "MOVEABLE"))
        flags |= rf::kMoveable;
      else if (IsWord(tok, "FIXED"))
        flags &= ~(rf::kMoveable | rf::kDiscardable);
      else if (IsWord(tok, "PURE"))
        flags |= rf::kPure;
      else if (IsWord(tok, "IMPURE"))
        flags &= ~(rf::kPure | rf::kDiscardable);
      else if (IsWord(tok, "DISCARDABLE"))
        flags |= rf::kDiscardable | rf::kMoveable | rf::kPure;
      else
        return true;
      Next();
    }
  }

  bool Statement() {
    const Token& first = Peek();
    if (IsWord(first, "LANGUAGE")) {
      Next();
      std::uint32_t lang = 0, sub = 0;
      if (!Number(lang) || !Comma() || !Number(sub)) return false;
      language_ = static_cast<std::uint16_t>((sub << 10) | lang);
      return true;
    }
    for (const char* unsupported : {"STRINGTABLE", "ACCELERATORS", "MENU", "MENUEX", "ICON", "BITMAP", "CURSOR", "FONT",
                                    "HTML", "MESSAGETABLE", "TOOLBAR", "DLGINIT"}) {
      if (IsWord(Peek(1), unsupported) || IsWord(first, unsupported))
        return Fail(first, std::string(unsupported) + " resources are not supported by this compiler");
    }
    ResId name;
    if (!Name(name)) return false;
    const Token& kind = Peek();
    if (IsWord(kind, "VERSIONINFO")) {
      Next();
      return VersionInfo(name);
    }
    if (IsWord(kind, "DIALOGEX") || IsWord(kind, "DIALOG")) {
      Next();
      return Dialog(name, IsWord(kind, "DIALOGEX"));
    }
    ResId type;
    if (IsWord(kind, "RCDATA")) {
      Next();
      type = ResId::Number(kRtRcdata);
    } else if (!Name(type)) {
      return false;
    }
    std::uint16_t flags = win::backend::resfmt::kDefaultMemoryFlags;
    if (!MemoryOptions(flags)) return false;
    if (Peek().kind == Token::kString) return FileData(name, type, flags);
    if (IsBegin(Peek())) return InlineData(name, type, flags);
    return Fail(Peek(), "expected a file name or BEGIN after the resource type");
  }

  bool FileData(const ResId& name, const ResId& type, std::uint16_t flags) {
    const Token& tok = Next();
    auto path = lexer_.Resolve(tok.text, tok.file.empty() ? script_ : tok.file);
    if (!path) return Fail(tok, "resource file \"" + tok.text + "\" not found");
    std::ifstream in(*path, std::ios::binary);
    std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) return Fail(tok, "resource file \"" + tok.text + "\" cannot be read");
    if (data.size() > 0xFFFFFFF0u) return Fail(tok, "resource file \"" + tok.text + "\" is too large");
    result_.dataFiles.push_back(*path);
    Add(type, name, std::move(data), flags);
    return true;
  }

  bool InlineData(const ResId& name, const ResId& type, std::uint16_t flags) {
    Next();
    std::vector<std::uint8_t> data;
    while (!IsEnd(Peek())) {
      if (Peek().kind == Token::kEnd) return Fail(Peek(), "missing END");
      if (Peek().kind == Token::kString) {
        const std::string& s = Next().text;
        data.insert(data.end(), s.begin(), s.end());
      } else {
        std::uint32_t v = 0;
        bool isLong = false;
        if (!Expr(v, isLong)) return false;
        if (isLong)
          Put32(data, v);
        else
          Put16(data, v);
      }
      OptionalComma();
    }
    Next();
    Add(type, name, std::move(data), flags);
    return true;
  }

  bool VersionNumbers(std::uint32_t& ms, std::uint32_t& ls) {
    std::uint32_t parts[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
      if (i > 0) {
        if (!IsPunct(Peek(), ",")) break;
        Next();
      }
      if (!Number(parts[i])) return false;
      if (parts[i] > 0xFFFF) return Fail(Peek(), "version parts go up to 65535");
    }
    ms = (parts[0] << 16) | parts[1];
    ls = (parts[2] << 16) | parts[3];
    return true;
  }

  bool VersionInfo(const ResId& name) {
    win::backend::resfmt::FixedFileInfo fixed;
    for (;;) {
      const Token& tok = Peek();
      if (IsBegin(tok)) break;
      Next();
      bool ok = true;
      if (IsWord(tok, "FILEVERSION"))
        ok = VersionNumbers(fixed.fileVersionMS, fixed.fileVersionLS);
      else if (IsWord(tok, "PRODUCTVERSION"))
        ok = VersionNumbers(fixed.productVersionMS, fixed.productVersionLS);
      else if (IsWord(tok, "FILEFLAGSMASK"))
        ok = Number(fixed.fileFlagsMask);
      else if (IsWord(tok, "FILEFLAGS"))
        ok = Number(fixed.fileFlags);
      else if (IsWord(tok, "FILEOS"))
        ok = Number(fixed.fileOS);
      else if (IsWord(tok, "FILETYPE"))
        ok = Number(fixed.fileType);
      else if (IsWord(tok, "FILESUBTYPE"))
        ok = Number(fixed.fileSubtype);
      else
        return Fail(tok, "unknown VERSIONINFO statement " + tok.text);
      if (!ok) return false;
    }
    VersionNode root;
    root.key = u"VS_VERSION_INFO";
    root.text = false;
    root.binaryValue = fixed.Bytes();
    if (!Begin() || !VersionItems(root)) return false;
    Add(ResId::Number(kRtVersion), name, win::backend::resfmt::BuildVersionBlock(root),
        win::backend::resfmt::kMoveable | win::backend::resfmt::kPure);
    return true;
  }

  // Items of a BEGIN ... END list, up to and including END.
  bool VersionItems(VersionNode& parent) {
    for (;;) {
      const Token& tok = Next();
      if (IsEnd(tok)) return true;
      VersionNode node;
      if (IsWord(tok, "BLOCK")) {
        if (!String(node.key) || !Begin() || !VersionItems(node)) return false;
      } else if (IsWord(tok, "VALUE")) {
        if (!String(node.key) || !VersionValue(node)) return false;
      } else {
        return Fail(tok, tok.kind == Token::kEnd ? "missing END" : "expected BLOCK, VALUE or END");
      }
      parent.children.push_back(std::move(node));
    }
  }

  bool VersionValue(VersionNode& node) {
    bool sawText = false, sawNumber = false;
    while (IsPunct(Peek(), ",")) {
      Next();
      if (Peek().kind == Token::kString) {
        std::u16string part;
        if (!String(part)) return false;
        node.textValue += part;
        sawText = true;
      } else {
        std::uint32_t v = 0;
        bool isLong = false;
        if (!Expr(v, isLong)) return false;
        if (isLong)
          Put32(node.binaryValue, v);
        else
          Put16(node.binaryValue, v);
        sawNumber = true;
      }
    }
    if (sawText && sawNumber) return Fail(Peek(), "a VALUE holds either text or numbers");
    node.text = !sawNumber;
    return true;
  }

  bool ClassName(SzOrOrd& cls) {
    if (Peek().kind == Token::kNumber) {
      std::uint32_t v = 0;
      if (!Number(v)) return false;
      cls.ordinal = true;
      cls.number = static_cast<std::uint16_t>(v);
      return true;
    }
    const Token& tok = Next();
    if (tok.kind != Token::kString && tok.kind != Token::kIdent) return Fail(tok, "expected a window class");
    static const std::pair<const char*, std::uint16_t> known[] = {
        {"Button", 0x80}, {"Edit", 0x81}, {"Static", 0x82}, {"ListBox", 0x83}, {"ScrollBar", 0x84}, {"ComboBox", 0x85}};
    for (const auto& [text, number] : known) {
      if (SameWord(tok.text, text)) {
        cls.ordinal = true;
        cls.number = number;
        return true;
      }
    }
    if (!Utf8ToUtf16(tok.text, cls.text)) return Fail(tok, "the class name is not valid UTF-8");
    return true;
  }

  bool ControlText(SzOrOrd& text) {
    if (Peek().kind == Token::kString) return String(text.text);
    std::uint32_t v = 0;
    if (!Number(v)) return false;
    text.ordinal = true;
    text.number = static_cast<std::uint16_t>(v);
    return true;
  }

  bool Rect(Control& c) {
    return Signed(c.x) && Comma() && Signed(c.y) && Comma() && Signed(c.cx) && Comma() && Signed(c.cy);
  }

  // ", style [, exstyle]" after the shorthand controls; the given style adds to the default.
  bool OptionalStyles(Control& c) {
    if (!IsPunct(Peek(), ",")) return true;
    Next();
    std::uint32_t style = 0;
    if (!Number(style)) return false;
    c.style |= style;
    if (!IsPunct(Peek(), ",")) return true;
    Next();
    return Number(c.exStyle);
  }

  bool DialogControl(const Token& tok, Control& c) {
    c.style = WS_CHILD | WS_VISIBLE;
    if (IsWord(tok, "CONTROL")) {
      std::uint32_t style = 0;
      if (!ControlText(c.text) || !Comma() || !Number(c.id) || !Comma() || !ClassName(c.cls) || !Comma() ||
          !Number(style) || !Comma() || !Rect(c))
        return false;
      c.style |= style;
      if (IsPunct(Peek(), ",")) {
        Next();
        if (!Number(c.exStyle)) return false;
        if (IsPunct(Peek(), ",")) {
          Next();
          if (!Number(c.helpId)) return false;
        }
      }
      return true;
    }
    struct Shorthand {
      const char* word;
      std::uint16_t cls;
      std::uint32_t style;
      bool hasText;
    };
    static const Shorthand shorthands[] = {
        {"LTEXT", 0x82, 0x0 | WS_GROUP, true},           {"CTEXT", 0x82, 0x1 | WS_GROUP, true},
        {"RTEXT", 0x82, 0x2 | WS_GROUP, true},           {"PUSHBUTTON", 0x80, 0x0 | WS_TABSTOP, true},
        {"DEFPUSHBUTTON", 0x80, 0x1 | WS_TABSTOP, true}, {"EDITTEXT", 0x81, WS_BORDER | WS_TABSTOP, false},
    };
    for (const auto& s : shorthands) {
      if (!IsWord(tok, s.word)) continue;
      c.cls.ordinal = true;
      c.cls.number = s.cls;
      c.style |= s.style;
      if (s.hasText && (!ControlText(c.text) || !Comma())) return false;
      return Number(c.id) && Comma() && Rect(c) && OptionalStyles(c);
    }
    return Fail(tok, "unsupported dialog control " + tok.text);
  }

  // DIALOGEX writes DLGTEMPLATEEX; DIALOG the classic DLGTEMPLATE (no help ids, 16-bit control
  // ids, a font of size and face only).
  bool Dialog(const ResId& name, bool ex) {
    std::int32_t x = 0, y = 0, cx = 0, cy = 0;
    std::uint32_t helpId = 0;
    if (!Signed(x) || !Comma() || !Signed(y) || !Comma() || !Signed(cx) || !Comma() || !Signed(cy)) return false;
    if (ex && IsPunct(Peek(), ",")) {
      Next();
      if (!Number(helpId)) return false;
    }
    std::uint32_t style = WS_POPUP | WS_BORDER | WS_SYSMENU, exStyle = 0;
    bool hasCaption = false, hasFont = false;
    std::u16string caption, face;
    std::uint32_t pointSize = 0, weight = 0, italic = 0, charset = 1;
    SzOrOrd menu, cls;
    for (;;) {
      const Token& tok = Peek();
      if (IsBegin(tok)) break;
      Next();
      bool ok = true;
      if (IsWord(tok, "STYLE"))
        ok = Number(style);
      else if (IsWord(tok, "EXSTYLE"))
        ok = Number(exStyle);
      else if (IsWord(tok, "CAPTION"))
        ok = (hasCaption = true, String(caption));
      else if (IsWord(tok, "CLASS"))
        ok = ClassName(cls);
      else if (IsWord(tok, "MENU"))
        ok = ControlText(menu);
      else if (IsWord(tok, "FONT")) {
        hasFont = true;
        ok = Number(pointSize) && Comma() && String(face);
        for (std::uint32_t* field : {&weight, &italic, &charset}) {
          if (!ok || !ex || !IsPunct(Peek(), ",")) break;
          Next();
          ok = Number(*field);
        }
      } else {
        return Fail(tok, "unknown DIALOGEX statement " + tok.text);
      }
      if (!ok) return false;
    }
    if (hasCaption) style |= WS_CAPTION;
    if (hasFont) style |= DS_SETFONT;
    if (!Begin()) return false;
    std::vector<Control> controls;
    for (;;) {
      const Token& tok = Next();
      if (IsEnd(tok)) break;
      if (tok.kind == Token::kEnd) return Fail(tok, "missing END");
      Control c;
      if (!DialogControl(tok, c)) return false;
      if (!ex && (c.id > 0xFFFF && c.id != 0xFFFFFFFF)) return Fail(tok, "control ids of a DIALOG go up to 65535");
      if (!ex && c.helpId) return Fail(tok, "help ids need a DIALOGEX");
      controls.push_back(std::move(c));
    }
    if (controls.size() > 0xFFFF) return Fail(Peek(), "too many controls");

    std::vector<std::uint8_t> out;
    if (ex) {
      Put16(out, 1);
      Put16(out, 0xFFFF);
      Put32(out, helpId);
      Put32(out, exStyle);
      Put32(out, style);
    } else {
      Put32(out, style);
      Put32(out, exStyle);
    }
    Put16(out, static_cast<std::uint32_t>(controls.size()));
    for (std::int32_t v : {x, y, cx, cy}) Put16(out, static_cast<std::uint32_t>(v));
    menu.Write(out);
    cls.Write(out);
    PutText(out, caption);
    if (style & DS_SETFONT) {
      Put16(out, pointSize);
      if (ex) {
        Put16(out, weight);
        out.push_back(static_cast<std::uint8_t>(italic));
        out.push_back(static_cast<std::uint8_t>(charset));
      }
      PutText(out, face);
    }
    for (const auto& c : controls) {
      while (out.size() % 4) out.push_back(0);
      if (ex) {
        Put32(out, c.helpId);
        Put32(out, c.exStyle);
        Put32(out, c.style);
      } else {
        Put32(out, c.style);
        Put32(out, c.exStyle);
      }
      for (std::int32_t v : {c.x, c.y, c.cx, c.cy}) Put16(out, static_cast<std::uint32_t>(v));
      if (ex)
        Put32(out, c.id);
      else
        Put16(out, c.id & 0xFFFF);
      c.cls.Write(out);
      c.text.Write(out);
      Put16(out, 0);  // no creation data
    }
    Add(ResId::Number(kRtDialog), name, std::move(out),
        win::backend::resfmt::kMoveable | win::backend::resfmt::kPure | win::backend::resfmt::kDiscardable);
    return true;
  }

  const std::vector<Token>& t_;
  const Lexer& lexer_;
  fs::path script_;
  std::uint16_t language_;
  ParseResult& result_;
  std::string& error_;
  size_t pos_ = 0;
};

}  // namespace

bool ParseScript(const std::vector<Token>& tokens, const Lexer& lexer, const fs::path& script,
                 std::uint16_t defaultLanguage, ParseResult& result, std::string& error) {
  result = ParseResult{};
  if (tokens.empty()) return true;
  return Parser(tokens, lexer, script, defaultLanguage, result, error).Run();
}

}  // namespace rescomp
