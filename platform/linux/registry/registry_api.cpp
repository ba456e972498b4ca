// The advapi32/shlwapi registry calls over the machine's registry store.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include <unistd.h>

#include "platform/linux/core/errors.h"
#include "platform/linux/core/kernel_object.h"
#include "platform/linux/machine/machine.h"
#include "platform/linux/registry/registry_backend.h"
#include "platform/linux/registry/registry_store.h"
#include "platform/linux/registry/registry_views.h"
#include "platform/registry.h"
#include "text/codepage.h"
#include "text/crt.h"

namespace win {
namespace {

using backend::reg::KeyId;
using backend::reg::Path;
using backend::reg::Store;

std::atomic<bool> g_program64{false};

constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE | WRITE_DAC | WRITE_OWNER;
constexpr REGSAM kSpecificRights = 0x003F;
constexpr DWORD kMaxKeyNameChars = 255;
constexpr DWORD kMaxValueNameChars = 16383;

// One open key. `path` is where it physically is; a key opened through HKEY_CLASSES_ROOT also
// remembers its place below that merged root.
class RegKey : public backend::KernelObject {
 public:
  std::shared_ptr<Store> store;
  KeyId id = backend::reg::kNoKey;
  Path path;
  bool classes = false;
  Path classesPath;
  REGSAM access = 0;

  std::mutex cacheLock;
  std::uint64_t keysGeneration = ~0ull;
  std::vector<std::u16string> keyNames;
  std::uint64_t valuesGeneration = ~0ull;
  std::vector<backend::reg::Value> values;
};

bool IsPredefined(HKEY key) {
  return key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE || key == HKEY_USERS ||
         key == HKEY_CURRENT_CONFIG;
}

const backend::MachineConfig* Config() {
  backend::Machine* machine = backend::Machine::Current();
  return machine ? &machine->Config() : nullptr;
}

std::u16string UserSid() { return text::Utf8ToUtf16(Config()->userSid); }

bool Elevated() { return Config()->elevated; }

// A standard user may write only below its own hive.
bool Writable(const Path& path) {
  if (Elevated()) return true;
  return path.size() >= 2 && text::EqualsNoCase(path[0], backend::reg::kUsersHive) &&
         text::EqualsNoCase(path[1], UserSid());
}

REGSAM MapAccess(REGSAM desired, const Path& path) {
  REGSAM access = desired & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY);
  if (access & GENERIC_READ) access |= KEY_READ;
  if (access & GENERIC_WRITE) access |= KEY_WRITE;
  if (access & GENERIC_EXECUTE) access |= KEY_EXECUTE;
  if (access & (GENERIC_ALL | MAXIMUM_ALLOWED)) access |= Writable(path) ? KEY_ALL_ACCESS : KEY_READ;
  return access & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL | MAXIMUM_ALLOWED);
}

bool View64(REGSAM desired) {
  if (desired & KEY_WOW64_64KEY) return true;
  if (desired & KEY_WOW64_32KEY) return false;
  return g_program64.load();
}

LONG GetStore(std::shared_ptr<Store>& store) {
  if (!Config()) return ERROR_BADDB;
  store = Store::ForCurrentMachine();
  return store ? ERROR_SUCCESS : ERROR_BADDB;
}

// The key behind a handle; predefined handles are made on the fly.
LONG GetKey(HKEY handle, std::shared_ptr<RegKey>& out) {
  if (!IsPredefined(handle)) {
    if (!handle) return ERROR_INVALID_HANDLE;
    out = backend::LookupObjectAs<RegKey>(reinterpret_cast<HANDLE>(handle));
    if (!out) return ERROR_INVALID_HANDLE;
    std::lock_guard guard(out->cacheLock);
    if (out->store->OwnerProcess() != getpid()) {
      // A handle inherited through fork: same file, this process's own connection.
      auto store = Store::ForCurrentMachine();
      if (!store || store->File() != out->store->File()) return ERROR_BADDB;
      out->store = std::move(store);
      out->keysGeneration = out->valuesGeneration = ~0ull;
    }
    return ERROR_SUCCESS;
  }
  auto key = std::make_shared<RegKey>();
  LONG r = ERROR_SUCCESS;
  RETURN_ON_ERROR(GetStore(key->store));
  bool created = false;
  if (handle == HKEY_LOCAL_MACHINE) {
    key->path = {backend::reg::kMachineHive};
    key->id = key->store->MachineHive();
  } else if (handle == HKEY_USERS) {
    key->path = {backend::reg::kUsersHive};
    key->id = key->store->UsersHive();
  } else if (handle == HKEY_CURRENT_USER) {
    key->path = {backend::reg::kUsersHive, UserSid()};
    r = key->store->Create(backend::reg::kNoKey, key->path, false, key->id, created);
  } else if (handle == HKEY_CURRENT_CONFIG) {
    key->path = {backend::reg::kMachineHive, u"SYSTEM", u"CurrentControlSet", u"Hardware Profiles", u"Current"};
    r = key->store->Create(backend::reg::kNoKey, key->path, false, key->id, created);
  } else {
    key->classes = true;
    key->path = backend::reg::MachineClassesPath({});
    r = key->store->Create(backend::reg::kNoKey, key->path, false, key->id, created);
  }
  if (r != ERROR_SUCCESS) return r;
  key->access = Writable(key->path) ? KEY_ALL_ACCESS : KEY_READ;
  // A standard user may still add keys below the merged root: they go to the user's classes.
  if (key->classes) key->access |= KEY_CREATE_SUB_KEY;
  out = std::move(key);
  return ERROR_SUCCESS;
}

LONG SplitSubKey(LPCWSTR subKey, Path& out) {
  if (!subKey) {
    out.clear();
    return ERROR_SUCCESS;
  }
  return backend::reg::SplitKeyPath(subKey, out) ? ERROR_SUCCESS : ERROR_BAD_PATHNAME;
}

Path Join(const Path& a, const Path& b) {
  Path out = a;
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

bool Machine64() { return Config()->is64Bit; }

// Where base\sub is. For a path through the classes root both candidates are returned (the
// user's first); otherwise one.
std::vector<Path> Candidates(const RegKey& base, const Path& sub, bool view64) {
  if (base.classes) {
    const Path below = Join(base.classesPath, sub);
    return {backend::reg::Redirect(backend::reg::UserClassesPath(UserSid(), below), view64, Machine64()),
            backend::reg::Redirect(backend::reg::MachineClassesPath(below), view64, Machine64())};
  }
  return {backend::reg::Redirect(Join(base.path, sub), view64, Machine64())};
}

std::shared_ptr<RegKey> MakeChild(const RegKey& base, const Path& sub, Path physical, KeyId id, REGSAM access) {
  auto key = std::make_shared<RegKey>();
  key->store = base.store;
  key->id = id;
  key->path = std::move(physical);
  key->classes = base.classes;
  if (base.classes) key->classesPath = Join(base.classesPath, sub);
  key->access = access;
  return key;
}

// Finds an existing key below `base`.
LONG Resolve(const RegKey& base, const Path& sub, bool view64, Path& physical, KeyId& id) {
  LONG r = ERROR_SUCCESS;
  RETURN_ON_ERROR(base.store->CheckKey(base.id));
  if (sub.empty() && !base.classes) {
    physical = base.path;
    id = base.id;
    return ERROR_SUCCESS;
  }
  for (const Path& candidate : Candidates(base, sub, view64)) {
    r = base.store->Lookup(backend::reg::kNoKey, candidate, id);
    if (r == ERROR_SUCCESS) {
      physical = candidate;
      return r;
    }
    if (r != ERROR_FILE_NOT_FOUND) return r;
  }
  return ERROR_FILE_NOT_FOUND;
}

LONG NeedAccess(const RegKey& key, REGSAM rights) {
  return (key.access & rights) == rights ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

HKEY InsertKey(std::shared_ptr<RegKey> key) { return reinterpret_cast<HKEY>(backend::InsertObject(std::move(key))); }

FILETIME ToFileTime(std::int64_t ticks) {
  return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(static_cast<std::uint64_t>(ticks) >> 32)};
}

LONG CopyOut(const std::vector<BYTE>& bytes, BYTE* data, DWORD* dataSize) {
  if (!dataSize) return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  const DWORD needed = static_cast<DWORD>(bytes.size());
  if (data) {
    if (*dataSize < needed) {
      *dataSize = needed;
      return ERROR_MORE_DATA;
    }
    if (needed) std::memcpy(data, bytes.data(), needed);
  }
  *dataSize = needed;
  return ERROR_SUCCESS;
}

std::u16string BytesToText(const std::vector<BYTE>& bytes) {
  std::u16string s(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return s;
}

std::vector<BYTE> TextToBytes(std::u16string_view s) {
  std::vector<BYTE> out(s.size() * 2);
  for (size_t i = 0; i < s.size(); ++i) {
    out[2 * i] = static_cast<BYTE>(s[i] & 0xFF);
    out[2 * i + 1] = static_cast<BYTE>(s[i] >> 8);
  }
  return out;
}

// ExpandEnvironmentStrings over the process environment: unknown names stay as written.
std::u16string ExpandEnvironment(std::u16string_view in) {
  std::u16string out;
  size_t i = 0;
  while (i < in.size()) {
    const size_t open = in.find(u'%', i);
    if (open == std::u16string_view::npos) break;
    const size_t close = in.find(u'%', open + 1);
    if (close == std::u16string_view::npos) break;
    out.append(in.substr(i, open - i));
    const std::string name = text::Utf16ToUtf8(in.substr(open + 1, close - open - 1));
    const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
    if (!value && !name.empty()) {
      std::string upper = name;
      for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      value = std::getenv(upper.c_str());
    }
    if (value) {
      out.append(text::Utf8ToUtf16(value));
      i = close + 1;
    } else {
      out.append(in.substr(open, close - open));
      i = close;
    }
  }
  out.append(in.substr(i));
  return out;
}

LONG QueryValue(HKEY handle, LPCWSTR valueName, backend::reg::Value& value) {
  std::shared_ptr<RegKey> key;
  RETURN_ON_ERROR(GetKey(handle, key));
  RETURN_ON_ERROR(NeedAccess(*key, KEY_QUERY_VALUE));
  return key->store->GetValue(key->id, valueName ? valueName : u"", value);
}

// The sub-key names of a key, merging both sides below the classes root.
LONG SubKeyNames(RegKey& key, std::vector<std::u16string>& names) {
  const std::uint64_t generation = key.store->Generation();
  std::lock_guard guard(key.cacheLock);
  if (generation == key.keysGeneration) {
    names = key.keyNames;
    return ERROR_SUCCESS;
  }
  RETURN_ON_ERROR(key.store->SubKeys(key.id, names));
  if (key.classes) {
    for (const Path& side : Candidates(key, {}, g_program64.load())) {
      KeyId other = backend::reg::kNoKey;
      if (key.store->Lookup(backend::reg::kNoKey, side, other) != ERROR_SUCCESS || other == key.id) continue;
      std::vector<std::u16string> more;
      if (key.store->SubKeys(other, more) != ERROR_SUCCESS) continue;
      names.insert(names.end(), more.begin(), more.end());
    }
    std::stable_sort(names.begin(), names.end(), [](const auto& a, const auto& b) {
      return backend::reg::FoldName(a) < backend::reg::FoldName(b);
    });
    names.erase(
        std::unique(names.begin(), names.end(), [](const auto& a, const auto& b) { return text::EqualsNoCase(a, b); }),
        names.end());
  }
  key.keysGeneration = generation;
  key.keyNames = names;
  return ERROR_SUCCESS;
}

LONG DeleteKeyImpl(HKEY handle, LPCWSTR subKey, REGSAM view, bool tree) {
  std::shared_ptr<RegKey> base;
  RETURN_ON_ERROR(GetKey(handle, base));
  Path sub;
  RETURN_ON_ERROR(SplitSubKey(subKey, sub));
  Path physical;
  KeyId id = backend::reg::kNoKey;
  RETURN_ON_ERROR(Resolve(*base, sub, View64(view), physical, id));
  if (!Writable(physical)) return ERROR_ACCESS_DENIED;
  if (physical.size() <= 1) return ERROR_ACCESS_DENIED;  // a hive
  return tree ? base->store->DeleteTree(id, false) : base->store->DeleteKey(id);
}

}  // namespace

namespace backend {

void SetRegistryProgramIs64Bit(bool is64Bit) { g_program64 = is64Bit; }
bool RegistryProgramIs64Bit() { return g_program64.load(); }

bool ParseRegistryRoot(const std::u16string& path, HKEY& root, std::u16string& rest) {
  const size_t slash = path.find(u'\\');
  const std::u16string head = path.substr(0, slash);
  rest = slash == std::u16string::npos ? u"" : path.substr(slash + 1);
  static const struct {
    std::u16string_view longName, shortName;
    HKEY key;
  } roots[] = {
      {u"HKEY_LOCAL_MACHINE", u"HKLM", HKEY_LOCAL_MACHINE},
      {u"HKEY_CURRENT_USER", u"HKCU", HKEY_CURRENT_USER},
      {u"HKEY_USERS", u"HKU", HKEY_USERS},
      {u"HKEY_CLASSES_ROOT", u"HKCR", HKEY_CLASSES_ROOT},
      {u"HKEY_CURRENT_CONFIG", u"HKCC", HKEY_CURRENT_CONFIG},
  };
  for (const auto& r : roots) {
    if (text::EqualsNoCase(head, r.longName) || text::EqualsNoCase(head, r.shortName)) {
      root = r.key;
      return true;
    }
  }
  return false;
}

std::u16string RegistryPhysicalPath(const std::u16string& path, bool view64) {
  HKEY root{};
  std::u16string rest;
  if (!Config() || !ParseRegistryRoot(path, root, rest)) return {};
  Path sub;
  if (!reg::SplitKeyPath(rest, sub)) return {};
  Path full;
  if (root == HKEY_LOCAL_MACHINE)
    full = {reg::kMachineHive};
  else if (root == HKEY_USERS)
    full = {reg::kUsersHive};
  else if (root == HKEY_CURRENT_USER)
    full = {reg::kUsersHive, UserSid()};
  else if (root == HKEY_CURRENT_CONFIG)
    full = {reg::kMachineHive, u"SYSTEM", u"CurrentControlSet", u"Hardware Profiles", u"Current"};
  else
    full = reg::MachineClassesPath({});
  full = reg::Redirect(Join(full, sub), view64, Machine64());
  std::u16string out;
  for (const auto& c : full) out += (out.empty() ? u"" : u"\\") + c;
  return out;
}

}  // namespace backend

LSTATUS RegOpenKeyExW(HKEY handle, LPCWSTR subKey, DWORD /*options*/, REGSAM desired, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::shared_ptr<RegKey> base;
  RETURN_ON_ERROR(GetKey(handle, base));
  Path sub;
  RETURN_ON_ERROR(SplitSubKey(subKey, sub));
  Path physical;
  KeyId id = backend::reg::kNoKey;
  RETURN_ON_ERROR(Resolve(*base, sub, View64(desired), physical, id));
  const REGSAM access = MapAccess(desired, physical);
  if ((access & kWriteRights) && !Writable(physical)) return ERROR_ACCESS_DENIED;
  *result = InsertKey(MakeChild(*base, sub, std::move(physical), id, access));
  return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyExW(HKEY handle, LPCWSTR subKey, DWORD /*reserved*/, LPWSTR /*keyClass*/, DWORD options,
                        REGSAM desired, const void* /*securityAttributes*/, PHKEY result, DWORD* disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::shared_ptr<RegKey> base;
  RETURN_ON_ERROR(GetKey(handle, base));
  Path sub;
  RETURN_ON_ERROR(SplitSubKey(subKey, sub));
  for (const auto& part : sub) {
    if (part.size() > kMaxKeyNameChars) return ERROR_INVALID_PARAMETER;
  }
  const bool view64 = View64(desired);
  Path physical;
  KeyId id = backend::reg::kNoKey;
  LONG r = Resolve(*base, sub, view64, physical, id);
  bool created = false;
  if (r == ERROR_FILE_NOT_FOUND) {
    auto candidates = Candidates(*base, sub, view64);
    // Below the classes root a new key goes where its parent lives: the user's side when the
    // parent is the user's, else the machine's (the user's for a standard user at the root).
    physical = candidates.back();
    if (base->classes) {
      const bool userParent =
          base->classesPath.empty()
              ? !Elevated()
              : base->path.size() >= 2 && text::EqualsNoCase(base->path[0], backend::reg::kUsersHive);
      physical = userParent ? candidates.front() : candidates.back();
    }
    if (NeedAccess(*base, KEY_CREATE_SUB_KEY) != ERROR_SUCCESS || !Writable(physical)) return ERROR_ACCESS_DENIED;
    r = base->store->Create(backend::reg::kNoKey, physical, (options & REG_OPTION_VOLATILE) != 0, id, created);
  }
  if (r != ERROR_SUCCESS) return r;
  const REGSAM access = MapAccess(desired, physical);
  if ((access & kWriteRights) && !Writable(physical)) return ERROR_ACCESS_DENIED;
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = InsertKey(MakeChild(*base, sub, std::move(physical), id, access));
  return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY handle) {
  if (IsPredefined(handle)) return ERROR_SUCCESS;
  if (!handle || !backend::LookupObjectAs<RegKey>(reinterpret_cast<HANDLE>(handle))) return ERROR_INVALID_HANDLE;
  return CloseHandle(reinterpret_cast<HANDLE>(handle)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS RegQueryValueExW(HKEY handle, LPCWSTR valueName, DWORD* /*reserved*/, DWORD* type, BYTE* data,
                         DWORD* dataSize) {
  if (data && !dataSize) return ERROR_INVALID_PARAMETER;
  backend::reg::Value value;
  RETURN_ON_ERROR(QueryValue(handle, valueName, value));
  if (type) *type = value.type;
  return CopyOut(value.data, data, dataSize);
}

LSTATUS RegSetValueExW(HKEY handle, LPCWSTR valueName, DWORD /*reserved*/, DWORD type, const BYTE* data,
                       DWORD dataSize) {
  if (!data && dataSize) return ERROR_NOACCESS;
  const std::u16string_view name = valueName ? valueName : u"";
  if (name.size() > kMaxValueNameChars) return ERROR_INVALID_PARAMETER;
  std::shared_ptr<RegKey> key;
  RETURN_ON_ERROR(GetKey(handle, key));
  RETURN_ON_ERROR(NeedAccess(*key, KEY_SET_VALUE));
  return key->store->SetValue(key->id, name, type, data, dataSize);
}

LSTATUS RegDeleteValueW(HKEY handle, LPCWSTR valueName) {
  std::shared_ptr<RegKey> key;
  RETURN_ON_ERROR(GetKey(handle, key));
  RETURN_ON_ERROR(NeedAccess(*key, KEY_SET_VALUE));
  return key->store->DeleteValue(key->id, valueName ? valueName : u"");
}

namespace {

bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

std::optional<std::u16string> AnsiName(const char* name) {
  if (!name) return std::u16string();
  return text::BytesToUtf16(text::kCodePageAnsi, name);
}

}  // namespace

LSTATUS RegSetValueExA(HKEY handle, const char* valueName, DWORD reserved, DWORD type, const BYTE* data,
                       DWORD dataSize) {
  if (!data && dataSize) return ERROR_NOACCESS;
  const auto name = AnsiName(valueName);
  if (!name) return ERROR_INVALID_PARAMETER;
  if (!IsStringType(type)) return RegSetValueExW(handle, name->c_str(), reserved, type, data, dataSize);
  const auto wide = text::BytesToUtf16(
      text::kCodePageAnsi,
      std::string_view(reinterpret_cast<const char*>(data ? data : reinterpret_cast<const BYTE*>("")), dataSize));
  if (!wide) return ERROR_INVALID_PARAMETER;
  const auto bytes = TextToBytes(*wide);
  return RegSetValueExW(handle, name->c_str(), reserved, type, bytes.data(), static_cast<DWORD>(bytes.size()));
}

LSTATUS RegQueryValueExA(HKEY handle, const char* valueName, DWORD* /*reserved*/, DWORD* type, BYTE* data,
                         DWORD* dataSize) {
  if (data && !dataSize) return ERROR_INVALID_PARAMETER;
  const auto name = AnsiName(valueName);
  if (!name) return ERROR_INVALID_PARAMETER;
  backend::reg::Value value;
  RETURN_ON_ERROR(QueryValue(handle, name->c_str(), value));
  if (type) *type = value.type;
  if (IsStringType(value.type)) {
    if (value.data.size() % 2) value.data.push_back(0);
    const auto narrow = text::Utf16ToBytes(text::kCodePageAnsi, BytesToText(value.data));
    if (!narrow) return ERROR_INVALID_DATA;
    value.data.assign(narrow->begin(), narrow->end());
  }
  return CopyOut(value.data, data, dataSize);
}

LSTATUS RegGetValueW(HKEY handle, LPCWSTR subKey, LPCWSTR valueName, DWORD flags, DWORD* type, void* data,
                     DWORD* dataSize) {
  const DWORD allowed = flags & RRF_RT_ANY;
  if (!allowed || (data && !dataSize)) return ERROR_INVALID_PARAMETER;
  // Asking for REG_EXPAND_SZ by itself makes sense only unexpanded (RRF_RT_ANY expands).
  if ((allowed & RRF_RT_REG_EXPAND_SZ) && !(flags & RRF_NOEXPAND) && allowed != RRF_RT_ANY) {
    return ERROR_INVALID_PARAMETER;
  }
  const DWORD capacity = dataSize ? *dataSize : 0;
  auto zeroOnFailure = [&](LONG r) {
    if (r != ERROR_SUCCESS && data && (flags & RRF_ZEROONFAILURE)) std::memset(data, 0, capacity);
    return r;
  };
  HKEY key = handle;
  HKEY opened = nullptr;
  if (subKey && *subKey) {
    REGSAM sam = KEY_QUERY_VALUE;
    if (flags & RRF_SUBKEY_WOW6464KEY) sam |= KEY_WOW64_64KEY;
    if (flags & RRF_SUBKEY_WOW6432KEY) sam |= KEY_WOW64_32KEY;
    const LONG r = RegOpenKeyExW(handle, subKey, 0, sam, &opened);
    if (r != ERROR_SUCCESS) return zeroOnFailure(r);
    key = opened;
  }
  backend::reg::Value value;
  LONG r = QueryValue(key, valueName, value);
  if (opened) RegCloseKey(opened);
  if (r != ERROR_SUCCESS) return zeroOnFailure(r);
  DWORD reported = value.type;
  if (value.type == REG_EXPAND_SZ && !(flags & RRF_NOEXPAND)) {
    std::u16string s = BytesToText(value.data);
    while (!s.empty() && s.back() == u'\0') s.pop_back();
    value.data = TextToBytes(ExpandEnvironment(s));
    reported = REG_SZ;
  }
  bool typeOk = false;
  switch (reported) {
    case REG_NONE: typeOk = allowed & RRF_RT_REG_NONE; break;
    case REG_SZ: typeOk = allowed & RRF_RT_REG_SZ; break;
    case REG_EXPAND_SZ: typeOk = allowed & RRF_RT_REG_EXPAND_SZ; break;
    case REG_MULTI_SZ: typeOk = allowed & RRF_RT_REG_MULTI_SZ; break;
    case REG_DWORD: typeOk = (allowed & RRF_RT_REG_DWORD) && value.data.size() == 4; break;
    case REG_QWORD: typeOk = (allowed & RRF_RT_REG_QWORD) && value.data.size() == 8; break;
    case REG_BINARY: {
      // Binary data passes RRF_RT_DWORD / RRF_RT_QWORD only when it has the size of the number.
      typeOk = allowed & RRF_RT_REG_BINARY;
      const DWORD others = allowed & ~RRF_RT_REG_BINARY;
      if (typeOk && others == RRF_RT_REG_DWORD) typeOk = value.data.size() == 4;
      if (typeOk && others == RRF_RT_REG_QWORD) typeOk = value.data.size() == 8;
      break;
    }
    default: typeOk = allowed == RRF_RT_ANY; break;
  }
  if (!typeOk) return zeroOnFailure(ERROR_UNSUPPORTED_TYPE);
  if (reported == REG_SZ || reported == REG_EXPAND_SZ || reported == REG_MULTI_SZ) {
    // Strings come back terminated even when stored without the terminator.
    auto& d = value.data;
    if (d.size() % 2) d.push_back(0);
    auto unitZeroFromEnd = [&](size_t k) {
      return d.size() >= 2 * k && d[d.size() - 2 * k] == 0 && d[d.size() - 2 * k + 1] == 0;
    };
    if (!unitZeroFromEnd(1)) d.insert(d.end(), {0, 0});
    if (reported == REG_MULTI_SZ && (d.size() == 2 || !unitZeroFromEnd(2))) d.insert(d.end(), {0, 0});
  }
  if (type) *type = reported;
  return zeroOnFailure(CopyOut(value.data, static_cast<BYTE*>(data), dataSize));
}

LSTATUS RegDeleteKeyW(HKEY handle, LPCWSTR subKey) { return RegDeleteKeyExW(handle, subKey, 0, 0); }

LSTATUS RegDeleteKeyExW(HKEY handle, LPCWSTR subKey, REGSAM view, DWORD /*reserved*/) {
  if (!subKey) return ERROR_INVALID_PARAMETER;
  return DeleteKeyImpl(handle, subKey, view, false);
}

LSTATUS RegDeleteTreeW(HKEY handle, LPCWSTR subKey) {
  if (subKey) return DeleteKeyImpl(handle, subKey, 0, true);
  std::shared_ptr<RegKey> key;
  RETURN_ON_ERROR(GetKey(handle, key));
  LONG r = NeedAccess(*key, DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE);
  if (r != ERROR_SUCCESS || !Writable(key->path)) return ERROR_ACCESS_DENIED;
  return key->store->DeleteTree(key->id, true);
}

LSTATUS RegEnumKeyExW(HKEY handle, DWORD index, LPWSTR name, DWORD* nameChars, DWORD* /*reserved*/, LPWSTR keyClass,
                      DWORD* classChars, FILETIME* lastWriteTime) {
  if (!name || !nameChars) return ERROR_INVALID_PARAMETER;
  std::shared_ptr<RegKey> key;
  RETURN_ON_ERROR(GetKey(handle, key));
  RETURN_ON_ERROR(NeedAccess(*key, KEY_ENUMERATE_SUB_KEYS));
  std::vector<std::u16string> names;
  RETURN_ON_ERROR(SubKeyNames(*key, names));
  if (index >= names.size()) return ERROR_NO_MORE_ITEMS;
  const std::u16string& found = names[index];
  if (found.size() + 1 > *nameChars) return ERROR_MORE_DATA;
  std::memcpy(name, found.data(), found.size() * sizeof(char16_t));
  name[found.size()] = u'\0';
  *nameChars = static_cast<DWORD>(found.size());
  if (classChars) {
    if (keyClass && *classChars) keyClass[0] = u'\0';
    *classChars = 0;
  }
  if (lastWriteTime) {
    Path physical;
    KeyId child = backend::reg::kNoKey;
    backend::reg::KeyInfo info;
    if (Resolve(*key, {found}, true, physical, child) == ERROR_SUCCESS &&
        key->store->Info(child, info) == ERROR_SUCCESS) {
      *lastWriteTime = ToFileTime(info.lastWrite);
    } else {
      *lastWriteTime = ToFileTime(0);
    }
  }
  return ERROR_SUCCESS;
}

LSTATUS RegEnumValueW(HKEY handle, DWORD index, LPWSTR name, DWORD* nameChars, DWORD* /*reserved*/, DWORD* type,
                      BYTE* data, DWORD* dataSize) {
  if (!name || !nameChars || (data && !dataSize)) return ERROR_INVALID_PARAMETER;
  std::shared_ptr<RegKey> key;
  LONG r = ERROR_SUCCESS;
  RETURN_ON_ERROR(GetKey(handle, key));
  RETURN_ON_ERROR(NeedAccess(*key, KEY_QUERY_VALUE));
  backend::reg::Value value;
  {
    const std::uint64_t generation = key->store->Generation();
    std::lock_guard guard(key->cacheLock);
    if (generation != key->valuesGeneration) {
      r = key->store->Values(key->id, key->values);
      if (r != ERROR_SUCCESS) {
        key->valuesGeneration = ~0ull;
        return r;
      }
      key->valuesGeneration = generation;
    }
    if (index >= key->values.size()) return ERROR_NO_MORE_ITEMS;
    value = key->values[index];
  }
  if (value.name.size() + 1 > *nameChars) return ERROR_MORE_DATA;
  std::memcpy(name, value.name.data(), value.name.size() * sizeof(char16_t));
  name[value.name.size()] = u'\0';
  *nameChars = static_cast<DWORD>(value.name.size());
  if (type) *type = value.type;
  return CopyOut(value.data, data, dataSize);
}

LSTATUS RegQueryInfoKeyW(HKEY handle, LPWSTR keyClass, DWORD* classChars, DWORD* /*reserved*/, DWORD* subKeys,
                         DWORD* maxSubKeyChars, DWORD* maxClassChars, DWORD* values, DWORD* maxValueNameChars,
                         DWORD* maxValueBytes, DWORD* securityDescriptorBytes, FILETIME* lastWriteTime) {
  std::shared_ptr<RegKey> key;
  RETURN_ON_ERROR(GetKey(handle, key));
  RETURN_ON_ERROR(NeedAccess(*key, KEY_QUERY_VALUE));
  backend::reg::KeyInfo info;
  RETURN_ON_ERROR(key->store->Info(key->id, info));
  if (key->classes) {
    std::vector<std::u16string> names;
    RETURN_ON_ERROR(SubKeyNames(*key, names));
    info.subKeys = static_cast<DWORD>(names.size());
    info.maxSubKeyChars = 0;
    for (const auto& n : names)
      info.maxSubKeyChars = std::max<DWORD>(info.maxSubKeyChars, static_cast<DWORD>(n.size()));
  }
  if (classChars) {
    if (keyClass && *classChars) keyClass[0] = u'\0';
    *classChars = 0;
  }
  if (subKeys) *subKeys = info.subKeys;
  if (maxSubKeyChars) *maxSubKeyChars = info.maxSubKeyChars;
  if (maxClassChars) *maxClassChars = 0;
  if (values) *values = info.values;
  if (maxValueNameChars) *maxValueNameChars = info.maxValueNameChars;
  if (maxValueBytes) *maxValueBytes = info.maxValueBytes;
  if (securityDescriptorBytes) *securityDescriptorBytes = 0;
  if (lastWriteTime) *lastWriteTime = ToFileTime(info.lastWrite);
  return ERROR_SUCCESS;
}

LSTATUS SHGetValueW(HKEY handle, LPCWSTR subKey, LPCWSTR valueName, DWORD* type, void* data, DWORD* dataSize) {
  HKEY key = nullptr;
  RETURN_ON_ERROR(RegOpenKeyExW(handle, subKey, 0, KEY_QUERY_VALUE, &key));
  backend::reg::Value value;
  LONG r = QueryValue(key, valueName, value);
  RegCloseKey(key);
  if (r != ERROR_SUCCESS) return r;
  if (value.type == REG_EXPAND_SZ) {
    std::u16string s = BytesToText(value.data);
    while (!s.empty() && s.back() == u'\0') s.pop_back();
    value.data = TextToBytes(ExpandEnvironment(s) + u'\0');
    value.type = REG_SZ;
  }
  if (type) *type = value.type;
  return CopyOut(value.data, static_cast<BYTE*>(data), dataSize);
}

LSTATUS SHSetValueW(HKEY handle, LPCWSTR subKey, LPCWSTR valueName, DWORD type, const void* data, DWORD dataSize) {
  HKEY key = nullptr;
  RETURN_ON_ERROR(RegCreateKeyExW(handle, subKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr));
  LONG r = RegSetValueExW(key, valueName, 0, type, static_cast<const BYTE*>(data), dataSize);
  RegCloseKey(key);
  return r;
}

LSTATUS SHDeleteKeyW(HKEY handle, LPCWSTR subKey) { return DeleteKeyImpl(handle, subKey ? subKey : u"", 0, true); }

LSTATUS SHDeleteValueW(HKEY handle, LPCWSTR subKey, LPCWSTR valueName) {
  HKEY key = nullptr;
  RETURN_ON_ERROR(RegOpenKeyExW(handle, subKey, 0, KEY_SET_VALUE, &key));
  LONG r = RegDeleteValueW(key, valueName);
  RegCloseKey(key);
  return r;
}

}  // namespace win
