#pragma once
// The project description of the product, loaded once from the program's own resources and then
// read by the uninstall engine.
#include <string>

#include "config/root_dir_list.h"
#include "config/setup_project.h"
#include "platform/module.h"
#include "platform/osinfo.h"
#include "platform/registry.h"
#include "platform/types.h"

class ISetupConfig {
 public:
  virtual win::BOOL LoadFromResource(win::HINSTANCE instance, win::LPCWSTR resourceName, win::LPCWSTR resourceType,
                                     win::LPCWSTR fileName) = 0;
  virtual int GetMinimizeSpace() = 0;
  virtual IUninstallRootDirList* GetRootDirList() = 0;
  virtual win::BOOL GetVersion(win::LPWSTR out, int size) = 0;
  virtual win::BOOL GetMainApp(win::LPWSTR out, int size) = 0;
  virtual win::HKEY GetRegAppPathRoot() = 0;
  virtual win::BOOL GetRegAppPathSubKey(win::LPWSTR out, int size) = 0;
  virtual win::BOOL GetRegAppPathValue(win::LPWSTR out, int size) = 0;
  virtual int GetCloseProgramCount() = 0;
  virtual win::BOOL GetCloseProgram(int index, CloseProgramRecord* out) = 0;
  virtual win::BOOL GetCheckFile(int index, win::LPWSTR out, int size) = 0;
  virtual int GetCheckFileCount() = 0;
  virtual win::BOOL GetInstProgram(int index, InstProgramRecord* out) = 0;
  virtual int GetInstProgramCount() = 0;
  virtual win::BOOL GetUninstProgram(int index, UninstProgramRecord* out) = 0;
  virtual int GetUninstProgramCount() = 0;
  virtual int GetFileCount() = 0;

 protected:
  ~ISetupConfig() = default;
};

class CSetupConfig : public ISetupConfig {
 public:
  CSetupConfig() = default;
  CSetupConfig(const CSetupConfig&) = delete;
  CSetupConfig& operator=(const CSetupConfig&) = delete;

  // Extracts the archive resource into a new temporary folder and loads `fileName` from it. The
  // folder is kept (and removed with this object) whether or not the load succeeds.
  win::BOOL LoadFromResource(win::HINSTANCE instance, win::LPCWSTR resourceName, win::LPCWSTR resourceType,
                             win::LPCWSTR fileName) override;
  int GetMinimizeSpace() override { return data_.minimizeSpace; }
  IUninstallRootDirList* GetRootDirList() override { return &rootDirList_; }
  win::BOOL GetVersion(win::LPWSTR out, int size) override { return CopyOut(data_.version, out, size); }
  win::BOOL GetMainApp(win::LPWSTR out, int size) override { return CopyOut(data_.mainApp, out, size); }
  win::HKEY GetRegAppPathRoot() override;
  win::BOOL GetRegAppPathSubKey(win::LPWSTR out, int size) override { return CopyOut(data_.regSubKey, out, size); }
  win::BOOL GetRegAppPathValue(win::LPWSTR out, int size) override { return CopyOut(data_.regValue, out, size); }
  int GetCloseProgramCount() override { return static_cast<int>(data_.closePrograms.size()); }
  win::BOOL GetCloseProgram(int index, CloseProgramRecord* out) override;
  win::BOOL GetCheckFile(int index, win::LPWSTR out, int size) override;
  int GetCheckFileCount() override { return static_cast<int>(data_.checkFiles.size()); }
  win::BOOL GetInstProgram(int index, InstProgramRecord* out) override;
  int GetInstProgramCount() override { return static_cast<int>(data_.instPrograms.size()); }
  win::BOOL GetUninstProgram(int index, UninstProgramRecord* out) override;
  int GetUninstProgramCount() override { return static_cast<int>(data_.uninstPrograms.size()); }
  int GetFileCount() override { return data_.fileCount; }

  // Removes the extraction folder with everything in it.
  virtual ~CSetupConfig();
  virtual void Release() { delete this; }

  // Loads the project file at `path` and the root-directory list it names.
  win::BOOL Load(const char16_t* path);

  // What the engine's hook runners read beside the interface.
  const std::vector<RundllUnregisterRecord>& RundllItems() const { return data_.rundllItems; }
  const std::u16string& ExtractFolder() const { return data_.extractFolder; }

 private:
  static win::BOOL CopyOut(const std::u16string& text, win::LPWSTR out, int size);

  SetupProjectData data_;
  CUninstallRootDirList rootDirList_;
};

// Whether the operating system is 64-bit.
bool IsNative64BitSystem();
// The same answer from the two calls, either of which may be missing: GetNativeSystemInfo's
// architecture, else whether IsWow64Process2 names an ARM64 machine, else 32-bit.
using NativeInfoFn = void (*)(win::SYSTEM_INFO*);
using Wow64Process2Fn = win::BOOL (*)(win::HANDLE, win::USHORT*, win::USHORT*);
bool IsNative64BitSystemFrom(NativeInfoFn nativeInfo, Wow64Process2Fn wow64);
