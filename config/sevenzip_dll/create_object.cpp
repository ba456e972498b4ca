// The one export of "7z.dll".
#include "config/archive/sevenzip_api.h"
#include "config/sevenzip_dll/archive_reader.h"

extern "C" __attribute__((visibility("default"))) sevenzip::HRESULT CreateObject(const sevenzip::GUID* classId,
                                                                                 const sevenzip::GUID* interfaceId,
                                                                                 void** out) {
  using namespace sevenzip;
  if (!out) return win::E_POINTER;
  *out = nullptr;
  if (!classId || !interfaceId) return win::E_POINTER;
  if (!(*classId == CLSID_Format7z)) return CLASS_E_CLASSNOTAVAILABLE;
  if (!(*interfaceId == IID_IInArchive) && !(*interfaceId == IID_IUnknown)) return win::E_NOINTERFACE;
  IInArchive* reader = NewSevenZipArchiveReader();
  if (!reader) return win::E_OUTOFMEMORY;
  *out = reader;
  return win::S_OK;
}
