#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/com.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/linux/wallpaper/wallpaper_state.h"
#include "platform/registry.h"
#include "platform/wallpaper.h"
#include "tests/support/temp_machine.h"

namespace {
using namespace win;

const std::u16string kRed = u"C:\\Windows\\Web\\Wallpaper\\red.jpg";
const std::u16string kBlue = u"C:\\Users\\Admin\\Pictures\\blue.jpg";
const std::u16string kThemes = u"C:\\Users\\Admin\\AppData\\Roaming\\Microsoft\\Windows\\Themes";

std::u16string RegistryValue(const char16_t* name) {
  WCHAR buffer[MAX_PATH] = {};
  DWORD size = sizeof buffer;
  if (RegGetValueW(HKEY_CURRENT_USER, u"Control Panel\\Desktop", name, RRF_RT_REG_SZ, nullptr, buffer, &size) !=
      ERROR_SUCCESS)
    return u"<none>";
  return buffer;
}

class WallpaperTest : public ::testing::Test {
 protected:
  explicit WallpaperTest(backend::MachineConfig config = {}) : machine_(config) {}
  void SetUp() override {
    for (const auto& picture : {kRed, kBlue}) {
      std::filesystem::create_directories(machine_.Host(picture).parent_path());
      std::ofstream(machine_.Host(picture)) << "JFIF " << picture.size();
    }
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_CURRENT_USER, u"Control Panel\\Desktop", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    RegSetValueExW(key, u"Wallpaper", 0, REG_SZ, reinterpret_cast<const BYTE*>(kRed.c_str()),
                   static_cast<DWORD>((kRed.size() + 1) * 2));
    RegCloseKey(key);
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
  }
  void TearDown() override { CoUninitialize(); }

  static std::u16string SessionWallpaper() {
    WCHAR buffer[MAX_PATH];
    EXPECT_TRUE(SystemParametersInfoW(SPI_GETDESKWALLPAPER, MAX_PATH, buffer, 0));
    return buffer;
  }
  IActiveDesktop* Desktop() {
    IActiveDesktop* desktop = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_ActiveDesktop, nullptr, CLSCTX_INPROC_SERVER, IID_IActiveDesktop,
                               reinterpret_cast<void**>(&desktop)),
              S_OK);
    return desktop;
  }

  testing_support::TempMachine machine_;
};

TEST_F(WallpaperTest, TheSessionKeepsItsOwnCopyUntilRestart) {
  EXPECT_EQ(SessionWallpaper(), kRed);  // read from the registry at logon
  ASSERT_TRUE(SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, const_cast<WCHAR*>(kBlue.c_str()), 0));
  EXPECT_EQ(SessionWallpaper(), kBlue);
  EXPECT_EQ(RegistryValue(u"Wallpaper"), kRed);
  backend::wallpaper::ResetSessionFromRegistry();
  EXPECT_EQ(SessionWallpaper(), kRed);

  ASSERT_TRUE(SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, const_cast<WCHAR*>(kBlue.c_str()),
                                    SPIF_UPDATEINIFILE | SPIF_SENDCHANGE));
  EXPECT_EQ(RegistryValue(u"Wallpaper"), kBlue);
  backend::wallpaper::ResetSessionFromRegistry();
  EXPECT_EQ(SessionWallpaper(), kBlue);

  SetLastError(0xdeadbeef);
  EXPECT_FALSE(SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, const_cast<WCHAR*>(u"C:\\gone.jpg"), 0));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(SessionWallpaper(), kBlue);

  const auto journal = backend::wallpaper::Journal();
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[1], "SystemParametersInfo\tC:\\Users\\Admin\\Pictures\\blue.jpg\tstyle=0\tflags=0x3");

  WCHAR small[8];
  small[7] = 0xBEEF;
  EXPECT_TRUE(SystemParametersInfoW(SPI_GETDESKWALLPAPER, 7, small, 0));
  EXPECT_EQ(std::u16string(small), kBlue.substr(0, 6));
  EXPECT_EQ(small[7], 0xBEEF);
}

TEST_F(WallpaperTest, ActiveDesktopAppliesSavesAndRemembersTheLastApplied) {
  IActiveDesktop* desktop = Desktop();
  ASSERT_NE(desktop, nullptr);
  WALLPAPEROPT options{sizeof options, 0xdeadbeef};
  ASSERT_EQ(desktop->GetWallpaperOptions(&options, 0), S_OK);
  EXPECT_EQ(options.dwStyle, WPSTYLE_CENTER);
  WCHAR buffer[MAX_PATH];
  ASSERT_EQ(desktop->GetWallpaper(buffer, MAX_PATH, AD_GETWP_BMP), S_OK);
  EXPECT_EQ(std::u16string(buffer), kRed);

  ASSERT_EQ(desktop->SetWallpaper(kBlue.c_str(), 0), S_OK);
  options.dwStyle = WPSTYLE_CROPTOFIT;
  ASSERT_EQ(desktop->SetWallpaperOptions(&options, 0), S_OK);
  EXPECT_EQ(SessionWallpaper(), kRed);  // nothing happens before ApplyChanges
  ASSERT_EQ(desktop->ApplyChanges(AD_APPLY_ALL | AD_APPLY_FORCE), S_OK);
  desktop->Release();

  EXPECT_EQ(SessionWallpaper(), kBlue);
  EXPECT_EQ(RegistryValue(u"Wallpaper"), kBlue);
  EXPECT_EQ(RegistryValue(u"WallpaperStyle"), u"10");
  EXPECT_EQ(RegistryValue(u"TileWallpaper"), u"0");
  // Windows 10 keeps the transcoded copy and one cached file named after the screen and style.
  EXPECT_NE(GetFileAttributesW((kThemes + u"\\TranscodedWallpaper").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(GetFileAttributesW((kThemes + u"\\CachedFiles\\CachedImage_1920_1080_POS4.jpg").c_str()),
            INVALID_FILE_ATTRIBUTES);

  IActiveDesktop* other = Desktop();
  ASSERT_EQ(other->GetWallpaper(buffer, MAX_PATH, AD_GETWP_LAST_APPLIED), S_OK);
  EXPECT_EQ(std::u16string(buffer), kBlue);
  // An apply with nothing changed does nothing unless forced.
  ASSERT_EQ(other->ApplyChanges(AD_APPLY_ALL), S_OK);
  EXPECT_EQ(backend::wallpaper::Journal().size(), 1u);
  ASSERT_EQ(other->ApplyChanges(AD_APPLY_ALL | AD_APPLY_FORCE), S_OK);
  const auto journal = backend::wallpaper::Journal();
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[1], "ActiveDesktop\tC:\\Users\\Admin\\Pictures\\blue.jpg\tstyle=4\tflags=0xF");
  options.dwSize = 4;
  EXPECT_EQ(other->GetWallpaperOptions(&options, 0), E_INVALIDARG);
  other->Release();
}

class Windows7Wallpaper : public WallpaperTest {
 protected:
  static backend::MachineConfig Config() {
    backend::MachineConfig config;
    config.versionMajor = 6;
    config.versionMinor = 1;
    config.activeDesktop = false;
    return config;
  }
  Windows7Wallpaper() : WallpaperTest(Config()) {}
};

TEST_F(Windows7Wallpaper, NoActiveDesktopAndNoTranscodedCopy) {
  void* object = reinterpret_cast<void*>(0xdeadbeef);
  EXPECT_EQ(CoCreateInstance(CLSID_ActiveDesktop, nullptr, CLSCTX_INPROC_SERVER, IID_IActiveDesktop, &object),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(object, nullptr);
  ASSERT_TRUE(SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, const_cast<WCHAR*>(kBlue.c_str()), SPIF_UPDATEINIFILE));
  EXPECT_EQ(GetFileAttributesW((kThemes + u"\\TranscodedWallpaper").c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
