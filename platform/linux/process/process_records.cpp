#include "platform/linux/process/process_records.h"

#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/linux/machine/machine.h"
#include "text/codepage.h"

namespace win::backend {
namespace fs = std::filesystem;
namespace {

std::optional<fs::path> RecordFile(DWORD pid) {
  Machine* machine = Machine::Current();
  if (!machine) return std::nullopt;
  return machine->RunDir() / "procs" / std::to_string(pid);
}

template <typename T>
bool ParseNumber(const std::string& text, T& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::optional<unsigned long long> ProcessStartTime(DWORD pid, bool* zombie) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  const auto close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  std::string state;
  rest >> state;
  if (zombie) *zombie = state == "Z" || state == "X";
  // After the state come fields 4..; the start time is field 22.
  for (int index = 4; index < 22; ++index) rest >> field;
  unsigned long long start = 0;
  if (!(rest >> start)) return std::nullopt;
  return start;
}

std::optional<ProcessRecord> ReadProcessRecord(DWORD pid) {
  auto file = RecordFile(pid);
  if (!file) return std::nullopt;
  std::ifstream in(*file);
  if (!in) return std::nullopt;
  ProcessRecord record;
  std::string line;
  while (std::getline(in, line)) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    DWORD number = 0;
    if (key == "start") {
      if (!ParseNumber(value, record.startTime)) return std::nullopt;
    } else if (key == "parent") {
      if (!ParseNumber(value, record.parentPid)) return std::nullopt;
    } else if (key == "image") {
      record.image = text::Utf8ToUtf16(value);
    } else if (key == "exit" && ParseNumber(value, number)) {
      record.exitCode = number;
    }
  }
  auto start = ProcessStartTime(pid);
  // Still valid while a zombie: ProcessStartTime reads zombies too, only the flag tells.
  if (!start || *start != record.startTime) return std::nullopt;
  return record;
}

bool WriteProcessRecord(DWORD pid, const ProcessRecord& record) {
  auto file = RecordFile(pid);
  if (!file) return false;
  std::error_code ec;
  fs::create_directories(file->parent_path(), ec);
  const fs::path temp = file->string() + "." + std::to_string(getpid()) + "." + std::to_string(gettid()) + ".new";
  {
    std::ofstream out(temp, std::ios::trunc);
    out << "start=" << record.startTime << "\nparent=" << record.parentPid
        << "\nimage=" << text::Utf16ToUtf8(record.image) << "\n";
    if (record.exitCode) out << "exit=" << *record.exitCode << "\n";
    if (!out.flush()) return false;
  }
  fs::rename(temp, *file, ec);  // readers never see half a record
  return !ec;
}

}  // namespace win::backend
