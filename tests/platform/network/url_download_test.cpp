#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/urlmon.h"
#include "tests/support/served_machine.h"
#include "text/codepage.h"

namespace {

using namespace win;
using testing_support::ServedMachine;

std::string HostFileText(testing_support::TempMachine& machine, const std::u16string& path) {
  std::ifstream in(machine.Host(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(UrlDownload, CacheFileHoldsTheBodyAndTheRequestCarriesTheEscapedText) {
  ServedMachine served;
  ASSERT_TRUE(served.Started());
  WCHAR path[MAX_PATH + 8];
  std::fill(std::begin(path), std::end(path), u'\x7777');
  const HRESULT hr =
      URLDownloadToCacheFileW(nullptr, u"http://STAT.orvy.example/dot?pid=a b&x=\u4E2D%41&k={973109D1}&pct=50%&c=\x01",
                              path, MAX_PATH, 0, nullptr);
  ASSERT_EQ(hr, S_OK);
  const std::u16string file = path;
  EXPECT_TRUE(file.starts_with(u"C:\\Users\\Admin\\AppData\\Local\\Microsoft\\Windows\\INetCache\\IE\\"))
      << text::Utf16ToUtf8(file);
  EXPECT_TRUE(file.ends_with(u"\\dot[1]")) << text::Utf16ToUtf8(file);
  EXPECT_EQ(path[MAX_PATH + 7], u'\x7777');
  EXPECT_EQ(HostFileText(served.Machine(), file), "ok");

  const auto records = served.Server().Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].method, "GET");
  EXPECT_EQ(records[0].path, "/dot");
  EXPECT_EQ(records[0].query, "pid=a%20b&x=%E4%B8%AD%41&k={973109D1}&pct=50%25&c=%01");
  for (const auto& [name, value] : records[0].headers) {
    if (name == "Host") {
      EXPECT_EQ(value, "STAT.orvy.example");
    }
    EXPECT_NE(name, "Accept-Encoding");
  }

  // A second download of the same name gets the next number, and the first file stays.
  ASSERT_EQ(URLDownloadToCacheFileW(nullptr, u"http://stat.orvy.example/dot", path, MAX_PATH, 0, nullptr), S_OK);
  EXPECT_TRUE(std::u16string(path).ends_with(u"\\dot[2]"));
  EXPECT_NE(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(UrlDownload, FailuresAreTheInternetResults) {
  report_server::Options options;
  options.knobs["config"].status = 500;
  options.knobs["dogsun"].reset = true;
  ServedMachine served(options);
  ASSERT_TRUE(served.Started());
  struct Case {
    const char16_t* url;
    HRESULT expected;
  } const cases[] = {
      {u"http://stat.orvy.example/missing", INET_E_RESOURCE_NOT_FOUND},
      {u"http://stat.orvy.example/pc/orvywp/uninstall_config", INET_E_DOWNLOAD_FAILURE},
      {u"http://unmapped.invalid/dot", INET_E_RESOURCE_NOT_FOUND},
      {u"ftp://stat.orvy.example/dot", INET_E_UNKNOWN_PROTOCOL},
      {u"not a url", INET_E_INVALID_URL},
      {u"", INET_E_INVALID_URL},
  };
  for (const auto& c : cases) {
    WCHAR path[MAX_PATH] = u"sentinel";
    EXPECT_EQ(URLDownloadToCacheFileW(nullptr, c.url, path, MAX_PATH, 0, nullptr), c.expected)
        << text::Utf16ToUtf8(c.url);
  }
  // A port nobody listens on: the server is stopped, its port stays mapped.
  served.Server().Stop();
  WCHAR path[MAX_PATH];
  EXPECT_EQ(URLDownloadToCacheFileW(nullptr, u"http://stat.orvy.example/dot", path, MAX_PATH, 0, nullptr),
            INET_E_CANNOT_CONNECT);
}

TEST(UrlDownload, AConnectionDroppedMidBodyFailsAndLeavesNoFile) {
  report_server::Options options;
  options.knobs["dot"].reset = true;
  ServedMachine served(options);
  ASSERT_TRUE(served.Started());
  const std::u16string target = u"C:\\Users\\Public\\Documents\\dot.txt";
  EXPECT_EQ(URLDownloadToFileW(nullptr, u"http://stat.orvy.example/dot", target.c_str(), 0, nullptr),
            INET_E_DOWNLOAD_FAILURE);
  EXPECT_EQ(GetFileAttributesW(target.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(UrlDownload, ToFileWritesTheTargetAndReplacesAnOldOne) {
  ServedMachine served;
  ASSERT_TRUE(served.Started());
  const std::u16string target = u"C:\\Users\\Public\\Documents\\dot.txt";
  std::ofstream(served.Machine().Host(target)) << "an older and longer text";
  ASSERT_EQ(URLDownloadToFileW(nullptr, u"http://report.orvy.example/dot?x=1", target.c_str(), 0, nullptr), S_OK);
  EXPECT_EQ(HostFileText(served.Machine(), target), "ok");
}

TEST(UrlDownload, TooSmallANameBufferFailsWithoutLeavingTheFile) {
  ServedMachine served;
  ASSERT_TRUE(served.Started());
  WCHAR path[20];
  EXPECT_EQ(URLDownloadToCacheFileW(nullptr, u"http://stat.orvy.example/dot", path, 20, 0, nullptr), E_OUTOFMEMORY);
  WCHAR full[MAX_PATH];
  ASSERT_EQ(URLDownloadToCacheFileW(nullptr, u"http://stat.orvy.example/dot", full, MAX_PATH, 0, nullptr), S_OK);
  EXPECT_TRUE(std::u16string(full).ends_with(u"\\dot[1]")) << "the failed download kept its name";
}

}  // namespace
