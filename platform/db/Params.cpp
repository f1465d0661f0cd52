/*
 * Holds the values bound to a statement's named parameters and finds those names in SQL text.
 * ParseSQL scans the text and can add an untyped parameter for a new name; callers then reach it
 * through FindParam or ParamByName and give it a value. A typed setter fixes data type, value and
 * bound flag together, while SetValue derives the type from the variant if none is known yet.
 * Reading converts the stored variant on demand, so a failed conversion shows up at the read and
 * not when the value is set.
 */
#include "platform/db/Params.h"

#include <cmath>

#include "platform/db/DBError.h"
#include "platform/db/Defs.h"
#include "platform/db/Fields.h"
#include "platform/db/VariantConvert.h"

namespace platform {
namespace {

// One default-constructed set of formats, made at first use and shared by the parameter
// conversions, so texts here don't follow a dataset's own format settings.
const TFormatSettings& ParamSettings() {
  static const TFormatSettings settings;
  return settings;
}

TFieldType TypeOfVariant(const Variant& v) {
  // The array flag is masked off to see the element type: an array of bytes is a BLOB, other
  // arrays have no field type.
  if (v.IsArray()) return (v.VarType() & varTypeMask) == varByte ? ftBlob : ftUnknown;
  switch (v.VarType()) {
    case varSmallint:
    case varShortInt:
    case varByte:
      return ftSmallint;
    case varWord:
      return ftWord;
    case varInteger:
      return ftInteger;
    // An unsigned 32-bit value can exceed the ftInteger range (4294967295, for example), so it
    // takes the 64-bit type.
    case varLongWord:
    case varInt64:
    case varUInt64:
      return ftLargeint;
    case varSingle:
    case varDouble:
      return ftFloat;
    case varCurrency:
      return ftCurrency;
    case varDate:
      return ftDateTime;
    case varBoolean:
      return ftBoolean;
    case varString:
      return ftString;
    case varOleStr:
    case varUString:
      return ftWideString;
    default:
      return ftUnknown;
  }
}

bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// The characters that end a word of the lexer (and so a parameter name).
bool EndsWord(char16_t c) {
  // The colon is in the set so that a name stops where the next parameter starts: ":a:b" gives a
  // and b. The dot ends a name too, so ":t.c" gives t.
  switch (c) {
    case u'>':
    case u'<':
    case u'=':
    case u'(':
    case u')':
    case u',':
    case u'/':
    case u'*':
    case u':':
    case u'|':
    case u'.':
    case u'+':
    case u'-':
    case u';':
      return true;
    default:
      return IsBlank(c);
  }
}

bool IsQuote(char16_t c) {
  return c == u'\'' || c == u'"' || c == u'`';
}

// From just after an opening quote: the text up to the closing character, a
// doubled one standing for itself. False when the text ends first.
bool ReadQuoted(std::u16string_view sql, size_t& pos, char16_t close, std::u16string* text) {
  while (pos < sql.size()) {
    const char16_t c = sql[pos++];
    if (c == close) {
      // A doubled closer is consumed as a pair and scanning goes on: after the opening quote,
      // it''s' yields it's. With a null text the characters are skipped without being collected.
      if (pos < sql.size() && sql[pos] == close) {
        if (text) *text += close;
        ++pos;
        continue;
      }
      return true;
    }
    if (text) *text += c;
  }
  return false;
}

bool StartsComment(std::u16string_view sql, size_t pos) {
  if (pos + 1 >= sql.size()) return false;
  const char16_t a = sql[pos], b = sql[pos + 1];
  return (a == u'-' && b == u'-') || (a == u'/' && b == u'/') || (a == u'/' && b == u'*');
}

// Call it only where StartsComment was true, since it reads pos + 1 unchecked. An unclosed comment
// runs to the end of the text.
void SkipComment(std::u16string_view sql, size_t& pos) {
  if (sql[pos + 1] == u'*') {
    const size_t end = sql.find(u"*/", pos + 2);
    pos = end == std::u16string_view::npos ? sql.size() : end + 2;
  } else {
    const size_t end = sql.find(u'\n', pos + 2);
    pos = end == std::u16string_view::npos ? sql.size() : end + 1;
  }
}

}  // namespace

// ---- TParam ----------------------------------------------------------------

int32_t TParam::Index() const {
  if (LOwner == nullptr) return -1;
  for (int32_t i = 0; i < LOwner->Count(); ++i) {
    if (LOwner->Items(i) == this) return i;
  }
  return -1;
}

// Only the value goes: the data type and the bound flag stay as they were.
void TParam::Clear() {
  FValue = Variant::Null();
}

void TParam::SetValue(const Variant& value) {
  // A type that is already set wins over the variant's. Null maps to ftUnknown, so an untyped
  // parameter given null can still take its type from a later value.
  if (FDataType == ftUnknown) FDataType = TypeOfVariant(value);
  FValue = value;
  FBound = true;
}

std::u16string TParam::AsString() const {
  if ((FValue.VarType() & (varArray | varByte)) == (varArray | varByte)) {
    std::u16string s;
    // One character per byte, so 0xE9 becomes U+00E9; AsBlob turns such text back into the same
    // bytes.
    for (uint8_t b : FValue.Bytes()) s += static_cast<char16_t>(b);
    return s;
  }
  return VarToText(FValue, ParamSettings());
}

// Like the other typed setters, this replaces whatever type the parameter had, unlike SetValue.
void TParam::SetAsString(const std::u16string& v) {
  FDataType = ftString;
  FValue = Variant(v);
  FBound = true;
}

void TParam::SetAsWideString(const std::u16string& v) {
  FDataType = ftWideString;
  FValue = Variant(v);
  FBound = true;
}

int32_t TParam::AsInteger() const {
  const int64_t v = VarToInt64(FValue, ParamSettings());
  // The value is read as 64 bits first, so 2147483648 raises ERangeError and doesn't wrap to a
  // negative number.
  if (v < INT32_MIN || v > INT32_MAX) throw ERangeError();
  return static_cast<int32_t>(v);
}

void TParam::SetAsInteger(int32_t v) {
  FDataType = ftInteger;
  FValue = Variant(v);
  FBound = true;
}

int64_t TParam::AsLargeInt() const {
  return VarToInt64(FValue, ParamSettings());
}

void TParam::SetAsLargeInt(int64_t v) {
  FDataType = ftLargeint;
  FValue = Variant(v);
  FBound = true;
}

double TParam::AsFloat() const {
  return VarToDouble(FValue, ParamSettings());
}

void TParam::SetAsFloat(double v) {
  FDataType = ftFloat;
  FValue = Variant(v);
  FBound = true;
}

void TParam::SetAsCurrency(double v) {
  FDataType = ftCurrency;
  FValue = Variant::Currency(v);
  FBound = true;
}

bool TParam::AsBoolean() const {
  return VarToBool(FValue);
}

void TParam::SetAsBoolean(bool v) {
  FDataType = ftBoolean;
  FValue = Variant(v);
  FBound = true;
}

TDateTime TParam::AsDate() const {
  return std::trunc(AsDateTime());
}

void TParam::SetAsDate(TDateTime v) {
  FDataType = ftDate;
  FValue = Variant::Date(std::trunc(v));
  FBound = true;
}

TDateTime TParam::AsDateTime() const {
  return VarToDateTime(FValue, ParamSettings());
}

void TParam::SetAsDateTime(TDateTime v) {
  FDataType = ftDateTime;
  FValue = Variant::Date(v);
  FBound = true;
}

TDateTime TParam::AsTime() const {
  const TDateTime v = AsDateTime();
  // Date-time numbers carry the time as a fraction whose sign follows the day, so the sign is
  // dropped: 45000.75 gives 0.75 (18:00) and -1.25 gives 0.25 (06:00).
  return std::fabs(v - std::trunc(v));
}

void TParam::SetAsTime(TDateTime v) {
  FDataType = ftTime;
  FValue = Variant::Date(std::fabs(v - std::trunc(v)));
  FBound = true;
}

std::vector<uint8_t> TParam::AsBlob() const {
  if ((FValue.VarType() & (varArray | varByte)) == (varArray | varByte)) return FValue.Bytes();
  const std::u16string s = VarToText(FValue, ParamSettings());
  std::vector<uint8_t> bytes;
  for (char16_t c : s) bytes.push_back(static_cast<uint8_t>(c));
  return bytes;
}

void TParam::SetAsBlob(std::vector<uint8_t> bytes) {
  FDataType = ftBlob;
  FValue = Variant::ByteArray(std::move(bytes));
  FBound = true;
}

void TParam::SetAsMemo(const std::u16string& v) {
  FDataType = ftMemo;
  FValue = Variant(v);
  FBound = true;
}

// Counts bytes for a byte array; other values, texts included, report 0.
int32_t TParam::GetDataSize() const {
  if ((FValue.VarType() & (varArray | varByte)) == (varArray | varByte)) {
    return static_cast<int32_t>(FValue.Bytes().size());
  }
  return 0;
}

// The name and the owning list are left alone, so a caller that needs the same name must set it
// itself, as TParams::Assign does through CreateParam.
void TParam::Assign(const TParam& source) {
  if (&source == this) return;
  FValue = source.FValue;
  FDataType = source.FDataType;
  FParamType = source.FParamType;
  FBound = source.FBound;
}

void TParam::AssignFieldValue(const TField* field, const Variant& value) {
  if (field == nullptr) return;
  FDataType = field->DataType();
  // An empty variant is stored as null. The parameter still counts as bound and keeps the field's
  // type, so the null is a typed one.
  FValue = VarIsNullOrEmpty(value) ? Variant::Null() : value;
  FBound = true;
}

void TParam::AssignField(const TField* field) {
  if (field == nullptr) return;
  AssignFieldValue(field, field->Value());
  // The parameter is renamed after the field, so later look-ups find it under the field's name.
  FName = field->FieldName();
}

// ---- TParams ---------------------------------------------------------------

TParam* TParams::Items(int32_t index) const {
  if (index < 0 || index >= Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  return FItems[static_cast<size_t>(index)].get();
}

TParam* TParams::CreateParam(TFieldType dataType, const std::u16string& name, TParamType paramType) {
  // The list owns the parameter. The returned pointer survives later additions, because growth
  // moves the owning pointers and not the objects. Duplicate names aren't checked here; ParseSQL
  // does that before calling.
  FItems.push_back(std::make_unique<TParam>(this, name, dataType, paramType));
  return FItems.back().get();
}

void TParams::RemoveParam(TParam* param) {
  for (auto it = FItems.begin(); it != FItems.end(); ++it) {
    if (it->get() == param) {
      // Erasing destroys the parameter, so param dangles afterwards. A pointer that isn't in the
      // list is ignored.
      FItems.erase(it);
      return;
    }
  }
}

// Walks the list in order, so with duplicate names the first one wins.
TParam* TParams::FindParam(std::u16string_view name) const {
  for (const auto& p : FItems) {
    if (SameFieldName(p->Name(), name)) return p.get();
  }
  return nullptr;
}

TParam* TParams::ParamByName(std::u16string_view name) const {
  TParam* p = FindParam(name);
  if (p == nullptr) DatabaseErrorFmt(dbtext::kParamNotFound, {name}, dynamic_cast<const TComponent*>(LOwner));
  return p;
}

void TParams::AssignValues(const TParams& source) {
  for (const auto& from : source.FItems) {
    // Matches by name: source parameters without a counterpart are skipped, and parameters the
    // source lacks keep their values.
    if (TParam* p = FindParam(from->Name())) p->Assign(*from);
  }
}

void TParams::Assign(const TPersistent* source) {
  auto* from = dynamic_cast<const TParams*>(source);
  if (from == nullptr) return TPersistent::Assign(source);
  // Must come before Clear, which would otherwise empty the list being copied.
  if (from == this) return;
  Clear();
  for (const auto& p : from->FItems) {
    CreateParam(p->DataType(), p->Name(), p->ParamType())->Assign(*p);
  }
}

// Returns the distinct names in order of first appearance; the text itself isn't changed. With
// doCreate, existing parameters keep their type and value, and those no longer named in the text
// aren't removed here.
std::vector<std::u16string> TParams::ParseSQL(std::u16string_view sql, bool doCreate) {
  std::vector<std::u16string> names;
  auto found = [&](std::u16string name) {
    for (const auto& n : names) {
      if (SameFieldName(n, name)) return;
    }
    // The collection is checked separately from names, since it may hold parameters from before
    // this call.
    if (doCreate && FindParam(name) == nullptr) CreateParam(ftUnknown, name, ptInput);
    names.push_back(std::move(name));
  };
  // True while inside a word. A quote or bracket opens quoted text only when this is false; within
  // a word, as in t[1], it is an ordinary character.
  bool inWord = false;
  size_t pos = 0;
  while (pos < sql.size()) {
    const char16_t c = sql[pos];
    // Tested before the word-ending characters, because '-' and '/' are among them and a colon
    // inside a comment would otherwise be taken for a parameter.
    if (StartsComment(sql, pos)) {
      SkipComment(sql, pos);
      continue;
    }
    if (IsBlank(c) || (EndsWord(c) && c != u':')) {
      inWord = false;
      ++pos;
      continue;
    }
    if (c == u':') {
      inWord = false;
      ++pos;
      while (pos < sql.size() && IsBlank(sql[pos])) ++pos;
      if (pos >= sql.size()) break;
      const char16_t first = sql[pos];
      if (first == u'=') {
        ++pos;  // assignment
      } else if (first >= u'0' && first <= u'9') {
        // The digit isn't consumed here; the next pass reads it as part of a word, so "10:30"
        // gives no parameter.
        inWord = true;  // a number, not a name
      } else if (IsQuote(first)) {
        std::u16string name;
        ++pos;
        // A name whose closing quote is missing is dropped; pos is then at the end, which ends the
        // scan.
        if (ReadQuoted(sql, pos, first, &name)) found(std::move(name));
      } else if (first == u'[') {
        ++pos;
        // Bracketed text after a colon is skipped whole and gives no name.
        ReadQuoted(sql, pos, u']', nullptr);
      } else if (!EndsWord(first) && !StartsComment(sql, pos)) {
        const size_t start = pos;
        while (pos < sql.size() && !EndsWord(sql[pos]) && !StartsComment(sql, pos)) ++pos;
        found(std::u16string(sql.substr(start, pos - start)));
      }
      continue;
    }
    if (!inWord && (IsQuote(c) || c == u'[')) {
      ++pos;
      // Skipping quoted text keeps a colon in a literal such as 'at :x' from being read as a
      // parameter.
      ReadQuoted(sql, pos, c == u'[' ? u']' : c, nullptr);
      continue;
    }
    inWord = true;
    ++pos;
  }
  return names;
}

}  // namespace platform
