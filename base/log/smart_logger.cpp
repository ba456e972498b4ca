#include "base/log/smart_logger.h"

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/path.h"
#include "text/codepage.h"
#include "text/format.h"

namespace {

// The file is in code page 936 with CR LF line ends and no byte-order mark.
std::string Encode(const std::u16string& text) {
  std::u16string crlf;
  crlf.reserve(text.size() + text.size() / 16);
  for (char16_t c : text) {
    if (c == u'\n') crlf += u'\r';
    crlf += c;
  }
  auto bytes = text::Utf16ToBytes(text::kCodePageGbk, crlf);
  return bytes ? std::move(*bytes) : std::string();
}

bool IsFolder(const std::u16string& path) {
  const win::DWORD attributes = win::GetFileAttributesW(path.c_str());
  return attributes != win::INVALID_FILE_ATTRIBUTES && (attributes & win::FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

CSmartLogger::CSmartLogger() : clock_(&win::GetLocalTime) {}

CSmartLogger::~CSmartLogger() = default;

void CSmartLogger::SetClock(Clock clock) {
  _BaseModule::CAutoLocker hold(&lock_);
  clock_ = clock != nullptr ? clock : &win::GetLocalTime;
}

std::u16string CSmartLogger::TimeStamp() {
  win::SYSTEMTIME now{};
  clock_(&now);
  return text::FormatW(u"%04d-%02d-%02d %02d:%02d:%02d ", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                       now.wSecond);
}

void CSmartLogger::SetLogPath(std::u16string_view path) {
  _BaseModule::CAutoLocker hold(&lock_);
  path_ = path;
  if (path_.empty()) return;
  long long size = 0;
  // Full sharing: an exclusive open only to read the size would make a process appending to the
  // same log at that moment lose its lines.
  win::UniqueHandle file(win::CreateFileW(path_.c_str(), win::GENERIC_READ,
                                          win::FILE_SHARE_READ | win::FILE_SHARE_WRITE | win::FILE_SHARE_DELETE,
                                          nullptr, win::OPEN_EXISTING, win::FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file) {
    win::LARGE_INTEGER li{};
    if (win::GetFileSizeEx(file.get(), &li)) size = li.QuadPart;
  }
  file.reset();
  if (size > kMaxFileSize) win::DeleteFileW(path_.c_str());
}

std::size_t CSmartLogger::AddLine(std::u16string_view text) {
  _BaseModule::CAutoLocker hold(&lock_);
  std::u16string line = TimeStamp();
  line += text;
  if (!text.empty() && text.back() != u'\n') line += u'\n';
  pending_.push_back(std::move(line));
  if (pending_.size() > kMaxPending) Flush();
  return pending_.size();
}

bool CSmartLogger::Flush() {
  _BaseModule::CAutoLocker hold(&lock_);
  if (path_.empty()) return false;

  std::u16string folder = path_;
  folder.resize(std::max<std::size_t>(folder.size(), win::MAX_PATH) + 1);
  win::PathRemoveFileSpecW(folder.data());
  folder.resize(std::char_traits<char16_t>::length(folder.c_str()));
  if (!folder.empty() && !IsFolder(folder)) win::SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);

  bool opened = false;
  if (folder.empty() || IsFolder(folder)) {
    const std::u16string stamp = TimeStamp();
    win::UniqueHandle file(win::CreateFileW(path_.c_str(), win::FILE_APPEND_DATA,
                                            win::FILE_SHARE_READ | win::FILE_SHARE_WRITE, nullptr, win::OPEN_ALWAYS,
                                            win::FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file) {
      opened = true;
      std::u16string text;
      if (banner_) {
        text = text::FormatW(u"\r\n================== Start Log:%s ==================\n", stamp);
        banner_ = false;
      }
      for (const std::u16string& line : pending_) text += line;
      // One write for the whole batch: appends of other processes land before or after it,
      // never inside a line.
      const std::string bytes = Encode(text);
      win::DWORD written = 0;
      if (!bytes.empty())
        win::WriteFile(file.get(), bytes.data(), static_cast<win::DWORD>(bytes.size()), &written, nullptr);
    }
  }
  pending_.clear();
  return opened;
}

void CSmartLogger::ClearPending() {
  _BaseModule::CAutoLocker hold(&lock_);
  pending_.clear();
}

CSmartLogger& TheLogger() {
  static CSmartLogger* logger = new CSmartLogger;
  return *logger;
}

bool SetLogPathInTempFolder() {
  char16_t folder[win::MAX_PATH] = {};
  const win::DWORD length = win::GetTempPathW(win::MAX_PATH, folder);
  if (length == 0 || length >= win::MAX_PATH) return false;
  char16_t path[win::MAX_PATH] = {};
  if (win::PathCombineW(path, folder, kLogFileName) == nullptr) return false;
  TheLogger().SetLogPath(path);
  return true;
}
