// The start password's hash and check: the encoded form, its salt, the
// typed text trimmed, damaged stored values and an earlier plain password.
#include <gtest/gtest.h>

#include "app/system/StartPassword.h"

namespace dovra {
namespace {

TEST(StartPasswordTest, AHashIsSaltedAndChecksTheTrimmedText) {
  const std::u16string first = HashStartPassword(u" Secret1 ");
  const std::u16string second = HashStartPassword(u"Secret1");
  EXPECT_EQ(first.size(), 97u);
  EXPECT_TRUE(first.starts_with(u"$argon2id$v=19$m=19456,t=2,p=1$"));
  EXPECT_NE(first, second);
  for (const std::u16string& stored : {first, second}) {
    EXPECT_TRUE(VerifyStartPassword(u"Secret1", stored).Right);
    EXPECT_TRUE(VerifyStartPassword(u"\tSecret1  ", stored).Right);
    EXPECT_FALSE(VerifyStartPassword(u"secret1", stored).Right);
    EXPECT_FALSE(VerifyStartPassword(u"", stored).Right);
    EXPECT_FALSE(VerifyStartPassword(u"Secret1", stored).StoredPlain);
  }
  // Letters beyond ASCII are hashed as their UTF-8.
  const std::u16string accented = HashStartPassword(u"Prüfung\u00e91");
  EXPECT_TRUE(VerifyStartPassword(u"Prüfung\u00e91", accented).Right);
  EXPECT_FALSE(VerifyStartPassword(u"Prufung\u00e91", accented).Right);
}

TEST(StartPasswordTest, ADamagedHashFailsWithoutRaising) {
  const std::u16string good = HashStartPassword(u"Secret1");
  std::u16string changedHash = good;
  changedHash[90] = changedHash[90] == u'A' ? u'B' : u'A';
  std::u16string changedSalt = good;
  changedSalt[35] = changedSalt[35] == u'A' ? u'B' : u'A';
  std::u16string costly = good;  // the same length, a memory cost of its own
  costly.replace(0, 31, u"$argon2id$v=19$m=99999,t=9,p=1$");
  std::u16string foreign = good;
  foreign[40] = u'*';
  for (const std::u16string& stored : {changedHash, changedSalt, good.substr(0, 60), costly, foreign,
                                       std::u16string(u"$argon2id$"), std::u16string()}) {
    SCOPED_TRACE(std::string(stored.begin(), stored.end()));
    TStartPasswordCheck check;
    EXPECT_NO_THROW(check = VerifyStartPassword(u"Secret1", stored));
    EXPECT_FALSE(check.Right);
  }
}

TEST(StartPasswordTest, AnEarlierPlainPasswordIsComparedExactlyAndReported) {
  const TStartPasswordCheck right = VerifyStartPassword(u" Geheim1 ", u"Geheim1");
  EXPECT_TRUE(right.Right);
  EXPECT_TRUE(right.StoredPlain);
  for (const char16_t* typed : {u"geheim1", u"Geheim", u"Geheim12", u""}) {
    const TStartPasswordCheck wrong = VerifyStartPassword(typed, u"Geheim1");
    EXPECT_FALSE(wrong.Right);
    EXPECT_TRUE(wrong.StoredPlain);
  }
  // An empty stored password takes only an entry that trims to empty.
  EXPECT_TRUE(VerifyStartPassword(u"  ", u"").Right);
  EXPECT_FALSE(VerifyStartPassword(u"x", u"").Right);
}

}  // namespace
}  // namespace dovra
