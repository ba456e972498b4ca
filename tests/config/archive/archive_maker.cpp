#include "tests/config/archive/archive_maker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tests/support/temp_machine.h"

namespace archive_test {
namespace {

namespace fs = std::filesystem;

std::uint32_t Next(std::uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

}  // namespace

std::string TextBytes(size_t size, std::uint32_t seed) {
  static const char* const kWords[] = {"wallpaper", "desktop", "the",   "of",     "uninstall", "registry", "folder",
                                       "a",         "image",   "and",   "window", "value",     "key",      "data",
                                       "to",        "file",    "pixel", "clock",  "skin",      "ok"};
  std::string out;
  out.reserve(size + 16);
  std::uint32_t state = seed | 1;
  while (out.size() < size) {
    const std::uint32_t r = Next(state);
    out += kWords[r % std::size(kWords)];
    out += (r >> 8) % 11 == 0 ? '\n' : ' ';
    if ((r >> 12) % 23 == 0) out += std::to_string(r % 100000);
  }
  out.resize(size);
  return out;
}

std::string CodeBytes(size_t size, std::uint32_t seed) {
  std::string out;
  out.reserve(size + 8);
  std::uint32_t state = seed | 1;
  while (out.size() < size) {
    const std::uint32_t r = Next(state);
    switch (r % 4) {
      case 0:  // x86 call rel32
        out += '\xE8';
        out.append(reinterpret_cast<const char*>(&state), 4);
        break;
      case 1:  // ARM64 BL
        out.append({char(r), char(r >> 8), char(r >> 16), '\x94'});
        break;
      default: out.append({char(0x48), char(0x89), char(r % 7), char(r % 5)}); break;
    }
  }
  out.resize(size);
  return out;
}

std::vector<std::uint8_t> Make7z(const Tree& tree, const std::string& switches) {
  const fs::path dir = testing_support::MakeTempDir("7zz");
  const fs::path source = dir / "tree";
  fs::create_directories(source);
  const auto stamp = fs::file_time_type::clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(kTreeTime)));
  for (const auto& [path, entry] : tree) {
    const fs::path host = source / fs::path(std::u8string(path.begin(), path.end()));
    if (entry.isDir) {
      fs::create_directories(host);
    } else {
      fs::create_directories(host.parent_path());
      std::ofstream(host, std::ios::binary) << entry.bytes;
    }
  }
  // Times after all writing: creating a file moves its folder's time.
  for (const auto& [path, entry] : tree) {
    fs::last_write_time(source / fs::path(std::u8string(path.begin(), path.end())), stamp);
  }
  const fs::path archive = dir / "made.7z";
  // The tool reads file names through the locale.
  const std::string command = "cd '" + source.string() + "' && LC_ALL=C.UTF-8 7zz a -bd -bso0 -bsp0 " + switches +
                              " '" + archive.string() + "' . > '" + (dir / "log").string() + "' 2>&1";
  const int status = std::system(command.c_str());
  std::vector<std::uint8_t> bytes;
  if (status == 0) {
    std::ifstream in(archive, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } else {
    std::ifstream log(dir / "log");
    ADD_FAILURE() << "7zz " << switches << " failed: " << std::string(std::istreambuf_iterator<char>(log), {});
  }
  fs::remove_all(dir);
  return bytes;
}

}  // namespace archive_test
