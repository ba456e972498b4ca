#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "platform/device_io.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "tests/support/temp_machine.h"
#include "text/codepage.h"

namespace {

using namespace win;
using testing_support::TempMachine;

backend::MachineConfig Hardware() {
  backend::MachineConfig config;
  config.disks = {{"WD-WX12345", "WDC WD10EZEX-08WN4A0", BusTypeSata, false},
                  {"USB0001", "Flash Disk", BusTypeUsb, true}};
  config.adapters = {
      {"Wired", "00-11-22-33-44-55", 6, "192.168.1.20", "192.168.1.1", "{AAAAAAAA-0000-0000-0000-000000000001}"},
      {"Wireless", "66-77-88-99-AA-BB", 71, "10.0.0.5", "", "{AAAAAAAA-0000-0000-0000-000000000002}"}};
  return config;
}

UniqueHandle Open(const std::u16string& name, DWORD access) {
  return UniqueHandle(
      CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
}

// An ATA text from identification words: two characters per word, the first in the high byte.
std::string AtaText(const BYTE* identify, size_t firstWord, size_t words) {
  std::string text;
  for (size_t i = 0; i < words * 2; ++i) text += static_cast<char>(identify[firstWord * 2 + (i ^ 1)]);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string At(const std::vector<BYTE>& block, DWORD offset) {
  return offset ? std::string(reinterpret_cast<const char*>(block.data() + offset)) : std::string("<none>");
}

TEST(Devices, StorageDescriptorTellsBusRemovabilityAndTexts) {
  TempMachine machine(Hardware());
  struct Case {
    const char16_t* name;
    DWORD bus;
    BOOLEAN removable;
    const char* serial;
    const char* product;
  } const cases[] = {{u"\\\\.\\PhysicalDrive0", BusTypeSata, 0, "WD-WX12345", "WDC WD10EZEX-08WN4A0"},
                     {u"\\\\.\\physicaldrive1", BusTypeUsb, 1, "USB0001", "Flash Disk"}};
  for (const auto& c : cases) {
    UniqueHandle drive = Open(c.name, 0);  // no access rights needed for the descriptor
    ASSERT_TRUE(drive) << text::Utf16ToUtf8(c.name);
    STORAGE_PROPERTY_QUERY query{StorageDeviceProperty, PropertyStandardQuery, {0}};
    std::vector<BYTE> block(1000 + 4, 0xCC);
    DWORD returned = 0xdeadbeef;
    ASSERT_TRUE(DeviceIoControl(drive.get(), IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, block.data(), 1000,
                                &returned, nullptr));
    STORAGE_DEVICE_DESCRIPTOR d;
    std::memcpy(&d, block.data(), sizeof d);
    EXPECT_EQ(returned, d.Size);
    EXPECT_EQ(d.BusType, c.bus);
    EXPECT_EQ(d.RemovableMedia, c.removable);
    EXPECT_EQ(At(block, d.SerialNumberOffset), c.serial);
    EXPECT_EQ(At(block, d.ProductIdOffset), c.product);
    EXPECT_LT(d.SerialNumberOffset, d.Size);
    EXPECT_EQ(block[1000], 0xCC);

    // Only the header fits: the size needed comes back, and nothing past the buffer.
    std::vector<BYTE> header(sizeof(STORAGE_DESCRIPTOR_HEADER) + 2, 0xCC);
    ASSERT_TRUE(DeviceIoControl(drive.get(), IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, header.data(),
                                sizeof(STORAGE_DESCRIPTOR_HEADER), &returned, nullptr));
    STORAGE_DESCRIPTOR_HEADER h;
    std::memcpy(&h, header.data(), sizeof h);
    EXPECT_EQ(h.Size, d.Size);
    EXPECT_EQ(header[sizeof h], 0xCC);
  }
  EXPECT_FALSE(Open(u"\\\\.\\PhysicalDrive2", 0));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(Devices, SmartIdentifyNeedsReadWriteAndGivesTheSwappedSerialAndModel) {
  TempMachine machine(Hardware());
  std::vector<BYTE> in(sizeof(SENDCMDINPARAMS) - 1, 0);
  SENDCMDINPARAMS command{};
  command.cBufferSize = IDENTIFY_BUFFER_SIZE;
  command.irDriveRegs.bCommandReg = ID_CMD;
  std::memcpy(in.data(), &command, in.size());
  const DWORD outSize = offsetof(SENDCMDOUTPARAMS, bBuffer) + IDENTIFY_BUFFER_SIZE;
  std::vector<BYTE> out(outSize + 4, 0xCC);
  DWORD returned = 0;

  UniqueHandle readOnly = Open(u"\\\\.\\PhysicalDrive0", GENERIC_READ);
  ASSERT_TRUE(readOnly);
  EXPECT_FALSE(DeviceIoControl(readOnly.get(), SMART_RCV_DRIVE_DATA, in.data(), static_cast<DWORD>(in.size()),
                               out.data(), outSize, &returned, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

  UniqueHandle drive = Open(u"\\\\.\\PhysicalDrive0", GENERIC_READ | GENERIC_WRITE);
  GETVERSIONINPARAMS version{};
  ASSERT_TRUE(
      DeviceIoControl(drive.get(), SMART_GET_VERSION, nullptr, 0, &version, sizeof version, &returned, nullptr));
  EXPECT_EQ(version.bIDEDeviceMap & 1, 1);
  ASSERT_TRUE(DeviceIoControl(drive.get(), SMART_RCV_DRIVE_DATA, in.data(), static_cast<DWORD>(in.size()), out.data(),
                              outSize, &returned, nullptr));
  EXPECT_EQ(returned, outSize);
  EXPECT_EQ(out[outSize], 0xCC);
  const BYTE* identify = out.data() + offsetof(SENDCMDOUTPARAMS, bBuffer);
  EXPECT_EQ(AtaText(identify, 10, 10), "WD-WX12345");
  EXPECT_EQ(AtaText(identify, 27, 20), "WDC WD10EZEX-08WN4A0");

  // A USB disk does not pass ATA commands through.
  UniqueHandle usb = Open(u"\\\\.\\PhysicalDrive1", GENERIC_READ | GENERIC_WRITE);
  EXPECT_FALSE(DeviceIoControl(usb.get(), SMART_RCV_DRIVE_DATA, in.data(), static_cast<DWORD>(in.size()), out.data(),
                               outSize, &returned, nullptr));
}

TEST(Devices, ScsiMiniportIdentifiesTheDriveBehindThePort) {
  TempMachine machine(Hardware());
  UniqueHandle port = Open(u"\\\\.\\Scsi0:", GENERIC_READ | GENERIC_WRITE);
  ASSERT_TRUE(port);
  const size_t sendIn = sizeof(SENDCMDINPARAMS) - 1;
  std::vector<BYTE> in(sizeof(SRB_IO_CONTROL) + sendIn, 0);
  SRB_IO_CONTROL srb{};
  srb.HeaderLength = sizeof srb;
  std::memcpy(srb.Signature, "SCSIDISK", 8);
  srb.ControlCode = IOCTL_SCSI_MINIPORT_IDENTIFY;
  srb.Length = static_cast<ULONG>(sendIn);
  std::memcpy(in.data(), &srb, sizeof srb);
  SENDCMDINPARAMS command{};
  command.irDriveRegs.bCommandReg = ID_CMD;
  std::memcpy(in.data() + sizeof srb, &command, sendIn);
  std::vector<BYTE> out(sizeof(SRB_IO_CONTROL) + offsetof(SENDCMDOUTPARAMS, bBuffer) + IDENTIFY_BUFFER_SIZE);
  DWORD returned = 0;
  ASSERT_TRUE(DeviceIoControl(port.get(), IOCTL_SCSI_MINIPORT, in.data(), static_cast<DWORD>(in.size()), out.data(),
                              static_cast<DWORD>(out.size()), &returned, nullptr));
  EXPECT_EQ(returned, out.size());
  EXPECT_EQ(AtaText(out.data() + sizeof(SRB_IO_CONTROL) + offsetof(SENDCMDOUTPARAMS, bBuffer), 10, 10), "WD-WX12345");

  std::memcpy(in.data() + 4, "OTHERSIG", 8);
  EXPECT_FALSE(DeviceIoControl(port.get(), IOCTL_SCSI_MINIPORT, in.data(), static_cast<DWORD>(in.size()), out.data(),
                               static_cast<DWORD>(out.size()), &returned, nullptr));
  EXPECT_FALSE(Open(u"\\\\.\\Scsi2:", 0));
}

TEST(Devices, NetworkCardAnswersAddressAndMedium) {
  TempMachine machine(Hardware());
  struct Case {
    const char16_t* name;
    BYTE mac[6];
    DWORD physical;
  } const cases[] = {
      {u"\\\\.\\{aaaaaaaa-0000-0000-0000-000000000001}", {0x00, 0x11, 0x22, 0x33, 0x44, 0x55}, 14},
      {u"\\\\.\\{AAAAAAAA-0000-0000-0000-000000000002}", {0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB}, 9},
  };
  for (const auto& c : cases) {
    UniqueHandle card = Open(c.name, GENERIC_READ);
    ASSERT_TRUE(card);
    DWORD oid = OID_802_3_PERMANENT_ADDRESS;
    BYTE mac[8];
    std::memset(mac, 0xCC, sizeof mac);
    DWORD returned = 0;
    ASSERT_TRUE(
        DeviceIoControl(card.get(), IOCTL_NDIS_QUERY_GLOBAL_STATS, &oid, sizeof oid, mac, 6, &returned, nullptr));
    EXPECT_EQ(returned, 6u);
    EXPECT_EQ(std::memcmp(mac, c.mac, 6), 0);
    EXPECT_EQ(mac[6], 0xCC);
    oid = OID_GEN_PHYSICAL_MEDIUM;
    DWORD medium = 0xdeadbeef;
    ASSERT_TRUE(DeviceIoControl(card.get(), IOCTL_NDIS_QUERY_GLOBAL_STATS, &oid, sizeof oid, &medium, sizeof medium,
                                &returned, nullptr));
    EXPECT_EQ(medium, c.physical);
    EXPECT_FALSE(
        DeviceIoControl(card.get(), IOCTL_NDIS_QUERY_GLOBAL_STATS, &oid, sizeof oid, &medium, 2, &returned, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_FALSE(
        DeviceIoControl(card.get(), SMART_GET_VERSION, nullptr, 0, &medium, sizeof medium, &returned, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);
  }
  EXPECT_FALSE(Open(u"\\\\.\\{BBBBBBBB-0000-0000-0000-000000000001}", 0));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

std::u16string ReadText(HKEY root, const std::u16string& key, const char16_t* value, REGSAM view) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ | view, &opened) != ERROR_SUCCESS) return u"<no key>";
  WCHAR data[300] = {};
  DWORD size = sizeof data - sizeof(WCHAR), type = 0;
  const LSTATUS status = RegQueryValueExW(opened, value, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(opened);
  return status == ERROR_SUCCESS && type == REG_SZ ? std::u16string(data) : u"<no value>";
}

TEST(Devices, RegistryKnowsTheNetworkCardsInBothViews) {
  TempMachine machine(Hardware());
  const std::u16string cards = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards\\";
  for (const REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
    EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, cards + u"1", u"ServiceName", view),
              u"{AAAAAAAA-0000-0000-0000-000000000001}");
    EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, cards + u"2", u"Description", view), u"Wireless");
  }
  const std::u16string adapterClass =
      u"SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002BE10318}\\";
  EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, adapterClass + u"0001", u"NetCfgInstanceId", 0),
            u"{AAAAAAAA-0000-0000-0000-000000000002}");
  EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, adapterClass + u"0000", u"BusType", 0), u"5");
  EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, adapterClass + u"0001\\Ndi\\Interfaces", u"LowerRange", 0),
            u"wlan,ethernet,vwifi");
  EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, adapterClass + u"0000\\Ndi\\Interfaces", u"LowerRange", 0), u"ethernet");
}

}  // namespace
