// The machine's disks: "\\.\PhysicalDrive<n>" (storage descriptor, SMART identification) and
// the SCSI port "\\.\Scsi<n>:" that answers the miniport identification of its one drive.
#include <cstddef>
#include <cstring>
#include <string>

#include "platform/device_io.h"
#include "platform/linux/devices/device_object.h"
#include "platform/linux/machine/machine.h"

namespace win::backend {
namespace {

constexpr DWORD kSmartCapabilities = 0x7;  // CAP_ATA_ID_CMD | CAP_ATAPI_ID_CMD | CAP_SMART_CMD
constexpr DWORD kSendCmdOutHeader = offsetof(SENDCMDOUTPARAMS, bBuffer);
constexpr DWORD kSendCmdInSize = offsetof(SENDCMDINPARAMS, bBuffer);

// "PhysicalDrive12" -> 12, with the prefix compared as Windows compares device names.
bool ParseNumbered(std::u16string_view name, std::u16string_view prefix, std::u16string_view suffix, size_t& number) {
  if (name.size() <= prefix.size() + suffix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char16_t c = name[i];
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    char16_t p = prefix[i];
    if (p >= u'a' && p <= u'z') p = static_cast<char16_t>(p - u'a' + u'A');
    if (c != p) return false;
  }
  if (!name.ends_with(suffix)) return false;
  const std::u16string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  if (digits.empty() || digits.size() > 3) return false;
  number = 0;
  for (char16_t c : digits) {
    if (c < u'0' || c > u'9') return false;
    number = number * 10 + static_cast<size_t>(c - u'0');
  }
  return true;
}

const Disk* DiskAt(size_t index) {
  const Machine* machine = Machine::Current();
  if (!machine || index >= machine->Config().disks.size()) return nullptr;
  return &machine->Config().disks[index];
}

bool SpeaksAta(const Disk& disk) { return disk.bus == BusTypeAta || disk.bus == BusTypeSata; }

// ATA strings hold two characters per little-endian word, the first in the high byte.
void PutAtaString(BYTE* identify, size_t firstWord, size_t words, const std::string& text) {
  for (size_t i = 0; i < words * 2; ++i) {
    const char c = i < text.size() ? text[i] : ' ';
    identify[firstWord * 2 + (i ^ 1)] = static_cast<BYTE>(c);
  }
}

void FillIdentify(const Disk& disk, BYTE* identify) {
  std::memset(identify, 0, IDENTIFY_BUFFER_SIZE);
  identify[0] = 0x40;  // fixed drive
  PutAtaString(identify, 10, 10, disk.serial);
  PutAtaString(identify, 23, 4, "1.0");
  PutAtaString(identify, 27, 20, disk.model);
}

// SENDCMDOUTPARAMS with the identification of `disk`, or an error.
DWORD Identify(const Disk& disk, const BYTE* in, DWORD inSize, BYTE* out, DWORD outSize, DWORD& returned) {
  if (inSize < kSendCmdInSize) return ERROR_INVALID_PARAMETER;
  SENDCMDINPARAMS command;
  std::memcpy(&command, in, kSendCmdInSize);
  if (outSize < kSendCmdOutHeader + IDENTIFY_BUFFER_SIZE) return ERROR_INSUFFICIENT_BUFFER;
  SENDCMDOUTPARAMS header{};
  if (command.irDriveRegs.bCommandReg != ID_CMD || !SpeaksAta(disk)) {
    header.DriverStatus.bIDEError = 0x04;  // command aborted: not a packet device, or no ATA behind it
    header.DriverStatus.bDriverError = 1;
    std::memcpy(out, &header, kSendCmdOutHeader);
    returned = kSendCmdOutHeader;
    return ERROR_INVALID_FUNCTION;
  }
  header.cBufferSize = IDENTIFY_BUFFER_SIZE;
  std::memcpy(out, &header, kSendCmdOutHeader);
  FillIdentify(disk, out + kSendCmdOutHeader);
  returned = kSendCmdOutHeader + IDENTIFY_BUFFER_SIZE;
  return ERROR_SUCCESS;
}

class PhysicalDrive : public DeviceObject {
 public:
  PhysicalDrive(Disk disk, size_t index, DWORD access) : DeviceObject(access), disk_(std::move(disk)), index_(index) {}

  DWORD Control(DWORD code, const BYTE* in, DWORD inSize, BYTE* out, DWORD outSize, DWORD& returned) override {
    switch (code) {
      case IOCTL_STORAGE_QUERY_PROPERTY: return QueryProperty(in, inSize, out, outSize, returned);
      case SMART_GET_VERSION: {
        if (!ReadWrite()) return ERROR_ACCESS_DENIED;
        if (!SpeaksAta(disk_)) return ERROR_INVALID_FUNCTION;
        if (outSize < sizeof(GETVERSIONINPARAMS)) return ERROR_INSUFFICIENT_BUFFER;
        GETVERSIONINPARAMS version{};
        version.bVersion = 1;
        version.bRevision = 1;
        version.bIDEDeviceMap = index_ < 4 ? static_cast<BYTE>(1u << index_) : 0;
        version.fCapabilities = kSmartCapabilities;
        std::memcpy(out, &version, sizeof version);
        returned = sizeof version;
        return ERROR_SUCCESS;
      }
      case SMART_RCV_DRIVE_DATA:
        if (!ReadWrite()) return ERROR_ACCESS_DENIED;
        return Identify(disk_, in, inSize, out, outSize, returned);
      default: return ERROR_INVALID_FUNCTION;
    }
  }

 private:
  bool ReadWrite() const {
    const DWORD a = Access();
    return (a & (GENERIC_ALL)) || ((a & GENERIC_READ) && (a & GENERIC_WRITE));
  }

  DWORD QueryProperty(const BYTE* in, DWORD inSize, BYTE* out, DWORD outSize, DWORD& returned) {
    if (inSize < 2 * sizeof(DWORD)) return ERROR_INVALID_PARAMETER;
    DWORD property = 0, type = 0;
    std::memcpy(&property, in, sizeof property);
    std::memcpy(&type, in + sizeof property, sizeof type);
    if (property != StorageDeviceProperty) return ERROR_INVALID_FUNCTION;
    if (type == 1) return ERROR_SUCCESS;  // PropertyExistsQuery
    if (type != PropertyStandardQuery) return ERROR_INVALID_PARAMETER;
    if (outSize < sizeof(STORAGE_DESCRIPTOR_HEADER)) return ERROR_INSUFFICIENT_BUFFER;

    std::string block(offsetof(STORAGE_DEVICE_DESCRIPTOR, RawDeviceProperties), '\0');
    auto append = [&block](const std::string& text) {
      const auto offset = static_cast<DWORD>(block.size());
      block += text;
      block += '\0';
      return offset;
    };
    STORAGE_DEVICE_DESCRIPTOR d{};
    d.Version = sizeof(STORAGE_DEVICE_DESCRIPTOR);
    d.RemovableMedia = disk_.removable ? 1 : 0;
    d.BusType = disk_.bus;
    d.VendorIdOffset = 0;  // ATA drives report no vendor
    d.ProductIdOffset = append(disk_.model);
    d.ProductRevisionOffset = append("1.0");
    d.SerialNumberOffset = disk_.serial.empty() ? 0 : append(disk_.serial);
    d.Size = static_cast<DWORD>(block.size());
    std::memcpy(block.data(), &d, offsetof(STORAGE_DEVICE_DESCRIPTOR, RawDeviceProperties));
    returned = std::min<DWORD>(outSize, d.Size);
    std::memcpy(out, block.data(), returned);
    return ERROR_SUCCESS;
  }

  Disk disk_;
  size_t index_;
};

class ScsiPort : public DeviceObject {
 public:
  ScsiPort(Disk disk, DWORD access) : DeviceObject(access), disk_(std::move(disk)) {}

  DWORD Control(DWORD code, const BYTE* in, DWORD inSize, BYTE* out, DWORD outSize, DWORD& returned) override {
    if (code != IOCTL_SCSI_MINIPORT) return ERROR_INVALID_FUNCTION;
    if (inSize < sizeof(SRB_IO_CONTROL)) return ERROR_INVALID_PARAMETER;
    SRB_IO_CONTROL srb;
    std::memcpy(&srb, in, sizeof srb);
    if (std::memcmp(srb.Signature, "SCSIDISK", 8) != 0 || srb.ControlCode != IOCTL_SCSI_MINIPORT_IDENTIFY ||
        srb.HeaderLength != sizeof(SRB_IO_CONTROL)) {
      return ERROR_INVALID_FUNCTION;
    }
    if (outSize < sizeof(SRB_IO_CONTROL)) return ERROR_INSUFFICIENT_BUFFER;
    DWORD inner = 0;
    const DWORD error = Identify(disk_, in + sizeof srb, inSize - static_cast<DWORD>(sizeof srb), out + sizeof srb,
                                 outSize - static_cast<DWORD>(sizeof srb), inner);
    srb.ReturnCode = error;
    srb.Length = inner;
    std::memcpy(out, &srb, sizeof srb);
    returned = static_cast<DWORD>(sizeof srb) + inner;
    return error;
  }

 private:
  Disk disk_;
};

}  // namespace

std::shared_ptr<DeviceObject> OpenDiskDevice(std::u16string_view name, DWORD access, DWORD& error) {
  size_t index = 0;
  if (!ParseNumbered(name, u"PhysicalDrive", u"", index)) return nullptr;
  const Disk* disk = DiskAt(index);
  if (!disk) return nullptr;
  error = ERROR_SUCCESS;
  return std::make_shared<PhysicalDrive>(*disk, index, access);
}

std::shared_ptr<DeviceObject> OpenScsiPortDevice(std::u16string_view name, DWORD access, DWORD& error) {
  size_t index = 0;
  if (!ParseNumbered(name, u"Scsi", u":", index)) return nullptr;
  const Disk* disk = DiskAt(index);
  if (!disk) return nullptr;
  error = ERROR_SUCCESS;
  return std::make_shared<ScsiPort>(*disk, access);
}

}  // namespace win::backend
