#pragma once
// The COM-style interface between the program and the archive library "7z.dll". Both sides are
// built from this one declaration; only the virtual-slot order and the ids below are shared, so
// nothing here may be reordered.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/types.h"

namespace sevenzip {

using win::HRESULT;
using UInt32 = std::uint32_t;
using Int32 = std::int32_t;
using UInt64 = std::uint64_t;
using Int64 = std::int64_t;
using PROPID = std::uint32_t;
using VARTYPE = std::uint16_t;
using BSTR = char16_t*;

struct GUID {
  std::uint32_t data1;
  std::uint16_t data2;
  std::uint16_t data3;
  std::uint8_t data4[8];
};

inline bool operator==(const GUID& a, const GUID& b) {
  return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
         std::memcmp(a.data4, b.data4, sizeof a.data4) == 0;
}

// Interface ids of the library: {23170F69-40C1-278A-0000-00gg00ii0000}.
constexpr GUID InterfaceId(std::uint8_t group, std::uint8_t id) {
  return GUID{0x23170F69, 0x40C1, 0x278A, {0x00, 0x00, 0x00, group, 0x00, id, 0x00, 0x00}};
}

inline constexpr GUID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr GUID IID_ISequentialInStream = InterfaceId(0x03, 0x01);
inline constexpr GUID IID_ISequentialOutStream = InterfaceId(0x03, 0x02);
inline constexpr GUID IID_IInStream = InterfaceId(0x03, 0x03);
inline constexpr GUID IID_IProgress = InterfaceId(0x00, 0x05);
inline constexpr GUID IID_ICryptoGetTextPassword = InterfaceId(0x05, 0x10);
inline constexpr GUID IID_IArchiveOpenCallback = InterfaceId(0x06, 0x10);
inline constexpr GUID IID_IArchiveExtractCallback = InterfaceId(0x06, 0x20);
inline constexpr GUID IID_IInArchive = InterfaceId(0x06, 0x60);

// The 7z format handler: {23170F69-40C1-278A-1000-000110070000}.
inline constexpr GUID CLSID_Format7z = {0x23170F69, 0x40C1, 0x278A, {0x10, 0x00, 0x00, 0x01, 0x10, 0x07, 0x00, 0x00}};

// Item property ids.
inline constexpr PROPID kpidPath = 3;
inline constexpr PROPID kpidIsDir = 6;
inline constexpr PROPID kpidSize = 7;
inline constexpr PROPID kpidPackSize = 8;
inline constexpr PROPID kpidAttrib = 9;
inline constexpr PROPID kpidMTime = 12;
inline constexpr PROPID kpidMethod = 22;
inline constexpr PROPID kpidBlock = 27;

// Variant types and values.
inline constexpr VARTYPE VT_EMPTY = 0;
inline constexpr VARTYPE VT_BSTR = 8;
inline constexpr VARTYPE VT_BOOL = 11;
inline constexpr VARTYPE VT_UI4 = 19;
inline constexpr VARTYPE VT_UI8 = 21;
inline constexpr VARTYPE VT_FILETIME = 64;
inline constexpr std::int16_t VARIANT_TRUE = -1;
inline constexpr std::int16_t VARIANT_FALSE = 0;

struct FILETIME {
  std::uint32_t dwLowDateTime;
  std::uint32_t dwHighDateTime;
};

struct PROPVARIANT {
  VARTYPE vt;
  std::uint16_t reserved1;
  std::uint16_t reserved2;
  std::uint16_t reserved3;
  union {
    std::int16_t boolVal;
    std::uint32_t ulVal;
    std::uint64_t uhVal;
    FILETIME filetime;
    BSTR bstrVal;
  };
};

// Strings that cross the library boundary: a 32-bit byte length before the text, a terminator after
// it, allocated by the C heap that both sides share.
inline BSTR SysAllocStringLen(const char16_t* text, std::uint32_t length) {
  auto* block = static_cast<unsigned char*>(std::malloc(sizeof(std::uint32_t) + (length + 1) * sizeof(char16_t)));
  if (!block) return nullptr;
  const std::uint32_t bytes = length * sizeof(char16_t);
  std::memcpy(block, &bytes, sizeof bytes);
  auto* chars = reinterpret_cast<char16_t*>(block + sizeof(std::uint32_t));
  if (length) std::memcpy(chars, text, bytes);
  chars[length] = u'\0';
  return chars;
}

inline std::uint32_t SysStringLen(BSTR text) {
  if (!text) return 0;
  std::uint32_t bytes;
  std::memcpy(&bytes, reinterpret_cast<unsigned char*>(text) - sizeof(std::uint32_t), sizeof bytes);
  return bytes / sizeof(char16_t);
}

inline void SysFreeString(BSTR text) {
  if (text) std::free(reinterpret_cast<unsigned char*>(text) - sizeof(std::uint32_t));
}

inline void PropVariantInit(PROPVARIANT* value) { std::memset(value, 0, sizeof *value); }

inline void PropVariantClear(PROPVARIANT* value) {
  if (value->vt == VT_BSTR) SysFreeString(value->bstrVal);
  PropVariantInit(value);
}

struct IUnknown {
  virtual HRESULT QueryInterface(const GUID& iid, void** out) = 0;
  virtual UInt32 AddRef() = 0;
  virtual UInt32 Release() = 0;

 protected:
  ~IUnknown() = default;
};

struct ISequentialInStream : IUnknown {
  // Reads at most `size` bytes; fewer (even 0 at the end) is not an error.
  virtual HRESULT Read(void* data, UInt32 size, UInt32* processedSize) = 0;

 protected:
  ~ISequentialInStream() = default;
};

inline constexpr UInt32 STREAM_SEEK_SET = 0;
inline constexpr UInt32 STREAM_SEEK_CUR = 1;
inline constexpr UInt32 STREAM_SEEK_END = 2;

struct IInStream : ISequentialInStream {
  virtual HRESULT Seek(Int64 offset, UInt32 seekOrigin, UInt64* newPosition) = 0;

 protected:
  ~IInStream() = default;
};

struct ISequentialOutStream : IUnknown {
  virtual HRESULT Write(const void* data, UInt32 size, UInt32* processedSize) = 0;

 protected:
  ~ISequentialOutStream() = default;
};

struct IProgress : IUnknown {
  virtual HRESULT SetTotal(UInt64 total) = 0;
  virtual HRESULT SetCompleted(const UInt64* completeValue) = 0;

 protected:
  ~IProgress() = default;
};

struct IArchiveOpenCallback : IUnknown {
  virtual HRESULT SetTotal(const UInt64* files, const UInt64* bytes) = 0;
  virtual HRESULT SetCompleted(const UInt64* files, const UInt64* bytes) = 0;

 protected:
  ~IArchiveOpenCallback() = default;
};

struct ICryptoGetTextPassword : IUnknown {
  virtual HRESULT CryptoGetTextPassword(BSTR* password) = 0;

 protected:
  ~ICryptoGetTextPassword() = default;
};

// What the extract callback is asked to do with an item.
inline constexpr Int32 kExtractModeExtract = 0;
inline constexpr Int32 kExtractModeTest = 1;
inline constexpr Int32 kExtractModeSkip = 2;

// Per-item outcome reported to SetOperationResult.
inline constexpr Int32 kOperationOk = 0;
inline constexpr Int32 kOperationUnsupportedMethod = 1;
inline constexpr Int32 kOperationDataError = 2;
inline constexpr Int32 kOperationCrcError = 3;
inline constexpr Int32 kOperationUnavailable = 4;
inline constexpr Int32 kOperationUnexpectedEnd = 5;
inline constexpr Int32 kOperationDataAfterEnd = 6;
inline constexpr Int32 kOperationIsNotArc = 7;
inline constexpr Int32 kOperationHeadersError = 8;
inline constexpr Int32 kOperationWrongPassword = 9;

struct IArchiveExtractCallback : IProgress {
  // A null stream for an item in extract mode means: skip its data.
  virtual HRESULT GetStream(UInt32 index, ISequentialOutStream** outStream, Int32 askExtractMode) = 0;
  virtual HRESULT PrepareOperation(Int32 askExtractMode) = 0;
  virtual HRESULT SetOperationResult(Int32 operationResult) = 0;

 protected:
  ~IArchiveExtractCallback() = default;
};

inline constexpr UInt32 kAllItems = 0xFFFFFFFF;

struct IInArchive : IUnknown {
  virtual HRESULT Open(IInStream* stream, const UInt64* maxCheckStartPosition, IArchiveOpenCallback* callback) = 0;
  virtual HRESULT Close() = 0;
  virtual HRESULT GetNumberOfItems(UInt32* count) = 0;
  virtual HRESULT GetProperty(UInt32 index, PROPID propId, PROPVARIANT* value) = 0;
  // indices == nullptr with numItems == kAllItems: every item.
  virtual HRESULT Extract(const UInt32* indices, UInt32 numItems, Int32 testMode,
                          IArchiveExtractCallback* callback) = 0;
  virtual HRESULT GetArchiveProperty(PROPID propId, PROPVARIANT* value) = 0;
  virtual HRESULT GetNumberOfProperties(UInt32* count) = 0;
  virtual HRESULT GetPropertyInfo(UInt32 index, BSTR* name, PROPID* propId, VARTYPE* varType) = 0;
  virtual HRESULT GetNumberOfArchiveProperties(UInt32* count) = 0;
  virtual HRESULT GetArchivePropertyInfo(UInt32 index, BSTR* name, PROPID* propId, VARTYPE* varType) = 0;

 protected:
  ~IInArchive() = default;
};

// The one export of the library.
using CreateObjectFunc = HRESULT (*)(const GUID* classId, const GUID* interfaceId, void** out);
inline constexpr const char* kCreateObjectExport = "CreateObject";

// HRESULTs the library returns beyond the common ones.
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111);

}  // namespace sevenzip
