// Text function nodes: concatenation with its declared type, case, trimming,
// length, position, substring, character codes, repetition and replacement.
#include <algorithm>
#include <string>

#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEVariantConvert.h"
#include "engine/sql/DVEExprFunctionNodes.h"
#include "platform/rtl/Encoding.h"

namespace dve {

namespace {

// Filled in by the need check of GetDataValue, in the order operator name, operands present,
// operands required.
constexpr const char16_t* kInvalidOperandCount =
    u"Invalid number of parameters in expression. Operator = %s, Children.Count = %d, Expected Children.Count = %d";

// Text results larger than this are refused before they are built: the
// text is made once as a string and then copied into the value, so twice
// its size is live at once.
constexpr int64_t kMaxTextResultBytes = int64_t{1} << 30;

// The text type of a result of the same kind as a value of type t.
TDVEBaseFieldType TextTypeOfKind(TDVEBaseFieldType t) {
  // Fixed and varying text keep their own type, a wide CLOB becomes bftWideVarchar, and whatever
  // is not listed, numbers included, becomes bftVarchar. Results are thus plain text values even
  // when the operand was not.
  switch (t) {
    case bftChar:
    case bftVarchar:
    case bftWideChar:
    case bftWideVarchar:
      return t;
    case bftWideClob:
      return bftWideVarchar;
    default:
      return bftVarchar;
  }
}

// False for a value that is not text at all, so Position sends numbers through the wide
// conversion.
bool IsAnsiText(TDVEBaseFieldType t) {
  return IsStringBaseFieldType(t) && !IsWideStringBaseFieldType(t);
}

// NULL reads as the empty text here, so a caller for which NULL matters has to test for it first.
// Other types are cast in a local copy, because v is usually an operand's own value and must keep
// its type.
std::string AnsiTextOf(const TDVEVariant& v) {
  if (v.IsNull()) return {};
  if (IsStringBaseFieldType(v.DataType())) return v.AsString();
  TDVEVariant text;
  text.Assign(&v, true, false);
  text.Cast(bftVarchar);
  return text.AsString();
}

std::u16string WideTextOf(const TDVEVariant& v) {
  if (v.IsNull()) return {};
  if (IsStringBaseFieldType(v.DataType())) return v.AsWideString();
  TDVEVariant text;
  text.Assign(&v, true, false);
  text.Cast(bftWideVarchar);
  return text.AsWideString();
}

// The locale-independent lower case of Windows-1252 text; a byte whose lower
// case has no byte in the code page is kept.
std::string LowerCaseAnsi(std::string_view text) {
  // Each byte is widened, lowered and narrowed on its own, so the result has the length of the
  // input.
  std::string out(text);
  for (char& c : out) {
    const std::u16string lower = platform::LowerCaseWide(std::u16string(1, platform::AnsiByteToWideChar(c)));
    // Only the first unit of the lowered text is looked at, since one byte can be replaced by one
    // byte at most.
    const int b = platform::WideCharToAnsiByte(lower[0]);
    if (b >= 0) c = static_cast<char>(b);
  }
  return out;
}

template <class Char>
bool IsBlankOrControl(Char c) {
  // The unsigned cast matters for char where it is signed: byte 0xE9 would be negative there and
  // count as a blank. Codes 0 to 32 are trimmed, so tabs and line ends go too, while a no-break
  // space (160) stays.
  return static_cast<std::make_unsigned_t<Char>>(c) <= 32;
}

template <class Text>
Text TrimBlanks(const Text& s, bool leading, bool trailing) {
  // The range kept is from inclusive to to exclusive. The second loop stops at from, so text made
  // of blanks alone ends with both equal and gives the empty text, never a negative length.
  size_t from = 0, to = s.size();
  if (leading)
    while (from < to && IsBlankOrControl(s[from])) ++from;
  if (trailing)
    while (to > from && IsBlankOrControl(s[to - 1])) --to;
  return s.substr(from, to - from);
}

// Counts matches that do not overlap, as ReplaceAll consumes them: "aa" is found twice in "aaaa".
// The pattern must not be empty, or the search would never advance; Replace returns before calling
// this in that case.
template <class Text>
int64_t CountOccurrences(const Text& s, const Text& old) {
  int64_t n = 0;
  for (size_t at = s.find(old); at != Text::npos; at = s.find(old, at + old.size())) ++n;
  return n;
}

template <class Text>
Text ReplaceAll(const Text& s, const Text& old, const Text& with) {
  Text out;
  size_t from = 0;
  // Text between matches is copied as it stands and the search goes on behind the match, so
  // inserted text is never searched again. For "banana" with "an" replaced by "x", matches at 1
  // and 3 give "b", "x", "x" and the rest "a": "bxxa".
  for (size_t at = s.find(old); at != Text::npos; at = s.find(old, from)) {
    out.append(s, from, at - from);
    out += with;
    from = at + old.size();
  }
  out.append(s, from, Text::npos);
  return out;
}

void CheckTextResultSize(int64_t characters, bool wide) {
  // Wide text counts two bytes a character, so 2^29 wide characters already reach the limit, and
  // reaching it is enough to be refused.
  if (characters * (wide ? 2 : 1) >= kMaxTextResultBytes)
    throw EDVEException(kDVETextResultTooLargeError, u"Cannot copy data into new memory");
}

}  // namespace

// Operands live in the base node's children and their meaning depends on the operator: TRIM with
// two operands has the trim character first and the text second. The trim type is read only in
// that two-operand form.
TDVEExprNodeStringFunction::TDVEExprNodeStringFunction(TDVEExpression* parentExpr, TDVEDataOperator op,
                                                       std::unique_ptr<TDVEExprNode> node1,
                                                       std::unique_ptr<TDVEExprNode> node2, TDVETrimType trimType,
                                                       bool caseInsensitive, bool partialKey)
    : TDVEExprNode(parentExpr, op, std::move(node1), std::move(node2), nullptr, caseInsensitive, partialKey),
      FTrimType(trimType) {}

// Loads the text operand into Value; false when it is NULL.
bool TDVEExprNodeStringFunction::LoadText(int32_t index) {
  // Every function that reshapes its text in place starts here. The operand is copied into this
  // node's Value and cast there, so the operand's own value keeps its type.
  Value->SetMaxStrLen(0);
  Value->Assign(&Child(index)->GetDataValue(), false, false);
  // An untyped NULL (a NULL column read first) keeps the declared kind.
  if (!Value->IsStringDataType())
    Value->Cast(Value->IsNull() && IsWideStringAdvancedFieldType(Child(index)->GetDataType()) ? bftWideVarchar
                                                                                              : bftVarchar);
  Value->SetMaxStrLen(0);
  // On false, Value already holds the NULL result, so callers simply return.
  return !Value->IsNull();
}

namespace {

// Replaces the value by text of the same kind as its current type.
void SetText(TDVEVariant& value, const std::string& text) {
  // The kind is worked out from the current type before Clear replaces it, so wide text stays wide
  // and ANSI text stays ANSI.
  value.Clear(TextTypeOfKind(value.DataType()));
  value.SetAsString(text);
}
void SetText(TDVEVariant& value, const std::u16string& text) {
  value.Clear(TextTypeOfKind(value.DataType()));
  value.SetAsWideString(text);
}
void SetInteger(TDVEVariant& value, int32_t v) {
  value.Clear(bftSignedInt32);
  value.SetAsInteger(v);
}

// Strips repeats of one character and reports through empty that nothing was left, which
// TrimCharacter turns into NULL.
template <class Text>
Text TrimmedByCharacter(const Text& s, typename Text::value_type c, TDVETrimType trimType, bool& empty) {
  const size_t n = s.size();
  size_t from = 0, to = n;  // 0-based, to exclusive
  if (trimType != attTrailing)
    while (from < n && s[from] == c) ++from;
  // This loop runs down to 0, not to from, so for text made only of c the two ends cross.
  if (trimType != attLeading)
    while (to > 0 && s[to - 1] == c) --to;
  if (trimType == attLeading) {
    empty = from >= n;
    return empty ? Text() : s.substr(from);
  }
  if (trimType == attTrailing) {
    empty = to == 0;
    return empty ? Text() : s.substr(0, to);
  }
  // Must be tested before the subtraction: for "xxx" trimmed of "x", from is 3 and to is 0, and to
  // - from would wrap. For "xxaxx" they are 2 and 3, which leaves "a".
  empty = from >= n;
  return empty ? Text() : s.substr(from, to - from);
}

}  // namespace

void TDVEExprNodeStringFunction::Trim(bool leading, bool trailing) {
  if (!LoadText(0)) return;
  if (Value->IsWideStringDataType())
    SetText(*Value, TrimBlanks(Value->AsWideString(), leading, trailing));
  else
    SetText(*Value, TrimBlanks(Value->AsString(), leading, trailing));
}

void TDVEExprNodeStringFunction::TrimCharacter() {
  // The text is operand 1 and the character operand 0; GetDataType and GetDataSize pick operand 1
  // for the same reason.
  if (!LoadText(1)) return;
  const TDVEVariant& trimValue = Child(0)->GetDataValue();
  // A NULL trim character makes the result NULL, in the type of the text.
  if (trimValue.IsNull()) {
    Value->Clear(Value->DataType());
    return;
  }
  bool empty = false;
  if (Value->IsWideStringDataType()) {
    // The character is converted to the kind of the text, and only its first unit is used, however
    // long the operand is.
    const std::u16string c = WideTextOf(trimValue);
    const std::u16string s = TrimmedByCharacter(Value->AsWideString(), c[0], FTrimType, empty);
    // Text that consists only of the trim character gives NULL, whereas Trim stores whatever
    // remains, even the empty text.
    if (empty)
      Value->Clear(Value->DataType());
    else
      SetText(*Value, s);
  } else {
    const std::string c = AnsiTextOf(trimValue);
    const std::string s = TrimmedByCharacter(Value->AsString(), c[0], FTrimType, empty);
    if (empty)
      Value->Clear(Value->DataType());
    else
      SetText(*Value, s);
  }
}

void TDVEExprNodeStringFunction::Position() {
  const TDVEVariant& sub = Child(0)->GetDataValue();
  const TDVEVariant& text = Child(1)->GetDataValue();
  // A NULL on either side gives 0, the same answer as not found, rather than NULL.
  int32_t position = 0;
  if (!sub.IsNull() && !text.IsNull()) {
    size_t at;
    // Two ANSI texts are searched as bytes without conversion; any other pairing is brought to
    // wide text first. The search is exact and does not consult the node's case flag.
    if (IsAnsiText(sub.DataType()) && IsAnsiText(text.DataType()))
      at = text.AsString().find(sub.AsString());
    else
      at = WideTextOf(text).find(WideTextOf(sub));
    // SQL positions start at 1: "b" in "abc" is found at 1 and reported as 2.
    if (at != std::string::npos) position = static_cast<int32_t>(at + 1);
  }
  SetInteger(*Value, position);
}

void TDVEExprNodeStringFunction::Substring() {
  const TDVEVariant& startValue = Child(1)->GetDataValue();
  const bool withLength = ChildrenCount() >= 3;
  const TDVEVariant* lengthValue = withLength ? &Child(2)->GetDataValue() : nullptr;
  // A NULL start or length decides the result before the text is even loaded.
  if (startValue.IsNull() || (lengthValue && lengthValue->IsNull())) {
    Value->Clear(bftVarchar);
    return;
  }
  int64_t start = startValue.AsInt64();
  const int64_t length = lengthValue ? lengthValue->AsInt64() : 0;
  if (!LoadText(0)) return;
  auto cut = [&](const auto& s) {
    using Text = std::decay_t<decltype(s)>;
    const int64_t n = static_cast<int64_t>(s.size());
    // Without a length operand the whole size is asked for, and the minimum below cuts it down to
    // what follows start.
    const int64_t count = withLength ? length : n;
    // A start below 1 moves to 1 without shortening the length: start 0 with length 2 on "abcdef"
    // gives "ab".
    if (start < 1) start = 1;
    // Both tests protect the substr below: a start past the end would make it throw, and a
    // negative count cast to size_t would become huge and take the whole rest.
    if (start > n || count < 0) return Text();
    // For "abcdef" with start 5 and length 10 the count is min(10, 2), which gives "ef".
    return s.substr(static_cast<size_t>(start - 1), static_cast<size_t>(std::min(count, n - start + 1)));
  };
  if (Value->IsWideStringDataType())
    SetText(*Value, cut(Value->AsWideString()));
  else
    SetText(*Value, cut(Value->AsString()));
}

void TDVEExprNodeStringFunction::Repeat() {
  const TDVEVariant& countValue = Child(1)->GetDataValue();
  const int64_t count = countValue.IsNull() ? 0 : countValue.AsInt64();
  // A NULL, zero or negative count gives a NULL without a type, and the text operand is not
  // evaluated.
  if (count <= 0) {
    Value->Clear(bftUnknown);
    return;
  }
  const TDVEVariant& textValue = Child(0)->GetDataValue();
  auto repeat = [&](const auto& s) {
    using Text = std::decay_t<decltype(s)>;
    // Checked before reserve, so that an oversized result is refused without allocating it.
    CheckTextResultSize(static_cast<int64_t>(s.size()) * count, sizeof(typename Text::value_type) == 2);
    Text out;
    // Without this an empty text with a large count would run the loop below to no effect.
    if (s.empty()) return out;
    out.reserve(s.size() * static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) out += s;
    return out;
  };
  // The text operand alone decides between wide and ANSI. A NULL text is read as empty, so the
  // result is empty text and not NULL.
  if (IsWideStringBaseFieldType(textValue.DataType())) {
    const std::u16string s = repeat(WideTextOf(textValue));
    Value->Clear(TextTypeOfKind(textValue.DataType()));
    Value->SetAsWideString(s);
  } else {
    const std::string s = repeat(AnsiTextOf(textValue));
    Value->Clear(TextTypeOfKind(textValue.DataType()));
    Value->SetAsString(s);
  }
}

void TDVEExprNodeStringFunction::Replace() {
  const TDVEVariant& textValue = Child(0)->GetDataValue();
  const TDVEVariant& oldValue = Child(1)->GetDataValue();
  const TDVEVariant& newValue = Child(2)->GetDataValue();
  auto replace = [&](const auto& s, const auto& old, const auto& with) {
    using Text = std::decay_t<decltype(s)>;
    // A NULL or empty search text leaves the text unchanged; the two helpers below depend on a
    // pattern that is not empty.
    if (old.empty()) return s;
    const int64_t n = CountOccurrences(s, old);
    // The sizes are made signed first because a replacement may be shorter than the pattern.
    // "banana" with "an" replaced by "x" gives 6 + 2 * (1 - 2) = 4. A NULL replacement reads as
    // empty and so deletes the matches.
    const int64_t size =
        static_cast<int64_t>(s.size()) + n * (static_cast<int64_t>(with.size()) - static_cast<int64_t>(old.size()));
    CheckTextResultSize(size, sizeof(typename Text::value_type) == 2);
    return ReplaceAll(s, old, with);
  };
  const TDVEBaseFieldType type = TextTypeOfKind(textValue.DataType());
  // Pattern and replacement are converted to the kind of the text, which also fixes the type of
  // the result.
  if (IsWideStringBaseFieldType(textValue.DataType())) {
    const std::u16string s = replace(WideTextOf(textValue), WideTextOf(oldValue), WideTextOf(newValue));
    Value->Clear(type);
    Value->SetAsWideString(s);
  } else {
    const std::string s = replace(AnsiTextOf(textValue), AnsiTextOf(oldValue), AnsiTextOf(newValue));
    Value->Clear(type);
    Value->SetAsString(s);
  }
}

// Each call evaluates the operands afresh and returns a reference to this node's own Value, which
// the next call overwrites.
TDVEVariant& TDVEExprNodeStringFunction::GetDataValue() {
  // The operands the parser guarantees; a tree built otherwise gets an error
  // rather than a read past its operands.
  auto need = [this](int32_t n) {
    // Only too few operands are an error. The check comes first in each case because the methods
    // it calls index their operands without checking.
    if (ChildrenCount() < n)
      throw EDVEException(30131, kInvalidOperandCount, {GetOperatorName(Operator), ChildrenCount(), n});
  };
  switch (Operator) {
    case doCONCAT:
      need(1);
      // A NULL first operand reads as the empty text like the others.
      LoadText(0);
      // The remaining operands are appended to the text already in Value, so the order of the
      // children is the order of the text.
      for (int32_t i = 1; i < ChildrenCount(); ++i) {
        Value->SetMaxStrLen(0);
        Value->Add(Child(i)->GetDataValue());
      }
      Value->SetMaxStrLen(0);
      break;
    case doUPPER:
    case doLOWER: {
      need(1);
      if (!LoadText(0)) break;
      const bool upper = Operator == doUPPER;
      if (Value->IsWideStringDataType()) {
        const std::u16string s = Value->AsWideString();
        SetText(*Value, upper ? platform::UpperCaseWide(s) : platform::LowerCaseWide(s));
      } else {
        const std::string s = Value->AsString();
        SetText(*Value, upper ? platform::UpperCaseAnsi(s) : LowerCaseAnsi(s));
      }
      break;
    }
    case doTRIM:
      need(1);
      if (ChildrenCount() >= 2)
        TrimCharacter();
      else
        Trim(true, true);
      break;
    case doLTRIM:
      need(1);
      Trim(true, false);
      break;
    case doRTRIM:
      need(1);
      Trim(false, true);
      break;
    case doLENGTH: {
      need(1);
      const TDVEVariant& v = Child(0)->GetDataValue();
      int32_t length = 0;
      // NULL has length 0, not NULL. Values that are neither text nor BLOB are measured by their
      // text form, so 12345 gives 5.
      if (!v.IsNull()) {
        if (v.IsBlob() || IsStringBaseFieldType(v.DataType())) {
          length = v.StrLen();
        } else {
          TDVEVariant text;
          text.Assign(&v, true, false);
          text.Cast(bftVarchar);
          length = std::max(text.StrLen(), 0);
        }
      }
      SetInteger(*Value, length);
      break;
    }
    case doPOS:
      need(2);
      Position();
      break;
    case doSUBString:
      need(2);
      Substring();
      break;
    case doASCII: {
      need(1);
      // The text is widened first, so the answer is the character's UTF-16 code, which can differ
      // from its ANSI byte. "Abc" gives 65; NULL and empty text both give a NULL integer.
      const std::u16string s = platform::AnsiToWide(AnsiTextOf(Child(0)->GetDataValue()));
      if (s.empty())
        Value->Clear(bftSignedInt32);
      else
        SetInteger(*Value, s[0]);
      break;
    }
    case doCHR: {
      need(1);
      const TDVEVariant& code = Child(0)->GetDataValue();
      if (code.IsNull()) {
        Value->Clear(bftVarchar);
        break;
      }
      // Only the low byte of the code counts: 321 & 0xFF is 65, which gives "A".
      const char16_t c = static_cast<char16_t>(code.AsInteger() & 0xFF);
      Value->Clear(bftVarchar);
      Value->SetAsString(platform::WideToAnsi(std::u16string(1, c)));
      break;
    }
    case doREPEAT:
      need(2);
      Repeat();
      break;
    case doREPLACE:
      need(3);
      Replace();
      break;
    default:
      throw EDVEException(30131, u"Unknown operator: '%s'", {GetOperatorName(Operator)});
  }
  return *Value;
}

// Works out the common text type and total size of the operands and may wrap operands in casts, so
// merely asking for the type can change the tree. Once every operand's type is final the answer is
// kept, and later calls return at once unless forced.
void TDVEExprNodeStringFunction::DetectConcatResultType(bool forceDetect) {
  if (!forceDetect && (FConcatTypeKept || Children.empty())) return;
  FConcatDataType = aftUnknown;
  FConcatDataSize = 0;
  FConcatTypeKept = false;
  std::vector<size_t> notText;
  bool complete = true;
  for (size_t i = 0; i < Children.size(); ++i) {
    TDVEAdvancedFieldType a = Children[i]->GetDataType();
    if (!Children[i]->IsDataTypeFinal()) complete = false;
    // From the second operand on, the type is merged with the one reached so far, so a mix of text
    // types ends in their common type.
    if (i > 0) a = GetCommonAdvancedFieldType(a, FConcatDataType);
    if (IsStringAdvancedFieldType(a)) {
      FConcatDataType = a;
      // Sizes add up: text of 10 and text of 20 give 30. The sum stands only if no operand is left
      // over as not text.
      FConcatDataSize = i == 0 ? Children[0]->GetDataSize() : FConcatDataSize + Children[i]->GetDataSize();
    } else {
      notText.push_back(i);
    }
  }
  // The provisional answer is not marked as kept, so the next call detects again. No casts are
  // added yet, because the target type may still change.
  if (!complete) {
    // Provisional: text of some kind, of any length.
    if (!IsStringAdvancedFieldType(FConcatDataType)) FConcatDataType = aftString;
    FConcatDataSize = 1024;
    return;
  }
  FConcatTypeKept = true;
  if (notText.empty()) return;
  FConcatDataSize = 1024;
  // With no text operand at all there is no type to cast to, so the operands stay as they are.
  if (!IsStringAdvancedFieldType(FConcatDataType)) return;
  // The cast takes over the old operand and stands in its place, so the order of the children is
  // unchanged.
  for (size_t i : notText)
    Children[i] = std::make_unique<TDVEExprNodeCast>(LParentExpr, std::move(Children[i]), FConcatDataType, nullptr);
}

TDVEAdvancedFieldType TDVEExprNodeStringFunction::GetDataType() {
  // A missing operand answers aftUnknown, so the type of an incomplete node can be asked without
  // reading past its children.
  auto operand = [this](int32_t i) { return i < ChildrenCount() ? Child(i)->GetDataType() : aftUnknown; };
  switch (Operator) {
    case doLENGTH:
    case doPOS:
    case doASCII:
      return aftInteger;
    case doCONCAT:
      DetectConcatResultType(false);
      return FConcatDataType;
    case doTRIM:
      return operand(ChildrenCount() >= 2 ? 1 : 0);
    case doCHR:
      return aftWideChar;
    default:
      return operand(0);
  }
}

bool TDVEExprNodeStringFunction::IsDataTypeFinal() {
  if (Operator != doCONCAT) return TDVEExprNode::IsDataTypeFinal();
  // Detection has to run first, because it is what sets the flag returned here.
  DetectConcatResultType(false);
  return FConcatTypeKept;
}

int32_t TDVEExprNodeStringFunction::GetDataSize() {
  auto operand = [this](int32_t i) { return i < ChildrenCount() ? Child(i)->GetDataSize() : 0; };
  switch (Operator) {
    case doCONCAT:
      DetectConcatResultType(false);
      return FConcatDataSize;
    case doTRIM:
      return operand(ChildrenCount() >= 2 ? 1 : 0);
    case doUPPER:
    case doLOWER:
    case doLTRIM:
    case doRTRIM:
    case doSUBString:
      return operand(0);
    case doCHR:
      return 1;
    case doREPEAT:
    // The length depends on values known only at evaluation, so a fixed size is declared.
    case doREPLACE:
      return 1024;
    default:
      return 0;
  }
}

std::unique_ptr<TDVEExprNode> TDVEExprNodeStringFunction::CreateEmptyCopy(TDVEExpression* parentExpr) const {
  // The operator, operands and trim type are placeholders that Assign fills in afterwards.
  return std::make_unique<TDVEExprNodeStringFunction>(parentExpr, doUNDEFINED, nullptr, nullptr, attBoth, true, false);
}

void TDVEExprNodeStringFunction::Assign(const TDVEExprNode* source) {
  // The base call comes first because it rejects a nil source or one of another class, on which
  // the cast below relies.
  TDVEExprNode::Assign(source);
  FTrimType = static_cast<const TDVEExprNodeStringFunction*>(source)->FTrimType;
  // The copy forgets the detected type and works it out again from its own children.
  FConcatDataType = aftUnknown;
  FConcatDataSize = 0;
  FConcatTypeKept = false;
}

// ---- Concatenation or OR ----------------------------------------------------

bool DVEIsTextNode(TDVEExprNode* node) {
  // LENGTH, POS and ASCII give numbers: «LENGTH(s) + 1» is an addition.
  const auto* text = dynamic_cast<const TDVEExprNodeStringFunction*>(node);
  // Decided by the operator alone where possible, so the operand types of such a node need not be
  // known yet.
  if (text && text->Operator != doLENGTH && text->Operator != doPOS && text->Operator != doASCII) return true;
  return IsStringAdvancedFieldType(node->GetDataType());
}

std::unique_ptr<TDVEExprNode> DVEMakeConcatenation(TDVEExpression* parentExpr, std::unique_ptr<TDVEExprNode> left,
                                                   std::unique_ptr<TDVEExprNode> right, bool caseInsensitive,
                                                   bool partialKey) {
  // A chain such as a || b || c grows one node with three children instead of nesting. Only the
  // left side is extended this way, and the existing node keeps its own flags.
  if (auto* concat = dynamic_cast<TDVEExprNodeStringFunction*>(left.get()); concat && concat->Operator == doCONCAT) {
    concat->AddChild(std::move(right));
    // A type kept for the earlier operands does not cover the new one, so it has to be detected
    // again.
    concat->ForgetConcatResultType();
    return left;
  }
  return std::make_unique<TDVEExprNodeStringFunction>(parentExpr, doCONCAT, std::move(left), std::move(right), attBoth,
                                                      caseInsensitive, partialKey);
}

TDVEExprNodeOrConcat::TDVEExprNodeOrConcat(TDVEExpression* parentExpr, std::unique_ptr<TDVEExprNode> left,
                                           std::unique_ptr<TDVEExprNode> right, bool caseInsensitive, bool partialKey)
    : TDVEExprNode(parentExpr, caseInsensitive, partialKey) {
  // The operands start out under one OR node as child 0; Decide later leaves it there or replaces
  // it by a concatenation.
  AddChild(std::make_unique<TDVEExprNodeBoolean>(parentExpr, doOR, std::move(left), std::move(right), nullptr,
                                                 caseInsensitive, partialKey));
}

void TDVEExprNodeOrConcat::AddOperand(std::unique_ptr<TDVEExprNode> operand) {
  // Valid only before the decision: afterwards child 0 may no longer be the OR node, and Decide
  // will not look at the operands again.
  Child(0)->AddChild(std::move(operand));
}

namespace {

// Unknown is kept apart from Other because an operand without a type may still turn out to be
// text, and Decide then waits.
enum class TOperandKind { Text, Unknown, Other };

// Asks the operand's type once: an undecided operand below answers by
// walking its own operands.
TOperandKind KindOf(TDVEExprNode* node) {
  const auto* text = dynamic_cast<const TDVEExprNodeStringFunction*>(node);
  if (text && text->Operator != doLENGTH && text->Operator != doPOS && text->Operator != doASCII)
    return TOperandKind::Text;
  const TDVEAdvancedFieldType t = node->GetDataType();
  if (IsStringAdvancedFieldType(t)) return TOperandKind::Text;
  return t == aftUnknown ? TOperandKind::Unknown : TOperandKind::Other;
}

}  // namespace

// Settles once whether the node is an OR or a concatenation. Every getter calls it first: type and
// size queries may leave the matter open, while evaluation forces an answer.
void TDVEExprNodeOrConcat::Decide(bool atEvaluation) {
  if (FDecided || Children.empty()) return;
  TDVEExprNode* orNode = Child(0);
  const int32_t count = orNode->ChildrenCount();
  if (count < 2) {
    FDecided = true;
    return;
  }
  int32_t firstText = -1;
  bool unknown = false;
  // Stops at the first text operand, since the types of those after it no longer matter.
  for (int32_t i = 0; i < count && firstText < 0; ++i) {
    const TOperandKind kind = KindOf(orNode->Child(i));
    if (kind == TOperandKind::Text)
      firstText = i;
    else
      unknown = unknown || kind == TOperandKind::Unknown;
  }
  // While types are still missing the node stays undecided and a later call tries again. At
  // evaluation an unknown operand counts as not text, and the OR stands.
  if (firstText < 0 && unknown && !atEvaluation) return;
  FDecided = true;
  if (firstText < 0) return;
  // The operands before the first text one, paired from the left, are an OR
  // (or, of two and more, a choice of their own that their types decide);
  // from there on every pair is a concatenation.
  std::vector<std::unique_ptr<TDVEExprNode>>& operands = orNode->Children;
  std::unique_ptr<TDVEExprNode> result;
  int32_t next = 0;
  // A single operand before the first text has no partner for an OR, so it simply opens the
  // concatenation.
  if (firstText <= 1) {
    result = std::move(operands[0]);
    next = 1;
  } else {
    // With five operands and the first text at index 3, operands 0 to 2 go into this inner node,
    // and the result concatenates it with operands 3 and 4.
    auto prefix = std::make_unique<TDVEExprNodeOrConcat>(LParentExpr, std::move(operands[0]), std::move(operands[1]),
                                                         FCaseInsensitive, FPartialKey);
    for (int32_t i = 2; i < firstText; ++i) prefix->AddOperand(std::move(operands[static_cast<size_t>(i)]));
    result = std::move(prefix);
    next = firstText;
  }
  for (int32_t i = next; i < count; ++i)
    result = DVEMakeConcatenation(LParentExpr, std::move(result), std::move(operands[static_cast<size_t>(i)]),
                                  FCaseInsensitive, FPartialKey);
  // This destroys the old OR node together with the vector that operands refers to, so neither may
  // be used after this line.
  Children[0] = std::move(result);
}

TDVEVariant& TDVEExprNodeOrConcat::GetDataValue() {
  Decide(true);
  // The value is copied so that callers get a reference to this node's own Value, as with the
  // other nodes.
  Value->Assign(&Child(0)->GetDataValue(), false, false);
  return *Value;
}

bool TDVEExprNodeOrConcat::GetBooleanValue() {
  Decide(true);
  return Child(0)->GetBooleanValue();
}

TDVEAdvancedFieldType TDVEExprNodeOrConcat::GetDataType() {
  Decide(false);
  // An undecided node answers aftUnknown, which makes an enclosing node of this class wait as
  // well.
  return FDecided ? Child(0)->GetDataType() : aftUnknown;
}

int32_t TDVEExprNodeOrConcat::GetDataSize() {
  Decide(false);
  return FDecided ? Child(0)->GetDataSize() : 0;
}

std::unique_ptr<TDVEExprNode> TDVEExprNodeOrConcat::CreateEmptyCopy(TDVEExpression* parentExpr) const {
  auto node = std::make_unique<TDVEExprNodeOrConcat>(parentExpr, nullptr, nullptr, true, false);
  // The constructor has added an OR node with two null operands; it is removed so that the copy
  // starts without children. Decide returns at once on such a node.
  node->Children.clear();
  return node;
}

void TDVEExprNodeOrConcat::Assign(const TDVEExprNode* source) {
  TDVEExprNode::Assign(source);
  // The flag has to travel with the children: if a copied concatenation counted as undecided,
  // Decide would take its operands for those of an OR.
  FDecided = static_cast<const TDVEExprNodeOrConcat*>(source)->FDecided;
}

}  // namespace dve
