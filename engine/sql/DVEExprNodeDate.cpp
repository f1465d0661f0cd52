// Date nodes (the clock, TODATE, TOSTRING, date parts and names), date
// arithmetic (DATEADD, DATEDIFF) and the cast node.
#include <algorithm>
#include <cmath>

#include "engine/foundation/DVEExcept.h"
#include "engine/sql/DVEExprFunctionNodes.h"
#include "platform/os/Clock.h"
#include "platform/rtl/DateTime.h"

namespace dve {

namespace {

// Relies on the order of the operator enumeration: an operator added between doYEAR and doMSECOND
// is accepted here as a numeric date part. The other three are tested one by one.
bool IsDatePartOperator(TDVEDataOperator op) {
  return (op >= doYEAR && op <= doMSECOND) || op == doDAYOFYEAR || op == doISOWEEK || op == doWEEK;
}

// Call this only with operators that IsDatePartOperator accepts. The default branch stands for
// doWEEK, so any other operator would silently return a week number.
uint16_t NumericDatePart(TDVEDataOperator op, platform::TDateTime x) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
  switch (op) {
    case doYEAR:
      return DVEYearOf(x);
    case doQUARTER:
      // Integer division groups the months by three: May gives (5 - 1) / 3 + 1 = 2 and December
      // gives 11 / 3 + 1 = 4.
      return static_cast<uint16_t>((DVEMonthOf(x) - 1) / 3 + 1);
    case doMONTH:
      return DVEMonthOf(x);
    case doDAY:
      platform::DecodeDate(x, year, month, day);
      return static_cast<uint16_t>(day);
    case doWEEKDAY:
      // The two weekday operators go through different helpers and must not be merged.
      // DVEDayOfWeek is also the one whose number is used to look up the day name.
      return DVEDayOfWeek(x);
    case doDAYOFWEEK:
      return DVEDayOfTheWeek(x);
    case doHOUR:
      return DVEHourOf(x);
    case doMINUTE:
      platform::DecodeTime(x, hour, minute, second, msec);
      return static_cast<uint16_t>(minute);
    case doSECOND:
      platform::DecodeTime(x, hour, minute, second, msec);
      return static_cast<uint16_t>(second);
    case doMSECOND:
      platform::DecodeTime(x, hour, minute, second, msec);
      return static_cast<uint16_t>(msec);
    case doDAYOFYEAR:
      return DVEDayOfTheYear(x);
    case doISOWEEK:
      return DVEWeekOfTheYear(x);
    default:
      return DVEWeekFromFirstDay(x);
  }
}

// Index of node among the children of source, or -1.
int32_t ChildIndex(const TDVEExprNode* source, const TDVEExprNode* node) {
  // A null node must give -1 before the search, or an absent operand could be matched with an
  // empty child slot.
  if (!node) return -1;
  for (int32_t i = 0; i < source->ChildrenCount(); ++i)
    if (source->Child(i) == node) return i;
  return -1;
}

}  // namespace

// ---- Date functions ---------------------------------------------------

TDVEExprNodeDateFunction::TDVEExprNodeDateFunction(TDVEExpression* parentExpr, TDVEDataOperator op,
                                                   std::unique_ptr<TDVEExprNode> node, const std::u16string& formatStr)
    : TDVEExprNode(parentExpr, op, std::move(node), nullptr, nullptr, true, false),
      DateFormater(std::make_unique<TDateFormater>(formatStr)) {}

// Each branch first sets the type of Value and then fills it, so a null operand leaves a value of
// the type that belongs to the operator.
TDVEVariant& TDVEExprNodeDateFunction::GetDataValue() {
  // The operand is checked only when a branch asks for it, because the clock operators work
  // without one.
  const auto operand = [this]() -> TDVEVariant& {
    if (Children.empty() || !Children[0])
      throw EDVEException(11606, u"Argument expected in SQL function %s", {GetOperatorName(Operator)});
    return Children[0]->GetDataValue();
  };
  switch (Operator) {
    case doSYSDATE:
      Value->Clear(bftDateTime);
      Value->SetAsTDateTime(platform::Now());
      break;
    case doCURRENT_DATE:
      Value->Clear(bftDate);
      // A date and time is a number whose whole part counts days and whose fraction is the time of
      // day, so rounding down leaves midnight of today.
      Value->SetAsTDate(std::floor(platform::Now()));
      break;
    case doCURRENT_TIME: {
      // The clock is read once and used twice. Two readings on either side of midnight would
      // subtract the new day from the old time and give a negative result.
      const double now = platform::Now();
      Value->Clear(bftTime);
      Value->SetAsTTime(now - std::floor(now));
      break;
    }
    case doTODATE: {
      const TDVEVariant& text = operand();
      Value->Clear(bftDateTime);
      if (text.IsNull()) break;
      // The conversion to text is done on a copy, since a cast of the operand itself would change
      // the value held by the child node.
      TDVEVariant wide;
      wide.Assign(&text, true, false);
      if (!wide.IsStringDataType()) wide.Cast(bftWideVarchar);
      const platform::TDateTime x = DateFormater->ToDate(wide.AsWideString());
      Value->SetAsTDateTime(x);
      // Narrows the result to what the text contained: 0.5 has no day and becomes a time, 45000.0
      // has no time and becomes a date, and 45000.5 stays a date and time. Exactly 0 is taken as a
      // date.
      if (x != 0 && std::trunc(x) == 0)
        Value->Cast(bftTime);
      else if (x == std::trunc(x))
        Value->Cast(bftDate);
      break;
    }
    case doTOString: {
      const TDVEVariant& date = operand();
      Value->Clear(bftWideVarchar);
      if (date.IsNull()) break;
      Value->SetAsWideString(DateFormater->TOString(date.AsTDateTime()));
      Value->ConvertWideStringToAnsiStringIfNotUnicode();
      break;
    }
    case doDAYNAME:
    case doMONTHNAME: {
      const TDVEVariant& date = operand();
      Value->Clear(bftWideVarchar);
      if (date.IsNull()) break;
      const platform::TDateTime x = date.AsTDateTime();
      Value->SetAsWideString(std::u16string(Operator == doDAYNAME ? DVEEnglishDayName(DVEDayOfWeek(x))
                                                                  : DVEEnglishMonthName(DVEMonthOf(x))));
      break;
    }
    default: {
      // The operator is checked before the operand is evaluated, so an unknown one is reported
      // even when the operand is missing.
      if (!IsDatePartOperator(Operator))
        throw EDVEException(30130, u"Unknown operator: '%s'", {GetOperatorName(Operator)});
      const TDVEVariant& date = operand();
      Value->Clear(bftUnsignedInt16);
      if (date.IsNull()) break;
      Value->SetAsWord(NumericDatePart(Operator, date.AsTDateTime()));
      break;
    }
  }
  return *Value;
}

// Declares one date and time type for the clock operators and TODATE, although GetDataValue may
// return the narrower date or time type. The type of a TODATE result is known only after its text
// was read.
TDVEAdvancedFieldType TDVEExprNodeDateFunction::GetDataType() {
  switch (Operator) {
    case doSYSDATE:
    case doCURRENT_DATE:
    case doCURRENT_TIME:
    case doTODATE:
      return aftDateTime;
    case doTOString:
    case doDAYNAME:
    case doMONTHNAME:
      return aftString;
    default:
      if (IsDatePartOperator(Operator)) return aftWord;
      throw EDVEException(30287, u"Unknown operator: '%s'", {GetOperatorName(Operator)});
  }
}

// The value 9 is the length of the longest English names, Wednesday and September. For TOSTRING
// the formatter works out the longest text its format can give.
int32_t TDVEExprNodeDateFunction::GetDataSize() {
  if (Operator == doTOString) return DateFormater->GetStringMaxSize();
  if (Operator == doDAYNAME || Operator == doMONTHNAME) return 9;
  return 0;
}

std::unique_ptr<TDVEExprNode> TDVEExprNodeDateFunction::CreateEmptyCopy(TDVEExpression* parentExpr) const {
  return std::make_unique<TDVEExprNodeDateFunction>(parentExpr, doUNDEFINED, nullptr, u"");
}

// Each node owns its formatter, so the contents are copied rather than the pointer.
void TDVEExprNodeDateFunction::Assign(const TDVEExprNode* source) {
  TDVEExprNode::Assign(source);
  DateFormater->Assign(static_cast<const TDVEExprNodeDateFunction*>(source)->DateFormater.get());
}

// ---- DATEADD ----------------------------------------------------------

TDVEExprNodeDateAddFunction::TDVEExprNodeDateAddFunction(TDVEExpression* parentExpr, TDVEDatePart datePart,
                                                         std::unique_ptr<TDVEExprNode> number,
                                                         std::unique_ptr<TDVEExprNode> date)
    : TDVEExprNode(parentExpr, doUNDEFINED, true, false),
      FDatePart(datePart),
      FNumber(number.get()),
      FDate(date.get()) {
  // The raw pointers were taken in the initializer list, before ownership moves to the child list
  // here, and stay valid because the nodes themselves do not move. The date becomes the first
  // child although the constructor takes the number first.
  if (date) AddChild(std::move(date));
  if (number) AddChild(std::move(number));
}

// Shifts a copy of the date by the number of date parts. The date operand is required, while a
// missing or null number makes the result null.
TDVEVariant& TDVEExprNodeDateAddFunction::GetDataValue() {
  if (!FDate) throw EDVEException(12438, u"Nil pointer occured");
  Value->Assign(&FDate->GetDataValue(), true, false);
  const TDVEVariant* number = FNumber ? &FNumber->GetDataValue() : nullptr;
  if (!number || number->IsNull()) {
    // Clearing with the current type keeps the null in the date's own type.
    Value->Clear(Value->DataType());
    return *Value;
  }
  Value->DateAdd(FDatePart, number->AsInteger());
  return *Value;
}

// Adding to a date does not change its kind, so the type is that of the date operand.
TDVEAdvancedFieldType TDVEExprNodeDateAddFunction::GetDataType() {
  if (!FDate) throw EDVEException(12439, u"Nil pointer occured");
  return FDate->GetDataType();
}

std::unique_ptr<TDVEExprNode> TDVEExprNodeDateAddFunction::CreateEmptyCopy(TDVEExpression* parentExpr) const {
  // The undefined date part is a placeholder until Assign copies the real one.
  return std::make_unique<TDVEExprNodeDateAddFunction>(parentExpr, dpUNDEFINED, nullptr, nullptr);
}

void TDVEExprNodeDateAddFunction::Assign(const TDVEExprNode* source) {
  TDVEExprNode::Assign(source);
  const auto* from = static_cast<const TDVEExprNodeDateAddFunction*>(source);
  FDatePart = from->FDatePart;
  // The base copy keeps the children's order, so the operands sit at the
  // source's positions.
  const int32_t date = ChildIndex(from, from->FDate);
  const int32_t number = ChildIndex(from, from->FNumber);
  // The source's pointers lead to the source's children and would dangle once that tree is gone,
  // so they are translated to this node's children by position. A source with its date at 0 and
  // number at 1 gives Child(0) and Child(1); an absent operand stays null.
  FDate = date >= 0 ? Child(date) : nullptr;
  FNumber = number >= 0 ? Child(number) : nullptr;
}

// ---- DATEDIFF ---------------------------------------------------------

TDVEExprNodeDateDiffFunction::TDVEExprNodeDateDiffFunction(TDVEExpression* parentExpr, TDVEDatePart datePart,
                                                           std::unique_ptr<TDVEExprNode> startDate,
                                                           std::unique_ptr<TDVEExprNode> endDate)
    : TDVEExprNode(parentExpr, doUNDEFINED, true, false),
      FDatePart(datePart),
      FStartDate(startDate.get()),
      FEndDate(endDate.get()) {
  // A missing operand is not added, so a lone end date would become the first child. That is why
  // the operands are reached through their own pointers and not by a fixed index.
  if (startDate) AddChild(std::move(startDate));
  if (endDate) AddChild(std::move(endDate));
}

// Both operand nodes must exist, or an exception is thrown. An operand that exists but evaluates
// to null gives a null integer instead.
TDVEVariant& TDVEExprNodeDateDiffFunction::GetDataValue() {
  if (!FStartDate) throw EDVEException(12449, u"Nil pointer occured");
  if (!FEndDate) throw EDVEException(12450, u"Nil pointer occured");
  // Copies, since the difference casts its operands.
  TDVEVariant end, start;
  end.Assign(&FEndDate->GetDataValue(), true, false);
  start.Assign(&FStartDate->GetDataValue(), true, false);
  if (start.IsNull() || end.IsNull()) {
    Value->Clear(bftSignedInt32);
    return *Value;
  }
  // The order of the arguments matters: the start goes before the end, as in the constructor.
  Value->DateDiff(FDatePart, start, end);
  return *Value;
}

std::unique_ptr<TDVEExprNode> TDVEExprNodeDateDiffFunction::CreateEmptyCopy(TDVEExpression* parentExpr) const {
  return std::make_unique<TDVEExprNodeDateDiffFunction>(parentExpr, FDatePart, nullptr, nullptr);
}

// As in DATEADD, the operand pointers are found again by position after the base copy, so that
// they lead to this node's own children.
void TDVEExprNodeDateDiffFunction::Assign(const TDVEExprNode* source) {
  TDVEExprNode::Assign(source);
  const auto* from = static_cast<const TDVEExprNodeDateDiffFunction*>(source);
  FDatePart = from->FDatePart;
  const int32_t start = ChildIndex(from, from->FStartDate);
  const int32_t end = ChildIndex(from, from->FEndDate);
  FStartDate = start >= 0 ? Child(start) : nullptr;
  FEndDate = end >= 0 ? Child(end) : nullptr;
}

// ---- CAST ---------------------------------------------------------------

TDVEExprNodeCast::TDVEExprNodeCast(TDVEExpression* parentExpr, std::unique_ptr<TDVEExprNode> node,
                                   TDVEAdvancedFieldType castType, std::unique_ptr<TDVEExprNode> sizeNode)
    : TDVEExprNode(parentExpr, doCAST, std::move(node), std::move(sizeNode), nullptr, true, false),
      FCastType(castType) {}

// The first child is the value to convert and the optional second one its maximum length. The
// length may be any expression, so it is evaluated anew for each value.
TDVEVariant& TDVEExprNodeCast::GetDataValue() {
  // With no operand there is nothing to convert, and the result is an empty value of the target
  // type.
  if (Children.empty()) {
    Value->Clear(AdvancedFieldTypeToBaseFieldType(FCastType));
    return *Value;
  }
  int32_t maxLength = 0;
  if (ChildrenCount() >= 2) {
    const TDVEVariant& size = Child(1)->GetDataValue();
    // A null or negative length counts as 0, the same as no length at all: -5 gives 0 and 20 gives
    // 20.
    if (!size.IsNull()) maxLength = std::max(size.AsInteger(), 0);
  }
  // The limit is set on each evaluation, even when it is 0, so a length from an earlier row does
  // not stay in force. It must be in place before the copy and the cast.
  Value->SetMaxStrLen(maxLength);
  Value->Assign(&Child(0)->GetDataValue(), false, false);
  Value->Cast(AdvancedFieldTypeToBaseFieldType(FCastType));
  return *Value;
}

// Reports the length only if it is known without reading a row: a cast to a string type with the
// constant 20 gives 20. A parameter may still change, so that and any other expression fall back
// to the base size, as does a null, zero or negative constant.
int32_t TDVEExprNodeCast::GetDataSize() {
  if (ChildrenCount() >= 2 && IsStringBaseFieldType(AdvancedFieldTypeToBaseFieldType(FCastType))) {
    auto* size = dynamic_cast<TDVEExprNodeConst*>(Child(1));
    if (size && !size->IsParameter()) {
      const TDVEVariant& n = size->GetDataValue();
      if (!n.IsNull() && n.AsInteger() > 0) return n.AsInteger();
    }
  }
  return TDVEExprNode::GetDataSize();
}

std::unique_ptr<TDVEExprNode> TDVEExprNodeCast::CreateEmptyCopy(TDVEExpression* parentExpr) const {
  // The unknown target type is a placeholder that Assign replaces.
  return std::make_unique<TDVEExprNodeCast>(parentExpr, nullptr, aftUnknown, nullptr);
}

void TDVEExprNodeCast::Assign(const TDVEExprNode* source) {
  TDVEExprNode::Assign(source);
  // The value and the length are children and come with the base copy, which leaves only the
  // target type to copy here.
  FCastType = static_cast<const TDVEExprNodeCast*>(source)->FCastType;
}

}  // namespace dve
