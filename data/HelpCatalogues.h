// The help content: one catalogue a language under one folder
// ("<dir>/fr.po" ... "<dir>/ro.po"), in the gettext syntax of the interface
// texts, read and checked here and turned into the rows of the help tables
// (hv_syst_help, hv_syst_key, hv_syst_hvco, hv_syst_contract); the release
// notes of the what's-new window come from the same files.
//
// An entry's msgctxt says what it is:
//   "topic|N|header"  the title of help topic N (one of HelpTopics())
//   "topic|N|text"    its text; the flag "#, no-print" leaves the topic out
//                     of the printed help
//   "key|N"           a row of the shortcut list, N its place in the list
//                     (0 the heading): "function key|other key|Ctrl key|what
//                     it does", the heading with the last part alone
//   "history"         the version history
//   "notes"           the release notes of this release, paragraphs between
//                     empty lines
//   "contract"        the cloud agreement, in en.po alone: its table has one
//                     row and no language
// msgid is the English text, msgstr the language's (in en.po the same);
// every catalogue holds en.po's entries in en.po's order.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/Languages.h"

namespace dovra::texts {

// The help topics by number: the overview (0), books 1, people 2,
// documents 3, to-do 4, bank 5, calendar 6, music 7, films 17, passwords 30,
// pictures 69, medication 77, equipment 80, wine 81, stamps 82, the own
// collection 83.
std::span<const int> HelpTopics();

// The printing number of a topic left out of the printed help.
inline constexpr std::string_view kNotPrinted = "99";
// The flag of a topic's text that leaves it out.
inline constexpr std::string_view kNoPrintFlag = "no-print";

struct HelpTopicRow {
  std::string lang;  // "CZ"
  int number = 0;
  std::u16string header;
  std::u16string text;      // line breaks as CR LF
  std::string printNumber;  // the topic's number, or kNotPrinted
  int headerLine = 0;
  int textLine = 0;
};

// A row of the shortcut list. The function key is stored with a leading
// blank (" F8"), as the list's filter compares it.
struct HelpKeyRow {
  std::string lang;
  int id = 0;  // the place in the list; 0 the heading
  std::u16string functionKey;
  std::u16string otherKey;
  std::u16string controlKey;
  std::u16string description;
  int line = 0;
};

struct HelpTextRow {
  std::string lang;
  std::u16string text;  // line breaks as CR LF
  int line = 0;
};

struct HelpContent {
  // "path:line: message", by catalogue in table order, then by line. Rows
  // are made only when there is none.
  std::vector<std::string> errors;
  // Catalogue after catalogue in table order, each in file order.
  std::vector<HelpTopicRow> topics;
  std::vector<HelpKeyRow> keys;
  std::vector<HelpTextRow> histories;  // one a language
  std::vector<HelpTextRow> notes;      // one a language
  HelpTextRow contract;                // en.po's
  // The catalogue each row's line is in: "<shown>/fr.po" for "FR".
  std::string PathOf(std::string_view lang) const;
  std::string shown;

  bool Ok() const { return errors.empty(); }
};

// Reads and checks the eleven catalogues of dir, naming them in messages
// by shown ("data/help" gives "data/help/hu.po:12: ...").
HelpContent ReadHelpCatalogues(const std::string& dir, const std::string& shown);

// The text of the release notes' entry of one catalogue's bytes (the
// program builds the entries in): empty when it has none or is not PO.
std::u16string ReleaseNotesText(std::string_view catalogueBytes);

}  // namespace dovra::texts
