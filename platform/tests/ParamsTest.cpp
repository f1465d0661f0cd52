/*
 * Checks which parameter names TParams finds in SQL text, and how values are then set, read and
 * copied by name. ParseSQL comes first, since it creates the parameters that the later calls look
 * up.
 */
#include <gtest/gtest.h>

#include "platform/db/DBError.h"
#include "platform/db/Params.h"
#include "platform/rtl/Encoding.h"

namespace {

using namespace platform;

TEST(Params, ParseSqlFindsTheNamesTheLexerBinds) {
  // Colons inside quotes, brackets and comments bind nothing, and an unclosed quote hides the rest
  // of the text. Blanks may follow the colon, and a name may be quoted. In the third row := and :1
  // give no name, :a.b ends at the point as a, and :c-1 ends at the minus as c. A name repeated in
  // another case counts once, in its first spelling.
  const struct {
    std::u16string sql;
    std::vector<std::u16string> names;
  } kCases[] = {
      {u"SELECT ':x', \":y\", [t:z] FROM t /* :c */ WHERE a = :a AND b=:b", {u"a", u"b"}},
      {u"SELECT * FROM t WHERE a = : p -- :q\n AND b = :'p q' AND c = :`r`", {u"p", u"p q", u"r"}},
      {u"x := 1; y = :1; z = :a.b + :c-1 // :d", {u"a", u"c"}},
      {u"WHERE a=:A OR b=:a OR c=(:b)", {u"A", u"b"}},
      {u"WHERE a = 'it''s :not' AND b = :yes", {u"yes"}},
      {u"WHERE a = :", {}},
      {u"WHERE a = 'open :x", {}},
      {u"WHERE a = :[x]", {}},
  };
  for (const auto& c : kCases) {
    TParams params;
    EXPECT_EQ(params.ParseSQL(c.sql, true), c.names) << Utf16ToUtf8(c.sql);
    // Stops here on a wrong count, because the loop below indexes c.names by the parameters'
    // count.
    ASSERT_EQ(params.Count(), static_cast<int32_t>(c.names.size())) << Utf16ToUtf8(c.sql);
    for (int32_t i = 0; i < params.Count(); ++i) {
      EXPECT_EQ(params[i]->Name(), c.names[static_cast<size_t>(i)]);
      EXPECT_EQ(params[i]->ParamType(), ptInput);
    }
  }
  TParams none;
  none.ParseSQL(u"a = :a", false);
  EXPECT_EQ(none.Count(), 0) << "without creation nothing is added";
}

TEST(Params, ValuesByNameAndType) {
  TParams params;
  params.ParseSQL(u"WHERE a = :a AND b = :b AND c = :c", true);
  params.ParamByName(u"A")->SetAsInteger(7);
  params.ParamByName(u"b")->SetAsDate(45000.75);
  EXPECT_EQ(params[0]->DataType(), ftInteger);
  EXPECT_TRUE(params[0]->Bound());
  EXPECT_EQ(params[1]->AsDate(), 45000.0) << "the time part is dropped";
  EXPECT_TRUE(params[2]->IsNull());
  EXPECT_FALSE(params[2]->Bound());
  params[2]->SetValue(Variant(u"x"));
  EXPECT_EQ(params[2]->DataType(), ftWideString) << "an unknown type takes the value's kind";

  TParams other;
  other.CreateParam(ftString, u"B", ptInput)->SetAsString(u"new");
  other.CreateParam(ftString, u"d", ptInput)->SetAsString(u"ignored");
  params.AssignValues(other);
  // Values are matched by name, ignoring case, and d is not added since params has no such
  // parameter.
  EXPECT_EQ(params.Count(), 3);
  EXPECT_EQ(params[0]->AsInteger(), 7) << "a parameter the source lacks keeps its value";
  EXPECT_EQ(params[1]->AsString(), u"new");
  // Only the value came over from B; the target keeps its own spelling.
  EXPECT_EQ(params[1]->Name(), u"b");
  EXPECT_EQ(params.FindParam(u"d"), nullptr);

  try {
    // Unlike FindParam, which gives nullptr for an unknown name, ParamByName throws.
    params.ParamByName(u"missing");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), u"Parameter 'missing' not found");
  }
}

}  // namespace
