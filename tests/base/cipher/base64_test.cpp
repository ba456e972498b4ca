#include "base/cipher/base64.h"

#include <gtest/gtest.h>

namespace {

TEST(Base64Test, EncodesWithPaddingToWholeQuads) {
  const struct {
    std::string bytes;
    const char* text;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\x00\xFF\xFE\x3F", 4), "AP/+Pw=="},
      {std::string("\xFB\xEF\xBE", 3), "++++"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Base64Encode(c.bytes), c.text);
    auto back = Base64Decode(c.text);
    ASSERT_TRUE(back) << c.text;
    EXPECT_EQ(*back, c.bytes) << c.text;
  }
}

TEST(Base64Test, RoundTripsEveryByteValueAtEveryTailLength) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  for (std::size_t n = 253; n <= 256; ++n) {
    auto back = Base64Decode(Base64Encode(bytes.substr(0, n)));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, bytes.substr(0, n));
  }
}

TEST(Base64Test, DecoderRefusesAnythingOutsideTheStrictForm) {
  for (const char* bad : {
           "Zg=",       // 3 characters
           "Zm9vYg",    // 6 characters
           "Zg",        // shorter than a quad
           "Zm9vY===",  // three "="
           "Z===",
           "====",
           "Zg==Zm8=",  // "=" before the last quad
           "Zm=v",      // "=" not at the end
           "Zm9v\n",
           "Zm9 v",
           "Zm9v Zm9",
           "Zm-_",  // URL-safe alphabet
           "Zm9\x80",
       }) {
    EXPECT_FALSE(Base64Decode(bad)) << bad;
  }
  auto empty = Base64Decode("");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

}  // namespace
