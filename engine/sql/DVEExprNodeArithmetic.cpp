// Arithmetic nodes: the operators and numeric functions through the typed
// value's operations, HEX, and the running totals CUMSUM and CUMPROD.
#include "engine/foundation/DVEExcept.h"
#include "engine/sql/DVEExprNodes.h"

namespace dve {

namespace {

// Evaluates arithmetic expression nodes. GetDataValue checks the operand count, copies the first
// operand into the node's own Value and applies the operator's variant operation to that copy, so
// a child's value is not altered in place. CUMSUM and CUMPROD instead go through RunningTotal,
// which keeps its total in Value from one evaluation to the next, with FPriorValue telling a
// started total from a fresh one. Assign drops FPriorValue, so a copied node starts its total
// anew. GetDataType and GetDataSize describe the result from the operator and the operands' types
// and do not run the operation.
constexpr const char16_t* kInvalidOperandCount =
    u"Invalid number of parameters in expression. Operator = %s, Children.Count = %d, Expected Children.Count = %d";

// The operators that check their operand count, with their codes.
int32_t OperandCountCode(TDVEDataOperator op) {
  // Each code goes into the error raised when that operator has too few operands. The result 0
  // means that the operator is not in this table, and GetDataValue then skips the check made with
  // its own code.
  switch (op) {
    case doCUMSUM:
      return 11766;
    case doCUMPROD:
      return 11767;
    case doEXP:
      return 12485;
    case doLOG:
      return 12486;
    case doLOG10:
      return 12487;
    case doCOS:
      return 12493;
    case doSIN:
      return 12494;
    case doACOS:
      return 12497;
    case doASIN:
      return 12498;
    case doATAN:
      return 12499;
    case doATAN2:
      return 12500;
    case doCOT:
      return 12504;
    case doTAN:
      return 12505;
    case doSQR:
      return 12509;
    case doSQRT:
      return 12510;
    case doDEGREES:
      return 12515;
    case doRADIANS:
      return 12516;
    default:
      return 0;
  }
}

}  // namespace

// The one operand goes to the base constructor as the first child. The two null nodes are not
// stored, so ChildrenCount() is 1, or 0 when node is null too.
TDVEExprNodeArithmetic::TDVEExprNodeArithmetic(TDVEExpression* parentExpr, TDVEDataOperator op,
                                               std::unique_ptr<TDVEExprNode> node)
    : TDVEExprNode(parentExpr, op, std::move(node), nullptr, nullptr, true, false) {}

TDVEExprNodeArithmetic::~TDVEExprNodeArithmetic() = default;

// Only a shortage is an error; extra operands pass. ATAN2 with one child is called with expected
// 2, and the message then reports Children.Count = 1 and Expected Children.Count = 2.
void TDVEExprNodeArithmetic::CheckOperandCount(int32_t code, int32_t expected) const {
  if (ChildrenCount() < expected)
    throw EDVEException(code, kInvalidOperandCount, {GetOperatorName(Operator), ChildrenCount(), expected});
}

// Each call takes in one more operand value, so the result depends on how often and in which order
// the node is evaluated. For operands 2, NULL, 3 the CUMSUM results are 2, 2, 5 and the CUMPROD
// results 2, 2, 6.
void TDVEExprNodeArithmetic::RunningTotal() {
  const bool sum = Operator == doCUMSUM;
  // A NULL passes the type check whatever its data type, as it adds nothing to the total.
  const TDVEVariant& v = Child(0)->GetDataValue();
  if (!v.IsNull() && !v.IsNumericDataType())
    throw EDVEException(sum ? 11765 : 11768, u"Not numeric argument in numeric operator '%s'",
                        {sum ? u"CUMSUM" : u"CUMPROD"});
  // Integers add up in 64 bits and floating values in extended precision,
  // so that a total cannot wrap or overflow the operand's own type.
  const TDVEBaseFieldType totalType = v.IsIntegerDataType() ? bftSignedInt64 : bftExtended;
  // A missing FPriorValue marks the first call since the node was made or assigned. Value must be
  // set up here, because the later calls read it as the total so far.
  if (!FPriorValue) {
    FPriorValue = std::make_unique<TDVEVariant>(bftUnknown);
    FPriorValue->Assign(&v, true, false);
    if (!v.IsNull()) {
      Value->Assign(&v, true, false);
      // The cast widens the first value at once, so that the next call finds a total of 64-bit
      // integer or extended type.
      Value->Cast(totalType);
    } else if (totalType == bftSignedInt64) {
      Value->Clear(bftSignedInt64);
      // A leading NULL starts the total at the neutral value, 0 for a sum and 1 for a product, so
      // that the next operand enters unchanged.
      Value->SetAsInt64(sum ? 0 : 1);
    } else {
      Value->Clear(bftExtended);
      Value->SetAsExtended(sum ? 0 : 1);
    }
    return;
  }
  // A NULL after the start leaves both the total and FPriorValue as they were.
  if (v.IsNull()) return;
  FPriorValue->Assign(&v, true, false);
  // The total stays an integer only while the total and the operand both are. Once a floating
  // operand has come in, the total is extended and later integer operands are cast to extended as
  // well.
  const TDVEBaseFieldType target =
      Value->DataType() == bftSignedInt64 && totalType == bftSignedInt64 ? bftSignedInt64 : bftExtended;
  Value->Cast(target);
  // The operand is cast in a copy, because v refers to the child's own value.
  TDVEVariant operand;
  operand.Assign(&v, true, false);
  operand.Cast(target);
  if (sum)
    Value->Add(operand);
  else
    Value->Mul(operand);
}

// Value is rebuilt from the operands on each call, except for the running totals, which go on from
// what Value holds. The reference returned is to this node's Value and shows the new result after
// the next evaluation.
TDVEVariant& TDVEExprNodeArithmetic::GetDataValue() {
  // A code of 0 ends the condition, so operators outside the table reach the switch unchecked and
  // rely on need() there. ATAN2 is the one operator in the table that needs two operands.
  if (const int32_t code = OperandCountCode(Operator)) CheckOperandCount(code, Operator == doATAN2 ? 2 : 1);
  auto operand = [this](int32_t i) -> TDVEVariant& { return Child(i)->GetDataValue(); };
  // The operands the parser guarantees; a tree built otherwise gets an error
  // rather than a read past its operands.
  auto need = [this](int32_t n) { CheckOperandCount(30121, n); };
  // Loads operand 0 into Value as the left side of the operation. The length limit is reset first,
  // so that one left from an earlier evaluation does not apply to the new value.
  auto first = [&] {
    need(1);
    Value->SetMaxStrLen(0);
    Value->Assign(&operand(0), true, false);
  };
  // A copy of an operand for the operations that change their argument.
  auto copyOf = [&](int32_t i) {
    auto v = std::make_unique<TDVEVariant>(bftUnknown);
    v->Assign(&operand(i), true, false);
    return v;
  };
  switch (Operator) {
    case doADD:
      // Addition takes any number of operands from left to right: for 1, 2, 3 Value goes 1, 3, 6.
      // The length limit is reset before each step and after the last one.
      first();
      for (int32_t i = 1; i < ChildrenCount(); ++i) {
        Value->SetMaxStrLen(0);
        Value->Add(operand(i));
      }
      Value->SetMaxStrLen(0);
      break;
    case doSUB:
      first();
      // With one operand this is the unary minus, and a failure while negating is reported under
      // the negation error.
      if (ChildrenCount() == 1)
        DVEGuarded(kDVENegationError, u"Negation error: %s", [&] { Value->InvertValue(); });
      else
        Value->Sub(operand(1));
      break;
    case doMUL:
      first();
      for (int32_t i = 1; i < ChildrenCount(); ++i) Value->Mul(operand(i));
      break;
    case doDIV:
      // The count is checked before the first operand is evaluated, so a node with one child fails
      // without evaluating it.
      need(2);
      first();
      Value->Division(operand(1));
      break;
    case doABS:
      first();
      Value->AbsData();
      break;
    case doCEILING:
      first();
      Value->CeilingData();
      break;
    case doFLOOR:
      first();
      Value->FloorData();
      break;
    case doSIGN:
      first();
      Value->SignData();
      break;
    case doBitwiseNOT:
      first();
      Value->NotData();
      break;
    case doMOD:
    case doPOWER:
    case doBitwiseAND:
    case doBitwiseOR:
    case doSHL:
    case doSHR:
    case doXOR: {
      // These seven operators share the same preparation, and the inner switch only picks the
      // operation. Its default stands for XOR, the one label of the outer case not named inside.
      need(2);
      first();
      auto arg = copyOf(1);
      switch (Operator) {
        case doMOD:
          Value->ModData(*arg);
          break;
        case doPOWER:
          Value->PowerData(*arg);
          break;
        case doBitwiseAND:
          Value->AndData(*arg);
          break;
        case doBitwiseOR:
          Value->OrData(*arg);
          break;
        case doSHL:
          Value->ShlData(*arg);
          break;
        case doSHR:
          Value->ShrData(*arg);
          break;
        default:
          Value->XorData(*arg);
          break;
      }
      break;
    }
    case doRANDOM:
      // Without an operand the operation gets a null bound; with one it gets a copy, so the child
      // keeps its value.
      if (ChildrenCount() > 0) {
        auto bound = copyOf(0);
        Value->RandomData(bound.get());
      } else {
        Value->RandomData(nullptr);
      }
      break;
    case doROUND:
    case doTRUNCATE: {
      first();
      // A null pointer tells the operation that no number of decimals was given, which differs
      // from a given value that is NULL.
      std::unique_ptr<TDVEVariant> decimals = ChildrenCount() > 1 ? copyOf(1) : nullptr;
      if (Operator == doROUND)
        Value->RoundData(decimals.get());
      else
        Value->TruncateData(decimals.get());
      break;
    }
    case doHEX: {
      first();
      int32_t format = 0;
      // A missing or NULL format counts as 0. Formats 1 and 2 pick the dollar and the 0x form, and
      // other numbers fall back to the default.
      if (ChildrenCount() > 1 && !operand(1).IsNull()) format = operand(1).AsInteger();
      Value->HexData(format == 1 ? ahexfDollar : format == 2 ? ahexfZeroX : ahexfDefault);
      break;
    }
    case doEXP:
      first();
      Value->ExpData();
      break;
    case doLOG: {
      first();
      // A null base stands for the call with a single operand.
      std::unique_ptr<TDVEVariant> base = ChildrenCount() > 1 ? copyOf(1) : nullptr;
      Value->LogData(base.get());
      break;
    }
    case doLOG10:
      first();
      Value->Log10Data();
      break;
    case doCOS:
      first();
      Value->CosData();
      break;
    case doSIN:
      first();
      Value->SinData();
      break;
    case doACOS:
      first();
      Value->AcosData();
      break;
    case doASIN:
      first();
      Value->AsinData();
      break;
    case doATAN:
      first();
      Value->AtanData();
      break;
    case doATAN2:
      first();
      Value->Atan2Data(operand(1));
      break;
    case doCOT:
      first();
      Value->CotData();
      break;
    case doTAN:
      first();
      Value->TanData();
      break;
    case doSQR:
      first();
      Value->SqrData();
      break;
    case doSQRT:
      first();
      Value->SqrtData();
      break;
    case doDEGREES:
      first();
      Value->DegreesData();
      break;
    case doRADIANS:
      first();
      Value->RadiansData();
      break;
    case doPI:
      // No operand is read, so Value is written directly without first().
      Value->PiData();
      break;
    case doCUMSUM:
    case doCUMPROD:
      RunningTotal();
      break;
    default:
      throw EDVEException(30121, u"Unknown operator: '%s'", {GetOperatorName(Operator)});
  }
  return *Value;
}

// Gives the type without evaluating the node. Operators not listed take the common type of their
// children from the base class.
TDVEAdvancedFieldType TDVEExprNodeArithmetic::GetDataType() {
  switch (Operator) {
    case doMOD:
      return aftLargeint;
    case doHEX:
      return aftString;
    case doROUND:
    case doTRUNCATE:
      // With a decimals operand the result is declared as text, and GetDataSize then has to give
      // it a size; with one operand it is a 64-bit integer.
      return ChildrenCount() >= 2 ? aftString : aftLargeint;
    case doRANDOM:
      return ChildrenCount() == 0 ? aftExtended : aftInteger;
    case doCEILING:
    case doFLOOR:
      return aftInteger;
    case doPOWER:
      // The type of the base decides: an integer base gives a 64-bit integer even when the
      // exponent is a floating value.
      if (ChildrenCount() > 0 && IsIntegerBaseFieldType(AdvancedFieldTypeToBaseFieldType(Child(0)->GetDataType())))
        return aftLargeint;
      return aftExtended;
    case doCUMSUM:
    case doCUMPROD: {
      if (ChildrenCount() == 0) return aftUnknown;
      const TDVEAdvancedFieldType t = Child(0)->GetDataType();
      // The four floating and currency types stay as they are and other types become a 64-bit
      // integer. An Integer column is thus declared Largeint, which matches the 64-bit total that
      // RunningTotal keeps.
      if (t == aftSingle || t == aftDouble || t == aftExtended || t == aftCurrency) return t;
      return aftLargeint;
    }
    case doPI:
      return aftExtended;
    default:
      return TDVEExprNode::GetDataType();
  }
}

int32_t TDVEExprNodeArithmetic::GetDataSize() {
  // This size belongs to the text type that GetDataType gives for the same condition, so both
  // tests must change together.
  if ((Operator == doROUND || Operator == doTRUNCATE) && ChildrenCount() >= 2) return 324;
  return TDVEExprNode::GetDataSize();
}

// The blank node has no operator and no children yet; MakeCopy fills it through Assign.
std::unique_ptr<TDVEExprNode> TDVEExprNodeArithmetic::CreateEmptyCopy(TDVEExpression* parentExpr) const {
  return std::make_unique<TDVEExprNodeArithmetic>(parentExpr, true, false);
}

void TDVEExprNodeArithmetic::Assign(const TDVEExprNode* source) {
  TDVEExprNode::Assign(source);
  // The base has copied the source's Value, but without FPriorValue the next RunningTotal call
  // overwrites it and starts from its own first operand.
  FPriorValue.reset();
}

}  // namespace dve
