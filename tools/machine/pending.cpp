#include "tools/machine/pending.h"

#include "platform/registry.h"
#include "tools/machine/value_text.h"

namespace machine_tool {
namespace {

constexpr const char16_t* kSessionManager = u"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr const char16_t* kValue = u"PendingFileRenameOperations";

std::u16string StripNtPrefix(std::u16string s) {
  if (s.rfind(u"\\??\\", 0) == 0) s.erase(0, 4);
  return s;
}

}  // namespace

bool ReadPendingOperations(std::vector<PendingOperation>& out, std::string& error) {
  out.clear();
  win::HKEY key = nullptr;
  win::LSTATUS r = win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, kSessionManager, 0, win::KEY_READ, &key);
  if (r == win::ERROR_FILE_NOT_FOUND) return true;
  if (r != win::ERROR_SUCCESS) {
    error = "the Session Manager key cannot be opened (error " + std::to_string(r) + ")";
    return false;
  }
  win::DWORD type = 0, size = 0;
  r = win::RegQueryValueExW(key, kValue, nullptr, &type, nullptr, &size);
  std::vector<std::uint8_t> data(size);
  if (r == win::ERROR_SUCCESS) r = win::RegQueryValueExW(key, kValue, nullptr, &type, data.data(), &size);
  win::RegCloseKey(key);
  if (r == win::ERROR_FILE_NOT_FOUND) return true;
  if (r != win::ERROR_SUCCESS) {
    error = "PendingFileRenameOperations cannot be read (error " + std::to_string(r) + ")";
    return false;
  }
  if (type != win::REG_MULTI_SZ) {
    error = "PendingFileRenameOperations is " + TypeName(type) + ", not REG_MULTI_SZ";
    return false;
  }
  data.resize(size);
  const std::u16string all = Units(data);
  // Pairs of strings: a source, then a destination that is empty for a deletion; an empty
  // source ends the list.
  std::vector<std::u16string> strings;
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find(u'\0', start);
    if (end == std::u16string::npos) end = all.size();
    strings.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  for (size_t i = 0; i < strings.size(); i += 2) {
    if (strings[i].empty()) break;
    PendingOperation op;
    op.source = StripNtPrefix(strings[i]);
    if (i + 1 < strings.size()) {
      std::u16string dest = strings[i + 1];
      if (!dest.empty() && dest[0] == u'!') {
        op.replace = true;
        dest.erase(0, 1);
      }
      op.destination = StripNtPrefix(dest);
    }
    out.push_back(std::move(op));
  }
  return true;
}

bool ClearPendingOperations(std::string& error) {
  win::HKEY key = nullptr;
  win::LSTATUS r = win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, kSessionManager, 0, win::KEY_SET_VALUE, &key);
  if (r == win::ERROR_FILE_NOT_FOUND) return true;
  if (r == win::ERROR_SUCCESS) {
    r = win::RegDeleteValueW(key, kValue);
    win::RegCloseKey(key);
  }
  if (r != win::ERROR_SUCCESS && r != win::ERROR_FILE_NOT_FOUND) {
    error = "PendingFileRenameOperations cannot be removed (error " + std::to_string(r) + ")";
    return false;
  }
  return true;
}

}  // namespace machine_tool
