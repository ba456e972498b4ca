#pragma once
// The machine's registry database (registry.db, SQLite in WAL mode). Keys form one tree whose
// top-level keys are the hives "HKEY_LOCAL_MACHINE" and "HKEY_USERS"; names are kept as written
// and matched by their upper-cased form. Every process opens its own connection; writes run in
// immediate transactions with a busy timeout, so several processes may write at once.
//
// Everything here works on physical keys: views, redirection and the predefined handles are the
// business of the Win32 layer above.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

struct sqlite3;
struct sqlite3_stmt;

namespace win::backend {

struct MachineConfig;

namespace reg {

using KeyId = std::int64_t;
inline constexpr KeyId kNoKey = 0;

struct Value {
  std::u16string name;
  DWORD type = 0;
  std::vector<BYTE> data;
};

struct KeyInfo {
  DWORD subKeys = 0;
  DWORD maxSubKeyChars = 0;
  DWORD values = 0;
  DWORD maxValueNameChars = 0;
  DWORD maxValueBytes = 0;
  std::int64_t lastWrite = 0;  // FILETIME ticks
};

class Store {
 public:
  // The store of the current machine (one per machine and process). Null when there is no
  // machine or its registry.db cannot be used; `error` then holds one sentence saying why.
  static std::shared_ptr<Store> ForCurrentMachine(std::string* error = nullptr);
  // Opens (creating when the file is missing or empty) the database at `file`.
  static std::shared_ptr<Store> Open(const std::filesystem::path& file, const MachineConfig& config,
                                     std::string& error);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  const std::filesystem::path& File() const { return file_; }
  // The process that opened the connection; a forked child must use its own store.
  int OwnerProcess() const { return owner_; }
  // The last failure of the database itself (damage, I/O), empty when none.
  std::string LastError() const;

  KeyId MachineHive() const { return hklm_; }
  KeyId UsersHive() const { return hku_; }
  // All results are Win32 codes.
  LONG CheckKey(KeyId id);  // ERROR_KEY_DELETED when gone
  LONG Lookup(KeyId from, std::span<const std::u16string> path, KeyId& out);
  LONG Create(KeyId from, std::span<const std::u16string> path, bool isVolatile, KeyId& out, bool& created);
  LONG Name(KeyId id, std::u16string& name);
  LONG Parent(KeyId id, KeyId& parent);
  LONG GetValue(KeyId key, std::u16string_view name, Value& out);
  LONG SetValue(KeyId key, std::u16string_view name, DWORD type, const BYTE* data, size_t size);
  LONG DeleteValue(KeyId key, std::u16string_view name);
  // Only a key without sub-keys (ERROR_ACCESS_DENIED otherwise); a hive cannot be deleted.
  LONG DeleteKey(KeyId id);
  // Everything below `id`, and `id` itself unless keepRoot.
  LONG DeleteTree(KeyId id, bool keepRoot);
  LONG SubKeys(KeyId id, std::vector<std::u16string>& names);  // sorted by upper-cased name
  LONG SubKeyIds(KeyId id, std::vector<KeyId>& ids);           // same order
  LONG Values(KeyId id, std::vector<Value>& values);           // creation order
  LONG ValueNames(KeyId id, std::vector<std::u16string>& names);
  LONG Info(KeyId id, KeyInfo& info);
  LONG DeleteVolatileKeys();

  // Runs `body` as one write transaction: every change or none. Calls nest.
  LONG Write(const std::function<LONG()>& body);
  // Runs `body` in one read transaction: one consistent picture of the registry.
  LONG Read(const std::function<LONG()>& body);
  // Changes whenever any connection (this one or another process's) commits.
  std::uint64_t Generation();

 private:
  LONG ReadNames(KeyId id, const char* sql, const char* what, std::vector<std::u16string>& names);
  Store(std::filesystem::path file, sqlite3* db);
  bool Initialise(const MachineConfig& config, bool fresh, std::string& error);
  sqlite3_stmt* Prepare(const char* sql);
  LONG Fail(int rc, const char* what);
  LONG Begin(bool write);
  LONG End(LONG result);
  LONG FindChild(KeyId parent, std::u16string_view name, KeyId& out);
  LONG Touch(KeyId id);

  std::filesystem::path file_;
  sqlite3* db_ = nullptr;
  int owner_ = 0;
  mutable std::recursive_mutex lock_;
  int depth_ = 0;
  bool writing_ = false;
  std::uint64_t ownCommits_ = 0;
  KeyId hklm_ = kNoKey;
  KeyId hku_ = kNoKey;
  std::string lastError_;
  std::vector<std::pair<const char*, sqlite3_stmt*>> statements_;
};

// Name helpers shared by the layers above.
std::u16string FoldName(std::u16string_view name);
// Splits "a\b\c" into components; false for a leading "\" or an empty component in the middle
// (a single trailing "\" is allowed).
bool SplitKeyPath(std::u16string_view path, std::vector<std::u16string>& out);
std::int64_t NowFileTime();

// The keys Windows keeps for the machine's network cards (NetworkCards and the network adapter
// class key), written when the registry is made.
LONG WriteNetworkCardKeys(Store& store, const MachineConfig& config);

}  // namespace reg
}  // namespace win::backend
