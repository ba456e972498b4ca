#include "report/statistic.h"

#include <gtest/gtest.h>

#include <atomic>

#include "base/cipher/string_cipher.h"
#include "report/machine_id/machine_id.h"
#include "tests/report/exchange/report_fixture.h"

namespace {

using testing_support::ServedMachine;

TEST(Statistic, NothingIsSentBeforeTheType) {
  ServedMachine served;
  CStatistic statistic;
  EXPECT_EQ(statistic.SendAction(u"uninstall_1", nullptr, FALSE, {}), FALSE);
  EXPECT_EQ(statistic.SendAction(nullptr, nullptr, FALSE, {}), FALSE);
  statistic.SetType(u"vanta");
  EXPECT_EQ(statistic.SendAction(u"", nullptr, FALSE, {}), FALSE);
  EXPECT_TRUE(statistic.WaitForOutstanding());
  EXPECT_TRUE(served.Server().Records().empty());
}

TEST(Statistic, ActionArrivesWithEncodedValuesAndTheExtraVerbatim) {
  ServedMachine served;
  report_test::SetChannel(u"chan &x=#%\u4e2d");
  CStatistic statistic;
  statistic.SetType(u"vanta");
  std::atomic<int> completions{0};
  ASSERT_TRUE(statistic.SendAction(u"unist_init_fail", u"&{973109D1-590C-047a-C148-3E50E7A5E93A}=PreInitCheck:2", FALSE,
                                   [&](win::BOOL ok) { completions += ok ? 1 : 100; }));
  EXPECT_TRUE(statistic.WaitForOutstanding());
  const auto records = served.Server().Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].path, "/dot");
  char16_t mid[64] = {}, mid2[64] = {};
  GetMid(mid, 64);
  GetMid2(mid2, 64);
  EXPECT_EQ(records[0].query,
            "ptype=orvywp&pid=chan%20%26x%3D%23%25%E4%B8%AD&type=vanta&action=unist_init_fail&appver=&mid=" +
                text::Utf16ToUtf8(mid) + "&mid2=" + text::Utf16ToUtf8(mid2) +
                "&{973109D1-590C-047a-C148-3E50E7A5E93A}=PreInitCheck:2");
  EXPECT_EQ(completions, 1);
}

TEST(Statistic, OfflineMachinesSendNothingAsynchronouslyButASyncRequestIsTried) {
  win::backend::MachineConfig config;
  config.connected = false;
  for (auto& adapter : config.adapters) adapter.gateway.clear();
  ServedMachine served({}, config);
  CStatistic statistic;
  statistic.SetType(u"vanta");
  std::atomic<int> completions{0};
  ASSERT_TRUE(statistic.SendAction(u"uninstall_1", nullptr, FALSE, [&](win::BOOL) { ++completions; }));
  EXPECT_TRUE(statistic.WaitForOutstanding());
  EXPECT_EQ(completions, 0);
  EXPECT_TRUE(served.Server().Records().empty());
  EXPECT_TRUE(statistic.SendAction(u"uninstall_1", nullptr, TRUE, [&](win::BOOL) { ++completions; }));
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(served.Server().Records().size(), 1u);
}

TEST(Statistic, AGatewayAloneCountsAsOnline) {
  win::backend::MachineConfig config;
  config.connected = false;
  ServedMachine served({}, config);
  CStatistic statistic;
  EXPECT_TRUE(statistic.IsOnline());
  statistic.SetType(u"vanta");
  ASSERT_TRUE(statistic.SendAction(u"uninstall_1", nullptr, FALSE, {}));
  EXPECT_TRUE(statistic.WaitForOutstanding());
  EXPECT_EQ(served.Server().Records().size(), 1u);
}

TEST(Statistic, WaitingForOutstandingRequestsIsBounded) {
  report_server::Options options;
  options.knobs["dot"].delayMs = 3000;
  ServedMachine served(options);
  CStatistic statistic;
  statistic.SetType(u"vanta");
  ASSERT_TRUE(statistic.SendAction(u"uninstall_2", u"&ex1=3&ex2=2024-01-01%2010:00:00", FALSE, {}));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(statistic.WaitForOutstanding(300));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  EXPECT_TRUE(statistic.WaitForOutstanding(10000)) << "the request ends once answered";
  ASSERT_EQ(served.Server().Records().size(), 1u);
  EXPECT_TRUE(served.Server().Records()[0].query.ends_with("&ex1=3&ex2=2024-01-01%2010:00:00"));
}

TEST(Statistic, OemMapSendsStatisticsToTheMappedHost) {
  ServedMachine served;
  const auto encrypt = [](const std::u16string& text) {
    return EncryptStringW(text, u"2E7B40C9-81F5-4D3A-A6C2-9B0E1D7F3A54");
  };
  report_test::SetText(win::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\orvywp.exe",
                       u"oem_f", u"1");
  const std::u16string mapped = u"127.0.0.1:" + text::Utf8ToUtf16(std::to_string(served.Server().Port()));
  win::HKEY key = nullptr;
  win::RegCreateKeyExW(win::HKEY_LOCAL_MACHINE,
                       u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\orvywp.exe\\oemconfig", 0, nullptr, 0,
                       win::KEY_WRITE | win::KEY_WOW64_32KEY, nullptr, &key, nullptr);
  const std::u16string name = encrypt(u"statis"), value = encrypt(mapped);
  win::RegSetValueExW(key, name.c_str(), 0, win::REG_SZ, reinterpret_cast<const win::BYTE*>(value.c_str()),
                      static_cast<win::DWORD>((value.size() + 1) * 2));
  win::RegCloseKey(key);
  // No hosts entry for the statistics host: only the OEM map can bring the request here.
  std::ofstream(served.Machine().Host(u"C:\\Windows\\System32\\drivers\\etc\\hosts")) << "127.0.0.1 localhost\r\n";
  CStatistic statistic;
  statistic.SetType(u"vanta");
  ASSERT_TRUE(statistic.SendAction(u"uninstall_1", nullptr, FALSE, {}));
  EXPECT_TRUE(statistic.WaitForOutstanding());
  const auto records = served.Server().Records();
  ASSERT_EQ(records.size(), 1u);
  for (const auto& [header, text] : records[0].headers) {
    if (header == "Host") {
      EXPECT_EQ(text, text::Utf16ToUtf8(mapped));
    }
  }
}

}  // namespace
