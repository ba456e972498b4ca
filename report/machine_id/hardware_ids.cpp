#include "report/machine_id/hardware_ids.h"

#include <cpuid.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "base/os/os_version_check.h"
#include "platform/device_io.h"
#include "platform/files.h"
#include "platform/iphlpapi.h"
#include "platform/registry.h"
#include "text/codepage.h"

namespace machine_id {
namespace {

constexpr char16_t kAdapterClass[] =
    u"SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002BE10318}";

std::string Trim(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  size_t start = 0;
  while (start < text.size() && text[start] == ' ') ++start;
  return text.substr(start);
}

bool ContainsIgnoringCase(std::u16string text, std::u16string part) {
  auto lower = [](std::u16string& s) {
    for (auto& c : s)
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  };
  lower(text);
  lower(part);
  return text.find(part) != std::u16string::npos;
}

std::string MacText(const unsigned char* b) {
  char text[16];
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X%02X%02X", b[0], b[1], b[2], b[3], b[4], b[5]);
  return text;
}

std::u16string ReadString(win::HKEY key, const char16_t* sub, const char16_t* value) {
  win::WCHAR data[512] = {};
  win::DWORD size = sizeof data - sizeof(win::WCHAR), type = 0;
  win::HKEY opened = key;
  if (sub && win::RegOpenKeyExW(key, sub, 0, win::KEY_READ, &opened) != win::ERROR_SUCCESS) return {};
  const bool ok = win::RegQueryValueExW(opened, value, nullptr, &type, reinterpret_cast<win::BYTE*>(data), &size) ==
                      win::ERROR_SUCCESS &&
                  (type == win::REG_SZ || type == win::REG_EXPAND_SZ);
  if (sub) win::RegCloseKey(opened);
  return ok ? std::u16string(data) : std::u16string();
}

std::vector<std::u16string> SubKeys(win::HKEY key, size_t limit) {
  std::vector<std::u16string> names;
  for (win::DWORD i = 0; i < limit; ++i) {
    win::WCHAR name[256];
    win::DWORD chars = 256;
    if (win::RegEnumKeyExW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != win::ERROR_SUCCESS) break;
    names.emplace_back(name, chars);
  }
  return names;
}

struct ProcessorTexts {
  std::string vendor;
  unsigned signature = 0, edx = 0;
  std::string brand;
};

ProcessorTexts ReadProcessor() {
  ProcessorTexts p;
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(0, &a, &b, &c, &d)) {
    char vendor[13] = {};
    std::memcpy(vendor, &b, 4);
    std::memcpy(vendor + 4, &d, 4);
    std::memcpy(vendor + 8, &c, 4);
    p.vendor = Trim(vendor);
    if (p.vendor == "GenuineIotel") p.vendor = "GenuineIntel";
  }
  if (__get_cpuid(1, &a, &b, &c, &d)) {
    p.signature = a;
    p.edx = d;
  }
  if (__get_cpuid_max(0x80000000, nullptr) >= 0x80000004) {
    char brand[49] = {};
    for (unsigned leaf = 0; leaf < 3; ++leaf) {
      unsigned r[4];
      __get_cpuid(0x80000002 + leaf, &r[0], &r[1], &r[2], &r[3]);
      std::memcpy(brand + leaf * 16, r, 16);
    }
    p.brand = Trim(brand);
  }
  return p;
}

// An adapter's device tells its medium and permanent address. `wireless` comes in as the
// registry says and leaves as the device says; false when the adapter is not to be used.
bool QueryCard(const std::u16string& service, bool& wireless, std::string& mac) {
  win::UniqueHandle device(win::CreateFileW((u"\\\\.\\" + service).c_str(), win::GENERIC_READ,
                                            win::FILE_SHARE_READ | win::FILE_SHARE_WRITE, nullptr, win::OPEN_EXISTING,
                                            0, nullptr));
  if (!device) return false;
  auto query = [&](win::DWORD oid, void* out, win::DWORD size) {
    win::DWORD returned = 0;
    return win::DeviceIoControl(device.get(), win::IOCTL_NDIS_QUERY_GLOBAL_STATS, &oid, sizeof oid, out, size,
                                &returned, nullptr) != 0;
  };
  win::DWORD medium = 0;
  bool useMediaInUse = true;
  if (query(win::OID_GEN_PHYSICAL_MEDIUM, &medium, sizeof medium) && medium != 0) {
    useMediaInUse = false;
    if (medium == 1 || medium == 9) {
      wireless = true;
    } else if (medium != 14) {
      return false;
    }
  }
  if (useMediaInUse && query(win::OID_GEN_MEDIA_IN_USE, &medium, sizeof medium)) {
    static const win::DWORD kRejected[] = {2, 3, 7, 8, 10, 12, 16, 17, 18};
    if (medium == 1 || medium == 9) {
      wireless = true;
    } else if (std::find(std::begin(kRejected), std::end(kRejected), medium) != std::end(kRejected)) {
      return false;
    } else {
      wireless = false;
    }
  }
  unsigned char address[6];
  if (!query(win::OID_802_3_PERMANENT_ADDRESS, address, sizeof address)) return false;
  mac = MacText(address);
  return true;
}

void KeepSmallest(std::string& best, const std::string& candidate) {
  if (!candidate.empty() && (best.empty() || candidate < best)) best = candidate;
}

// The ATA identification of a drive through SMART; serial and model of it.
bool SmartIdentify(int drive, std::string& serial, std::string& model) {
  const std::u16string name = u"\\\\.\\PhysicalDrive" + text::Utf8ToUtf16(std::to_string(drive));
  win::UniqueHandle handle(win::CreateFileW(name.c_str(), win::GENERIC_READ | win::GENERIC_WRITE,
                                            win::FILE_SHARE_READ | win::FILE_SHARE_WRITE, nullptr, win::OPEN_EXISTING,
                                            0, nullptr));
  if (!handle) return false;
  win::GETVERSIONINPARAMS version{};
  win::DWORD returned = 0;
  if (!win::DeviceIoControl(handle.get(), win::SMART_GET_VERSION, nullptr, 0, &version, sizeof version, &returned,
                            nullptr)) {
    return false;
  }
  win::SENDCMDINPARAMS in{};
  in.cBufferSize = win::IDENTIFY_BUFFER_SIZE;
  in.irDriveRegs.bSectorCountReg = 1;
  in.irDriveRegs.bSectorNumberReg = 1;
  in.irDriveRegs.bDriveHeadReg = static_cast<win::BYTE>(0xA0 | ((drive & 1) << 4));
  in.irDriveRegs.bCommandReg = win::ID_CMD;
  in.bDriveNumber = static_cast<win::BYTE>(drive);
  std::vector<win::BYTE> out(offsetof(win::SENDCMDOUTPARAMS, bBuffer) + win::IDENTIFY_BUFFER_SIZE);
  if (!win::DeviceIoControl(handle.get(), win::SMART_RCV_DRIVE_DATA, &in, sizeof in - 1, out.data(),
                            static_cast<win::DWORD>(out.size()), &returned, nullptr)) {
    return false;
  }
  const win::BYTE* id = out.data() + offsetof(win::SENDCMDOUTPARAMS, bBuffer);
  auto swapped = [id](size_t from, size_t bytes) {
    std::string text;
    for (size_t i = from; i < from + bytes; i += 2) {
      text += static_cast<char>(id[i + 1]);
      text += static_cast<char>(id[i]);
    }
    return Trim(text);
  };
  serial = swapped(20, 20);
  model = swapped(54, 40);
  return !serial.empty();
}

bool ScsiIdentify(int port, std::string& serial) {
  const std::u16string name = u"\\\\.\\Scsi" + text::Utf8ToUtf16(std::to_string(port)) + u":";
  win::UniqueHandle handle(win::CreateFileW(name.c_str(), win::GENERIC_READ | win::GENERIC_WRITE,
                                            win::FILE_SHARE_READ | win::FILE_SHARE_WRITE, nullptr, win::OPEN_EXISTING,
                                            0, nullptr));
  if (!handle) return false;
  const size_t sendIn = sizeof(win::SENDCMDINPARAMS) - 1;
  std::vector<win::BYTE> buffer(sizeof(win::SRB_IO_CONTROL) + offsetof(win::SENDCMDOUTPARAMS, bBuffer) +
                                win::IDENTIFY_BUFFER_SIZE);
  win::SRB_IO_CONTROL srb{};
  srb.HeaderLength = sizeof srb;
  std::memcpy(srb.Signature, "SCSIDISK", 8);
  srb.Timeout = 10000;
  srb.ControlCode = win::IOCTL_SCSI_MINIPORT_IDENTIFY;
  srb.Length = static_cast<win::ULONG>(buffer.size() - sizeof srb);
  win::SENDCMDINPARAMS in{};
  in.cBufferSize = win::IDENTIFY_BUFFER_SIZE;
  in.irDriveRegs.bCommandReg = win::ID_CMD;
  std::memcpy(buffer.data(), &srb, sizeof srb);
  std::memcpy(buffer.data() + sizeof srb, &in, sendIn);
  win::DWORD returned = 0;
  if (!win::DeviceIoControl(handle.get(), win::IOCTL_SCSI_MINIPORT, buffer.data(),
                            static_cast<win::DWORD>(sizeof srb + sendIn), buffer.data(),
                            static_cast<win::DWORD>(buffer.size()), &returned, nullptr)) {
    return false;
  }
  const win::BYTE* id = buffer.data() + sizeof srb + offsetof(win::SENDCMDOUTPARAMS, bBuffer);
  std::string text;
  for (size_t i = 20; i < 40; i += 2) {
    text += static_cast<char>(id[i + 1]);
    text += static_cast<char>(id[i]);
  }
  serial = Trim(text);
  return !serial.empty();
}

// The storage descriptor of a drive, or false.
bool Descriptor(int drive, std::vector<win::BYTE>& block) {
  const std::u16string name = u"\\\\.\\PhysicalDrive" + text::Utf8ToUtf16(std::to_string(drive));
  win::UniqueHandle handle(win::CreateFileW(name.c_str(), 0, win::FILE_SHARE_READ | win::FILE_SHARE_WRITE, nullptr,
                                            win::OPEN_EXISTING, 0, nullptr));
  if (!handle) return false;
  win::STORAGE_PROPERTY_QUERY query{win::StorageDeviceProperty, win::PropertyStandardQuery, {0}};
  block.assign(1000, 0);
  win::DWORD returned = 0;
  return win::DeviceIoControl(handle.get(), win::IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, block.data(),
                              static_cast<win::DWORD>(block.size()), &returned, nullptr) &&
         returned >= offsetof(win::STORAGE_DEVICE_DESCRIPTOR, RawDeviceProperties);
}

std::string TextAt(const std::vector<win::BYTE>& block, win::DWORD offset, win::DWORD size) {
  if (offset == 0 || offset >= size || offset >= block.size()) return {};
  const auto* start = reinterpret_cast<const char*>(block.data() + offset);
  return std::string(start, strnlen(start, std::min<size_t>(size, block.size()) - offset));
}

std::string DescriptorSerial(int drive, std::string* vendorProduct) {
  std::vector<win::BYTE> block;
  if (!Descriptor(drive, block)) return {};
  win::STORAGE_DEVICE_DESCRIPTOR d;
  std::memcpy(&d, block.data(), sizeof d);
  const win::DWORD size = std::min<win::DWORD>(d.Size, static_cast<win::DWORD>(block.size()));
  if (d.SerialNumberOffset >= size || d.VendorIdOffset >= size || d.ProductIdOffset >= size) return {};
  std::string serial = TextAt(block, d.SerialNumberOffset, size);
  if (serial.size() < 4 || serial.size() > 40) return {};
  const bool hex = serial.size() == 40 && std::all_of(serial.begin(), serial.end(), [](char c) {
                     return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
                   });
  if (hex) {
    std::string bytes;
    for (size_t i = 0; i < 40; i += 2) {
      const char b = static_cast<char>(std::stoi(serial.substr(i, 2), nullptr, 16));
      if (b == '\0') break;
      bytes += b;
    }
    serial = bytes;
  }
  COSVersionCheck& os = COSVersionCheck::Instance();
  if (os.Major() < 6 || (os.Major() == 6 && os.Minor() <= 1)) {
    for (size_t i = 0; i + 1 < serial.size(); i += 2) std::swap(serial[i], serial[i + 1]);
  }
  serial = Trim(serial);
  if (!serial.empty() && vendorProduct) {
    *vendorProduct = Trim(Trim(TextAt(block, d.VendorIdOffset, size)) + TextAt(block, d.ProductIdOffset, size));
  }
  return serial;
}

}  // namespace

std::string ProcessorTextForMid2() {
  static std::once_flag once;
  static std::string text;
  std::call_once(once, [] {
    const ProcessorTexts p = ReadProcessor();
    char signature[16];
    std::snprintf(signature, sizeof signature, "%x", p.signature);
    text = p.vendor + "," + signature + "," + p.brand;
  });
  return text;
}

std::string ProcessorTextForMid() {
  static std::once_flag once;
  static std::string text;
  std::call_once(once, [] {
    const ProcessorTexts p = ReadProcessor();
    char edx[16];
    std::snprintf(edx, sizeof edx, "%08x", p.edx);
    text = p.vendor + ":" + edx;
  });
  return text;
}

std::string GetMacFromNetworkCards() {
  win::HKEY cards = nullptr;
  if (win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards", 0,
                         win::KEY_READ, &cards) != win::ERROR_SUCCESS) {
    return {};
  }
  win::HKEY adapterClass = nullptr;
  const bool haveClass =
      win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, kAdapterClass, 0, win::KEY_READ, &adapterClass) == win::ERROR_SUCCESS;
  const std::vector<std::u16string> classKeys = haveClass ? SubKeys(adapterClass, 256) : std::vector<std::u16string>{};
  std::string wired, wireless;
  for (const auto& card : SubKeys(cards, 100)) {
    const std::u16string service = ReadString(cards, card.c_str(), u"ServiceName");
    if (service.empty()) continue;
    bool isWireless = false;
    if (haveClass) {
      bool found = false;
      for (const auto& sub : classKeys) {
        const std::u16string id = ReadString(adapterClass, sub.c_str(), u"NetCfgInstanceId");
        if (id.size() != service.size() || !ContainsIgnoringCase(id, service)) continue;
        found = true;
        if (std::atoi(text::Utf16ToUtf8(ReadString(adapterClass, sub.c_str(), u"BusType")).c_str()) != 5) {
          found = false;
          break;
        }
        const std::u16string lower = ReadString(adapterClass, (sub + u"\\Ndi\\Interfaces").c_str(), u"LowerRange");
        isWireless = ContainsIgnoringCase(ReadString(adapterClass, sub.c_str(), u"DriverDesc"), u"Wireless") ||
                     ContainsIgnoringCase(lower, u"wlan") || ContainsIgnoringCase(lower, u"vwifi");
        break;
      }
      if (!found) continue;
    }
    std::string mac;
    if (!QueryCard(service, isWireless, mac)) continue;
    KeepSmallest(isWireless ? wireless : wired, mac);
  }
  if (haveClass) win::RegCloseKey(adapterClass);
  win::RegCloseKey(cards);
  return wired.empty() ? wireless : wired;
}

std::string GetMacFromAdapters() {
  win::HKEY adapterClass = nullptr;
  if (win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, kAdapterClass, 0, win::KEY_READ, &adapterClass) !=
      win::ERROR_SUCCESS) {
    return {};
  }
  std::vector<std::string> physical;
  for (const auto& sub : SubKeys(adapterClass, 256)) {
    if (std::atoi(text::Utf16ToUtf8(ReadString(adapterClass, sub.c_str(), u"BusType")).c_str()) == 5) {
      physical.push_back(text::Utf16ToUtf8(ReadString(adapterClass, sub.c_str(), u"NetCfgInstanceId")));
    }
  }
  win::RegCloseKey(adapterClass);
  win::ULONG size = 0;
  std::vector<win::BYTE> buffer;
  if (win::GetAdaptersInfo(nullptr, &size) != win::ERROR_BUFFER_OVERFLOW) return {};
  buffer.resize(size);
  auto* list = reinterpret_cast<win::IP_ADAPTER_INFO*>(buffer.data());
  if (win::GetAdaptersInfo(list, &size) != win::ERROR_SUCCESS) return {};
  std::string best;
  bool bestWired = false;
  for (const win::IP_ADAPTER_INFO* a = list; a; a = a->Next) {
    if (a->AddressLength != 6) continue;
    const bool listed = std::any_of(physical.begin(), physical.end(), [a](const std::string& id) {
      return ContainsIgnoringCase(text::Utf8ToUtf16(id), text::Utf8ToUtf16(a->AdapterName)) &&
             id.size() == std::strlen(a->AdapterName);
    });
    if (!listed) continue;
    const std::u16string description = text::Utf8ToUtf16(a->Description);
    bool wireless;
    if (a->Type == win::IF_TYPE_IEEE80211) {
      wireless = true;
    } else if (a->Type == win::MIB_IF_TYPE_ETHERNET) {
      wireless = ContainsIgnoringCase(description, u"wifi") || ContainsIgnoringCase(description, u"wireless");
    } else {
      continue;
    }
    const std::string mac = MacText(a->Address);
    if (!wireless) {
      if (!bestWired || mac < best) best = mac;
      bestWired = true;
    } else if (!bestWired && (best.empty() || mac < best)) {
      best = mac;
    }
  }
  return best;
}

std::string GetDiskIdentity() {
  for (int drive = 0; drive < 16; ++drive) {
    std::vector<win::BYTE> block;
    if (!Descriptor(drive, block)) continue;
    win::STORAGE_DEVICE_DESCRIPTOR d;
    std::memcpy(&d, block.data(), sizeof d);
    static const win::DWORD kSkippedBuses[] = {1, 4, 7, 10, 14, 15};
    if (d.RemovableMedia ||
        std::find(std::begin(kSkippedBuses), std::end(kSkippedBuses), d.BusType) != std::end(kSkippedBuses)) {
      continue;
    }
    std::string serial, model;
    if (SmartIdentify(drive, serial, model)) return serial + model;
    std::string vendorProduct;
    serial = DescriptorSerial(drive, &vendorProduct);
    if (!serial.empty()) return serial + vendorProduct;
  }
  return {};
}

std::string DiskSerialForMid() {
  std::string serial, model;
  for (int drive = 0; drive < 16; ++drive) {
    if (SmartIdentify(drive, serial, model)) return serial;
  }
  for (int port = 0; port < 16; ++port) {
    if (ScsiIdentify(port, serial)) return serial;
  }
  for (int drive = 0; drive < 16; ++drive) {
    serial = DescriptorSerial(drive, nullptr);
    if (!serial.empty()) return serial;
  }
  for (int drive = 0; drive < 16; ++drive) {
    if (SmartIdentify(drive, serial, model)) return serial;
  }
  return {};
}

}  // namespace machine_id
