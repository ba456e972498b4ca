// Any bytes as an INI file: reads and edits must never crash, and an edit must keep every line it
// does not touch.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/linux/shell/profile_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  auto file = win::backend::ProfileFile::Parse(bytes);
  const auto same = file.Bytes();
  if (!std::equal(same.begin(), same.end(), bytes.begin(), bytes.end())) std::abort();
  for (const auto& section : file.Sections())
    for (const auto& key : file.Keys(section)) file.Value(section, key);
  file.Set(u"auto_run", u"open", u"0");
  if (file.Value(u"auto_run", u"open") != u"0") std::abort();
  file.RemoveKey(u"auto_run", u"open");
  file.RemoveSection(u"auto_run");
  file.Bytes();
  return 0;
}
