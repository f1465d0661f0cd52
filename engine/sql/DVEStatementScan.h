// The one pass a statement runner makes over the next statement of its
// input, with the engine's own command scan: where the statement ends (a
// statement that begins with CREATE FUNCTION / PROCEDURE, BEGIN or IF ends
// at the first ";" after which every BEGIN and CASE has met its END, and for
// CREATE after its body's BEGIN; others at their first ";", also one after
// an unmatched ")"), whether it holds a token, whether it gives rows, and
// its shape: the text with the literals whose value alone differs between
// runs made parameters, so that statements of one shape are parsed once and
// re-run with their own values.
//
// An INSERT of one VALUES list has a shape: each item of the list that is a
// literal, signed or not, becomes a parameter; an empty text ('' is NULL)
// stays a literal. So have an UPDATE, a DELETE and a SELECT: each whole
// number that stands alone on the right of a comparison with a column name
// ("a = 5", "a >= 10", SET's "b = 7"), followed by the command's end, ")",
// ",", AND, OR or WHERE, becomes a parameter. A statement with a query (in
// a SELECT a second one), parameters or LASTAUTOINC has none. The parameter of a literal is typed as the parse
// types the literal: a whole number a 64-bit integer, a number with a point
// or an exponent a double, a text a text. Such a statement opens its table
// anew on every run and keeps nothing of a run but its parse (an INSERT also
// its closed table component); a SELECT's run holds its tables until its
// result is closed, as the statement written out does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dve {

class TDVEVariant;

struct TDVEStatementLiteral {
  enum TKind : char16_t { lkInteger = u'I', lkFloat = u'F', lkText = u'S' };
  TKind Kind = lkInteger;
  std::u16string Text;  // as the lexer read it (a text without its quotes)
  // The name of its parameter in the shape ("I1", "S2", ...).
  std::u16string ParamName;
  // The value the parse gives the literal (whatever value held before).
  void ValueTo(TDVEVariant& value) const;
};

struct TDVEStatementScan {
  size_t Length = 0;      // up to and with the ";" that ends it
  bool Complete = false;  // false: the text ended before the statement did
  bool HoldsToken = false;
  bool IsQuery = false;  // begins with SELECT, GET or "("
  // Empty when the statement has no shape (or no literal to make a
  // parameter).
  std::u16string Shape;
  std::vector<TDVEStatementLiteral> Literals;
};

// Scans the statement at the start of text; the text is read where it lies.
void DVEScanStatement(std::u16string_view text, TDVEStatementScan& scan);

class TDVELexer;

// The same scan for one statement after another: its lexer and lists keep
// their room from one statement to the next.
class TDVEStatementScanner {
 public:
  TDVEStatementScanner();
  ~TDVEStatementScanner();
  TDVEStatementScanner(const TDVEStatementScanner&) = delete;
  TDVEStatementScanner& operator=(const TDVEStatementScanner&) = delete;
  // As DVEScanStatement; scan's own lists keep their room too.
  void Scan(std::u16string_view text, TDVEStatementScan& scan);

 private:
  std::unique_ptr<TDVELexer> FLexer;
  std::vector<int32_t> FAt;
  std::vector<TDVEStatementLiteral::TKind> FKinds;
};

}  // namespace dve
