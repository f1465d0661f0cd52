// The start's built-in texts: every language and type once, in the order
// the list keeps, and the look-up's key, first match and trimming.
#include <gtest/gtest.h>

#include <set>

#include "data/Languages.h"
#include "data/StartTexts.h"
#include "platform/rtl/Encoding.h"

namespace dovra::texts {
namespace {

TEST(StartTexts, EachLanguageAndTypeOnceInTheListsOrder) {
  const std::vector<std::u16string>& lines = BuiltInStartTexts();
  ASSERT_EQ(lines.size(), 99u);
  const std::vector<std::u16string> languages = {u"en", u"fr", u"nl", u"de", u"hu", u"pl",
                                                 u"cz", u"it", u"es", u"pt", u"ro"};
  const std::vector<std::u16string> types = {u"new", u"ok", u"ja", u"nee", u"info", u"text", u"copy", u"size", u"stop"};
  size_t i = 0;
  for (const std::u16string& type : types) {
    std::vector<std::u16string> order = languages;
    if (type == u"ja" || type == u"nee") std::swap(order[0], order[1]);
    for (const std::u16string& language : order) {
      ASSERT_TRUE(lines[i].starts_with(language + type + u"==")) << platform::Utf16ToUtf8(lines[i]);
      ++i;
    }
  }
}

TEST(StartTexts, TheLookUpComparesTheKeysLengthAndTrims) {
  const std::vector<std::u16string>& lines = BuiltInStartTexts();
  struct Case {
    const char16_t* language;
    const char16_t* type;
    int length;
    std::u16string text;
  };
  const Case cases[] = {
      {u"FR", u"ja", 4, u"&Oui"},
      {u"fr", u"nee", 5, u"&Non"},
      {u"EN", u"info", 6, u"Attention please !"},
      {u"ro", u"info", 6, u"Aten\u021Bie v\u0103 rog !"},
      {u"EN", u"ok", 4, u"&Ok"},
      {u"XX", u"info", 6, u""},
      {u"en", u"info", 5, u""},  // a shorter length than the key matches nothing
  };
  for (const Case& c : cases)
    EXPECT_EQ(SearchStartTexts(lines, c.language, c.type, c.length), c.text)
        << platform::Utf16ToUtf8(c.language) << platform::Utf16ToUtf8(c.type);
  // The English size text ends with a blank, which the look-up trims.
  const std::u16string size = SearchStartTexts(lines, u"EN", u"size", 6);
  EXPECT_TRUE(size.ends_with(u"height is")) << platform::Utf16ToUtf8(size);

  // First match wins; at most 250 characters after "==", trimmed.
  const std::vector<std::u16string> own = {u"eninfo==  first  ", u"eninfo==second",
                                           u"entext==" + std::u16string(300, u'x')};
  EXPECT_EQ(SearchStartTexts(own, u"en", u"info", 6), u"first");
  EXPECT_EQ(SearchStartTexts(own, u"en", u"text", 6), std::u16string(250, u'x'));
}

}  // namespace
}  // namespace dovra::texts

namespace dovra::texts {
namespace {

// The start's messages for a damaged database come from the catalogues
// themselves: every language has each of them in its own words, and a
// language without a catalogue gets the English.
TEST(BuiltInStartMessages, EveryLanguageHasTheDamagedDatabasesMessagesInItsOwnWords) {
  for (const char* tag : {"100083", "100084", "100088", "100089"}) {
    SCOPED_TRACE(tag);
    const std::u16string english = BuiltInStartMessage("EN", tag);
    ASSERT_FALSE(english.empty());
    for (const Language& language : Languages()) {
      SCOPED_TRACE(std::string(language.code));
      const std::u16string text = BuiltInStartMessage(language.code, tag);
      EXPECT_FALSE(text.empty());
      if (language.code != "EN") {
        EXPECT_NE(text, english);
      }
      if (std::string_view(tag) == "100083" || std::string_view(tag) == "100084") {
        EXPECT_NE(text.find(u"%1"), std::u16string::npos) << "the file's place";
      }
    }
    EXPECT_EQ(BuiltInStartMessage("XX", tag), english);
  }
  EXPECT_EQ(
      BuiltInStartMessage("DE", "100088"),
      u"Dovra konnte keine Kopie der Datenbank reparieren. Die beschädigte Datei wurde nicht verändert. Dovra wird "
      u"jetzt beendet.");
  EXPECT_EQ(BuiltInStartMessage("EN", "999999"), u"");
}

}  // namespace
}  // namespace dovra::texts
