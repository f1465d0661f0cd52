/*
 * Parses catalogue bytes line by line into entries and writes entries back as text. ParsePo hands
 * the bytes to a Parser, which collects comments and strings in one open entry and moves it to the
 * result when a blank line, the start of the next entry or the end of the input closes it. A fault
 * gives a PoSyntaxError in place of the PoFile, so no half-read catalogue comes out. WritePo goes
 * the other way and escapes strings with the same four escapes that ReadQuoted resolves.
 */
#include "data/PoFile.h"

#include "data/TextLines.h"
#include "platform/rtl/Encoding.h"

namespace dovra::texts {
namespace {

enum class Keyword { kNone, kContext, kId, kStr };

// A carriage return counts as a blank, so one left at the end of a line is trimmed away with the
// spaces.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The word must end the line or be followed by a blank: "msgid" does not match "msgid_plural", and
// msgid with its quote directly behind it does not match either.
bool StartsWithWord(std::string_view line, std::string_view word) {
  return line.substr(0, word.size()) == word && (line.size() == word.size() || IsBlank(line[word.size()]));
}

// One quoted string, alone on the rest of a line: its text with the escapes
// resolved, or an error.
struct QuotedString {
  std::string text;
  std::optional<std::string> error;
};

QuotedString Fault(std::string message) {
  return {{}, std::move(message)};
}

// Copies bytes from behind the opening quote until an unescaped quote; i stands on that quote when
// the loop ends, so the rest of the line can be tested for stray text. An escaped quote is
// consumed by the inner ++i and is not taken for the end.
QuotedString ReadQuoted(std::string_view rest) {
  rest = TrimBlanks(rest);
  if (rest.empty() || rest.front() != '"') return Fault("expected a quoted string");
  std::string text;
  size_t i = 1;
  for (;; ++i) {
    if (i >= rest.size()) return Fault("unterminated string");
    char c = rest[i];
    if (c == '"') break;
    if (c != '\\') {
      text += c;
      continue;
    }
    if (++i >= rest.size()) return Fault("unterminated string");
    switch (rest[i]) {
      case '"':
        text += '"';
        break;
      case '\\':
        text += '\\';
        break;
      case 'n':
        text += '\n';
        break;
      case 't':
        text += '\t';
        break;
      default:
        return Fault("unknown escape \\" + std::string(1, rest[i]));
    }
  }
  if (!TrimBlanks(rest.substr(i + 1)).empty()) return Fault("text after the closing quote");
  return {std::move(text), std::nullopt};
}

// For " a, b" the first round takes " a" up to the comma and the second " b" up to the end; both
// are trimmed. Empty pieces, as from "a,,b", are dropped.
std::vector<std::string> SplitFlags(std::string_view text) {
  std::vector<std::string> flags;
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    std::string_view flag = TrimBlanks(text.substr(start, comma - start));
    if (!flag.empty()) flags.emplace_back(flag);
    start = comma + 1;
  }
  return flags;
}

// last_ tells which keyword's string was read last in the current entry and decides what may
// follow; open_ is also true when there are only comments so far. A Parser serves one Run, which
// moves its result out.
class Parser {
 public:
  std::variant<PoFile, PoSyntaxError> Run(std::string_view bytes) {
    std::optional<PoSyntaxError> fault;
    int last = 0;
    ForEachLine(bytes, [&](int number, std::string_view line) {
      last = number;
      if (!platform::Utf8ToUtf16Strict(line)) {
        fault = PoSyntaxError{number, "invalid UTF-8"};
      } else if (auto error = Line(number, line)) {
        fault = PoSyntaxError{number, *error};
      }
      return !fault;
    });
    if (fault) return *fault;
    // The last entry needs no blank line after it; if it is incomplete, the error names the last
    // line seen.
    if (auto error = Finish()) return PoSyntaxError{last, *error};
    return std::move(file_);
  }

 private:
  std::optional<std::string> Line(int number, std::string_view line) {
    std::string_view text = TrimBlanks(line);
    // A blank line closes the entry, so one between msgid and msgstr is an error.
    if (text.empty()) return Finish();
    if (text.front() == '#') return Comment(text);
    if (text.front() == '"') {
      if (last_ == Keyword::kNone) return "a continued string without msgctxt, msgid or msgstr before it";
      QuotedString piece = ReadQuoted(text);
      if (piece.error) return piece.error;
      Target() += piece.text;
      return std::nullopt;
    }
    if (StartsWithWord(text, "msgid_plural") || text.substr(0, 7) == "msgstr[") {
      return "plural entries are not allowed: the texts table holds one text per key";
    }
    if (StartsWithWord(text, "msgctxt")) return KeywordLine(number, Keyword::kContext, text.substr(7));
    if (StartsWithWord(text, "msgid")) return KeywordLine(number, Keyword::kId, text.substr(5));
    if (StartsWithWord(text, "msgstr")) return KeywordLine(number, Keyword::kStr, text.substr(6));
    return "syntax error: expected a comment, msgctxt, msgid, msgstr or a quoted string";
  }

  std::optional<std::string> Comment(std::string_view text) {
    if (text.substr(0, 2) == "#~") return "obsolete entries (#~) are not allowed; delete them";
    // A comment after a complete entry begins the next one.
    if (last_ == Keyword::kStr) {
      if (auto error = Finish()) return error;
    } else if (last_ != Keyword::kNone) {
      return "a comment inside an entry";
    }
    // Set after Finish, which clears it along with the old entry.
    open_ = true;
    auto rest = [&](size_t skip) {
      std::string_view body = text.substr(skip);
      if (!body.empty() && body.front() == ' ') body.remove_prefix(1);
      return std::string(body);
    };
    // A bare "#" has no second character and is kept as an empty translator comment, which WritePo
    // writes back as "#".
    char kind = text.size() > 1 ? text[1] : ' ';
    switch (kind) {
      case '.':
        entry_.extractedComments.push_back(rest(2));
        break;
      case ':':
        entry_.references.push_back(rest(2));
        break;
      case ',':
        for (std::string& flag : SplitFlags(text.substr(2))) entry_.flags.push_back(std::move(flag));
        break;
      case '|':
        entry_.previous.push_back(rest(2));
        break;
      default:
        entry_.translatorComments.push_back(rest(1));
        break;
    }
    return std::nullopt;
  }

  // Checks the order first: msgctxt opens an entry, msgid follows it or opens one itself, and
  // msgstr needs a msgid before it. Where the previous entry has its msgstr, a new msgctxt or
  // msgid closes it without a blank line between.
  std::optional<std::string> KeywordLine(int number, Keyword keyword, std::string_view rest) {
    switch (keyword) {
      case Keyword::kContext:
        if (last_ == Keyword::kStr) {
          if (auto error = Finish()) return error;
        } else if (last_ != Keyword::kNone) {
          return "msgctxt inside an entry";
        }
        entry_.line = number;
        break;
      case Keyword::kId:
        if (last_ == Keyword::kStr) {
          if (auto error = Finish()) return error;
        } else if (last_ == Keyword::kId) {
          return "msgid without msgstr before it";
        }
        // Still 0 only when no msgctxt came before; otherwise the entry keeps the line of its
        // msgctxt.
        if (entry_.line == 0) entry_.line = number;
        entry_.idLine = number;
        break;
      case Keyword::kStr:
        if (last_ != Keyword::kId) return "msgstr without msgid";
        entry_.strLine = number;
        break;
      case Keyword::kNone:
        break;
    }
    QuotedString piece = ReadQuoted(rest);
    if (piece.error) return piece.error;
    open_ = true;
    // Target picks the string by last_ and dereferences the context, so both must be set before it
    // is called.
    last_ = keyword;
    if (keyword == Keyword::kContext) entry_.context.emplace();
    Target() = std::move(piece.text);
    return std::nullopt;
  }

  std::string& Target() {
    switch (last_) {
      case Keyword::kContext:
        return *entry_.context;
      case Keyword::kId:
        return entry_.id;
      default:
        return entry_.str;
    }
  }

  // Ends the entry being read, if any.
  std::optional<std::string> Finish() {
    if (!open_) return std::nullopt;
    if (last_ == Keyword::kNone) {
      // Comments alone, with no entry after them, are kept as nothing.
      Reset();
      return std::nullopt;
    }
    if (last_ == Keyword::kContext) return "msgctxt without msgid";
    if (last_ == Keyword::kId) return "msgid without msgstr";
    // entry_ is moved from here and must be reset before it is used again.
    file_.entries.push_back(std::move(entry_));
    Reset();
    return std::nullopt;
  }

  void Reset() {
    entry_ = PoEntry();
    last_ = Keyword::kNone;
    open_ = false;
  }

  PoFile file_;
  PoEntry entry_;
  Keyword last_ = Keyword::kNone;
  bool open_ = false;
};

// "a\nb" gives the keyword with "" and then the lines "a\n" and "b"; "a\n" has its only break at
// the end and stays on the keyword's line.
void WriteString(std::string& out, std::string_view keyword, std::string_view text) {
  out += keyword;
  // One line unless a line break stands before the last character.
  size_t newline = text.find('\n');
  if (newline == std::string_view::npos || newline + 1 >= text.size()) {
    out += " \"" + EscapePoString(text) + "\"\n";
    return;
  }
  out += " \"\"\n";
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string_view::npos ? text.size() : end + 1;
    out += "\"" + EscapePoString(text.substr(start, end - start)) + "\"\n";
    start = end;
  }
}

}  // namespace

bool PoEntry::HasFlag(std::string_view flag) const {
  for (const std::string& f : flags) {
    if (f == flag) return true;
  }
  return false;
}

const PoEntry* PoFile::Header() const {
  if (entries.empty() || !entries.front().IsHeader()) return nullptr;
  return &entries.front();
}

// Splits at the first colon, so a value may hold colons itself. The name is compared with exact
// case and the first line that matches wins.
std::optional<std::string> PoFile::HeaderField(std::string_view name) const {
  const PoEntry* header = Header();
  if (!header) return std::nullopt;
  std::string_view text = header->str;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    size_t colon = line.find(':');
    if (colon != std::string_view::npos && TrimBlanks(line.substr(0, colon)) == name) {
      return std::string(TrimBlanks(line.substr(colon + 1)));
    }
    start = end + 1;
  }
  return std::nullopt;
}

std::variant<PoFile, PoSyntaxError> ParsePo(std::string_view bytes) {
  return Parser().Run(bytes);
}

std::string EscapePoString(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string WritePo(const PoFile& file) {
  std::string out;
  bool first = true;
  for (const PoEntry& entry : file.entries) {
    // The blank line goes before each entry but the first, so the text does not end with an empty
    // line.
    if (!first) out += "\n";
    first = false;
    for (const std::string& line : entry.translatorComments) out += line.empty() ? "#\n" : "# " + line + "\n";
    for (const std::string& line : entry.extractedComments) out += "#. " + line + "\n";
    for (const std::string& line : entry.references) out += "#: " + line + "\n";
    if (!entry.flags.empty()) {
      out += "#,";
      for (size_t i = 0; i < entry.flags.size(); ++i) out += (i ? ", " : " ") + entry.flags[i];
      out += "\n";
    }
    for (const std::string& line : entry.previous) out += "#| " + line + "\n";
    if (entry.context) WriteString(out, "msgctxt", *entry.context);
    WriteString(out, "msgid", entry.id);
    WriteString(out, "msgstr", entry.str);
  }
  return out;
}

}  // namespace dovra::texts
