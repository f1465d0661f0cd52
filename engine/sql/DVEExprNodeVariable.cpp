// The variable node: a session variable or an entry of the expression's SQL
// parameters, read in place.
#include "engine/foundation/DVEBaseSession.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVESQLParams.h"
#include "engine/sql/DVEExpression.h"

namespace dve {

namespace {

// Chooses once, at construction, between two stores and then looks the value up afresh on each
// call, so a node holds no value of its own. Session variables are found by name and added when
// missing; other names are read by index from the expression's local parameters. Value, type and
// size take the same path but differ in what they tolerate: the type may be asked for before a
// session or parameters exist.
constexpr char16_t kInvalidIndex[] = u"Error - invalid parameter '%s' index %d, params.count = %d";

}  // namespace

bool IsSessionVariableName(std::u16string_view name) {
  return !name.empty() && name.front() == u'@';
}

// A stored function rules out the session store: "@x" with a function given is read through
// paramIndex, without one by name.
TDVEExprNodeVariable::TDVEExprNodeVariable(TDVEExpression* parentExpr, const std::u16string& name,
                                           TDVEStoredFunction* storedFunction, int32_t paramIndex)
    : TDVEExprNode(parentExpr, true, false),
      FName(name),
      FIsSessionVar(!storedFunction && IsSessionVariableName(name)),
      LStoredFunction(storedFunction),
      FParamIndex(paramIndex) {}

// Callers check LParentExpr first. Even asking for a type or size adds the variable, so later
// lookups find the same entry.
TDVESQLParam* TDVEExprNodeVariable::SessionEntry() const {
  TDVEBaseSession* session = LParentExpr->Session();
  if (!session) throw EDVEException(12120, u"Nil pointer occured");
  if (!session->SessionVariables) session->SessionVariables = std::make_unique<TDVESQLParams>();
  TDVESQLParams& vars = *session->SessionVariables;
  if (TDVESQLParam* p = vars.GetParamByName(FName)) return p;
  TDVESQLParam* p = vars.AddCreated();
  p->SetName(FName);
  return p;
}

TDVEVariant& TDVEExprNodeVariable::GetDataValue() {
  if (!LParentExpr) throw EDVEException(12120, u"Nil pointer occured");
  if (FIsSessionVar) return *SessionEntry();
  TDVESQLParams* params = LParentExpr->LocalParams();
  if (!params) throw EDVEException(12123, u"Nil pointer occured");
  // With three parameters, indexes 0 to 2 pass and 3 raises 12121.
  if (FParamIndex < 0 || FParamIndex >= params->Count())
    throw EDVEException(12121, kInvalidIndex, {FName, FParamIndex, params->Count()});
  return *params->GetValue(FParamIndex);
}

TDVEAdvancedFieldType TDVEExprNodeVariable::GetDataType() {
  if (!LParentExpr) throw EDVEException(12124, u"Nil pointer occured");
  // The parser asks for types while it builds, before any session is bound.
  if (FIsSessionVar) return LParentExpr->Session() ? SessionEntry()->AdvDataType() : aftUnknown;
  TDVESQLParams* params = LParentExpr->LocalParams();
  if (!params || FParamIndex < 0 || FParamIndex >= params->Count()) return aftUnknown;
  return params->GetValue(FParamIndex)->AdvDataType();
}

int32_t TDVEExprNodeVariable::GetDataSize() {
  if (!LParentExpr) throw EDVEException(12125, u"Nil pointer occured");
  if (FIsSessionVar) return LParentExpr->Session() ? SessionEntry()->MaxStrLen() : 0;
  TDVESQLParams* params = LParentExpr->LocalParams();
  if (!params) throw EDVEException(12128, u"Nil pointer occured");
  if (FParamIndex < 0 || FParamIndex >= params->Count())
    throw EDVEException(12129, kInvalidIndex, {FName, FParamIndex, params->Count()});
  return params->GetValue(FParamIndex)->MaxStrLen();
}

std::unique_ptr<TDVEExprNode> TDVEExprNodeVariable::CreateEmptyCopy(TDVEExpression* parentExpr) const {
  // The empty name makes this a parameter node until Assign overwrites the flag.
  return std::make_unique<TDVEExprNodeVariable>(parentExpr, u"", nullptr, 0);
}

void TDVEExprNodeVariable::Assign(const TDVEExprNode* source) {
  // Must come first: it raises 12192 for a source of another class, which the cast below relies
  // on.
  TDVEExprNode::Assign(source);
  const auto* v = static_cast<const TDVEExprNodeVariable*>(source);
  FName = v->FName;
  FIsSessionVar = v->FIsSessionVar;
  LStoredFunction = v->LStoredFunction;
  FParamIndex = v->FParamIndex;
}

}  // namespace dve
