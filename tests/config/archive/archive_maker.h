#pragma once
// Archives made at test time by 7-Zip's own command-line tool (7zz) from a tree of host files.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace archive_test {

// What a tree holds: UTF-8 relative paths with '/', each a file (with its bytes) or a folder.
struct TreeEntry {
  bool isDir = false;
  std::string bytes;
};
using Tree = std::map<std::string, TreeEntry>;

// Every item's modification time, as whole seconds since 1970 (stored by 7zz to the 100 ns).
inline constexpr std::int64_t kTreeTime = 1600000000;  // 2020-09-13 12:26:40 UTC

// Deterministic bytes: word-like text that compresses about as real text does, or machine-code-like
// words with call and branch opcodes that the branch filters rewrite.
std::string TextBytes(size_t size, std::uint32_t seed);
std::string CodeBytes(size_t size, std::uint32_t seed);

// Packs `tree` with `7zz a <switches>`; the archive's bytes, or empty (with a test failure).
std::vector<std::uint8_t> Make7z(const Tree& tree, const std::string& switches);

}  // namespace archive_test
