#include "platform/linux/files/reboot_ops.h"
#include "platform/linux/core/errors.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/linux/files/host_path.h"
#include "platform/linux/machine/machine.h"
#include "platform/linux/registry/registry_store.h"
#include "platform/registry.h"

namespace win::backend {
namespace {

// The strings of a REG_MULTI_SZ kept as pairs: an empty target is an entry, not the end.
std::vector<std::u16string> SplitPairs(const std::vector<BYTE>& data) {
  std::u16string units(data.size() / 2, u'\0');
  if (!units.empty()) std::memcpy(units.data(), data.data(), units.size() * 2);
  std::vector<std::u16string> strings;
  size_t start = 0;
  for (size_t i = 0; i < units.size(); ++i) {
    if (units[i] == u'\0') {
      strings.push_back(units.substr(start, i - start));
      start = i + 1;
    }
  }
  if (start < units.size()) strings.push_back(units.substr(start));  // an unterminated last string
  // An odd count ending in an empty string: that one is the list's terminator.
  if (strings.size() % 2 == 1 && strings.back().empty()) strings.pop_back();
  return strings;
}

std::vector<BYTE> JoinPairs(const std::vector<std::u16string>& strings) {
  std::u16string units;
  for (const auto& s : strings) {
    units += s;
    units.push_back(u'\0');
  }
  units.push_back(u'\0');
  std::vector<BYTE> data(units.size() * 2);
  std::memcpy(data.data(), units.data(), data.size());
  return data;
}

using backend::Fail;

}  // namespace

BOOL ScheduleAtReboot(LPCWSTR source, LPCWSTR target, bool replaceExisting) {
  MachinePath from;
  if (DWORD error = ResolveMachinePath(source, from)) return Fail(error);
  std::u16string to;
  if (target) {
    MachinePath dest;
    if (DWORD error = ResolveMachinePath(target, dest)) return Fail(error);
    to = (replaceExisting ? u"!\\??\\" : u"\\??\\") + dest.windows;
  }
  Machine* machine = Machine::Current();
  if (!machine) return Fail(ERROR_PATH_NOT_FOUND);
  // The list belongs to the system: only an elevated process holding the right may add to it.
  if (!machine->Config().rebootOpsPrivilege || !machine->Config().elevated) return Fail(ERROR_ACCESS_DENIED);
  auto store = reg::Store::ForCurrentMachine();
  if (!store) return Fail(ERROR_CANTOPEN);
  const std::u16string path[] = {u"SYSTEM", u"CurrentControlSet", u"Control", u"Session Manager"};
  const std::u16string valueName = u"PendingFileRenameOperations";
  // One transaction, so that two processes adding at once both get their pair in.
  const LONG result = store->Write([&]() -> LONG {
    reg::KeyId key = reg::kNoKey;
    bool created = false;
    if (LONG r = store->Create(store->MachineHive(), path, false, key, created)) return r;
    reg::Value current;
    std::vector<std::u16string> pairs;
    const LONG got = store->GetValue(key, valueName, current);
    if (got == ERROR_SUCCESS) {
      pairs = SplitPairs(current.data);
    } else if (got != ERROR_FILE_NOT_FOUND) {
      return got;
    }
    pairs.push_back(u"\\??\\" + from.windows);
    pairs.push_back(to);
    const std::vector<BYTE> data = JoinPairs(pairs);
    return store->SetValue(key, valueName, REG_MULTI_SZ, data.data(), data.size());
  });
  return result == ERROR_SUCCESS ? TRUE : Fail(static_cast<DWORD>(result));
}

}  // namespace win::backend
