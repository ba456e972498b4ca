#pragma once
// OEM builds of the product redirect the hosts of the URLs the uninstaller requests. The
// installer leaves the redirections, encrypted with the OEM key, as values of the "oemconfig"
// key beside the main program's App Paths entry, and switches them on with "oem_f" = "1".
#include <map>
#include <string>
#include <string_view>

#include "platform/registry.h"

class OemHostMap {
 public:
  // Reads the redirections for the product `code`; only "orvywp" has any. Missing keys, a
  // missing or other "oem_f", and values that are not text or do not decrypt leave no entry.
  void Init(std::u16string_view code);

  // `url` with its host replaced by the one mapped to `name`, or unchanged when OEM is off, the
  // name has no entry, or the URL has no host ("scheme://host[:port]/...").
  std::u16string Rewrite(std::u16string_view name, std::u16string_view url) const;

  // The redirections among the values of an open list key, read until the enumeration ends.
  static std::map<std::u16string, std::u16string> ReadHostList(win::HKEY list);

  bool Enabled() const { return enabled_; }
  const std::map<std::u16string, std::u16string>& Hosts() const { return hosts_; }

 private:
  std::u16string code_;
  std::u16string listPath_;
  bool enabled_ = false;
  std::map<std::u16string, std::u16string> hosts_;
};
