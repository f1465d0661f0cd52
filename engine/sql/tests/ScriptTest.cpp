// The driver of the SQL behaviour scripts under scripts/. A script is a
// sequence of records separated by blank lines; "#" starts a comment line.
// A record is a header line, its input lines, a line "----" and the
// expected output lines:
//
//   tokens [param:NAME=INT ...] [emptyparams] [crlf]   each command's tokens:
//                            type 'text' line:column [word] [= value], ";" between
//   scan                     how each command of the text ends, and its token count
//   save [crlf]              the saved text of the first command (\r, \n spelt out)
//   rewrite [tokens]         the positional-parameter rewrite in «», or its tokens
//   expr [ci] [2vl] [partial] [filter]   the value (or the filter answer) of a tree
//   type                     the declared type and size of a tree
//                            (an input line "rows v1 v2 ..." runs the tree's
//                            aggregates over one group of those values)
//   parse [param:NAME=VALUE ...] [tokens:N] [rest]   the tree the expression parser
//                            builds from the input: (OPERATOR operand ...)
//                            with the operator's name without "do" (a node
//                            without operator by its class name), fields as
//                            table.field or field, constants as above
//                            (wide text N'...', parameters :NAME=value),
//                            variables @name or ?index; with rest, a second
//                            line "rest TOKEN" (or "rest none") where the
//                            parse stopped. VALUE is an integer, 'text',
//                            true, false or null; tokens:N keeps the first
//                            N tokens of the command (as a caller that hands
//                            on part of a command does).
//   eval [param:NAME=VALUE ...] [type]   the value (or the declared type and
//                            size) of each command of the input, parsed as a
//                            value expression
//   dates [names:es|names:fr]   a date format (first input line, verbatim)
//                            and one answer per further line: write DATE,
//                            read TEXT, size, tokens, calendar DATE; a
//                            failing line answers "error [CODE] message"
//
// Trees are written as (OPERATOR operand ...) with the operator's name
// without "do" (EQ, AND, LIKE, CUMSUM ...) or an SQL type name to make a
// constant of that type; atoms are NULL, TRUE, FALSE, numbers, 'ANSI text',
// N'wide text', #YYYY-MM-DD dates, #YYYY-MM-DDTHH:NN:SS date-times and $,
// a constant that an "each v1 v2 ..." input line sets before each
// evaluation (one output line each). BLOBs print as "blob" and their bytes.
// Any header may end in "error CODE"; the expected lines are then the
// message without its suffix, one per line of a message that wraps another.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/foundation/DVECollation.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEFormatSettings.h"
#include "engine/sql/DVEDateFormat.h"
#include "engine/sql/DVEExprFunctionNodes.h"
#include "engine/sql/DVEExprNodes.h"
#include "engine/sql/DVEExpression.h"
#include "engine/sql/DVELexer.h"
#include "engine/sql/DVESQLTypeNames.h"
#include "engine/sql/tests/support/TreeDump.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Encoding.h"

namespace dve {
namespace {

namespace fs = std::filesystem;

// Line is the number of the header line, which a failing test prints next to the script's name.
// The header is split at blanks, so the value of an option cannot contain one: param:A='x y' would
// become two words.
struct Record {
  int Line = 0;
  std::vector<std::string> Header;
  std::vector<std::string> Input;
  std::vector<std::string> Expected;

  // This finds whole words such as ci or crlf. Options that carry a value, like param: and
  // tokens:, are looked up by their prefix where they are used.
  bool Has(const std::string& option) const {
    for (const std::string& h : Header)
      if (h == option) return true;
    return false;
  }
};

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// The lines drive three states. Blank and comment lines are skipped between records alone; inside
// the input they are kept as they are, so the text under test may contain both. A blank line after
// the expected lines ends the record, so the expected output cannot contain an empty line. A file
// that cannot be opened gives no records, which the test reports.
std::vector<Record> ReadRecords(const fs::path& path) {
  std::ifstream in(path);
  std::vector<Record> records;
  std::string line;
  int number = 0;
  enum { kBetween, kInput, kExpected } state = kBetween;
  while (std::getline(in, line)) {
    ++number;
    if (state == kBetween) {
      if (line.empty() || line[0] == '#') continue;
      // The record is stored as soon as its header is read and then filled through records.back(),
      // so the last one needs no blank line after it.
      records.push_back({number, Words(line), {}, {}});
      state = kInput;
    } else if (state == kInput) {
      // Without this separator all the following lines, later headers included, would count as
      // input.
      if (line == "----")
        state = kExpected;
      else
        records.back().Input.push_back(line);
    } else if (line.empty()) {
      state = kBetween;
    } else {
      records.back().Expected.push_back(line);
    }
  }
  return records;
}

std::string Utf8(std::u16string_view s) {
  return platform::Utf16ToUtf8(s);
}

std::string ValueText(const TDVEVariant& v) {
  // The tests go from the special to the general. NULL comes first because it prints the same for
  // all types, and the final line catches the types that none of the tests claimed.
  if (v.IsNull()) return "NULL";
  const TDVEBaseFieldType t = v.DataType();
  if (t == bftLogical) return v.AsBoolean() ? "true" : "false";
  if (IsIntegerBaseFieldType(t)) return std::to_string(v.AsInt64());
  if (v.IsNumericDataType()) {
    char text[64];
    // Fifteen significant digits hide the noise of binary fractions, so 0.1 prints as 0.1, and %Lg
    // leaves out trailing zeros, so 2.50 prints as 2.5.
    std::snprintf(text, sizeof text, "%.15Lg", v.AsExtended());
    return text;
  }
  // A BLOB that also counts as text goes on to the quoted form below; just the others are shown
  // byte by byte. The bytes 65 and 10 print as "blob 41 0A".
  if (v.IsBlob() && !v.IsStringDataType()) {
    std::string hex = "blob";
    for (int32_t i = 0; i < v.DataSize(); ++i) {
      char byte[4];
      std::snprintf(byte, sizeof byte, " %02X", v.PData()[i]);
      hex += byte;
    }
    return hex;
  }
  // An apostrophe inside the text is printed once here, unlike in Quoted, which doubles it for the
  // token lines.
  if (v.IsStringDataType()) return "'" + Utf8(v.AsWideString()) + "'";
  if (v.IsDateTimeDataType()) {
    // Dates show no time and times no date, so the printed form also reveals which of the three
    // types the value has.
    const char16_t* format = t == bftDate ? u"yyyy-mm-dd" : t == bftTime ? u"hh:nn:ss.zzz" : u"yyyy-mm-dd hh:nn:ss.zzz";
    return "#" + Utf8(platform::FormatDateTime(format, v.AsTDateTime(), platform::TFormatSettings::Invariant()));
  }
  return Utf8(v.AsWideString());
}

// YYYY-MM-DD, optionally followed by HH:NN, :SS and .ZZZ.
platform::TDateTime ParseDate(const std::string& text) {
  int y = 0, m = 0, d = 0, h = 0, n = 0, s = 0, z = 0;
  // sscanf returns how many numbers it read. Year, month and day are required; parts of the time
  // that are absent stay 0, so "2024-03-05 10:20" reads five numbers and means 10:20:00.000. The
  // last number is a count of milliseconds, so .5 means 5 of them.
  if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d.%d", &y, &m, &d, &h, &n, &s, &z) < 3)
    throw std::runtime_error("bad date " + text);
  return platform::ComposeDateTime(platform::EncodeDate(y, m, d), platform::EncodeTime(h, n, s, z));
}

std::string Quoted(const std::u16string& text) {
  std::string out = "'";
  // The loop works on UTF-8 bytes. This is sound because no byte of a multi-byte character equals
  // an apostrophe. The text it's becomes 'it''s'.
  for (char c : Utf8(text)) {
    out += c;
    if (c == '\'') out += c;
  }
  return out + "'";
}

void PrintTokens(TDVELexer& lexer, std::vector<std::string>& out) {
  bool first = true;
  while (lexer.GetNextCommand()) {
    // The separator is written before each command except the first, so a text with one command
    // has no ";" line at all.
    if (!first) out.push_back(";");
    first = false;
    for (const TToken& t : lexer.CurrentCommand().Tokens) {
      std::string line = Utf8(DVETokenTypeNames[t.TokenType]) + " " + Quoted(t.Text) + " " + std::to_string(t.LineNum) +
                         ":" + std::to_string(t.ColumnNum);
      if (t.TokenType == tktReservedWord) line += " " + Utf8(DVEGetReservedWordText(t.ReservedWord));
      // ParamValue is set on a token whose value the lexer found in the parameter list; other
      // tokens end without the "=" part.
      if (t.ParamValue) line += " = " + ValueText(*t.ParamValue);
      out.push_back(line);
    }
  }
}

// ---- Trees ------------------------------------------------------------

struct SExpr {
  std::string Atom;  // empty for a list
  bool Quoted = false;
  bool Wide = false;
  std::vector<SExpr> Items;
};

class SExprReader {
 public:
  explicit SExprReader(const std::string& text) : FText(text) {}

  std::vector<SExpr> ReadAll() {
    std::vector<SExpr> all;
    while (SkipBlanks()) all.push_back(Read());
    return all;
  }

 private:
  // Blanks are the only separators. The result is false at the end of the text, so callers may
  // read FText[FPos] after a true one.
  bool SkipBlanks() {
    while (FPos < FText.size() && FText[FPos] == ' ') ++FPos;
    return FPos < FText.size();
  }

  // Reads one item from the current position and leaves FPos just behind it. Lists call it again
  // for their members, so nesting may be as deep as the stack allows. Malformed text throws, which
  // the test reports as a bad record.
  SExpr Read() {
    if (!SkipBlanks()) throw std::runtime_error("unexpected end of tree");
    SExpr e;
    const char c = FText[FPos];
    if (c == '(') {
      ++FPos;
      while (SkipBlanks() && FText[FPos] != ')') e.Items.push_back(Read());
      if (FPos >= FText.size()) throw std::runtime_error("missing )");
      ++FPos;
      return e;
    }
    if (c == ')') throw std::runtime_error("unexpected )");
    // An N opens a wide text only when an apostrophe follows it directly; otherwise NULL would be
    // taken for the start of one.
    if (c == '\'' || (c == 'N' && FPos + 1 < FText.size() && FText[FPos + 1] == '\'')) {
      e.Wide = c == 'N';
      FPos += e.Wide ? 2 : 1;
      e.Quoted = true;
      while (true) {
        if (FPos >= FText.size()) throw std::runtime_error("unterminated text");
        if (FText[FPos] == '\'') {
          // Two apostrophes stand for one inside the text and reading goes on; a single one closes
          // it. So 'a''b' gives a'b.
          if (FPos + 1 < FText.size() && FText[FPos + 1] == '\'') {
            e.Atom += '\'';
            FPos += 2;
            continue;
          }
          ++FPos;
          break;
        }
        e.Atom += FText[FPos++];
      }
      return e;
    }
    // The first character is neither a blank nor a parenthesis, as those were handled above, so at
    // least one character is taken and ReadAll cannot loop without progress.
    while (FPos < FText.size() && FText[FPos] != ' ' && FText[FPos] != '(' && FText[FPos] != ')')
      e.Atom += FText[FPos++];
    return e;
  }

  // The text is held by reference and must live as long as the reader. Callers may pass a
  // temporary string because ReadAll returns copies and the reader is not used afterwards.
  const std::string& FText;
  size_t FPos = 0;
};

// The options of an expr record that the nodes take when they are built. Three-valued logic is the
// default; the word 2vl in the header turns it off.
struct TreeFlags {
  bool CaseInsensitive = false;
  bool ThreeValued = true;
  bool PartialKey = false;
};

std::string Upper(std::string s) {
  // The cast keeps bytes above 127 from reaching toupper as negative numbers, for which its
  // behaviour is undefined.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::optional<TDVEDataOperator> OperatorNamed(const std::string& name) {
  // Both sides are put in upper case, so EQ becomes DOEQ and matches the identifier doEQ. The
  // position in the name table is the operator's value, so table and enum must have the same
  // order.
  const std::string wanted = "DO" + Upper(name);
  for (int i = 0; i < kDVEDataOperatorCount; ++i)
    if (Upper(Utf8(DVEDataOperatorIds[i])) == wanted) return static_cast<TDVEDataOperator>(i);
  return std::nullopt;
}

std::unique_ptr<TDVEExprNode> MakeConstant(const SExpr& e) {
  auto node = std::make_unique<TDVEExprNodeConst>(nullptr);
  TDVEVariant& v = *node->Value;
  // Quoted atoms are handled before all others, so '#1', 'TRUE' and '12' stay texts. Without the N
  // prefix the text is converted to ANSI, and characters outside that code page may not survive.
  if (e.Quoted) {
    if (e.Wide)
      v.SetAsWideString(platform::Utf8ToUtf16(e.Atom));
    else
      v.SetAsString(platform::WideToAnsi(platform::Utf8ToUtf16(e.Atom)));
  } else if (e.Atom[0] == '#') {
    // #YYYY-MM-DD is a date, #YYYY-MM-DDTHH:NN[:SS[.ZZZ]] a date-time.
    std::string text = e.Atom.substr(1);
    const size_t t = text.find('T');
    // ParseDate expects a blank before the time, so the T is replaced. For #2024-03-05T10:20 it is
    // at position 10 once the # is gone. If there is no T, the constant is a date and not a
    // date-time.
    if (t != std::string::npos) text[t] = ' ';
    const platform::TDateTime x = ParseDate(text);
    if (t == std::string::npos) {
      v.Clear(bftDate);
      v.SetAsTDate(x);
    } else {
      v.Clear(bftDateTime);
      v.SetAsTDateTime(x);
    }
  } else if (e.Atom == "NULL") {
  } else if (e.Atom == "TRUE" || e.Atom == "FALSE") {
    v.SetAsBoolean(e.Atom == "TRUE");
  } else if (e.Atom.find_first_of(".eE") != std::string::npos) {
    // A dot or an exponent makes the number a double, so 5.0 and 5e0 differ in type from 5. TRUE
    // and FALSE contain an E as well, which is why they have to be tested before this branch.
    v.SetAsDouble(std::stod(e.Atom));
  } else {
    // A whole number becomes 32-bit when it fits and 64-bit otherwise: 2147483647 is an integer,
    // 2147483648 an Int64. A word that is no number makes stoll throw, and the record is reported
    // as bad.
    const long long n = std::stoll(e.Atom);
    if (n >= INT32_MIN && n <= INT32_MAX)
      v.SetAsInteger(static_cast<int32_t>(n));
    else
      v.SetAsInt64(n);
  }
  return node;
}

TDVEDatePart DatePartNamed(const std::string& name) {
  static const char* const kNames[] = {"YEAR", "QUARTER", "MONTH",  "DAY",        "WEEK",
                                       "HOUR", "MINUTE",  "SECOND", "MILLISECOND"};
  // The index in kNames is cast to the enum, so the names must keep the order of TDVEDatePart.
  // They are compared with case, and an unknown word gives dpUNDEFINED instead of an error, so a
  // script can test that part too.
  for (int i = 0; i < 9; ++i)
    if (name == kNames[i]) return static_cast<TDVEDatePart>(i);
  return dpUNDEFINED;
}

// The function nodes: (DATEADD part n date), (DATEDIFF part start end),
// (CAST type value [size]), (TOBLOB HEX|MIME64 'text'), (TRIM LEADING|
// TRAILING|BOTH chars text), (TODATE|TOSTRING 'format' value), (CASE cond
// result ... [else]), (CASEOF operand when result ... [else]), (COALESCE
// ...), (ISNULLFUNCTION a [b]), (NULLIFFUNCTION a b), the text and date
// operators, and the aggregates (SUM x), (COUNTALL).
std::unique_ptr<TDVEExprNode> BuildFunction(const std::string& head, const std::string& word,
                                            std::vector<std::unique_ptr<TDVEExprNode>>& operands, const TreeFlags& f) {
  // Moves an operand out of the list, so each index may be taken once. An operand that was not
  // written arrives at the node as null, which is how optional ones such as the size of CAST are
  // left out.
  auto take = [&](size_t i) { return i < operands.size() ? std::move(operands[i]) : nullptr; };
  if (head == "DATEADD")
    return std::make_unique<TDVEExprNodeDateAddFunction>(nullptr, DatePartNamed(word), take(0), take(1));
  if (head == "DATEDIFF")
    return std::make_unique<TDVEExprNodeDateDiffFunction>(nullptr, DatePartNamed(word), take(0), take(1));
  if (head == "CAST")
    return std::make_unique<TDVEExprNodeCast>(nullptr, take(0), FindAdvancedTypeBySQLName(platform::Utf8ToUtf16(word)),
                                              take(1));
  // This node wants the text itself and not a child node, so the value is read out of the constant
  // operand. Without an operand at(0) throws. A word other than HEX means MIME64.
  if (head == "TOBLOB")
    return std::make_unique<TDVEExprNodeBLOBFunction>(nullptr, doTOBLOB,
                                                      platform::WideToAnsi(operands.at(0)->Value->AsWideString()),
                                                      word == "HEX" ? bvfHEX : bvfMIME64);
  if (head == "TRIM") {
    const TDVETrimType type = word == "LEADING" ? attLeading : word == "TRAILING" ? attTrailing : attBoth;
    return std::make_unique<TDVEExprNodeStringFunction>(nullptr, doTRIM, take(0), take(1), type, f.CaseInsensitive,
                                                        f.PartialKey);
  }
  if (head == "TODATE" || head == "TOSTRING")
    return std::make_unique<TDVEExprNodeDateFunction>(nullptr, head == "TODATE" ? doTODATE : doTOString, take(0),
                                                      platform::Utf8ToUtf16(word));
  if (head == "CASE" || head == "CASEOF") {
    const bool simple = head == "CASEOF";
    // The number of WHEN branches follows from the operand count. CASE c1 r1 c2 r2 e has 5
    // operands, 5 / 2 = 2 branches, and the odd one is the ELSE. In CASEOF x w1 r1 e the operand x
    // is taken off first: (4 - 1) / 2 = 1.
    const auto numWhen = static_cast<int32_t>((operands.size() - (simple ? 1 : 0)) / 2);
    return std::make_unique<TDVEExprNodeCase>(nullptr, simple, numWhen, std::move(operands));
  }
  if (head == "COALESCE") return std::make_unique<TDVEExprNodeCoalesceFunction>(nullptr, std::move(operands));
  const std::optional<TDVEDataOperator> op = OperatorNamed(head);
  // A null result tells Build to try the other node classes. No operand has been moved on the way
  // here or to the null of the default case, so Build still has them all.
  if (!op) return nullptr;
  switch (*op) {
    case doISNULLFUNCTION:
      return std::make_unique<TDVEExprNodeIsNullFunction>(nullptr, *op, take(0), take(1));
    case doNULLIFFUNCTION: {
      auto node = std::make_unique<TDVEExprNodeNullIfFunction>(nullptr, *op, take(0), take(1));
      return node;
    }
    case doCONCAT:
    case doUPPER:
    case doLOWER:
    case doLTRIM:
    case doRTRIM:
    case doLENGTH:
    case doPOS:
    case doSUBString:
    case doASCII:
    case doCHR:
    case doREPEAT:
    case doREPLACE: {
      auto node = std::make_unique<TDVEExprNodeStringFunction>(nullptr, *op, take(0), take(1), attBoth,
                                                               f.CaseInsensitive, f.PartialKey);
      // The constructor accepts two operands; the third and later ones, as REPLACE needs, are
      // added afterwards in their written order.
      for (size_t i = 2; i < operands.size(); ++i) node->AddChild(std::move(operands[i]));
      return node;
    }
    case doSUM:
    case doAVG:
    case doMIN:
    case doMAX:
    case doCOUNT:
    case doCOUNTALL:
    case doGROUP_CONCAT:
    case doSTDDEV:
      // Two operands are all the constructor takes, so a surplus is refused here instead of being
      // dropped silently.
      if (operands.size() > 2) throw std::runtime_error("too many operands for " + head);
      return std::make_unique<TDVEExprNodeAggregated>(nullptr, *op, false, take(0), take(1), false);
    default:
      // The range covers the date operators between doSYSDATE and doMSECOND by their order in the
      // enum. Three more lie outside it and are named one by one, so a new date operator has to
      // fall inside the range or be added here.
      if ((*op >= doSYSDATE && *op <= doMSECOND) || *op == doDAYOFYEAR || *op == doISOWEEK || *op == doWEEK)
        return std::make_unique<TDVEExprNodeDateFunction>(nullptr, *op, take(0), u"");
      return nullptr;
  }
}

// Turns a written tree into nodes from the leaves up. On the way, slot receives the address of the
// constant made for $; with several $ the one built last wins. The address stays valid when the
// node is moved into its parent, because the move passes on the pointer and not the object, but it
// must not be used after the root is gone.
std::unique_ptr<TDVEExprNode> Build(const SExpr& e, const TreeFlags& f, TDVEExprNode*& slot) {
  if (e.Items.empty()) {
    if (e.Atom.empty() && !e.Quoted) throw std::runtime_error("empty list");
    SExpr null;
    null.Atom = "NULL";
    // The $ starts as NULL and keeps that until a rows or each line assigns a value.
    auto node = MakeConstant(e.Atom == "$" && !e.Quoted ? null : e);
    if (e.Atom == "$" && !e.Quoted) slot = node.get();
    return node;
  }
  const std::string& head = e.Items[0].Atom;
  // Heads that take a word before their operands.
  std::string word;
  size_t first = 1;
  if (head == "DATEADD" || head == "DATEDIFF" || head == "CAST" || head == "TOBLOB" || head == "TRIM" ||
      head == "TODATE" || head == "TOSTRING") {
    // The word of these heads is not an operand: DAY in (DATEADD DAY 1 #2024-01-31) names a date
    // part, and building it as a constant would fail. It is kept as text, and the operands start
    // one place later.
    if (e.Items.size() < 2) throw std::runtime_error(head + " without its word");
    word = e.Items[1].Atom;
    first = 2;
  }
  std::vector<std::unique_ptr<TDVEExprNode>> operands;
  for (size_t i = first; i < e.Items.size(); ++i) operands.push_back(Build(e.Items[i], f, slot));
  // The function nodes are tried first. If none fits, the operands are still untouched and serve
  // the comparisons, boolean and arithmetic nodes below.
  if (std::unique_ptr<TDVEExprNode> node = BuildFunction(head, word, operands, f)) return node;
  if (const std::optional<TDVEDataOperator> op = OperatorNamed(head)) {
    switch (*op) {
      case doEQ:
      case doNE:
      case doGT:
      case doLT:
      case doGE:
      case doLE:
      case doISNULL:
      case doISNOTNULL:
        // ISNULL and ISNOTNULL are written with one operand. The resize adds a null pointer as the
        // second, so that both can be moved out without a check.
        operands.resize(2);
        return std::make_unique<TDVEExprNodeComparison>(
            nullptr, *op, std::move(operands[0]), std::move(operands[1]),
            TDVECompareOptions{
                .TrueFalseNullLogic = f.ThreeValued, .CaseInsensitive = f.CaseInsensitive, .PartialKey = f.PartialKey});
      case doNOT:
      case doAND:
      case doOR:
      case doIN:
      case doNOTIN:
      case doBETWEEN:
      case doNOTBETWEEN:
      case doLIKE:
      case doNOTLIKE: {
        auto node = std::make_unique<TDVEExprNodeBoolean>(nullptr, *op, f.CaseInsensitive, f.PartialKey);
        for (auto& o : operands) node->AddChild(std::move(o));
        return node;
      }
      // All operators without a case of their own end up here, so one that needs another node
      // class must get a case above.
      default: {
        auto node = std::make_unique<TDVEExprNodeArithmetic>(nullptr, *op, f.CaseInsensitive, f.PartialKey);
        for (auto& o : operands) node->AddChild(std::move(o));
        return node;
      }
    }
  }
  // The head is no operator, so it must be the SQL name of a type. Its single operand is cast in
  // place and returned without a node around it: (SMALLINT 5) is just the constant 5 with another
  // type.
  const TDVEBaseFieldType type = SqlNameToBaseFieldType(head);
  if (type == bftUnknown || operands.size() != 1) throw std::runtime_error("unknown operator or type " + head);
  operands[0]->Value->Cast(type);
  return std::move(operands[0]);
}

// ---- Dates ------------------------------------------------------------

platform::TFormatSettings NamesOf(const Record& r) {
  platform::TFormatSettings s;
  // Month and day names are fixed here, so the results do not depend on the language of the
  // machine. The lists of days start with Sunday. Some short names carry a dot and some do not,
  // and their lengths vary, as in mars and sept., which a reader of dates has to cope with.
  if (r.Has("names:es")) {
    s.LongMonthNames = {u"enero", u"febrero", u"marzo",      u"abril",   u"mayo",      u"junio",
                        u"julio", u"agosto",  u"septiembre", u"octubre", u"noviembre", u"diciembre"};
    s.ShortMonthNames = {u"ene.", u"feb.", u"mar.",  u"abr.", u"may.", u"jun.",
                         u"jul.", u"ago.", u"sept.", u"oct.", u"nov.", u"dic."};
    s.LongDayNames = {u"domingo", u"lunes", u"martes", u"mi\u00e9rcoles", u"jueves", u"viernes", u"s\u00e1bado"};
    s.ShortDayNames = {u"dom.", u"lun.", u"mar.", u"mi\u00e9.", u"jue.", u"vie.", u"s\u00e1b."};
  } else if (r.Has("names:fr")) {
    s.LongMonthNames = {u"janvier", u"f\u00e9vrier", u"mars",      u"avril",   u"mai",      u"juin",
                        u"juillet", u"ao\u00fbt",    u"septembre", u"octobre", u"novembre", u"d\u00e9cembre"};
    s.ShortMonthNames = {u"janv.", u"f\u00e9vr.", u"mars",  u"avr.", u"mai",  u"juin",
                         u"juil.", u"ao\u00fbt",  u"sept.", u"oct.", u"nov.", u"d\u00e9c."};
    s.LongDayNames = {u"dimanche", u"lundi", u"mardi", u"mercredi", u"jeudi", u"vendredi", u"samedi"};
    s.ShortDayNames = {u"dim.", u"lun.", u"mar.", u"mer.", u"jeu.", u"ven.", u"sam."};
  }
  return s;
}

std::string DateText(platform::TDateTime value) {
  return Utf8(platform::FormatDateTime(u"yyyy-mm-dd hh:nn:ss.zzz", value, platform::TFormatSettings::Invariant()));
}

void RunDateLine(const TDateFormater& formater, const std::string& line, std::vector<std::string>& out) {
  // The line is cut at the first blank, so the argument keeps its own blanks, as in "read 5 mayo
  // 2024". A line without a blank, such as size, has an empty argument.
  const size_t blank = line.find(' ');
  const std::string op = line.substr(0, blank);
  const std::string arg = blank == std::string::npos ? "" : line.substr(blank + 1);
  if (op == "write") {
    // The two quotation marks, written as UTF-8 bytes, make blanks at the ends of the result
    // visible.
    out.push_back("\xC2\xAB" + Utf8(formater.TOString(ParseDate(arg))) + "\xC2\xBB");
  } else if (op == "read") {
    out.push_back(DateText(formater.ToDate(platform::Utf8ToUtf16(arg))));
  } else if (op == "size") {
    out.push_back(std::to_string(formater.GetStringMaxSize()));
  } else if (op == "tokens") {
    std::istringstream list(Utf8(formater.DebugGetTokenList()));
    // The list has CRLF line ends. getline removes the LF, and the CR is cut off here so that the
    // lines compare equal to those of the script.
    for (std::string l; std::getline(list, l);) out.push_back(l.substr(0, l.size() - (l.ends_with('\r') ? 1 : 0)));
  } else if (op == "calendar") {
    const platform::TDateTime x = ParseDate(arg);
    uint16_t y, w, d;
    DVEDecodeDateWeek(x, y, w, d);
    out.push_back("doy " + std::to_string(DVEDayOfTheYear(x)) + " dow " + std::to_string(DVEDayOfTheWeek(x)) + "/" +
                  std::to_string(DVEDayOfWeek(x)) + " iso " + std::to_string(y) + "-" + std::to_string(w) + "-" +
                  std::to_string(d) + " week " + std::to_string(DVEWeekFromFirstDay(x)));
  } else {
    throw std::runtime_error("unknown date line " + line);
  }
}

std::vector<std::string> RunDates(const Record& r) {
  if (r.Input.empty()) throw std::runtime_error("no format");
  // The names are in force as long as this object lives. It is declared before the formater, so it
  // is there when the format is read and is destroyed after it.
  const TDVEFormatSettingsScope names(NamesOf(r));
  // This stands outside the try block, so a format that is refused ends the whole record and is
  // matched against an error CODE in its header, not against a line of output.
  const TDateFormater formater(platform::Utf8ToUtf16(r.Input[0]));
  std::vector<std::string> out;
  for (size_t i = 1; i < r.Input.size(); ++i) {
    try {
      RunDateLine(formater, r.Input[i], out);
    } catch (const EDVEException& e) {
      std::string message = e.what();
      // The message ends in a suffix with the native code, which is cut off because the code is
      // already printed in front. A line with an unknown word throws a plain runtime_error, which
      // is not caught here and makes the record a bad one.
      message.resize(message.size() - Utf8(DVENativeErrorSuffix(e.NativeError)).size());
      out.push_back("error " + std::to_string(e.NativeError) + " " + message);
    } catch (const platform::Exception& e) {
      out.push_back("error " + std::string(e.what()));
    }
  }
  return out;
}

// ---- Records ------------------------------------------------------------

std::string JoinedInput(const Record& r, bool crlf) {
  std::string text;
  for (size_t i = 0; i < r.Input.size(); ++i) {
    // Line ends go between the lines and not behind the last one, so the text under test stops
    // right after its last character.
    if (i > 0) text += crlf ? "\r\n" : "\n";
    text += r.Input[i];
  }
  return text;
}

std::string Escaped(const std::u16string& text) {
  std::string out;
  for (char c : Utf8(text)) {
    if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

// param:NAME=VALUE options of a header: an integer, 'text', true, false or null.
std::unique_ptr<TDVESQLParams> HeaderParams(const Record& r) {
  // The pointer stays null unless the header has a param: or emptyparams option. This lets a
  // script tell a lexer without a parameter list from one whose list is empty.
  std::unique_ptr<TDVESQLParams> params;
  for (const std::string& h : r.Header) {
    if (h == "emptyparams" && !params) params = std::make_unique<TDVESQLParams>();
    if (h.rfind("param:", 0) != 0) continue;
    if (!params) params = std::make_unique<TDVESQLParams>();
    const size_t eq = h.find('=');
    TDVESQLParam* p = params->AddCreated();
    // In param:A=5 the equals sign is at 7, so the name has 7 - 6 = 1 character from position 6
    // on, and the value is what follows the sign.
    p->SetName(platform::Utf8ToUtf16(h.substr(6, eq - 6)));
    const std::string value = h.substr(eq + 1);
    if (value == "true" || value == "false")
      p->SetAsBoolean(value == "true");
    else if (value == "null")
      p->SetNull();
    else if (!value.empty() && value[0] == '\'')
      p->SetAsWideString(platform::Utf8ToUtf16(value.substr(1, value.size() - 2)));
    else
      p->SetAsInteger(std::stoi(value));
  }
  return params;
}

// The names are indexed by TDVECommandEnd and must keep its order.
constexpr const char* kCommandEndNames[] = {"ceSemicolon", "ceEndOfText",     "ceInString",        "ceInName",
                                            "ceInComment", "ceInParenthesis", "ceExtraParenthesis"};

// Runs the record by the first word of its header and returns the lines to compare. It throws for
// an unknown kind and lets engine errors through, because the caller decides whether one was
// expected.
std::vector<std::string> RunRecord(const Record& r) {
  std::vector<std::string> out;
  const std::string& kind = r.Header[0];
  const std::u16string text = platform::Utf8ToUtf16(JoinedInput(r, r.Has("crlf")));
  if (kind == "tokens") {
    const std::unique_ptr<TDVESQLParams> params = HeaderParams(r);
    TDVELexer lexer(text, params.get());
    PrintTokens(lexer, out);
  } else if (kind == "parse") {
    const std::unique_ptr<TDVESQLParams> params = HeaderParams(r);
    TDVELexer lexer(text, params.get());
    lexer.GetNextCommand();
    // The command is shortened before the parser sees it, so with tokens:3 the parser meets the
    // end of the command after three tokens even if the text goes on.
    for (const std::string& h : r.Header)
      if (h.rfind("tokens:", 0) == 0) lexer.SetNumTokensInCurrentCommand(std::stoi(h.substr(7)));
    TDVEExpression expr(nullptr, params.get());
    expr.ParseForBooleanExpression(lexer);
    out.push_back(testing::DumpTree(expr.RootExprNode()));
    if (r.Has("rest")) {
      // The parser leaves its first unused token current in the lexer, so this shows where the
      // expression ended.
      TToken t;
      out.push_back(lexer.GetCurrentToken(t) ? "rest " + Utf8(t.Text) : "rest none");
    }
  } else if (kind == "eval") {
    const std::unique_ptr<TDVESQLParams> params = HeaderParams(r);
    TDVELexer lexer(text, params.get());
    while (lexer.GetNextCommand()) {
      TDVEExpression expr(nullptr, params.get());
      expr.ParseForValueExpression(lexer);
      if (r.Has("type"))
        out.push_back(AdvancedFieldTypeToSqlName(expr.GetDataType()) + " " + std::to_string(expr.GetDataSize()));
      else
        out.push_back(ValueText(*expr.GetValue(true)));
    }
  } else if (kind == "scan") {
    TDVELexer lexer(text, nullptr);
    TDVECommandEnd how;
    // The loop continues only after a semicolon. The last command is reported together with the
    // reason it ended, such as an open string or comment, and a stretch without tokens counts 0.
    do {
      const bool has = lexer.ScanNextCommand(how);
      out.push_back(std::string(kCommandEndNames[how]) + " " +
                    std::to_string(has ? lexer.CurrentCommand().NumTokens : 0));
    } while (how == ceSemicolon);
  } else if (kind == "save") {
    TDVELexer lexer(text, nullptr);
    // Saving has to begin before the command is scanned, as the text is collected while the lexer
    // moves on.
    lexer.StartSaveScript();
    lexer.GetNextCommand();
    out.push_back(Escaped(lexer.StopSaveScript(true)));
  } else if (kind == "rewrite") {
    std::u16string result;
    ConvertPositionalParamsToNamed(text, result);
    if (r.Has("tokens")) {
      TDVELexer lexer(result, nullptr);
      PrintTokens(lexer, out);
    } else {
      out.push_back("\xC2\xAB" + Utf8(result) + "\xC2\xBB");
    }
  } else if (kind == "expr" || kind == "type") {
    if (r.Input.empty()) throw std::runtime_error("no tree");
    TreeFlags f{.CaseInsensitive = r.Has("ci"), .ThreeValued = !r.Has("2vl"), .PartialKey = r.Has("partial")};
    TDVEExprNode* slot = nullptr;
    std::unique_ptr<TDVEExprNode> root = Build(SExprReader(r.Input[0]).ReadAll().at(0), f, slot);
    // Evaluates the tree as it stands at the moment of the call, so the loops below change $ or
    // feed rows first and then ask again.
    auto answer = [&] {
      if (kind == "type")
        return AdvancedFieldTypeToSqlName(root->GetDataType()) + " " + std::to_string(root->GetDataSize());
      if (r.Has("filter")) return std::string(root->GetBooleanValue() ? "pass" : "fail");
      return ValueText(root->GetDataValue());
    };
    const bool rows = r.Input.size() > 1 && r.Input[1].rfind("rows", 0) == 0;
    if (rows) {
      // One group per "rows" line: Init, the values as rows (set into $ when
      // the tree has one), the result.
      for (size_t line = 1; line < r.Input.size(); ++line) {
        // Init clears what the aggregates collected, so a second rows line starts a new group and
        // does not add to the previous one.
        root->Init();
        // The word rows is 4 characters long. When nothing follows it the list is empty, no row is
        // fed, and the answer is that of an aggregate over an empty group.
        for (const SExpr& v : SExprReader(r.Input[line].substr(4)).ReadAll()) {
          TDVEExprNode* unused = nullptr;
          const std::unique_ptr<TDVEExprNode> value = Build(v, f, unused);
          if (slot) slot->Value->Assign(value->Value.get(), true, false);
          // Each value counts as one row even if the tree has no $, as with (COUNTALL), which then
          // just counts the values.
          root->Accumulate(1);
        }
        out.push_back(answer());
      }
    } else if (r.Input.size() > 1 && r.Input[1].rfind("each ", 0) == 0) {
      if (!slot) throw std::runtime_error("each without $");
      for (const SExpr& v : SExprReader(r.Input[1].substr(5)).ReadAll()) {
        TDVEExprNode* unused = nullptr;
        const std::unique_ptr<TDVEExprNode> value = Build(v, f, unused);
        // The value is copied into the existing constant, so the tree is built once and evaluated
        // for every value in turn.
        slot->Value->Assign(value->Value.get(), true, false);
        out.push_back(answer());
      }
    } else {
      out.push_back(answer());
    }
  } else if (kind == "dates") {
    out = RunDates(r);
  } else {
    throw std::runtime_error("unknown record " + kind);
  }
  return out;
}

std::optional<int32_t> ExpectedError(const Record& r) {
  // The loop stops one short of the last word, so the word after error always exists. A header
  // that ends in a bare error counts as expecting none.
  for (size_t i = 0; i + 1 < r.Header.size(); ++i)
    if (r.Header[i] == "error") return std::stoi(r.Header[i + 1]);
  return std::nullopt;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& l : lines) all += "  " + l + "\n";
  return all;
}

class SqlScript : public ::testing::TestWithParam<std::string> {
 protected:
  // Comparisons of text depend on the collation, so a fixed locale keeps the results the same on
  // all machines.
  void SetUp() override { DVESetCollationLocale("en_US"); }
};

TEST_P(SqlScript, Runs) {
  const fs::path path = fs::path(DOVRA_SQL_SCRIPTS_DIR) / GetParam();
  const std::vector<Record> records = ReadRecords(path);
  // A script that is empty or cannot be read would otherwise pass without testing anything.
  ASSERT_FALSE(records.empty()) << path;
  for (const Record& r : records) {
    SCOPED_TRACE(GetParam() + ":" + std::to_string(r.Line));
    std::vector<std::string> actual;
    const std::optional<int32_t> code = ExpectedError(r);
    try {
      actual = RunRecord(r);
      // The failure does not leave the test: the output is still compared below, and the records
      // after this one still run.
      if (code) ADD_FAILURE() << "expected error " << *code << ", got:\n" << Lines(actual);
    } catch (const EDVEException& e) {
      std::string message = e.what();
      const std::string suffix = platform::Utf16ToUtf8(DVENativeErrorSuffix(e.NativeError));
      if (message.size() >= suffix.size() &&
          message.compare(message.size() - suffix.size(), suffix.size(), suffix) == 0)
        message.resize(message.size() - suffix.size());
      // With another code than expected, or with none expected, actual stays empty, so the
      // comparison below also prints the expected lines. If the code is right, the message is
      // split for comparison.
      if (!code || *code != e.NativeError) {
        ADD_FAILURE() << "error " << e.NativeError << ": " << e.what();
      } else {
        // A message that wraps another one is compared line by line.
        actual.clear();
        // Splits at CRLF. For "ab\r\nc" the first round finds 2, stores ab and goes on from 4; the
        // second finds no break, stores c and stops. A message without a break gives one line.
        for (size_t from = 0;;) {
          const size_t at = message.find("\r\n", from);
          actual.push_back(message.substr(from, at - from));
          if (at == std::string::npos) break;
          from = at + 2;
        }
      }
    } catch (const std::exception& e) {
      ADD_FAILURE() << "bad record or unexpected failure: " << e.what();
      // There is no output worth comparing, so the record is left after one failure and the next
      // one starts.
      continue;
    }
    EXPECT_EQ(actual, r.Expected) << "got:\n" << Lines(actual) << "expected:\n" << Lines(r.Expected);
  }
}

std::vector<std::string> ScriptNames() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(DOVRA_SQL_SCRIPTS_DIR))
    if (entry.path().extension() == ".test") names.push_back(entry.path().filename().string());
  // A directory is listed in no defined order, so sorting keeps the order of the tests stable
  // between runs and machines.
  std::sort(names.begin(), names.end());
  return names;
}

INSTANTIATE_TEST_SUITE_P(Scripts, SqlScript, ::testing::ValuesIn(ScriptNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           // Test names may contain letters, digits and underscores only, so other
                           // characters of the file name are replaced. Two scripts that then have
                           // the same name, such as a-b and a_b, would collide.
                           std::string name = fs::path(info.param).stem().string();
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
}  // namespace dve
