// A small set of eleven valid catalogues, written as text so that a test can
// damage one line of one file and see the check name it.
#pragma once

#include <string>
#include <vector>

#include "data/Languages.h"
#include "platform/tests/TempFolder.h"

namespace dovra::texts::testing {

struct FixtureEntry {
  std::string context;
  std::string english;  // as written between the quotes (escapes kept)
  // The text of the other ten languages: the English with " (fr)" ... put
  // before each "|" part's end, unless the entry is meant to equal the
  // English.
  bool same = false;
};

// The fixture's entries: a caption before its hint, a family caption, a
// message with a line break, a Boolean pair, a name equal to the English.
inline std::vector<FixtureEntry> FixtureEntries() {
  return {
      {"1000|bts_over|0", "Overview"},    {"1000|bts_over|1", "Overview|Messages, totals and search results"},
      {"10xx|lb_title|0", "Settings"},    {"1000|lb_msg1|100058", "Happy birthday!\\nAll the best."},
      {"1000|gr_todo_data|99", "Yes;No"}, {"1000|lb_hvco_lang|0", "Dovra", true},
  };
}

inline std::string Header(const Language& language) {
  return "msgid \"\"\n"
         "msgstr \"\"\n"
         "\"Language: " +
         std::string(language.file) +
         "\\n\"\n"
         "\"MIME-Version: 1.0\\n\"\n"
         "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
         "\"Content-Transfer-Encoding: 8bit\\n\"\n"
         "\"Plural-Forms: nplurals=2; plural=(n != 1);\\n\"\n";
}

// The translated text of an English text: each "|" part, and each ";" part
// of a Boolean pair, gets the language's stem in brackets.
inline std::string Translated(const std::string& english, const Language& language) {
  std::string mark = " (" + std::string(language.file) + ")";
  std::string out;
  for (char c : english) {
    if (c == '|' || c == ';') out += mark;
    out += c;
  }
  return out + mark;
}

inline std::string EntryText(const FixtureEntry& entry, const Language& language) {
  bool source = &language == &SourceLanguage();
  std::string text = "\n";
  if (entry.same && !source) text += "# same as the English: the product's name\n";
  text += "#. a test entry\n";
  text += "msgctxt \"" + entry.context + "\"\n";
  text += "msgid \"" + entry.english + "\"\n";
  text += "msgstr \"" + (source || entry.same ? entry.english : Translated(entry.english, language)) + "\"\n";
  return text;
}

inline std::string CatalogueText(const Language& language, const std::vector<FixtureEntry>& entries) {
  std::string text = Header(language);
  for (const FixtureEntry& entry : entries) text += EntryText(entry, language);
  return text;
}

// A glossary of one term, in the fixture's own words.
inline std::string GlossaryText() {
  std::string header;
  std::string term;
  for (const Language& language : Languages()) {
    header += std::string(language.file) + "\t";
    term += (&language == &SourceLanguage() ? std::string("Overview") : Translated("Overview", language)) + "\t";
  }
  return header + "note\n" + term + "a tile and its page\n";
}

// Writes the eleven catalogues and the glossary into folder.
inline void WriteCatalogues(const std::string& folder, const std::vector<FixtureEntry>& entries = FixtureEntries()) {
  platform::testing::WriteTextFile(folder + "/glossary.tsv", GlossaryText());
  for (const Language& language : Languages()) {
    platform::testing::WriteTextFile(folder + "/" + std::string(language.file) + ".po",
                                     CatalogueText(language, entries));
  }
}

}  // namespace dovra::texts::testing
