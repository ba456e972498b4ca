// The one export of "7z.dll".
#include "config/archive/sevenzip_api.h"
#include "config/sevenzip_dll/host_archive.h"
#include "config/sevenzip_dll/host_engine.h"

extern "C" __attribute__((visibility("default"))) sevenzip::HRESULT CreateObject(const sevenzip::GUID* classId,
                                                                                 const sevenzip::GUID* interfaceId,
                                                                                 void** out) {
  using namespace sevenzip;
  if (!out) return win::E_POINTER;
  *out = nullptr;
  if (!classId || !interfaceId) return win::E_POINTER;
  if (!(*classId == CLSID_Format7z)) return CLASS_E_CLASSNOTAVAILABLE;
  if (!(*interfaceId == IID_IInArchive) && !(*interfaceId == IID_IUnknown)) return win::E_NOINTERFACE;
  auto engine = HostEngine::Load();
  if (!engine) return CLASS_E_CLASSNOTAVAILABLE;
  IInArchive* archive = NewHostArchive(std::move(engine));
  if (!archive) return win::E_OUTOFMEMORY;
  *out = archive;
  return win::S_OK;
}
