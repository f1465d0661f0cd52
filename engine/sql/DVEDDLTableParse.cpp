// The parsers of the table definition base: the column list with its types
// and options, the table PRIMARY KEY and FOREIGN KEY elements and the table
// comment.
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "engine/components/DVEDefinitionLists.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/sql/DVEDDLTable.h"
#include "engine/sql/DVEExpression.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"

namespace dve {

namespace {

// The %s, %d, %d places take the text, line and column of the offending token. Several clauses
// share these texts under different codes, so the code tells which clause failed.
constexpr std::u16string_view kSymbolExpectedAfterOption =
    u"')' or ',' symbol expected, but '%s' found at line %d, column %d";
constexpr std::u16string_view kLeftParenExpected = u"'(' symbol expected, but '%s' found at line %d, column %d";
constexpr std::u16string_view kIntegerExpected = u"Integer expected, but '%s' found at line %d, column %d";
constexpr std::u16string_view kSizeExpected = u"Error - size expected, but '%s' found at line %d, column %d";
constexpr std::u16string_view kNullExpected = u"'NULL' expected (for NOT NULL), but '%s' found at line %d, column %d";

// Reserved words pass too, so a word of the grammar can also serve as a column name.
bool IsNameOrWord(const TToken& t) {
  return kDVENameOrReservedTokens.Contains(t.TokenType);
}

// Both parts are tested, so a name token is not mistaken for a keyword, whatever its ReservedWord
// field holds.
bool IsWord(const TToken& t, TReservedWord word) {
  return t.TokenType == tktReservedWord && t.ReservedWord == word;
}

bool IsLeftParen(const TToken& t) {
  return t.TokenType == tktLeftParenthesis;
}

bool IsRightParen(const TToken& t) {
  return t.TokenType == tktRightParenthesis;
}

bool IsComma(const TToken& t) {
  return t.TokenType == tktComma;
}

// The row of the SQL type table for a name, first match; nil for none.
const TSQLFieldType* FindSQLType(std::u16string_view name) {
  // Upper-casing the argument makes type names case-insensitive; the table's own names must
  // therefore be in upper case. The size test comes first because std::equal reads as many
  // characters of upper as the row name has.
  const std::u16string upper = platform::UpperCaseWide(name);
  for (const TSQLFieldType& row : DVESQLFieldTypes) {
    const std::string_view rowName = row.SqlName;
    if (rowName.size() == upper.size() && std::equal(rowName.begin(), rowName.end(), upper.begin())) return &row;
  }
  return nullptr;
}

// These are the types for which ParseFieldType demands a size in parentheses; the others are taken
// without one.
bool IsSizedType(TDVEAdvancedFieldType t) {
  return t == aftChar || t == aftString || t == aftWideChar || t == aftWideString || t == aftBytes || t == aftVarBytes;
}

// The autoincrement type for a width given inside AUTOINC( ... ); aftUnknown
// for a type that is no integer type.
TDVEAdvancedFieldType AutoincTypeOfWidth(TDVEAdvancedFieldType width) {
  // A type that is already an autoincrement type maps to itself, so it too can be named inside the
  // parentheses.
  switch (width) {
    case aftShortint:
      return aftAutoIncShortint;
    case aftSmallint:
      return aftAutoIncSmallint;
    case aftInteger:
      return aftAutoInc;
    case aftLargeint:
      return aftAutoIncLargeint;
    case aftByte:
      return aftAutoIncByte;
    case aftWord:
      return aftAutoIncWord;
    case aftCardinal:
      return aftAutoIncCardinal;
    default:
      return IsAutoIncAdvancedFieldType(width) ? width : aftUnknown;
  }
}

}  // namespace

// ---- Token steps ----

void TDVEDDLTableManipulation::GoBackTo(int32_t tokenNo) {
  // Both constraint parsers look ahead past CONSTRAINT and a name before they know what the
  // element is. This undoes the look-ahead so that the next parser starts at the element's first
  // word.
  LLex->SetCurrentTokenNo(tokenNo, Token);
  ReadCurrentToken();
}

// Called with the last token of an option still current. It checks only the kind of the following
// token; whether a word is a valid option is decided by the next pass of ParseColumnOptions. The
// end of the command is accepted.
void TDVEDDLTableManipulation::CheckAdvance() {
  NextToken();
  if (AtEndOfCommand()) return;
  if (!IsNameOrWord(Token) && !IsRightParen(Token) && !IsComma(Token)) RaiseAtToken(30229, kSymbolExpectedAfterOption);
}

void TDVEDDLTableManipulation::CheckEnd() const {
  CheckEndOfCommand(30246);
}

// The integer stays the current token on return, so callers must advance themselves, and a range
// error they raise names the number.
int64_t TDVEDDLTableManipulation::ReadIntegerValue() {
  ExpectNextToken({}, 30292, kIntegerExpected);
  std::u16string text;
  // The lexer gives a sign its own token; "INCREMENT -1" is written so.
  if (IsSymbol(Token, u"-")) {
    text = u"-";
    ExpectNextToken({}, 30292, kIntegerExpected);
  }
  if (Token.TokenType != tktInt) RaiseAtToken(30292, kIntegerExpected);
  // The sign is joined to the digits before conversion, so the range is checked on the signed
  // value: -9223372036854775808 fits 64 bits, although its digits alone would not. An integer
  // token that does not fit raises 30291, any other token 30292.
  text += Token.Text;
  int64_t value = 0;
  if (!platform::TryStrToInt64(text, value)) RaiseAtToken(30291, kIntegerExpected);
  return value;
}

// ---- The column list ----

void TDVEDDLTableManipulation::ParseColumnList() {
  // With bLeftParethesis set, the caller has already consumed the parenthesis and the current
  // token is the first element.
  if (!bLeftParethesis && !IsLeftParen(Token)) RaiseTokenExpected(30226, u"(");
  bool first = true;
  // Each element parser leaves the token after its element current, so every pass starts at "," or
  // ")". For (a INTEGER, b INTEGER) the first pass steps over "(" and reads a, the second steps
  // over "," and reads b, and the third sees ")" and leaves with the token after it current.
  while (ReadCurrentToken()) {
    if (IsRightParen(Token)) {
      NextToken();
      return;
    }
    // Between elements only "," may stand (the list's "(" before the first).
    if (!(first && bLeftParethesis)) {
      if (!(first ? IsLeftParen(Token) : IsComma(Token))) RaiseAtToken(30229, kSymbolExpectedAfterOption);
      NextToken();
    }
    first = false;
    // This also rejects "()" and a comma directly before the closing parenthesis, since ")" then
    // stands where an element should start.
    if (!IsNameOrWord(Token)) RaiseAtToken(30227, kDVEFieldNameExpected);
    // Constraints are tried first because a column name may be any word. An element starting with
    // CONSTRAINT that turns out to be neither key is rewound and read as a column of that name.
    if (ParsePrimaryKeyConstraint() || ParseForeignKeyConstraint()) continue;
    ParseColumn();
  }
}

void TDVEDDLTableManipulation::ParseColumn() {
  // The definition joins the list before its type is known, so the columns keep the order of the
  // statement.
  TSQLFieldDef& def = *SQLFieldDefs.AddCreated();
  def.FieldName = Token.Text;
  NextToken();
  if (Token.TokenType != tktString && Token.TokenType != tktBracketedString && Token.TokenType != tktBackQuotedString &&
      Token.TokenType != tktReservedWord)
    RaiseAtToken(30228, u"Field type expected, but '%s' found at line %d, column %d");
  // The type must be read before the options, because DEFAULT, MINVALUE and MAXVALUE convert their
  // values to it.
  ParseFieldType(def);
  ParseColumnOptions(def);
}

void TDVEDDLTableManipulation::ParseFieldType(TSQLFieldDef& def) {
  // GUID becomes a character column with a fixed length of 38. It takes no size: a parenthesis
  // after it is rejected by ParseColumnOptions.
  if (platform::UpperCaseWide(Token.Text) == u"GUID") {
    def.newFieldType = true;
    def.FieldType = aftChar;
    def.newLength = true;
    def.Length = 38;
    NextToken();
    return;
  }
  // Handled before the table lookup because the type depends on the precision and scale that
  // follow, not on the name alone.
  if (IsWord(Token, rwDECIMAL) || IsWord(Token, rwNUMERIC)) {
    ParseDecimalType(def);
    return;
  }
  const TSQLFieldType* row = FindSQLType(Token.Text);
  if (!row) RaiseAtToken(30232, u"Unknown field type '%s' at line %d, column %d");
  def.newFieldType = true;
  def.FieldType = row->AdvancedFieldType;
  // The size is mandatory: without "(" the statement fails with 30233, and a size that is no
  // integer or exceeds 32 bits fails with 30235. The value becomes Length, which
  // CopyFieldDefinition hands on as the field's Size.
  if (IsSizedType(def.FieldType)) {
    ExpectNextToken({}, 30233, kLeftParenExpected);
    if (!IsLeftParen(Token)) RaiseAtToken(30233, kLeftParenExpected);
    ExpectNextToken({}, 30235, u"Decimal constant expected, but '%s' found at line %d, column %d");
    int32_t size = 0;
    if (Token.TokenType != tktInt || !platform::TryStrToInt(Token.Text, size))
      RaiseAtToken(30235, u"Decimal constant expected, but '%s' found at line %d, column %d");
    ExpectNextToken({}, 30236, kSymbolExpectedAfterOption);
    if (!IsRightParen(Token)) RaiseAtToken(30236, kSymbolExpectedAfterOption);
    def.newLength = true;
    def.Length = size;
    NextToken();
    return;
  }
  NextToken();
  // The parentheses are optional for an autoincrement type. After any other type without a size,
  // "(" is left for ParseColumnOptions, which raises 30229.
  if (IsAutoIncAdvancedFieldType(def.FieldType) && IsLeftParen(Token)) ParseAutoincOptions(def);
}

// Picks an integer type by the number of digits, or aftExtended as soon as there are decimals.
// Without parentheses the column is aftInteger, set up front. Length is given explicitly as 0, so
// neither precision nor scale reaches the field definition as a size.
void TDVEDDLTableManipulation::ParseDecimalType(TSQLFieldDef& def) {
  def.newFieldType = true;
  def.FieldType = aftInteger;
  def.newLength = true;
  def.Length = 0;
  NextToken();
  if (!IsLeftParen(Token)) return;
  ExpectNextToken({}, 12517, kSizeExpected);
  int64_t precision = 0;
  if (Token.TokenType != tktInt || !platform::TryStrToInt64(Token.Text, precision)) RaiseAtToken(12517, kSizeExpected);
  ExpectNextToken({}, 12518, kDVETokenExpected);
  // The scale may be left out; it then stays 0 and the precision alone decides.
  if (!IsComma(Token) && !IsRightParen(Token)) RaiseTokenExpected(12518, u", or )");
  int64_t scale = 0;
  if (IsComma(Token)) {
    ExpectNextToken({}, 12519, kSizeExpected);
    if (Token.TokenType != tktInt || !platform::TryStrToInt64(Token.Text, scale)) RaiseAtToken(12519, kSizeExpected);
    ExpectNextToken({}, 12520, u"')' symbol expected, but '%s' found at line %d, column %d");
    if (!IsRightParen(Token)) RaiseAtToken(12520, u"')' symbol expected, but '%s' found at line %d, column %d");
  }
  NextToken();
  // A positive scale wins over any precision: DECIMAL(10,2) is aftExtended, while DECIMAL(10) and
  // DECIMAL(10,0) are aftLargeint. DECIMAL(9) is still aftInteger, and NUMERIC(4) is aftSmallint.
  if (scale > 0)
    def.FieldType = aftExtended;
  else if (precision <= 2)
    def.FieldType = aftShortint;
  else if (precision <= 4)
    def.FieldType = aftSmallint;
  else if (precision <= 9)
    def.FieldType = aftInteger;
  else
    def.FieldType = aftLargeint;
}

void TDVEDDLTableManipulation::ParseAutoincOptions(TSQLFieldDef& def) {
  // Inside the parentheses the end of the command is an error, so this step raises 30290 instead
  // of letting the loop run on without a token.
  auto advance = [this] {
    if (!NextToken()) RaiseUnexpectedEnd(30290);
  };
  // Every pass begins by advancing, because each branch leaves the last token of its option
  // current: the number after INCREMENT, or the word itself for CYCLED.
  for (;;) {
    advance();
    if (IsRightParen(Token)) {
      NextToken();
      return;
    }
    // Commas between the options are optional, so (INCREMENT 5 CYCLED) and (INCREMENT 5, CYCLED)
    // mean the same. After a comma an option must follow.
    if (IsComma(Token)) advance();
    if (IsWord(Token, rwINCREMENT)) {
      def.newAutoincIncrement = true;
      def.AutoincIncrement = ReadIntegerValue();
    } else if (IsWord(Token, rwINITIALVALUE)) {
      def.newAutoincLastValue = true;
      def.AutoincLastValue = ReadIntegerValue();
    } else if (IsWord(Token, rwMINVALUE)) {
      def.newAutoincMinValue = true;
      def.AutoincMinValue = ReadIntegerValue();
    } else if (IsWord(Token, rwMAXVALUE)) {
      def.newAutoincMaxValue = true;
      def.AutoincMaxValue = ReadIntegerValue();
    } else if (IsWord(Token, rwNOMINVALUE)) {
      // NOMINVALUE and NOMAXVALUE are stored as real limits, 0 and the largest 64-bit integer,
      // with the flag set, so CopyFieldDefinition writes them over the field's values.
      def.newAutoincMinValue = true;
      def.AutoincMinValue = 0;
    } else if (IsWord(Token, rwNOMAXVALUE)) {
      def.newAutoincMaxValue = true;
      def.AutoincMaxValue = std::numeric_limits<int64_t>::max();
    } else if (IsWord(Token, rwCYCLED)) {
      def.newAutoincCycled = true;
      def.AutoincCycled = true;
    } else if (IsWord(Token, rwNOCYCLED)) {
      def.newAutoincCycled = true;
      def.AutoincCycled = false;
    } else if (def.FieldType == aftAutoInc) {
      const TSQLFieldType* row = FindSQLType(Token.Text);
      const TDVEAdvancedFieldType width = row ? AutoincTypeOfWidth(row->AdvancedFieldType) : aftUnknown;
      if (width == aftUnknown) RaiseAtToken(30295, u"Unsupported Autoinc DataType (%s) found at line %d, column %d");
      def.FieldType = width;
    } else {
      RaiseAtToken(30294, kDVEUnexpectedToken);
    }
  }
}

// ---- Column options ----

void TDVEDDLTableManipulation::ParseColumnOptions(TSQLFieldDef& def) {
  // Stops at "," or ")" without consuming it, leaving it for ParseColumnList. Options may come in
  // any order, and for a repeated scalar option the last one counts, except DEFAULT, which may be
  // given once.
  while (!AtEndOfCommand() && !IsRightParen(Token) && !IsComma(Token)) {
    if (IsWord(Token, rwCONSTRAINT)) {
      // A constraint name before an option is read and dropped; the option
      // after it is read as though the name were not there.
      ExpectNextToken({}, 30229, kSymbolExpectedAfterOption);
      // NOT or NULL directly after CONSTRAINT is taken as the option itself, so a nullability
      // constraint may go without a name; any other word is taken as the name.
      if (!IsWord(Token, rwNOT) && !IsWord(Token, rwNULL)) {
        if (!IsNameOrWord(Token)) RaiseAtToken(30229, kSymbolExpectedAfterOption);
        ExpectNextToken({}, 30229, kSymbolExpectedAfterOption);
      }
      // A constraint must be followed by an option; a column may not end right after the name.
      if (IsRightParen(Token) || IsComma(Token)) RaiseAtToken(30229, kSymbolExpectedAfterOption);
      continue;
    }
    if (IsWord(Token, rwNOT) || IsWord(Token, rwNULL)) {
      ParseNullability(def);
      CheckAdvance();
    } else if (IsWord(Token, rwBLOBBLOCKSIZE)) {
      const int64_t size = ReadIntegerValue();
      // Checked before the cast to 32 bits, which would otherwise silently change a larger number.
      if (size < std::numeric_limits<int32_t>::min() || size > std::numeric_limits<int32_t>::max())
        RaiseAtToken(30291, kIntegerExpected);
      def.newBlobBlockSize = true;
      def.BlobBlockSize = static_cast<int32_t>(size);
      CheckAdvance();
    } else if (IsWord(Token, rwBLOBCOMPRESSIONMODE)) {
      const int64_t mode = ReadIntegerValue();
      // The mode is stored in one byte, so 256 is refused here rather than wrapping to 0.
      if (mode < 0 || mode > 255) RaiseAtToken(30291, kIntegerExpected);
      def.newBlobCompressionMode = true;
      def.BlobCompressionMode = static_cast<uint8_t>(mode);
      CheckAdvance();
    } else if (IsWord(Token, rwBLOBCOMPRESSIONALGORITHM)) {
      ExpectNextToken({}, 30229, kSymbolExpectedAfterOption);
      const uint8_t algorithm = DVEGetCompressionAlgorithmByName(platform::WideToAnsi(Token.Text));
      def.newBlobCompressionAlgorithm = true;
      // A name without an algorithm of the engine (PPMI) counts as unknown.
      def.BlobCompressionAlgorithm = algorithm <= acaPPM ? static_cast<TDVECompressionAlgorithm>(algorithm) : acaNone;
      CheckAdvance();
    } else if (IsWord(Token, rwDEFAULT)) {
      ParseColumnDefault(def);
    } else if (IsWord(Token, rwMINVALUE)) {
      def.newMinValue = true;
      ParseColumnValue(def, *def.MinValue);
    } else if (IsWord(Token, rwNOMINVALUE)) {
      // The flag is set although there is no limit: the cleared value then reaches
      // CopyFieldDefinition and removes a limit the field may have, whereas an absent option
      // leaves it alone.
      def.newMinValue = true;
      def.MinValue->Clear(AdvancedFieldTypeToBaseFieldType(def.FieldType));
      NextToken();
    } else if (IsWord(Token, rwMAXVALUE)) {
      def.newMaxValue = true;
      ParseColumnValue(def, *def.MaxValue);
    } else if (IsWord(Token, rwNOMAXVALUE)) {
      def.newMaxValue = true;
      def.MaxValue->Clear(AdvancedFieldTypeToBaseFieldType(def.FieldType));
      NextToken();
    } else if (IsWord(Token, rwPRIMARY)) {
      ParseColumnPrimaryKey(def);
    } else if (IsWord(Token, rwUNIQUE)) {
      ParseColumnUnique(def);
    } else {
      RaiseAtToken(30229, kSymbolExpectedAfterOption);
    }
  }
}

// NULL is still current on return, and the caller moves past it with CheckAdvance. An explicit
// NULL sets newRequired as well, so it can turn Required off rather than merely leave it
// unchanged.
void TDVEDDLTableManipulation::ParseNullability(TSQLFieldDef& def) {
  if (IsWord(Token, rwNOT)) {
    ExpectNextToken({tktReservedWord}, 30237, kNullExpected);
    if (!IsWord(Token, rwNULL)) RaiseAtToken(2011, kNullExpected);
    def.newRequired = true;
    def.Required = true;
  } else {
    def.newRequired = true;
    def.Required = false;
  }
}

// Entered with the keyword current and left with the token after the value current, so the callers
// do not advance again. def.FieldType must already be set.
void TDVEDDLTableManipulation::ParseColumnValue(TSQLFieldDef& def, TDVEVariant& value) {
  ExpectNextToken({}, 30161, kDVEUnexpectedEndOfCommand);
  const TDVEBaseFieldType baseType = AdvancedFieldTypeToBaseFieldType(def.FieldType);
  // A bare NULL is taken without building an expression; the cleared value still carries the
  // column's base type.
  if (IsWord(Token, rwNULL)) {
    value.Clear(baseType);
    NextToken();
    return;
  }
  // Evaluated once, here: the value is a constant of the definition.
  TDVEExpression expression(Session(), nullptr);
  expression.SetCaseInsensitive(FDatabaseParams.CaseInsensitive);
  expression.ParseForValueExpression(*LLex);
  const TDVEVariant* result = expression.GetValue(true);
  // An expression that yields no value or NULL is stored exactly like the literal NULL.
  if (!result || result->IsNull()) {
    value.Clear(baseType);
  } else {
    value.Assign(result, true, false);
    // Converted now, so the definition holds the column's type and not the expression's: DEFAULT
    // '5' on an INTEGER column is kept as the integer 5.
    value.Cast(baseType);
  }
  // The expression moved the shared lexer on its own, so Token is stale until it is read again
  // here.
  ReadCurrentToken();
}

void TDVEDDLTableManipulation::ParseColumnDefault(TSQLFieldDef& def) {
  // Checked before the value is read, so a second DEFAULT fails even if it repeats the same value.
  if (def.newDefaultValue) throw EDVEException(30299, u"default value for column '%s' declared twice", {def.FieldName});
  def.newDefaultValue = true;
  ParseColumnValue(def, *def.DefaultValue);
}

void TDVEDDLTableManipulation::ParseKeyColumnOptions(TDVEIndexField& field) {
  // Contradicting words are not refused; the last one counts, so ASC DESC sorts descending. The
  // first token that is none of the four stays current for the caller.
  for (;;) {
    if (IsWord(Token, rwASC))
      field.desc = false;
    else if (IsWord(Token, rwDESC))
      field.desc = true;
    else if (IsWord(Token, rwCASE))
      field.nocase = false;
    else if (IsWord(Token, rwNOCASE))
      field.nocase = true;
    else
      return;
    NextToken();
  }
}

// KEY is optional, and sort options may follow directly. The column is appended to the shared
// list, so PRIMARY KEY on a and again on b gives one key over "a;b", not two keys.
void TDVEDDLTableManipulation::ParseColumnPrimaryKey(TSQLFieldDef& def) {
  NextToken();
  if (IsWord(Token, rwKEY)) NextToken();
  TDVEIndexField field{.FieldName = def.FieldName};
  ParseKeyColumnOptions(field);
  def.newPrimaryKey = true;
  def.PrimaryKey = true;
  PrimaryKeyFields.push_back(field);
}

void TDVEDDLTableManipulation::ParseColumnUnique(TSQLFieldDef& def) {
  def.newUnique = true;
  def.Unique = true;
  // AddUniqueIndexes later works from this list of names; the flags on the column definition do
  // not create the index.
  UniqueFields.push_back(def.FieldName);
  NextToken();
}

// ---- Table constraints ----

bool TDVEDDLTableManipulation::ParsePrimaryKeyConstraint() {
  // Remembered before anything is read, because a CONSTRAINT element may turn out to be a foreign
  // key or a column.
  const int32_t start = LLex->GetCurrentTokenNo();
  std::u16string name;
  if (IsWord(Token, rwCONSTRAINT)) {
    NextToken();
    // The constraint name is optional: PRIMARY directly after CONSTRAINT starts the key itself.
    if (!IsWord(Token, rwPRIMARY)) {
      name = Token.Text;
      NextToken();
    }
    if (!IsWord(Token, rwPRIMARY)) {
      GoBackTo(start);
      return false;
    }
  }
  if (!IsWord(Token, rwPRIMARY)) return false;
  NextToken();
  if (IsWord(Token, rwKEY)) NextToken();
  // A name after KEY replaces one given after CONSTRAINT: CONSTRAINT x PRIMARY KEY y (id) names
  // the index y.
  if (!AtEndOfCommand() && !IsLeftParen(Token)) {
    name = Token.Text;
    NextToken();
  }
  // Without a name the member is not touched, and if it is empty AddPrimaryKeyIndex generates one.
  if (!name.empty()) PrimaryIndexName = name;
  if (!IsLeftParen(Token)) RaiseAtToken(30327, kLeftParenExpected);
  for (;;) {
    // Steps over "(" on the first pass and over "," on later ones, so an empty list or a trailing
    // comma raises 30244.
    ExpectNextToken(kDVENameOrReservedTokens, 30244, kDVEFieldNameExpected);
    TDVEIndexField field{.FieldName = Token.Text};
    NextToken();
    ParseKeyColumnOptions(field);
    PrimaryKeyFields.push_back(field);
    if (IsRightParen(Token)) break;
    if (!IsComma(Token)) RaiseAtToken(30245, kSymbolExpectedAfterOption);
  }
  NextToken();
  return true;
}

// Works like the primary key parser, but builds its definition directly in FForeignKeyDefs.
bool TDVEDDLTableManipulation::ParseForeignKeyConstraint() {
  const int32_t start = LLex->GetCurrentTokenNo();
  std::u16string name;
  if (IsWord(Token, rwCONSTRAINT)) {
    NextToken();
    if (!IsWord(Token, rwFOREIGN)) {
      name = Token.Text;
      NextToken();
    }
  }
  if (!IsWord(Token, rwFOREIGN)) {
    // Nothing of a foreign key was read: the element is something else.
    GoBackTo(start);
    return false;
  }
  ExpectNextToken({}, 11467, kDVETokenExpected);
  if (!IsWord(Token, rwKEY)) RaiseTokenExpected(11467, u"KEY");
  ExpectNextToken({}, 11468, kLeftParenExpected);
  // The list is created with the first key, and only after FOREIGN KEY has been confirmed, so a
  // rejected look-ahead leaves neither a list nor an empty definition behind.
  if (!FForeignKeyDefs) FForeignKeyDefs = std::make_unique<TDVEForeignKeyDefs>();
  TDVEForeignKeyDef& def = *FForeignKeyDefs->AddForeignKeyDef();
  def.Name = name;
  // As with the primary key, a name written here replaces the one after CONSTRAINT.
  if (!IsLeftParen(Token)) {
    def.Name = Token.Text;
    ExpectNextToken({}, 11468, kLeftParenExpected);
  }
  if (!IsLeftParen(Token)) RaiseAtToken(11468, kLeftParenExpected);
  for (;;) {
    ExpectNextToken(kDVENameTokens, 11469, kDVEFieldNameExpected);
    // The columns are kept as one ";"-separated text: (a, b) becomes "a;b". Unlike primary key
    // columns, they must be name tokens.
    if (!def.Columns.empty()) def.Columns += u';';
    def.Columns += Token.Text;
    ExpectNextToken({}, 11470, kSymbolExpectedAfterOption);
    if (IsRightParen(Token)) break;
    if (!IsComma(Token)) RaiseAtToken(11470, kSymbolExpectedAfterOption);
  }
  ExpectNextToken({}, 11477, kDVETokenExpected);
  if (!IsWord(Token, rwREFERENCES)) RaiseTokenExpected(11477, u"REFERENCES");
  ExpectNextToken(kDVENameTokens, 11478, kDVETableNameExpected);
  def.ReferencedTableName = Token.Text;
  // Only the table is named: no column list is read after it.
  NextToken();
  // MATCH is optional but must precede ON; without it the definition keeps its initial match type.
  if (IsWord(Token, rwMATCH)) {
    ExpectNextToken({}, 11471, kDVETokenExpected);
    if (IsWord(Token, rwFULL))
      def.MatchType = fkmtFull;
    else if (IsWord(Token, rwPARTIAL))
      def.MatchType = fkmtPartial;
    else
      RaiseTokenExpected(11471, u"FULL or PARTIAL");
    NextToken();
  }
  if (IsWord(Token, rwON)) {
    ExpectNextToken({}, 11472, kDVETokenExpected);
    if (!IsWord(Token, rwUPDATE) && !IsWord(Token, rwDELETE)) RaiseTokenExpected(11472, u"UPDATE or DELETE");
    // Which event came first decides what the second ON may name. ON DELETE CASCADE ON UPDATE NO
    // ACTION is accepted, while a second ON DELETE raises 11473. An event that is not mentioned
    // keeps the definition's initial action.
    const bool firstIsUpdate = IsWord(Token, rwUPDATE);
    ParseReferentialAction(firstIsUpdate, def);
    if (IsWord(Token, rwON)) {
      ExpectNextToken({}, 11473, kDVETokenExpected);
      if (!IsWord(Token, firstIsUpdate ? rwDELETE : rwUPDATE))
        RaiseTokenExpected(11473, firstIsUpdate ? u"DELETE" : u"UPDATE");
      ParseReferentialAction(!firstIsUpdate, def);
    }
  }
  return true;
}

// Entered with UPDATE or DELETE current, and left with the token after the action current, where
// the caller looks for the second ON.
void TDVEDDLTableManipulation::ParseReferentialAction(bool updateEvent, TDVEForeignKeyDef& def) {
  ExpectNextToken({}, 11476, kDVETokenExpected);
  TDVEForeignKeyAction action = fkaDefault;
  if (IsWord(Token, rwCASCADE)) {
    action = fkaCascade;
  } else if (IsWord(Token, rwSET)) {
    ExpectNextToken({}, 11474, kDVETokenExpected);
    if (IsWord(Token, rwNULL))
      action = fkaSetNull;
    else if (IsWord(Token, rwDEFAULT))
      action = fkaSetDefault;
    else
      RaiseTokenExpected(11474, u"NULL or DEFAULT");
  } else if (IsWord(Token, rwNO)) {
    ExpectNextToken({}, 11475, kDVETokenExpected);
    if (!IsWord(Token, rwACTION)) RaiseTokenExpected(11475, u"ACTION");
    action = fkaNoAction;
  } else {
    RaiseTokenExpected(11476, u"CASCADE or SET or NO");
  }
  (updateEvent ? def.UpdateAction : def.DeleteAction) = action;
  NextToken();
}

// The comment is optional, so another token is left for the caller to judge; CREATE TABLE ignores
// the result and lets CheckEnd reject it.
bool TDVEDDLTableManipulation::ParseTableComment() {
  if (!IsWord(Token, rwCOMMENT)) return false;
  ExpectNextToken(kDVENameOrReservedTokens, 11963,
                  u"Error - table comment expected, but ''%s'' found at line %d, column %d");
  // COMMENT NULL stores an empty comment; the test is for the reserved word, not for the text.
  FComment = IsWord(Token, rwNULL) ? std::u16string() : Token.Text;
  NextToken();
  return true;
}

}  // namespace dve
