#include "config/product_table.h"

#include "config/product_pid.h"

#include <map>

#include "platform/files.h"
#include "platform/module.h"
#include "platform/path.h"

namespace {

struct ProductTable {
  std::map<int, std::u16string> markerFile;
  std::map<int, std::u16string> productCode;
  std::map<int, std::u16string> pidKey;
};

const ProductTable& Products() {
  static const ProductTable table = [] {
    ProductTable t;
    t.markerFile[63] = u"orvywp.exe";
    t.productCode[63] = u"orvywp";
    t.pidKey[63] = u"SOFTWARE\\OrvyWallPaper";
    return t;
  }();
  return table;
}

// These products keep their channel id per user; the others machine-wide.
bool PidIsPerUser(int id) { return id == 3 || id == 60 || id == 63 || id == 64 || id == 65; }

std::u16string Lookup(const std::map<int, std::u16string>& column, int id) {
  const auto it = column.find(id);
  return it == column.end() ? std::u16string() : it->second;
}

}  // namespace

int FindProductId(int levelsUp) {
  if (levelsUp < 0) return 0;
  win::WCHAR folder[win::MAX_PATH] = {};
  const win::DWORD n = win::GetModuleFileNameW(nullptr, folder, win::MAX_PATH);
  if (n == 0 || n >= win::MAX_PATH) return 0;
  win::PathRemoveFileSpecW(folder);
  for (int i = 0; i < levelsUp; ++i) win::PathRemoveFileSpecW(folder);
  for (const auto& [id, marker] : Products().markerFile) {
    win::WCHAR candidate[win::MAX_PATH] = {};
    if (!win::PathCombineW(candidate, folder, marker.c_str())) continue;
    if (win::PathFileExistsW(candidate)) return id;
  }
  return 0;
}

std::u16string GetProductCode(int levelsUp) { return Lookup(Products().productCode, FindProductId(levelsUp)); }

std::u16string GetProductPid(int levelsUp) {
  const int id = FindProductId(levelsUp);
  const std::u16string keyPath = Lookup(Products().pidKey, id);
  // Without a product there is no key; an empty path would read the hive's own root.
  if (keyPath.empty()) return {};
  return ReadProductPid(keyPath, PidIsPerUser(id));
}
