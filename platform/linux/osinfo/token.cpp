// The process token: which privileges the process holds and which are enabled. Held
// privileges follow Windows' tokens for an administrator: an elevated process holds the
// administrator's set (SeDebugPrivilege only when machine.json grants it), a non-elevated one the
// few of a standard user. All handles of the process share one token state.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/error.h"
#include "platform/linux/core/kernel_object.h"
#include "platform/linux/osinfo/osinfo_backend.h"
#include "platform/osinfo.h"
#include "text/codepage.h"
#include "text/crt.h"

namespace win {
namespace {

struct PrivilegeName {
  const char16_t* name;
  DWORD luid;
};

constexpr PrivilegeName kPrivileges[] = {
    {u"SeCreateTokenPrivilege", 2},
    {u"SeAssignPrimaryTokenPrivilege", 3},
    {u"SeLockMemoryPrivilege", 4},
    {u"SeIncreaseQuotaPrivilege", 5},
    {u"SeMachineAccountPrivilege", 6},
    {u"SeTcbPrivilege", 7},
    {u"SeSecurityPrivilege", 8},
    {u"SeTakeOwnershipPrivilege", 9},
    {u"SeLoadDriverPrivilege", 10},
    {u"SeSystemProfilePrivilege", 11},
    {u"SeSystemtimePrivilege", 12},
    {u"SeProfileSingleProcessPrivilege", 13},
    {u"SeIncreaseBasePriorityPrivilege", 14},
    {u"SeCreatePagefilePrivilege", 15},
    {u"SeCreatePermanentPrivilege", 16},
    {u"SeBackupPrivilege", 17},
    {u"SeRestorePrivilege", 18},
    {u"SeShutdownPrivilege", 19},
    {u"SeDebugPrivilege", 20},
    {u"SeAuditPrivilege", 21},
    {u"SeSystemEnvironmentPrivilege", 22},
    {u"SeChangeNotifyPrivilege", 23},
    {u"SeRemoteShutdownPrivilege", 24},
    {u"SeUndockPrivilege", 25},
    {u"SeSyncAgentPrivilege", 26},
    {u"SeEnableDelegationPrivilege", 27},
    {u"SeManageVolumePrivilege", 28},
    {u"SeImpersonatePrivilege", 29},
    {u"SeCreateGlobalPrivilege", 30},
    {u"SeTrustedCredManAccessPrivilege", 31},
    {u"SeRelabelPrivilege", 32},
    {u"SeIncreaseWorkingSetPrivilege", 33},
    {u"SeTimeZonePrivilege", 34},
    {u"SeCreateSymbolicLinkPrivilege", 35},
    {u"SeDelegateSessionUserImpersonatePrivilege", 36},
};
constexpr DWORD kDebugLuid = 20;
constexpr DWORD kChangeNotify = 23, kImpersonate = 29, kCreateGlobal = 30;

struct TokenState {
  bool built = false;
  const backend::Machine* machine = nullptr;
  std::map<DWORD, DWORD> held;  // LUID -> attributes
};

std::mutex g_tokenLock;
TokenState g_token;

// The token of the current machine, built on first use (and again when a test switches machines).
TokenState& Token() {
  const backend::Machine* machine = backend::Machine::Current();
  if (g_token.built && g_token.machine == machine) return g_token;
  g_token.built = true;
  g_token.machine = machine;
  g_token.held.clear();
  const auto& c = backend::CurrentMachineConfig();
  const DWORD byDefault = SE_PRIVILEGE_ENABLED | SE_PRIVILEGE_ENABLED_BY_DEFAULT;
  if (c.elevated) {
    for (DWORD luid : {5u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 15u, 17u, 18u, 19u, 22u, 24u, 25u, 28u, 33u, 34u, 35u, 36u})
      g_token.held[luid] = 0;
    for (DWORD luid : {kChangeNotify, kImpersonate, kCreateGlobal}) g_token.held[luid] = byDefault;
    if (c.debugPrivilege) g_token.held[kDebugLuid] = 0;
  } else {
    for (DWORD luid : {19u, 25u, 33u, 34u}) g_token.held[luid] = 0;
    g_token.held[kChangeNotify] = byDefault;
  }
  return g_token;
}

class TokenObject : public backend::KernelObject {
 public:
  explicit TokenObject(DWORD access) : access_(access) {}
  DWORD access() const { return access_; }

 private:
  DWORD access_;
};

std::shared_ptr<TokenObject> LookupToken(HANDLE token, DWORD needed) {
  auto object = backend::LookupObjectAs<TokenObject>(token);
  if (!object) return nullptr;
  if ((object->access() & needed) != needed) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return object;
}

// TOKEN_PRIVILEGES carries as many entries as its count says, past its declared array.
LUID_AND_ATTRIBUTES EntryAt(const TOKEN_PRIVILEGES* list, size_t i) {
  LUID_AND_ATTRIBUTES entry;
  std::memcpy(&entry, reinterpret_cast<const BYTE*>(list) + offsetof(TOKEN_PRIVILEGES, Privileges) + i * sizeof entry,
              sizeof entry);
  return entry;
}
void SetEntryAt(TOKEN_PRIVILEGES* list, size_t i, DWORD luid, DWORD attributes) {
  const LUID_AND_ATTRIBUTES entry{LUID{luid, 0}, attributes};
  std::memcpy(reinterpret_cast<BYTE*>(list) + offsetof(TOKEN_PRIVILEGES, Privileges) + i * sizeof entry, &entry,
              sizeof entry);
}

DWORD PrivilegesSize(size_t count) {
  return static_cast<DWORD>(sizeof(DWORD) + std::max<size_t>(count, 1) * sizeof(LUID_AND_ATTRIBUTES));
}

}  // namespace

namespace backend {

bool IsPrivilegeEnabled(DWORD luid) {
  std::lock_guard guard(g_tokenLock);
  const auto& held = Token().held;
  auto it = held.find(luid);
  return it != held.end() && (it->second & SE_PRIVILEGE_ENABLED);
}

}  // namespace backend

BOOL OpenProcessToken(HANDLE process, DWORD desiredAccess, HANDLE* token) {
  if (!token) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!backend::IsMachineProcessHandle(process)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (desiredAccess & 0x02000000) desiredAccess = TOKEN_ALL_ACCESS;  // MAXIMUM_ALLOWED
  *token = backend::InsertObject(std::make_shared<TokenObject>(desiredAccess));
  return TRUE;
}

BOOL LookupPrivilegeValueW(LPCWSTR systemName, LPCWSTR name, LUID* luid) {
  if (!name || !luid) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (systemName && *systemName) {
    std::u16string system(systemName);
    while (!system.empty() && system.front() == u'\\') system.erase(0, 1);
    if (!text::EqualsNoCase(system, text::Utf8ToUtf16(backend::CurrentMachineConfig().computerName))) {
      SetLastError(1722);  // RPC_S_SERVER_UNAVAILABLE: no other machine is reachable
      return FALSE;
    }
  }
  for (const auto& p : kPrivileges) {
    if (text::EqualsNoCase(name, p.name)) {
      luid->LowPart = p.luid;
      luid->HighPart = 0;
      return TRUE;
    }
  }
  SetLastError(ERROR_NO_SUCH_PRIVILEGE);
  return FALSE;
}

BOOL AdjustTokenPrivileges(HANDLE token, BOOL disableAllPrivileges, const TOKEN_PRIVILEGES* newState,
                           DWORD bufferLength, TOKEN_PRIVILEGES* previousState, DWORD* returnLength) {
  if (!disableAllPrivileges && !newState) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!LookupToken(token, TOKEN_ADJUST_PRIVILEGES | (previousState ? TOKEN_QUERY : 0))) return FALSE;

  std::lock_guard guard(g_tokenLock);
  auto& held = Token().held;
  // The changes, decided before anything is applied so that a too-small previous-state buffer
  // leaves the token as it was.
  std::vector<std::pair<DWORD, DWORD>> changes;  // LUID, new attributes (~0u: removed)
  bool notAll = false;
  if (disableAllPrivileges) {
    for (const auto& [luid, attributes] : held)
      if (attributes & SE_PRIVILEGE_ENABLED) changes.emplace_back(luid, attributes & ~SE_PRIVILEGE_ENABLED);
  } else {
    for (DWORD i = 0; i < newState->PrivilegeCount; ++i) {
      const LUID_AND_ATTRIBUTES entry = EntryAt(newState, i);
      auto it = entry.Luid.HighPart == 0 ? held.find(entry.Luid.LowPart) : held.end();
      if (it == held.end()) {
        notAll = true;
        continue;
      }
      DWORD next = (it->second & ~SE_PRIVILEGE_ENABLED) | (entry.Attributes & SE_PRIVILEGE_ENABLED);
      if (entry.Attributes & SE_PRIVILEGE_REMOVED) next = ~0u;
      if (next != it->second) changes.emplace_back(it->first, next);
    }
  }
  if (previousState) {
    const DWORD needed = PrivilegesSize(changes.size());
    if (returnLength) *returnLength = needed;
    if (bufferLength < needed) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    previousState->PrivilegeCount = static_cast<DWORD>(changes.size());
    for (size_t i = 0; i < changes.size(); ++i) SetEntryAt(previousState, i, changes[i].first, held[changes[i].first]);
  }
  for (const auto& [luid, attributes] : changes) {
    if (attributes == ~0u)
      held.erase(luid);
    else
      held[luid] = attributes;
  }
  SetLastError(notAll ? ERROR_NOT_ALL_ASSIGNED : ERROR_SUCCESS);
  return TRUE;
}

BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS infoClass, void* info, DWORD length,
                         DWORD* returnLength) {
  if (!returnLength) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!LookupToken(token, TOKEN_QUERY)) return FALSE;
  std::lock_guard guard(g_tokenLock);
  const bool elevated = backend::CurrentMachineConfig().elevated;
  auto fits = [&](DWORD needed) {
    *returnLength = needed;
    if (!info || length < needed) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return false;
    }
    return true;
  };
  switch (infoClass) {
    case TokenElevation: {
      if (!fits(sizeof(TOKEN_ELEVATION))) return FALSE;
      static_cast<TOKEN_ELEVATION*>(info)->TokenIsElevated = elevated ? 1 : 0;
      return TRUE;
    }
    case TokenElevationType: {
      if (!fits(sizeof(DWORD))) return FALSE;
      // An administrator's process is either the full (elevated) or the filtered token.
      const DWORD type = elevated ? TokenElevationTypeFull : TokenElevationTypeLimited;
      std::memcpy(info, &type, sizeof type);
      return TRUE;
    }
    case TokenPrivileges: {
      const auto& held = Token().held;
      if (!fits(PrivilegesSize(held.size()))) return FALSE;
      auto* out = static_cast<TOKEN_PRIVILEGES*>(info);
      out->PrivilegeCount = static_cast<DWORD>(held.size());
      size_t i = 0;
      for (const auto& [luid, attributes] : held) SetEntryAt(out, i++, luid, attributes);
      return TRUE;
    }
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

BOOL IsUserAnAdmin() { return backend::CurrentMachineConfig().elevated ? TRUE : FALSE; }

}  // namespace win
