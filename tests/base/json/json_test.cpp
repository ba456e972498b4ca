#include "base/json/json.h"

#include <gtest/gtest.h>

namespace {

const char kDoc[] = R"({"num": 7, "frac": 2.9, "neg": -2.9, "big": 1e12, "text": "0", "empty": "",)"
                    R"( "ERRNO": 3, "cn": "\u58c1\u7eb8", "nil": null, "flag": true, "obj": {"inner": 5},)"
                    R"( "arr": [1, 2]})";

class JsonTest : public ::testing::Test {
 protected:
  JsonDoc doc_{JsonParse(kDoc)};
};

TEST(JsonParseTest, NullAndMalformedTextGiveNull) {
  EXPECT_EQ(JsonParse(nullptr), nullptr);
  EXPECT_EQ(JsonParse(""), nullptr);
  EXPECT_EQ(JsonParse("{\"a\": "), nullptr);
  JsonDoc ok(JsonParse("{}"));
  EXPECT_NE(ok, nullptr);
}

TEST_F(JsonTest, GetIntReadsOnlyNumbers) {
  ASSERT_NE(doc_, nullptr);
  struct Case {
    const char* key;
    int expected;
  } cases[] = {
      {"num", 7},          {"frac", 2},  // the fraction is cut off
      {"neg", -2},                       // towards zero
      {"big", 2147483647},               // saturates
      {"text", -1},                      // a numeric text is not a number
      {"nil", -1},         {"flag", -1}, {"obj", -1},  {"arr", -1},
      {"missing", -1},     {"", -1},     {"errno", 3},  // key case does not matter
      {"Num", 7},
  };
  for (const Case& c : cases) EXPECT_EQ(JsonGetInt(doc_.get(), c.key, -1), c.expected) << c.key;
  EXPECT_EQ(JsonGetInt(nullptr, "num", 42), 42);
  EXPECT_EQ(JsonGetInt(doc_.get(), nullptr, 42), 42);
}

TEST_F(JsonTest, GetStringReadsOnlyStrings) {
  ASSERT_NE(doc_, nullptr);
  EXPECT_EQ(JsonGetString(doc_.get(), "text", "d"), "0");
  EXPECT_EQ(JsonGetString(doc_.get(), "empty", "d"), "");
  EXPECT_EQ(JsonGetString(doc_.get(), "cn", "d"), "\xE5\xA3\x81\xE7\xBA\xB8");
  for (const char* key : {"num", "nil", "flag", "obj", "arr", "missing", ""})
    EXPECT_EQ(JsonGetString(doc_.get(), key, "d"), "d") << key;
  EXPECT_EQ(JsonGetString(nullptr, "text", "d"), "d");
}

TEST_F(JsonTest, GetStringWConvertsFromTheCodePage) {
  ASSERT_NE(doc_, nullptr);
  EXPECT_EQ(JsonGetStringW(doc_.get(), "cn", u"d", 65001), u"\u58c1\u7eb8");
  EXPECT_EQ(JsonGetStringW(doc_.get(), "num", u"d", 65001), u"d");
  JsonDoc gbk(JsonParse("{\"k\": \"\xB1\xDA\xD6\xBD\"}"));  // 壁纸 in code page 936
  ASSERT_NE(gbk, nullptr);
  EXPECT_EQ(JsonGetStringW(gbk.get(), "k", u"d", 936), u"\u58c1\u7eb8");
}

TEST_F(JsonTest, NestedObjectsAreReachedThroughGetObjectItem) {
  ASSERT_NE(doc_, nullptr);
  const cJSON* obj = cJSON_GetObjectItem(doc_.get(), "OBJ");
  EXPECT_EQ(JsonGetInt(obj, "inner", 0), 5);
  EXPECT_EQ(JsonGetInt(cJSON_GetObjectItem(doc_.get(), "none"), "inner", 9), 9);
}

}  // namespace
