// The help catalogues' reader and check: the shipped files as the rows they
// give, and a table of single damages to a copy of them, each named by its
// file, line and key.
#include "data/HelpCatalogues.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "data/Languages.h"
#include "platform/rtl/Encoding.h"
#include "platform/tests/TempFolder.h"

namespace dovra::texts {
namespace {

namespace fs = std::filesystem;

// The shipped catalogues in the source tree. The tests only read them; damage is done to copies.
const fs::path kHelp = fs::path(DOVRA_SOURCE_DIR) / "data" / "help";

// Reads in binary, so offsets and line ends are those of the file. A file that cannot be opened
// gives an empty string, which the callers notice when their search text is not found.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(HelpCatalogues, TheShippedFilesGiveEveryTableItsRows) {
  const HelpContent help = ReadHelpCatalogues(kHelp.string(), "data/help");
  // Stops the test on any error, since the calls of front() and back() below need rows to be
  // there.
  ASSERT_TRUE(help.Ok()) << help.errors.front();
  EXPECT_EQ(help.topics.size(), 16 * kLanguageCount);
  EXPECT_EQ(help.histories.size(), kLanguageCount);
  EXPECT_EQ(help.notes.size(), kLanguageCount);
  EXPECT_EQ(help.contract.lang, "EN");
  EXPECT_FALSE(help.contract.text.empty());
  // Catalogue after catalogue in table order, the topics in file order.
  EXPECT_EQ(help.topics.front().lang, "FR");
  EXPECT_EQ(help.topics.front().number, 0);
  EXPECT_EQ(help.topics.back().lang, "RO");
  EXPECT_EQ(help.topics.back().number, 83);
  // Line breaks as the memos keep them; no lone LF left.
  for (const HelpTopicRow& topic : help.topics) {
    SCOPED_TRACE(topic.lang + " " + std::to_string(topic.number));
    // Visits each LF in turn and wants a CR right before it; the test for at > 0 keeps a text that
    // starts with LF from being read before its beginning.
    for (size_t at = topic.text.find(u'\n'); at != std::u16string::npos; at = topic.text.find(u'\n', at + 1))
      ASSERT_TRUE(at > 0 && topic.text[at - 1] == u'\r');
  }
  // The function keys with their blank, the heading with none.
  size_t f8 = 0;
  // The blank in " F8" is part of the stored value, so a row with a plain "F8" would not be
  // counted. The total expects one such row for each language. Id 0 is the heading row.
  for (const HelpKeyRow& key : help.keys) {
    if (key.functionKey == u" F8") ++f8;
    if (key.id == 0) {
      EXPECT_TRUE(key.functionKey.empty() && key.otherKey.empty() && key.controlKey.empty());
    }
  }
  EXPECT_EQ(f8, kLanguageCount);
}

// Gives each test its own copy of the shipped catalogues to damage. Errors() reads the copy but
// passes "data/help" as the name to show, so the expected messages do not depend on the temporary
// path.
class HelpDamage : public ::testing::Test {
 protected:
  // Tests also call this again to get undamaged files back. They must remove dir_ first, because
  // copy_file fails on a file that already exists.
  void SetUp() override {
    fs::create_directories(dir_);
    for (const fs::directory_entry& f : fs::directory_iterator(kHelp))
      fs::copy_file(f.path(), dir_ / f.path().filename());
  }
  // Changes the first occurrence only. The assertion leaves just this helper, not the calling
  // test, so after a text that is not found the caller goes on with an undamaged file.
  void Replace(const std::string& file, const std::string& from, const std::string& to) {
    std::string text = ReadText(dir_ / file);
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << file << ": " << from;
    std::ofstream(dir_ / file, std::ios::binary | std::ios::trunc) << text.replace(at, from.size(), to);
  }
  // The line of the first text in a file.
  int LineOf(const std::string& file, const std::string& text) {
    const std::string all = ReadText(dir_ / file);
    const size_t at = all.find(text);
    EXPECT_NE(at, std::string::npos) << text;
    return 1 + static_cast<int>(std::count(all.begin(), all.begin() + static_cast<long>(at), '\n'));
  }
  std::vector<std::string> Errors() { return ReadHelpCatalogues(dir_.string(), "data/help").errors; }

  // Must stay declared before dir_, which is built from its path; members are initialised in the
  // order of their declaration.
  platform::testing::TempFolder temp_;
  const fs::path dir_ = fs::path(temp_.Path()) / "help";
};

TEST_F(HelpDamage, AnEmptyTextIsNamedByItsFileLineAndKey) {
  // Taken before the damage, which lies below this line and so does not move it. The fault is
  // expected at the entry's msgctxt, not at its msgstr.
  const int line = LineOf("hu.po", "msgctxt \"topic|5|text\"");
  // The whole multi-line translation emptied.
  std::string text = ReadText(dir_ / "hu.po");
  // The inner search finds the entry's context first, so the msgstr is the one of this entry; the
  // blank line after it ends the range, which takes in all continuation lines.
  const size_t str = text.find("msgstr", text.find("msgctxt \"topic|5|text\""));
  const size_t end = text.find("\n\n", str);
  text.replace(str, end - str, "msgstr \"\"");
  std::ofstream(dir_ / "hu.po", std::ios::binary | std::ios::trunc) << text;
  // Comparing the whole list also shows that one damage gives one error and no others follow from
  // it.
  EXPECT_EQ(Errors(),
            std::vector<std::string>{"data/help/hu.po:" + std::to_string(line) + ": topic|5|text: empty translation"});
}

TEST_F(HelpDamage, EachFaultIsNamedWhereItIs) {
  struct Case {
    const char* file;
    const char* from;
    const char* to;
    const char* message;  // a regular expression for one of the errors
  };
  // Each case makes a single edit. For example, "F2||Ctrl+M|" cut to "F2|Ctrl+M|" loses one
  // separator, so the row has a part too few, and U+0163, a t with a cedilla, is written as an
  // escape because it looks almost like the letter it replaces.
  const std::vector<Case> cases = {
      {"de.po", "msgctxt \"key|110\"", "msgctxt \"key|x\"",
       "^data/help/de\\.po:[0-9]+: context \"key\\|x\" is none of "},
      {"de.po", "msgctxt \"topic|77|header\"", "msgctxt \"topic|78|header\"",
       "^data/help/de\\.po:[0-9]+: topic\\|78\\|header: 78 is no help topic"},
      {"nl.po", "msgctxt \"key|20\"", "msgctxt \"key|10\"",
       "^data/help/nl\\.po:[0-9]+: duplicate key key\\|10 \\(first at line [0-9]+\\)"},
      {"it.po", "msgstr \"F2||Ctrl+M|", "msgstr \"F2|Ctrl+M|", "^data/help/it\\.po:[0-9]+: key\\|30: a key row is "},
      {"pl.po", "msgstr \"|||Klawisze", "msgstr \"F1|||Klawisze",
       "^data/help/pl\\.po:[0-9]+: key\\|0: the heading \\(key\\|0\\) holds its title in the last part alone"},
      {"fr.po", "msgctxt \"history\"", "#, fuzzy\nmsgctxt \"history\"", "^data/help/fr\\.po:[0-9]+: history: fuzzy"},
      {"ro.po", "Cărți", "C\u0103r\u0163i", "^data/help/ro\\.po:[0-9]+: topic\\|1\\|header: \"\u0163\" in the text"},
      {"en.po", "msgstr \"Books\"", "msgstr \"Book list\"",
       "^data/help/en\\.po:[0-9]+: topic\\|1\\|header: msgstr differs from msgid"},
      {"cs.po", "msgid \"Books\"", "msgid \"Book\"",
       "^data/help/cs\\.po:[0-9]+: msgid of topic\\|1\\|header differs from en\\.po's"},
      {"es.po", "msgctxt \"notes\"", "msgctxt \"contract\"",
       "^data/help/es\\.po:[0-9]+: contract: the cloud agreement is in en\\.po alone"},
      {"en.po", "msgctxt \"topic|30|text\"", "msgctxt \"topic|31|text\"",
       "^data/help/en\\.po:[0-9]+: topic\\|31\\|text: 31 is no help topic"},
      {"pt.po", "msgstr \"Livros\"", "msgstr \"Book list TODO\"",
       "^data/help/pt\\.po:[0-9]+: topic\\|1\\|header: marker \"TODO\" in the text"},
      {"de.po", "msgstr \"Bücher\"", "msgstr \"Books\"",
       "^data/help/de\\.po:[0-9]+: topic\\|1\\|header: the same as the English"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    // Starts every case from clean copies, so that damages do not add up.
    fs::remove_all(dir_);
    SetUp();
    Replace(c.file, c.from, c.to);
    const std::vector<std::string> errors = Errors();
    ASSERT_FALSE(errors.empty());
    // Among the damaged catalogue's errors; a damaged en.po also makes the
    // others differ from it.
    const std::regex message(c.message);
    // The patterns are tied to the start of the message by "^" but open at the end, so they hold
    // the file, the key and the fault without the full wording.
    EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [&](const std::string& e) {
      return std::regex_search(e, message);
    })) << errors.front();
  }
}

TEST_F(HelpDamage, AMissingOrMisplacedEntryIsNamedInItsCatalogue) {
  // The overview's text dropped from the Polish file: named at the entry that follows.
  std::string text = ReadText(dir_ / "pl.po");
  // Adding 1 steps past the first LF of the pair, which ends the previous line. The range runs
  // from the blank line before the entry up to the one after it, so its comments go too and one
  // blank line still parts its neighbours.
  const size_t from = text.rfind("\n\n", text.find("msgctxt \"topic|0|text\"")) + 1;
  const size_t to = text.find("\n\n", text.find("msgctxt \"topic|0|text\"")) + 1;
  text.erase(from, to - from);
  std::ofstream(dir_ / "pl.po", std::ios::binary | std::ios::trunc) << text;
  // Looked up after the entry is gone, since the error gives the line in the shortened file.
  const int next = LineOf("pl.po", "msgctxt \"topic|1|header\"");
  std::vector<std::string> errors = Errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "data/help/pl.po:" + std::to_string(next) + ": missing key topic|0|text (en.po line " +
                           std::to_string(LineOf("en.po", "msgctxt \"topic|0|text\"")) + ")");

  // The same entry dropped from en.po: the topic has no text.
  fs::remove_all(dir_);
  SetUp();
  text = ReadText(dir_ / "en.po");
  const size_t enFrom = text.rfind("\n\n", text.find("msgctxt \"topic|0|text\"")) + 1;
  const size_t enTo = text.find("\n\n", text.find("msgctxt \"topic|0|text\"")) + 1;
  text.erase(enFrom, enTo - enFrom);
  std::ofstream(dir_ / "en.po", std::ios::binary | std::ios::trunc) << text;
  errors = Errors();
  // Searched for among the errors instead of compared with the whole list, because the other
  // catalogues now differ from en.po as well. The message has no line, as there is no entry to
  // point at.
  EXPECT_NE(std::find(errors.begin(), errors.end(), "data/help/en.po: topic 0 has no text (topic|0|text)"),
            errors.end());

  // A catalogue gone.
  fs::remove_all(dir_);
  SetUp();
  // The missing file is the only error expected: the other ten catalogues are still read without
  // complaint.
  fs::remove(dir_ / "ro.po");
  EXPECT_EQ(Errors(), std::vector<std::string>{"data/help/ro.po: missing; every language needs its help catalogue: fr "
                                               "en de nl it hu pl cs es pt ro"});
}

// The escaped line break of the translation comes out as CRLF, and the msgstr is used, not the
// msgid. A text without a notes entry, or one that cannot be parsed, gives an empty string and no
// error.
TEST(HelpCatalogues, TheReleaseNotesOfAnEntryAndOfNoneAreItsTextAndNothing) {
  EXPECT_EQ(ReleaseNotesText("msgctxt \"notes\"\nmsgid \"A\\nB\"\nmsgstr \"C\\nD\"\n"), u"C\r\nD");
  EXPECT_EQ(ReleaseNotesText("msgctxt \"history\"\nmsgid \"A\"\nmsgstr \"B\"\n"), u"");
  EXPECT_EQ(ReleaseNotesText("msgctxt \"notes\"\nmsgid \"A\n"), u"");  // unterminated
}

}  // namespace
}  // namespace dovra::texts
