#include "platform/linux/osinfo/system_files.h"

#include "platform/linux/resfmt/elf_section.h"
#include "platform/linux/resfmt/res_format.h"
#include "platform/linux/resfmt/version_block.h"
#include "text/codepage.h"

namespace win::backend {

bool WriteKernelImage(const std::filesystem::path& root, const MachineConfig& config, std::string& error) {
  namespace rf = resfmt;
  const std::uint32_t major = config.versionMajor & 0xFFFF, minor = config.versionMinor & 0xFFFF,
                      build = config.versionBuild & 0xFFFF;
  rf::FixedFileInfo fixed;
  fixed.fileVersionMS = fixed.productVersionMS = (major << 16) | minor;
  fixed.fileVersionLS = fixed.productVersionLS = build << 16;
  fixed.fileType = 3;     // VFT_DRV
  fixed.fileSubtype = 7;  // VFT2_DRV_SYSTEM
  const std::string number = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(build) + ".0";
  rf::StringTable table;
  table.language = 0x0409;
  table.codePage = 1200;
  table.values = {
      {u"CompanyName", u"Microsoft Corporation"},
      {u"FileDescription", u"NT Kernel & System"},
      {u"FileVersion", text::Utf8ToUtf16(number)},
      {u"InternalName", u"ntkrnlmp.exe"},
      {u"OriginalFilename", u"ntkrnlmp.exe"},
      {u"ProductName", u"Microsoft\u00AE Windows\u00AE Operating System"},
      {u"ProductVersion", text::Utf8ToUtf16(number)},
  };
  rf::ResEntry version;
  version.type = rf::ResId::Number(16);
  version.name = rf::ResId::Number(1);
  version.language = 0x0409;
  version.data = rf::BuildVersionBlock(rf::MakeVersionTree(fixed, {table}));

  const auto dir = root / "drive_c" / "Windows" / "System32";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return rf::WriteElfWithSection(dir / "ntoskrnl.exe", rf::kResourceSection, rf::WriteRes({version}), error);
}

}  // namespace win::backend
