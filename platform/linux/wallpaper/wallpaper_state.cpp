#include "platform/linux/wallpaper/wallpaper_state.h"

#include <cjson/cJSON.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/files.h"
#include "platform/linux/machine/machine.h"
#include "platform/registry.h"
#include "platform/shell_folders.h"
#include "platform/wallpaper.h"
#include "text/codepage.h"
#include "text/crt.h"

namespace win::backend::wallpaper {
namespace fs = std::filesystem;
namespace {

constexpr const char16_t* kDesktopKey = u"Control Panel\\Desktop";

struct JsonDeleter {
  void operator()(cJSON* j) const { cJSON_Delete(j); }
};

fs::path StateFile() { return Machine::Current()->RunDir() / "wallpaper.json"; }
fs::path JournalFile() { return Machine::Current()->RunDir() / "wallpaper.journal"; }

// Serialises the read-modify-write of the state among the machine's processes.
class StateLock {
 public:
  StateLock() {
    std::error_code ec;
    fs::create_directories(Machine::Current()->RunDir(), ec);
    fd_ = ::open((Machine::Current()->RunDir() / "wallpaper.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~StateLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  StateLock(const StateLock&) = delete;
  StateLock& operator=(const StateLock&) = delete;

 private:
  int fd_ = -1;
};

struct State {
  std::optional<std::u16string> session;  // none: not yet read from the registry
  std::u16string lastApplied;
};

State Load() {
  State state;
  std::ifstream in(StateFile(), std::ios::binary);
  if (!in) return state;
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::unique_ptr<cJSON, JsonDeleter> root(cJSON_Parse(buffer.str().c_str()));
  if (!root) return state;  // a damaged state is read as a fresh logon
  if (const cJSON* s = cJSON_GetObjectItemCaseSensitive(root.get(), "session"); cJSON_IsString(s))
    state.session = text::Utf8ToUtf16(s->valuestring);
  if (const cJSON* l = cJSON_GetObjectItemCaseSensitive(root.get(), "lastApplied"); cJSON_IsString(l))
    state.lastApplied = text::Utf8ToUtf16(l->valuestring);
  return state;
}

void Store(const State& state) {
  std::unique_ptr<cJSON, JsonDeleter> root(cJSON_CreateObject());
  if (state.session) cJSON_AddStringToObject(root.get(), "session", text::Utf16ToUtf8(*state.session).c_str());
  cJSON_AddStringToObject(root.get(), "lastApplied", text::Utf16ToUtf8(state.lastApplied).c_str());
  std::unique_ptr<char, decltype(&cJSON_free)> printed(cJSON_Print(root.get()), &cJSON_free);
  if (!printed) return;
  const fs::path temporary = StateFile().string() + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << printed.get() << "\n";
  }
  std::error_code ec;
  fs::rename(temporary, StateFile(), ec);
}

std::u16string ReadString(HKEY key, const char16_t* name) {
  WCHAR buffer[MAX_PATH + 1] = {};
  DWORD type = 0, size = sizeof(buffer) - sizeof(WCHAR);
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ))
    return u"";
  return std::u16string(buffer);
}

void WriteString(HKEY key, const char16_t* name, const std::u16string& value) {
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR)));
}

// WallpaperStyle and TileWallpaper as Windows writes them for each style.
struct StyleValues {
  DWORD style;
  const char16_t* wallpaperStyle;
  const char16_t* tile;
};
constexpr StyleValues kStyles[] = {
    {WPSTYLE_CENTER, u"0", u"0"},     {WPSTYLE_TILE, u"0", u"1"},       {WPSTYLE_STRETCH, u"2", u"0"},
    {WPSTYLE_KEEPASPECT, u"6", u"0"}, {WPSTYLE_CROPTOFIT, u"10", u"0"}, {WPSTYLE_SPAN, u"22", u"0"},
};

// Windows 10 keeps a copy of the picture it shows: TranscodedWallpaper, and one file in CachedFiles.
void WriteTranscodedCopy(const std::u16string& path, DWORD style) {
  const auto& config = Machine::Current()->Config();
  if (config.versionMajor < 10 || path.empty() || GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return;
  WCHAR appData[MAX_PATH];
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, appData))) return;
  const std::u16string themes = std::u16string(appData) + u"\\Microsoft\\Windows\\Themes";
  const std::u16string cached = themes + u"\\CachedFiles";
  SHCreateDirectoryExW(nullptr, cached.c_str(), nullptr);
  CopyFileW(path.c_str(), (themes + u"\\TranscodedWallpaper").c_str(), FALSE);
  WIN32_FIND_DATAW found;
  const HANDLE find = FindFirstFileW((cached + u"\\*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        DeleteFileW((cached + u"\\" + found.cFileName).c_str());
    } while (FindNextFileW(find, &found));
    FindClose(find);
  }
  const std::u16string name =
      text::Utf8ToUtf16("CachedImage_" + std::to_string(config.screenWidth) + "_" +
                        std::to_string(config.screenHeight) + "_POS" + std::to_string(style) + ".jpg");
  CopyFileW(path.c_str(), (cached + u"\\" + name).c_str(), FALSE);
}

}  // namespace

RegistryWallpaper ReadRegistry() {
  RegistryWallpaper result;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kDesktopKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return result;
  result.path = ReadString(key, u"Wallpaper");
  const std::u16string style = ReadString(key, u"WallpaperStyle");
  const std::u16string tile = ReadString(key, u"TileWallpaper");
  RegCloseKey(key);
  for (const auto& s : kStyles)
    if (style == s.wallpaperStyle) result.style = s.style;
  if (style == u"0" && tile == u"1") result.style = WPSTYLE_TILE;
  return result;
}

std::u16string SessionWallpaper() {
  if (Machine::Current() == nullptr) return u"";
  StateLock lock;
  const State state = Load();
  return state.session ? *state.session : ReadRegistry().path;
}

std::u16string LastApplied() {
  if (Machine::Current() == nullptr) return u"";
  StateLock lock;
  return Load().lastApplied;
}

void Apply(const Change& change) {
  if (Machine::Current() == nullptr) return;
  const DWORD style = change.style ? *change.style : ReadRegistry().style;
  {
    StateLock lock;
    State state = Load();
    state.session = change.path;
    if (change.lastApplied) state.lastApplied = change.path;
    Store(state);
    std::ofstream journal(JournalFile(), std::ios::binary | std::ios::app);
    char flags[16];
    std::snprintf(flags, sizeof flags, "0x%X", change.flags);
    journal << change.source << "\t" << text::Utf16ToUtf8(change.path) << "\tstyle=" << style << "\tflags=" << flags
            << "\n";
  }
  if (change.save) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kDesktopKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) ==
        ERROR_SUCCESS) {
      WriteString(key, u"Wallpaper", change.path);
      for (const auto& s : kStyles)
        if (s.style == style) {
          WriteString(key, u"WallpaperStyle", s.wallpaperStyle);
          WriteString(key, u"TileWallpaper", s.tile);
        }
      RegCloseKey(key);
    }
  }
  WriteTranscodedCopy(change.path, style);
}

void ResetSessionFromRegistry() {
  if (Machine::Current() == nullptr) return;
  const std::u16string registry = ReadRegistry().path;
  StateLock lock;
  State state = Load();
  state.session = registry;
  Store(state);
}

std::vector<std::string> Journal() {
  std::vector<std::string> lines;
  if (Machine::Current() == nullptr) return lines;
  std::ifstream in(JournalFile(), std::ios::binary);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace win::backend::wallpaper
