// Starting programs of the machine, and what a started program learns about its start.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/error.h"
#include "platform/linux/files/host_path.h"
#include "platform/linux/machine/machine.h"
#include "platform/linux/module/image_hold.h"
#include "platform/linux/process/process_object.h"
#include "platform/linux/process/process_records.h"
#include "platform/linux/process/program.h"
#include "platform/process.h"
#include "text/codepage.h"

extern char** environ;

namespace win {
namespace {
namespace fs = std::filesystem;

bool HasFolder(std::u16string_view name) { return name.find_first_of(u"\\/:") != std::u16string_view::npos; }

bool HasExtension(std::u16string_view name) {
  const auto slash = name.find_last_of(u"\\/");
  const auto base = slash == std::u16string_view::npos ? name : name.substr(slash + 1);
  return base.find(u'.') != std::u16string_view::npos;
}

std::u16string Folder(const std::u16string& path) {
  const auto slash = path.find_last_of(u'\\');
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
}

bool IsFile(const std::u16string& windowsPath) {
  auto host = backend::ToHostPath(windowsPath);
  std::error_code ec;
  return host && fs::is_regular_file(*host, ec);
}

// The Windows path of a program named on a command line, or nullopt.
std::optional<std::u16string> FindProgram(std::u16string name) {
  if (name.empty()) return std::nullopt;
  if (!HasExtension(name)) name += u".exe";
  std::vector<std::u16string> candidates;
  if (HasFolder(name)) {
    if (auto full = backend::FullWindowsPath(name)) candidates.push_back(*full);
  } else {
    candidates.push_back(Folder(backend::ProgramWindowsPath()) + u"\\" + name);
    candidates.push_back(backend::CurrentDirectory() + u"\\" + name);
    candidates.push_back(u"C:\\Windows\\System32\\" + name);
    candidates.push_back(u"C:\\Windows\\" + name);
  }
  for (auto& candidate : candidates) {
    if (!IsFile(candidate)) continue;
    auto host = backend::ToHostPath(candidate);
    // Report the name as the disk spells it, as Windows does.
    if (auto real = backend::ToWindowsPath(*host)) return *real;
    return candidate;
  }
  return std::nullopt;
}

// The program a command line starts: the quoted first word, or the shortest prefix ending at a
// blank that names a program ("C:\Program Files\a b.exe" may be written without quotes).
std::optional<std::u16string> ProgramOfCommandLine(std::u16string_view line) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == u' ' || line[i] == u'\t')) ++i;
  line.remove_prefix(i);
  if (!line.empty() && line[0] == u'"') {
    const auto close = line.find(u'"', 1);
    return FindProgram(std::u16string(line.substr(1, close == std::u16string_view::npos ? line.npos : close - 1)));
  }
  for (std::size_t pos = 0;; ++pos) {
    pos = line.find_first_of(u" \t", pos);
    if (auto found = FindProgram(std::u16string(line.substr(0, pos)))) return found;
    if (pos == std::u16string_view::npos) return std::nullopt;
  }
}

DWORD ErrorOfExec(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return ERROR_FILE_NOT_FOUND;
    case ENOEXEC:
    case EACCES:
    case ELIBBAD: return ERROR_BAD_EXE_FORMAT;
    case E2BIG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_ACCESS_DENIED;
  }
}

bool IsLayerVariable(std::string_view entry) {
  for (const char* name : {backend::kProgramPathEnvVar, backend::kCommandLineEnvVar, backend::kShowCommandEnvVar,
                           backend::kImageFdEnvVar, backend::kMachineEnvVar}) {
    const std::string_view n(name);
    if (entry.size() > n.size() && entry.starts_with(n) && entry[n.size()] == '=') return true;
  }
  return false;
}

// The entries of an environment block, or nullopt when it is malformed (an entry without "=",
// apart from the "=C:=..." entries Windows keeps for drive folders, or one the code page cannot
// read).
std::optional<std::vector<std::string>> EnvironmentEntries(const void* block, bool unicode) {
  std::vector<std::string> entries;
  constexpr std::size_t kLimit = 32767;  // characters, as Windows limits a block
  if (unicode) {
    const auto* p = static_cast<const char16_t*>(block);
    for (std::size_t used = 0; *p;) {
      const std::u16string_view entry(p);
      used += entry.size() + 1;
      if (used > kLimit || entry.find(u'=', 1) == std::u16string_view::npos) return std::nullopt;
      entries.push_back(text::Utf16ToUtf8(entry));
      p += entry.size() + 1;
    }
  } else {
    const auto* p = static_cast<const char*>(block);
    for (std::size_t used = 0; *p;) {
      const std::string_view entry(p);
      used += entry.size() + 1;
      auto wide = text::BytesToUtf16(text::AnsiCodePage(), entry);
      if (used > kLimit || !wide || entry.find('=', 1) == std::string_view::npos) return std::nullopt;
      entries.push_back(text::Utf16ToUtf8(*wide));
      p += entry.size() + 1;
    }
  }
  return entries;
}

}  // namespace

BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, const SECURITY_ATTRIBUTES*, const SECURITY_ATTRIBUTES*,
                    BOOL, DWORD creationFlags, void* environment, LPCWSTR currentDirectory,
                    const STARTUPINFOW* startupInfo, PROCESS_INFORMATION* processInformation) {
  const bool hasApp = applicationName && *applicationName;
  const bool hasLine = commandLine && *commandLine;
  std::optional<std::vector<std::string>> givenEnvironment;
  if (environment) givenEnvironment = EnvironmentEntries(environment, creationFlags & CREATE_UNICODE_ENVIRONMENT);
  if ((!hasApp && !hasLine) || (environment && !givenEnvironment) || !processInformation) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  backend::Machine* machine = backend::Machine::Current();
  if (!machine) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  backend::ReapEndedChildren();
  const std::u16string line = hasLine ? std::u16string(commandLine) : std::u16string(applicationName);
  std::optional<std::u16string> program;
  if (hasApp) {
    program = backend::FullWindowsPath(applicationName);
    if (program && !IsFile(*program)) program.reset();
  } else {
    program = ProgramOfCommandLine(line);
  }
  if (!program) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  const auto host = backend::ToHostPath(*program);
  const std::u16string cwd =
      currentDirectory && *currentDirectory ? std::u16string(currentDirectory) : backend::CurrentDirectory();
  const auto hostCwd = backend::ToHostPath(cwd);
  std::error_code ec;
  if (!hostCwd || !fs::is_directory(*hostCwd, ec)) {
    SetLastError(ERROR_DIRECTORY);
    return FALSE;
  }

  // Everything the child needs is made before fork: after it only async-signal-safe calls.
  std::vector<std::string> args;
  for (const auto& arg : CommandLineToArgvW(line)) args.push_back(text::Utf16ToUtf8(arg));
  if (args.empty()) args.push_back(text::Utf16ToUtf8(*program));
  DWORD holdError = ERROR_SUCCESS;
  auto hold = backend::HoldImageLock(*host, &holdError);
  if (!hold) {
    SetLastError(holdError);
    return FALSE;
  }
  std::vector<std::string> env;
  if (givenEnvironment) {
    for (auto& entry : *givenEnvironment)
      if (!IsLayerVariable(entry)) env.push_back(std::move(entry));
  } else {
    for (char** e = environ; e && *e; ++e)
      if (!IsLayerVariable(*e)) env.emplace_back(*e);
  }
  env.push_back(std::string(backend::kMachineEnvVar) + "=" + machine->Root().string());
  env.push_back(std::string(backend::kProgramPathEnvVar) + "=" + text::Utf16ToUtf8(*program));
  env.push_back(std::string(backend::kCommandLineEnvVar) + "=" + text::Utf16ToUtf8(line));
  env.push_back(std::string(backend::kImageFdEnvVar) + "=" + std::to_string(hold->fd()));
  if (startupInfo && (startupInfo->dwFlags & STARTF_USESHOWWINDOW))
    env.push_back(std::string(backend::kShowCommandEnvVar) + "=" + std::to_string(startupInfo->wShowWindow));
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // This program's own image descriptor, inherited from its launcher, is not the child's.
  int ownImageFd = -1;
  if (const char* own = std::getenv(backend::kImageFdEnvVar); own && backend::StartedThroughLayer())
    ownImageFd = std::atoi(own);
  const std::string hostProgram = host->string(), hostDir = hostCwd->string();

  // The child waits on goPipe until its record is written, so that nothing it does (such as
  // recording its own exit code) can come before the record; errorPipe reports a failed exec.
  int errorPipe[2], goPipe[2];
  if (pipe2(errorPipe, O_CLOEXEC) != 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  if (pipe2(goPipe, O_CLOEXEC) != 0) {
    close(errorPipe[0]);
    close(errorPipe[1]);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  std::fflush(nullptr);  // a child that fails to start must not write our buffered output again
  const pid_t pid = fork();
  if (pid == 0) {
    close(errorPipe[0]);
    close(goPipe[1]);
    char go;
    while (read(goPipe[0], &go, 1) < 0 && errno == EINTR) {
    }
    int error = 0;
    if (chdir(hostDir.c_str()) != 0) error = errno;
    if (!error && ownImageFd >= 0 && ownImageFd != hold->fd()) close(ownImageFd);
    if (!error && fcntl(hold->fd(), F_SETFD, 0) != 0) error = errno;  // the child keeps its image marked
    if (!error) {
      execve(hostProgram.c_str(), argv.data(), envp.data());
      error = errno;
    }
    [[maybe_unused]] auto n = write(errorPipe[1], &error, sizeof error);
    _exit(127);
  }
  close(errorPipe[1]);
  close(goPipe[0]);
  if (pid < 0) {
    close(goPipe[1]);
    close(errorPipe[0]);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  const DWORD childPid = static_cast<DWORD>(pid);
  backend::RememberChild(childPid);
  backend::WriteProcessRecord(childPid, {backend::ProcessStartTime(childPid).value_or(0), static_cast<DWORD>(getpid()),
                                         *program, std::nullopt});
  close(goPipe[1]);
  int childError = 0;
  ssize_t got;
  do {
    got = read(errorPipe[0], &childError, sizeof childError);
  } while (got < 0 && errno == EINTR);
  close(errorPipe[0]);
  if (got == static_cast<ssize_t>(sizeof childError)) {
    waitpid(pid, nullptr, 0);
    SetLastError(ErrorOfExec(childError));
    return FALSE;
  }

  const int pidfd = backend::OpenPidFd(childPid);
  auto object = std::make_shared<backend::ProcessObject>(childPid, pidfd, PROCESS_ALL_ACCESS, true);
  processInformation->hProcess = backend::InsertObject(object);
  processInformation->hThread = backend::InsertObject(object);
  processInformation->dwProcessId = childPid;
  processInformation->dwThreadId = childPid;  // a process's first thread has the process's id
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

LPWSTR GetCommandLineW() {
  static std::u16string line = [] {
    if (const char* given = std::getenv(backend::kCommandLineEnvVar); given && backend::StartedThroughLayer())
      return text::Utf8ToUtf16(given);
    // Started from outside: rebuild the line from the arguments, with the program's own path.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::u16string out = u"\"" + backend::ProgramWindowsPath() + u"\"";
    std::size_t start = all.find('\0');
    while (start != std::string::npos && start + 1 < all.size()) {
      const std::size_t end = all.find('\0', start + 1);
      out += u" " + QuoteCommandLineArgument(text::Utf8ToUtf16(all.substr(start + 1, end - start - 1)));
      start = end;
    }
    return out;
  }();
  return line.data();
}

void GetStartupInfoW(STARTUPINFOW* info) {
  if (!info) return;
  *info = STARTUPINFOW{};
  info->cb = sizeof *info;
  const char* show = std::getenv(backend::kShowCommandEnvVar);
  if (show && backend::StartedThroughLayer()) {
    info->dwFlags = STARTF_USESHOWWINDOW;
    info->wShowWindow = static_cast<WORD>(std::atoi(show));
  }
}

}  // namespace win
