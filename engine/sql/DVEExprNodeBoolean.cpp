// Boolean nodes: NOT, AND, OR and the predicates IN, BETWEEN, LIKE and
// IS [NOT] NULL.
#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>
#include <typeinfo>

#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEVariantConvert.h"
#include "engine/sql/DVEExprNodes.h"
#include "platform/rtl/Encoding.h"

namespace dve {

namespace {

// Evaluates logical operators and predicates in two ways. GetDataValue gives a boolean variant and
// keeps NULL for NOT, AND and OR, while GetBooleanValue gives a plain bool for use as a filter.
// Both send the other operators to Predicate, which picks the IN, BETWEEN, LIKE or NULL test and
// answers only true or false. The tests share FTempVal for the left operand, so its content lasts
// only for one test, whereas the converted IN constants are kept between rows.
[[noreturn]] void UnknownOperator(TDVEDataOperator op) {
  throw EDVEException(30116, u"Unknown operator: '%s'", {GetOperatorName(op)});
}

// The text of an ANSI text value as AsString gives it, without a copy;
// nothing for other values.
std::optional<std::string_view> AnsiTextView(const TDVEVariant& v) {
  // Types other than ANSI text, BLOBs and values without data give nothing, and the caller then
  // goes through AsString.
  if ((v.DataType() != bftChar && v.DataType() != bftVarchar) || v.IsBlob() || !v.PData()) return std::nullopt;
  // The last byte is left out as the terminator, and the lower limit of 0 keeps an empty size from
  // turning into a huge unsigned length. The view points into v, so it holds only while v is
  // unchanged.
  std::string_view text(reinterpret_cast<const char*>(v.PData()), static_cast<size_t>(std::max(v.DataSize() - 1, 0)));
  // The text ends at the first zero byte: a size of 6 holding "ab", a zero and further bytes gives
  // "ab".
  const size_t zero = text.find('\0');
  return zero == std::string_view::npos ? text : text.substr(0, zero);
}

}  // namespace

// Compares the first child with each later one and stops at the first match, so the items after it
// are not evaluated. The tested value is copied once, before any item is evaluated.
bool TDVEExprNodeBoolean::InTest() {
  FTempVal.Assign(&Child(0)->GetDataValue(), true, false);
  if (FTempVal.IsNull()) return false;
  // Case-sensitive whatever the node's flag.
  for (int32_t i = 1; i < ChildrenCount(); ++i) {
    const TDVEVariant* item = &Child(i)->GetDataValue();
    // Row after row a text column meets constants of the other width: each
    // is converted once, not for every row.
    if (item->DataType() != FTempVal.DataType() && IsStringBaseFieldType(item->DataType()) &&
        IsStringBaseFieldType(FTempVal.DataType()) && dynamic_cast<TDVEExprNodeConst*>(Child(i))) {
      // One slot for each child, so that item i uses slot i and slot 0 stays idle. A changed child
      // count replaces the array, which drops the earlier conversions.
      if (FKeptConstantCount != ChildrenCount()) {
        FKeptConstants = std::make_unique<TDVEKeptTextConversion[]>(static_cast<size_t>(ChildrenCount()));
        FKeptConstantCount = ChildrenCount();
      }
      // A null result means that this pair has no kept conversion; the item is then compared as it
      // is.
      if (const TDVEVariant* kept = FKeptConstants[static_cast<size_t>(i)].Converted(*item, FTempVal, false))
        item = kept;
    }
    if (FTempVal.Compare(*item) == cmprEqual) return true;
  }
  return false;
}

// Both bounds belong to the range: 5 passes BETWEEN 5 AND 10, and so does 10. With the bounds
// reversed, as in BETWEEN 10 AND 5, no value passes.
bool TDVEExprNodeBoolean::BetweenTest() {
  if (ChildrenCount() < 3) throw EDVEException(30116, u"Unknown operator: '%s'", {GetOperatorName(Operator)});
  FTempVal.Assign(&Child(0)->GetDataValue(), true, false);
  const TDVEVariant& low = Child(1)->GetDataValue();
  const TDVEVariant& high = Child(2)->GetDataValue();
  // All three operands have been evaluated by now, and one NULL among them makes the test false.
  if (FTempVal.IsNull() || low.IsNull() || high.IsNull()) return false;
  const TDVECompareResult c1 = FTempVal.Compare(low, {.CaseInsensitive = FCaseInsensitive});
  // The wanted results are named one by one, so a result that is neither equal nor greater, such
  // as an undefined one, fails the test.
  if (c1 != cmprEqual && c1 != cmprGreater) return false;
  const TDVECompareResult c2 = FTempVal.Compare(high, {.CaseInsensitive = FCaseInsensitive});
  return c2 == cmprEqual || c2 == cmprLower;
}

bool TDVEExprNodeBoolean::LikeTest() {
  if (ChildrenCount() < 2) throw EDVEException(30116, u"Unknown operator: '%s'", {GetOperatorName(Operator)});
  // A column's or a constant's value stays while the pattern is evaluated:
  // it needs no copy.
  TDVEExprNode* operand = Child(0);
  // Row after row the operand is a plain column: its exact type answers
  // without a search of the class hierarchy.
  const std::type_info& kind = typeid(*operand);
  // The exact types are tried first; the casts after them still catch classes derived from a field
  // or a constant.
  const bool stays = kind == typeid(TDVEExprNodeField) || kind == typeid(TDVEExprNodeConst) ||
                     dynamic_cast<TDVEExprNodeField*>(operand) || dynamic_cast<TDVEExprNodeConst*>(operand);
  const TDVEVariant* value = &operand->GetDataValue();
  // Any other operand is copied, since evaluating the pattern could change the value it refers to.
  if (!stays) {
    FTempVal.Assign(value, true, false);
    value = &FTempVal;
  }
  const TDVEVariant& pattern = Child(1)->GetDataValue();
  if (value->IsNull() || pattern.IsNull()) return false;
  // The common type of both sides decides between the wide and the ANSI match, so one wide operand
  // can make both sides be read as wide text.
  const TDVEBaseFieldType t = GetCommonBaseFieldType(value->DataType(), pattern.DataType());
  if (!IsStringBaseFieldType(t)) throw EDVEException(30120, u"Not string argument in function '%s'", {u"LIKE"});
  std::optional<char16_t> escape;
  if (ChildrenCount() > 2) {
    const TDVEVariant& e = Child(2)->GetDataValue();
    // A NULL escape makes the test false, just as a NULL operand or pattern does.
    if (e.IsNull()) return false;
    const std::u16string text = e.AsWideString();
    // The escape must be exactly one UTF-16 unit, so both an empty text and a text of two
    // characters are refused.
    if (text.size() != 1)
      throw EDVEException(kDVELikeEscapeError, u"Invalid escape character '%s' in function '%s'", {text, u"LIKE"});
    escape = text[0];
  }
  if (IsWideStringBaseFieldType(t))
    return DVEMatchLikePatternWide(value->AsWideString(), pattern.AsWideString(), FCaseInsensitive, escape);
  std::optional<char> ansiEscape;
  if (escape) ansiEscape = platform::WideToAnsi(std::u16string(1, *escape))[0];
  const std::optional<std::string_view> textView = AnsiTextView(*value), patternView = AnsiTextView(pattern);
  // With a view of both sides the match runs on the stored bytes. If either is missing, both sides
  // are read as strings below.
  if (textView && patternView) return DVEMatchLikeZeroFreeAnsi(*textView, *patternView, FCaseInsensitive, ansiEscape);
  return DVEMatchLikePatternAnsi(value->AsString(), pattern.AsString(), FCaseInsensitive, ansiEscape);
}

// Shared by GetDataValue and GetBooleanValue, so a predicate gives the same answer through either.
// The check for children comes first because each case reads child 0.
bool TDVEExprNodeBoolean::Predicate() {
  if (Children.empty()) UnknownOperator(Operator);
  switch (Operator) {
    case doIN:
      return InTest();
    case doNOTIN:
      return !InTest();
    case doBETWEEN:
      return BetweenTest();
    case doNOTBETWEEN:
      return !BetweenTest();
    case doLIKE:
      return LikeTest();
    case doNOTLIKE:
      return !LikeTest();
    case doISNULL:
      return Child(0)->GetDataValue().IsNull();
    case doISNOTNULL:
      return !Child(0)->GetDataValue().IsNull();
    default:
      UnknownOperator(Operator);
  }
}

TDVEVariant& TDVEExprNodeBoolean::GetDataValue() {
  // NULL is the starting result, so the branches below write Value only when they have a definite
  // answer.
  Value->SetNull();
  switch (Operator) {
    case doNOT: {
      if (Children.empty()) UnknownOperator(Operator);
      const TDVEVariant& v = Child(0)->GetDataValue();
      // A NULL operand leaves the NULL set above in place.
      if (!v.IsNull()) Value->SetAsBoolean(!v.AsBoolean());
      return *Value;
    }
    case doAND:
    case doOR: {
      // The deciding value (false for AND, true for OR) ends the scan; a
      // NULL makes the result NULL unless the deciding value follows.
      const bool deciding = Operator == doOR;
      // A NULL does not end the scan, as a later child can still decide: NULL AND false gives
      // false, while NULL AND true gives NULL.
      bool sawNull = false;
      for (auto& c : Children) {
        const TDVEVariant& v = c->GetDataValue();
        if (v.IsNull()) {
          sawNull = true;
        } else if (v.AsBoolean() == deciding) {
          Value->SetAsBoolean(deciding);
          return *Value;
        }
      }
      // Reached only when no child decided. Without a NULL among them AND is true and OR is false.
      if (!sawNull) Value->SetAsBoolean(!deciding);
      return *Value;
    }
    default:
      Value->SetAsBoolean(Predicate());
      return *Value;
  }
}

// The filter form, which reads the children as plain bools and stops as soon as the result is
// settled.
bool TDVEExprNodeBoolean::GetBooleanValue() {
  switch (Operator) {
    case doNOT:
      if (Children.empty()) UnknownOperator(Operator);
      return !Child(0)->GetBooleanValue();
    case doAND:
      for (auto& c : Children) {
        // Ignored children count as met, so an AND whose children are all ignored is true. They
        // are matched by address, so an entry must point to the very child in this node.
        // GetDataValue does not consult the list.
        if (std::find(IgnoreNodes.begin(), IgnoreNodes.end(), c.get()) != IgnoreNodes.end()) continue;
        if (!c->GetBooleanValue()) return false;
      }
      return true;
    case doOR:
      for (auto& c : Children)
        if (c->GetBooleanValue()) return true;
      return false;
    default:
      return Predicate();
  }
}

// The flags given here are only placeholders, as Assign takes over those of the source.
std::unique_ptr<TDVEExprNode> TDVEExprNodeBoolean::CreateEmptyCopy(TDVEExpression* parentExpr) const {
  return std::make_unique<TDVEExprNodeBoolean>(parentExpr, true, false);
}

}  // namespace dve
