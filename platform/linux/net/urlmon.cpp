// URLDownloadToCacheFileW and URLDownloadToFileW over libcurl.
#include <curl/curl.h>

#include <memory>
#include <random>
#include <string>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/linux/machine/machine.h"
#include "platform/linux/net/machine_route.h"
#include "platform/urlmon.h"
#include "text/codepage.h"

namespace win {
namespace {

constexpr long kConnectTimeoutMs = 15000;
constexpr long kTotalTimeoutMs = 60000;
constexpr size_t kBodyLimit = 64u << 20;  // a hostile server cannot fill memory or the disk
constexpr int kRedirectLimit = 10;
constexpr const char* kUserAgent = "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 10.0; Trident/7.0)";

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};

struct Download {
  std::string body;
  bool tooLarge = false;
  std::string finalUrl;
};

size_t Collect(char* data, size_t size, size_t count, void* user) {
  auto* download = static_cast<Download*>(user);
  const size_t bytes = size * count;
  if (download->body.size() + bytes > kBodyLimit) {
    download->tooLarge = true;
    return 0;
  }
  download->body.append(data, bytes);
  return bytes;
}

HRESULT FromCurl(CURLcode code) {
  switch (code) {
    case CURLE_OK: return S_OK;
    case CURLE_UNSUPPORTED_PROTOCOL: return INET_E_UNKNOWN_PROTOCOL;
    case CURLE_URL_MALFORMAT: return INET_E_INVALID_URL;
    case CURLE_COULDNT_RESOLVE_HOST: return INET_E_RESOURCE_NOT_FOUND;
    case CURLE_COULDNT_CONNECT: return INET_E_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT: return INET_E_CONNECTION_TIMEOUT;
    case CURLE_OUT_OF_MEMORY: return E_OUTOFMEMORY;
    default: return INET_E_DOWNLOAD_FAILURE;
  }
}

HRESULT FromStatus(long status) {
  if (status >= 200 && status < 300) return S_OK;
  if (status == 404 || status == 410) return INET_E_RESOURCE_NOT_FOUND;
  return INET_E_DOWNLOAD_FAILURE;
}

// GET `url` (already escaped), following redirects, each hop routed through the machine.
HRESULT Fetch(std::string url, Download& download) {
  backend::net::InitCurl();
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return E_OUTOFMEMORY;
  for (int hop = 0; hop <= kRedirectLimit; ++hop) {
    backend::net::MachineRoute route;
    std::string why;
    if (!route.Apply(easy.get(), url, why)) {
      const auto target = backend::net::ParseUrl(url);
      return target ? INET_E_UNKNOWN_PROTOCOL : INET_E_INVALID_URL;
    }
    download.body.clear();
    curl_easy_setopt(easy.get(), CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &download);
    curl_easy_setopt(easy.get(), CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    curl_easy_setopt(easy.get(), CURLOPT_TIMEOUT_MS, kTotalTimeoutMs);
    curl_easy_setopt(easy.get(), CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(easy.get(), CURLOPT_FOLLOWLOCATION, 0L);
    const CURLcode code = curl_easy_perform(easy.get());
    if (download.tooLarge) return INET_E_DOWNLOAD_FAILURE;
    if (code != CURLE_OK) return FromCurl(code);
    long status = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
    char* location = nullptr;
    if (status >= 300 && status < 400 && curl_easy_getinfo(easy.get(), CURLINFO_REDIRECT_URL, &location) == CURLE_OK &&
        location) {
      url = location;
      continue;
    }
    download.finalUrl = url;
    return FromStatus(status);
  }
  return INET_E_DOWNLOAD_FAILURE;
}

HRESULT FetchW(LPCWSTR url, Download& download) {
  if (!url) return E_INVALIDARG;
  if (!*url) return INET_E_INVALID_URL;
  return Fetch(backend::net::EscapeUrlText(url), download);
}

// Creates or replaces `path` with `body`; on failure nothing is left.
HRESULT WriteBody(const std::u16string& path, const std::string& body) {
  UniqueHandle file(
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return HRESULT_FROM_WIN32(GetLastError());
  DWORD written = 0;
  const bool ok =
      body.empty() || (WriteFile(file.get(), body.data(), static_cast<DWORD>(body.size()), &written, nullptr) &&
                       written == body.size());
  const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
  file.reset();
  if (!ok) {
    DeleteFileW(path.c_str());
    return HRESULT_FROM_WIN32(error ? error : ERROR_WRITE_FAULT);
  }
  return S_OK;
}

// The last path segment of a URL as a Windows file name: "index" when empty, characters
// Windows forbids replaced.
std::pair<std::u16string, std::u16string> CacheName(const std::string& url) {
  std::string path = url;
  if (const auto end = path.find_first_of("?#"); end != std::string::npos) path.resize(end);
  if (const auto scheme = path.find("://"); scheme != std::string::npos) {
    const auto slash = path.find('/', scheme + 3);
    path = slash == std::string::npos ? "" : path.substr(slash);
  }
  std::string name = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
  for (char& c : name) {
    if (std::string_view("\\/:*?\"<>|%").find(c) != std::string_view::npos || static_cast<unsigned char>(c) < 0x20) {
      c = '_';
    }
  }
  if (name.empty()) name = "index";
  if (name.size() > 100) name.resize(100);
  std::string ext;
  if (const auto dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) {
    ext = name.substr(dot);
    name.resize(dot);
  }
  return {text::Utf8ToUtf16(name), text::Utf8ToUtf16(ext)};
}

// "C:\Users\<user>\AppData\Local\Microsoft\Windows\INetCache\IE\<8 characters>", created.
std::u16string CacheFolder() {
  const backend::Machine* machine = backend::Machine::Current();
  if (!machine) return {};
  const std::u16string root = u"C:\\Users\\" + text::Utf8ToUtf16(machine->Config().userName) +
                              u"\\AppData\\Local\\Microsoft\\Windows\\INetCache\\IE";
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((root + u"\\*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    std::u16string existing;
    do {
      const std::u16string name = found.cFileName;
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != u"." && name != u"..") existing = name;
    } while (existing.empty() && FindNextFileW(find, &found));
    FindClose(find);
    if (!existing.empty()) return root + u"\\" + existing;
  }
  static const char16_t kAlphabet[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device seed;
  std::mt19937 random(seed());
  std::u16string folder = root + u"\\";
  for (int i = 0; i < 8; ++i) folder += kAlphabet[random() % 36];
  const int created = SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
  if (created != ERROR_SUCCESS && created != ERROR_ALREADY_EXISTS) return {};
  return folder;
}

}  // namespace

HRESULT URLDownloadToCacheFileW(IUnknown*, LPCWSTR url, LPWSTR fileName, DWORD fileNameChars, DWORD,
                                IBindStatusCallback*) {
  if (!fileName || fileNameChars == 0) return E_INVALIDARG;
  Download download;
  if (HRESULT hr = FetchW(url, download); FAILED(hr)) return hr;
  const std::u16string folder = CacheFolder();
  if (folder.empty()) return INET_E_CANNOT_LOAD_DATA;
  const auto [name, ext] = CacheName(download.finalUrl);
  std::u16string path;
  for (int n = 1;; ++n) {
    path = folder + u"\\" + name + u"[" + text::Utf8ToUtf16(std::to_string(n)) + u"]" + ext;
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) break;
    if (n == 9999) return INET_E_CANNOT_LOAD_DATA;
  }
  if (path.size() + 1 > fileNameChars) return E_OUTOFMEMORY;
  if (HRESULT hr = WriteBody(path, download.body); FAILED(hr)) return hr;
  path.copy(fileName, path.size());
  fileName[path.size()] = 0;
  return S_OK;
}

HRESULT URLDownloadToFileW(IUnknown*, LPCWSTR url, LPCWSTR fileName, DWORD, IBindStatusCallback*) {
  if (!fileName || !*fileName) return E_INVALIDARG;
  Download download;
  if (HRESULT hr = FetchW(url, download); FAILED(hr)) return hr;
  return WriteBody(fileName, download.body);
}

}  // namespace win
