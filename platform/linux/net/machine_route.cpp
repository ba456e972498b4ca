#include "platform/linux/net/machine_route.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/linux/machine/machine.h"
#include "text/codepage.h"

namespace win::backend::net {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

bool IsLoopback(const std::string& address) {
  return address.starts_with("127.") || address == "::1" || SameIgnoringCase(address, "localhost");
}

bool IsHex(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

std::string Bracketed(const std::string& address) {
  return address.find(':') != std::string::npos ? "[" + address + "]" : address;
}

}  // namespace

void InitCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::optional<std::string> LookupHostsFile(const std::filesystem::path& hostsFile, std::string_view host) {
  std::ifstream in(hostsFile);
  std::string line;
  while (std::getline(in, line)) {
    if (const auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream fields(line);
    std::string address, name;
    if (!(fields >> address)) continue;
    while (fields >> name) {
      if (SameIgnoringCase(name, host)) return address;
    }
  }
  return std::nullopt;
}

std::optional<UrlTarget> ParseUrl(const std::string& url) {
  CURLU* handle = curl_url();
  if (!handle) return std::nullopt;
  std::optional<UrlTarget> result;
  char* scheme = nullptr;
  char* host = nullptr;
  char* port = nullptr;
  if (curl_url_set(handle, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
      curl_url_get(handle, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      curl_url_get(handle, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
      curl_url_get(handle, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
    UrlTarget target;
    for (const char* c = scheme; *c; ++c) target.scheme += Lower(*c);
    target.host = host;
    if (target.host.size() > 2 && target.host.front() == '[' && target.host.back() == ']') {
      target.host = target.host.substr(1, target.host.size() - 2);
    }
    target.port = static_cast<unsigned>(std::strtoul(port, nullptr, 10));
    if (!target.host.empty()) result = target;
  }
  curl_free(scheme);
  curl_free(host);
  curl_free(port);
  curl_url_cleanup(handle);
  return result;
}

MachineRoute::~MachineRoute() { curl_slist_free_all(connectTo_); }

MachineNetwork MachineNetwork::OfCurrentMachine() {
  MachineNetwork network;
  if (const Machine* machine = Machine::Current()) {
    network.hostsFile = machine->DriveDir(u'c') / "Windows" / "System32" / "drivers" / "etc" / "hosts";
    network.loopbackPorts = machine->Config().loopbackPorts;
  }
  return network;
}

MachineNetwork MachineNetwork::OfProcess() {
  namespace fs = std::filesystem;
  fs::path root;
  if (const char* env = std::getenv(kMachineEnvVar); env && *env) {
    root = env;
  } else {
    std::error_code ec;
    for (fs::path dir = fs::read_symlink("/proc/self/exe", ec).parent_path(); !ec && !dir.empty();
         dir = dir.parent_path()) {
      if (fs::exists(dir / "machine.json", ec)) {
        root = dir;
        break;
      }
      if (dir == dir.parent_path()) break;
    }
  }
  MachineNetwork network;
  if (root.empty()) return network;
  network.hostsFile = root / "drive_c" / "Windows" / "System32" / "drivers" / "etc" / "hosts";
  std::string error;
  if (auto config = ReadMachineConfig(root / "machine.json", error)) network.loopbackPorts = config->loopbackPorts;
  return network;
}

bool MachineRoute::Apply(CURL* easy, const std::string& url, const MachineNetwork& network, std::string& error) {
  InitCurl();
  const auto target = ParseUrl(url);
  if (!target) {
    error = "not a URL: " + url;
    return false;
  }
  if (target->scheme != "http" && target->scheme != "https") {
    error = "unsupported scheme: " + target->scheme;
    return false;
  }
  std::string address = target->host;
  unsigned port = target->port;
  if (!network.hostsFile.empty()) {
    if (auto mapped = LookupHostsFile(network.hostsFile, target->host)) address = *mapped;
  }
  if (IsLoopback(address)) {
    if (auto it = network.loopbackPorts.find(static_cast<std::uint16_t>(port)); it != network.loopbackPorts.end()) {
      port = it->second;
    }
  }
  curl_slist_free_all(connectTo_);
  connectTo_ = nullptr;
  if (address != target->host || port != target->port) {
    const std::string entry = Bracketed(target->host) + ":" + std::to_string(target->port) + ":" + Bracketed(address) +
                              ":" + std::to_string(port);
    connectTo_ = curl_slist_append(nullptr, entry.c_str());
    if (!connectTo_) {
      error = "out of memory";
      return false;
    }
  }
  destination_ = Bracketed(address) + ":" + std::to_string(port);
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_CONNECT_TO, connectTo_);
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, nullptr);
  return true;
}

std::string EscapeUrlText(std::u16string_view url) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  auto escapeBytes = [&out](std::string_view bytes) {
    for (unsigned char b : bytes) {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  };
  for (size_t i = 0; i < url.size(); ++i) {
    const char16_t c = url[i];
    if (c == u'%') {
      if (i + 2 < url.size() && IsHex(url[i + 1]) && IsHex(url[i + 2])) {
        out += '%';
      } else {
        out += "%25";
      }
    } else if (c <= 0x20 || c == 0x7F) {
      escapeBytes(std::string(1, static_cast<char>(c)));
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      size_t length = 1;
      if (c >= 0xD800 && c < 0xDC00 && i + 1 < url.size() && url[i + 1] >= 0xDC00 && url[i + 1] < 0xE000) length = 2;
      escapeBytes(text::Utf16ToUtf8(url.substr(i, length)));
      i += length - 1;
    }
  }
  return out;
}

}  // namespace win::backend::net
