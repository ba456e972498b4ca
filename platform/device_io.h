#pragma once
// Device handles ("\\.\PhysicalDrive0", "\\.\Scsi0:", "\\.\{adapter GUID}", ...) opened with
// CreateFileW and asked with DeviceIoControl. The machine's devices answer from its description:
// disks from "hardware.disks", network cards from "network.adapters".
#include "platform/device.h"
#include "platform/handle.h"
#include "platform/types.h"

namespace win {

// An unknown control code gives ERROR_INVALID_FUNCTION; an output buffer too small for even the fixed
// part ERROR_INSUFFICIENT_BUFFER.

// ---- disks: the storage property query
inline constexpr DWORD IOCTL_STORAGE_QUERY_PROPERTY = 0x002D1400;
inline constexpr DWORD StorageDeviceProperty = 0;
inline constexpr DWORD PropertyStandardQuery = 0;

struct STORAGE_PROPERTY_QUERY {
  DWORD PropertyId;
  DWORD QueryType;
  BYTE AdditionalParameters[1];
};

struct STORAGE_DESCRIPTOR_HEADER {
  DWORD Version;
  DWORD Size;
};

// STORAGE_BUS_TYPE values the callers look at.
inline constexpr DWORD BusTypeScsi = 1;
inline constexpr DWORD BusTypeAta = 3;
inline constexpr DWORD BusType1394 = 4;
inline constexpr DWORD BusTypeUsb = 7;
inline constexpr DWORD BusTypeSas = 10;
inline constexpr DWORD BusTypeSata = 11;
inline constexpr DWORD BusTypeVirtual = 14;
inline constexpr DWORD BusTypeFileBackedVirtual = 15;
inline constexpr DWORD BusTypeNvme = 17;

// Offsets are from the start of the descriptor to NUL-terminated ANSI texts; 0 means none.
struct STORAGE_DEVICE_DESCRIPTOR {
  DWORD Version;
  DWORD Size;
  BYTE DeviceType;
  BYTE DeviceTypeModifier;
  BOOLEAN RemovableMedia;
  BOOLEAN CommandQueueing;
  DWORD VendorIdOffset;
  DWORD ProductIdOffset;
  DWORD ProductRevisionOffset;
  DWORD SerialNumberOffset;
  DWORD BusType;
  DWORD RawPropertiesLength;
  BYTE RawDeviceProperties[1];
};

// ---- disks: SMART (the drive must be open for reading and writing)
inline constexpr DWORD SMART_GET_VERSION = 0x00074080;
inline constexpr DWORD SMART_RCV_DRIVE_DATA = 0x0007C088;
inline constexpr BYTE ID_CMD = 0xEC;        // IDENTIFY DEVICE
inline constexpr BYTE ATAPI_ID_CMD = 0xA1;  // IDENTIFY PACKET DEVICE
inline constexpr DWORD IDENTIFY_BUFFER_SIZE = 512;

#pragma pack(push, 1)
struct GETVERSIONINPARAMS {
  BYTE bVersion;
  BYTE bRevision;
  BYTE bReserved;
  BYTE bIDEDeviceMap;
  DWORD fCapabilities;
  DWORD dwReserved[4];
};

struct IDEREGS {
  BYTE bFeaturesReg;
  BYTE bSectorCountReg;
  BYTE bSectorNumberReg;
  BYTE bCylLowReg;
  BYTE bCylHighReg;
  BYTE bDriveHeadReg;
  BYTE bCommandReg;
  BYTE bReserved;
};

struct SENDCMDINPARAMS {
  DWORD cBufferSize;
  IDEREGS irDriveRegs;
  BYTE bDriveNumber;
  BYTE bReserved[3];
  DWORD dwReserved[4];
  BYTE bBuffer[1];
};

struct DRIVERSTATUS {
  BYTE bDriverError;
  BYTE bIDEError;
  BYTE bReserved[2];
  DWORD dwReserved[2];
};

struct SENDCMDOUTPARAMS {
  DWORD cBufferSize;
  DRIVERSTATUS DriverStatus;
  BYTE bBuffer[1];
};
#pragma pack(pop)

// ---- disks: the SCSI miniport pass-through ("\\.\Scsi<n>:")
inline constexpr DWORD IOCTL_SCSI_MINIPORT = 0x0004D008;
inline constexpr DWORD IOCTL_SCSI_MINIPORT_IDENTIFY = 0x001B0501;

struct SRB_IO_CONTROL {
  ULONG HeaderLength;
  BYTE Signature[8];  // "SCSIDISK"
  ULONG Timeout;
  ULONG ControlCode;
  ULONG ReturnCode;
  ULONG Length;
};

// ---- network cards: the NDIS statistics query; the input is the OID
inline constexpr DWORD IOCTL_NDIS_QUERY_GLOBAL_STATS = 0x00170002;
inline constexpr DWORD OID_GEN_MEDIA_IN_USE = 0x00010104;
inline constexpr DWORD OID_GEN_PHYSICAL_MEDIUM = 0x00010202;
inline constexpr DWORD OID_802_3_PERMANENT_ADDRESS = 0x01010101;
inline constexpr DWORD OID_802_3_CURRENT_ADDRESS = 0x01010102;

inline constexpr DWORD NdisMedium802_3 = 0;
inline constexpr DWORD NdisPhysicalMediumNative802_11 = 9;
inline constexpr DWORD NdisPhysicalMedium802_3 = 14;

}  // namespace win
