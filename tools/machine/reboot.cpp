// machine reboot: what Windows does at a restart, in its order.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/linux/machine/machine.h"
#include "platform/linux/process/machine_processes.h"
#include "platform/linux/registry/registry_backend.h"
#include "platform/linux/registry/registry_store.h"
#include "platform/linux/services/service_registry.h"
#include "platform/linux/wallpaper/wallpaper_state.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/sync.h"
#include "platform/thread.h"
#include "text/codepage.h"
#include "text/crt.h"
#include "tools/machine/pending.h"
#include "tools/machine/tool.h"
#include "tools/machine/value_text.h"

namespace machine_tool {
namespace {

constexpr const char16_t* kRunOnce = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

class Reboot {
 public:
  int Run() {
    std::string error;
    std::vector<PendingOperation> pending;
    if (!ReadPendingOperations(pending, error)) {
      Fail("reboot: " + error);
      return 1;
    }
    // A restart ends every program first: what they held is free for what follows.
    EndProcesses();
    for (const auto& op : pending) op.destination.empty() ? PendingDelete(op.source) : PendingMove(op);
    if (!ClearPendingOperations(error)) Problem(error);
    for (const auto& name : win::backend::RemoveAllDeleted()) Say("service removed: " + U8(name));
    ClearRunState();
    if (auto store = win::backend::reg::Store::ForCurrentMachine(&error)) {
      if (store->DeleteVolatileKeys() != win::ERROR_SUCCESS) Problem("volatile registry keys were not dropped");
    }
    win::backend::wallpaper::ResetSessionFromRegistry();
    RunOnceOf(win::HKEY_LOCAL_MACHINE, win::KEY_WOW64_64KEY, "HKLM");
    if (win::backend::RegistryPhysicalPath(u"HKLM\\SOFTWARE\\x", false) !=
        win::backend::RegistryPhysicalPath(u"HKLM\\SOFTWARE\\x", true)) {
      RunOnceOf(win::HKEY_LOCAL_MACHINE, win::KEY_WOW64_32KEY, "HKLM (32-bit)");
    }
    RunOnceOf(win::HKEY_CURRENT_USER, 0, "HKCU");
    return failures_ ? 1 : 0;
  }

 private:
  void Say(const std::string& line) { std::printf("%s\n", line.c_str()); }

  void EndProcesses() {
    const win::DWORD self = win::GetCurrentProcessId();
    std::vector<win::HANDLE> ending;
    for (const auto& p : win::backend::ListMachineProcesses()) {
      if (p.pid == self) continue;
      win::HANDLE process = win::OpenProcess(win::PROCESS_TERMINATE | win::SYNCHRONIZE, FALSE, p.pid);
      if (process && win::TerminateProcess(process, 1)) {
        Say("process ended: " + std::to_string(p.pid) + " " + U8(p.image));
        ending.push_back(process);
      } else {
        Problem("process " + std::to_string(p.pid) + " " + U8(p.image) + " could not be ended" + Err());
        if (process) win::CloseHandle(process);
      }
    }
    for (win::HANDLE process : ending) {
      if (win::WaitForSingleObject(process, 10000) != win::WAIT_OBJECT_0) Problem("a process did not end in time");
      win::CloseHandle(process);
    }
  }

  // Named objects, the window table and the run states of services belong to the session that
  // ended: every service is stopped after a restart.
  void ClearRunState() {
    const auto run = win::backend::Machine::Current()->RunDir();
    for (const char* folder : {"objects", "windows", "services"}) {
      std::error_code ec;
      for (const auto& entry : std::filesystem::directory_iterator(run / folder, ec))
        std::filesystem::remove_all(entry.path(), ec);
    }
  }
  void Problem(const std::string& line) {
    ++failures_;
    std::printf("failed: %s\n", line.c_str());
  }
  static std::string U8(const std::u16string& s) { return text::Utf16ToUtf8(s); }
  static std::string Err() { return " (error " + std::to_string(win::GetLastError()) + ")"; }

  // The session manager removes a file, or a folder once it is empty.
  void PendingDelete(const std::u16string& path) {
    const win::DWORD attributes = win::GetFileAttributesW(path.c_str());
    if (attributes == win::INVALID_FILE_ATTRIBUTES) {
      Say("pending delete: " + U8(path) + " is already gone");
      return;
    }
    const bool folder = attributes & win::FILE_ATTRIBUTE_DIRECTORY;
    if (folder ? win::RemoveDirectoryW(path.c_str()) : win::DeleteFileW(path.c_str())) {
      Say("pending delete: " + U8(path));
    } else {
      Problem("pending delete: " + U8(path) + Err());
    }
  }

  void PendingMove(const PendingOperation& op) {
    const win::DWORD flags = op.replace ? win::MOVEFILE_REPLACE_EXISTING : 0;
    if (win::MoveFileExW(op.source.c_str(), op.destination.c_str(), flags)) {
      Say("pending move: " + U8(op.source) + " -> " + U8(op.destination));
    } else {
      Problem("pending move: " + U8(op.source) + " -> " + U8(op.destination) + Err());
    }
  }

  struct Entry {
    std::u16string name;
    std::u16string command;
  };

  void RunOnceOf(win::HKEY root, win::REGSAM view, const std::string& label) {
    win::HKEY key = nullptr;
    if (win::RegOpenKeyExW(root, kRunOnce, 0, win::KEY_ALL_ACCESS | view, &key) != win::ERROR_SUCCESS) return;
    std::vector<Entry> entries;
    for (win::DWORD i = 0;; ++i) {
      char16_t name[16384];
      win::DWORD chars = 16384, type = 0, size = 0;
      if (win::RegEnumValueW(key, i, name, &chars, nullptr, &type, nullptr, &size) != win::ERROR_SUCCESS) break;
      std::vector<std::uint8_t> data(size);
      chars = 16384;
      if (win::RegEnumValueW(key, i, name, &chars, nullptr, &type, data.data(), &size) != win::ERROR_SUCCESS) break;
      data.resize(size);
      if (type != win::REG_SZ && type != win::REG_EXPAND_SZ) continue;
      std::u16string command = Units(data);
      const size_t nul = command.find(u'\0');
      if (nul != std::u16string::npos) command.resize(nul);
      entries.push_back({std::u16string(name, chars), command});
    }
    for (const auto& e : entries) {
      // An entry is removed before it runs, unless its name starts with "!": then after.
      const bool late = !e.name.empty() && e.name[0] == u'!';
      if (!late) win::RegDeleteValueW(key, e.name.c_str());
      Say("RunOnce " + label + " " + U8(e.name) + ": " + U8(e.command));
      const bool ok = RunCommand(e.command);
      if (late && ok) win::RegDeleteValueW(key, e.name.c_str());
    }
    win::RegCloseKey(key);
  }

  static std::u16string Lower(std::u16string s) {
    for (auto& c : s) c = text::CrtToLower(c);
    return s;
  }

  static bool ReadWhole(const std::u16string& path, std::string& out) {
    win::UniqueHandle file(win::CreateFileW(path.c_str(), win::GENERIC_READ,
                                            win::FILE_SHARE_READ | win::FILE_SHARE_WRITE | win::FILE_SHARE_DELETE,
                                            nullptr, win::OPEN_EXISTING, 0, nullptr));
    if (!file) return false;
    char buf[4096];
    win::DWORD got = 0;
    while (win::ReadFile(file.get(), buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
    return true;
  }

  // The program a command line names, by CreateProcess's rule: the quoted first word, or else
  // the shortest prefix ending at a blank that names a file (".exe" added when the last part
  // has no extension), so that an unquoted path with spaces may name another program.
  static std::optional<std::u16string> ProgramOf(const std::u16string& line) {
    auto names = [](std::u16string candidate) -> std::optional<std::u16string> {
      const size_t slash = candidate.find_last_of(u"\\/");
      if (candidate.find(u'.', slash == std::u16string::npos ? 0 : slash) == std::u16string::npos) candidate += u".exe";
      const win::DWORD attributes = win::GetFileAttributesW(candidate.c_str());
      if (attributes == win::INVALID_FILE_ATTRIBUTES || (attributes & win::FILE_ATTRIBUTE_DIRECTORY))
        return std::nullopt;
      return candidate;
    };
    if (!line.empty() && line[0] == u'"') {
      const size_t close = line.find(u'"', 1);
      return names(line.substr(1, close == std::u16string::npos ? std::u16string::npos : close - 1));
    }
    for (size_t pos = 0;; ++pos) {
      pos = line.find_first_of(u" \t", pos);
      if (auto found = names(line.substr(0, pos))) return found;
      if (pos == std::u16string::npos) return std::nullopt;
    }
  }

  bool RunCommand(const std::u16string& command) {
    const auto found = ProgramOf(text::TrimSpace(command));
    if (!found) {
      Problem("RunOnce command not run: no program found in " + U8(command));
      return false;
    }
    const std::u16string program = *found;
    const std::u16string lower = Lower(program);
    const bool batch = lower.size() > 4 && (lower.ends_with(u".bat") || lower.ends_with(u".cmd"));
    if (!batch) {
      Problem("RunOnce command not run (only batch files are carried out here): " + U8(program) + " from " +
              U8(command));
      return false;
    }
    std::string bytes;
    if (!ReadWhole(program, bytes)) {
      Problem("batch file " + U8(program) + " cannot be read" + Err());
      return false;
    }
    const auto body = text::BytesToUtf16(text::kCodePageAnsi, bytes);
    if (!body) {
      Problem("batch file " + U8(program) + " is not text of the machine's code page");
      return false;
    }
    const int before = failures_;
    size_t start = 0;
    while (start < body->size()) {
      size_t end = body->find(u'\n', start);
      if (end == std::u16string::npos) end = body->size();
      BatchLine(body->substr(start, end - start));
      start = end + 1;
    }
    return failures_ == before;
  }

  // One line of a batch file: "del" and "rd" are carried out, others reported and skipped.
  void BatchLine(std::u16string line) {
    line = text::TrimSpace(line);
    if (!line.empty() && line[0] == u'@') line = text::TrimSpace(line.substr(1));
    if (line.empty() || line.rfind(u"::", 0) == 0) return;
    size_t pos = 0;
    while (pos < line.size() && !text::CrtIsSpace(line[pos])) ++pos;
    const std::u16string verb = Lower(line.substr(0, pos));
    if (verb == u"rem" || verb == u"echo") return;
    std::vector<std::u16string> switches;
    std::u16string target;
    while (pos < line.size()) {
      while (pos < line.size() && text::CrtIsSpace(line[pos])) ++pos;
      if (pos >= line.size()) break;
      if (line[pos] == u'/') {
        size_t end = pos;
        while (end < line.size() && !text::CrtIsSpace(line[end])) ++end;
        switches.push_back(Lower(line.substr(pos, end - pos)));
        pos = end;
      } else if (line[pos] == u'"') {
        const size_t close = line.find(u'"', pos + 1);
        target = line.substr(pos + 1, close == std::u16string::npos ? std::u16string::npos : close - pos - 1);
        pos = close == std::u16string::npos ? line.size() : close + 1;
      } else {
        size_t end = pos;
        while (end < line.size() && !text::CrtIsSpace(line[end])) ++end;
        target = line.substr(pos, end - pos);
        pos = end;
      }
    }
    auto has = [&](std::u16string_view s) { return std::find(switches.begin(), switches.end(), s) != switches.end(); };
    const bool wildcard = target.find_first_of(u"*?") != std::u16string::npos;
    if ((verb == u"del" || verb == u"erase") && !target.empty() && !wildcard && !has(u"/s")) {
      DeleteOne(target, has(u"/f"));
    } else if ((verb == u"rd" || verb == u"rmdir") && !target.empty() && !wildcard) {
      if (has(u"/s") ? RemoveTree(target) : win::RemoveDirectoryW(target.c_str()) != 0) {
        Say("rd " + U8(target));
      } else {
        Problem("rd " + U8(target) + Err());
      }
    } else {
      Problem("batch line skipped (not supported here): " + U8(line));
    }
  }

  void DeleteOne(const std::u16string& path, bool force) {
    const win::DWORD attributes = win::GetFileAttributesW(path.c_str());
    if (attributes == win::INVALID_FILE_ATTRIBUTES || (attributes & win::FILE_ATTRIBUTE_DIRECTORY)) {
      Problem("del " + U8(path) + ": no such file");
      return;
    }
    if (force && (attributes & win::FILE_ATTRIBUTE_READONLY)) {
      win::SetFileAttributesW(path.c_str(), attributes & ~win::FILE_ATTRIBUTE_READONLY);
    }
    if (win::DeleteFileW(path.c_str())) {
      Say("del " + U8(path));
    } else {
      Problem("del " + U8(path) + Err());
    }
  }

  // rd /s: everything below the folder, then the folder; read-only files go too.
  static bool RemoveTree(const std::u16string& folder) {
    const win::DWORD attributes = win::GetFileAttributesW(folder.c_str());
    if (attributes == win::INVALID_FILE_ATTRIBUTES || !(attributes & win::FILE_ATTRIBUTE_DIRECTORY)) {
      win::SetLastError(win::ERROR_PATH_NOT_FOUND);
      return false;
    }
    std::vector<std::pair<std::u16string, win::DWORD>> children;
    win::WIN32_FIND_DATAW found{};
    const win::HANDLE find = win::FindFirstFileW((folder + u"\\*").c_str(), &found);
    if (find != win::INVALID_HANDLE_VALUE) {
      do {
        const std::u16string name = found.cFileName;
        if (name != u"." && name != u"..") children.emplace_back(folder + u"\\" + name, found.dwFileAttributes);
      } while (win::FindNextFileW(find, &found));
      win::FindClose(find);
    }
    bool ok = true;
    for (const auto& [path, childAttributes] : children) {
      if (childAttributes & win::FILE_ATTRIBUTE_DIRECTORY) {
        ok = RemoveTree(path) && ok;
        continue;
      }
      if (childAttributes & win::FILE_ATTRIBUTE_READONLY) {
        win::SetFileAttributesW(path.c_str(), childAttributes & ~win::FILE_ATTRIBUTE_READONLY);
      }
      ok = win::DeleteFileW(path.c_str()) && ok;
    }
    if (attributes & win::FILE_ATTRIBUTE_READONLY) {
      win::SetFileAttributesW(folder.c_str(), attributes & ~win::FILE_ATTRIBUTE_READONLY);
    }
    return win::RemoveDirectoryW(folder.c_str()) && ok;
  }

  int failures_ = 0;
};

}  // namespace

int RebootCommand(const Args& args) {
  if (args.size() != 1) {
    Fail("reboot <prefix>");
    return 2;
  }
  if (!UseMachine(args[0])) return 1;
  return Reboot().Run();
}

}  // namespace machine_tool
