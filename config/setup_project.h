#pragma once
// The contents of the project file "vanta.zvkprj" as the uninstaller keeps them: fixed-size records,
// because the engine copies them into Windows-style buffers.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

class CXMLArchive;

struct CloseProgramRecord {
  win::WCHAR windowClass[200];
  win::UINT message;
  win::DWORD wParam;
  win::DWORD lParam;
  win::DWORD timeout;
};

struct InstProgramRecord {
  win::WCHAR fileName[win::MAX_PATH];
  win::WCHAR type[win::MAX_PATH];
  win::WCHAR funcName[win::MAX_PATH];
  win::WCHAR para[win::MAX_PATH];
  win::WCHAR cmdline[win::MAX_PATH];
  win::WCHAR signType[win::MAX_PATH];
  int waitTime;
  int sync;
};
using UninstProgramRecord = InstProgramRecord;

struct RundllUnregisterRecord {
  win::WCHAR fileName[win::MAX_PATH];
  win::WCHAR entry[win::MAX_PATH];
  win::WCHAR cmdline[win::MAX_PATH];
  int waitTime;
};

struct SetupProjectData {
  std::vector<CloseProgramRecord> closePrograms;
  std::vector<std::u16string> checkFiles;       // installer-side, never filled here
  std::vector<InstProgramRecord> instPrograms;  // installer-side, never filled here
  std::vector<UninstProgramRecord> uninstPrograms;
  std::vector<RundllUnregisterRecord> rundllItems;
  int minimizeSpace = 100;
  std::uint32_t regRootKey = 0x80000002;  // HKEY_LOCAL_MACHINE
  std::u16string regSubKey;
  std::u16string regValue;
  std::u16string version;
  std::u16string mainApp;
  std::u16string rootDirListPath;
  std::u16string extractFolder;
  std::u16string fileListPath;
  int fileCount = 200;
};

namespace setup_project {

// Root-key names of "HKEY" (any case); anything else is HKEY_LOCAL_MACHINE.
std::uint32_t RootKeyFromName(std::u16string_view name);
// Message names of "Message" (exact case); anything else is WM_CLOSE.
win::UINT MessageFromName(std::u16string_view name);

// The version, sizes and the files the project names ("Main", "UninstallRootDirFileList", "FileList").
// `folder` is the project file's folder; the relative file names are joined to it.
void ReadProjectFiles(const CXMLArchive& archive, const std::u16string& folder, SetupProjectData& data);
// The registry location, the main program and the three program lists. Rundll items apply only to
// the operating system's bitness.
void ReadProjectBody(const CXMLArchive& archive, bool is64BitOs, SetupProjectData& data);

// Joins a folder and a relative name with one back-slash between them.
std::u16string JoinPath(const std::u16string& folder, const std::u16string& name);

}  // namespace setup_project
