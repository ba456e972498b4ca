// machine snapshot / machine diff
#include <fnmatch.h>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/linux/machine/machine.h"
#include "platform/linux/registry/registry_store.h"
#include "platform/registry.h"
#include "text/codepage.h"
#include "tools/machine/pending.h"
#include "tools/machine/service_list.h"
#include "tools/machine/shell_state.h"
#include "tools/machine/tool.h"
#include "tools/machine/value_text.h"

namespace machine_tool {
namespace fs = std::filesystem;
namespace {

constexpr const char* kHeader = "# orvy machine snapshot 1";

// Fields are tab-separated; these characters are escaped inside a field.
std::string Field(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '%')
      out += "%25";
    else if (c == '\t')
      out += "%09";
    else if (c == '\n')
      out += "%0A";
    else if (c == '\r')
      out += "%0D";
    else
      out += c;
  }
  return out;
}

std::string Hex32(std::uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08x", v);
  return buf;
}

// FNV-1a: enough to tell contents apart in a diff.
bool ContentHash(const std::u16string& file, std::string& out) {
  win::UniqueHandle handle(win::CreateFileW(file.c_str(), win::GENERIC_READ,
                                            win::FILE_SHARE_READ | win::FILE_SHARE_WRITE | win::FILE_SHARE_DELETE,
                                            nullptr, win::OPEN_EXISTING, 0, nullptr));
  if (!handle) return false;
  std::uint64_t h = 1469598103934665603ull;
  char buf[65536];
  win::DWORD got = 0;
  while (win::ReadFile(handle.get(), buf, sizeof buf, &got, nullptr) && got > 0) {
    for (win::DWORD i = 0; i < got; ++i) {
      h ^= static_cast<unsigned char>(buf[i]);
      h *= 1099511628211ull;
    }
  }
  char text[24];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  out = text;
  return true;
}

void AddFolder(const std::u16string& folder, std::vector<std::string>& lines) {
  win::WIN32_FIND_DATAW found{};
  const win::HANDLE find = win::FindFirstFileW((folder + u"\\*").c_str(), &found);
  if (find == win::INVALID_HANDLE_VALUE) return;
  std::vector<std::u16string> folders;
  do {
    const std::u16string name = found.cFileName;
    if (name == u"." || name == u"..") continue;
    const std::u16string path = folder + u"\\" + name;
    const std::string shown = Field(text::Utf16ToUtf8(path));
    if (found.dwFileAttributes & win::FILE_ATTRIBUTE_REPARSE_POINT) {  // a link: not followed
      lines.push_back("link\t" + shown + "\t" + Hex32(found.dwFileAttributes));
      continue;
    }
    if (found.dwFileAttributes & win::FILE_ATTRIBUTE_DIRECTORY) {
      lines.push_back("dir\t" + shown + "\t" + Hex32(found.dwFileAttributes));
      folders.push_back(path);
    } else {
      std::string hash;
      if (!ContentHash(path, hash)) hash = "unreadable";
      const std::uint64_t size = (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
      lines.push_back("file\t" + shown + "\t" + Hex32(found.dwFileAttributes) + "\t" + std::to_string(size) + "\t" +
                      hash);
      AddLinkLine(path, lines);
    }
  } while (win::FindNextFileW(find, &found));
  win::FindClose(find);
  for (const auto& f : folders) AddFolder(f, lines);
}

// Every drive the machine has (its drive_<letter> folders).
void AddFiles(std::vector<std::string>& lines) {
  std::error_code ec;
  for (const auto& drive : fs::directory_iterator(win::backend::Machine::Current()->Root(), ec)) {
    const std::string name = drive.path().filename().string();
    if (name.size() != 7 || name.rfind("drive_", 0) != 0 || !drive.is_directory()) continue;
    const char16_t letter = static_cast<char16_t>(std::toupper(static_cast<unsigned char>(name[6])));
    AddFolder(std::u16string(1, letter) + u":", lines);
  }
}

win::LONG AddKey(win::backend::reg::Store& store, win::backend::reg::KeyId id, const std::string& path,
                 std::vector<std::string>& lines) {
  lines.push_back("key\t" + Field(path));
  std::vector<win::backend::reg::Value> values;
  win::LONG r = store.Values(id, values);
  if (r != win::ERROR_SUCCESS) return r;
  for (const auto& v : values) {
    lines.push_back("value\t" + Field(path) + "\t" + Field(text::Utf16ToUtf8(v.name)) + "\t" + TypeName(v.type) + "\t" +
                    Field(ExactData(v.type, v.data)));
  }
  std::vector<std::u16string> names;
  std::vector<win::backend::reg::KeyId> ids;
  r = store.SubKeys(id, names);
  if (r == win::ERROR_SUCCESS) r = store.SubKeyIds(id, ids);
  for (size_t i = 0; r == win::ERROR_SUCCESS && i < ids.size() && i < names.size(); ++i) {
    r = AddKey(store, ids[i], path + "\\" + text::Utf16ToUtf8(names[i]), lines);
  }
  return r;
}

bool AddRegistry(std::vector<std::string>& lines, std::string& error) {
  auto store = win::backend::reg::Store::ForCurrentMachine(&error);
  if (!store) return false;
  const win::LONG r = store->Read([&] {
    win::LONG result = AddKey(*store, store->MachineHive(), "HKEY_LOCAL_MACHINE", lines);
    if (result == win::ERROR_SUCCESS) result = AddKey(*store, store->UsersHive(), "HKEY_USERS", lines);
    return result;
  });
  if (r != win::ERROR_SUCCESS) {
    error = "the registry cannot be read (error " + std::to_string(r) + ")" +
            (store->LastError().empty() ? "" : ": " + store->LastError());
    return false;
  }
  std::vector<PendingOperation> pending;
  if (!ReadPendingOperations(pending, error)) return false;
  for (size_t i = 0; i < pending.size(); ++i) {
    const auto& p = pending[i];
    lines.push_back("pending\t" + std::to_string(i) + "\t" + Field(text::Utf16ToUtf8(p.source)) + "\t" +
                    (p.destination.empty() ? std::string("(delete)")
                                           : Field((p.replace ? "!" : "") + text::Utf16ToUtf8(p.destination))));
  }
  return true;
}

void AddServices(std::vector<std::string>& lines) {
  for (const auto& s : ListServiceLines()) {
    lines.push_back("service\t" + Field(s.name) + "\t" + s.state + "\t" + s.type +
                    "\tstart=" + std::to_string(s.start) + (s.markedForDeletion ? "\tmarked for deletion" : ""));
  }
}

// The part of a line that names the thing: kind and path, plus the name for a value.
std::string Identity(const std::string& line) {
  size_t fields = line.rfind("value\t", 0) == 0 ? 3 : 2;
  size_t pos = 0;
  while (fields-- > 0) {
    pos = line.find('\t', pos);
    if (pos == std::string::npos) return line;
    ++pos;
  }
  return line.substr(0, pos - 1);
}

// "--exclude PATTERN" pairs taken out of the arguments. A pattern is matched, ignoring case,
// against what an entry names (a path, "key\value", a service name); "*" and "?" match any
// characters, backslashes included.
std::vector<std::string> TakeExcludes(Args& args) {
  std::vector<std::string> patterns;
  for (size_t i = 0; i < args.size();) {
    if (args[i] == "--exclude" && i + 1 < args.size()) {
      patterns.push_back(args[i + 1]);
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
    } else {
      ++i;
    }
  }
  return patterns;
}

std::string Identity(const std::string& line);

bool Excluded(const std::string& line, const std::vector<std::string>& patterns) {
  if (patterns.empty()) return false;
  std::string subject = Identity(line);
  const size_t tab = subject.find('\t');
  subject = tab == std::string::npos ? subject : subject.substr(tab + 1);
  std::replace(subject.begin(), subject.end(), '\t', '\\');
  for (const auto& p : patterns)
    if (::fnmatch(p.c_str(), subject.c_str(), FNM_NOESCAPE | FNM_CASEFOLD) == 0) return true;
  return false;
}

bool ReadSnapshot(const std::string& file, std::map<std::string, std::string>& entries,
                  const std::vector<std::string>& excludes) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    Fail("diff: " + file + ": cannot be read");
    return false;
  }
  std::string line;
  if (!std::getline(in, line) || line != kHeader) {
    Fail("diff: " + file + ": not a machine snapshot (its first line is not \"" + kHeader + "\")");
    return false;
  }
  while (std::getline(in, line)) {
    if (line.empty() || Excluded(line, excludes)) continue;
    const std::string id = Identity(line);
    entries[id] = line.size() > id.size() ? line.substr(id.size() + 1) : "";
  }
  return true;
}

std::string Readable(const std::string& s) {
  std::string out = s;
  for (auto& c : out) {
    if (c == '\t') c = ' ';
  }
  return out;
}

}  // namespace

int SnapshotCommand(const Args& given) {
  Args args = given;
  const auto excludes = TakeExcludes(args);
  if (args.size() != 2) {
    Fail("snapshot <prefix> <file> [--exclude PATTERN]...");
    return 2;
  }
  if (!UseMachine(args[0])) return 1;
  std::vector<std::string> lines;
  std::string error;
  AddFiles(lines);
  AddShellState(lines);
  if (!AddRegistry(lines, error)) {
    Fail("snapshot: " + error);
    return 1;
  }
  AddServices(lines);
  std::erase_if(lines, [&](const std::string& l) { return Excluded(l, excludes); });
  std::sort(lines.begin(), lines.end());
  std::ofstream out(args[1], std::ios::binary | std::ios::trunc);
  out << kHeader << "\n";
  for (const auto& l : lines) out << l << "\n";
  out.close();
  if (!out) {
    Fail("snapshot: " + args[1] + ": cannot be written");
    return 1;
  }
  return 0;
}

int DiffCommand(const Args& given) {
  Args args = given;
  const auto excludes = TakeExcludes(args);
  if (args.size() != 2) {
    Fail("diff <a> <b> [--exclude PATTERN]...");
    return 2;
  }
  std::map<std::string, std::string> a, b;
  if (!ReadSnapshot(args[0], a, excludes) || !ReadSnapshot(args[1], b, excludes)) return 2;
  bool differ = false;
  auto ia = a.begin();
  auto ib = b.begin();
  while (ia != a.end() || ib != b.end()) {
    if (ib == b.end() || (ia != a.end() && ia->first < ib->first)) {
      std::printf("- %s %s\n", Readable(ia->first).c_str(), Readable(ia->second).c_str());
      ++ia;
    } else if (ia == a.end() || ib->first < ia->first) {
      std::printf("+ %s %s\n", Readable(ib->first).c_str(), Readable(ib->second).c_str());
      ++ib;
    } else {
      if (ia->second != ib->second) {
        std::printf("~ %s: %s -> %s\n", Readable(ia->first).c_str(), Readable(ia->second).c_str(),
                    Readable(ib->second).c_str());
        differ = true;
      }
      ++ia;
      ++ib;
      continue;
    }
    differ = true;
  }
  return differ ? 1 : 0;
}

}  // namespace machine_tool
