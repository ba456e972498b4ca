#pragma once
// The machine prefix: one folder that holds a whole Windows machine.
//
//   <prefix>/machine.json   what the machine is (see MachineConfig below for every field)
//   <prefix>/registry.db    the registry (SQLite)
//   <prefix>/drive_c/       C:, laid out as Windows lays it out
//   <prefix>/drive_d/       D:, a second volume
//   <prefix>/certs/         certificate stores: ROOT/ trusted roots, CA/ intermediates
//   <prefix>/run/objects/   named events and mutexes, one file per name
//   <prefix>/run/procs/     one record per machine process (image path, parent, exit code)
//   <prefix>/run/windows/   the table of top-level windows seen from other processes
//   <prefix>/run/browser.log  web addresses the shell was asked to open
//
// Processes of one machine share nothing else; see platform/linux/README.md for the locks.
//
// A program finds its prefix from the environment variable ORVY_MACHINE, else by walking up
// from its own executable to the first folder that holds machine.json.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace win::backend {

struct NetworkAdapter {
  std::string description;  // "Intel(R) Ethernet Connection"
  std::string mac;          // "00-1A-2B-3C-4D-5E"
  std::uint32_t type = 6;   // MIB_IF_TYPE_ETHERNET = 6, IF_TYPE_IEEE80211 = 71
  std::string ip = "192.168.1.10";
  std::string gateway = "192.168.1.1";  // empty: no default gateway
  // NetCfgInstanceId: the adapter's name in GetAdaptersInfo and its device "\\.\{GUID}".
  std::string guid = "{5B3F2C8E-1D47-4A96-B0E2-7C9A41D3F605}";
};

struct Disk {
  std::string serial;
  std::string model;
  std::uint32_t bus = 11;  // STORAGE_BUS_TYPE: 11 SATA, 7 USB, 14 virtual, ...
  bool removable = false;
};

struct Rect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// machine.json. Every field is optional in the file; a missing field keeps the default below
// (a 64-bit Windows 10 with an elevated administrator).
struct MachineConfig {
  // "windows": the real version numbers (RtlGetNtVersionNumbers, the kernel file's version).
  std::uint32_t versionMajor = 10;
  std::uint32_t versionMinor = 0;
  std::uint32_t versionBuild = 19045;
  std::string servicePack;                    // "windows.servicePack": szCSDVersion
  bool is64Bit = true;                        // "windows.is64Bit": the native architecture is x64
  std::string computerName = "DESKTOP-ORVY";  // "windows.computerName"
  // "user"
  std::string userName = "Admin";                                         // "user.name"
  std::string domain = "DESKTOP-ORVY";                                    // "user.domain"
  std::string userSid = "S-1-5-21-1004336348-1177238915-682003330-1001";  // "user.sid"
  // "process": what a program started in this machine is given.
  bool elevated = true;            // "process.elevated"
  bool debugPrivilege = true;      // "process.privileges.debug": SeDebugPrivilege may be enabled
  bool rebootOpsPrivilege = true;  // "process.privileges.rebootOps": may register deletions at restart
  // "network"
  bool connected = true;  // "network.connected": InternetGetConnectedState
  std::vector<NetworkAdapter> adapters{{"Intel(R) Ethernet Connection I219-V", "00-1A-2B-3C-4D-5E", 6, "192.168.1.10"}};
  // "network.loopbackPorts": {"80": 41234} sends a connection to a loopback address on port 80
  // to port 41234 instead, so that parallel tests can each run a server for port-less URLs.
  std::map<std::uint16_t, std::uint16_t> loopbackPorts;
  // "hardware"
  std::vector<Disk> disks{{"S3Z9NB0K123456A", "Samsung SSD 860 EVO 500GB"}};
  // "display"
  std::int32_t screenWidth = 1920;   // "display.width"
  std::int32_t screenHeight = 1080;  // "display.height"
  Rect workArea{0, 0, 1920, 1040};   // "display.workArea": {left, top, right, bottom}
  bool activeDesktop = true;         // "display.activeDesktop": the Active Desktop object exists
  // "com"
  std::vector<std::string> absentClasses;  // "com.absentClasses": CLSIDs ("{...}") CoCreateInstance does not know
  bool taskScheduler = true;               // "com.taskScheduler": the Task Scheduler service runs (Connect works)
};

// Reads machine.json; on failure returns nullopt and sets error to one sentence naming the file
// and what is wrong with it.
std::optional<MachineConfig> ReadMachineConfig(const std::filesystem::path& file, std::string& error);
bool WriteMachineConfig(const std::filesystem::path& file, const MachineConfig& config, std::string& error);

class Machine {
 public:
  // The prefix of this process, found on first use. Null when there is none or its
  // machine.json is damaged; PrefixError() then says why.
  static Machine* Current();
  static const std::string& PrefixError();
  // For tests and tools: make `root` the current machine (re-reads machine.json).
  static bool UseForProcess(const std::filesystem::path& root, std::string& error);

  // Creates the folders and a machine.json (leaving an existing machine.json alone).
  static bool Create(const std::filesystem::path& root, const MachineConfig& config, std::string& error);

  const std::filesystem::path& Root() const { return root_; }
  const MachineConfig& Config() const { return config_; }
  std::filesystem::path RunDir() const { return root_ / "run"; }
  std::filesystem::path RegistryFile() const { return root_ / "registry.db"; }
  std::filesystem::path CertsDir() const { return root_ / "certs"; }
  // drive_<letter> for a letter a-z (either case).
  std::filesystem::path DriveDir(char16_t letter) const;

 private:
  static Machine* Load(const std::filesystem::path& root, std::string& error);
  Machine(std::filesystem::path root, MachineConfig config) : root_(std::move(root)), config_(std::move(config)) {}
  std::filesystem::path root_;
  MachineConfig config_;
};

inline constexpr const char* kMachineEnvVar = "ORVY_MACHINE";

}  // namespace win::backend
