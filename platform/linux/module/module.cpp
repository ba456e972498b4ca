// Dynamic libraries: real shared objects of the machine, built-in system libraries, and data
// files loaded for their resources.
#include <dlfcn.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/linux/files/host_path.h"
#include "platform/linux/module/builtin_exports.h"
#include "platform/linux/module/image_hold.h"
#include "platform/linux/module/modules.h"
#include "platform/linux/process/program.h"
#include "platform/module.h"
#include "text/codepage.h"

namespace win {
namespace {
namespace fs = std::filesystem;

enum class Kind { Program, Builtin, Library, Data };

struct Module {
  Kind kind;
  std::u16string windowsPath;  // empty for the program: asked for each time
  fs::path hostPath;
  std::string identity;  // canonical host path, or the built-in name
  void* dl = nullptr;
  std::span<const backend::BuiltinExport> exports;
  unsigned refs = 1;
  std::unique_ptr<backend::ImageHold> hold;
};

constexpr std::uintptr_t kProgramBase = 0x00400000;  // where a 32-bit program's image sits
constexpr std::uintptr_t kFirstLibraryBase = 0x10000000;
constexpr std::uintptr_t kBaseStep = 0x00010000;

std::u16string Lower(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return out;
}

std::u16string_view BaseName(std::u16string_view path) {
  const auto slash = path.find_last_of(u"\\/");
  return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

bool HasFolder(std::u16string_view name) { return name.find_first_of(u"\\/:") != std::u16string_view::npos; }

// ".dll" for a name without extension; a trailing dot means "no extension".
std::u16string WithExtension(std::u16string_view name) {
  std::u16string out(name);
  const auto base = BaseName(out);
  if (!base.empty() && base.back() == u'.') {
    out.pop_back();
  } else if (base.find(u'.') == std::u16string_view::npos) {
    out += u".dll";
  }
  return out;
}

class ModuleTable {
 public:
  static ModuleTable& Get() {
    static auto* table = new ModuleTable;
    return *table;
  }

  std::mutex lock;
  std::map<std::uintptr_t, std::shared_ptr<Module>> modules;
  std::uintptr_t next = kFirstLibraryBase;

  // With the lock held.
  std::shared_ptr<Module> Find(HMODULE h) {
    const auto value = reinterpret_cast<std::uintptr_t>(h);
    if (value == kProgramBase) {
      static auto program = std::make_shared<Module>(Module{Kind::Program, {}, {}, "", nullptr, {}, 1, nullptr});
      return program;
    }
    auto it = modules.find(value);
    return it == modules.end() ? nullptr : it->second;
  }

  HMODULE Builtin(std::u16string_view lowerName) {
    auto exports = backend::BuiltinExports(lowerName);
    if (exports.empty()) return nullptr;
    const std::string identity = "builtin:" + text::Utf16ToUtf8(std::u16string(lowerName));
    for (auto& [value, module] : modules)
      if (module->identity == identity) return reinterpret_cast<HMODULE>(value);
    auto module = std::make_shared<Module>();
    module->kind = Kind::Builtin;
    module->windowsPath = u"C:\\Windows\\System32\\" + std::u16string(lowerName);
    module->identity = identity;
    module->exports = exports;
    return Add(std::move(module), 0);
  }

  HMODULE Add(std::shared_ptr<Module> module, std::uintptr_t tag) {
    const std::uintptr_t base = next;
    next += kBaseStep;
    modules.emplace(base | tag, std::move(module));
    return reinterpret_cast<HMODULE>(base | tag);
  }

  HMODULE FindLoaded(std::u16string_view name) {
    const bool byPath = HasFolder(name);
    std::u16string want = Lower(name);
    if (byPath) {
      auto full = backend::FullWindowsPath(name);
      if (!full) return nullptr;
      want = Lower(*full);
    }
    for (auto& [value, module] : modules) {
      if (module->kind == Kind::Data) continue;
      const std::u16string have = Lower(module->windowsPath);
      if (byPath ? have == want : Lower(BaseName(have)) == want) return reinterpret_cast<HMODULE>(value);
    }
    return nullptr;
  }
};

// Where a library name leads: the file, or nullopt (with the error to report).
std::optional<fs::path> Locate(std::u16string_view name, bool dataFile, DWORD& error) {
  std::vector<std::u16string> candidates;
  if (HasFolder(name)) {
    candidates.emplace_back(name);
  } else {
    const std::u16string program = backend::ProgramWindowsPath();
    const auto slash = program.find_last_of(u'\\');
    if (slash != std::u16string::npos) candidates.push_back(program.substr(0, slash + 1) + std::u16string(name));
    candidates.push_back(u"C:\\Windows\\System32\\" + std::u16string(name));
    candidates.push_back(backend::CurrentDirectory() + u"\\" + std::u16string(name));
  }
  for (const auto& candidate : candidates) {
    // A folder the program named is seen as a 32-bit program sees it.
    auto host = HasFolder(name) ? backend::ToHostPathForProgram(candidate) : backend::ToHostPath(candidate);
    std::error_code ec;
    if (host && fs::is_regular_file(*host, ec)) return host;
  }
  error = dataFile ? ERROR_FILE_NOT_FOUND : ERROR_MOD_NOT_FOUND;
  return std::nullopt;
}

}  // namespace

HMODULE LoadLibraryW(LPCWSTR fileName) { return LoadLibraryExW(fileName, nullptr, 0); }

HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE, DWORD flags) {
  if (!fileName || !*fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const bool dataFile =
      (flags & (LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) != 0;
  const std::u16string name = WithExtension(fileName);
  auto& table = ModuleTable::Get();
  std::lock_guard guard(table.lock);

  if (!dataFile) {
    if (!HasFolder(name))
      if (HMODULE builtin = table.Builtin(Lower(name))) return builtin;
    if (HMODULE loaded = table.FindLoaded(name)) {
      ++table.Find(loaded)->refs;
      return loaded;
    }
  }
  DWORD error = ERROR_SUCCESS;
  auto host = Locate(name, dataFile, error);
  if (!host) {
    SetLastError(error);
    return nullptr;
  }
  std::error_code ec;
  const std::string identity = fs::canonical(*host, ec).string();
  auto module = std::make_shared<Module>();
  module->hostPath = *host;
  module->windowsPath = backend::ToWindowsPath(*host).value_or(std::u16string(name));
  module->identity = identity;
  if (dataFile) {
    module->kind = Kind::Data;
    return table.Add(std::move(module), (flags & LOAD_LIBRARY_AS_IMAGE_RESOURCE) ? 2 : 1);
  }
  for (auto& [value, loaded] : table.modules)  // the same file reached by another name
    if (loaded->kind == Kind::Library && loaded->identity == identity) {
      ++loaded->refs;
      return reinterpret_cast<HMODULE>(value);
    }
  module->kind = Kind::Library;
  module->dl = dlopen(host->c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module->dl) {
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  module->hold = backend::HoldImageLock(*host);
  return table.Add(std::move(module), 0);
}

BOOL FreeLibrary(HMODULE handle) {
  std::shared_ptr<Module> doomed;
  {
    auto& table = ModuleTable::Get();
    std::lock_guard guard(table.lock);
    auto module = table.Find(handle);
    if (!module) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return FALSE;
    }
    if (module->kind == Kind::Program || module->kind == Kind::Builtin) return TRUE;  // never unloaded
    if (--module->refs > 0) return TRUE;
    table.modules.erase(reinterpret_cast<std::uintptr_t>(handle));
    doomed = std::move(module);
  }
  if (doomed->dl) dlclose(doomed->dl);
  return TRUE;
}

FARPROC GetProcAddress(HMODULE handle, const char* procName) {
  std::shared_ptr<Module> module;
  {
    auto& table = ModuleTable::Get();
    std::lock_guard guard(table.lock);
    module = table.Find(handle);
  }
  if (!module) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  if (!procName || reinterpret_cast<std::uintptr_t>(procName) < 0x10000) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  void* address = nullptr;
  switch (module->kind) {
    case Kind::Data: SetLastError(ERROR_INVALID_HANDLE); return nullptr;
    case Kind::Builtin:
      for (const auto& e : module->exports)
        if (std::string_view(e.name) == procName) address = e.address;
      break;
    case Kind::Library: address = dlsym(module->dl, procName); break;
    case Kind::Program: {
      static void* self = dlopen(nullptr, RTLD_NOW);
      address = self ? dlsym(self, procName) : nullptr;
      break;
    }
  }
  if (!address) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(address);
}

HMODULE GetModuleHandleW(LPCWSTR moduleName) {
  if (!moduleName) return reinterpret_cast<HMODULE>(kProgramBase);
  const std::u16string name = WithExtension(moduleName);
  const std::u16string program = Lower(backend::ProgramWindowsPath());
  if (HasFolder(name) ? Lower(backend::FullWindowsPath(name).value_or(u"")) == program
                      : Lower(name) == BaseName(program))
    return reinterpret_cast<HMODULE>(kProgramBase);
  auto& table = ModuleTable::Get();
  std::lock_guard guard(table.lock);
  if (!HasFolder(name))
    if (HMODULE builtin = table.Builtin(Lower(name))) return builtin;
  if (HMODULE loaded = table.FindLoaded(name)) return loaded;
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

DWORD GetModuleFileNameW(HMODULE handle, LPWSTR fileName, DWORD size) {
  std::u16string path;
  {
    auto& table = ModuleTable::Get();
    std::lock_guard guard(table.lock);
    auto module = table.Find(handle ? handle : reinterpret_cast<HMODULE>(kProgramBase));
    if (!module) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return 0;
    }
    path = module->kind == Kind::Program ? backend::ProgramWindowsPath() : module->windowsPath;
  }
  if (!fileName || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (path.size() >= size) {
    path.copy(fileName, size - 1);
    fileName[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  path.copy(fileName, path.size());
  fileName[path.size()] = 0;
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(path.size());
}

namespace backend {

std::optional<fs::path> ModuleHostPath(HMODULE handle) {
  auto& table = ModuleTable::Get();
  std::lock_guard guard(table.lock);
  auto module = table.Find(handle ? handle : reinterpret_cast<HMODULE>(kProgramBase));
  if (!module || module->kind == Kind::Builtin) return std::nullopt;
  if (module->kind == Kind::Program) return ProgramHostPath();
  return module->hostPath;
}

}  // namespace backend
}  // namespace win
