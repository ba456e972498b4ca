#include "platform/linux/machine/machine.h"

#include <cjson/cJSON.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/linux/module/image_hold.h"
#include "platform/linux/osinfo/system_files.h"

namespace win::backend {
namespace fs = std::filesystem;
namespace {

struct JsonDeleter {
  void operator()(cJSON* j) const { cJSON_Delete(j); }
};
using JsonPtr = std::unique_ptr<cJSON, JsonDeleter>;

// Typed readers that record the first field of the wrong type.
class Reader {
 public:
  explicit Reader(std::string& error) : error_(error) {}

  const cJSON* Object(const cJSON* parent, const char* key, const std::string& where) {
    const cJSON* item = parent ? cJSON_GetObjectItemCaseSensitive(parent, key) : nullptr;
    if (item && !cJSON_IsObject(item)) Fail(where + key, "an object");
    return cJSON_IsObject(item) ? item : nullptr;
  }
  void Bool(const cJSON* parent, const char* key, bool& out, const std::string& where) {
    const cJSON* item = parent ? cJSON_GetObjectItemCaseSensitive(parent, key) : nullptr;
    if (!item) return;
    if (!cJSON_IsBool(item)) return Fail(where + key, "true or false");
    out = cJSON_IsTrue(item);
  }
  template <typename Int>
  void Number(const cJSON* parent, const char* key, Int& out, const std::string& where) {
    const cJSON* item = parent ? cJSON_GetObjectItemCaseSensitive(parent, key) : nullptr;
    if (!item) return;
    if (!cJSON_IsNumber(item) || item->valuedouble != static_cast<double>(static_cast<long long>(item->valuedouble)))
      return Fail(where + key, "a whole number");
    // A value the field cannot hold would be silently cut to another one.
    const long long value = static_cast<long long>(item->valuedouble);
    if (value < static_cast<long long>(std::numeric_limits<Int>::min()) ||
        (value > 0 &&
         static_cast<unsigned long long>(value) > static_cast<unsigned long long>(std::numeric_limits<Int>::max())))
      return Fail(where + key, "a whole number in the field's range");
    out = static_cast<Int>(value);
  }
  void String(const cJSON* parent, const char* key, std::string& out, const std::string& where) {
    const cJSON* item = parent ? cJSON_GetObjectItemCaseSensitive(parent, key) : nullptr;
    if (!item) return;
    if (!cJSON_IsString(item)) return Fail(where + key, "a string");
    out = item->valuestring;
  }
  const cJSON* Array(const cJSON* parent, const char* key, const std::string& where) {
    const cJSON* item = parent ? cJSON_GetObjectItemCaseSensitive(parent, key) : nullptr;
    if (item && !cJSON_IsArray(item)) Fail(where + key, "an array");
    return cJSON_IsArray(item) ? item : nullptr;
  }
  // A misspelt field would otherwise leave its default in force without a word.
  void KnownKeys(const cJSON* object, std::initializer_list<const char*> known, const std::string& where) {
    if (!object) return;
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, object) {
      bool found = false;
      for (const char* k : known) found = found || (item->string && std::strcmp(item->string, k) == 0);
      if (!found && error_.empty()) error_ = "unknown field \"" + where + (item->string ? item->string : "") + "\"";
    }
  }
  void Fail(const std::string& field, const char* expected) {
    if (error_.empty()) error_ = "field \"" + field + "\" must be " + expected;
  }
  bool Ok() const { return error_.empty(); }

 private:
  std::string& error_;
};

std::mutex g_currentLock;
Machine* g_current = nullptr;
bool g_searched = false;
std::string g_prefixError;

// A program started from inside the machine holds its own image, so that it cannot be deleted
// while it runs (it may be renamed, as on Windows).
void HoldOwnImage(const Machine& machine) {
  static std::unique_ptr<ImageHold> held;
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return;
  const fs::path rel = exe.lexically_relative(fs::weakly_canonical(machine.Root(), ec));
  if (rel.empty() || rel.native().starts_with("..")) {
    held.reset();
    return;
  }
  held = HoldImageLock(exe);
}

fs::path OwnExecutableDir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : exe.parent_path();
}

std::optional<fs::path> FindPrefix() {
  if (const char* env = std::getenv(kMachineEnvVar); env && *env) return fs::path(env);
  for (fs::path dir = OwnExecutableDir(); !dir.empty(); dir = dir.parent_path()) {
    std::error_code ec;
    if (fs::is_regular_file(dir / "machine.json", ec)) return dir;
    if (dir == dir.root_path()) break;
  }
  return std::nullopt;
}

}  // namespace

std::optional<MachineConfig> ReadMachineConfig(const fs::path& file, std::string& error) {
  error.clear();
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = file.string() + ": cannot be read (missing or not accessible)";
    return std::nullopt;
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string textBody = buffer.str();
  JsonPtr root(cJSON_ParseWithLength(textBody.data(), textBody.size()));
  if (!root) {
    const char* at = cJSON_GetErrorPtr();
    const size_t offset = at && at >= textBody.data() && at <= textBody.data() + textBody.size()
                              ? static_cast<size_t>(at - textBody.data())
                              : 0;
    error = file.string() + ": not valid JSON (near byte " + std::to_string(offset) + ")";
    return std::nullopt;
  }
  if (!cJSON_IsObject(root.get())) {
    error = file.string() + ": the top level must be a JSON object";
    return std::nullopt;
  }
  MachineConfig c;
  std::string fieldError;
  Reader r(fieldError);
  r.KnownKeys(root.get(), {"windows", "user", "process", "network", "hardware", "display", "com"}, "");
  if (const cJSON* w = r.Object(root.get(), "windows", "")) {
    r.KnownKeys(w, {"major", "minor", "build", "servicePack", "is64Bit", "computerName"}, "windows.");
    r.Number(w, "major", c.versionMajor, "windows.");
    r.Number(w, "minor", c.versionMinor, "windows.");
    r.Number(w, "build", c.versionBuild, "windows.");
    r.String(w, "servicePack", c.servicePack, "windows.");
    r.Bool(w, "is64Bit", c.is64Bit, "windows.");
    r.String(w, "computerName", c.computerName, "windows.");
  }
  if (const cJSON* u = r.Object(root.get(), "user", "")) {
    r.KnownKeys(u, {"name", "domain", "sid"}, "user.");
    r.String(u, "name", c.userName, "user.");
    r.String(u, "domain", c.domain, "user.");
    r.String(u, "sid", c.userSid, "user.");
  }
  if (const cJSON* p = r.Object(root.get(), "process", "")) {
    r.KnownKeys(p, {"elevated", "privileges"}, "process.");
    r.Bool(p, "elevated", c.elevated, "process.");
    if (const cJSON* priv = r.Object(p, "privileges", "process.")) {
      r.KnownKeys(priv, {"debug", "rebootOps"}, "process.privileges.");
      r.Bool(priv, "debug", c.debugPrivilege, "process.privileges.");
      r.Bool(priv, "rebootOps", c.rebootOpsPrivilege, "process.privileges.");
    }
  }
  if (const cJSON* n = r.Object(root.get(), "network", "")) {
    r.KnownKeys(n, {"connected", "adapters", "loopbackPorts"}, "network.");
    r.Bool(n, "connected", c.connected, "network.");
    if (const cJSON* ports = r.Object(n, "loopbackPorts", "network.")) {
      const cJSON* item = nullptr;
      cJSON_ArrayForEach(item, ports) {
        char* end = nullptr;
        const long from = std::strtol(item->string, &end, 10);
        const double to = cJSON_IsNumber(item) ? item->valuedouble : -1;
        if (*end != '\0' || from < 1 || from > 65535 || to < 1 || to > 65535 || to != static_cast<long>(to)) {
          r.Fail("network.loopbackPorts", "an object of port numbers, {\"80\": 41234}");
          break;
        }
        c.loopbackPorts[static_cast<std::uint16_t>(from)] = static_cast<std::uint16_t>(to);
      }
    }
    if (const cJSON* list = r.Array(n, "adapters", "network.")) {
      c.adapters.clear();
      const cJSON* item = nullptr;
      cJSON_ArrayForEach(item, list) {
        if (!cJSON_IsObject(item)) r.Fail("network.adapters[]", "an array of objects");
        NetworkAdapter a;
        r.KnownKeys(item, {"description", "mac", "type", "ip", "gateway", "guid"}, "network.adapters[].");
        r.String(item, "description", a.description, "network.adapters[].");
        r.String(item, "mac", a.mac, "network.adapters[].");
        r.Number(item, "type", a.type, "network.adapters[].");
        r.String(item, "ip", a.ip, "network.adapters[].");
        r.String(item, "gateway", a.gateway, "network.adapters[].");
        r.String(item, "guid", a.guid, "network.adapters[].");
        c.adapters.push_back(a);
      }
    }
  }
  if (const cJSON* h = r.Object(root.get(), "hardware", "")) {
    r.KnownKeys(h, {"disks"}, "hardware.");
    if (const cJSON* list = r.Array(h, "disks", "hardware.")) {
      c.disks.clear();
      const cJSON* item = nullptr;
      cJSON_ArrayForEach(item, list) {
        if (!cJSON_IsObject(item)) r.Fail("hardware.disks[]", "an array of objects");
        Disk d;
        r.KnownKeys(item, {"serial", "model", "bus", "removable"}, "hardware.disks[].");
        r.String(item, "serial", d.serial, "hardware.disks[].");
        r.String(item, "model", d.model, "hardware.disks[].");
        r.Number(item, "bus", d.bus, "hardware.disks[].");
        r.Bool(item, "removable", d.removable, "hardware.disks[].");
        c.disks.push_back(d);
      }
    }
  }
  if (const cJSON* d = r.Object(root.get(), "display", "")) {
    r.KnownKeys(d, {"width", "height", "activeDesktop", "workArea"}, "display.");
    r.Number(d, "width", c.screenWidth, "display.");
    r.Number(d, "height", c.screenHeight, "display.");
    r.Bool(d, "activeDesktop", c.activeDesktop, "display.");
    if (const cJSON* wa = r.Object(d, "workArea", "display.")) {
      r.KnownKeys(wa, {"left", "top", "right", "bottom"}, "display.workArea.");
      r.Number(wa, "left", c.workArea.left, "display.workArea.");
      r.Number(wa, "top", c.workArea.top, "display.workArea.");
      r.Number(wa, "right", c.workArea.right, "display.workArea.");
      r.Number(wa, "bottom", c.workArea.bottom, "display.workArea.");
    }
  }
  if (const cJSON* com = r.Object(root.get(), "com", "")) {
    r.KnownKeys(com, {"absentClasses", "taskScheduler"}, "com.");
    r.Bool(com, "taskScheduler", c.taskScheduler, "com.");
    if (const cJSON* list = r.Array(com, "absentClasses", "com.")) {
      const cJSON* item = nullptr;
      cJSON_ArrayForEach(item, list) {
        if (!cJSON_IsString(item))
          r.Fail("com.absentClasses[]", "an array of strings");
        else
          c.absentClasses.push_back(item->valuestring);
      }
    }
  }
  if (!r.Ok()) {
    error = file.string() + ": " + fieldError;
    return std::nullopt;
  }
  return c;
}

bool WriteMachineConfig(const fs::path& file, const MachineConfig& c, std::string& error) {
  JsonPtr root(cJSON_CreateObject());
  cJSON* w = cJSON_AddObjectToObject(root.get(), "windows");
  cJSON_AddNumberToObject(w, "major", c.versionMajor);
  cJSON_AddNumberToObject(w, "minor", c.versionMinor);
  cJSON_AddNumberToObject(w, "build", c.versionBuild);
  cJSON_AddStringToObject(w, "servicePack", c.servicePack.c_str());
  cJSON_AddBoolToObject(w, "is64Bit", c.is64Bit);
  cJSON_AddStringToObject(w, "computerName", c.computerName.c_str());
  cJSON* u = cJSON_AddObjectToObject(root.get(), "user");
  cJSON_AddStringToObject(u, "name", c.userName.c_str());
  cJSON_AddStringToObject(u, "domain", c.domain.c_str());
  cJSON_AddStringToObject(u, "sid", c.userSid.c_str());
  cJSON* p = cJSON_AddObjectToObject(root.get(), "process");
  cJSON_AddBoolToObject(p, "elevated", c.elevated);
  cJSON* priv = cJSON_AddObjectToObject(p, "privileges");
  cJSON_AddBoolToObject(priv, "debug", c.debugPrivilege);
  cJSON_AddBoolToObject(priv, "rebootOps", c.rebootOpsPrivilege);
  cJSON* n = cJSON_AddObjectToObject(root.get(), "network");
  cJSON_AddBoolToObject(n, "connected", c.connected);
  cJSON* adapters = cJSON_AddArrayToObject(n, "adapters");
  for (const auto& a : c.adapters) {
    cJSON* item = cJSON_CreateObject();
    cJSON_AddStringToObject(item, "description", a.description.c_str());
    cJSON_AddStringToObject(item, "mac", a.mac.c_str());
    cJSON_AddNumberToObject(item, "type", a.type);
    cJSON_AddStringToObject(item, "ip", a.ip.c_str());
    cJSON_AddStringToObject(item, "gateway", a.gateway.c_str());
    cJSON_AddStringToObject(item, "guid", a.guid.c_str());
    cJSON_AddItemToArray(adapters, item);
  }
  cJSON* ports = cJSON_AddObjectToObject(n, "loopbackPorts");
  for (const auto& [from, to] : c.loopbackPorts) cJSON_AddNumberToObject(ports, std::to_string(from).c_str(), to);
  cJSON* h = cJSON_AddObjectToObject(root.get(), "hardware");
  cJSON* disks = cJSON_AddArrayToObject(h, "disks");
  for (const auto& d : c.disks) {
    cJSON* item = cJSON_CreateObject();
    cJSON_AddStringToObject(item, "serial", d.serial.c_str());
    cJSON_AddStringToObject(item, "model", d.model.c_str());
    cJSON_AddNumberToObject(item, "bus", d.bus);
    cJSON_AddBoolToObject(item, "removable", d.removable);
    cJSON_AddItemToArray(disks, item);
  }
  cJSON* d = cJSON_AddObjectToObject(root.get(), "display");
  cJSON_AddNumberToObject(d, "width", c.screenWidth);
  cJSON_AddNumberToObject(d, "height", c.screenHeight);
  cJSON_AddBoolToObject(d, "activeDesktop", c.activeDesktop);
  cJSON* wa = cJSON_AddObjectToObject(d, "workArea");
  cJSON_AddNumberToObject(wa, "left", c.workArea.left);
  cJSON_AddNumberToObject(wa, "top", c.workArea.top);
  cJSON_AddNumberToObject(wa, "right", c.workArea.right);
  cJSON_AddNumberToObject(wa, "bottom", c.workArea.bottom);
  cJSON* com = cJSON_AddObjectToObject(root.get(), "com");
  cJSON* absent = cJSON_AddArrayToObject(com, "absentClasses");
  for (const auto& clsid : c.absentClasses) cJSON_AddItemToArray(absent, cJSON_CreateString(clsid.c_str()));
  cJSON_AddBoolToObject(com, "taskScheduler", c.taskScheduler);

  char* printed = cJSON_Print(root.get());
  if (!printed) {
    error = file.string() + ": out of memory while writing";
    return false;
  }
  // Written beside and renamed over, so that a failed write never leaves half a machine.json.
  fs::path temporary = file;
  temporary += ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << printed << "\n";
    out.flush();
    if (!out) {
      cJSON_free(printed);
      std::error_code ignored;
      fs::remove(temporary, ignored);
      error = file.string() + ": cannot be written";
      return false;
    }
  }
  cJSON_free(printed);
  std::error_code ec;
  fs::rename(temporary, file, ec);
  if (ec) {
    fs::remove(temporary, ec);
    error = file.string() + ": cannot be written";
    return false;
  }
  return true;
}

fs::path Machine::DriveDir(char16_t letter) const {
  char l = static_cast<char>(letter);
  if (l >= 'A' && l <= 'Z') l = static_cast<char>(l - 'A' + 'a');
  return root_ / (std::string("drive_") + l);
}

bool Machine::Create(const fs::path& root, const MachineConfig& config, std::string& error) {
  std::error_code ec;
  fs::create_directories(root, ec);
  if (ec) {
    error = root.string() + ": cannot create the machine folder (" + ec.message() + ")";
    return false;
  }
  const fs::path c = root / "drive_c";
  const fs::path user = c / "Users" / config.userName;
  const fs::path dirs[] = {
      root / "run",
      root / "certs",
      root / "drive_d",
      c / "Windows" / "System32" / "Tasks",
      c / "Windows" / "System32" / "drivers" / "etc",
      c / "Windows" / "Temp",
      c / "Windows" / "Fonts",
      c / "Program Files",
      c / "ProgramData",
      c / "ProgramData" / "Microsoft" / "Windows" / "Start Menu" / "Programs" / "Startup",
      c / "Users" / "Public" / "Desktop",
      c / "Users" / "Public" / "Documents",
      user / "Desktop",
      user / "Documents",
      user / "AppData" / "Local" / "Temp",
      user / "AppData" / "Roaming",
      user / "AppData" / "Roaming" / "Microsoft" / "Windows" / "Start Menu" / "Programs" / "Startup",
  };
  // Only 64-bit Windows has the 32-bit side folders.
  const fs::path wow64Dirs[] = {c / "Windows" / "SysWOW64", c / "Program Files (x86)"};
  for (const auto& d : wow64Dirs) {
    if (!config.is64Bit) break;
    fs::create_directories(d, ec);
    if (ec) {
      error = d.string() + ": cannot create (" + ec.message() + ")";
      return false;
    }
  }
  for (const auto& d : dirs) {
    fs::create_directories(d, ec);
    if (ec) {
      error = d.string() + ": cannot create (" + ec.message() + ")";
      return false;
    }
  }
  const fs::path hosts = c / "Windows" / "System32" / "drivers" / "etc" / "hosts";
  if (!fs::exists(hosts)) std::ofstream(hosts) << "127.0.0.1 localhost\r\n";
  if (!fs::exists(root / "machine.json") && !WriteMachineConfig(root / "machine.json", config, error)) return false;
  // Windows' own files follow the machine.json in force, which may predate this call.
  auto effective = ReadMachineConfig(root / "machine.json", error);
  return effective && WriteKernelImage(root, *effective, error);
}

Machine* Machine::Load(const fs::path& root, std::string& error) {
  std::error_code ec;
  if (!fs::is_directory(root, ec)) {
    error = root.string() + ": the machine prefix does not exist";
    return nullptr;
  }
  auto config = ReadMachineConfig(root / "machine.json", error);
  if (!config) return nullptr;
  // Machines are never freed: callers may keep the pointer for the life of the process. The list
  // keeps every one reachable, so leak checkers do not count a replaced machine as lost.
  static auto* all = new std::vector<Machine*>;
  static std::mutex allLock;
  auto* machine = new Machine(fs::absolute(root), std::move(*config));
  std::lock_guard guard(allLock);
  all->push_back(machine);
  return machine;
}

Machine* Machine::Current() {
  std::lock_guard guard(g_currentLock);
  if (!g_searched) {
    g_searched = true;
    auto root = FindPrefix();
    if (!root) {
      g_prefixError = std::string("no machine prefix: set ") + kMachineEnvVar +
                      " or run the program from inside a prefix (a folder holding machine.json)";
    } else {
      g_current = Load(*root, g_prefixError);
    }
    if (g_current) {
      HoldOwnImage(*g_current);
    } else {
      // Every call of the layer fails from here on; say once why.
      std::fprintf(stderr, "orvy: %s\n", g_prefixError.c_str());
    }
  }
  return g_current;
}

const std::string& Machine::PrefixError() { return g_prefixError; }

bool Machine::UseForProcess(const fs::path& root, std::string& error) {
  Machine* m = Load(root, error);
  if (!m) return false;
  std::lock_guard guard(g_currentLock);
  // Callers may still hold the machine being replaced: keep it alive (and reachable).
  static auto* retired = new std::vector<Machine*>;
  if (g_current) retired->push_back(g_current);
  g_searched = true;
  g_current = m;
  g_prefixError.clear();
  HoldOwnImage(*m);
  return true;
}

}  // namespace win::backend
