// rescomp: compiles a resource script into a .res file, or lists the resources of a .res file
// or of a program's ".rsrc" section.
//
//   rescomp [-I dir]... [-D NAME=VALUE]... [-l language] [-M depfile] -o out.res script.rc
//   rescomp --list file
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/linux/resfmt/elf_section.h"
#include "platform/linux/resfmt/res_format.h"
#include "tools/rescomp/rc_lexer.h"
#include "tools/rescomp/rc_parser.h"

namespace fs = std::filesystem;
namespace rf = win::backend::resfmt;

namespace {

int Usage() {
  std::cerr << "usage: rescomp [-I dir]... [-D NAME=VALUE]... [-l language] [-M depfile] -o out.res script.rc\n"
               "       rescomp --list file.res|program\n";
  return 2;
}

std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

std::string IdText(const rf::ResId& id) { return id.isName ? Narrow(id.name) : std::to_string(id.number); }

// Make-style dependency line; spaces in paths are escaped as make and ninja expect.
std::string DepPath(const fs::path& p) {
  std::string out;
  for (char c : fs::absolute(p).lexically_normal().string()) {
    if (c == ' ' || c == '#') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

int List(const fs::path& file) {
  std::vector<std::uint8_t> bytes;
  auto elf = rf::ReadElfSection(file, rf::kResourceSection);
  if (elf.status == rf::ElfStatus::kOk) {
    bytes = std::move(elf.bytes);
  } else if (elf.status == rf::ElfStatus::kNotElf) {
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } else {
    std::cerr << "rescomp: " << elf.error << "\n";
    return 1;
  }
  std::vector<rf::ResView> views;
  std::string error;
  if (!rf::ParseRes(bytes, views, error)) {
    std::cerr << "rescomp: " << file.string() << ": " << error << "\n";
    return 1;
  }
  for (const auto& v : views) {
    char lang[8];
    std::snprintf(lang, sizeof lang, "%04x", v.language);
    std::cout << IdText(v.type) << " " << IdText(v.name) << " " << lang << " " << v.data.size() << "\n";
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "--list") return List(args[1]);

  std::vector<fs::path> includes;
  std::map<std::string, std::string> defines;
  std::uint16_t language = 0x0409;
  fs::path output, depfile, script;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) {
      if (a.size() > 2)
        out = a.substr(2);
      else if (i + 1 < args.size())
        out = args[++i];
      else
        return false;
      return true;
    };
    std::string v;
    if (a.rfind("-I", 0) == 0) {
      if (!value(v)) return Usage();
      includes.emplace_back(v);
    } else if (a.rfind("-D", 0) == 0) {
      if (!value(v)) return Usage();
      const size_t eq = v.find('=');
      defines[v.substr(0, eq)] = eq == std::string::npos ? "1" : v.substr(eq + 1);
    } else if (a.rfind("-l", 0) == 0) {
      if (!value(v)) return Usage();
      try {
        language = static_cast<std::uint16_t>(std::stoul(v, nullptr, 16));
      } catch (...) {
        return Usage();
      }
    } else if (a.rfind("-o", 0) == 0) {
      if (!value(v)) return Usage();
      output = v;
    } else if (a.rfind("-M", 0) == 0) {
      if (!value(v)) return Usage();
      depfile = v;
    } else if (!a.empty() && a[0] == '-') {
      return Usage();
    } else if (script.empty()) {
      script = a;
    } else {
      return Usage();
    }
  }
  if (script.empty() || output.empty()) return Usage();

  rescomp::Lexer lexer(includes, defines);
  std::vector<rescomp::Token> tokens;
  std::string error;
  rescomp::ParseResult result;
  if (!lexer.Load(script, tokens, error) || !rescomp::ParseScript(tokens, lexer, script, language, result, error)) {
    std::cerr << "rescomp: " << error << "\n";
    return 1;
  }
  const auto bytes = rf::WriteRes(result.entries);
  {
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::cerr << "rescomp: " << output.string() << ": cannot be written\n";
      return 1;
    }
  }
  if (!depfile.empty()) {
    std::ofstream dep(depfile, std::ios::trunc);
    dep << DepPath(output) << ":";
    for (const auto& f : lexer.FilesRead()) dep << " \\\n  " << DepPath(f);
    for (const auto& f : result.dataFiles) dep << " \\\n  " << DepPath(f);
    dep << "\n";
    if (!dep) {
      std::cerr << "rescomp: " << depfile.string() << ": cannot be written\n";
      return 1;
    }
  }
  return 0;
}
