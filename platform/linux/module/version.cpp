#include "platform/version.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/error.h"
#include "platform/linux/files/host_path.h"
#include "platform/linux/module/resource_file.h"
#include "platform/linux/resfmt/version_block.h"

namespace win {
namespace {

constexpr WORD kRtVersion = 16;
constexpr WORD kVersionId = 1;

// The version block of a machine file, or empty with the last error set.
std::span<const std::uint8_t> FindVersionBlock(LPCWSTR fileName, std::shared_ptr<const backend::ResourceFile>& keep) {
  if (!fileName || !*fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return {};
  }
  auto host = backend::ToHostPathForProgram(fileName);
  if (!host) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return {};
  }
  std::error_code ec;
  if (!std::filesystem::is_regular_file(*host, ec)) {
    SetLastError(std::filesystem::is_directory(host->parent_path(), ec) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
    return {};
  }
  DWORD error = ERROR_SUCCESS;
  keep = backend::ResourceFile::LoadUncached(*host, error);
  if (!keep) {
    // A file that is no program at all has, to this API, just no resources.
    SetLastError(error == backend::kBadExeFormat ? ERROR_RESOURCE_DATA_NOT_FOUND : error);
    return {};
  }
  const auto* entry =
      keep->Find(backend::resfmt::ResId::Number(kRtVersion), backend::resfmt::ResId::Number(kVersionId), 0, error);
  if (!entry) {
    SetLastError(error == ERROR_RESOURCE_NAME_NOT_FOUND ? ERROR_RESOURCE_TYPE_NOT_FOUND : error);
    return {};
  }
  auto root = backend::resfmt::ReadVersionRecord(entry->data);
  if (!root) {
    std::fprintf(stderr, "resources: %s: damaged version block\n", host->c_str());
    SetLastError(ERROR_BAD_FORMAT);
    return {};
  }
  const size_t length = entry->data[0] | (entry->data[1] << 8);
  return entry->data.first(length);
}

bool SameKey(const std::u16string& a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
    if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, DWORD* handle) {
  if (handle) *handle = 0;
  std::shared_ptr<const backend::ResourceFile> keep;
  auto block = FindVersionBlock(fileName, keep);
  if (block.empty()) return 0;
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(block.size());
}

BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD, DWORD length, void* data) {
  if (!data || length == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::shared_ptr<const backend::ResourceFile> keep;
  auto block = FindVersionBlock(fileName, keep);
  if (block.empty()) return FALSE;
  const size_t copied = std::min<size_t>(length, block.size());
  std::memcpy(data, block.data(), copied);
  if (copied < block.size() && copied >= 2) {
    auto* bytes = static_cast<std::uint8_t*>(data);
    bytes[0] = static_cast<std::uint8_t>(copied);
    bytes[1] = static_cast<std::uint8_t>(copied >> 8);
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL VerQueryValueW(const void* block, LPCWSTR subBlock, void** buffer, UINT* length) {
  if (length) *length = 0;
  if (!block || !subBlock || !buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(block);
  const size_t total = bytes[0] | (bytes[1] << 8);
  auto record = backend::resfmt::ReadVersionRecord({bytes, total});
  std::u16string_view path(subBlock);
  while (record) {
    while (!path.empty() && path.front() == u'\\') path.remove_prefix(1);
    if (path.empty()) break;
    const size_t cut = path.find(u'\\');
    const std::u16string_view key = path.substr(0, cut);
    path = cut == std::u16string_view::npos ? std::u16string_view() : path.substr(cut);
    auto children = backend::resfmt::ReadVersionChildren(record->childrenBytes);
    record.reset();
    if (!children) break;
    for (auto& child : *children) {
      if (SameKey(child.key, key)) {
        record = std::move(child);
        break;
      }
    }
  }
  if (!record || (record->type != 1 && record->value.empty())) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
  }
  *buffer = const_cast<std::uint8_t*>(record->value.data());
  if (length)
    *length = record->type == 1 ? static_cast<UINT>(record->value.size() / 2) : static_cast<UINT>(record->value.size());
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

}  // namespace win
