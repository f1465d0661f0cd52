#include "data/TextKeys.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "data/TextTable.h"
#include "data/tests/CatalogueFixture.h"
#include "platform/rtl/Encoding.h"

namespace dovra::texts {
namespace {

using platform::testing::TempFolder;
using platform::testing::WriteTextFile;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr std::string_view kProgramFolders[] = {"app", "background"};

TEST(TextKeysTest, EveryCodeTheProgramsSourcesAskNeedsItsTextInEveryLanguage) {
  TempFolder texts;
  testing::WriteCatalogues(texts.Path());  // holds 1000|lb_msg1|100058 alone of the messages
  TempFolder tree;
  WriteTextFile(tree / "app/main/Tfm1000.cpp",
                "  Show(\"[M100058] \" + text);\n"
                "  Box(u\"[M100090] \", u\"[M121603]\");  // fixed English; then one without its text\n"
                "  // \"[M12160]\" and \"[M1216031x]\" are no codes\n"
                "  Ask(u\"[M118001] \" + w->TextByKey(u\"lb_msg1\", 1000, 100058));  // another form's text\n");
  WriteTextFile(tree / "background/Alerts.h", "#define CODE \"[M2000501]\"\n");
  WriteTextFile(tree / "app/main/tests/Tfm1000Test.cpp", "\"[M999999]\"\n");  // tests are left out
  WriteTextFile(tree / "app/main/notes.txt", "\"[M999998]\"\n");              // so are other files
  WriteTextFile(tree / "utilities/Tool.cpp", "\"[M999997]\"\n");              // and other folders

  const std::vector<MessageUse> uses = ScanMessageCodes(tree.Path(), kProgramFolders);
  std::vector<std::string> found;
  for (const MessageUse& use : uses) found.push_back(use.file + ":" + std::to_string(use.line) + " " + use.code);
  EXPECT_THAT(found, ElementsAre("app/main/Tfm1000.cpp:1 M100058", "app/main/Tfm1000.cpp:2 M100090",
                                 "app/main/Tfm1000.cpp:2 M121603", "app/main/Tfm1000.cpp:4 M118001",
                                 "background/Alerts.h:1 M2000501"));

  const std::vector<std::string> errors = CheckMessageUses(CheckCatalogues(texts.Path()), uses);
  ASSERT_EQ(errors.size(), 2 * kLanguageCount) << ::testing::PrintToString(errors);
  EXPECT_EQ(errors.front(), "app/main/Tfm1000.cpp:2: [M121603] has no text 1216|lb_msg1|121603 in fr");
  EXPECT_EQ(errors[kLanguageCount], "background/Alerts.h:1: [M2000501] has no text 2000|lb_msg1|2000501 in fr");
  EXPECT_EQ(errors.back(), "background/Alerts.h:1: [M2000501] has no text 2000|lb_msg1|2000501 in ro");

  // The computed keys the program asks by number (months, weekdays, the
  // calendar's, the three collections' and the to-do list's layouts): the
  // fixture has none.
  const std::vector<std::string> computed = CheckComputedKeys(CheckCatalogues(texts.Path()));
  EXPECT_EQ(computed.size(), (12 + 7 + 4 + 3 * 4 + 3) * kLanguageCount);
  EXPECT_EQ(computed.front(), "no text 1000|lb_dovra_date|101 (month names) in fr");
}

TEST(TextKeysTest, AKeyATextServiceMissedNeedsItsTextInEveryLanguage) {
  TempFolder texts;
  testing::WriteCatalogues(texts.Path());
  // Found: a caption of its form, a caption under the family key, a message.
  // Missed: a tag the family key cannot serve, a key of no catalogue and a
  // key of another shape.
  const std::vector<std::string> errors =
      CheckTextMisses(CheckCatalogues(texts.Path()), {"1000|bts_over|0", "1016|lb_title|0", "1000|lb_msg1|100058",
                                                      "1016|lb_title|10", "1216|lb_name|1", "12xx|lb_name|0"});
  ASSERT_EQ(errors.size(), 2 * kLanguageCount + 1) << ::testing::PrintToString(errors);
  EXPECT_EQ(errors.front(), "no text 1016|lb_title|10 (asked by the program) in fr");
  EXPECT_EQ(errors[kLanguageCount], "no text 1216|lb_name|1 (asked by the program) in fr");
  EXPECT_EQ(errors[2 * kLanguageCount - 1], "no text 1216|lb_name|1 (asked by the program) in ro");
  EXPECT_EQ(errors.back(), "the program asked \"12xx|lb_name|0\", which is no key form|component|tag");
}

TEST(TextKeysTest, TheShippedCataloguesHoldEveryComputedKeyAndEveryCodeTheProgramAsks) {
  const CatalogueCheck shipped = CheckCatalogues(DOVRA_SOURCE_DIR "/data/texts");
  ASSERT_TRUE(shipped.Ok()) << ::testing::PrintToString(shipped.errors);
  EXPECT_THAT(CheckComputedKeys(shipped), IsEmpty());
  EXPECT_THAT(CheckMessageUses(shipped, ScanMessageCodes(DOVRA_SOURCE_DIR, kProgramFolders)), IsEmpty());

  // The names the date routines read: 5 March 2016 reads "March 5, 2016",
  // "5. März 2016", "5 mars 2016"; a Sunday is "Sunday", "Sonntag",
  // "dimanche"; the stamp "5 Jan. 2016 @ 14:05" shortens January.
  const TextTable table(shipped);
  auto text = [&](std::string_view lang, std::string_view component, std::string_view tag) {
    const std::u16string* found = table.Single(lang, "1000", component, tag);
    return found != nullptr ? platform::Utf16ToUtf8(*found) : std::string("(none)");
  };
  EXPECT_EQ(text("EN", "lb_dovra_date", "103"), "March");
  EXPECT_EQ(text("DE", "lb_dovra_date", "103"), "März");
  EXPECT_EQ(text("FR", "lb_dovra_date", "103"), "mars");
  EXPECT_EQ(text("EN", "lb_dovra_day", "107"), "Sunday");
  EXPECT_EQ(text("DE", "lb_dovra_day", "107"), "Sonntag");
  EXPECT_EQ(text("FR", "lb_dovra_day", "107"), "dimanche");
  EXPECT_EQ(text("EN", "lb_dovra_date", "101"), "January");

  // Each language's own name, as the language menu shows it, is the one list's.
  std::vector<std::string> names;
  for (const Language& language : Languages()) {
    names.emplace_back(language.name);
    std::string item = "mm_tool_lang_" + std::string(language.code);
    for (const Language& shown : Languages()) EXPECT_EQ(text(shown.code, item, "0"), language.name) << shown.code;
  }
  EXPECT_THAT(names, ElementsAre("Français", "English", "Deutsch", "Nederlands", "Italiano", "Magyar", "Polski",
                                 "Čeština", "Español", "Português", "Română"));
}

}  // namespace
}  // namespace dovra::texts
