// The expression object: construction and copying, the parse entry points,
// the trees built directly for Locate and foreign keys, binding and
// evaluation.
#include <algorithm>
#include <utility>

#include "engine/foundation/DVEBaseConstraintDefs.h"
#include "engine/foundation/DVEBaseCursor.h"
#include "engine/foundation/DVEBaseIndexDefs.h"
#include "engine/foundation/DVEBaseSession.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVENotAvailable.h"
#include "engine/foundation/DVESQLParams.h"
#include "engine/foundation/DVEWideStringList.h"
#include "engine/sql/DVEExprNodeSubQuery.h"
#include "engine/sql/DVEExpression.h"
#include "platform/db/Params.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {

namespace {

// Filled with the line and column of the command's last token, since at the end of a command there
// is no current token to point to.
constexpr char16_t kUnexpectedEnd[] = u"Unexpected end of SQL command found at line %d, column %d";
constexpr char16_t kCountsDiffer[] = u"Count of FieldNames (%d) not equal counts of KeyValues (%d)";

// The number of key values: the items of a variant array, else one.
int32_t KeyValueCount(const platform::Variant& keyValues) {
  // An array counts as a list of keys when its elements are variants; an array of any other
  // element type is one single key value. A variant array of three items gives 3, an empty one
  // gives 0, and a plain string or number gives 1.
  if (keyValues.IsArray() && (keyValues.VarType() & platform::varTypeMask) == platform::varVariant)
    return static_cast<int32_t>(keyValues.Items().size());
  return 1;
}

const platform::Variant& KeyValue(const platform::Variant& keyValues, int32_t index) {
  // This must stay the same test as in KeyValueCount, because callers loop up to that count and
  // the index is not checked here. A single value is returned whatever the index. The result
  // refers into keyValues, so it must not outlive it.
  if (keyValues.IsArray() && (keyValues.VarType() & platform::varTypeMask) == platform::varVariant)
    return keyValues.Items()[static_cast<size_t>(index)];
  return keyValues;
}

bool IsBooleanOf(const TDVEExprNode* node, TDVEDataOperator op) {
  // Both the operator and the node class have to match. A null node gives false, so callers can
  // pass the root of an empty expression without a test of their own.
  return node && node->Operator == op && dynamic_cast<const TDVEExprNodeBoolean*>(node);
}

}  // namespace

TDVEExpression::TDVEExpression(TDVEBaseSession* session, TDVESQLParams* params) : LSession(session), LParams(params) {}

TDVEExpression::TDVEExpression(TDVEBaseSession* session, TDVESQLParams* params, std::unique_ptr<TDVEExprNode> rootNode,
                               TDVESQLCommand* sqlCommand)
    : LSQLCommand(sqlCommand), LSession(session), LParams(params), FRootExprNode(std::move(rootNode)) {}

TDVEExpression::~TDVEExpression() = default;

// Copies the settings and, if asked, the tree. Without copyRootExprNode the target ends up with no
// tree at all, not with its old one. LCursor is not carried over, so a copy that needs a cursor
// has to be bound again.
void TDVEExpression::Assign(const TDVEExpression& source, bool copyRootExprNode) {
  LSQLCommand = source.LSQLCommand;
  LStoredFunction = source.LStoredFunction;
  LSession = source.LSession;
  LParams = source.LParams;
  FRootExprNode.reset();
  // The copy is made for this expression, not for the source, so the two trees can be changed and
  // destroyed independently.
  if (copyRootExprNode && source.FRootExprNode) FRootExprNode = source.FRootExprNode->MakeCopy(this);
  LLex = source.LLex;
  FCaseInsensitive = source.FCaseInsensitive;
  FPartialKey = source.FPartialKey;
  F3ValueLogic = source.F3ValueLogic;
  // The parameter list is copied by content into a list of this object's own, reusing the one it
  // has. A source without a list removes the target's, so no stale parameters remain.
  if (source.FParams) {
    if (!FParams) FParams = std::make_unique<platform::TParams>();
    FParams->Assign(source.FParams.get());
  } else {
    FParams.reset();
  }
}

void TDVEExpression::SetParams(std::unique_ptr<platform::TParams> params) {
  FParams = std::move(params);
}

// ---- Parsing ----

void TDVEExpression::ParseRoot(TDVELexer& lexer, int32_t endOfCommandCode, bool freeOldRoot) {
  // With freeOldRoot false the previous tree stays in place until the new one replaces it. It then
  // survives the end-of-command error below, but not a failure inside the parse itself.
  if (freeOldRoot) FRootExprNode.reset();
  LLex = &lexer;
  if (!lexer.GetCurrentToken(Token)) {
    const auto& tokens = lexer.CurrentCommand().Tokens;
    const int32_t line = tokens.empty() ? 0 : tokens.back().LineNum;
    const int32_t column = tokens.empty() ? 0 : tokens.back().ColumnNum;
    throw EDVEException(endOfCommandCode, kUnexpectedEnd, {line, column});
  }
  // Both counters restart for each parse, whatever an earlier parse left in them.
  FNestingLevel = 0;
  FArgsDepth = 0;
  TParsedNode parsed;
  {
    // The new tree is held in a local until the parse has succeeded. If the parse throws, the root
    // is cleared, so the expression never keeps a half-replaced or outdated condition.
    platform::TOnFailure onFailure([&] { FRootExprNode.reset(); });
    parsed = ParseRequiredChain();
  }
  FRootExprNode = std::move(parsed.Node);
  // Flattening comes first because later steps, such as the index condition search and
  // IsIncompatible, look no deeper than the direct children of a root AND.
  MoveAndNodesToRoot();
  // Without a cursor the constants are left as parsed; AssignCursor or AssignAO adjusts them once
  // the tree is bound.
  if (LCursor) FRootExprNode->AdjustConstTypes();
}

void TDVEExpression::ParseForBooleanExpression(TDVELexer& lexer) {
  ParseRoot(lexer, 30118, true);
}

void TDVEExpression::ParseForValueExpression(TDVELexer& lexer) {
  ParseRoot(lexer, 30136, false);
}

void TDVEExpression::ParseForFilter(TDVECursor* cursor, std::u16string_view filter, bool caseInsensitive,
                                    bool partialKey) {
  // The cursor has to be set before parsing starts, since ParseRoot adjusts the constants only
  // when LCursor is there.
  LCursor = cursor;
  // The cursor's own setting wins: a case-insensitive cursor makes the comparison case-insensitive
  // even if the caller asked for the opposite.
  FCaseInsensitive = caseInsensitive || (cursor && cursor->CaseInsensitive);
  FPartialKey = partialKey;
  TDVELexer lexer(filter, nullptr);
  if (!lexer.GetNextCommand()) throw EDVEException(30119, u"Blank SQL command");
  // The lexer dies here: the expression keeps no link to it.
  platform::TScopeExit forget([&Link = LLex] { Link = nullptr; });
  ParseForBooleanExpression(lexer);
}

void TDVEExpression::ParseForLocate(TDVECursor* cursor, std::u16string_view fieldNames,
                                    const platform::Variant& keyValues, bool caseInsensitive, bool partialKey) {
  // Builds the tree directly, one "field = constant" comparison per name, without a lexer. The old
  // tree goes first, so a call that throws leaves the expression empty.
  FRootExprNode.reset();
  LCursor = cursor;
  F3ValueLogic = false;
  FCaseInsensitive = caseInsensitive || (cursor && cursor->CaseInsensitive);
  FPartialKey = partialKey;
  TDVEWideStringList names;
  DVESplitNamesList(fieldNames, names);
  if (names.Count() == 0) throw EDVEException(12389, u"Empty string passed");
  const int32_t valueCount = KeyValueCount(keyValues);
  // Names and values pair up by position, so the counts must agree. Two names with an array of two
  // values pass; two names with one plain value throw 30112, reporting 2 and 1.
  if (names.Count() != valueCount) throw EDVEException(30112, kCountsDiffer, {names.Count(), valueCount});
  std::vector<std::unique_ptr<TDVEExprNode>> comparisons;
  for (int32_t i = 0; i < names.Count(); ++i) {
    auto field = std::make_unique<TDVEExprNodeField>(this, cursor, names.GetStrings(i), u"");
    auto value = std::make_unique<TDVEExprNodeConst>(this, true, false);
    value->Value->SetAsVariant(KeyValue(keyValues, i));
    value->Value->ConvertWideStringToAnsiStringIfNotUnicode();
    comparisons.push_back(
        std::make_unique<TDVEExprNodeComparison>(this, doEQ, std::move(field), std::move(value), CompareOptions()));
  }
  // One key gives a bare comparison as root, several give a flat AND. Code that walks the tree has
  // to handle both shapes, as IsIncompatible and ExtractIndexScanConditions do.
  if (comparisons.size() == 1) {
    FRootExprNode = std::move(comparisons.front());
  } else {
    auto root =
        std::make_unique<TDVEExprNodeBoolean>(this, doAND, nullptr, nullptr, nullptr, FCaseInsensitive, FPartialKey);
    for (auto& c : comparisons) root->AddChild(std::move(c));
    FRootExprNode = std::move(root);
  }
  if (cursor) FRootExprNode->AdjustConstTypes();
}

void TDVEExpression::ParseForLocate(TDVECursor* cursor, TDVEWideStringList& fieldNamesList, bool caseInsensitive,
                                    bool partialKey) {
  // The reusable form of the search: the tree holds variables in place of key values, and
  // SetLocateParams supplies the values for each search. An existing tree is replaced only at the
  // end, so an empty name list throws with the old tree still in place.
  LCursor = cursor;
  F3ValueLogic = false;
  FCaseInsensitive = caseInsensitive || (cursor && cursor->CaseInsensitive);
  FPartialKey = partialKey;
  if (fieldNamesList.Count() == 0) throw EDVEException(12390, u"Empty string passed");
  std::vector<std::unique_ptr<TDVEExprNode>> comparisons;
  for (int32_t i = 0; i < fieldNamesList.Count(); ++i) {
    auto field = std::make_unique<TDVEExprNodeField>(this, cursor, fieldNamesList.GetStrings(i), u"");
    // The variable carries the position of its field name, the same index under which
    // SetLocateParams stores the key value. Reordering the names would therefore mean reordering
    // the keys.
    auto key = std::make_unique<TDVEExprNodeVariable>(this, u"", nullptr, i);
    comparisons.push_back(
        std::make_unique<TDVEExprNodeComparison>(this, doEQ, std::move(field), std::move(key), CompareOptions()));
  }
  if (comparisons.size() == 1) {
    FRootExprNode = std::move(comparisons.front());
    return;
  }
  // No constant adjustment follows here, unlike in the overload with key values, because this tree
  // contains no constant nodes.
  auto root =
      std::make_unique<TDVEExprNodeBoolean>(this, doAND, nullptr, nullptr, nullptr, FCaseInsensitive, FPartialKey);
  for (auto& c : comparisons) root->AddChild(std::move(c));
  FRootExprNode = std::move(root);
}

void TDVEExpression::SetLocateParams(const platform::Variant& keyValues) {
  if (!LParams) throw EDVEException(12391, u"Nil pointer occured");
  const int32_t valueCount = KeyValueCount(keyValues);
  // Checked before the loop, so a mismatch changes no parameter. With three parameters and an
  // array of two values this throws 12392, reporting 3 and 2.
  if (valueCount != LParams->Count()) throw EDVEException(12392, kCountsDiffer, {LParams->Count(), valueCount});
  for (int32_t i = 0; i < valueCount; ++i) {
    TDVESQLParam* param = LParams->GetValue(i);
    // Has to be read before Clear, which resets the parameter's type. A parameter that was wide
    // keeps its new value wide.
    const bool wasWide = param->IsWideStringDataType();
    // The key's own type, not the last key's.
    param->Clear(bftUnknown);
    param->SetAsVariant(KeyValue(keyValues, i));
    // Narrowed only when no character is lost.
    if (!wasWide) param->ConvertWideStringToAnsiStringIfNotUnicode();
  }
}

// ---- Foreign keys ----

namespace {

// Adds one equality to a foreign-key condition as the rule for these
// conditions has it: a lone comparison when it is the last column and
// nothing came before, else a conjunct of the root AND.
void AddForeignKeyComparison(TDVEExpression& expr, std::unique_ptr<TDVEExprNode>& root,
                             std::unique_ptr<TDVEExprNode> comparison, bool lastColumn) {
  // For columns A, B and C, A starts an AND, and B and C are added to it. If A and B were skipped
  // as NULL, C is the last column with no root yet and stands alone. If A alone has a value, the
  // result is an AND with a single child, so readers must not assume two.
  if (!root && lastColumn) {
    root = std::move(comparison);
  } else if (root) {
    // The root is an AND here: a bare comparison is made for the last column alone, and nothing is
    // added after that.
    root->AddChild(std::move(comparison));
  } else {
    root = std::make_unique<TDVEExprNodeBoolean>(&expr, doAND, std::move(comparison), nullptr, nullptr,
                                                 expr.CaseInsensitive(), false);
  }
}

// The value of a table field of cursor's current record (a NULL of unknown
// type when it has none); 30115 when the cursor has no such field.
void ReadCursorField(TDVECursor& cursor, int32_t fieldNo, const std::u16string& name, TDVEVariant& value) {
  // Both callers pass the result of a field lookup straight in, and a negative number stands for a
  // failed lookup. The name serves the error message alone.
  if (fieldNo < 0) throw EDVEException(30115, u"Field '%s' not found", {name});
  cursor.GetFieldValue(value, fieldNo, true, true);
}

}  // namespace

void TDVEExpression::PrepareForeignKeyCheck(TDVECursor* referencedCursor, TDVECursor* cursor,
                                            const TDVEConstraintDefForeignKeyAction& constraintDef,
                                            const TDVEIndexDef& primaryIndex) {
  // Builds the condition that finds the parent row: each primary index column of referencedCursor
  // equals the value of the constraint column at the same position in cursor's current record. The
  // values are read now, so the condition must be prepared again when cursor moves to another
  // record.
  FRootExprNode.reset();
  LCursor = referencedCursor;
  F3ValueLogic = false;
  FCaseInsensitive = cursor->CaseInsensitive;
  FPartialKey = false;
  std::unique_ptr<TDVEExprNode> root;
  const auto& columns = constraintDef.Columns;
  for (size_t i = 0; i < columns.size(); ++i) {
    auto value = std::make_unique<TDVEExprNodeConst>(this, true, false);
    ReadCursorField(*cursor, cursor->FieldDefs->GetDefNumberByObjectId(columns[i].ColumnObjectID),
                    columns[i].ColumnName, *value->Value);
    // A NULL column puts no demand on the parent row. Values 5, NULL, 7 give a condition on the
    // first and third columns. If all are NULL there is no tree, and GetResult would then throw
    // 30110, so the caller has to test for that case.
    if (value->Value->IsNull()) continue;
    value->Value->ConvertWideStringToAnsiStringIfNotUnicode();
    auto field = std::make_unique<TDVEExprNodeField>(
        this, referencedCursor, primaryIndex.GetIndexColumn(static_cast<int32_t>(i)).FieldName(), u"");
    AddForeignKeyComparison(
        *this, root,
        std::make_unique<TDVEExprNodeComparison>(this, doEQ, std::move(field), std::move(value), CompareOptions()),
        i + 1 == columns.size());
  }
  FRootExprNode = std::move(root);
  if (FRootExprNode) FRootExprNode->AdjustConstTypes();
}

void TDVEExpression::PrepareForeignKeyActionFilter(TDVECursor* referencedCursor, TDVECursor* cursor,
                                                   const TDVEConstraintDefForeignKeyAction& constraintDef,
                                                   const TDVEIndexDef& primaryIndex) {
  // The reverse of PrepareForeignKeyCheck: the values come from the primary index columns in
  // cursor's current record, and the compared fields are the constraint's own columns, looked up
  // through referencedCursor.
  FRootExprNode.reset();
  LCursor = referencedCursor;
  // Set before the loop because it also decides there whether a NULL value is skipped.
  F3ValueLogic = constraintDef.MatchType == cfkmtPartial;
  FCaseInsensitive = false;
  FPartialKey = false;
  std::unique_ptr<TDVEExprNode> root;
  const auto& columns = constraintDef.Columns;
  for (size_t i = 0; i < columns.size(); ++i) {
    const std::u16string& parentName = primaryIndex.GetIndexColumn(static_cast<int32_t>(i)).FieldName();
    auto value = std::make_unique<TDVEExprNodeConst>(this, true, false);
    ReadCursorField(*cursor, cursor->FieldDefs->GetDefNumberByName(parentName), parentName, *value->Value);
    // Under partial matching a NULL still gets its comparison; otherwise that column drops out of
    // the filter.
    if (value->Value->IsNull() && !F3ValueLogic) continue;
    value->Value->ConvertWideStringToAnsiStringIfNotUnicode();
    auto field = std::make_unique<TDVEExprNodeField>(this, referencedCursor, columns[i].ColumnName, u"");
    AddForeignKeyComparison(
        *this, root,
        std::make_unique<TDVEExprNodeComparison>(this, doEQ, std::move(field), std::move(value), CompareOptions()),
        i + 1 == columns.size());
  }
  FRootExprNode = std::move(root);
  if (FRootExprNode) FRootExprNode->AdjustConstTypes();
}

// ---- Binding and evaluation ----

void TDVEExpression::AssignCursor(TDVECursor* cursor) {
  if (!FRootExprNode) return;
  // A null cursor is still passed on to the nodes, but the case setting and session stay as they
  // were. LCursor is not touched here.
  if (cursor) {
    FCaseInsensitive = cursor->CaseInsensitive;
    LSession = cursor->Session;
  }
  FRootExprNode->AssignCursor(cursor);
  FRootExprNode->AdjustConstTypes();
}

void TDVEExpression::AssignAO(TDVEAO* ao) {
  if (!FRootExprNode) return;
  // Binding comes before the adjustment, as in AssignCursor, so that the constants are fitted to
  // the fields now bound.
  FRootExprNode->AssignAO(ao);
  FRootExprNode->AdjustConstTypes();
}

void TDVEExpression::AdjustConstTypes() {
  if (FRootExprNode) FRootExprNode->AdjustConstTypes();
}

void TDVEExpression::AssignCursorBuffer(uint8_t* buffer) {
  if (!FRootExprNode) return;
  FRootExprNode->AssignCursorBuffer(buffer);
  FRootExprNode->AdjustConstTypes();
}

TDVEVariant* TDVEExpression::GetValue(bool trueFalseNullLogic) {
  // Returns null when there is no tree, which is different from a value that is NULL. Unless
  // trueFalseNullLogic is set, a NULL of any type is overwritten in place with a logical false, so
  // the caller sees a plain yes or no.
  if (!FRootExprNode) return nullptr;
  TDVEVariant& value = FRootExprNode->GetDataValue();
  if (value.IsNull() && !trueFalseNullLogic) {
    // A NULL field value may still point into the record buffer: drop the
    // link before writing.
    value.Clear(bftLogical);
    value.SetAsBoolean(false);
  }
  return &value;
}

bool TDVEExpression::GetResult() {
  // Unlike GetValue, an empty expression is an error here, not a null result; callers with an
  // optional condition must check first.
  if (!FRootExprNode) throw EDVEException(30110, u"Value is Null");
  return FRootExprNode->GetBooleanValue();
}

bool TDVEExpression::CollectReadFields(std::vector<int32_t>& fieldNos) {
  // An empty expression reads no fields, so it reports success and leaves the list unchanged.
  return !FRootExprNode || FRootExprNode->CollectBufferFields(fieldNos);
}

bool TDVEExpression::IsIncompatible() {
  if (!FRootExprNode) return false;
  auto incompatible = [](TDVEExprNode* node) {
    auto* c = dynamic_cast<TDVEExprNodeComparison*>(node);
    return c && c->IsIncompatible();
  };
  if (incompatible(FRootExprNode.get())) return true;
  // Looks at the root itself and at the direct conjuncts of a root AND. Comparisons below an OR
  // are not examined, since one of them does not decide the whole condition.
  if (!IsBooleanOf(FRootExprNode.get(), doAND)) return false;
  for (auto& c : FRootExprNode->Children)
    if (incompatible(c.get())) return true;
  return false;
}

TDVEAdvancedFieldType TDVEExpression::GetDataType() {
  return FRootExprNode ? FRootExprNode->GetDataType() : aftUnknown;
}

int32_t TDVEExpression::GetDataSize() {
  return FRootExprNode ? FRootExprNode->GetDataSize() : 0;
}

int32_t TDVEExpression::GetPrecision() {
  return FRootExprNode ? FRootExprNode->GetPrecision() : 0;
}

bool TDVEExpression::IsAggregated() {
  return FRootExprNode && FRootExprNode->IsAggregated();
}

bool TDVEExpression::IsCountAll() {
  return FRootExprNode && FRootExprNode->IsCountAll();
}

bool TDVEExpression::IsCountAllOnly() const {
  // Tests the root's own operator, so an expression that merely contains a count of all rows, such
  // as one plus a number, gives false.
  return FRootExprNode && FRootExprNode->Operator == doCOUNTALL;
}

void TDVEExpression::Init() {
  if (FRootExprNode) FRootExprNode->Init();
}

void TDVEExpression::Accumulate(int32_t increment) {
  if (FRootExprNode) FRootExprNode->Accumulate(increment);
}

bool TDVEExpression::IsNullConst() const {
  // IsConst is false for an empty expression, so the root is not dereferenced when there is none.
  return IsConst() && FRootExprNode->Value->IsNull();
}

bool TDVEExpression::IsField() const {
  return dynamic_cast<const TDVEExprNodeField*>(FRootExprNode.get()) != nullptr;
}

bool TDVEExpression::IsConst() const {
  return dynamic_cast<const TDVEExprNodeConst*>(FRootExprNode.get()) != nullptr;
}

void TDVEExpression::MoveAndNodesToRoot() {
  // Lifts nested ANDs into the root until no direct child is an AND. (a AND b) AND c starts as two
  // children; the first is taken out, leaving c, and its parts are appended, giving c, a, b. The
  // order of conjuncts can therefore change. ANDs beneath an OR stay where they are.
  if (!IsBooleanOf(FRootExprNode.get(), doAND)) return;
  auto& children = FRootExprNode->Children;
  size_t i = 0;
  while (i < children.size()) {
    if (!IsBooleanOf(children[i].get(), doAND)) {
      ++i;
      continue;
    }
    // The nested node is moved out before the erase, which would otherwise destroy it with its
    // children. The index does not advance, since another child now sits in this slot, and
    // appended children are reached later, so deeper levels are flattened too.
    std::unique_ptr<TDVEExprNode> nested = std::move(children[i]);
    children.erase(children.begin() + static_cast<std::ptrdiff_t>(i));
    for (auto& c : nested->Children) children.push_back(std::move(c));
  }
}

void TDVEExpression::GetFieldInfo(std::u16string& tableName, std::u16string& fieldName) const {
  const auto* field = dynamic_cast<const TDVEExprNodeField*>(FRootExprNode.get());
  // Callers should ask IsField first; a constant, a compound expression or an empty one ends here.
  if (!field) throw EDVEException(30198, u"Node is not field");
  tableName = field->TableName();
  fieldName = field->FieldName();
}

void TDVEExpression::ReplacePseudonyms(std::span<const TDVESelectListItem> selectList) {
  if (FRootExprNode) FRootExprNode->ReplacePseudonyms(selectList);
}

void TDVEExpression::ExtractAllParameterNodes(std::vector<TDVEExprNode*>& nodeList) {
  if (FRootExprNode) FRootExprNode->ExtractAllParameterNodes(nodeList);
}

bool TDVEExpression::ExtractAllExternalFieldNodes(TDVEExternalFieldNodes& nodes, TDVEAO* ao) {
  if (!FRootExprNode) return false;
  const bool found = FRootExprNode->ExtractAllExternalFieldNodes(nodes, ao);
  // Pending names a field that still has to be swapped out by whoever owns it. The root has no
  // parent node, so the expression does it.
  if (found && nodes.Pending == FRootExprNode.get()) {
    // A lone field at the root: the expression puts the constant in its place.
    auto constant = std::make_unique<TDVEExprNodeConst>(this, true, false);
    // The raw pointer is taken before the constant moves into the tree, which owns it from then
    // on. The field goes to the list, which becomes its owner. Both lists grow together, so a
    // constant and the field it replaces keep matching positions.
    nodes.ConstNodes.push_back(constant.get());
    nodes.FieldNodes.push_back(std::move(FRootExprNode));
    FRootExprNode = std::move(constant);
    nodes.Pending = nullptr;
  }
  return found;
}

namespace {

// Depth first, children in order, up to the first correlated sub-query.
bool HoldsCorrelatedSubQuery(TDVEExprNode* node) {
  if (node == nullptr) return false;
  // A sub-query that is not correlated does not end the search; its children are still visited.
  if (auto* subQuery = dynamic_cast<TDVEExprNodeSubQuery*>(node); subQuery != nullptr && subQuery->Correlated())
    return true;
  for (int32_t i = 0; i < node->ChildrenCount(); ++i)
    if (HoldsCorrelatedSubQuery(node->Child(i))) return true;
  return false;
}

}  // namespace

bool TDVEExpression::CorrelatedSubQueriesExists() {
  return HoldsCorrelatedSubQuery(FRootExprNode.get());
}

void TDVEExpression::CheckInvalidFieldNames() {
  if (FRootExprNode) FRootExprNode->CheckInvalidFieldNames();
}

void TDVEExpression::UpdateExpressionParams() {
  if (FRootExprNode) FRootExprNode->UpdateExpressionParams();
}

bool TDVEExpression::IsNodeFieldChildrenLinkedToAOExists(TDVEAO* ao) {
  return FRootExprNode && FRootExprNode->IsFieldLinkedToAO(ao);
}

void TDVEExpression::ExtractIndexScanConditions(const TDVEIndexDefs* indexDefs,
                                                TDVEScanSearchConditionArray& conditions,
                                                TDVEExtractedConditionsInfo& info) {
  if (!FRootExprNode || !indexDefs) return;
  // Only the root comparison or direct conjuncts qualify, because each of these must hold for
  // every accepted row. A comparison under an OR need not, so an index scan on it would lose rows.
  std::vector<TDVEExprNodeComparison*> candidates;
  if (IsBooleanOf(FRootExprNode.get(), doAND)) {
    for (auto& c : FRootExprNode->Children)
      if (auto* cmp = dynamic_cast<TDVEExprNodeComparison*>(c.get())) candidates.push_back(cmp);
  } else if (auto* cmp = dynamic_cast<TDVEExprNodeComparison*>(FRootExprNode.get())) {
    candidates.push_back(cmp);
  }
  // The list may already hold entries from earlier calls; those before this mark are left alone.
  const size_t first = info.size();
  {
    platform::TOnFailure onFailure([&] {
      // The entries made so far own their nodes already: the tree lets go of them.
      RemoveExtractedNodes(info, first);
    });
    for (TDVEExprNodeComparison* cmp : candidates) {
      for (int32_t i = 0; i < indexDefs->Count(); ++i) {
        const TDVEIndexDef* def = indexDefs->GetIndexDef(i);
        // The first index in definition order that fits takes the comparison, and the break keeps
        // it from being handed out twice. A comparison that fits no index stays in the tree as an
        // ordinary filter.
        if (!cmp->CanUseIndex(*def)) continue;
        cmp->AddAsIndexScanCondition(conditions, *def, info, this);
        break;
      }
    }
  }
  // Nodes leave the tree after the loop, so the child list does not change while conditions are
  // being made. Skipping this would leave two owners for each extracted node.
  RemoveExtractedNodes(info, first);
}

void TDVEExpression::RemoveExtractedNodes(TDVEExtractedConditionsInfo& info, size_t first) {
  for (size_t k = first; k < info.size(); ++k) {
    // Entries made for another expression are passed over, and nothing is left to do once a lone
    // root has been handed over.
    if (info[k]->Expression != this || !FRootExprNode) continue;
    auto* node = static_cast<TDVEExprNode*>(info[k]->Node);
    if (node == FRootExprNode.get()) {
      (void)FRootExprNode.release();  // owned by the entry from now on
      continue;
    }
    auto& children = FRootExprNode->Children;
    auto at = std::find_if(children.begin(), children.end(), [&](const auto& c) { return c.get() == node; });
    if (at == children.end()) throw EDVEException(20059, u"Invalid index No (IndexOf)");
    (void)at->release();  // owned by the entry from now on
    // Removes the slot, which is empty after the release, so that later walks over the children
    // meet no null pointer.
    children.erase(at);
  }
  // An AND with no conjuncts left becomes an empty expression. With a, b and c of which a and b
  // were extracted, the AND stays with c as its single child.
  if (FRootExprNode && IsBooleanOf(FRootExprNode.get(), doAND) && FRootExprNode->Children.empty())
    FRootExprNode.reset();
}

void TDVEExpression::AddNode(TDVEExpressionNode* node) {
  // The node comes back from a scan that took it from an expression tree.
  std::unique_ptr<TDVEExprNode> conjunct(static_cast<TDVEExprNode*>(node));
  // This call takes ownership of the node, so the caller must not delete it or keep it in an entry
  // that does. A null node is ignored.
  if (!conjunct) return;
  if (!FRootExprNode) {
    FRootExprNode = std::move(conjunct);
  } else if (IsBooleanOf(FRootExprNode.get(), doAND)) {
    FRootExprNode->AddChild(std::move(conjunct));
  } else {
    // The old root becomes the first child of a new AND. It is moved into the constructor before
    // the assignment runs, so it is not destroyed when the root is replaced.
    FRootExprNode = std::make_unique<TDVEExprNodeBoolean>(this, doAND, std::move(FRootExprNode), std::move(conjunct),
                                                          nullptr, FCaseInsensitive, FPartialKey);
  }
}

}  // namespace dve
