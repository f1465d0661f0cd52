/*
 * Runs PO text held in string literals through ParsePo and checks both results it can give: a
 * PoFile with its entries, or a PoSyntaxError with a line and a message. The first test reads a
 * sample, compares its parts, then passes it through WritePo and ParsePo again, so the writer is
 * checked by the reader. The second feeds a table of faulty texts to ParsePo and compares line and
 * message exactly. The two tests share no state and read no files.
 */
#include "data/PoFile.h"

#include <gtest/gtest.h>

namespace dovra::texts {
namespace {

TEST(PoFileTest, ReadsEveryPartOfAnEntryAndWritesItBackTheSame) {
  const std::string text =
      "msgid \"\"\n"
      "msgstr \"\"\n"
      "\"Language: de\\n\"\n"
      "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
      "\n"
      "# same as the English: a name\n"
      "#. main window, label, 120 px\n"
      "#: hv1000\n"
      "#, fuzzy, c-format\n"
      "#| msgid \"Old\"\n"
      "msgctxt \"1000|lb_msg1|100058\"\n"
      "msgid \"\"\n"
      "\"Happy \\\"birthday\\\"!\\n\"\n"
      "\"Back\\\\slash\\tand tab\"\n"
      "msgstr \"Alles Gute!\"\n"
      "msgctxt \"1000|bts_over|0\"\n"
      "msgid \"Overview\"\n"
      "msgstr \"\"\n"
      "\"\xC3\x9C\" \n";
  auto parsed = ParsePo(text);
  // The message is streamed only when the assertion fails. On success the variant holds a PoFile,
  // and std::get<PoSyntaxError> would throw.
  ASSERT_TRUE(std::holds_alternative<PoFile>(parsed)) << std::get<PoSyntaxError>(parsed).message;
  const PoFile& po = std::get<PoFile>(parsed);
  // The header, with its empty msgid, counts as entry 0, so the two real entries are at 1 and 2.
  ASSERT_EQ(po.entries.size(), 3u);
  EXPECT_EQ(po.HeaderField("Language"), "de");
  EXPECT_EQ(po.HeaderField("Content-Type"), "text/plain; charset=UTF-8");
  EXPECT_FALSE(po.HeaderField("Plural-Forms"));

  const PoEntry& message = po.entries[1];
  EXPECT_EQ(message.line, 11);
  EXPECT_EQ(message.idLine, 12);
  EXPECT_EQ(message.strLine, 15);
  EXPECT_EQ(message.translatorComments, std::vector<std::string>{"same as the English: a name"});
  EXPECT_EQ(message.extractedComments, std::vector<std::string>{"main window, label, 120 px"});
  EXPECT_EQ(message.references, std::vector<std::string>{"hv1000"});
  EXPECT_EQ(message.flags, (std::vector<std::string>{"fuzzy", "c-format"}));
  EXPECT_EQ(message.previous, std::vector<std::string>{"msgid \"Old\""});
  EXPECT_EQ(message.context, "1000|lb_msg1|100058");
  EXPECT_EQ(message.id, "Happy \"birthday\"!\nBack\\slash\tand tab");
  EXPECT_EQ(message.str, "Alles Gute!");
  EXPECT_TRUE(message.HasFlag("fuzzy"));
  // An entry may follow the last without a blank line between them.
  EXPECT_EQ(po.entries[2].line, 16);

  auto again = ParsePo(WritePo(po));
  ASSERT_TRUE(std::holds_alternative<PoFile>(again));
  const PoFile& back = std::get<PoFile>(again);
  ASSERT_EQ(back.entries.size(), po.entries.size());
  for (size_t i = 0; i < po.entries.size(); ++i) {
    EXPECT_EQ(back.entries[i].context, po.entries[i].context);
    EXPECT_EQ(back.entries[i].id, po.entries[i].id);
    EXPECT_EQ(back.entries[i].str, po.entries[i].str);
    EXPECT_EQ(back.entries[i].flags, po.entries[i].flags);
    EXPECT_EQ(back.entries[i].translatorComments, po.entries[i].translatorComments);
    EXPECT_EQ(back.entries[i].extractedComments, po.entries[i].extractedComments);
    EXPECT_EQ(back.entries[i].previous, po.entries[i].previous);
  }
  // The second writing is compared with the first, not with the sample, so the writer may lay out
  // strings in its own way as long as its output is stable when read and written again.
  EXPECT_EQ(WritePo(back), WritePo(po));
}

TEST(PoFileTest, RefusesWhatTheTextsTableCannotHoldAndNamesTheLine) {
  struct Case {
    std::string text;
    int line;
    std::string message;
  };
  const std::string entry = "msgctxt \"1000|a|0\"\nmsgid \"A\"\n";
  const Case cases[] = {
      {entry + "msgstr \"Enregistrer\n", 3, "unterminated string"},
      {entry + "msgstr \"Ends in a backslash\\\n", 3, "unterminated string"},
      {entry + "msgstr \"\\r\"\n", 3, "unknown escape \\r"},
      {entry + "msgstr \"x\" y\n", 3, "text after the closing quote"},
      {entry + "msgstr x\n", 3, "expected a quoted string"},
      {entry + "msgid_plural \"As\"\nmsgstr[0] \"A\"\n", 3,
       "plural entries are not allowed: the texts table holds one text per key"},
      {entry + "msgstr[0] \"A\"\n", 3, "plural entries are not allowed: the texts table holds one text per key"},
      {"#~ msgid \"Old\"\n#~ msgstr \"Alt\"\n", 1, "obsolete entries (#~) are not allowed; delete them"},
      {"\"loose\"\n", 1, "a continued string without msgctxt, msgid or msgstr before it"},
      {"msgstr \"A\"\n", 1, "msgstr without msgid"},
      {entry + "\n", 3, "msgid without msgstr"},
      {entry, 2, "msgid without msgstr"},
      {"msgctxt \"1000|a|0\"\n\n", 2, "msgctxt without msgid"},
      {entry + "# a comment\nmsgstr \"A\"\n", 3, "a comment inside an entry"},
      {"msgid \"A\"\nmsgid \"B\"\n", 2, "msgid without msgstr before it"},
      {"msgcontext \"x\"\n", 1, "syntax error: expected a comment, msgctxt, msgid, msgstr or a quoted string"},
      {entry + "msgstr \"caf\xC3\"\n", 3, "invalid UTF-8"},
      {"# fine\n\xC3\n", 2, "invalid UTF-8"},
  };
  for (const Case& c : cases) {
    auto parsed = ParsePo(c.text);
    ASSERT_TRUE(std::holds_alternative<PoSyntaxError>(parsed)) << c.text;
    const PoSyntaxError& error = std::get<PoSyntaxError>(parsed);
    EXPECT_EQ(error.line, c.line) << c.text;
    EXPECT_EQ(error.message, c.message) << c.text;
  }
}

}  // namespace
}  // namespace dovra::texts
