#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/linux/machine/machine.h"
#include "tests/support/self_child.h"
#include "tests/support/temp_machine.h"

namespace {
namespace fs = std::filesystem;
using namespace win;
using testing_support::TestChild;

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(MachineConfig, RejectsWhatWouldOtherwiseBeSilentlyReplacedByDefaults) {
  const fs::path dir = testing_support::MakeTempDir("config");
  const fs::path file = dir / "machine.json";
  struct Case {
    std::string json;
    std::string mentions;
  };
  const Case cases[] = {
      {R"({"process": {"privileges": {"rebootOp": false}}})", "unknown field \"process.privileges.rebootOp\""},
      {R"({"windoes": {}})", "unknown field \"windoes\""},
      {R"({"windows": {"major": -1}})", "windows.major"},
      {R"({"display": {"width": 4294967296}})", "display.width"},
      {R"({"windows": {"is64Bit": "yes"}})", "windows.is64Bit"},
      {R"({"network": {"adapters": [1]}})", "network.adapters[]"},
      {R"({"user": )", "not valid JSON"},
  };
  for (const auto& c : cases) {
    std::ofstream(file, std::ios::trunc) << c.json;
    std::string error;
    EXPECT_FALSE(backend::ReadMachineConfig(file, error)) << c.json;
    EXPECT_NE(error.find(file.string()), std::string::npos) << error;
    EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
  }
  std::ofstream(file, std::ios::trunc)
      << R"({"process": {"privileges": {"rebootOps": false}}, "windows": {"major": 6}})";
  std::string error;
  auto config = backend::ReadMachineConfig(file, error);
  ASSERT_TRUE(config) << error;
  EXPECT_FALSE(config->rebootOpsPrivilege);
  EXPECT_EQ(config->versionMajor, 6u);
  EXPECT_TRUE(config->debugPrivilege);  // absent: the default
  fs::remove_all(dir);
}

TEST(MachineConfig, CreateKeepsAnExistingMachineAndWritesWholeFiles) {
  const fs::path dir = testing_support::MakeTempDir("create");
  backend::MachineConfig first;
  first.userName = "First";
  std::string error;
  ASSERT_TRUE(backend::Machine::Create(dir, first, error)) << error;
  backend::MachineConfig second;
  second.userName = "Second";
  ASSERT_TRUE(backend::Machine::Create(dir, second, error)) << error;
  auto read = backend::ReadMachineConfig(dir / "machine.json", error);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ(read->userName, "First");
  // A write that cannot happen leaves the old file whole.
  fs::create_directory(dir / "machine.json.new");
  EXPECT_FALSE(backend::WriteMachineConfig(dir / "machine.json", second, error));
  EXPECT_NE(error.find("machine.json"), std::string::npos);
  read = backend::ReadMachineConfig(dir / "machine.json", error);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ(read->userName, "First");
  fs::remove_all(dir);
}

// Runs in a fresh process whose ORVY_MACHINE names no usable prefix.
TEST(MachinePrefix, DISABLED_ChildWithoutMachine) {
  EXPECT_EQ(backend::Machine::Current(), nullptr);
  EXPECT_EQ(GetFileAttributesW(u"C:\\Windows"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(backend::Machine::Current(), nullptr);
  EXPECT_FALSE(backend::Machine::PrefixError().empty());
}

TEST(MachinePrefix, AMissingOrDamagedPrefixIsNamedOnceAndNothingWorks) {
  const fs::path dir = testing_support::MakeTempDir("badprefix");
  const std::string missing = (dir / "no-such-machine").string();
  {
    TestChild child("MachinePrefix.DISABLED_ChildWithoutMachine", {{"ORVY_MACHINE", missing}});
    EXPECT_EQ(child.Wait(), 0) << child.Stderr();
    EXPECT_EQ(Count(child.Stderr(), "orvy: " + missing + ": the machine prefix does not exist"), 1) << child.Stderr();
  }
  fs::create_directories(dir / "damaged");
  std::ofstream(dir / "damaged" / "machine.json") << R"({"user": {"name": 7}})";
  {
    TestChild child("MachinePrefix.DISABLED_ChildWithoutMachine", {{"ORVY_MACHINE", (dir / "damaged").string()}});
    EXPECT_EQ(child.Wait(), 0) << child.Stderr();
    EXPECT_EQ(Count(child.Stderr(), "machine.json: field \"user.name\" must be a string"), 1) << child.Stderr();
  }
  // The damaged file is left as it was for someone to fix.
  std::ifstream in(dir / "damaged" / "machine.json");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, R"({"user": {"name": 7}})");
  fs::remove_all(dir);
}

// Runs from a copy of this program inside the machine, until told to stop.
TEST(RunningImage, DISABLED_ChildRunsFromTheMachine) {
  ASSERT_NE(backend::Machine::Current(), nullptr);
  HANDLE ready = CreateFileW(u"C:\\app\\ready", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(ready, INVALID_HANDLE_VALUE);
  CloseHandle(ready);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (GetFileAttributesW(u"C:\\app\\release") == INVALID_FILE_ATTRIBUTES &&
         std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TEST(RunningImage, CannotBeDeletedButMayBeRenamedWhileItRuns) {
  testing_support::TempMachine machine;
  const fs::path exe = machine.Host(u"C:\\app\\Uninstall.exe");
  fs::create_directories(exe.parent_path());
  fs::copy_file("/proc/self/exe", exe);
  fs::permissions(exe, fs::perms::owner_all);
  TestChild child("RunningImage.DISABLED_ChildRunsFromTheMachine", {{"ORVY_MACHINE", machine.Root().string()}}, exe);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fs::exists(machine.Host(u"C:\\app\\ready")) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(fs::exists(machine.Host(u"C:\\app\\ready"))) << child.Stderr();
  EXPECT_FALSE(DeleteFileW(u"C:\\app\\Uninstall.exe"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(MoveFileExW(u"C:\\app\\Uninstall.exe", u"C:\\app\\old.exe", 0));
  EXPECT_FALSE(DeleteFileW(u"C:\\app\\old.exe"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  std::ofstream(machine.Host(u"C:\\app\\release")) << "";
  EXPECT_EQ(child.Wait(), 0) << child.Stderr();
  EXPECT_TRUE(DeleteFileW(u"C:\\app\\old.exe"));
}

}  // namespace
