#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/com.h"
#include "platform/files.h"
#include "platform/linux/shell/lnk_format.h"
#include "platform/shell_link.h"
#include "tests/support/temp_machine.h"

namespace {
using namespace win;

class ShellLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Program Files (x86)\\Orvy", nullptr));
    std::ofstream(machine_.Host(u"C:\\Program Files (x86)\\Orvy\\orvywp.exe")) << "MZ program";
    ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                               reinterpret_cast<void**>(&link_)),
              S_OK);
    ASSERT_EQ(link_->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file_)), S_OK);
  }
  void TearDown() override {
    if (file_) file_->Release();
    if (link_) link_->Release();
    CoUninitialize();
  }

  // Loads a link in a fresh object, as another program would.
  static HRESULT LoadFresh(const std::u16string& path, IShellLinkW** out) {
    *out = nullptr;
    IPersistFile* file = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IPersistFile,
                                  reinterpret_cast<void**>(&file));
    if (FAILED(hr)) return hr;
    hr = file->Load(path.c_str(), STGM_READ);
    if (SUCCEEDED(hr)) file->QueryInterface(IID_IShellLinkW, reinterpret_cast<void**>(out));
    file->Release();
    return hr;
  }

  static std::string Run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
    pclose(pipe);
    return out;
  }

  testing_support::TempMachine machine_;
  IShellLinkW* link_ = nullptr;
  IPersistFile* file_ = nullptr;
};

const std::u16string kTarget = u"C:\\Program Files (x86)\\Orvy\\orvywp.exe";
const std::u16string kLink = u"C:\\Users\\Public\\Desktop\\Orvy动态壁纸.lnk";

TEST_F(ShellLinkTest, SavedLinkReadsBackAndAnIndependentReaderAgrees) {
  ASSERT_EQ(link_->SetPath(kTarget.c_str()), S_OK);
  ASSERT_EQ(link_->SetArguments(u"/autorun --from=task"), S_OK);
  ASSERT_EQ(link_->SetWorkingDirectory(u"C:\\Program Files (x86)\\Orvy"), S_OK);
  ASSERT_EQ(link_->SetIconLocation(kTarget.c_str(), 1), S_OK);
  ASSERT_EQ(link_->SetShowCmd(SW_SHOW), S_OK);
  ASSERT_EQ(link_->SetDescription(u"壁纸"), S_OK);
  EXPECT_EQ(file_->IsDirty(), S_OK);
  ASSERT_EQ(file_->Save(kLink.c_str(), TRUE), S_OK);
  EXPECT_EQ(file_->IsDirty(), S_FALSE);
  LPOLESTR current = nullptr;
  ASSERT_EQ(file_->GetCurFile(&current), S_OK);
  EXPECT_EQ(std::u16string(current), kLink);
  CoTaskMemFree(current);

  IShellLinkW* loaded = nullptr;
  ASSERT_EQ(LoadFresh(kLink, &loaded), S_OK);
  WCHAR buffer[MAX_PATH + 1];
  buffer[MAX_PATH] = 0xBEEF;
  WIN32_FIND_DATAW found;
  std::memset(&found, 0xEE, sizeof found);
  EXPECT_EQ(loaded->GetPath(buffer, MAX_PATH, &found, 0), S_OK);
  EXPECT_EQ(std::u16string(buffer), kTarget);
  EXPECT_EQ(std::u16string(found.cFileName), u"orvywp.exe");
  EXPECT_EQ(found.nFileSizeLow, 10u);
  EXPECT_EQ(buffer[MAX_PATH], 0xBEEF);
  EXPECT_EQ(loaded->GetArguments(buffer, MAX_PATH), S_OK);
  EXPECT_EQ(std::u16string(buffer), u"/autorun --from=task");
  EXPECT_EQ(loaded->GetWorkingDirectory(buffer, MAX_PATH), S_OK);
  EXPECT_EQ(std::u16string(buffer), u"C:\\Program Files (x86)\\Orvy");
  EXPECT_EQ(loaded->GetDescription(buffer, MAX_PATH), S_OK);
  EXPECT_EQ(std::u16string(buffer), u"壁纸");
  int icon = -7, show = -7;
  EXPECT_EQ(loaded->GetIconLocation(buffer, MAX_PATH, &icon), S_OK);
  EXPECT_EQ(std::u16string(buffer), kTarget);
  EXPECT_EQ(icon, 1);
  EXPECT_EQ(loaded->GetShowCmd(&show), S_OK);
  EXPECT_EQ(show, SW_SHOW);
  // A small buffer gets the start of the path, terminated.
  buffer[8] = 0xBEEF;
  EXPECT_EQ(loaded->GetPath(buffer, 8, nullptr, 0), S_OK);
  EXPECT_EQ(std::u16string(buffer), kTarget.substr(0, 7));
  EXPECT_EQ(buffer[8], 0xBEEF);
  loaded->Release();

  const std::string report = Run("lnkinfo '" + machine_.Host(kLink).string() + "' 2>&1");
  EXPECT_NE(report.find("Local path\t\t\t: C:\\Program Files (x86)\\Orvy\\orvywp.exe"), std::string::npos) << report;
  EXPECT_NE(report.find("Command line arguments\t\t: /autorun --from=task"), std::string::npos) << report;
  EXPECT_NE(report.find("Working directory\t\t: C:\\Program Files (x86)\\Orvy"), std::string::npos) << report;
  EXPECT_NE(report.find("Icon location\t\t\t: C:\\Program Files (x86)\\Orvy\\orvywp.exe"), std::string::npos) << report;
}

TEST_F(ShellLinkTest, SaveAndLoadFailAsTheFileLayerDoes) {
  ASSERT_EQ(link_->SetPath(kTarget.c_str()), S_OK);
  EXPECT_EQ(file_->Save(u"C:\\No such folder\\x.lnk", TRUE), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(file_->Save(nullptr, TRUE), E_INVALIDARG);  // nothing remembered yet
  IShellLinkW* loaded = reinterpret_cast<IShellLinkW*>(0xdeadbeef);
  EXPECT_EQ(LoadFresh(u"C:\\missing.lnk", &loaded), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
}

TEST_F(ShellLinkTest, DamagedLinksFailToLoadAndLeaveTheObjectAsItWas) {
  ASSERT_EQ(link_->SetPath(kTarget.c_str()), S_OK);
  ASSERT_EQ(link_->SetArguments(u"/x"), S_OK);
  ASSERT_EQ(file_->Save(kLink.c_str(), TRUE), S_OK);
  std::ifstream in(machine_.Host(kLink), std::ios::binary);
  const std::string good((std::istreambuf_iterator<char>(in)), {});

  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string badClsid = good;
  badClsid[5] ^= 0x40;
  std::string hugeInfo = good;
  hugeInfo[0x4C + 1] = '\x7F';  // LinkInfo size far past the end
  std::string badOffset = good;
  badOffset[0x4C + 29] = '\x7F';  // UTF-16 base path offset outside LinkInfo
  const Case cases[] = {
      {"empty", ""},
      {"cut header", good.substr(0, 40)},
      {"wrong class", badClsid},
      {"cut in LinkInfo", good.substr(0, 0x4C + 30)},
      {"cut in the arguments", good.substr(0, good.size() - 6)},
      {"LinkInfo size", hugeInfo},
      {"base path offset", badOffset},
  };
  for (const auto& c : cases) {
    const std::u16string path = u"C:\\Users\\Public\\Desktop\\bad.lnk";
    std::ofstream(machine_.Host(path), std::ios::binary | std::ios::trunc) << c.bytes;
    EXPECT_EQ(file_->Load(path.c_str(), STGM_READ), E_FAIL) << c.what;
    WCHAR buffer[MAX_PATH];
    EXPECT_EQ(link_->GetArguments(buffer, MAX_PATH), S_OK);
    EXPECT_EQ(std::u16string(buffer), u"/x") << c.what;
  }
}

TEST(LnkFormat, PathsOutsideTheAnsiCodePageStayWholeInUtf16) {
  win::backend::LinkData link;
  link.path = u"C:\\Users\\Ünïcødé 😀\\a.exe";
  link.arguments = std::u16string(70000, u'a');  // longer than a string's 16-bit count
  std::string error;
  auto parsed = win::backend::ParseLink(win::backend::WriteLink(link), error);
  ASSERT_TRUE(parsed) << error;
  EXPECT_EQ(parsed->path, link.path);
  EXPECT_EQ(parsed->arguments.size(), 0xFFFFu);
}

}  // namespace
