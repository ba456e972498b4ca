#pragma once
// The binding of the HTTP library "Wirelo.dll": loaded only when its file carries the company's
// signature, then HttpInit for the task factory.
#include <functional>
#include <memory>
#include <string>

#include "platform/module.h"
#include "report/wirelo/wirelo_api.h"

// Decides whether a file is signed by the company. Until one is installed every file is
// refused, so an unchecked library is never loaded.
using CompanySignatureCheck = std::function<bool(const std::u16string& path)>;
void SetCompanySignatureCheck(CompanySignatureCheck check);

class CHttpLibrary {
 public:
  CHttpLibrary() = default;
  ~CHttpLibrary();  // HttpUninit and FreeLibrary when `release` was asked for
  CHttpLibrary(const CHttpLibrary&) = delete;
  CHttpLibrary& operator=(const CHttpLibrary&) = delete;

  // At most one load per object; false when the file is missing, unsigned, not loadable or
  // without "HttpInit", or when HttpInit gives no factory.
  bool Load(const std::u16string& path, bool release);
  bool Loaded() const { return factory_ != nullptr; }
  wirelo::IHttpTaskFactory* Factory() const { return factory_; }
  bool HasUninit() const { return uninit_ != nullptr; }

 private:
  bool tried_ = false;
  bool release_ = false;
  win::HMODULE module_ = nullptr;
  wirelo::HttpInitFn init_ = nullptr;
  wirelo::HttpUninitFn uninit_ = nullptr;
  wirelo::IHttpTaskFactory* factory_ = nullptr;
};

// The process-wide binding: "Wirelo.dll" in the folder of the running program, loaded by the
// entry sequence. Null factory until then, or when it could not be loaded.
bool LoadProcessHttpLibrary();
wirelo::IHttpTaskFactory* ProcessHttpFactory();
// For tests: bind the process-wide library to another file (a fresh attempt).
bool LoadProcessHttpLibraryFrom(const std::u16string& path);

// The main window's own hold on "Utils\Wirelo.dll" under the program's folder, released when the
// process ends; loaded only with "HttpInit", "HttpUninit" and a factory.
class CUpLoadMgr {
 public:
  static bool Load();
  static bool Loaded();
};

// A task owned by shared holders; the last one calls DestroyTask.
struct HttpTaskDeletor {
  void operator()(wirelo::IHttpTask* task) const {
    if (task) task->DestroyTask();
  }
};
using HttpTaskPtr = std::shared_ptr<wirelo::IHttpTask>;
// A new task from `factory` with ("ungzip", 0) and ("gzip", 0) set; null on failure.
HttpTaskPtr CreateHttpTask(wirelo::IHttpTaskFactory* factory);

// The folder of the running program with a trailing backslash.
std::u16string ProgramFolder();
