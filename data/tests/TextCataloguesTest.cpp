/*
 * Checks the validation and merging of the translation catalogues against real files. Tests that
 * need files start from a valid set written into a temporary folder, and most then damage it by
 * replacing text on disk. CheckCatalogues reads that folder and returns either table rows or
 * errors, which are mostly compared as a complete list, so an additional complaint fails a test as
 * surely as a lacking one. Expected line numbers are looked up after the damage, because an edit
 * can move the entries below it. The merge test also writes its result back and parses it again
 * before looking at it.
 */
#include "data/TextCatalogues.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "data/tests/CatalogueFixture.h"

namespace dovra::texts {
namespace {

using platform::testing::ReadTextFile;
using platform::testing::TempFolder;
using platform::testing::WriteTextFile;
using testing::FixtureEntries;
using testing::WriteCatalogues;

// Takes the language's file name, not its code; the two can differ, as with Czech, whose file is
// cs and whose code is CZ.
std::string Po(const TempFolder& folder, std::string_view file) {
  return folder / (std::string(file) + ".po");
}

// Replaces the first occurrence of from in a catalogue of folder.
void Replace(const TempFolder& folder, std::string_view file, const std::string& from, const std::string& to) {
  std::string text = ReadTextFile(Po(folder, file));
  size_t at = text.find(from);
  // A text that the fixture does not contain fails here, so a case cannot pass with its damage
  // silently left out. The assertion leaves only this helper: the calling test is marked as failed
  // but runs on.
  ASSERT_NE(at, std::string::npos) << from;
  WriteTextFile(Po(folder, file), text.replace(at, from.size(), to));
}

// The same replacement in all eleven catalogues, for a key that stays alike.
void ReplaceInAll(const TempFolder& folder, const std::string& from, const std::string& to) {
  // The text must stand in every catalogue, the English one included, or the replacement fails for
  // that language.
  for (const Language& language : Languages()) Replace(folder, language.file, from, to);
}

// The line of a catalogue on which text first stands.
int LineOf(const TempFolder& folder, std::string_view file, const std::string& text) {
  std::string all = ReadTextFile(Po(folder, file));
  size_t at = all.find(text);
  // Lines count from 1: with two line feeds before the match the result is 3. A text that is not
  // found gives -1, which callers rule out before they use the number.
  return at == std::string::npos ? -1 : 1 + static_cast<int>(std::count(all.begin(), all.begin() + at, '\n'));
}

// Pads a catalogue with translator comments before the line that begins
// with marker, so that marker stands at line.
void PadBefore(const TempFolder& folder, std::string_view file, const std::string& marker, int line) {
  std::string text = ReadTextFile(Po(folder, file));
  int now = LineOf(folder, file, marker);
  ASSERT_GT(now, 0);
  // Padding can only move the marker down, so a marker already below the wanted line is an error.
  ASSERT_LE(now, line);
  std::string padded;
  for (int i = now; i < line; ++i) padded += "# note\n";
  text.insert(text.find(marker), padded);
  WriteTextFile(Po(folder, file), text);
}

TEST(TextCataloguesTest, ElevenValidCataloguesGiveTheTableRowsInTableAndFileOrder) {
  TempFolder folder;
  WriteCatalogues(folder.Path());
  // A marker's letters inside a word are no marker: Spanish "todos".
  Replace(folder, "es", "msgstr \"Settings (es)\"", "msgstr \"Settings de todos (es)\"");
  CatalogueCheck check = CheckCatalogues(folder.Path());
  ASSERT_TRUE(check.Ok()) << ::testing::PrintToString(check.errors);

  const auto entries = FixtureEntries();
  // The rows lie language by language, each with its entries in file order, so entry e of language
  // l is found at l * entries.size() + e. The fixed positions further down rely on this too.
  ASSERT_EQ(check.rows.size(), kLanguageCount * entries.size());
  for (size_t l = 0; l < kLanguageCount; ++l) {
    for (size_t e = 0; e < entries.size(); ++e) {
      const TextRow& row = check.rows[l * entries.size() + e];
      EXPECT_EQ(row.lang, Languages()[l].code);
      EXPECT_EQ(row.form + "|" + row.code + "|" + row.tag, entries[e].context);
    }
  }
  EXPECT_EQ(check.rows.front().lang, "FR");
  EXPECT_EQ(check.rows.back().lang, "RO");
  // The English message: its line break is CR LF in the table.
  const TextRow& message = check.rows[entries.size() + 3];
  EXPECT_EQ(message.lang, "EN");
  EXPECT_EQ(message.text, u"Happy birthday!\r\nAll the best.");
  // Czech is the eighth language, index 7, and entry 1 is the hint that follows the first caption.
  // Its "|" between short and long part is kept in the table.
  const TextRow& czech = check.rows[7 * entries.size() + 1];
  EXPECT_EQ(czech.lang, "CZ");
  EXPECT_EQ(czech.text, u"Overview (cs)|Messages, totals and search results (cs)");

  // Texts equal to the English on purpose are listed, one a translation.
  EXPECT_EQ(check.sameAsEnglish.size(), kLanguageCount - 1);
  EXPECT_THAT(check.sameAsEnglish,
              ::testing::Contains(Po(folder, "de") + ":" +
                                  std::to_string(LineOf(folder, "de", "msgctxt \"1000|lb_hvco_lang|0\"")) +
                                  ": 1000|lb_hvco_lang|0: Dovra"));
}

// The edits place each fault on a fixed line, so that the expected messages can be written out in
// full. Each block has its own folder, and one damaged catalogue must give exactly one error.
TEST(TextCataloguesTest, TheThreeNamedFaultsReadAsTheBuildReportsThem) {
  {
    TempFolder folder;
    WriteCatalogues(folder.Path());
    PadBefore(folder, "fr", "msgctxt \"1000|bts_over|0\"", 118);
    ASSERT_EQ(LineOf(folder, "fr", "msgstr \"Overview (fr)\""), 120);
    // The new text has no closing quote. The unreadable catalogue is reported once, without
    // further errors for the keys that could not be read from it.
    Replace(folder, "fr", "msgstr \"Overview (fr)\"", "msgstr \"Enregistrer");
    EXPECT_EQ(CheckCatalogues(folder.Path()).errors,
              std::vector<std::string>{Po(folder, "fr") + ":120: unterminated string"});
  }
  {
    TempFolder folder;
    WriteCatalogues(folder.Path());
    PadBefore(folder, "de", "msgctxt \"1000|lb_msg1|100058\"", 40);
    std::string text = ReadTextFile(Po(folder, "de"));
    for (int i = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1; i < 88; ++i) text += "# note\n";
    text += "msgctxt \"1000|lb_msg1|100058\"\nmsgid \"Happy birthday!\\nAll the best.\"\nmsgstr \"Alles Gute!\"\n";
    WriteTextFile(Po(folder, "de"), text);
    ASSERT_EQ(LineOf(folder, "de", "msgstr \"Alles Gute!\""), 90);
    EXPECT_EQ(CheckCatalogues(folder.Path()).errors,
              std::vector<std::string>{Po(folder, "de") + ":88: duplicate key 1000|lb_msg1|100058 (first at line 40)"});
  }
  {
    TempFolder folder;
    WriteCatalogues(folder.Path());
    std::filesystem::remove(Po(folder, "ro"));
    EXPECT_EQ(
        CheckCatalogues(folder.Path()).errors,
        std::vector<std::string>{Po(folder, "ro") +
                                 ": missing; every language needs its catalogue: fr en de nl it hu pl cs es pt ro"});
  }
}

TEST(TextCataloguesTest, EachFaultIsNamedWithFileLineAndKey) {
  struct Case {
    const char* what;
    std::function<void(const TempFolder&)> damage;
    std::string file;    // the catalogue named
    // May differ from the damaged text: a key that was deleted has no line left, so the error is
    // expected at the entry that now stands in its place.
    std::string lineOf;  // the text whose line is named, looked up after the damage
    std::string message;
    bool everyFile = false;  // the damage is made, and named, in all eleven
  };
  const std::string hintContext = "msgctxt \"1000|bts_over|1\"";
  // Each case breaks a single rule and keeps the others, since one further error would fail the
  // comparison. That is why some damages touch all eleven catalogues: a key changed in one alone
  // would also be reported as missing or unknown.
  const Case cases[] = {
      {"an en.po key missing in pl.po",
       [](const TempFolder& f) {
         // Removes the whole entry. The error names the line of the entry that follows in pl.po,
         // and the line in en.po where the key is found.
         Replace(f, "pl", "msgctxt \"10xx|lb_title|0\"\nmsgid \"Settings\"\nmsgstr \"Settings (pl)\"\n", "");
       },
       "pl", "msgctxt \"1000|lb_msg1|100058\"", "missing key 10xx|lb_title|0 (en.po line 20)"},
      {"a key only in pl.po",
       [](const TempFolder& f) {
         Replace(f, "pl", "msgctxt \"10xx|lb_title|0\"",
                 "msgctxt \"1000|bt_extra|0\"\nmsgid \"Extra\"\nmsgstr \"Dodatkowe\"\n\nmsgctxt \"10xx|lb_title|0\"");
       },
       "pl", "msgctxt \"1000|bt_extra|0\"", "key 1000|bt_extra|0 is not in en.po"},
      {"a msgid that differs from en.po's",
       [](const TempFolder& f) { Replace(f, "it", "msgid \"Settings\"", "msgid \"Setting\""); }, "it",
       "msgctxt \"10xx|lb_title|0\"",
       "msgid of 10xx|lb_title|0 differs from en.po's (line 20); msgid is always the English text"},
      {"an empty msgstr", [](const TempFolder& f) { Replace(f, "es", "msgstr \"Settings (es)\"", "msgstr \"\""); },
       "es", "msgctxt \"10xx|lb_title|0\"", "10xx|lb_title|0: empty translation"},
      {"a fuzzy entry",
       [](const TempFolder& f) {
         // The flag line goes above the msgctxt, yet the error names the msgctxt line, one further
         // down.
         Replace(f, "nl", "msgctxt \"10xx|lb_title|0\"", "#, fuzzy\nmsgctxt \"10xx|lb_title|0\"");
       },
       "nl", "msgctxt \"10xx|lb_title|0\"", "10xx|lb_title|0: fuzzy; check the translation and remove the flag"},
      {"a blank in the component's name",
       [](const TempFolder& f) { ReplaceInAll(f, "1000|bts_over|0", "1000|lb msg1|0"); }, "fr",
       "msgctxt \"1000|lb msg1|0\"",
       "context \"1000|lb msg1|0\" is not form|component|tag (a form of four digits or two digits and \"xx\", the "
       "component's name, the tag in decimal)",
       true},
      {"a family key with a message tag",
       [](const TempFolder& f) { ReplaceInAll(f, "10xx|lb_title|0", "12xx|lb_title|121603"); }, "fr",
       "msgctxt \"12xx|lb_title|121603\"",
       "12xx|lb_title|121603: a family key serves only the captions (tag 0) and hints (tag 1) of whole forms; store "
       "tag 121603 under the exact form",
       true},
      {"a message tag of another form",
       [](const TempFolder& f) { ReplaceInAll(f, "1000|lb_msg1|100058", "1216|lb_msg1|121703"); }, "fr",
       "msgctxt \"1216|lb_msg1|121703\"", "1216|lb_msg1|121703: message tag 121703 belongs to form 1217, not 1216",
       true},
      {"an accelerator mark",
       [](const TempFolder& f) { Replace(f, "de", "msgstr \"Settings (de)\"", "msgstr \"&Speichern\""); }, "de",
       "msgctxt \"10xx|lb_title|0\"",
       "10xx|lb_title|0: \"&\" in the text; texts carry no accelerator marks (every \"&\" is removed at load)"},
      {"a lone byte 0xC3",
       [](const TempFolder& f) { Replace(f, "hu", "msgstr \"Settings (hu)\"", "msgstr \"Be\xC3llítások\""); }, "hu",
       "msgstr \"Be", "invalid UTF-8"},
      {"a header of another charset",
       [](const TempFolder& f) { Replace(f, "cs", "charset=UTF-8", "charset=ISO-8859-1"); }, "cs", "msgid \"\"",
       "header: the charset must be UTF-8 (Content-Type: text/plain; charset=UTF-8), not \"text/plain; "
       "charset=ISO-8859-1\""},
      {"a header of another language", [](const TempFolder& f) { Replace(f, "pt", "Language: pt", "Language: pt_BR"); },
       "pt", "msgid \"\"", "header: Language must be \"pt\", the file's language, not \"pt_BR\""},
      {"a hint that lost its \"|\"",
       [](const TempFolder& f) {
         // Turns the "|" into a comma, so the translation has none where the English has one.
         Replace(f, "fr", "msgstr \"Overview (fr)|Messages", "msgstr \"Vue d'ensemble, messages");
       },
       "fr", hintContext, "1000|bts_over|1: 1 \"|\" in the English, 0 here (a hint's short and long parts)"},
      {"a Boolean pair without \";\"",
       [](const TempFolder& f) { Replace(f, "fr", "msgstr \"Yes (fr);No (fr)\"", "msgstr \"Oui\""); }, "fr",
       "msgctxt \"1000|gr_todo_data|99\"",
       "1000|gr_todo_data|99: a tag-99 text holds the texts for true and false separated by exactly one \";\""},
      {"a leading blank the English lacks",
       [](const TempFolder& f) { Replace(f, "nl", "msgstr \"Settings (nl)\"", "msgstr \" Instellingen\""); }, "nl",
       "msgctxt \"10xx|lb_title|0\"", "10xx|lb_title|0: a leading blank that the English lacks"},
      {"a text equal to the English without a reason",
       [](const TempFolder& f) { Replace(f, "it", "msgstr \"Settings (it)\"", "msgstr \"Settings\""); }, "it",
       "msgctxt \"10xx|lb_title|0\"",
       "10xx|lb_title|0: the same as the English; translate it, or say why with a translator comment \"# same as "
       "the English: ...\""},
      {"a cedilla in Romanian",
       [](const TempFolder& f) { Replace(f, "ro", "msgstr \"Settings (ro)\"", "msgstr \"Set\u0103ri \u015Fi\""); },
       "ro", "msgctxt \"10xx|lb_title|0\"",
       "10xx|lb_title|0: \"\u015F\" in the text; Rom\u00E2n\u0103 writes \"\u0219\", s with the comma below"},
      {"a tilde in Hungarian",
       [](const TempFolder& f) { Replace(f, "hu", "msgstr \"Settings (hu)\"", "msgstr \"Be\u00E1ll\u00EDt\u00F5\""); },
       "hu", "msgctxt \"10xx|lb_title|0\"",
       "10xx|lb_title|0: \"\u00F5\" in the text; Magyar writes \"\u0151\", o with the double acute"},
      {"a plain blank before a French question mark",
       [](const TempFolder& f) { Replace(f, "fr", "msgstr \"Settings (fr)\"", "msgstr \"Param\u00E8tres ?\""); }, "fr",
       "msgctxt \"10xx|lb_title|0\"",
       "10xx|lb_title|0: \" ?\" in the text; Fran\u00E7ais writes \"\u00A0?\", a no-break space before \"?\""},
      {"a marker left in a text",
       [](const TempFolder& f) { Replace(f, "pl", "msgstr \"Settings (pl)\"", "msgstr \"Ustawienia TODO\""); }, "pl",
       "msgctxt \"10xx|lb_title|0\"", "10xx|lb_title|0: marker \"TODO\" in the text"},
      {"a text over the column's width",
       [](const TempFolder& f) {
         // The limit applies to the text as the table holds it, where a line break is CR LF: 999
         // letters, 2 for the break and 1 for the last letter make 1002.
         Replace(f, "cs", "msgstr \"Settings (cs)\"", "msgstr \"" + std::string(999, 'a') + "\\nb\"");
       },
       "cs", "msgctxt \"10xx|lb_title|0\"", "10xx|lb_title|0: 1002 characters in the table; the column holds 1000"},
      {"keys out of en.po's order",
       [](const TempFolder& f) {
         // Takes the entry out and puts it back in front of the first one. Only the moved key is
         // reported, not the entries behind it, which still follow each other as in en.po.
         Replace(f, "es", "msgctxt \"10xx|lb_title|0\"\nmsgid \"Settings\"\nmsgstr \"Settings (es)\"\n", "");
         Replace(f, "es", "msgctxt \"1000|bts_over|0\"",
                 "msgctxt \"10xx|lb_title|0\"\nmsgid \"Settings\"\nmsgstr \"Ajustes\"\n\nmsgctxt \"1000|bts_over|0\"");
       },
       "es", "msgctxt \"10xx|lb_title|0\"",
       "key 10xx|lb_title|0 out of order: en.po has 1000|bts_over|0 here; keep the order of en.po"},
      {"a hint before its caption",
       [](const TempFolder& f) {
         for (const Language& l : Languages()) {
           // The caption's key becomes tag 7 and a new tag 0 is added after it, in every catalogue
           // alike, so keys and order still agree with en.po and only the rule that tag 0 comes
           // first is broken.
           Replace(f, l.file, "msgctxt \"1000|bts_over|0\"", "msgctxt \"1000|bts_over|7\"");
           // In en.po msgstr must equal msgid, while elsewhere an equal text without a reason is
           // an error; hence plain "Late" for English and a marked text such as "Late (fr)" for
           // the others.
           Replace(f, l.file, "msgctxt \"10xx|lb_title|0\"",
                   "msgctxt \"1000|bts_over|0\"\nmsgid \"Late\"\nmsgstr \"" +
                       (l.file == "en" ? std::string("Late") : "Late (" + std::string(l.file) + ")") +
                       "\"\n\nmsgctxt \"10xx|lb_title|0\"");
         }
       },
       "fr", "msgctxt \"1000|bts_over|0\"",
       "1000|bts_over|0: tag 0 must come before the component's other tags (line 10)", true},
      {"a glossary term in another word",
       [](const TempFolder& f) { Replace(f, "de", "msgstr \"Overview (de)\"", "msgstr \"Überblick\""); }, "de",
       "msgctxt \"1000|bts_over|0\"",
       "1000|bts_over|0: \"Überblick\" for \"Overview\"; the glossary (glossary.tsv line 2) has \"Overview (de)\""},
      {"an English text that is not its msgid",
       [](const TempFolder& f) { Replace(f, "en", "msgstr \"Settings\"", "msgstr \"Preferences\""); }, "en",
       "msgctxt \"10xx|lb_title|0\"", "10xx|lb_title|0: msgstr differs from msgid; in en.po they are one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    WriteCatalogues(folder.Path());
    c.damage(folder);
    // Looked up once, in the named file. Cases with everyFile use this number for all eleven
    // catalogues, so the entry must stand on the same line in each of them.
    int line = LineOf(folder, c.file, c.lineOf);
    ASSERT_GT(line, 0);
    std::vector<std::string> expected;
    for (const Language& language : Languages()) {
      if (c.everyFile || language.file == c.file) {
        expected.push_back(Po(folder, language.file) + ":" + std::to_string(line) + ": " + c.message);
      }
    }
    CatalogueCheck check = CheckCatalogues(folder.Path());
    // Compares the order as well: errors come in the order of Languages().
    EXPECT_EQ(check.errors, expected);
    // An error in one catalogue holds back the rows of all languages, including those without a
    // fault.
    EXPECT_TRUE(check.rows.empty());
  }
}

TEST(TextCataloguesTest, TheGlossaryIsHeldToItsOwnForm) {
  TempFolder folder;
  WriteCatalogues(folder.Path());
  std::string glossary = ReadTextFile(folder / "glossary.tsv");
  WriteTextFile(folder / "glossary.tsv", glossary + "Save\tEnregistrer\n" + glossary.substr(glossary.find('\n') + 1));
  EXPECT_THAT(CheckCatalogues(folder.Path()).errors,
              ::testing::ElementsAre(folder / "glossary.tsv" + ":3: no word for de",
                                     folder / "glossary.tsv" + ":4: the term \"Overview\" twice (first at line 2)"));
  std::filesystem::remove(folder / "glossary.tsv");
  EXPECT_THAT(CheckCatalogues(folder.Path()).errors,
              ::testing::ElementsAre(folder / "glossary.tsv" +
                                     ": missing; it gives each recurring term its word in every language"));
}

TEST(TextCataloguesTest, KeysParseOnlyInTheTablesForm) {
  EXPECT_EQ(ParseTextKey("1000|lb_msg1|100058"), (TextKey{"1000", "lb_msg1", "100058"}));
  EXPECT_TRUE(ParseTextKey("12xx|lb_title|0")->IsFamily());
  // A six-digit tag may begin with zeros, because its first four digits are the form it belongs
  // to, here 0001. The shorter tags 01 and 0101 are refused below.
  EXPECT_TRUE(ParseTextKey("0001|lb_msg1|000101"));
  EXPECT_TRUE(ParseTextKey("1000|lb_msg1|2000501"));
  // Mostly one fault per key, among them a wrong number of parts, a form of three or five digits,
  // capital XX, a name that starts with a digit, and a tag with a sign, an exponent or ten digits.
  for (const char* bad :
       {"1000|lb_msg1", "1000|lb_msg1|0|1", "100|lb|0", "10000|lb|0", "1x00|lb|0", "12XX|lb|0", "1000||0", "1000|1lb|0",
        "1000|lb-x|0", "1000|lb|", "1000|lb|-1", "1000|lb|01", "1000|lb|1234567890", "1000|lb|1e3", "1000|lb|0101"}) {
    EXPECT_FALSE(ParseTextKey(bad)) << bad;
  }
}

TEST(TextCataloguesTest, MergeCarriesNewAndChangedEnglishAsFuzzyUntilTranslated) {
  TempFolder folder;
  WriteCatalogues(folder.Path());
  // Reads the file anew on each call, so it sees the edits made so far. If the catalogue does not
  // parse, std::get throws and the test ends there.
  auto read = [&](std::string_view file) { return std::get<PoFile>(ParsePo(ReadTextFile(Po(folder, file)))); };
  // English gains a key, changes one text and drops another.
  Replace(folder, "en", "msgid \"Settings\"\nmsgstr \"Settings\"", "msgid \"Preferences\"\nmsgstr \"Preferences\"");
  Replace(folder, "en", "msgctxt \"1000|gr_todo_data|99\"",
          "msgctxt \"1000|bt_save|0\"\nmsgid \"Save\"\nmsgstr \"Save\"\n\nmsgctxt \"1000|gr_todo_data|99\"");
  Replace(folder, "en", "msgctxt \"1000|lb_hvco_lang|0\"\nmsgid \"Dovra\"\nmsgstr \"Dovra\"\n", "");
  // The first argument is the English, which decides keys and order; the second supplies the
  // translations to keep.
  MergeResult merged = MergeCatalogue(read("en"), read("de"));
  EXPECT_EQ(merged.added, 1);
  EXPECT_EQ(merged.changed, 1);
  EXPECT_EQ(merged.removed, 1);
  // The result goes through the file and back, so the checks below cover the writer too, and the
  // entries carry the line numbers of the written file.
  WriteTextFile(Po(folder, "de"), WritePo(merged.po));

  PoFile de = read("de");
  // Six fixture entries, one added and one removed, leave six, and the header takes index 0.
  ASSERT_EQ(de.entries.size(), 7u);  // header and six entries
  const PoEntry& changed = de.entries[3];
  EXPECT_EQ(changed.context, "10xx|lb_title|0");
  EXPECT_EQ(changed.id, "Preferences");
  // The old translation stays as a starting point for the translator, although its English has
  // changed. The fuzzy flag marks it as unchecked, and previous keeps the msgid it was made for.
  EXPECT_EQ(changed.str, "Settings (de)");
  EXPECT_TRUE(changed.HasFlag("fuzzy"));
  EXPECT_EQ(changed.previous, std::vector<std::string>{"msgid \"Settings\""});
  const PoEntry& added = de.entries[5];
  EXPECT_EQ(added.context, "1000|bt_save|0");
  // A new key has no translation yet and carries the English text, flagged as fuzzy. Index 5 is
  // its place in en.po's order, not the end of the file.
  EXPECT_EQ(added.str, "Save");
  EXPECT_TRUE(added.HasFlag("fuzzy"));
  EXPECT_EQ(de.entries[1].str, "Overview (de)");
  // An entry whose English did not change must not be flagged, or each merge would ask for
  // finished work again.
  EXPECT_FALSE(de.entries[1].HasFlag("fuzzy"));

  CatalogueCheck check = CheckCatalogues(folder.Path());
  // Looks for single messages instead of the whole list, because the catalogues that were not
  // merged add errors of their own.
  EXPECT_THAT(check.errors, ::testing::Contains(::testing::HasSubstr("de.po:" + std::to_string(changed.line) +
                                                                     ": 10xx|lb_title|0: fuzzy")));
  EXPECT_THAT(check.errors, ::testing::Contains(::testing::HasSubstr("de.po:" + std::to_string(added.line) +
                                                                     ": 1000|bt_save|0: fuzzy")));
  EXPECT_THAT(check.errors, ::testing::Contains(::testing::HasSubstr("fr.po")));  // not merged yet
}

}  // namespace
}  // namespace dovra::texts
