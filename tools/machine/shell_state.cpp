// machine links / machine tasks, and the shell's state in snapshots.
#include "tools/machine/shell_state.h"

#include <cstdio>

#include "platform/com.h"
#include "platform/files.h"
#include "platform/linux/machine/machine.h"
#include "platform/linux/tasks/task_store.h"
#include "platform/linux/wallpaper/wallpaper_state.h"
#include "platform/shell_link.h"
#include "text/codepage.h"
#include "text/crt.h"
#include "tools/machine/tool.h"

namespace machine_tool {
namespace {

using HRESULT = win::HRESULT;

std::string U8(const std::u16string& s) { return text::Utf16ToUtf8(s); }

// Tabs and line ends would split a snapshot field.
std::string Clean(std::string s) {
  for (char& c : s)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return s;
}

struct LinkInfo {
  std::u16string target, arguments, workingDir, icon;
  int iconIndex = 0;
};

// Read through the shell link object, as any program of the machine would.
bool ReadLink(const std::u16string& path, LinkInfo& info, std::string& error) {
  win::IPersistFile* file = nullptr;
  HRESULT hr = win::CoCreateInstance(win::CLSID_ShellLink, nullptr, win::CLSCTX_INPROC_SERVER, win::IID_IPersistFile,
                                     reinterpret_cast<void**>(&file));
  if (win::SUCCEEDED(hr)) hr = file->Load(path.c_str(), win::STGM_READ);
  win::IShellLinkW* link = nullptr;
  if (win::SUCCEEDED(hr)) hr = file->QueryInterface(win::IID_IShellLinkW, reinterpret_cast<void**>(&link));
  if (file) file->Release();
  if (win::FAILED(hr)) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    error = text;
    return false;
  }
  win::WCHAR buffer[32768];
  link->GetPath(buffer, 32768, nullptr, 0);
  info.target = buffer;
  link->GetArguments(buffer, 32768);
  info.arguments = buffer;
  link->GetWorkingDirectory(buffer, 32768);
  info.workingDir = buffer;
  link->GetIconLocation(buffer, 32768, &info.iconIndex);
  info.icon = buffer;
  link->Release();
  return true;
}

bool IsLink(const std::u16string& path) {
  return path.size() > 4 && text::EqualsNoCase(std::u16string_view(path).substr(path.size() - 4), u".lnk");
}

void FindLinks(const std::u16string& folder, std::vector<std::u16string>& links) {
  win::WIN32_FIND_DATAW found{};
  const win::HANDLE find = win::FindFirstFileW((folder + u"\\*").c_str(), &found);
  if (find == win::INVALID_HANDLE_VALUE) return;
  std::vector<std::u16string> folders;
  do {
    const std::u16string name = found.cFileName;
    if (name == u"." || name == u"..") continue;
    const std::u16string path = folder + u"\\" + name;
    if (found.dwFileAttributes & win::FILE_ATTRIBUTE_DIRECTORY)
      folders.push_back(path);
    else if (IsLink(path))
      links.push_back(path);
  } while (win::FindNextFileW(find, &found));
  win::FindClose(find);
  for (const auto& f : folders) FindLinks(f, links);
}

struct ComScope {
  ComScope() { win::CoInitializeEx(nullptr, win::COINIT_MULTITHREADED); }
  ~ComScope() { win::CoUninitialize(); }
};

}  // namespace

void AddLinkLine(const std::u16string& path, std::vector<std::string>& lines) {
  if (!IsLink(path)) return;
  ComScope com;
  LinkInfo info;
  std::string error;
  if (!ReadLink(path, info, error)) {
    lines.push_back("link\t" + Clean(U8(path)) + "\tdamaged " + error);
    return;
  }
  lines.push_back("link\t" + Clean(U8(path)) + "\ttarget=" + Clean(U8(info.target)) +
                  "\targs=" + Clean(U8(info.arguments)) + "\tdir=" + Clean(U8(info.workingDir)) +
                  "\ticon=" + Clean(U8(info.icon)) + "," + std::to_string(info.iconIndex));
}

void AddShellState(std::vector<std::string>& lines) {
  for (const auto& task : win::backend::tasks::ListTasks())
    lines.push_back("task\t" + Clean(U8(task.path)) + "\t" + Clean(task.summary));
  namespace wp = win::backend::wallpaper;
  const auto registry = wp::ReadRegistry();
  lines.push_back("wallpaper\tsession\t" + Clean(U8(wp::SessionWallpaper())));
  lines.push_back("wallpaper\tregistry\t" + Clean(U8(registry.path)) + "\tstyle=" + std::to_string(registry.style));
  lines.push_back("wallpaper\tlastApplied\t" + Clean(U8(wp::LastApplied())));
  const auto journal = wp::Journal();
  for (std::size_t i = 0; i < journal.size(); ++i) {
    char index[32];
    std::snprintf(index, sizeof index, "%06zu", i);
    lines.push_back("wallpaper-journal\t" + std::string(index) + "\t" + Clean(journal[i]));
  }
}

int LinksCommand(const Args& args) {
  if (args.size() > 1) {
    Fail("links [<windows-folder>]");
    return 2;
  }
  if (!HaveMachine()) return 1;
  std::vector<std::u16string> links;
  if (args.empty()) {
    for (char16_t drive : {u'C', u'D'}) FindLinks(std::u16string(1, drive) + u":", links);
  } else {
    FindLinks(text::Utf8ToUtf16(args[0]), links);
  }
  ComScope com;
  int damaged = 0;
  for (const auto& path : links) {
    LinkInfo info;
    std::string error;
    if (!ReadLink(path, info, error)) {
      std::printf("%s\n  damaged: cannot be read (%s)\n", U8(path).c_str(), error.c_str());
      ++damaged;
      continue;
    }
    std::printf("%s\n  target: %s\n  arguments: %s\n  working folder: %s\n  icon: %s,%d\n", U8(path).c_str(),
                U8(info.target).c_str(), U8(info.arguments).c_str(), U8(info.workingDir).c_str(), U8(info.icon).c_str(),
                info.iconIndex);
  }
  return damaged ? 1 : 0;
}

int TasksCommand(const Args& args) {
  if (!args.empty()) {
    Fail("tasks");
    return 2;
  }
  if (!HaveMachine()) return 1;
  int damaged = 0;
  for (const auto& task : win::backend::tasks::ListTasks()) {
    std::printf("%s\n  %s\n", U8(task.path).c_str(), task.summary.c_str());
    if (!task.valid) ++damaged;
  }
  return damaged ? 1 : 0;
}

}  // namespace machine_tool
