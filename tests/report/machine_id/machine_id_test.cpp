#include "report/machine_id/machine_id.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/registry.h"
#include "report/machine_id/hardware_ids.h"
#include "tests/support/temp_machine.h"
#include "text/codepage.h"

namespace {

using testing_support::TempMachine;

std::string Mid() {
  char16_t buffer[64];
  std::fill(std::begin(buffer), std::end(buffer), u'\x7777');
  EXPECT_TRUE(GetMid(buffer, 40));
  EXPECT_EQ(buffer[39], u'\x7777');
  return text::Utf16ToUtf8(buffer);
}

std::string Mid2() {
  machine_id::ResetMid2ForTesting();
  char16_t buffer[64] = {};
  EXPECT_EQ(GetMid2(buffer, 64), win::S_OK);
  return text::Utf16ToUtf8(buffer);
}

bool IsLowerHex(const std::string& text) { return text.find_first_not_of("0123456789abcdef") == std::string::npos; }

// The flags and check digits agree with the body.
void ExpectWellFormedMid2(const std::string& mid2) {
  ASSERT_EQ(mid2.size(), 44u) << mid2;
  EXPECT_TRUE(IsLowerHex(mid2)) << mid2;
  char check[3];
  std::snprintf(check, sizeof check, "%02x", machine_id::Crc8Maxim(mid2.substr(0, 42)));
  EXPECT_EQ(mid2.substr(42), check) << mid2;
}

std::string ReadStored(const char16_t* key, const char16_t* value) {
  win::HKEY opened = nullptr;
  if (win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, key, 0, win::KEY_READ | win::KEY_WOW64_32KEY, &opened) !=
      win::ERROR_SUCCESS) {
    return "<no key>";
  }
  win::BYTE data[256] = {};
  win::DWORD size = sizeof data - 2, type = 0;
  const bool ok = win::RegQueryValueExW(opened, value, nullptr, &type, data, &size) == win::ERROR_SUCCESS;
  win::RegCloseKey(opened);
  if (!ok) return "<no value>";
  // Text values are kept as UTF-16 whichever form wrote them.
  std::u16string text(reinterpret_cast<const char16_t*>(data), size / 2);
  while (!text.empty() && text.back() == 0) text.pop_back();
  return text::Utf16ToUtf8(text);
}

win::backend::MachineConfig OtherHardware() {
  win::backend::MachineConfig config;
  config.disks = {{"ZZ-OTHER-1", "Other Disk 2TB"}};
  config.adapters[0].mac = "02-00-00-00-00-09";
  return config;
}

TEST(MachineId, Crc8MaximMatchesItsCheckValue) {
  EXPECT_EQ(machine_id::Crc8Maxim("123456789"), 0xA1);
  EXPECT_EQ(machine_id::Crc8Maxim(""), 0x00);
}

TEST(MachineId, MidIsStableStoredWithItsCheckAndFollowsTheHardware) {
  std::string first;
  {
    TempMachine machine;
    first = Mid();
    EXPECT_EQ(first.size(), 32u);
    EXPECT_TRUE(IsLowerHex(first));
    EXPECT_EQ(Mid(), first);
    const std::string stored = ReadStored(u"Software\\Tollan2\\Karrow", u"mid");
    EXPECT_EQ(stored.size(), 64u);
    EXPECT_EQ(stored.substr(0, 32), first);
  }
  {
    TempMachine same;
    EXPECT_EQ(Mid(), first) << "same hardware, same identifier";
  }
  TempMachine other(OtherHardware());
  EXPECT_NE(Mid(), first);
}

TEST(MachineId, AStoredMidWithABadCheckIsReplacedAndKeptAsOld) {
  TempMachine machine;
  const std::string bad = std::string(32, 'a') + std::string(32, 'b');
  win::HKEY key = nullptr;
  win::RegCreateKeyExW(win::HKEY_LOCAL_MACHINE, u"Software\\Tollan2\\Karrow", 0, nullptr, 0,
                       win::KEY_WRITE | win::KEY_WOW64_32KEY, nullptr, &key, nullptr);
  win::RegSetValueExA(key, "mid", 0, win::REG_SZ, reinterpret_cast<const win::BYTE*>(bad.data()),
                      static_cast<win::DWORD>(bad.size()));
  win::RegCloseKey(key);
  const std::string mid = Mid();
  EXPECT_NE(mid, std::string(32, 'a'));
  EXPECT_EQ(ReadStored(u"Software\\Tollan2\\Karrow", u"mid_old"), bad);
}

TEST(MachineId, Mid2IsWellFormedStableAndFollowsTheHardware) {
  std::string first;
  {
    TempMachine machine;
    first = Mid2();
    ExpectWellFormedMid2(first);
    EXPECT_EQ(first.substr(40, 2), "2b") << "hardware hash of network, disk and processor";
    EXPECT_EQ(Mid2(), first);
    EXPECT_EQ(ReadStored(u"SOFTWARE\\ComTollan", u"m2"), first);
  }
  TempMachine other(OtherHardware());
  const std::string second = Mid2();
  ExpectWellFormedMid2(second);
  EXPECT_NE(second, first);
}

TEST(MachineId, WithoutNetworkOrDiskARandomIdentifierIsMadeAndKept) {
  win::backend::MachineConfig config;
  config.disks.clear();
  config.adapters.clear();
  TempMachine machine(config);
  const std::string first = Mid2();
  ExpectWellFormedMid2(first);
  EXPECT_EQ(first.substr(0, 8), "ffffffff");
  EXPECT_EQ(first.substr(40, 2), "10");
  EXPECT_EQ(Mid2(), first) << "the random one is kept across runs";
}

TEST(MachineId, WithoutElevationTheStoredIdentifierIsUsedElseTheBodyIsMarked) {
  win::backend::MachineConfig config;
  config.elevated = false;
  {
    TempMachine machine(config);
    const std::string computed = Mid2();
    ExpectWellFormedMid2(computed);
    EXPECT_EQ(computed.substr(0, 8), "eeeeeeee");
  }
  // Only an elevated process may write the stored value; the machine loses its rights after.
  TempMachine machine;
  const std::string stored = std::string(40, '1') + "2b" + "00";
  win::HKEY key = nullptr;
  win::RegCreateKeyExW(win::HKEY_LOCAL_MACHINE, u"SOFTWARE\\ComTollan", 0, nullptr, 0,
                       win::KEY_WRITE | win::KEY_WOW64_32KEY, nullptr, &key, nullptr);
  const std::u16string wide = text::Utf8ToUtf16(stored);
  win::RegSetValueExW(key, u"m2", 0, win::REG_SZ, reinterpret_cast<const win::BYTE*>(wide.c_str()),
                      static_cast<win::DWORD>((wide.size() + 1) * 2));
  win::RegCloseKey(key);
  std::string error;
  ASSERT_TRUE(win::backend::WriteMachineConfig(machine.Root() / "machine.json", config, error)) << error;
  ASSERT_TRUE(win::backend::Machine::UseForProcess(machine.Root(), error)) << error;
  EXPECT_EQ(Mid2(), stored) << "a process that is not elevated never recomputes";
}

TEST(MachineId, AnElevatedProcessRewritesAChangedIdentifierKeepingThePrevious) {
  TempMachine machine;
  const std::string previous = std::string(40, '1') + "2b" + "00";
  win::HKEY key = nullptr;
  win::RegCreateKeyExW(win::HKEY_LOCAL_MACHINE, u"SOFTWARE\\ComTollan", 0, nullptr, 0,
                       win::KEY_WRITE | win::KEY_WOW64_32KEY, nullptr, &key, nullptr);
  const std::u16string wide = text::Utf8ToUtf16(previous);
  win::RegSetValueExW(key, u"m2", 0, win::REG_SZ, reinterpret_cast<const win::BYTE*>(wide.c_str()),
                      static_cast<win::DWORD>((wide.size() + 1) * 2));
  win::RegCloseKey(key);
  const std::string now = Mid2();
  EXPECT_NE(now, previous);
  EXPECT_EQ(ReadStored(u"SOFTWARE\\ComTollan", u"m2"), now);
  EXPECT_EQ(ReadStored(u"SOFTWARE\\ComTollan", u"m2_old"), previous);
}

TEST(MachineId, FlagsChangeTheCheckDigitsEvenForTheSameBody) {
  machine_id::HardwareIds ids{"001122334455", "SERIALMODEL", "GenuineIntel,906ea,Brand"};
  bool fromHardware = false;
  const std::string all = machine_id::ComputeMid2(ids, true, fromHardware);
  EXPECT_TRUE(fromHardware);
  ids.processor.clear();
  const std::string without = machine_id::ComputeMid2(ids, true, fromHardware);
  EXPECT_EQ(all.substr(40, 2), "2b");
  EXPECT_EQ(without.substr(40, 2), "23");
  EXPECT_NE(all.substr(42), without.substr(42));
}

TEST(HardwareIds, NetworkCardsAndAdaptersGiveTheWiredAddress) {
  win::backend::MachineConfig config;
  config.adapters = {{"Wireless", "00-00-00-00-00-01", 71, "10.0.0.2", "", "{00000000-0000-0000-0000-0000000000A1}"},
                     {"Wired B", "AA-00-00-00-00-02", 6, "10.0.0.3", "", "{00000000-0000-0000-0000-0000000000A2}"},
                     {"Wired A", "0B-00-00-00-00-03", 6, "10.0.0.4", "", "{00000000-0000-0000-0000-0000000000A3}"}};
  TempMachine machine(config);
  EXPECT_EQ(machine_id::GetMacFromNetworkCards(), "0B0000000003");
  EXPECT_EQ(machine_id::GetMacFromAdapters(), "0B0000000003");
  EXPECT_EQ(machine_id::GetDiskIdentity(), "S3Z9NB0K123456ASamsung SSD 860 EVO 500GB");
  EXPECT_EQ(machine_id::DiskSerialForMid(), "S3Z9NB0K123456A");
}

TEST(HardwareIds, OnlyFixedDisksOfKnownBusesCount) {
  win::backend::MachineConfig config;
  config.disks = {{"USBSERIAL", "Stick", 7, true}, {"VIRTUAL1", "Virtual Disk", 14, false}};
  TempMachine machine(config);
  EXPECT_EQ(machine_id::GetDiskIdentity(), "");
}

}  // namespace
