#include "report/http_library.h"

#include <memory>
#include <mutex>
#include <vector>

#include "platform/files.h"

namespace {

std::mutex g_checkLock;
CompanySignatureCheck& Check() {
  static auto* check = new CompanySignatureCheck;
  return *check;
}

bool IsSignedByCompany(const std::u16string& path) {
  CompanySignatureCheck check;
  {
    std::lock_guard guard(g_checkLock);
    check = Check();
  }
  return check && check(path);
}

std::mutex g_processLock;
CHttpLibrary* g_process = nullptr;
// Every binding ever made stays here until the process ends: tasks of a replaced one may still be held.
std::vector<std::unique_ptr<CHttpLibrary>>& ProcessBindings() {
  static auto* bindings = new std::vector<std::unique_ptr<CHttpLibrary>>;
  return *bindings;
}

}  // namespace

void SetCompanySignatureCheck(CompanySignatureCheck check) {
  std::lock_guard guard(g_checkLock);
  Check() = std::move(check);
}

CHttpLibrary::~CHttpLibrary() {
  if (!release_) return;
  if (factory_ && uninit_) uninit_(factory_);
  if (module_) win::FreeLibrary(module_);
}

bool CHttpLibrary::Load(const std::u16string& path, bool release) {
  if (tried_) return Loaded();
  tried_ = true;
  release_ = release;
  if (win::GetFileAttributesW(path.c_str()) == win::INVALID_FILE_ATTRIBUTES) return false;
  if (!IsSignedByCompany(path)) return false;
  module_ = win::LoadLibraryW(path.c_str());
  if (!module_) return false;
  init_ = win::GetProcAddressAs<wirelo::HttpInitFn>(module_, wirelo::kHttpInitExport);
  uninit_ = win::GetProcAddressAs<wirelo::HttpUninitFn>(module_, wirelo::kHttpUninitExport);
  // Looked up as the library has always been asked; never called.
  (void)win::GetProcAddress(module_, "zlib_uncompress");
  (void)win::GetProcAddress(module_, "zlib_compress");
  (void)win::GetProcAddress(module_, "zlib_compressBound");
  if (init_) factory_ = init_();
  return Loaded();
}

std::u16string ProgramFolder() {
  win::WCHAR path[win::MAX_PATH] = {};
  const win::DWORD length = win::GetModuleFileNameW(nullptr, path, win::MAX_PATH);
  std::u16string folder(path, length);
  const auto slash = folder.find_last_of(u'\\');
  return slash == std::u16string::npos ? std::u16string() : folder.substr(0, slash + 1);
}

bool LoadProcessHttpLibraryFrom(const std::u16string& path) {
  std::lock_guard guard(g_processLock);
  g_process = ProcessBindings().emplace_back(std::make_unique<CHttpLibrary>()).get();
  return g_process->Load(path, false);
}

bool LoadProcessHttpLibrary() {
  {
    std::lock_guard guard(g_processLock);
    if (g_process) return g_process->Loaded();
  }
  return LoadProcessHttpLibraryFrom(ProgramFolder() + u"Wirelo.dll");
}

wirelo::IHttpTaskFactory* ProcessHttpFactory() {
  std::lock_guard guard(g_processLock);
  return g_process ? g_process->Factory() : nullptr;
}

namespace {
CHttpLibrary& UploadLibrary() {
  static CHttpLibrary library;  // released at process end
  return library;
}
std::mutex g_uploadLock;
}  // namespace

bool CUpLoadMgr::Load() {
  std::lock_guard guard(g_uploadLock);
  CHttpLibrary& library = UploadLibrary();
  library.Load(ProgramFolder() + u"Utils\\Wirelo.dll", true);
  return library.Loaded() && library.HasUninit();
}

bool CUpLoadMgr::Loaded() {
  std::lock_guard guard(g_uploadLock);
  return UploadLibrary().Loaded() && UploadLibrary().HasUninit();
}

HttpTaskPtr CreateHttpTask(wirelo::IHttpTaskFactory* factory) {
  if (!factory) return nullptr;
  wirelo::IHttpTask* task = factory->CreateTask();
  if (!task) return nullptr;
  task->SetOption("ungzip", 0);
  task->SetOption("gzip", 0);
  return HttpTaskPtr(task, HttpTaskDeletor{});
}
