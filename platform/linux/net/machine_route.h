#pragma once
// Where a request of this machine goes: the host name through the machine's hosts file
// (C:\Windows\System32\drivers\etc\hosts) first, and a loopback destination through the
// "network.loopbackPorts" map of machine.json. Shared by urlmon and Wirelo.dll.
#include <curl/curl.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace win::backend::net {

// Once per process, before any other curl call; safe from any thread.
void InitCurl();

// The address the hosts file at `hostsFile` gives `host` (names compared ignoring case; the
// first line naming it wins), or nullopt.
std::optional<std::string> LookupHostsFile(const std::filesystem::path& hostsFile, std::string_view host);

// The parts of an http or https URL that routing needs.
struct UrlTarget {
  std::string scheme;  // lower case
  std::string host;    // without brackets for IPv6 literals
  unsigned port = 0;   // explicit, else the scheme's
};
// nullopt for text curl cannot parse; a scheme other than http and https is returned as it is.
std::optional<UrlTarget> ParseUrl(const std::string& url);

// What routing needs to know of a machine.
struct MachineNetwork {
  std::filesystem::path hostsFile;
  std::map<std::uint16_t, std::uint16_t> loopbackPorts;

  // The current machine of the platform layer (none: the host's resolver, no port map).
  static MachineNetwork OfCurrentMachine();
  // Looked up afresh on each call, the way a separate library finds the machine it runs in:
  // ORVY_MACHINE, else the folder above the executable that holds machine.json.
  static MachineNetwork OfProcess();
};

// Points `easy` at `url` for this machine: CURLOPT_URL, the hosts-file address and the
// loopback port map (CURLOPT_CONNECT_TO), no proxy from the host's environment, no
// compression. The route owns what curl keeps pointers to; keep it until the transfer ends.
class MachineRoute {
 public:
  MachineRoute() = default;
  ~MachineRoute();
  MachineRoute(const MachineRoute&) = delete;
  MachineRoute& operator=(const MachineRoute&) = delete;

  // False (with `error` set) when the URL cannot be parsed or is not http/https.
  bool Apply(CURL* easy, const std::string& url, std::string& error) {
    return Apply(easy, url, MachineNetwork::OfCurrentMachine(), error);
  }
  bool Apply(CURL* easy, const std::string& url, const MachineNetwork& network, std::string& error);
  // Where the connection goes, "host:port", for logs and tests.
  const std::string& Destination() const { return destination_; }

 private:
  curl_slist* connectTo_ = nullptr;
  std::string destination_;
};

// A caller's URL text as URL monikers send it: spaces, control characters and everything
// outside ASCII percent-encoded as UTF-8 (upper-case hex); a "%" that starts no escape becomes
// "%25"; existing escapes and every other printable character, reserved ones included, kept.
std::string EscapeUrlText(std::u16string_view url);

}  // namespace win::backend::net
