#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/linux/draw/font_substitutes.h"
#include "platform/linux/machine/machine.h"
#include "platform/linux/registry/registry_store.h"
#include "platform/linux/trust/cert_stores.h"
#include "platform/registry.h"
#include "tools/machine/tool.h"

namespace machine_tool {
namespace {
namespace fs = std::filesystem;

// The roots every new machine trusts: the certificates in roots/ beside this tool, as Windows
// comes with its root program. A development build puts its test root there.
bool InstallDefaultRoots(const fs::path& prefix) {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return true;
  std::vector<fs::path> files;
  for (fs::directory_iterator it(self.parent_path() / "roots", ec), end; !ec && it != end; it.increment(ec)) {
    files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  const win::backend::trust::CertStores stores(prefix);
  for (const auto& file : files) {
    std::string error;
    for (const auto& cert : win::backend::trust::ReadCertificates(file, error)) {
      if (!stores.Add(win::backend::trust::StoreName::kRoot, cert.get(), error)) {
        Fail(error);
        return false;
      }
    }
  }
  return true;
}

}  // namespace

int CreateCommand(const Args& args) {
  std::string prefix;
  win::backend::MachineConfig config;
  for (const auto& a : args) {
    if (a == "--windows-32bit") {
      config.is64Bit = false;
    } else if (a == "--standard-user") {
      config.elevated = false;
    } else if (!a.empty() && a[0] != '-' && prefix.empty()) {
      prefix = a;
    } else {
      Fail("create: unexpected argument \"" + a + "\"");
      return 2;
    }
  }
  if (prefix.empty()) {
    Fail("create: which folder? (machine create <prefix>)");
    return 2;
  }
  std::string error;
  if (!win::backend::Machine::Create(prefix, config, error)) {
    Fail(error);
    return 1;
  }
  if (!UseMachine(prefix)) return 1;
  // The registry is made now so that the new machine is complete on disk, with the font names
  // programs look their fonts up by. Its own connection is closed before the tool goes on, so
  // nothing of the creation is left in the write-ahead log.
  {
    auto store = win::backend::reg::Store::Open(win::backend::Machine::Current()->RegistryFile(),
                                                win::backend::Machine::Current()->Config(), error);
    if (!store) {
      Fail(error);
      return 1;
    }
    const std::vector<std::u16string> path{u"SOFTWARE", u"Microsoft", u"Windows NT", u"CurrentVersion",
                                           u"FontSubstitutes"};
    win::backend::reg::KeyId key = win::backend::reg::kNoKey;
    bool created = false;
    win::LONG rc = store->Create(store->MachineHive(), path, false, key, created);
    for (const auto& s : win::backend::StandardFontSubstitutes()) {
      if (rc != win::ERROR_SUCCESS) break;
      const std::u16string data = s.target;
      rc = store->SetValue(key, s.name, win::REG_SZ, reinterpret_cast<const win::BYTE*>(data.c_str()),
                           (data.size() + 1) * sizeof(char16_t));
    }
    if (rc != win::ERROR_SUCCESS) {
      Fail("create: the font substitutes cannot be written");
      return 1;
    }
  }
  if (!win::backend::reg::Store::ForCurrentMachine(&error)) {
    Fail(error);
    return 1;
  }
  if (!InstallDefaultRoots(prefix)) return 1;
  std::printf("created machine %s\n", win::backend::Machine::Current()->Root().c_str());
  return 0;
}

}  // namespace machine_tool
