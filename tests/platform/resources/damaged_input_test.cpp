// Every single-byte corruption of a small resource stream and of a version block: the readers
// either refuse the input or answer with data that lies inside it.
#include <gtest/gtest.h>

#include "platform/linux/resfmt/res_format.h"
#include "platform/linux/resfmt/version_block.h"
#include "platform/version.h"

namespace rf = win::backend::resfmt;

namespace {

std::vector<std::uint8_t> SampleVersionBlock() {
  rf::FixedFileInfo fixed;
  fixed.fileVersionMS = 0x00010002;
  rf::StringTable table;
  table.language = 0x0804;
  table.values = {{u"CompanyName", u"Tarnwell"}, {u"FileVersion", u"1, 2, 0, 0"}};
  return rf::BuildVersionBlock(rf::MakeVersionTree(fixed, {table}));
}

bool Inside(const void* p, size_t length, const std::vector<std::uint8_t>& buffer) {
  const auto* b = static_cast<const std::uint8_t*>(p);
  return b >= buffer.data() && b + length <= buffer.data() + buffer.size();
}

TEST(DamagedInput, ResourceStreamViewsStayInsideTheBuffer) {
  rf::ResEntry a;
  a.type = rf::ResId::Name(u"PNG");
  a.name = rf::ResId::Number(237);
  a.data = {1, 2, 3, 4, 5};
  rf::ResEntry b;
  b.type = rf::ResId::Number(16);
  b.name = rf::ResId::Name(u"X");
  b.data = {9, 9};
  const auto good = rf::WriteRes({a, b});
  for (size_t at = 0; at < good.size(); ++at) {
    for (std::uint8_t value : {std::uint8_t{0x00}, std::uint8_t{0x7F}, std::uint8_t{0xFF}}) {
      auto bytes = good;
      bytes[at] = value;
      std::vector<rf::ResView> views;
      std::string error;
      if (!rf::ParseRes(bytes, views, error)) {
        EXPECT_FALSE(error.empty());
        continue;
      }
      for (const auto& v : views) EXPECT_TRUE(v.data.empty() || Inside(v.data.data(), v.data.size(), bytes)) << at;
    }
  }
}

TEST(DamagedInput, VersionQueriesStayInsideTheBlock) {
  const auto good = SampleVersionBlock();
  const char16_t* queries[] = {u"\\", u"\\VarFileInfo\\Translation", u"\\StringFileInfo\\080404b0\\FileVersion",
                               u"\\StringFileInfo\\080404b0\\CompanyName", u"\\StringFileInfo"};
  size_t answered = 0;
  // The block's first word is its size, the only one VerQueryValueW has (GetFileVersionInfoW
  // keeps it true to the buffer), so corruption starts after it.
  for (size_t at = 2; at < good.size(); ++at) {
    for (std::uint8_t value : {std::uint8_t{0x00}, std::uint8_t{0x01}, std::uint8_t{0xFF}}) {
      auto bytes = good;
      bytes[at] = value;
      for (const char16_t* query : queries) {
        void* p = nullptr;
        win::UINT length = 0;
        if (!win::VerQueryValueW(bytes.data(), query, &p, &length)) continue;
        ++answered;
        const bool text =
            query != std::u16string_view(u"\\") && query != std::u16string_view(u"\\VarFileInfo\\Translation");
        EXPECT_TRUE(Inside(p, text ? length * 2 : length, bytes))
            << "byte " << at << " query " << static_cast<int>(query[1]);
      }
    }
  }
  EXPECT_GT(answered, 0u);  // most corruptions leave some records readable
}

}  // namespace
