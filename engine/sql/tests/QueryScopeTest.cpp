// Which qualifiers of a sub-query's columns name a table only by its alias:
// a chain of FROM scopes, innermost first, and the match each qualifier gets.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/sql/DVEQueryScope.h"

namespace dve {
namespace {

using TTables = std::vector<TDVEQueryScope::TTable>;

// The innermost of scopes, each enclosed by the next.
std::shared_ptr<TDVEQueryScope> Chain(const std::vector<TTables>& scopes) {
  // The list runs innermost first, but Enclosing must point at a scope that already exists, so the
  // loop walks it backwards. The outermost scope keeps a null Enclosing, and the last one built,
  // from scopes[0], is the one returned. An empty list gives a null pointer.
  std::shared_ptr<TDVEQueryScope> outer;
  for (auto it = scopes.rbegin(); it != scopes.rend(); ++it) {
    auto scope = std::make_shared<TDVEQueryScope>(*it);
    scope->Enclosing = outer;
    outer = scope;
  }
  return outer;
}

// MatchFor is asked of the innermost scope. In the first case the inner FROM has T under the alias
// U, which hides T, while the outer FROM names T plainly, so the answer is AliasFirst; the
// lower-case t shows that case does not matter. With no outer table T, the same inner FROM gives
// NameOrAlias.
TEST(QueryScope, ANameBehindAnAliasGoesToTheNearestQueryThatNamesIt) {
  constexpr TDVEQualifierMatch kOld = TDVEQualifierMatch::NameOrAlias;
  constexpr TDVEQualifierMatch kAlias = TDVEQualifierMatch::AliasFirst;
  const struct {
    const char* what;
    std::vector<TTables> scopes;
    std::u16string qualifier;
    TDVEQualifierMatch match;
  } cases[] = {
      {"hidden inside, named outside", {{{u"T", u"U"}}, {{u"T", u""}}}, u"t", kAlias},
      {"an outer alias takes the name", {{{u"T", u"U"}}, {{u"S", u"T"}}}, u"T", kAlias},
      {"the query between hides it too", {{{u"S", u""}}, {{u"T", u"U"}}, {{u"T", u""}}}, u"T", kAlias},
      {"named and hidden in one FROM", {{{u"T", u"U"}, {u"T", u""}}}, u"T", kAlias},
      {"hidden, no query names it", {{{u"T", u"U"}}}, u"T", kOld},
      {"hidden on both sides", {{{u"T", u"U"}}, {{u"T", u"X"}}}, u"T", kOld},
      {"the inner table without alias", {{{u"T", u""}}, {{u"T", u""}}}, u"T", kOld},
      {"an inner alias of the outer name", {{{u"S", u"T"}}, {{u"T", u""}}}, u"T", kOld},
      {"an alias that is the name", {{{u"T", u"T"}}, {{u"T", u""}}}, u"T", kOld},
      {"the alias itself", {{{u"T", u"U"}}, {{u"T", u""}}}, u"U", kOld},
      {"a derived table's alias", {{{u"", u"Q"}}, {{u"Q", u""}}}, u"Q", kOld},
      {"a name found nowhere", {{{u"T", u"U"}}, {{u"T", u""}}}, u"NOSUCH", kOld},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Chain(c.scopes)->MatchFor(c.qualifier), c.match);
  }
}

TEST(QueryScope, OnlyScopesWithATableWhoseAliasIsNotItsNameCanHideOne) {
  // T with the alias t differs in case alone, and a derived table has no name to hide, so neither
  // counts.
  EXPECT_FALSE(Chain({{{u"T", u""}}, {{u"T", u"t"}, {u"", u"Q"}}})->HidesNamesAround());
  EXPECT_TRUE(Chain({{{u"T", u""}}, {{u"S", u"U"}}})->HidesNamesAround());
}

}  // namespace
}  // namespace dve
