// The expression object over a test cursor: filters, both Locate forms,
// foreign-key conditions, evaluation, copying; and the parser's limits on
// hostile text (depth, random damage).
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/DVEBaseConstraintDefs.h"
#include "engine/foundation/DVEBaseIndexDefs.h"
#include "engine/foundation/DVECollation.h"
#include "engine/foundation/DVESQLParams.h"
#include "engine/foundation/DVEWideStringList.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/foundation/tests/support/FakeBases.h"
#include "engine/sql/DVEExpression.h"
#include "engine/sql/tests/support/TreeDump.h"
#include "platform/db/Params.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Exceptions.h"

namespace dve {
namespace {

using testing::DumpTree;
using testing::FakeCursor;

// Zero-based field numbers, passed as they are to SetFieldValue and to the null bitmap. Their
// order must match the order of the Add calls in Lay; a column inserted in one place only would
// make the helpers write to the wrong field.
enum Field { kName, kCity, kQty, kA, kB };

// A cursor over Name, City (texts), Qty, A, B (integers) with one record.
class Expression : public ::testing::Test {
 protected:
  void SetUp() override {
    DVESetCollationLocale("en_US");
    Lay(cursor, record);
  }
  // Frees the buffers of both cursors. The parent has one only in tests that called Lay for it,
  // hence the null check. Each cursor lets go of its current buffer first, so that it never points
  // at freed memory.
  void TearDown() override {
    for (auto [c, r] : {std::pair{&cursor, &record}, std::pair{&parent, &parentRecord}}) {
      c->CurrentRecordBuffer = nullptr;
      if (*r) c->FreeRecordBuffer(*r);
    }
  }

  // Takes the pointer by reference so that the fixture's member receives the buffer and TearDown
  // can free it. Call it once per cursor: a second call would overwrite the pointer and lose the
  // first buffer. The fields go in before the allocation, since the buffer has to hold them.
  static void Lay(FakeCursor& c, uint8_t*& r) {
    TDVEFieldDefs defs;
    Add(defs, u"Name", aftString, 20, 101);
    Add(defs, u"City", aftString, 20, 102);
    Add(defs, u"Qty", aftInteger, 0, 103);
    Add(defs, u"A", aftInteger, 0, 104);
    Add(defs, u"B", aftInteger, 0, 105);
    c.UseFields(defs);
    r = c.AllocateRecordBuffer();
    c.InternalInitRecord(r, false);
    c.CurrentRecordBuffer = r;
  }
  static void Add(TDVEFieldDefs& defs, const char16_t* name, TDVEAdvancedFieldType type, int32_t size,
                  int32_t objectId) {
    TDVEFieldDef* f = defs.AddCreated();
    f->SetName(name);
    f->SetFieldDefDataType(type, size);
    f->ObjectID = objectId;
  }
  // Writes into the cursor's current buffer, so Lay must have run. Setting a value also ends a
  // NULL set earlier by SetNull, which the foreign-key tests rely on.
  static void SetInt(FakeCursor& c, int32_t fieldNo, int32_t v) {
    TDVEVariant x;
    x.SetAsInteger(v);
    c.SetFieldValue(x, fieldNo, true, c.CurrentRecordBuffer);
  }
  static void SetNull(FakeCursor& c, int32_t fieldNo) {
    // The record starts with one null bit per field, and a set bit means NULL. For kQty (2) this
    // is byte 0, mask 0x04; for kB (4) it is byte 0, mask 0x10.
    c.CurrentRecordBuffer[fieldNo / 8] |= static_cast<uint8_t>(1u << (fieldNo % 8));
  }
  static void SetText(FakeCursor& c, int32_t fieldNo, const std::string& v) {
    TDVEVariant x;
    x.SetAsString(v);
    c.SetFieldValue(x, fieldNo, true, c.CurrentRecordBuffer);
  }

  // Parses text as a filter over the cursor.
  std::unique_ptr<TDVEExpression> Filter(const std::u16string& text) {
    // Neither a session nor parameters are given, so a filter that reads a session variable or a
    // parameter would have to be built by hand, as some tests below do.
    auto e = std::make_unique<TDVEExpression>(nullptr, nullptr);
    e->ParseForFilter(&cursor, text, false, false);
    return e;
  }

  FakeCursor cursor;
  uint8_t* record = nullptr;
  // Stays without fields and buffer until a test or a derived fixture calls Lay for it.
  FakeCursor parent;
  uint8_t* parentRecord = nullptr;
};

// ---- Filters ----

TEST_F(Expression, FilterEvaluatesOverTheCursorRecord) {
  SetText(cursor, kName, "Smith");
  SetInt(cursor, kQty, 5);
  auto e = Filter(u"Qty > 3 AND Name = 'Smith'");
  EXPECT_TRUE(e->GetResult());
  // Only the record changes here, not the tree: the fields are read anew at each evaluation, so
  // one parsed filter serves many records.
  SetInt(cursor, kQty, 2);
  EXPECT_FALSE(e->GetResult());
  EXPECT_EQ(e->LocalParams(), nullptr);
  // The filter's lexer is gone; the expression keeps no link to it.
  EXPECT_EQ(e->Cursor(), &cursor);
}

TEST_F(Expression, BindingFollowsTheBufferAndTheCursorItIsGiven) {
  SetInt(cursor, kQty, 5);
  auto e = Filter(u"Qty > 8");
  EXPECT_FALSE(e->GetResult());
  // This buffer is unknown to TearDown, so the test frees it itself. The cursor's own current
  // buffer stays the fixture's record, where Qty is 5; only the expression is pointed at the
  // scratch one, where 9 > 8 holds.
  uint8_t* scratch = cursor.AllocateRecordBuffer();
  cursor.InternalInitRecord(scratch, false);
  TDVEVariant nine;
  nine.SetAsInteger(9);
  cursor.SetFieldValue(nine, kQty, true, scratch);
  e->AssignCursorBuffer(scratch);
  EXPECT_TRUE(e->GetResult());
  // Binding back to the record must come before the scratch buffer is freed, or the expression
  // would still refer to it.
  e->AssignCursorBuffer(record);
  EXPECT_FALSE(e->GetResult());
  cursor.FreeRecordBuffer(scratch);

  // Another cursor of the same layout, case-insensitive.
  Lay(parent, parentRecord);
  parent.CaseInsensitive = true;
  SetInt(parent, kQty, 10);
  // Moving to another cursor also moves the binding to that cursor's current buffer, where 10 > 8
  // holds, and takes over its case setting. The tree is not parsed again.
  e->AssignCursor(&parent);
  EXPECT_TRUE(e->CaseInsensitive());
  EXPECT_TRUE(e->GetResult());
  // With no tree both calls are harmless, and the case setting of the parent is not taken over: it
  // stays false although the parent is case-insensitive.
  TDVEExpression empty(nullptr, nullptr);
  empty.AssignCursor(&parent);
  empty.AssignCursorBuffer(record);
  EXPECT_FALSE(empty.CaseInsensitive());
}

TEST_F(Expression, FilterUsesTheFirstCommandAndIgnoresWhatFollowsTheExpression) {
  SetInt(cursor, kA, 1);
  SetInt(cursor, kB, 3);
  // DumpTree writes the operator first and then its operands, so A = 1 becomes (EQ A 1).
  EXPECT_EQ(DumpTree(Filter(u"A = 1; B = 2")->RootExprNode()), "(EQ A 1)");
  EXPECT_EQ(DumpTree(Filter(u"A = 1 junk")->RootExprNode()), "(EQ A 1)");
  // B holds 3, so a true result shows that the second command, B = 2, took no part.
  EXPECT_TRUE(Filter(u"A = 1; B = 2")->GetResult());
}

TEST_F(Expression, BlankFilterFails) {
  // Each text yields no token to parse: nothing, blanks, a comment alone and a separator alone.
  // They must all end in the same error and not in an empty filter that fails later.
  for (const char16_t* text : {u"", u"   ", u"/* only a comment */", u";"}) {
    SCOPED_TRACE(platform::Utf16ToUtf8(text));
    EXPECT_DVE_ERROR(Filter(text), 30119, "Blank SQL command - Native error: 30119");
  }
}

TEST_F(Expression, FilterTakesTheCursorsCaseInsensitivity) {
  SetText(cursor, kName, "Smith");
  EXPECT_FALSE(Filter(u"Name = 'SMITH'")->GetResult());
  cursor.CaseInsensitive = true;
  // The filter is parsed again after the flag changes, so this covers the setting taken at parse
  // time; AssignCursor is the other way to pick it up.
  EXPECT_TRUE(Filter(u"Name = 'SMITH'")->GetResult());
}

TEST_F(Expression, FailedParseLeavesNoTree) {
  auto e = Filter(u"A = 1");
  ASSERT_FALSE(e->IsEmpty());
  // The text breaks at the closing parenthesis, after A = 1 has been read. Neither that half-built
  // tree nor the valid one from the earlier parse may remain.
  EXPECT_DVE_ERROR(e->ParseForFilter(&cursor, u"A = 1 AND (B +)", false, false), 12530);
  EXPECT_TRUE(e->IsEmpty());
  // GetResult raises on an empty expression, whereas GetValue returns a null pointer for one.
  EXPECT_DVE_ERROR(e->GetResult(), 30110, "Value is Null - Native error: 30110");
  // Filter only parses, so an unknown field is refused at that point and not at the first
  // evaluation.
  EXPECT_DVE_ERROR(Filter(u"NoSuchField = 1"), 30115);
}

// ---- Values ----

TEST_F(Expression, GetValueTurnsNullIntoFalseOnlyWhenAsked) {
  SetNull(cursor, kQty);
  // TRUE AND NULL is NULL in three-valued logic, so the NULL of Qty reaches the root.
  // GetValue(true) hands it out as it is, GetValue(false) turns it into a logical false, and
  // GetResult counts it as not matching.
  auto e = Filter(u"TRUE AND Qty");
  EXPECT_TRUE(e->GetValue(true)->IsNull());
  TDVEVariant* v = e->GetValue(false);
  ASSERT_FALSE(v->IsNull());
  EXPECT_EQ(v->DataType(), bftLogical);
  EXPECT_FALSE(v->AsBoolean());
  EXPECT_FALSE(e->GetResult());

  // A NULL field at the root: the record buffer is left as it was.
  auto field = Filter(u"Qty");
  // A copy of the whole record. Were the NULL turned into false in place, inside the field's own
  // storage, the comparison after the call would show it.
  const std::vector<uint8_t> before(record, record + cursor.RecordBufferSize);
  EXPECT_FALSE(field->GetValue(false)->AsBoolean());
  EXPECT_EQ(std::vector<uint8_t>(record, record + cursor.RecordBufferSize), before);

  TDVEExpression empty(nullptr, nullptr);
  EXPECT_EQ(empty.GetValue(false), nullptr);
  EXPECT_FALSE(empty.IsIncompatible());
}

TEST_F(Expression, RootKinds) {
  EXPECT_TRUE(Filter(u"Qty")->IsField());
  EXPECT_TRUE(Filter(u"NULL")->IsNullConst());
  EXPECT_TRUE(Filter(u"1")->IsConst());
  EXPECT_FALSE(Filter(u"1")->IsNullConst());
  std::u16string table, field;
  // The qualifier comes back as it was written, apart from the field name. Any root other than a
  // field is an error here, even one that contains a field, such as Qty + 1.
  Filter(u"t.Qty")->GetFieldInfo(table, field);
  EXPECT_EQ(table, u"t");
  EXPECT_EQ(field, u"Qty");
  EXPECT_DVE_ERROR(Filter(u"Qty + 1")->GetFieldInfo(table, field), 30198, "Node is not field - Native error: 30198");
}

TEST_F(Expression, SessionVariablesLiveInTheSession) {
  testing::FakeSession session;
  // Built by hand because Filter passes no session. GetNextCommand has to come before the parse,
  // since it positions the lexer on the first token.
  TDVELexer lexer(u"@n", nullptr);
  ASSERT_TRUE(lexer.GetNextCommand());
  TDVEExpression e(&session, nullptr);
  e.ParseForValueExpression(lexer);
  // Read first: created NULL; a second read sees the same entry.
  TDVEVariant* v = e.GetValue(true);
  EXPECT_TRUE(v->IsNull());
  ASSERT_NE(session.SessionVariables, nullptr);
  EXPECT_EQ(session.SessionVariables->Count(), 1);
  // The pointer leads to the session's own entry, not to a copy, so a write through it is what the
  // next read returns. The count stays at 1 because that read finds the entry instead of adding
  // another.
  v->SetAsInteger(7);
  EXPECT_EQ(e.GetValue(true)->AsInteger(), 7);
  EXPECT_EQ(session.SessionVariables->Count(), 1);
  TDVEExpression orphan(nullptr, nullptr);
  // The same kind of node under an expression without a session: building it succeeds and only
  // reading the value fails.
  orphan.SetRootExprNode(std::make_unique<TDVEExprNodeVariable>(&orphan, u"@n", nullptr, -1));
  EXPECT_DVE_ERROR(orphan.GetValue(true), 12120);
}

TEST_F(Expression, VariableEntriesAndTheirErrors) {
  TDVESQLParams params;
  TDVESQLParam* p = params.AddCreated();
  p->SetAsWideString(u"abc");
  p->SetMaxStrLen(12);
  TDVEExpression e(nullptr, &params);
  // The last argument chooses the kind: 0 or more is an index into the expression's parameters, -1
  // marks a session variable found by its name.
  TDVEExprNodeVariable first(&e, u"", nullptr, 0);
  EXPECT_EQ(&first.GetDataValue(), p);  // the entry itself, not a copy
  EXPECT_EQ(first.GetDataSize(), 12);
  EXPECT_EQ(first.GetDataType(), p->AdvDataType());
  // One past the end, as the list holds a single entry at index 0. Asking for the type answers
  // unknown without an error, while asking for the value or the size raises one.
  TDVEExprNodeVariable outside(&e, u"v", nullptr, 1);
  EXPECT_EQ(outside.GetDataType(), aftUnknown);
  EXPECT_DVE_ERROR(outside.GetDataValue(), 12121,
                   "Error - invalid parameter 'v' index 1, params.count = 1 - Native error: 12121");
  EXPECT_DVE_ERROR(outside.GetDataSize(), 12129);
  TDVEExpression bare(nullptr, nullptr);
  // Here the expression exists but has no parameter list; the orphan below has no expression at
  // all. The error codes keep the two cases apart, and for the orphan even the type query fails.
  TDVEExprNodeVariable unbound(&bare, u"v", nullptr, 0);
  EXPECT_DVE_ERROR(unbound.GetDataValue(), 12123);
  EXPECT_DVE_ERROR(unbound.GetDataSize(), 12128);
  TDVEExprNodeVariable orphan(nullptr, u"v", nullptr, 0);
  EXPECT_DVE_ERROR(orphan.GetDataValue(), 12120);
  EXPECT_DVE_ERROR(orphan.GetDataType(), 12124);
  EXPECT_DVE_ERROR(orphan.GetDataSize(), 12125);
  // A copy keeps name, kind and index.
  TDVEExpression other(nullptr, &params);
  // The source node is a temporary that dies with this statement, so the copy must hold its own
  // data. Its parent is the expression given to MakeCopy and not the one of the source.
  auto copy = TDVEExprNodeVariable(&e, u"@s", nullptr, -1).MakeCopy(&other);
  const auto& v = dynamic_cast<const TDVEExprNodeVariable&>(*copy);
  EXPECT_EQ(v.Name(), u"@s");
  EXPECT_TRUE(v.IsSessionVar());
  EXPECT_EQ(v.ParamIndex(), -1);
  EXPECT_EQ(v.ParentExpr(), &other);
}

TEST_F(Expression, AssignCopiesTheQueryParameters) {
  TDVEExpression source(nullptr, nullptr);
  auto params = std::make_unique<platform::TParams>();
  params->CreateParam(platform::ftInteger, u"P", platform::ptInput)->SetValue(platform::Variant(int32_t{3}));
  // The expression owns these parameters. Assign gives the target a separate list with equal
  // values, so that neither changes or frees the other's.
  source.SetParams(std::move(params));
  TDVEExpression target(nullptr, nullptr);
  target.Assign(source, false);
  ASSERT_NE(target.Params(), nullptr);
  EXPECT_NE(target.Params(), source.Params());
  EXPECT_EQ(target.Params()->Items(0)->Value(), platform::Variant(int32_t{3}));
  TDVEExpression none(nullptr, nullptr);
  // Assigning from an expression without parameters must drop the old list, or values of the
  // earlier query would linger in the target.
  target.Assign(none, true);
  EXPECT_EQ(target.Params(), nullptr);
}

TEST_F(Expression, ParseForValueExpressionNeedsAToken) {
  // GetNextCommand is left out on purpose, so the lexer has no current token although its text is
  // not blank. The two parse methods report this with different codes.
  TDVELexer lexer(u"a", nullptr);
  TDVEExpression e(nullptr, nullptr);
  EXPECT_DVE_ERROR(e.ParseForValueExpression(lexer), 30136);
  EXPECT_DVE_ERROR(e.ParseForBooleanExpression(lexer), 30118);
}

// ---- Locate ----

TEST_F(Expression, LocateBuildsOneEqualityPerName) {
  SetText(cursor, kName, "Smith");
  SetText(cursor, kCity, "Oslo");
  TDVEExpression e(nullptr, nullptr);
  // The names are split at semicolons or commas and paired with the values by position. Each pair
  // gives one equality, and several are joined under one AND.
  e.ParseForLocate(&cursor, u"Name;City", platform::Variant::VariantArray({u"Smith", u"Oslo"}), false, false);
  EXPECT_EQ(DumpTree(e.RootExprNode()), "(AND (EQ Name 'Smith') (EQ City 'Oslo'))");
  EXPECT_FALSE(e.TrueFalseNullLogic());
  EXPECT_TRUE(e.GetResult());
  // The expression is reused, and the new tree replaces the old one. Blanks around the names are
  // ignored. Name matches but City is Oslo and not Rome, so the conjunction fails.
  e.ParseForLocate(&cursor, u" Name , City ", platform::Variant::VariantArray({u"Smith", u"Rome"}, 1), false, false);
  EXPECT_FALSE(e.GetResult());
  // A single key may be a plain value instead of an array, and its comparison stands at the root
  // without an AND.
  e.ParseForLocate(&cursor, u"Name", platform::Variant(u"Smith"), false, false);
  EXPECT_EQ(DumpTree(e.RootExprNode()), "(EQ Name 'Smith')");
  EXPECT_TRUE(e.GetResult());
}

TEST_F(Expression, LocateWithPartialKeyMatchesAPrefix) {
  SetText(cursor, kName, "Smith");
  TDVEExpression e(nullptr, nullptr);
  // The last two arguments are case-insensitive and partial key. With both set, smi still finds
  // Smith; with neither, Smi fails because the whole value has to match.
  e.ParseForLocate(&cursor, u"Name", platform::Variant(u"Smi"), false, true);
  EXPECT_TRUE(e.GetResult());
  e.ParseForLocate(&cursor, u"Name", platform::Variant(u"smi"), true, true);
  EXPECT_TRUE(e.GetResult());
  e.ParseForLocate(&cursor, u"Name", platform::Variant(u"Smi"), false, false);
  EXPECT_FALSE(e.GetResult());
}

TEST_F(Expression, LocateCountsMustAgree) {
  TDVEExpression e(nullptr, nullptr);
  EXPECT_DVE_ERROR(e.ParseForLocate(&cursor, u"Name", platform::Variant::VariantArray({u"a", u"b"}), false, false),
                   30112, "Count of FieldNames (1) not equal counts of KeyValues (2) - Native error: 30112");
  // A plain value counts as one key, so two names against it disagree just as one name against two
  // values does.
  EXPECT_DVE_ERROR(e.ParseForLocate(&cursor, u"Name;City", platform::Variant(u"a"), false, false), 30112,
                   "Count of FieldNames (2) not equal counts of KeyValues (1) - Native error: 30112");
  EXPECT_DVE_ERROR(e.ParseForLocate(&cursor, u"", platform::Variant(u"a"), false, false), 12389,
                   "Empty string passed - Native error: 12389");
  // None of the failed calls above may leave a tree behind.
  EXPECT_TRUE(e.IsEmpty());
}

TEST_F(Expression, ReusableLocateReadsTheKeysItIsGiven) {
  SetText(cursor, kName, "Smith");
  SetInt(cursor, kQty, 5);
  TDVESQLParams keys;
  // One entry per key column must exist before the keys are read: the tree refers to them by
  // index, shown as ?0 and ?1 in the dump.
  keys.AddCreated();
  keys.AddCreated();
  TDVEExpression e(nullptr, &keys);
  TDVEWideStringList names;
  names.Add(u"Name");
  names.Add(u"Qty");
  e.ParseForLocate(&cursor, names, false, false);
  EXPECT_EQ(DumpTree(e.RootExprNode()), "(AND (EQ Name ?0) (EQ Qty ?1))");
  // Only the parameter values change from here on. The tree keeps its placeholders, so the next
  // search costs no new parse. Text that fits Latin-1 is stored as a narrow string.
  e.SetLocateParams(platform::Variant::VariantArray({u"Smith", int32_t{5}}));
  EXPECT_EQ(keys.GetValue(0)->DataType(), bftChar);
  EXPECT_TRUE(e.GetResult());
  e.SetLocateParams(platform::Variant::VariantArray({u"Smith", int32_t{6}}));
  EXPECT_FALSE(e.GetResult());
  // A key with characters past Latin-1 stays wide.
  e.SetLocateParams(platform::Variant::VariantArray({u"Sm\u0131th", int32_t{5}}));
  EXPECT_EQ(keys.GetValue(0)->AsWideString(), u"Sm\u0131th");
  EXPECT_DVE_ERROR(e.SetLocateParams(platform::Variant(u"Smith")), 12392,
                   "Count of FieldNames (2) not equal counts of KeyValues (1) - Native error: 12392");

  // This expression has neither parameters to receive the keys nor a tree that would use them.
  TDVEExpression unbound(nullptr, nullptr);
  EXPECT_DVE_ERROR(unbound.SetLocateParams(platform::Variant(u"x")), 12391);
  TDVEWideStringList none;
  EXPECT_DVE_ERROR(unbound.ParseForLocate(&cursor, none, false, false), 12390);
  // A key index outside the parameters.
  TDVEWideStringList one;
  one.Add(u"Name");
  TDVESQLParams empty;
  TDVEExpression outside(nullptr, &empty);
  // Building the tree does not check the index against the parameters; the missing entry shows
  // only when the key is read.
  outside.ParseForLocate(&cursor, one, false, false);
  EXPECT_DVE_ERROR(outside.GetResult(), 12121);
}

// ---- Index scans ----

std::unique_ptr<TDVEIndexDefs> IndexesOn(std::initializer_list<const char16_t*> fields) {
  // Builds one single-column index per field name. The IDs are incremented before use, so the
  // first index gets 41 and the second 42.
  auto defs = std::make_unique<TDVEIndexDefs>();
  int32_t id = 40;
  for (const char16_t* field : fields) {
    TDVEIndexDef* index = defs->AddCreated();
    index->ObjectID = ++id;
    index->SetName(std::u16string(u"By") + field);
    index->SetColumnCount(1);
    index->GetIndexColumn(0).SetFieldName(field);
  }
  return defs;
}

TEST_F(Expression, IndexScanTakesTheServableConjunctsAndGetsThemBack) {
  const auto indexes = IndexesOn({u"Qty", u"A"});
  auto lone = Filter(u"Qty = 5");
  TDVEExprNode* comparison = lone->RootExprNode();
  TDVEScanSearchConditionArray conditions;
  TDVEExtractedConditionsInfo info;
  // Extraction moves nodes out of the tree instead of copying them. Here the served comparison is
  // the root itself, so the expression is left empty until the conditions are returned.
  lone->ExtractIndexScanConditions(indexes.get(), conditions, info);
  EXPECT_TRUE(lone->IsEmpty());
  ASSERT_EQ(conditions.Count(), 1);
  EXPECT_EQ(conditions.Items[0]->IndexID, 41);
  TDVEScanSearchConditionArray::ReturnConditionsToExpressions(info);
  // Compares pointers: the very node that was taken comes back, not an equal one.
  EXPECT_EQ(lone->RootExprNode(), comparison);

  auto several = Filter(u"Qty = 5 AND Name = 'x' AND A > 1 AND B = 2");
  several->ExtractIndexScanConditions(indexes.get(), conditions, info);
  // Qty = 5 and A > 1 are taken because an index covers each column; Name and B have none and stay
  // to be evaluated as a filter.
  EXPECT_EQ(DumpTree(several->RootExprNode()), "(AND (EQ Name 'x') (EQ B 2))");
  EXPECT_EQ(info.size(), 2u);
  TDVEScanSearchConditionArray::ReturnConditionsToExpressions(info);
  // Returned conjuncts are appended at the end, so their order differs from the text. The meaning
  // is the same, as AND does not depend on order.
  EXPECT_EQ(DumpTree(several->RootExprNode()), "(AND (EQ Name 'x') (EQ B 2) (EQ Qty 5) (GT A 1))");

  // Nothing an index serves: the tree stays as it is.
  auto other = Filter(u"Qty + 1 = 5 OR A = 1");
  other->ExtractIndexScanConditions(indexes.get(), conditions, info);
  EXPECT_TRUE(info.empty());
  EXPECT_EQ(DumpTree(other->RootExprNode()), "(OR (EQ (ADD Qty 1) 5) (EQ A 1))");
}

TEST_F(Expression, AddNodeBuildsAConjunction) {
  TDVEExpression e(nullptr, nullptr);
  // AddNode takes a raw pointer, and release gives up ownership to the expression. The first node
  // becomes the root; the second puts both under a new AND, and later ones join that same AND
  // instead of nesting deeper.
  e.AddNode(std::make_unique<TDVEExprNodeConst>(&e).release());
  EXPECT_EQ(DumpTree(e.RootExprNode()), "NULL");
  e.AddNode(std::make_unique<TDVEExprNodeField>(&e, &cursor, u"A", u"").release());
  e.AddNode(std::make_unique<TDVEExprNodeField>(&e, &cursor, u"B", u"").release());
  EXPECT_EQ(DumpTree(e.RootExprNode()), "(AND NULL A B)");
}

TEST_F(Expression, TextLongerThanItsColumnIsIncompatible) {
  // Name is 20 characters wide. The letters A to U are 21 and can never equal a stored value; A to
  // T are exactly 20 and still fit.
  EXPECT_TRUE(Filter(u"Qty = 1 AND Name = 'ABCDEFGHIJKLMNOPQRSTU'")->IsIncompatible());
  EXPECT_TRUE(Filter(u"Name = 'ABCDEFGHIJKLMNOPQRSTU'")->IsIncompatible());
  EXPECT_FALSE(Filter(u"Name = 'ABCDEFGHIJKLMNOPQRST'")->IsIncompatible());
  // Only comparison conjuncts are asked.
  EXPECT_FALSE(Filter(u"NOT Name = 'ABCDEFGHIJKLMNOPQRSTU'")->IsIncompatible());
}

// ---- Foreign keys ----

class ForeignKey : public Expression {
 protected:
  // The foreign-key columns pair with the index columns by position: A with Qty and B with City. B
  // is an integer and City a text, which does no harm where the trees are only dumped.
  void SetUp() override {
    Expression::SetUp();
    Lay(parent, parentRecord);
    constraint.Columns = {{u"A", 104}, {u"B", 105}};
    primary.SetColumnCount(2);
    primary.GetIndexColumn(0).SetFieldName(u"Qty");
    primary.GetIndexColumn(1).SetFieldName(u"City");
  }
  TDVEConstraintDefForeignKey constraint;
  TDVEIndexDef primary;
};

TEST_F(ForeignKey, CheckComparesTheColumnsThatHoldValues) {
  SetInt(cursor, kA, 5);
  SetInt(cursor, kB, 7);
  TDVEExpression e(nullptr, nullptr);
  // Builds a search over the parent from values in the cursor's record: the names come from the
  // primary index, the constants from the foreign-key columns. The values are fixed at this call,
  // so it has to be repeated when the record changes.
  e.PrepareForeignKeyCheck(&parent, &cursor, constraint, primary);
  EXPECT_EQ(DumpTree(e.RootExprNode()), "(AND (EQ Qty 5) (EQ City 7))");
  EXPECT_EQ(e.Cursor(), &parent);

  SetNull(cursor, kB);
  e.PrepareForeignKeyCheck(&parent, &cursor, constraint, primary);
  // A NULL column is skipped, but the AND made for the first column stays, with a single operand.
  // The evaluation below shows that this form works.
  EXPECT_EQ(DumpTree(e.RootExprNode()), "(AND (EQ Qty 5))");
  SetInt(parent, kQty, 5);
  EXPECT_TRUE(e.GetResult());

  SetNull(cursor, kA);
  e.PrepareForeignKeyCheck(&parent, &cursor, constraint, primary);
  // With every column NULL there is nothing to look up. A caller has to test IsEmpty first, since
  // GetResult raises on an empty expression.
  EXPECT_TRUE(e.IsEmpty());

  // Only the last column holds a value: a lone comparison.
  SetInt(cursor, kB, 7);
  e.PrepareForeignKeyCheck(&parent, &cursor, constraint, primary);
  EXPECT_EQ(DumpTree(e.RootExprNode()), "(EQ City 7)");
}

TEST_F(ForeignKey, ActionFilterReadsTheParentsKeyColumns) {
  SetInt(cursor, kQty, 5);
  SetText(cursor, kCity, "Oslo");
  TDVEExpression e(nullptr, nullptr);
  // The roles are reversed here: the cursor's record supplies the key values from Qty and City,
  // and the tree compares the foreign-key columns A and B of the cursor passed first.
  e.PrepareForeignKeyActionFilter(&parent, &cursor, constraint, primary);
  EXPECT_EQ(DumpTree(e.RootExprNode()), "(AND (EQ A 5) (EQ B 'Oslo'))");
  EXPECT_FALSE(e.TrueFalseNullLogic());

  SetNull(cursor, kCity);
  e.PrepareForeignKeyActionFilter(&parent, &cursor, constraint, primary);
  EXPECT_EQ(DumpTree(e.RootExprNode()), "(AND (EQ A 5))");
  // With partial matching a NULL key column is compared too.
  constraint.MatchType = cfkmtPartial;
  e.PrepareForeignKeyActionFilter(&parent, &cursor, constraint, primary);
  EXPECT_EQ(DumpTree(e.RootExprNode()), "(AND (EQ A 5) (EQ B NULL))");
  EXPECT_TRUE(e.TrueFalseNullLogic());
}

// ---- Copies ----

TEST_F(Expression, ExpressionsAssignCopiesEveryTree) {
  // Both lists only point at these parameters, so they must outlive them; declaring them first
  // makes them the last to be destroyed.
  TDVESQLParams params;
  TDVEExpressions source;
  for (const char16_t* text : {u"A = 1 AND B = 2", u"Qty + 1"}) {
    TDVELexer lexer(text, nullptr);
    ASSERT_TRUE(lexer.GetNextCommand());
    source.AddCreated(nullptr, &params)->ParseForBooleanExpression(lexer);
  }
  TDVEExpressions copy;
  copy.Assign(&source);
  ASSERT_EQ(copy.Count(), 2);
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_NE(copy.Items(i)->RootExprNode(), source.Items(i)->RootExprNode());
    EXPECT_EQ(DumpTree(copy.Items(i)->RootExprNode()), DumpTree(source.Items(i)->RootExprNode()));
    // Each copied node must name its new expression as parent. A link back to the source would
    // dangle once the source is cleared below.
    EXPECT_EQ(copy.Items(i)->RootExprNode()->ParentExpr(), copy.Items(i));
    EXPECT_EQ(copy.Items(i)->LocalParams(), &params);
  }
  source.Clear();
  EXPECT_EQ(DumpTree(copy.Items(0)->RootExprNode()), "(AND (EQ A 1) (EQ B 2))");
  TDVEExpressions empty;
  copy.Assign(&empty);
  EXPECT_EQ(copy.Count(), 0);
  EXPECT_DVE_ERROR(copy.Assign(nullptr), 12094, "Nil pointer occured - Native error: 12094");
}

// ---- Hostile text ----

std::u16string Repeat(std::u16string_view part, int32_t times) {
  std::u16string s;
  for (int32_t i = 0; i < times; ++i) s += part;
  return s;
}

std::unique_ptr<TDVEExpression> ParseText(const std::u16string& text) {
  // The lexer dies when this function returns, so the tree must not depend on it. A text without a
  // command gives a null pointer instead of an expression.
  TDVELexer lexer(text, nullptr);
  if (!lexer.GetNextCommand()) return nullptr;
  auto e = std::make_unique<TDVEExpression>(nullptr, nullptr);
  e->ParseForValueExpression(lexer);
  return e;
}

TEST(ExpressionDepth, DeepTreesAreRefusedAndTreesBelowTheLimitWork) {
  // The limit is 512 levels, as the message checked below says. The cases scale with the constant,
  // but that message spells the number out and would need changing along with it.
  const int32_t limit = kDVEMaxExpressionDepth;
  struct Case {
    const char* Name;
    std::u16string Text;
  };
  // Each case nests at least one level per repetition, by a different path through the parser.
  // Subtraction nests without parentheses, since 1 - 1 - 1 means (1 - 1) - 1. All must end in the
  // depth error, not in an exhausted stack.
  const std::vector<Case> tooDeep = {
      {"parentheses", Repeat(u"(", limit + 1) + u"1" + Repeat(u")", limit + 1)},
      {"NOT chain", Repeat(u"NOT ", limit + 1) + u"TRUE"},
      {"unary minus", Repeat(u"- ", limit + 1) + u"1"},
      {"unary plus", Repeat(u"+ ", limit + 1) + u"1"},
      {"subtractions", u"1" + Repeat(u" - 1", 100000)},
      {"alternating AND and OR", u"a" + Repeat(u" OR b AND c", limit)},
      {"nested IN lists", Repeat(u"a IN (", limit) + u"1" + Repeat(u")", limit)},
      {"function arguments", Repeat(u"ABS(", limit) + u"1" + Repeat(u")", limit)},
      {"text function arguments", Repeat(u"UPPER(", limit) + u"'a'" + Repeat(u")", limit)},
      // The forms that wrap their arguments' errors pass this one on as it is.
      {"COALESCE arguments", Repeat(u"COALESCE(", limit) + u"1" + Repeat(u")", limit)},
      {"CASE results", Repeat(u"CASE WHEN TRUE THEN ", limit) + u"1" + Repeat(u" END", limit)},
      {"CASE conditions", Repeat(u"CASE WHEN ", limit) + u"TRUE" + Repeat(u" THEN 1 END", limit)},
      {"casts", Repeat(u"CAST(", limit) + u"1" + Repeat(u" AS INTEGER)", limit)},
      {"BETWEEN bounds", u"x" + Repeat(u" BETWEEN (x", limit) + Repeat(u") AND 1", limit)},
      {"LIKE patterns", u"x" + Repeat(u" LIKE (x", limit) + Repeat(u")", limit)},
  };
  for (const Case& c : tooDeep) {
    SCOPED_TRACE(c.Name);
    EXPECT_DVE_ERROR(ParseText(c.Text), kDVEExpressionTooDeepError);
  }
  // The text is one digit followed by 512 groups of four characters, so the last operand stands in
  // column 1 + 4 * 512 = 2049.
  EXPECT_DVE_ERROR(ParseText(u"1" + Repeat(u" - 1", limit)), kDVEExpressionTooDeepError,
                   // The last operand, where the 513th level was to be built.
                   "Expression is too deeply nested (more than 512 levels) at line 1, column " +
                       std::to_string(1 + 4 * limit) + " - Native error: 12547");

  // Just below the limit the tree parses, evaluates, copies and frees.
  auto minus = ParseText(u"1" + Repeat(u" - 1", limit - 1));
  EXPECT_EQ(minus->GetValue(true)->AsInt64(), 1 - (limit - 1));
  TDVEExpression copy(nullptr, nullptr);
  copy.Assign(*minus, true);
  EXPECT_EQ(copy.GetValue(true)->AsInt64(), 1 - (limit - 1));
  auto nested = ParseText(Repeat(u"(", limit - 1) + u"1" + Repeat(u")", limit - 1));
  EXPECT_EQ(nested->GetValue(true)->AsInt64(), 1);
  // 512 / 2 - 1 gives 255 negations, an odd number, so TRUE ends up as false.
  auto negations = ParseText(Repeat(u"NOT ", limit / 2 - 1) + u"TRUE");
  EXPECT_EQ(negations->GetValue(true)->AsBoolean(), (limit / 2 - 1) % 2 == 0);

  // Wide trees are not deep: a long sum is one node, a long list one IN.
  auto sum = ParseText(u"1" + Repeat(u" + 1", 100000));
  EXPECT_EQ(sum->GetValue(true)->AsInt64(), 100001);
  auto in = ParseText(u"5 IN (" + Repeat(u"1, ", 100000) + u"5)");
  EXPECT_TRUE(in->GetResult());
  // The only TRUE comes last, so the evaluation has to pass all the operands before it.
  auto ors = ParseText(u"FALSE" + Repeat(u" OR FALSE", 100000) + u" OR TRUE");
  EXPECT_TRUE(ors->GetResult());
}

// Damages texts of a corpus at random: insertions, deletions, copies and
// replacements of characters, one to four each.
class TextDamage {
 public:
  // A fixed seed repeats the same sequence of edits on each run, so a failing text can be
  // reproduced.
  explicit TextDamage(uint32_t seed) : FRandom(seed) {}
  std::u16string Damage(const std::vector<std::u16string>& corpus) {
    static const std::u16string alphabet = u"()+-*/%<>=!~&|^,.'\"[]`@:$ 0123456789abcdxyzANDORNOTINISNULLBETWEENLIKE";
    std::u16string text = corpus[Pick(corpus.size())];
    // Erasing can empty the text before all edits are done. The loop must stop then, as Pick(0)
    // would divide by zero. The result may therefore be an empty string.
    for (size_t edits = 1 + Pick(4); edits > 0 && !text.empty(); --edits) {
      const size_t at = Pick(text.size());
      switch (Pick(4)) {
        case 0:
          // The position is always inside the text, and erase stops at its end, so a count of up
          // to 3 may safely exceed what is left. The substr below is cut off in the same way.
          text.erase(at, 1 + Pick(3));
          break;
        case 1:
          text.insert(at, 1, alphabet[Pick(alphabet.size())]);
          break;
        case 2:
          text.insert(at, text.substr(Pick(text.size()), 1 + Pick(8)));
          break;
        default:
          text[at] = alphabet[Pick(alphabet.size())];
          break;
      }
    }
    return text;
  }

 private:
  // Needs n greater than zero. The slight bias of the remainder does not matter for damage of this
  // kind.
  size_t Pick(size_t n) { return static_cast<size_t>(FRandom() % n); }
  std::mt19937 FRandom;
};

// Damaged filters over the cursor parse and copy, or fail with an engine
// error; what parsed evaluates, or fails with an error of the platform's
// family (integer MOD by zero raises the platform's EDivByZero).
TEST_F(Expression, DamagedFiltersParseAndEvaluateOrFailCleanly) {
  SetText(cursor, kName, "Smith");
  SetInt(cursor, kQty, 5);
  // With A at 0 the corpus divides by zero, and with B NULL it runs through the NULL rules, so
  // evaluation meets both even where the damage is slight.
  SetInt(cursor, kA, 0);
  SetNull(cursor, kB);
  const std::vector<std::u16string> corpus = {
      u"Qty > 3 AND Name = 'Smith' OR City IS NULL",    u"A BETWEEN (Qty - 1) AND 10 AND NOT B IN (1, 2, 3)",
      u"Qty / A > 1 OR Qty MOD 2 = 1 OR Qty % A = 0",   u"-(Qty * A) + ~B << 2 >= $FF",
      u"Name LIKE 'S%' ESCAPE '!' AND Qty IS NOT NULL", u"(Qty = 5) = (A = 0) AND B IS UNKNOWN",
      u"Qty & 3 | A ^ 1 XOR B SHL 1 SHR 1 = 0",
  };
  TextDamage damage(4711);
  int32_t evaluated = 0;
  for (int32_t round = 0; round < 2000; ++round) {
    const std::u16string text = damage.Damage(corpus);
    SCOPED_TRACE(platform::Utf16ToUtf8(text));
    // Declared outside the try block so that it outlives the parsed expression. The evaluation
    // below then runs on the copy after the original is destroyed and would reveal nodes still
    // shared between them.
    TDVEExpression copy(nullptr, nullptr);
    try {
      TDVEExpression e(nullptr, nullptr);
      e.ParseForFilter(&cursor, text, false, false);
      copy.Assign(e, true);
    } catch (const EDVEException&) {
      continue;  // the damage made it invalid: an engine error is the right answer
    } catch (const std::exception& error) {
      ADD_FAILURE() << "not an engine error: " << error.what();
      continue;
    }
    try {
      copy.GetValue(true);
      copy.GetResult();
      ++evaluated;
    } catch (const platform::Exception&) {
      // A value the operators refuse (a type mismatch, a division by zero).
    } catch (const std::exception& error) {
      ADD_FAILURE() << "not an error of the engine or platform: " << error.what();
    }
  }
  // Guards against a test that passes because nearly every text is refused at the parse. Only
  // rounds in which both GetValue and GetResult returned are counted.
  EXPECT_GT(evaluated, 100);
}

// Every damaged text parses or fails with an engine error.
TEST(ExpressionMutation, DamagedTextFailsCleanly) {
  const std::vector<std::u16string> corpus = {
      u"a = 1 AND b = 2 OR c = 3",
      u"x BETWEEN (a + 1) AND 10",
      u"NOT (a IN (1, 2, 3)) AND t.x LIKE 'a%' ESCAPE '!'",
      u"-(a * b) / c MOD 3 + ~d << 2",
      u"x IS NOT NULL OR y = '' OR z IS FALSE",
      u"[select] = `order` AND @v <> 2.5E3",
      u"a + b + c - (d - e - f) * $FF",
      u"x >= ALL (SELECT v FROM t) OR EXISTS (SELECT 1 FROM t)",
      u"((a OR b) AND (c OR d)) || e && f",
      u"NULL = x OR TRUE OR :p IS NULL",
  };
  TextDamage damage(20261217);
  int32_t parsed = 0;
  int32_t failed = 0;
  for (int32_t round = 0; round < 3000; ++round) {
    const std::u16string text = damage.Damage(corpus);
    SCOPED_TRACE(platform::Utf16ToUtf8(text));
    try {
      TDVELexer lexer(text, nullptr);
      // Inside the try block, since splitting damaged text into tokens may fail as well. A text
      // with no command left counts neither as parsed nor as failed.
      if (!lexer.GetNextCommand()) continue;
      TDVEExpression e(nullptr, nullptr);
      // No cursor is bound, so names such as t.x need no matching field, and the tree is parsed
      // and copied but not evaluated.
      e.ParseForBooleanExpression(lexer);
      TDVEExpression copy(nullptr, nullptr);
      copy.Assign(e, true);
      ++parsed;
    } catch (const EDVEException&) {
      ++failed;
    } catch (const std::exception& error) {
      ADD_FAILURE() << "not an engine error: " << error.what();
    }
  }
  // The damage must leave both outcomes common, or the test tests little.
  EXPECT_GT(parsed, 100);
  EXPECT_GT(failed, 100);
}

}  // namespace
}  // namespace dve
