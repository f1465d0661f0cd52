// Reader and writer of the gettext catalogue syntax the text sources use:
// comments ("#" translator, "#." extracted, "#:" reference, "#," flags, "#|"
// previous), msgctxt, msgid and msgstr, strings continued on the next lines
// and the escapes \" \\ \n \t. Plural entries (msgid_plural, msgstr[N]) and
// obsolete ones ("#~") are refused: the texts table has no place for them.
// The build reads the catalogues with this alone; gettext is not needed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace dovra::texts {

struct PoEntry {
  // Lines counted from 1. An entry's line is that of its msgctxt, or of its
  // msgid when it has none: the line an error about the entry names.
  int line = 0;
  int idLine = 0;
  int strLine = 0;
  std::vector<std::string> translatorComments;  // "# text" as "text"
  std::vector<std::string> extractedComments;   // "#. text" as "text"
  std::vector<std::string> references;          // "#: text" as "text"
  std::vector<std::string> previous;            // "#| text" as "text"
  std::vector<std::string> flags;               // "#, a, b" as "a", "b"
  std::optional<std::string> context;           // UTF-8, escapes resolved
  std::string id;
  std::string str;

  bool HasFlag(std::string_view flag) const;
  bool IsHeader() const { return !context && id.empty(); }
};

struct PoFile {
  std::vector<PoEntry> entries;  // in file order, the header among them

  // The header entry (the first entry, msgid "" without a context), or
  // nullptr.
  const PoEntry* Header() const;
  // A header field ("Language"), nullopt when absent.
  std::optional<std::string> HeaderField(std::string_view name) const;
};

struct PoSyntaxError {
  int line = 0;
  std::string message;  // "unterminated string"
};

// Reads a whole catalogue. Bytes that are not UTF-8 are refused with the line
// they are on, before anything else is read.
std::variant<PoFile, PoSyntaxError> ParsePo(std::string_view bytes);

// The catalogue as text that ParsePo reads back to the same entries: a blank
// line between entries, comments in the order translator, extracted,
// reference, flags, previous; a string holding "\n" is written as "" and
// one line per piece, as gettext's own tools write it.
std::string WritePo(const PoFile& file);

// A string as it stands between the quotes of a PO line.
std::string EscapePoString(std::string_view text);

}  // namespace dovra::texts
