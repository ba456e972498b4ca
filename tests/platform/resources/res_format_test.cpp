#include "platform/linux/resfmt/res_format.h"

#include <gtest/gtest.h>

namespace rf = win::backend::resfmt;

namespace {

rf::ResEntry Entry(rf::ResId type, rf::ResId name, std::uint16_t lang, std::vector<std::uint8_t> data) {
  rf::ResEntry e;
  e.type = std::move(type);
  e.name = std::move(name);
  e.language = lang;
  e.data = std::move(data);
  return e;
}

TEST(ResFormat, WrittenStreamParsesBackWithPaddingAndNames) {
  const std::vector<rf::ResEntry> entries = {
      Entry(rf::ResId::Name(u"png"), rf::ResId::Number(237), 0x0804, {1, 2, 3}),  // odd size: padded
      Entry(rf::ResId::Name(u"SETUPCONFIG"), rf::ResId::Number(209), 0x0409, {}),
      Entry(rf::ResId::Number(16), rf::ResId::Name(u"Odd"), 0, {9, 8, 7, 6, 5}),
  };
  const auto bytes = rf::WriteRes(entries);
  ASSERT_EQ(bytes.size() % 4, 0u);
  // The leading empty record is 32 bytes with type and name 0.
  ASSERT_GE(bytes.size(), 32u);
  EXPECT_EQ(bytes[4], 32);
  EXPECT_EQ(bytes[8], 0xFF);

  std::vector<rf::ResView> views;
  std::string error;
  ASSERT_TRUE(rf::ParseRes(bytes, views, error)) << error;
  ASSERT_EQ(views.size(), 3u);
  EXPECT_EQ(views[0].type, rf::ResId::Name(u"PNG"));  // stored upper-case
  EXPECT_EQ(views[0].name, rf::ResId::Number(237));
  EXPECT_EQ(views[0].language, 0x0804);
  EXPECT_EQ(std::vector<std::uint8_t>(views[0].data.begin(), views[0].data.end()),
            (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_TRUE(views[1].data.empty());
  EXPECT_EQ(views[2].name, rf::ResId::Name(u"ODD"));
  EXPECT_EQ(views[2].data.size(), 5u);

  // Two streams one after the other (two scripts linked into one program) read as one.
  auto twice = bytes;
  twice.insert(twice.end(), bytes.begin(), bytes.end());
  ASSERT_TRUE(rf::ParseRes(twice, views, error)) << error;
  EXPECT_EQ(views.size(), 6u);
}

TEST(ResFormat, DamagedStreamsFailWithTheOffset) {
  const auto good =
      rf::WriteRes({Entry(rf::ResId::Number(10), rf::ResId::Number(1), 0, std::vector<std::uint8_t>(40, 7))});
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* expect;
  };
  auto patched = [&](size_t at, std::uint8_t v) {
    auto b = good;
    b[at] = v;
    return b;
  };
  const std::vector<Case> cases = {
      {"cut in the second header", std::vector<std::uint8_t>(good.begin(), good.begin() + 40), "offset 32"},
      {"cut in the data", std::vector<std::uint8_t>(good.begin(), good.end() - 8), "runs past the end"},
      {"header size not a multiple of 4", patched(32 + 4, 33), "bad header size"},
      {"header size beyond the end", patched(32 + 5, 0x10), "bad header size"},
      // A name without its terminating NUL runs into the fixed fields.
      {"name runs past the header",
       [&] {
         auto b = good;
         for (size_t i = 40; i < 48; ++i) b[i] = 'A';
         return b;
       }(),
       "runs past the header"},
  };
  for (const auto& c : cases) {
    std::vector<rf::ResView> views;
    std::string error;
    EXPECT_FALSE(rf::ParseRes(c.bytes, views, error)) << c.what;
    EXPECT_NE(error.find(c.expect), std::string::npos) << c.what << ": " << error;
  }
}

}  // namespace
