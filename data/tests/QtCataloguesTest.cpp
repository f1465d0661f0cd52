// Our catalogues of Qt's texts: the shipped ones pass and are built into the
// program as they are; a small pair of them, damaged one line at a time,
// names each fault with file and line.
#include "data/QtCatalogues.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "platform/tests/TempFolder.h"

namespace dovra::texts {
namespace {

using platform::testing::ReadTextFile;
using platform::testing::TempFolder;
using platform::testing::WriteTextFile;
using ::testing::Contains;
using ::testing::IsEmpty;

// CheckQtCatalogues takes the texts folder and finds the catalogues in its qt subfolder.
TEST(QtCataloguesTest, TheShippedCataloguesPassAndAreBuiltInAsTheyStand) {
  const std::string texts = std::string(DOVRA_SOURCE_DIR) + "/data/texts";
  QtCatalogueCheck check = CheckQtCatalogues(texts);
  EXPECT_THAT(check.errors, IsEmpty());
  ASSERT_EQ(check.catalogues.size(), 2u);
  for (const QtCatalogue& catalogue : check.catalogues) {
    SCOPED_TRACE(catalogue.path);
    EXPECT_TRUE(catalogue.language->ownQtTexts);
    EXPECT_GT(catalogue.entries.size(), 100u);
    // The whole file is compared, comments and header included, so a program built before the last
    // edit of a catalogue fails here. The key is the language's file name without ".po".
    EXPECT_EQ(BuiltInQtCatalogue(catalogue.language->file), ReadTextFile(catalogue.path));
  }
  // The order matters beyond this test: the first catalogue, Portuguese, is the one whose texts
  // and order the Romanian one is measured against.
  EXPECT_EQ(check.catalogues[0].language->code, "PT");
  EXPECT_EQ(check.catalogues[1].language->code, "RO");
  // Qt's own catalogues serve the other languages.
  EXPECT_TRUE(BuiltInQtCatalogue("de").empty());
  EXPECT_TRUE(BuiltInQtCatalogue("en").empty());
}

// Two catalogues of five of Qt's texts, and a glossary with one term.
struct Fixture {
  TempFolder folder;

  std::string Po(std::string_view file) const { return folder / ("qt/" + std::string(file) + ".po"); }

  // Each pair holds the msgstr and, second, raw lines to put in front of that entry's msgctxt,
  // such as a comment with its line break. The pairs are matched by position to the contexts and
  // sources below, so there may be five at most.
  static std::string Catalogue(std::string_view file, std::vector<std::pair<std::string, std::string>> texts) {
    std::string text = "msgid \"\"\nmsgstr \"\"\n\"Language: " + std::string(file) +
                       "\\n\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
                       "\"Plural-Forms: nplurals=2; plural=(n != 1);\\n\"\n";
    const char* contexts[] = {"QLineEdit", "QFileDialog", "QFileDialog", "QFileDialog", "QPlatformTheme"};
    // "\\n" puts a backslash and an n into the file, the PO escape, which the parser turns into a
    // real line break.
    const char* sources[] = {"&Undo", "All Files (*)", "%1 already exists.\\nDo you want to replace it?", "Show ",
                             "Cancel"};
    for (size_t i = 0; i < texts.size(); ++i) {
      text += "\n" + texts[i].second + "msgctxt \"" + contexts[i] + "\"\nmsgid \"" + sources[i] + "\"\nmsgstr \"" +
              texts[i].first + "\"\n";
    }
    // The sixth entry is equal to its English on purpose. Its translator comment gives the reason
    // that lets it pass, so the undamaged pair has no errors.
    return text + "\n# same as the English: the usual word\nmsgctxt \"QPlatformTheme\"\nmsgid \"OK\"\nmsgstr \"OK\"\n";
  }

  Fixture() {
    std::string header;
    std::string term;
    // The glossary has one column per language, in the order of Languages(), and a note at the
    // end. Header and term are built in the same loop so that their columns stay aligned;
    // languages other than Romanian and Portuguese just get "Cancel".
    for (const Language& language : Languages()) {
      header += std::string(language.file) + "\t";
      term += std::string(language.code == "RO" ? "Anulează" : language.code == "PT" ? "Cancelar" : "Cancel") + "\t";
    }
    WriteTextFile(folder / "glossary.tsv", header + "note\n" + term + "leaves a form\n");
    WriteTextFile(Po("ro"), Catalogue("ro", {{"&Anulează", ""},
                                             {"Toate fișierele (*)", ""},
                                             {"%1 există deja.\\nDoriți să îl înlocuiți?", ""},
                                             {"Afișează ", ""},
                                             {"Anulează", ""}}));
    WriteTextFile(Po("pt"), Catalogue("pt", {{"&Anular", ""},
                                             {"Todos os ficheiros (*)", ""},
                                             {"%1 já existe.\\nPretende substituí-lo?", ""},
                                             {"Mostrar ", ""},
                                             {"Cancelar", ""}}));
  }

  // Changes the first occurrence only, so from must be long enough to hit the intended entry. If
  // it is not found, the assertion leaves this function but not the calling test, which goes on
  // with an undamaged file.
  void Replace(std::string_view file, const std::string& from, const std::string& to) const {
    std::string text = ReadTextFile(Po(file));
    size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    WriteTextFile(Po(file), text.replace(at, from.size(), to));
  }

  int LineOf(std::string_view file, const std::string& text) const {
    std::string all = ReadTextFile(Po(file));
    size_t at = all.find(text);
    return at == std::string::npos ? -1 : 1 + static_cast<int>(std::count(all.begin(), all.begin() + at, '\n'));
  }
};

TEST(QtCataloguesTest, TheFixturePassesAndReadsInFileOrder) {
  Fixture f;
  QtCatalogueCheck check = CheckQtCatalogues(f.folder.Path());
  EXPECT_THAT(check.errors, IsEmpty());
  ASSERT_EQ(check.catalogues.size(), 2u);
  const QtCatalogue& ro = check.catalogues[1];
  // The five texts and "OK"; unlike in ParsePo's result, the header is not among the entries.
  ASSERT_EQ(ro.entries.size(), 6u);
  EXPECT_EQ(ro.entries[0].context, "QLineEdit");
  EXPECT_EQ(ro.entries[0].source, "&Undo");
  EXPECT_EQ(ro.entries[0].text, "&Anulează");
  EXPECT_EQ(ro.entries[2].source, "%1 already exists.\nDo you want to replace it?");
  EXPECT_EQ(ro.entries[5].text, "OK");
}

TEST(QtCataloguesTest, EachFaultIsNamedWithFileAndLine) {
  struct Case {
    const char* what;
    std::function<void(const Fixture&)> damage;
    std::string file;    // the catalogue named
    std::string lineOf;  // the text whose line is named, after the damage
    std::string message;
  };
  // This context occurs once, so it is enough to find the entry. QFileDialog and QPlatformTheme
  // occur several times, so the cases put the context line in front of the msgid strings below.
  // The match then begins at the msgctxt, the line the errors name.
  const std::string undo = "msgctxt \"QLineEdit\"";
  const std::string all = "msgid \"All Files (*)\"";
  const std::string exists = "msgid \"%1 already";
  const std::string show = "msgid \"Show \"";
  const std::string cancel = "msgid \"Cancel\"";
  const Case cases[] = {
      {"the accelerator mark lost", [](const Fixture& f) { f.Replace("ro", "\"&Anulează\"", "\"Anulează\""); }, "ro",
       undo, "QLineEdit \"&Undo\": 1 accelerator mark \"&\" in the English, 0 here"},
      {"a second accelerator mark", [](const Fixture& f) { f.Replace("pt", "\"&Anular\"", "\"&An&ular\""); }, "pt",
       undo, "QLineEdit \"&Undo\": 1 accelerator mark \"&\" in the English, 2 here"},
      {"the argument lost", [](const Fixture& f) { f.Replace("ro", "%1 există deja", "Fișierul există deja"); }, "ro",
       "msgctxt \"QFileDialog\"\n" + exists,
       "QFileDialog \"%1 already exists.\nDo you want to replace it?\": the arguments (%1 ...) differ from the "
       "English's"},
      {"the line break lost", [](const Fixture& f) { f.Replace("pt", "existe.\\nPretende", "existe. Pretende"); }, "pt",
       "msgctxt \"QFileDialog\"\n" + exists,
       "QFileDialog \"%1 already exists.\nDo you want to replace it?\": another number of line breaks than the "
       "English"},
      {"the file pattern lost",
       [](const Fixture& f) { f.Replace("ro", "\"Toate fișierele (*)\"", "\"Toate fișierele\""); }, "ro",
       "msgctxt \"QFileDialog\"\n" + all,
       "QFileDialog \"All Files (*)\": lost the file pattern \"(*)\", which Qt reads out of the text"},
      {"the trailing blank lost", [](const Fixture& f) { f.Replace("pt", "\"Mostrar \"", "\"Mostrar\""); }, "pt",
       "msgctxt \"QFileDialog\"\n" + show,
       "QFileDialog \"Show \": leading or trailing blanks differ from the English's (Qt joins this text)"},
      {"an s with the cedilla", [](const Fixture& f) { f.Replace("ro", "\"Afișează \"", "\"Afişează \""); }, "ro",
       "msgctxt \"QFileDialog\"\n" + show,
       "QFileDialog \"Show \": \"ş\" in the text; Română writes \"ș\", s with the comma below"},
      {"the English left without a reason",
       [](const Fixture& f) { f.Replace("pt", "\"Todos os ficheiros (*)\"", "\"All Files (*)\""); }, "pt",
       "msgctxt \"QFileDialog\"\n" + all,
       "QFileDialog \"All Files (*)\": the same as the English; translate it, or say why with a translator comment "
       "\"# same as the English: ...\""},
      {"a word other than the glossary's",
       [](const Fixture& f) { f.Replace("ro", "msgstr \"Anulează\"", "msgstr \"Renunță\""); }, "ro",
       "msgctxt \"QPlatformTheme\"\n" + cancel,
       "QPlatformTheme \"Cancel\": \"Renunță\"; the glossary (glossary.tsv line 2) has \"Anulează\""},
      {"a fuzzy entry", [&undo](const Fixture& f) { f.Replace("pt", undo, "#, fuzzy\n" + std::string(undo)); }, "pt",
       undo, "QLineEdit \"&Undo\": fuzzy; check the translation and remove the flag"},
      {"an empty msgstr", [](const Fixture& f) { f.Replace("ro", "\"&Anulează\"", "\"\""); }, "ro", undo,
       "QLineEdit \"&Undo\": empty translation"},
      {"a context that is no class name",
       [&undo](const Fixture& f) { f.Replace("pt", undo, "msgctxt \"1000|lb_msg1|0\""); }, "pt", "msgctxt \"1000",
       "msgctxt must be Qt's context, the class whose texts these are (\"QLineEdit\")"},
      {"a text twice", [](const Fixture& f) { f.Replace("ro", "msgid \"Show \"", "msgid \"All Files (*)\""); }, "ro",
       "msgctxt \"QFileDialog\"\nmsgid \"All Files (*)\"\nmsgstr \"Afișează",
       "QFileDialog \"All Files (*)\" twice (first at line 11)"},
      {"a header of another language", [](const Fixture& f) { f.Replace("pt", "Language: pt", "Language: pt_BR"); },
       "pt", "msgid \"\"", "header: Language must be \"pt\", the file's language, not \"pt_BR\""},
      {"a text the first catalogue lacks",
       [](const Fixture& f) { f.Replace("ro", "QLineEdit\"\nmsgid \"&Undo\"", "QLineEdit\"\nmsgid \"&Redo\""); }, "ro",
       undo, "QLineEdit \"&Redo\" is not in " + std::string("{dir}/qt/pt.po")},
      {"two texts in another order",
       [](const Fixture& f) {
         // Swaps two entries by way of a placeholder, because Replace takes the first match. Had
         // "Show " been written into the earlier entry straight away, the next search for "Show "
         // would find that one and undo the change. The file ends with "Show " second and "All
         // Files (*)" fourth.
         f.Replace("ro", "msgid \"Show \"\nmsgstr \"Afișează \"", "msgid \"Xx\"\nmsgstr \"Yy\"");
         f.Replace("ro", "msgid \"All Files (*)\"\nmsgstr \"Toate fișierele (*)\"",
                   "msgid \"Show \"\nmsgstr \"Afișează \"");
         f.Replace("ro", "msgid \"Xx\"\nmsgstr \"Yy\"", "msgid \"All Files (*)\"\nmsgstr \"Toate fișierele (*)\"");
       },
       "ro", "msgctxt \"QFileDialog\"\n" + show,
       "QFileDialog \"Show \" out of order; keep the order of {dir}/qt/pt.po"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from a new, faultless pair, so damages do not add up.
    Fixture f;
    c.damage(f);
    QtCatalogueCheck check = CheckQtCatalogues(f.folder.Path());
    std::string message = c.message;
    // The temporary folder is known only once the fixture exists, so the table writes "{dir}" for
    // it, five characters. One replacement is enough, as no message holds it twice.
    if (size_t dir = message.find("{dir}"); dir != std::string::npos) message.replace(dir, 5, f.folder.Path());
    int line = f.LineOf(c.file, c.lineOf);
    ASSERT_GT(line, 0);
    // Looks for the one error among possibly several, since a damage can break a second rule: with
    // "&Undo" turned into "&Redo", the Romanian file also lacks "&Undo".
    EXPECT_THAT(check.errors, Contains(f.Po(c.file) + ":" + std::to_string(line) + ": " + message));
  }
}

TEST(QtCataloguesTest, AMissingCatalogueOrTextIsNamed) {
  {
    Fixture f;
    std::filesystem::remove(f.Po("ro"));
    QtCatalogueCheck check = CheckQtCatalogues(f.folder.Path());
    // With no file to point into, the error has no line number. It lists all the languages that
    // need a catalogue, not just the one that is absent.
    EXPECT_THAT(check.errors, Contains(f.Po("ro") + ": missing; Qt's texts need our catalogue for each of: pt ro"));
  }
  {
    Fixture f;
    int line = f.LineOf("pt", "msgctxt \"QLineEdit\"");
    // Takes out the whole entry, since removing part of it would leave a syntax error instead of a
    // missing text.
    f.Replace("ro", "msgctxt \"QLineEdit\"\nmsgid \"&Undo\"\nmsgstr \"&Anulează\"\n", "");
    QtCatalogueCheck check = CheckQtCatalogues(f.folder.Path());
    EXPECT_THAT(check.errors, Contains(f.Po("ro") + ": missing QLineEdit \"&Undo\" (" + f.Po("pt") + " line " +
                                       std::to_string(line) + ")"));
  }
}

}  // namespace
}  // namespace dovra::texts
