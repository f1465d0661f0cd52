// The to-do panel's rules without a window: the filter's four cases, the
// toggle, the count nouns in English and French, the key columns and the
// mail target.
#include <gtest/gtest.h>

#include "app/modules/todo/TodoListRules.h"

namespace dovra::testing {
namespace {

// Calls the rule functions directly with literal inputs and compares whole texts, so no window or
// database is set up and the tests share no state. The list filter, toggle and key columns come
// first, then the count nouns, then the mail link. A changed space, bracket or letter case in a
// rule is enough to fail here.
TEST(TodoListRules, TheFilterOfFindTextOpenOnlyAndTheListCondition) {
  // The find text is trimmed and put in lower case, so " TAX " searches for %tax%. The brackets
  // keep the four OR terms together when an AND follows.
  const std::u16string words =
      u"(lower(Description) LIKE \"%tax%\" OR lower(MyType) LIKE \"%tax%\" OR lower(reference) LIKE \"%tax%\" OR "
      u"lower(owner) LIKE \"%tax%\")";
  const std::u16string admin = u"MyType = \"Admin\"";
  struct {
    const char16_t* Find;
    bool OpenOnly;
    std::u16string List, Filter;
  } const cases[] = {
      {u" TAX ", true, u"", u"(Outstanding = true AND " + words + u")"},
      {u"tax", true, admin, u"(Outstanding = true AND " + words + u") AND " + admin},
      {u"tax", false, u"", words},
      {u"tax", false, admin, words + u" AND " + admin},
      {u"", true, admin, u"Outstanding = true AND " + admin},
      {u"  ", true, u"", u"Outstanding = true"},
      {u"", false, admin, admin},
      {u"", false, u"", u""},
  };
  // A blank find text counts as none: "  " with open only leaves just Outstanding = true, without
  // brackets.
  for (const auto& c : cases) EXPECT_EQ(TodoFilterText(c.Find, c.OpenOnly, c.List), c.Filter);
  EXPECT_EQ(TodoToggle(true).Tag, 2);
  EXPECT_EQ(std::u16string(TodoToggle(true).Picture), u"im_metro_todo_toggleyes");
  EXPECT_EQ(TodoToggle(true).MenuImage, 46);
  EXPECT_EQ(TodoToggle(false).Tag, 3);
  EXPECT_EQ(std::u16string(TodoToggle(false).Picture), u"im_metro_todo_toggleno");
  EXPECT_EQ(TodoToggle(false).MenuImage, 47);
  EXPECT_EQ(TodoKeyColumn(0), u"Description");
  EXPECT_EQ(TodoKeyColumn(1), u"MyType");
  EXPECT_EQ(TodoKeyColumn(2), u"Owner");
}

TEST(TodoListRules, CountNounsReadTheTaskWordAndTurnRoundInFrench) {
  const TTodoNouns en = TodoCountNouns(u"To-do", u"Actions", u"Task", false);
  EXPECT_EQ(en.Singular, u"to-do task");
  EXPECT_EQ(en.Plural, u"to-do actions");
  const TTodoNouns fr = TodoCountNouns(u"À faire", u"Actions", u"Action", true);
  EXPECT_EQ(fr.Singular, u"action à faire");
  EXPECT_EQ(fr.Plural, u"actions à faire");
  const TTodoNouns plain = TodoCountNouns(u"A Faire ", u"Actions", u"Action", true);
  // The caption is trimmed, put in lower case, and its plain A becomes "à".
  EXPECT_EQ(plain.Plural, u"actions à faire");
}

TEST(TodoListRules, TheMailTargetEncodesSubjectAndEachMemoLine) {
  // Quotes become spaces and each line is trimmed, hence Say%20%20thanks with nothing after it.
  // The last line gets its %0d%0a too.
  EXPECT_EQ(TodoMailTarget(u"Tax return", u"Forms\r\nSay \"thanks\""),
            u"mailto:?subject=Tax%20return&Body=Forms%0d%0aSay%20%20thanks%0d%0a");
  // An "&" or "#" of the texts cannot end the body or add a header.
  EXPECT_EQ(TodoMailTarget(u"A&B #1", u" x&cc=y \n\nz"),
            u"mailto:?subject=A%26B%20%231&Body=x%26cc%3Dy%0d%0a%0d%0az%0d%0a");
  EXPECT_EQ(TodoMailTarget(u"Buy paint", u""), u"mailto:?subject=Buy%20paint&Body=");
  // A closing line break adds no empty line.
  EXPECT_EQ(TodoMailTarget(u"x", u"a\r\n"), u"mailto:?subject=x&Body=a%0d%0a");
}

}  // namespace
}  // namespace dovra::testing
