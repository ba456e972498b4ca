#include "platform/linux/registry/registry_store.h"
#include "platform/linux/core/errors.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>

#include "platform/linux/machine/machine.h"
#include "text/codepage.h"
#include "text/crt.h"

namespace win::backend::reg {
namespace fs = std::filesystem;
namespace {

constexpr const char* kFormat = "orvy-registry-1";
constexpr int kBusyTimeoutMs = 60000;

// Names are stored as UTF-16LE bytes; their fold as UTF-16BE of the upper-cased name, so that
// byte order is code-unit order.
std::string NameBytes(std::u16string_view s) {
  std::string out(s.size() * 2, '\0');
  for (size_t i = 0; i < s.size(); ++i) {
    out[2 * i] = static_cast<char>(s[i] & 0xFF);
    out[2 * i + 1] = static_cast<char>(s[i] >> 8);
  }
  return out;
}

std::string FoldBytes(std::u16string_view s) {
  std::string out(s.size() * 2, '\0');
  for (size_t i = 0; i < s.size(); ++i) {
    const char16_t c = text::OrdinalUpper(s[i]);
    out[2 * i] = static_cast<char>(c >> 8);
    out[2 * i + 1] = static_cast<char>(c & 0xFF);
  }
  return out;
}

std::u16string ColumnName(sqlite3_stmt* st, int col) {
  const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(st, col));
  const int n = sqlite3_column_bytes(st, col) / 2;
  std::u16string out(static_cast<size_t>(n), u'\0');
  for (int i = 0; i < n; ++i) out[static_cast<size_t>(i)] = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
  return out;
}

void BindBytes(sqlite3_stmt* st, int index, const std::string& bytes) {
  sqlite3_bind_blob(st, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
}

// Resets a cached statement when the caller is done with it.
class Use {
 public:
  explicit Use(sqlite3_stmt* st) : st_(st) {}
  ~Use() {
    if (st_) {
      sqlite3_reset(st_);
      sqlite3_clear_bindings(st_);
    }
  }
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;
  sqlite3_stmt* operator*() const { return st_; }
  explicit operator bool() const { return st_ != nullptr; }

 private:
  sqlite3_stmt* st_;
};

struct Cache {
  std::mutex lock;
  fs::path file;
  pid_t pid = 0;
  std::shared_ptr<Store> store;
};

Cache& TheCache() {
  static auto* cache = new Cache;  // never destroyed: handles may outlive static destruction
  return *cache;
}

}  // namespace

std::u16string FoldName(std::u16string_view name) { return text::OrdinalUpper(name); }

bool SplitKeyPath(std::u16string_view path, std::vector<std::u16string>& out) {
  out.clear();
  if (path.empty()) return true;
  if (path.front() == u'\\') return false;
  size_t start = 0;
  while (start < path.size()) {
    const size_t end = path.find(u'\\', start);
    const size_t stop = end == std::u16string_view::npos ? path.size() : end;
    if (stop == start) return false;
    out.emplace_back(path.substr(start, stop - start));
    if (end == std::u16string_view::npos) break;
    start = end + 1;
  }
  return true;
}

std::int64_t NowFileTime() {
  using namespace std::chrono;
  const auto since1970 = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100;
  return since1970 + 116444736000000000LL;
}

std::shared_ptr<Store> Store::ForCurrentMachine(std::string* error) {
  Machine* machine = Machine::Current();
  if (!machine) {
    if (error) *error = Machine::PrefixError();
    return nullptr;
  }
  auto& cache = TheCache();
  std::lock_guard guard(cache.lock);
  const pid_t pid = getpid();
  if (cache.store && cache.file == machine->RegistryFile() && cache.pid == pid) return cache.store;
  if (cache.store && cache.pid != pid) {
    // A forked child must not touch its parent's connection (nor close it: that would drop the
    // parent's locks); the old one is left behind on purpose.
    new std::shared_ptr<Store>(std::move(cache.store));
  }
  std::string why;
  auto store = Open(machine->RegistryFile(), machine->Config(), why);
  if (!store) {
    static std::string reported;
    if (reported != why) {
      std::fprintf(stderr, "registry: %s\n", why.c_str());
      reported = why;
    }
    if (error) *error = why;
    cache.store.reset();
    return nullptr;
  }
  cache.file = machine->RegistryFile();
  cache.pid = pid;
  cache.store = store;
  return store;
}

namespace {

sqlite3* OpenConnection(const fs::path& file, bool create, std::string& error) {
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  const int rc = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    error = file.string() + ": cannot open the registry database: " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  return db;
}

}  // namespace

std::shared_ptr<Store> Store::Open(const fs::path& file, const MachineConfig& config, std::string& error) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) {
    // A new registry is built aside and linked into place whole, so that no process ever sees
    // a half-made one; when several race, the first link wins and the others use it.
    const fs::path building = file.string() + ".new-" + std::to_string(getpid());
    ::unlink(building.c_str());
    sqlite3* db = OpenConnection(building, true, error);
    if (!db) return nullptr;
    bool ok = false;
    {
      Store fresh(building, db);
      ok = fresh.Initialise(config, true, error);
    }
    if (ok && ::link(building.c_str(), file.c_str()) != 0 && errno != EEXIST) {
      error = file.string() + ": cannot create the registry database: " + std::strerror(errno);
      ok = false;
    }
    ::unlink(building.c_str());
    if (!ok) return nullptr;
  } else if (!S_ISREG(st.st_mode)) {
    error = file.string() + ": not a regular file";
    return nullptr;
  }
  sqlite3* db = OpenConnection(file, false, error);
  if (!db) return nullptr;
  std::shared_ptr<Store> store(new Store(file, db));
  if (!store->Initialise(config, false, error)) return nullptr;
  return store;
}

Store::Store(fs::path file, sqlite3* db) : file_(std::move(file)), db_(db), owner_(getpid()) {}

Store::~Store() {
  for (auto& [sql, st] : statements_) sqlite3_finalize(st);
  sqlite3_close(db_);
}

std::string Store::LastError() const {
  std::lock_guard guard(lock_);
  return lastError_;
}

bool Store::Initialise(const MachineConfig& config, bool fresh, std::string& error) {
  const std::string name = file_.string();
  auto exec = [&](const char* sql) {
    char* msg = nullptr;
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &msg);
    if (rc != SQLITE_OK) {
      error = name + ": " + (msg ? msg : sqlite3_errstr(rc));
      if (rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT) error += " (the registry database is damaged)";
      sqlite3_free(msg);
      return false;
    }
    return true;
  };
  // Reads how many tables there are and whether the format mark is ours; nothing is written
  // before a file that was there is known to be a registry.
  auto inspect = [&](int& tables) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT count(*) FROM sqlite_master", -1, &st, nullptr) != SQLITE_OK ||
        sqlite3_step(st) != SQLITE_ROW) {
      error = name + ": " + sqlite3_errmsg(db_) + " (the registry database is damaged)";
      sqlite3_finalize(st);
      return false;
    }
    tables = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    if (tables == 0) return true;
    std::string format;
    if (sqlite3_prepare_v2(db_, "SELECT v FROM meta WHERE k = 'format'", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
      format = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    }
    sqlite3_finalize(st);
    if (format != kFormat) {
      error = name + ": not a registry database of this machine (no '" + kFormat + "' format mark)";
      return false;
    }
    return true;
  };
  int tables = 0;
  if (!inspect(tables)) return false;
  if (!fresh && tables == 0) {
    error = name + ": the file holds no registry (an empty database); it is left as it is";
    return false;
  }
  if (!exec("PRAGMA journal_mode=WAL") || !exec("PRAGMA synchronous=NORMAL")) return false;
  if (!exec("BEGIN IMMEDIATE")) return false;
  bool ok = true;
  if (fresh) {
    ok = exec(
        "CREATE TABLE meta(k TEXT PRIMARY KEY, v TEXT NOT NULL);"
        "CREATE TABLE keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL, name BLOB NOT NULL,"
        " fold BLOB NOT NULL, mtime INTEGER NOT NULL DEFAULT 0, volatile INTEGER NOT NULL DEFAULT 0);"
        "CREATE UNIQUE INDEX keys_child ON keys(parent, fold);"
        "CREATE TABLE vals(id INTEGER PRIMARY KEY AUTOINCREMENT, key INTEGER NOT NULL, name BLOB NOT NULL,"
        " fold BLOB NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL);"
        "CREATE UNIQUE INDEX vals_name ON vals(key, fold);");
    if (ok) {
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(db_, "INSERT INTO meta(k, v) VALUES('format', ?)", -1, &st, nullptr);
      sqlite3_bind_text(st, 1, kFormat, -1, SQLITE_STATIC);
      ok = sqlite3_step(st) == SQLITE_DONE;
      sqlite3_finalize(st);
      if (!ok) error = name + ": " + sqlite3_errmsg(db_);
    }
  }
  if (!ok) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  }
  // The hives and the keys every Windows installation has.
  depth_ = 1;
  writing_ = true;
  KeyId top = kNoKey;
  bool created = false;
  const std::vector<std::u16string> hklm{u"HKEY_LOCAL_MACHINE"}, hku{u"HKEY_USERS"};
  ok = Create(kNoKey, hklm, false, hklm_, created) == ERROR_SUCCESS &&
       Create(kNoKey, hku, false, hku_, created) == ERROR_SUCCESS;
  if (ok && fresh) {
    const std::u16string sid = text::Utf8ToUtf16(config.userSid);
    std::vector<std::vector<std::u16string>> machineKeys{
        {u"SOFTWARE", u"Classes"},
        {u"SOFTWARE", u"Microsoft", u"Windows", u"CurrentVersion", u"Run"},
        {u"SOFTWARE", u"Microsoft", u"Windows", u"CurrentVersion", u"RunOnce"},
        {u"SOFTWARE", u"Microsoft", u"Windows", u"CurrentVersion", u"App Paths"},
        {u"SOFTWARE", u"Microsoft", u"Windows", u"CurrentVersion", u"Uninstall"},
        {u"SYSTEM", u"CurrentControlSet", u"Control", u"Session Manager"},
        {u"SYSTEM", u"CurrentControlSet", u"Services"},
    };
    if (config.is64Bit) {
      machineKeys.push_back({u"SOFTWARE", u"WOW6432Node", u"Microsoft", u"Windows", u"CurrentVersion", u"Run"});
      machineKeys.push_back({u"SOFTWARE", u"WOW6432Node", u"Microsoft", u"Windows", u"CurrentVersion", u"RunOnce"});
      machineKeys.push_back({u"SOFTWARE", u"WOW6432Node", u"Microsoft", u"Windows", u"CurrentVersion", u"Uninstall"});
    }
    for (const auto& path : machineKeys) {
      ok = ok && Create(hklm_, path, false, top, created) == ERROR_SUCCESS;
    }
    const std::vector<std::vector<std::u16string>> userKeys{
        {u".DEFAULT"},
        {sid, u"Software", u"Classes"},
        {sid, u"Software", u"Microsoft", u"Windows", u"CurrentVersion", u"Run"},
        {sid, u"Environment"},
    };
    for (const auto& path : userKeys) ok = ok && Create(hku_, path, false, top, created) == ERROR_SUCCESS;
    ok = ok && WriteNetworkCardKeys(*this, config) == ERROR_SUCCESS;
  }
  depth_ = 0;
  writing_ = false;
  if (!ok) {
    if (error.empty()) error = name + ": " + (lastError_.empty() ? sqlite3_errmsg(db_) : lastError_);
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  }
  return exec("COMMIT");
}

sqlite3_stmt* Store::Prepare(const char* sql) {
  for (auto& [text, st] : statements_) {
    if (text == sql) return st;
  }
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) {
    Fail(sqlite3_errcode(db_), "prepare");
    return nullptr;
  }
  statements_.emplace_back(sql, st);
  return st;
}

LONG Store::Fail(int rc, const char* what) {
  const int primary = rc & 0xFF;
  std::string message = file_.string() + ": " + what + ": " + sqlite3_errmsg(db_);
  LONG result = ERROR_REGISTRY_IO_FAILED;
  if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) {
    message += " (the registry database is damaged)";
    result = ERROR_BADDB;
  } else if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
    message += " (the registry stayed locked by another process)";
    result = ERROR_LOCK_VIOLATION;
  } else if (primary == SQLITE_FULL || primary == SQLITE_READONLY || primary == SQLITE_IOERR) {
    result = ERROR_CANTWRITE;
  }
  if (message != lastError_) std::fprintf(stderr, "registry: %s\n", message.c_str());
  lastError_ = message;
  return result;
}

LONG Store::Begin(bool write) {
  if (depth_++ > 0) {
    // A read inside a write transaction is fine; a write inside a read one is not used.
    return ERROR_SUCCESS;
  }
  writing_ = write;
  const int rc = sqlite3_exec(db_, write ? "BEGIN IMMEDIATE" : "BEGIN", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    --depth_;
    return Fail(rc, "begin");
  }
  return ERROR_SUCCESS;
}

LONG Store::End(LONG result) {
  if (--depth_ > 0) return result;
  if (result == ERROR_SUCCESS) {
    const int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
      result = Fail(rc, "commit");
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    } else if (writing_) {
      ++ownCommits_;
    }
  } else {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  writing_ = false;
  return result;
}

LONG Store::Write(const std::function<LONG()>& body) {
  std::lock_guard guard(lock_);
  RETURN_ON_ERROR(Begin(true));
  return End(body());
}

LONG Store::Read(const std::function<LONG()>& body) {
  std::lock_guard guard(lock_);
  RETURN_ON_ERROR(Begin(false));
  LONG r = body();
  End(ERROR_SUCCESS);
  return r;
}

std::uint64_t Store::Generation() {
  std::lock_guard guard(lock_);
  Use st(Prepare("PRAGMA data_version"));
  std::uint64_t version = 0;
  if (st && sqlite3_step(*st) == SQLITE_ROW) version = static_cast<std::uint64_t>(sqlite3_column_int64(*st, 0));
  return (version << 32) ^ ownCommits_;
}

LONG Store::CheckKey(KeyId id) {
  std::lock_guard guard(lock_);
  Use st(Prepare("SELECT 1 FROM keys WHERE id = ?"));
  if (!st) return ERROR_BADDB;
  sqlite3_bind_int64(*st, 1, id);
  const int rc = sqlite3_step(*st);
  if (rc == SQLITE_ROW) return ERROR_SUCCESS;
  if (rc == SQLITE_DONE) return ERROR_KEY_DELETED;
  return Fail(rc, "read key");
}

LONG Store::FindChild(KeyId parent, std::u16string_view name, KeyId& out) {
  Use st(Prepare("SELECT id FROM keys WHERE parent = ? AND fold = ?"));
  if (!st) return ERROR_BADDB;
  sqlite3_bind_int64(*st, 1, parent);
  BindBytes(*st, 2, FoldBytes(name));
  const int rc = sqlite3_step(*st);
  if (rc == SQLITE_ROW) {
    out = sqlite3_column_int64(*st, 0);
    return ERROR_SUCCESS;
  }
  if (rc == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
  return Fail(rc, "read key");
}

LONG Store::Lookup(KeyId from, std::span<const std::u16string> path, KeyId& out) {
  std::lock_guard guard(lock_);
  LONG r = ERROR_SUCCESS;
  RETURN_ON_ERROR(Begin(false));
  KeyId at = from;
  if (at != kNoKey) r = CheckKey(at);
  for (size_t i = 0; r == ERROR_SUCCESS && i < path.size(); ++i) r = FindChild(at, path[i], at);
  if (r == ERROR_SUCCESS) out = at;
  // A read never needs rolling back; keep the lookup's own result.
  End(ERROR_SUCCESS);
  return r;
}

LONG Store::Touch(KeyId id) {
  Use st(Prepare("UPDATE keys SET mtime = ? WHERE id = ?"));
  if (!st) return ERROR_BADDB;
  sqlite3_bind_int64(*st, 1, NowFileTime());
  sqlite3_bind_int64(*st, 2, id);
  const int rc = sqlite3_step(*st);
  return rc == SQLITE_DONE ? ERROR_SUCCESS : Fail(rc, "write key");
}

LONG Store::Create(KeyId from, std::span<const std::u16string> path, bool isVolatile, KeyId& out, bool& created) {
  std::lock_guard guard(lock_);
  LONG r = ERROR_SUCCESS;
  RETURN_ON_ERROR(Begin(true));
  created = false;
  KeyId at = from;
  if (at != kNoKey) r = CheckKey(at);
  for (size_t i = 0; r == ERROR_SUCCESS && i < path.size(); ++i) {
    KeyId child = kNoKey;
    r = FindChild(at, path[i], child);
    if (r == ERROR_FILE_NOT_FOUND) {
      Use st(Prepare("INSERT INTO keys(parent, name, fold, mtime, volatile) VALUES(?, ?, ?, ?, ?)"));
      if (!st) {
        r = ERROR_BADDB;
        break;
      }
      sqlite3_bind_int64(*st, 1, at);
      BindBytes(*st, 2, NameBytes(path[i]));
      BindBytes(*st, 3, FoldBytes(path[i]));
      sqlite3_bind_int64(*st, 4, NowFileTime());
      sqlite3_bind_int(*st, 5, isVolatile ? 1 : 0);
      const int rc = sqlite3_step(*st);
      if (rc != SQLITE_DONE) {
        r = Fail(rc, "create key");
        break;
      }
      child = sqlite3_last_insert_rowid(db_);
      r = at != kNoKey ? Touch(at) : ERROR_SUCCESS;
      created = i + 1 == path.size();
    }
    at = child;
  }
  if (r == ERROR_SUCCESS) out = at;
  return End(r);
}

LONG Store::Name(KeyId id, std::u16string& name) {
  std::lock_guard guard(lock_);
  Use st(Prepare("SELECT name FROM keys WHERE id = ?"));
  if (!st) return ERROR_BADDB;
  sqlite3_bind_int64(*st, 1, id);
  const int rc = sqlite3_step(*st);
  if (rc == SQLITE_ROW) {
    name = ColumnName(*st, 0);
    return ERROR_SUCCESS;
  }
  return rc == SQLITE_DONE ? ERROR_KEY_DELETED : Fail(rc, "read key");
}

LONG Store::Parent(KeyId id, KeyId& parent) {
  std::lock_guard guard(lock_);
  Use st(Prepare("SELECT parent FROM keys WHERE id = ?"));
  if (!st) return ERROR_BADDB;
  sqlite3_bind_int64(*st, 1, id);
  const int rc = sqlite3_step(*st);
  if (rc == SQLITE_ROW) {
    parent = sqlite3_column_int64(*st, 0);
    return ERROR_SUCCESS;
  }
  return rc == SQLITE_DONE ? ERROR_KEY_DELETED : Fail(rc, "read key");
}

LONG Store::GetValue(KeyId key, std::u16string_view name, Value& out) {
  std::lock_guard guard(lock_);
  RETURN_ON_ERROR(Begin(false));
  LONG r = CheckKey(key);
  if (r == ERROR_SUCCESS) {
    Use st(Prepare("SELECT name, type, data FROM vals WHERE key = ? AND fold = ?"));
    if (!st) {
      r = ERROR_BADDB;
    } else {
      sqlite3_bind_int64(*st, 1, key);
      BindBytes(*st, 2, FoldBytes(name));
      const int rc = sqlite3_step(*st);
      if (rc == SQLITE_ROW) {
        out.name = ColumnName(*st, 0);
        out.type = static_cast<DWORD>(sqlite3_column_int64(*st, 1));
        const auto* p = static_cast<const BYTE*>(sqlite3_column_blob(*st, 2));
        out.data.assign(p, p + sqlite3_column_bytes(*st, 2));
      } else {
        r = rc == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : Fail(rc, "read value");
      }
    }
  }
  End(ERROR_SUCCESS);
  return r;
}

LONG Store::SetValue(KeyId key, std::u16string_view name, DWORD type, const BYTE* data, size_t size) {
  std::lock_guard guard(lock_);
  RETURN_ON_ERROR(Begin(true));
  LONG r = CheckKey(key);
  if (r == ERROR_SUCCESS) {
    // An existing value keeps its name and its place in the enumeration.
    Use st(
        Prepare("INSERT INTO vals(key, name, fold, type, data) VALUES(?, ?, ?, ?, ?) "
                "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data"));
    if (!st) {
      r = ERROR_BADDB;
    } else {
      sqlite3_bind_int64(*st, 1, key);
      BindBytes(*st, 2, NameBytes(name));
      BindBytes(*st, 3, FoldBytes(name));
      sqlite3_bind_int64(*st, 4, type);
      sqlite3_bind_blob(*st, 5, size ? data : reinterpret_cast<const BYTE*>(""), static_cast<int>(size), SQLITE_STATIC);
      const int rc = sqlite3_step(*st);
      r = rc == SQLITE_DONE ? Touch(key) : Fail(rc, "write value");
    }
  }
  return End(r);
}

LONG Store::DeleteValue(KeyId key, std::u16string_view name) {
  std::lock_guard guard(lock_);
  RETURN_ON_ERROR(Begin(true));
  LONG r = CheckKey(key);
  if (r == ERROR_SUCCESS) {
    Use st(Prepare("DELETE FROM vals WHERE key = ? AND fold = ?"));
    if (!st) {
      r = ERROR_BADDB;
    } else {
      sqlite3_bind_int64(*st, 1, key);
      BindBytes(*st, 2, FoldBytes(name));
      const int rc = sqlite3_step(*st);
      if (rc != SQLITE_DONE) {
        r = Fail(rc, "delete value");
      } else if (sqlite3_changes(db_) == 0) {
        r = ERROR_FILE_NOT_FOUND;
      } else {
        r = Touch(key);
      }
    }
  }
  return End(r);
}

LONG Store::DeleteKey(KeyId id) {
  std::lock_guard guard(lock_);
  if (id == hklm_ || id == hku_) return ERROR_ACCESS_DENIED;
  RETURN_ON_ERROR(Begin(true));
  LONG r = CheckKey(id);
  KeyId parent = kNoKey;
  if (r == ERROR_SUCCESS) r = Parent(id, parent);
  if (r == ERROR_SUCCESS) {
    Use st(Prepare("SELECT 1 FROM keys WHERE parent = ? LIMIT 1"));
    sqlite3_bind_int64(*st, 1, id);
    const int rc = sqlite3_step(*st);
    if (rc == SQLITE_ROW)
      r = ERROR_ACCESS_DENIED;
    else if (rc != SQLITE_DONE)
      r = Fail(rc, "read key");
  }
  if (r == ERROR_SUCCESS) {
    Use del(Prepare("DELETE FROM vals WHERE key = ?"));
    sqlite3_bind_int64(*del, 1, id);
    int rc = sqlite3_step(*del);
    if (rc == SQLITE_DONE) {
      Use key(Prepare("DELETE FROM keys WHERE id = ?"));
      sqlite3_bind_int64(*key, 1, id);
      rc = sqlite3_step(*key);
    }
    r = rc == SQLITE_DONE ? Touch(parent) : Fail(rc, "delete key");
  }
  return End(r);
}

LONG Store::DeleteTree(KeyId id, bool keepRoot) {
  std::lock_guard guard(lock_);
  if (!keepRoot && (id == hklm_ || id == hku_)) return ERROR_ACCESS_DENIED;
  RETURN_ON_ERROR(Begin(true));
  LONG r = CheckKey(id);
  KeyId parent = kNoKey;
  if (r == ERROR_SUCCESS) r = Parent(id, parent);
  if (r == ERROR_SUCCESS) {
    Use vals(
        Prepare("WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN sub ON k.parent = sub.id) "
                "DELETE FROM vals WHERE key IN (SELECT id FROM sub)"));
    sqlite3_bind_int64(*vals, 1, id);
    int rc = sqlite3_step(*vals);
    if (rc == SQLITE_DONE) {
      Use keys(Prepare(
          "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN sub ON k.parent = sub.id) "
          "DELETE FROM keys WHERE id IN (SELECT id FROM sub) AND (?2 = 0 OR id <> ?1)"));
      sqlite3_bind_int64(*keys, 1, id);
      sqlite3_bind_int(*keys, 2, keepRoot ? 1 : 0);
      rc = sqlite3_step(*keys);
    }
    if (rc != SQLITE_DONE)
      r = Fail(rc, "delete key");
    else
      r = Touch(keepRoot ? id : parent);
  }
  return End(r);
}

LONG Store::SubKeys(KeyId id, std::vector<std::u16string>& names) {
  return ReadNames(id, "SELECT name FROM keys WHERE parent = ? ORDER BY fold", "read keys", names);
}

// One column of names from the rows `sql` selects for key `id`, read in a transaction that first
// checks the key still exists.
LONG Store::ReadNames(KeyId id, const char* sql, const char* what, std::vector<std::u16string>& names) {
  std::lock_guard guard(lock_);
  names.clear();
  RETURN_ON_ERROR(Begin(false));
  LONG r = CheckKey(id);
  if (r == ERROR_SUCCESS) {
    Use st(Prepare(sql));
    sqlite3_bind_int64(*st, 1, id);
    int rc;
    while ((rc = sqlite3_step(*st)) == SQLITE_ROW) names.push_back(ColumnName(*st, 0));
    if (rc != SQLITE_DONE) r = Fail(rc, what);
  }
  End(ERROR_SUCCESS);
  return r;
}

LONG Store::SubKeyIds(KeyId id, std::vector<KeyId>& ids) {
  std::lock_guard guard(lock_);
  ids.clear();
  Use st(Prepare("SELECT id FROM keys WHERE parent = ? ORDER BY fold"));
  sqlite3_bind_int64(*st, 1, id);
  int rc;
  while ((rc = sqlite3_step(*st)) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(*st, 0));
  return rc == SQLITE_DONE ? ERROR_SUCCESS : Fail(rc, "read keys");
}

LONG Store::Values(KeyId id, std::vector<Value>& values) {
  std::lock_guard guard(lock_);
  values.clear();
  RETURN_ON_ERROR(Begin(false));
  LONG r = CheckKey(id);
  if (r == ERROR_SUCCESS) {
    Use st(Prepare("SELECT name, type, data FROM vals WHERE key = ? ORDER BY id"));
    sqlite3_bind_int64(*st, 1, id);
    int rc;
    while ((rc = sqlite3_step(*st)) == SQLITE_ROW) {
      Value v;
      v.name = ColumnName(*st, 0);
      v.type = static_cast<DWORD>(sqlite3_column_int64(*st, 1));
      const auto* p = static_cast<const BYTE*>(sqlite3_column_blob(*st, 2));
      v.data.assign(p, p + sqlite3_column_bytes(*st, 2));
      values.push_back(std::move(v));
    }
    if (rc != SQLITE_DONE) r = Fail(rc, "read values");
  }
  End(ERROR_SUCCESS);
  return r;
}

LONG Store::ValueNames(KeyId id, std::vector<std::u16string>& names) {
  return ReadNames(id, "SELECT name FROM vals WHERE key = ? ORDER BY id", "read values", names);
}

LONG Store::Info(KeyId id, KeyInfo& info) {
  std::lock_guard guard(lock_);
  RETURN_ON_ERROR(Begin(false));
  LONG r = CheckKey(id);
  if (r == ERROR_SUCCESS) {
    Use k(Prepare("SELECT count(*), coalesce(max(length(name)), 0) FROM keys WHERE parent = ?"));
    sqlite3_bind_int64(*k, 1, id);
    if (sqlite3_step(*k) == SQLITE_ROW) {
      info.subKeys = static_cast<DWORD>(sqlite3_column_int64(*k, 0));
      info.maxSubKeyChars = static_cast<DWORD>(sqlite3_column_int64(*k, 1) / 2);
    } else {
      r = Fail(sqlite3_errcode(db_), "read keys");
    }
  }
  if (r == ERROR_SUCCESS) {
    Use v(Prepare(
        "SELECT count(*), coalesce(max(length(name)), 0), coalesce(max(length(data)), 0) FROM vals WHERE key = ?"));
    sqlite3_bind_int64(*v, 1, id);
    if (sqlite3_step(*v) == SQLITE_ROW) {
      info.values = static_cast<DWORD>(sqlite3_column_int64(*v, 0));
      info.maxValueNameChars = static_cast<DWORD>(sqlite3_column_int64(*v, 1) / 2);
      info.maxValueBytes = static_cast<DWORD>(sqlite3_column_int64(*v, 2));
    } else {
      r = Fail(sqlite3_errcode(db_), "read values");
    }
  }
  if (r == ERROR_SUCCESS) {
    Use t(Prepare("SELECT mtime FROM keys WHERE id = ?"));
    sqlite3_bind_int64(*t, 1, id);
    if (sqlite3_step(*t) == SQLITE_ROW) info.lastWrite = sqlite3_column_int64(*t, 0);
  }
  End(ERROR_SUCCESS);
  return r;
}

LONG Store::DeleteVolatileKeys() {
  std::lock_guard guard(lock_);
  std::vector<KeyId> ids;
  {
    Use st(Prepare("SELECT id FROM keys WHERE volatile <> 0"));
    int rc;
    while ((rc = sqlite3_step(*st)) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(*st, 0));
    if (rc != SQLITE_DONE) return Fail(rc, "read keys");
  }
  return Write([&] {
    for (KeyId id : ids) {
      const LONG r = DeleteTree(id, false);
      if (r != ERROR_SUCCESS && r != ERROR_KEY_DELETED) return r;
    }
    return static_cast<LONG>(ERROR_SUCCESS);
  });
}

}  // namespace win::backend::reg
