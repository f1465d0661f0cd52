/*
 * Exercises the JSON value type in both directions: text parsed into values and written back, and
 * values built in code and then serialised. Together the cases fix member order, ASCII-only
 * output, lookup by path, refusal of malformed text and the nesting limit. The tests share no
 * state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "platform/net/Json.h"

namespace platform::net {
namespace {

TEST(Json, KeepsMemberOrderAndWritesAscii) {
  auto v = TJSONValue::Parse(std::string_view("{\"b\":1,\"a\":[true,null,\"x\"],\"c\":{\"d\":\"\xc3\xa9\"}}"));
  ASSERT_TRUE(v.has_value());
  ASSERT_EQ(v->Count(), 3u);
  EXPECT_EQ(v->PairName(0), u"b");
  EXPECT_EQ(v->PairName(1), u"a");
  EXPECT_EQ(v->PairName(2), u"c");
  // The two UTF-8 bytes c3 a9 in the input are the single character U+00E9, which must come out as
  // one six-character escape.
  EXPECT_EQ(v->ToJSON(), "{\"b\":1,\"a\":[true,null,\"x\"],\"c\":{\"d\":\"\\u00e9\"}}");
}

TEST(Json, PathsAndValuesAsText) {
  auto v = TJSONValue::Parse(std::string_view("{\"b\":1.5,\"a\":[true,null,\"x\"],\"c\":{\"d\":\"\xc3\xa9\"}}"));
  ASSERT_TRUE(v.has_value());
  struct Case {
    const char* path;
    std::optional<std::u16string> text;
  } cases[] = {
      {"c.d", u"\u00e9"},
      {"a[2]", u"x"},
      {"a[0]", u"true"},
      {"a[1]", u"null"},
      {"b", u"1.5"},
      {"c", u"{\"d\":\"\\u00e9\"}"},
      {"a", u"[true,null,\"x\"]"},
      {"a[3]", std::nullopt},
      {"c.e", std::nullopt},
      {"b.x", std::nullopt},
      {"a.x", std::nullopt},
      {"a[x]", std::nullopt},
      {"a[]", std::nullopt},
      {"", u"{\"b\":1.5,\"a\":[true,null,\"x\"],\"c\":{\"d\":\"\\u00e9\"}}"},
  };
  for (const auto& c : cases) {
    auto found = v->FindValue(c.path);
    // Stops the test on a mismatch, so the text is not read from an empty optional below.
    ASSERT_EQ(found.has_value(), c.text.has_value()) << c.path;
    if (found) {
      EXPECT_EQ(found->Value(), *c.text) << c.path;
    }
  }
}

TEST(Json, BadTextParsesToNone) {
  // The byte ff cannot occur in UTF-8, and "{} x" is a whole value followed by stray text.
  for (const char* bad : {"", "{", "{\"a\":}", "[1,]", "{\"a\" 1}", "nul", "\"\xff\"", "{} x", "<!DOCTYPE x>"})
    EXPECT_FALSE(TJSONValue::Parse(std::string_view(bad)).has_value()) << bad;
}

TEST(Json, NestingIsCapped) {
  // A depth of 3 gives "[[[]]]": the brackets balance, so depth alone decides the result.
  auto nested = [](int depth) { return std::string(static_cast<size_t>(depth), '[') + std::string(depth, ']'); };
  EXPECT_TRUE(TJSONValue::Parse(nested(kMaxJsonDepth)).has_value());
  EXPECT_FALSE(TJSONValue::Parse(nested(kMaxJsonDepth + 1)).has_value());
  EXPECT_FALSE(TJSONValue::Parse(nested(10000)).has_value());
  EXPECT_FALSE(TJSONValue::Parse(std::string(10000, '[')).has_value());
  std::string objects;
  for (int i = 0; i < 10000; ++i) objects += "{\"a\":";
  EXPECT_FALSE(TJSONValue::Parse(objects + "1" + std::string(10000, '}')).has_value());
}

TEST(Json, BuildsObjectsInOrder) {
  TJSONValue o = TJSONValue::Object();
  o.AddPair(u"z", TJSONValue::String(u"\"q\"\n"));
  o.AddPair(u"y", TJSONValue::Array().Add(TJSONValue::Integer(1)).Add(TJSONValue::Boolean(false)));
  o.AddPair(u"z", TJSONValue::Integer(2));  // replaced where it stands
  EXPECT_EQ(o.ToJSON(), "{\"z\":2,\"y\":[1,false]}");
  EXPECT_EQ(o.Get(u"y")->Item(1).Value(), u"false");
  // Member names are matched by case: "z" exists, "Z" does not.
  EXPECT_FALSE(o.Get(u"Z").has_value());
  EXPECT_EQ(TJSONValue::String(u"\"q\"\n").ToJSON(), "\"\\\"q\\\"\\n\"");
}

}  // namespace
}  // namespace platform::net
