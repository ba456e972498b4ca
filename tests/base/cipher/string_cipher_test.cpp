#include "base/cipher/string_cipher.h"

#include <gtest/gtest.h>

#include "base/cipher/base64.h"
#include "base/cipher/blowfish.h"

namespace {

TEST(StringCipherTest, FiveBytesComeBackAsOneZeroFilledBlock) {
  auto sealed = EncryptString("hello", kProductDataKey);
  ASSERT_TRUE(sealed);
  EXPECT_EQ(sealed->size(), 12u);  // one block in Base64
  auto plain = DecryptString(*sealed, kProductDataKey);
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, std::string("hello\0\0\0", 8));
}

TEST(StringCipherTest, IsBlowfishEcbUnderTheKeyBytesThenBase64) {
  auto cipher = BlowfishCipher::Create(kOemKey);
  ASSERT_TRUE(cipher);
  const std::string plain = "{\"skin\": 237, \"name\": \"x\"}";
  auto sealed = EncryptString(plain, kOemKey);
  ASSERT_TRUE(sealed);
  EXPECT_EQ(*sealed, Base64Encode(cipher->Encrypt(plain)));
  const char raw[] = {'a', '\0', 'b'};
  EXPECT_EQ(EncryptBytes(raw, sizeof raw, kOemKey), Base64Encode(cipher->Encrypt(std::string(raw, 3))));
}

TEST(StringCipherTest, FailuresAreReportedNotGuessed) {
  EXPECT_FALSE(EncryptString("", kOemKey));
  EXPECT_FALSE(EncryptString("x", ""));
  EXPECT_FALSE(EncryptBytes(nullptr, 3, kOemKey));
  EXPECT_FALSE(DecryptString("", kOemKey));
  EXPECT_FALSE(DecryptString("Zm9v", kOemKey));  // 3 bytes: not a whole block
  EXPECT_FALSE(DecryptString("not base64", kOemKey));
  auto sealed = EncryptString("x", kOemKey);
  ASSERT_TRUE(sealed);
  EXPECT_FALSE(DecryptString(*sealed, ""));
  // A wrong key still decrypts, to other bytes.
  auto wrong = DecryptString(*sealed, kProductDataKey);
  ASSERT_TRUE(wrong);
  EXPECT_NE(*wrong, std::string("x\0\0\0\0\0\0\0", 8));
}

TEST(StringCipherTest, WideFormsGoThroughUtf8AndStopAtTheFirstNul) {
  const std::u16string key = u"2E7B40C9-81F5-4D3A-A6C2-9B0E1D7F3A54";
  const std::u16string plain = u"muffled \u58c1\u7eb8";
  const std::u16string sealed = EncryptStringW(plain, key);
  ASSERT_FALSE(sealed.empty());
  auto narrow = EncryptString("muffled \xE5\xA3\x81\xE7\xBA\xB8", kOemKey);
  ASSERT_TRUE(narrow);
  EXPECT_EQ(sealed, std::u16string(narrow->begin(), narrow->end()));
  EXPECT_EQ(DecryptStringW(sealed, key), plain);

  EXPECT_EQ(EncryptStringW(u"", key), u"");
  EXPECT_EQ(DecryptStringW(u"", key), u"");
  EXPECT_EQ(DecryptStringW(u"Zm9v\u58c1", key), u"");
}

}  // namespace
