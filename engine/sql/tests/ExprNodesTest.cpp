// Expression nodes where a script cannot reach: binding to a cursor and its
// record buffers, the optimiser's services, copying and ownership.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "engine/foundation/DVEChecksums.h"
#include "engine/foundation/DVECollation.h"
#include "engine/foundation/DVEStreams.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/foundation/tests/support/FakeBases.h"
#include "engine/sql/DVEExprNodes.h"
#include "platform/rtl/Encoding.h"

namespace dve {
namespace {

using testing::FakeCursor;

// A test cursor whose BLOB fields read from a memory stream.
class BlobCursor : public FakeCursor {
 public:
  // Ignores the arguments: whatever field or mode is asked for, the stream holds the current
  // BlobText. The cursor keeps ownership in BLOBStreams and the caller only borrows the pointer,
  // which stays good until InternalCloseBLOB clears the list.
  TDVEStream* InternalCreateBlobStream(bool, int32_t, TDVEBLOBOpenMode) override {
    auto stream = std::make_unique<TDVEMemoryStream>();
    stream->Write(BlobText.data(), static_cast<int32_t>(BlobText.size()));
    BLOBStreams.push_back(std::move(stream));
    return BLOBStreams.back().get();
  }
  // Drops the streams of all fields, not just the one named, so pointers handed out earlier dangle
  // after this call.
  void InternalCloseBLOB(int32_t) override { BLOBStreams.clear(); }

  // Copied into a stream at the moment one is created, so a test has to set it before it reads the
  // field.
  std::string BlobText;
};

// The values are positions in the definition list, so they must keep the order of the Add calls in
// SetUp. They also number the null bits at the start of a record: kQty is 2, hence byte 2 / 8 = 0
// and mask 1 << 2 = 0x04.
enum Field { kCtutku, kDeferred, kQty, kCode, kWCode, kNotes };

class ExprNodes : public ::testing::Test {
 protected:
  void SetUp() override {
    DVESetCollationLocale("en_US");
    TDVEFieldDefs defs;
    Add(defs, u"CTUTKU", aftInteger, 0);
    // A provisional name, replaced once the cursor has its definitions.
    Add(defs, u"D", aftInteger, 0);
    Add(defs, u"Qty", aftInteger, 0);
    Add(defs, u"Code", aftString, 10);
    Add(defs, u"WCode", aftWideString, 10);
    Add(defs, u"Notes", aftMemo, 0);
    cursor.UseFields(defs);
    // DEFERRED shares CTUTKU's name checksum, which a definition list refuses.
    cursor.FieldDefs->GetDef(kDeferred)->SetName(u"DEFERRED");
    // Names are looked up among the visible definitions, so renaming only the table's own list
    // would leave the field unreachable as DEFERRED.
    cursor.VisibleFieldDefs->GetDef(kDeferred)->SetName(u"DEFERRED");
    // Allocated only after UseFields, since the buffer has to fit the field layout. Making it the
    // cursor's current buffer is what lets a node read it without being given a buffer of its own.
    record = cursor.AllocateRecordBuffer();
    cursor.InternalInitRecord(record, false);
    cursor.CurrentRecordBuffer = record;
  }
  // The cursor lets go of the buffer before it is freed, so it never holds a pointer to released
  // memory.
  void TearDown() override {
    cursor.CurrentRecordBuffer = nullptr;
    cursor.FreeRecordBuffer(record);
  }

  // The entry is already in the list when it gets its name and type. The size counts characters
  // for the two string types and is 0 for the others.
  static void Add(TDVEFieldDefs& defs, const char16_t* name, TDVEAdvancedFieldType type, int32_t size) {
    TDVEFieldDef* f = defs.AddCreated();
    f->SetName(name);
    f->SetFieldDefDataType(type, size);
  }
  // Without a buffer the value goes into the fixture's record. Going through SetFieldValue also
  // makes the field non-NULL, which writing the bytes by hand would not do.
  void SetInt(int32_t fieldNo, int32_t v, uint8_t* buffer = nullptr) {
    TDVEVariant x;
    x.SetAsInteger(v);
    cursor.SetFieldValue(x, fieldNo, true, buffer ? buffer : record);
  }
  void SetText(int32_t fieldNo, const std::string& v) {
    TDVEVariant x;
    x.SetAsString(v);
    cursor.SetFieldValue(x, fieldNo, true, record);
  }
  // The node looks its name up while it is constructed, so an unknown name throws here and not at
  // the first read. It keeps a plain pointer to the cursor, which as a fixture member outlives the
  // nodes of a test body.
  std::unique_ptr<TDVEExprNode> FieldNode(const std::u16string& name, const std::u16string& table = u"") {
    return std::make_unique<TDVEExprNodeField>(nullptr, &cursor, name, table);
  }
  // A constant is NULL until its value is set; other tests leave it that way on purpose.
  static std::unique_ptr<TDVEExprNode> Int(int32_t v) {
    auto c = std::make_unique<TDVEExprNodeConst>(nullptr);
    c->Value->SetAsInteger(v);
    return c;
  }
  // The conversion means a constant's type can depend on its characters, so a test that needs a
  // wide constant whatever its text must build the node itself.
  static std::unique_ptr<TDVEExprNode> Text(const std::u16string& v) {
    auto c = std::make_unique<TDVEExprNodeConst>(nullptr);
    c->Value->SetAsWideString(v);
    c->Value->ConvertWideStringToAnsiStringIfNotUnicode();
    return c;
  }
  // Takes over both operands and fixes three-valued logic and case-insensitive text. Tests that
  // need partial keys or two-valued logic construct the node directly.
  static std::unique_ptr<TDVEExprNodeComparison> Cmp(TDVEDataOperator op, std::unique_ptr<TDVEExprNode> a,
                                                     std::unique_ptr<TDVEExprNode> b) {
    return std::make_unique<TDVEExprNodeComparison>(
        nullptr, op, std::move(a), std::move(b),
        TDVECompareOptions{.TrueFalseNullLogic = true, .CaseInsensitive = true});
  }

  BlobCursor cursor;
  // Owned by the fixture: allocated in SetUp and released through the same cursor in TearDown.
  uint8_t* record = nullptr;
};

TEST_F(ExprNodes, FieldBindsByItsNameNotItsChecksumAlone) {
  SetInt(kCtutku, 1);
  SetInt(kDeferred, 2);
  // The lower-case spelling shows that case does not matter. A match on the checksum alone could
  // stop at CTUTKU, field 0, and read 1 instead of 2.
  auto deferred = FieldNode(u"deferred");
  EXPECT_EQ(static_cast<TDVEExprNodeField&>(*deferred).FieldNo(), kDeferred);
  EXPECT_EQ(deferred->GetDataValue().AsInteger(), 2);
  // The qualifier is not compared against a cursor.
  auto qualified = FieldNode(u"CTUTKU", u"elsewhere");
  EXPECT_EQ(qualified->GetDataValue().AsInteger(), 1);
  // The three failures have codes of their own: a name the cursor lacks, binding to no cursor, and
  // reading a node that was never bound. Constructing a node without a cursor is allowed, and the
  // operator tests below depend on it.
  EXPECT_DVE_ERROR(FieldNode(u"Missing"), 30115, "Field 'Missing' not found - Native error: 30115");
  EXPECT_DVE_ERROR(TDVEExprNodeField(nullptr, nullptr, u"Qty", u"").AssignCursor(nullptr), 30202);
  EXPECT_DVE_ERROR(TDVEExprNodeField(nullptr, nullptr, u"Qty", u"").GetDataValue(), 30196);
}

TEST_F(ExprNodes, FieldReadsTheBufferInPlaceAndTheNullBitDecides) {
  SetInt(kQty, 5);
  auto qty = FieldNode(u"Qty");
  // The value is linked to the record's bytes and holds no copy, so the later SetInt shows through
  // without binding again. It is good only as long as that buffer is.
  TDVEVariant& v = qty->GetDataValue();
  EXPECT_TRUE(v.IsDataLinked());
  EXPECT_EQ(v.PData(), record + cursor.FieldDefs->GetDef(kQty)->MemoryOffset);
  SetInt(kQty, 7);
  EXPECT_EQ(qty->GetDataValue().AsInteger(), 7);
  // The data bytes still hold 7; the bit alone makes the value NULL.
  record[kQty / 8] |= static_cast<uint8_t>(1u << (kQty % 8));
  EXPECT_TRUE(qty->GetDataValue().IsNull());
}

TEST_F(ExprNodes, FieldFollowsTheBufferItIsGiven) {
  SetInt(kQty, 5);
  // A second buffer of the same layout: Qty is 5 in the current record and 9 here, so the value
  // read tells which buffer the node used.
  uint8_t* other = cursor.AllocateRecordBuffer();
  cursor.InternalInitRecord(other, false);
  SetInt(kQty, 9, other);
  auto qty = FieldNode(u"Qty");
  // From here the node's own buffer takes precedence over the cursor's current one.
  qty->AssignCursorBuffer(other);
  EXPECT_EQ(qty->GetDataValue().AsInteger(), 9);
  // Kept binding: another cursor does not take the node over.
  BlobCursor second;
  TDVEFieldDefs secondDefs;
  Add(secondDefs, u"Other", aftInteger, 0);
  // Qty is field 1 here but 2 in the first cursor, so a node that did rebind would change its
  // field number as well as its cursor.
  Add(secondDefs, u"Qty", aftInteger, 0);
  second.UseFields(secondDefs);
  qty->SetDoNotReassign(true);
  qty->AssignCursor(&second);
  EXPECT_EQ(qty->GetDataValue().AsInteger(), 9);
  // Freed after the last read, because the node still points into this buffer.
  cursor.FreeRecordBuffer(other);
}

TEST_F(ExprNodes, PartialKeyMatchesAFieldThatStartsWithTheKey) {
  // The rule has a direction: the field may be longer than the key, never shorter. With partial
  // set, "Smithson" equals the key "Smith", but "Smith" does not equal "Smithsonian"; without it,
  // "Smithson" and "Smith" differ.
  struct Case {
    const char* field;
    const char16_t* key;
    bool partial;
    bool equal;
  };
  for (const Case& c : {Case{"Smithson", u"Smith", true, true}, Case{"Smith", u"Smithsonian", true, false},
                        Case{"Smithson", u"Smith", false, false}, Case{"smithson", u"SMITH", true, true}}) {
    SetText(kCode, c.field);
    // The key stands on the left, so the prefix rule has to go by which operand is the field and
    // not by their order.
    auto cmp = std::make_unique<TDVEExprNodeComparison>(
        nullptr, doEQ, Text(c.key), FieldNode(u"Code"),
        TDVECompareOptions{.TrueFalseNullLogic = true, .CaseInsensitive = true, .PartialKey = c.partial});
    EXPECT_EQ(cmp->GetBooleanValue(), c.equal) << c.field;
  }
}

TEST_F(ExprNodes, EmptyTextOfAFieldIsText) {
  // Literals cannot be empty texts (they are NULL), a field can.
  std::memset(record + cursor.FieldDefs->GetDef(kCode)->MemoryOffset, 0, 11);
  // The field has been zeroed over 11 bytes, ten characters and a terminator. Clearing bit 3
  // (kCode) of byte 0 then makes it non-NULL, which leaves a text of length zero. The pattern %
  // matches even that.
  record[kCode / 8] &= static_cast<uint8_t>(~(1u << (kCode % 8)));
  auto like =
      std::make_unique<TDVEExprNodeBoolean>(nullptr, doLIKE, FieldNode(u"Code"), Text(u"%"), nullptr, false, false);
  EXPECT_TRUE(like->GetBooleanValue());
}

TEST_F(ExprNodes, VisibleFieldBindsToTheTableFieldItShows) {
  // Only the visible definition gets the new name; the table's own stays Qty. The node must find
  // the visible name and still report the table's field number, by which SetInt stores the value.
  cursor.VisibleFieldDefs->GetDef(kQty)->SetName(u"Amount");
  SetInt(kQty, 12);
  auto amount = FieldNode(u"Amount");
  EXPECT_EQ(static_cast<TDVEExprNodeField&>(*amount).FieldNo(), kQty);
  EXPECT_EQ(amount->GetDataValue().AsInteger(), 12);
}

TEST_F(ExprNodes, BlobFieldReadsThroughTheCursorFromTheNodesBuffer) {
  uint8_t* other = cursor.AllocateRecordBuffer();
  cursor.InternalInitRecord(other, false);
  // The text comes from the stream and not from SetFieldValue, so the null bit is cleared by hand:
  // kNotes is 5, mask 0x20 in byte 0. The fixture's record is left as it was initialised, so the
  // two buffers differ in this bit.
  other[kNotes / 8] &= static_cast<uint8_t>(~(1u << (kNotes % 8)));
  cursor.BlobText = "long text";
  auto notes = FieldNode(u"Notes");
  notes->AssignCursorBuffer(other);
  // A large text's value holds its terminator too.
  EXPECT_STREQ(notes->GetDataValue().AsString().c_str(), "long text");
  // Reading from another buffer must not leave that buffer as the cursor's current one, or later
  // reads by other nodes would see the wrong record.
  EXPECT_EQ(cursor.CurrentRecordBuffer, record);
  // The stream opened for the read is closed again by the time the value is returned, so the value
  // cannot depend on it.
  EXPECT_TRUE(cursor.BLOBStreams.empty());
  cursor.FreeRecordBuffer(other);
}

TEST_F(ExprNodes, ComparisonReadsTheSameEitherWayRoundAndAfterCopying) {
  SetInt(kQty, 5);
  // One value below the constant, one equal and one above, so a mirrored comparison that went
  // wrong on either side would show.
  for (int32_t qty : {4, 5, 6}) {
    SetInt(kQty, qty);
    auto left = Cmp(doEQ, FieldNode(u"Qty"), Int(5));
    auto right = Cmp(doEQ, Int(5), FieldNode(u"Qty"));
    std::unique_ptr<TDVEExprNode> copy = right->MakeCopy(nullptr);
    for (TDVEExprNode* n :
         {static_cast<TDVEExprNode*>(left.get()), static_cast<TDVEExprNode*>(right.get()), copy.get()}) {
      // A node can be asked for a variant or directly for a boolean; both ways have to give the
      // same answer.
      EXPECT_EQ(n->GetDataValue().AsBoolean(), qty == 5);
      EXPECT_EQ(n->GetBooleanValue(), qty == 5);
    }
    // The field comes first in the equality's operands as the optimiser reads them.
    EXPECT_TRUE(dynamic_cast<TDVEExprNodeField*>(right->GetFieldNode()));
  }
}

// Receives the comparisons given back after a scan.
class FakeScanExpression final : public TDVEIndexScanExpression {
 public:
  // Does nothing, because the tests call AddAsIndexScanCondition on the comparison itself and need
  // the expression only as the place it is given back to.
  void ExtractIndexScanConditions(const TDVEIndexDefs*, TDVEScanSearchConditionArray&,
                                  TDVEExtractedConditionsInfo&) override {}
  // Records the pointer without taking ownership: the comparison still belongs to the test's
  // unique_ptr, and deleting it here would free it twice.
  void AddNode(TDVEExpressionNode* node) override { Returned.push_back(node); }
  std::vector<TDVEExpressionNode*> Returned;
};

// Builds an index of one column. The ID 42 is arbitrary and lets a test recognise the index in a
// condition. The default case rule agrees with that of Cmp, so a text comparison can use the index
// unless a test asks otherwise.
std::unique_ptr<TDVEIndexDef> IndexOn(const std::u16string& field, bool descending, bool caseInsensitive = true) {
  auto index = std::make_unique<TDVEIndexDef>();
  index->ObjectID = 42;
  index->SetColumnCount(1);
  index->GetIndexColumn(0).SetFieldName(field);
  index->GetIndexColumn(0).Descending = descending;
  index->GetIndexColumn(0).CaseInsensitive = caseInsensitive;
  return index;
}

// Two reversals are applied independently. A constant on the left mirrors the operator: 5 < Qty
// means Qty > 5, hence scGreater. A descending index mirrors it once more, which gives scLower.
// Equality is its own mirror image and is unaffected by either.
TEST_F(ExprNodes, ExtractedConditionFollowsTheFieldsSideAndTheIndexDirection) {
  struct Case {
    TDVEDataOperator op;
    bool constantFirst;
    bool descending;
    TDVESearchCondition expected;
  };
  const Case cases[] = {
      {doLT, true, false, scGreater},       // 5 < Qty
      {doLT, true, true, scLower},          // on a descending index
      {doLT, false, false, scLower},        // Qty < 5
      {doGE, true, false, scLowerEqual},    // 5 >= Qty
      {doLE, false, true, scGreaterEqual},  // Qty <= 5, descending
      {doEQ, true, true, scEqual},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.op) + (c.constantFirst ? " constant first" : " field first"));
    auto cmp = c.constantFirst ? Cmp(c.op, Int(5), FieldNode(u"Qty")) : Cmp(c.op, FieldNode(u"Qty"), Int(5));
    // Spelled differently from the field on purpose: the column is matched without regard to case.
    const auto indexDef = IndexOn(u"QTY", c.descending);
    const TDVEIndexDef& index = *indexDef;
    ASSERT_TRUE(cmp->CanUseIndex(index));
    TDVEScanSearchConditionArray conditions;
    TDVEExtractedConditionsInfo info;
    FakeScanExpression expression;
    // The expression passed here is remembered in info together with the node, so that the
    // comparison can be given back to it after the scan.
    cmp->AddAsIndexScanCondition(conditions, index, info, &expression);
    ASSERT_EQ(conditions.Count(), 1);
    const TDVEScanSearchCondition& k = *conditions.Items[0];
    EXPECT_EQ(k.Condition, c.expected);
    EXPECT_EQ(k.KeyFieldCount, 1);
    EXPECT_EQ(k.IndexID, 42);
    // The key is laid out like a table record, with the same null bits and field offsets. A set
    // bit would make the scan look for NULL instead of 5.
    EXPECT_FALSE((k.KeyRecordBuffer[kQty / 8] >> (kQty % 8)) & 1);
    int32_t key = 0;
    // Copied bytewise, because a field's offset need not be aligned for an integer.
    std::memcpy(&key, k.KeyRecordBuffer + cursor.FieldDefs->GetDef(kQty)->MemoryOffset, sizeof key);
    EXPECT_EQ(key, 5);
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0]->Node, cmp.get());
    TDVEScanSearchConditionArray::ReturnConditionsToExpressions(info);
    EXPECT_EQ(expression.Returned.size(), 1u);
  }
}

// An index can serve a comparison of its column with a constant when the operator describes one
// range of keys. Partial keys on an integer, <> and a comparison of two fields all fail that and
// stay with the filter.
TEST_F(ExprNodes, IndexServesOnlyWhatItCan) {
  const auto onQtyDef = IndexOn(u"Qty", false);
  const TDVEIndexDef& onQty = *onQtyDef;
  auto partial = std::make_unique<TDVEExprNodeComparison>(
      nullptr, doEQ, FieldNode(u"Qty"), Int(5),
      TDVECompareOptions{.TrueFalseNullLogic = true, .CaseInsensitive = true, .PartialKey = true});
  EXPECT_FALSE(partial->CanUseIndex(onQty));
  EXPECT_FALSE(Cmp(doNE, FieldNode(u"Qty"), Int(5))->CanUseIndex(onQty));
  EXPECT_FALSE(Cmp(doEQ, FieldNode(u"Qty"), FieldNode(u"CTUTKU"))->CanUseIndex(onQty));
  // An index on DEFERRED does not serve CTUTKU, whose name has its checksum.
  EXPECT_FALSE(Cmp(doEQ, FieldNode(u"CTUTKU"), Int(5))->CanUseIndex(*IndexOn(u"DEFERRED", false)));
  EXPECT_TRUE(Cmp(doEQ, FieldNode(u"DEFERRED"), Int(5))->CanUseIndex(*IndexOn(u"DEFERRED", false)));
  // Text needs the index's case rule.
  EXPECT_FALSE(Cmp(doEQ, FieldNode(u"Code"), Text(u"a"))->CanUseIndex(*IndexOn(u"Code", false, false)));
  EXPECT_TRUE(Cmp(doEQ, FieldNode(u"Code"), Text(u"a"))->CanUseIndex(*IndexOn(u"Code", false, true)));
  TDVEScanSearchConditionArray conditions;
  TDVEExtractedConditionsInfo info;
  // Called without asking CanUseIndex first, the extraction refuses by itself: one code for a
  // comparison without a field, another for an index without columns.
  EXPECT_DVE_ERROR(Cmp(doEQ, Int(1), Int(5))->AddAsIndexScanCondition(conditions, onQty, info, nullptr), 20055);
  TDVEIndexDef empty;
  EXPECT_DVE_ERROR(Cmp(doEQ, FieldNode(u"Qty"), Int(5))->AddAsIndexScanCondition(conditions, empty, info, nullptr),
                   20057);
  // A refused comparison leaves no half-built condition behind.
  EXPECT_EQ(conditions.Count(), 0);
}

TEST_F(ExprNodes, EqualityWithATextTooLongForItsColumnIsIncompatible) {
  // Incompatible means that no row can satisfy the comparison. An overlong text therefore rules
  // out = but not <>, which such a text does not prevent from holding.
  struct Case {
    const char16_t* field;
    TDVEDataOperator op;
    const char16_t* constant;  // nil: NULL
    bool incompatible;
  };
  // The limit counts characters, not bytes: U+0100 followed by B to J makes ten and fits WCode,
  // although it takes twenty bytes in UTF-16; adding K makes eleven.
  const Case cases[] = {
      {u"Code", doEQ, u"ABCDEFGHIJK", true},  // 11 characters in a column of 10
      {u"Code", doEQ, u"ABCDEFGHIJ", false},
      {u"WCode", doEQ, u"ABCDEFGHIJK", true},
      {u"WCode", doEQ, u"\u0100BCDEFGHIJ", false},
      {u"WCode", doEQ, u"\u0100BCDEFGHIJK", true},
      {u"Code", doNE, u"ABCDEFGHIJK", false},
      {u"Notes", doEQ, u"ABCDEFGHIJK", false},  // large text has no limit
      // A comparison with NULL holds for no row under three-valued logic;
      // <> with NULL does.
      {u"Code", doEQ, nullptr, true},
      {u"Qty", doGE, nullptr, true},
      {u"Code", doNE, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::Utf16ToUtf8(std::u16string(c.field) + u" " + (c.constant ? c.constant : u"NULL")));
    // A constant node whose value was never set stands for NULL.
    auto constant = c.constant ? Text(c.constant) : std::make_unique<TDVEExprNodeConst>(nullptr);
    EXPECT_EQ(Cmp(c.op, FieldNode(c.field), std::move(constant))->IsIncompatible(), c.incompatible);
  }
  // The length check also has to work with the constant on the left.
  EXPECT_TRUE(Cmp(doEQ, Text(u"ABCDEFGHIJK"), FieldNode(u"Code"))->IsIncompatible());
  // Under two-valued logic NULL is the lowest value: Qty > NULL holds.
  EXPECT_FALSE(std::make_unique<TDVEExprNodeComparison>(nullptr, doGT, FieldNode(u"Qty"),
                                                        std::make_unique<TDVEExprNodeConst>(nullptr),
                                                        TDVECompareOptions{.CaseInsensitive = true})
                   ->IsIncompatible());
}

TEST_F(ExprNodes, WideConstantBecomesAnsiBesideAnAnsiField) {
  // Built without the Text helper, which could already narrow the value and leave AdjustConstTypes
  // nothing to do.
  auto wide = std::make_unique<TDVEExprNodeConst>(nullptr);
  wide->Value->SetAsWideString(u"abc");
  auto cmp = Cmp(doEQ, FieldNode(u"Code"), std::move(wide));
  cmp->AdjustConstTypes();
  EXPECT_EQ(cmp->Child(1)->Value->DataType(), bftVarchar);
}

// A tree of every node family: (Qty * 2 > 5 OR Code LIKE 'ab%') AND NOT Qty IN (3, 4).
std::unique_ptr<TDVEExprNode> MixedTree(std::unique_ptr<TDVEExprNode> qty1, std::unique_ptr<TDVEExprNode> qty2,
                                        std::unique_ptr<TDVEExprNode> code) {
  // The leaves come from the caller, so the same shape can be built over differently bound fields.
  // Qty is passed twice because each node has a single owner.
  auto two = std::make_unique<TDVEExprNodeConst>(nullptr);
  two->Value->SetAsInteger(2);
  auto five = std::make_unique<TDVEExprNodeConst>(nullptr);
  five->Value->SetAsInteger(5);
  auto mul =
      std::make_unique<TDVEExprNodeArithmetic>(nullptr, doMUL, std::move(qty1), std::move(two), nullptr, true, false);
  auto gt =
      std::make_unique<TDVEExprNodeComparison>(nullptr, doGT, std::move(mul), std::move(five),
                                               TDVECompareOptions{.TrueFalseNullLogic = true, .CaseInsensitive = true});
  auto pattern = std::make_unique<TDVEExprNodeConst>(nullptr);
  pattern->Value->SetAsString("ab%");
  auto like =
      std::make_unique<TDVEExprNodeBoolean>(nullptr, doLIKE, std::move(code), std::move(pattern), nullptr, true, false);
  auto orNode =
      std::make_unique<TDVEExprNodeBoolean>(nullptr, doOR, std::move(gt), std::move(like), nullptr, true, false);
  // IN takes a variable number of operands, so it is created empty and filled child by child. The
  // first child is the value tested and the rest form the list, which makes the order of the
  // AddChild calls matter.
  auto in = std::make_unique<TDVEExprNodeBoolean>(nullptr, doIN, true, false);
  in->AddChild(std::move(qty2));
  for (int v : {3, 4}) {
    // The constant is owned by the tree from the start, and its value is set through the last
    // child.
    in->AddChild(std::make_unique<TDVEExprNodeConst>(nullptr));
    in->Children.back()->Value->SetAsInteger(v);
  }
  auto notNode = std::make_unique<TDVEExprNodeBoolean>(nullptr, doNOT, std::move(in), nullptr, nullptr, true, false);
  return std::make_unique<TDVEExprNodeBoolean>(nullptr, doAND, std::move(orNode), std::move(notNode), nullptr, true,
                                               false);
}

TEST_F(ExprNodes, CopyOfATreeEvaluatesLikeItsModelAndOutlivesNothing) {
  auto model = MixedTree(FieldNode(u"Qty"), FieldNode(u"Qty"), FieldNode(u"Code"));
  int parentTag = 0;
  // A made-up parent: the address of a local integer, good only for comparing. It must never be
  // dereferenced.
  auto* parent = reinterpret_cast<TDVEExpression*>(&parentTag);
  std::unique_ptr<TDVEExprNode> copy = model->MakeCopy(parent);
  // A std::function because the lambda calls itself, which one declared with auto could not do by
  // name.
  std::function<void(TDVEExprNode*, TDVEExprNode*)> same = [&](TDVEExprNode* a, TDVEExprNode* b) {
    EXPECT_EQ(platform::Utf16ToUtf8(a->ClassName()), platform::Utf16ToUtf8(b->ClassName()));
    EXPECT_EQ(a->Operator, b->Operator);
    // The new parent has to reach each node of the copy, not only its root.
    EXPECT_EQ(b->ParentExpr(), parent);
    EXPECT_NE(a, b);
    // Stops this level when the counts differ, so that the loop does not ask for a child the copy
    // lacks.
    ASSERT_EQ(a->ChildrenCount(), b->ChildrenCount());
    for (int32_t i = 0; i < a->ChildrenCount(); ++i) same(a->Child(i), b->Child(i));
  };
  same(model.get(), copy.get());
  struct Row {
    int32_t qty;
    const char* code;
    bool expected;
  };
  // Traced: Qty 1 with "abc" fails 2 > 5 but matches ab% and is not in (3, 4), so true. With "xyz"
  // neither side of the OR holds. Qty 3 is in the list, so false whatever the code. Qty 5 passes
  // by 10 > 5 although "x" does not match.
  for (const Row& r : {Row{1, "abc", true}, Row{1, "xyz", false}, Row{3, "abc", false}, Row{5, "x", true}}) {
    SetInt(kQty, r.qty);
    SetText(kCode, r.code);
    EXPECT_EQ(copy->GetBooleanValue(), r.expected) << r.qty << " " << r.code;
    EXPECT_EQ(model->GetBooleanValue(), r.expected);
  }
  // The model is evaluated once more after its copy is gone; a child shared between the two trees
  // would by now be freed.
  copy.reset();
  SetInt(kQty, 5);
  EXPECT_TRUE(model->GetDataValue().AsBoolean());
}

TEST_F(ExprNodes, AssignRefusesAnotherClassAndLeavesTheTargetAsItWas) {
  // The checks after the refusal look at operator, child count and child value, so the class test
  // has to come before anything in the target is replaced.
  auto target = std::make_unique<TDVEExprNodeBoolean>(nullptr, doOR, Int(1), Int(2), nullptr, true, false);
  auto source = Cmp(doEQ, Int(1), Int(1));
  EXPECT_DVE_ERROR(target->Assign(source.get()), 12192,
                   "Error in Assign method - invalid source class. Self.ClassName = TDVEExprNodeBoolean, "
                   "Source.ClassName = TDVEExprNodeComparison - Native error: 12192");
  EXPECT_EQ(target->Operator, doOR);
  ASSERT_EQ(target->ChildrenCount(), 2);
  EXPECT_EQ(target->Child(1)->Value->AsInteger(), 2);
  // A null source is reported with its own code, ahead of any look at its class.
  EXPECT_DVE_ERROR(target->Assign(nullptr), 12191);
}

TEST_F(ExprNodes, CopyOfARunningTotalStartsAfresh) {
  auto sum = std::make_unique<TDVEExprNodeArithmetic>(nullptr, doCUMSUM, FieldNode(u"Qty"));
  SetInt(kQty, 10);
  // Reading has a side effect: each call adds the current Qty to the total, so the same row read
  // twice gives 10 and then 20. Callers must evaluate such a node once per row.
  EXPECT_EQ(sum->GetDataValue().AsInt64(), 10);
  EXPECT_EQ(sum->GetDataValue().AsInt64(), 20);
  auto copy = sum->MakeCopy(nullptr);
  // A copy that inherited the total would give 30 here.
  EXPECT_EQ(copy->GetDataValue().AsInt64(), 10);
}

TEST_F(ExprNodes, ParameterConstantsKeepTheirNames) {
  auto p = std::make_unique<TDVEExprNodeConst>(nullptr);
  p->SetParameter(u"DEFERRED");
  auto q = std::make_unique<TDVEExprNodeConst>(nullptr);
  q->SetParameter(u"CTUTKU");
  // Taken before the nodes move into the tree, since p and q are empty afterwards.
  TDVEExprNode* first = p.get();
  TDVEExprNode* second = q.get();
  auto tree = std::make_unique<TDVEExprNodeBoolean>(nullptr, doAND, Cmp(doEQ, FieldNode(u"Qty"), std::move(p)),
                                                    Cmp(doEQ, FieldNode(u"Qty"), std::move(q)), nullptr, true, false);
  std::vector<TDVEExprNode*> found;
  // Nodes are appended in tree order, left operand first. The vector only borrows them; the tree
  // remains their owner.
  tree->ExtractAllParameterNodes(found);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0], first);
  EXPECT_EQ(found[1], second);
  // Both names have the same checksum, so only the stored name can tell the two parameters apart.
  EXPECT_EQ(first->ParamCRC(), second->ParamCRC());
  auto copy = tree->MakeCopy(nullptr);
  // Cleared so that the first entry is a node of the copy and not one left from the original tree.
  found.clear();
  copy->ExtractAllParameterNodes(found);
  EXPECT_EQ(found[0]->ParamName(), u"DEFERRED");
}

// A null node is described as well, and a field shows its qualifier even though binding to a
// cursor ignores it.
TEST_F(ExprNodes, DescriptionsNameClassAndContent) {
  auto field = FieldNode(u"Qty", u"t");
  auto sum = std::make_unique<TDVEExprNodeArithmetic>(nullptr, doADD, Int(1), Int(2), nullptr, true, false);
  EXPECT_EQ(DescribeExprNode(nullptr), u"nil");
  EXPECT_EQ(DescribeExprNode(field.get()), u"TDVEExprNodeField(t.Qty)");
  EXPECT_EQ(DescribeExprNode(Int(7).get()), u"TDVEExprNodeConst(7)");
  EXPECT_EQ(DescribeExprNode(sum.get()), u"TDVEExprNodeArithmetic(+,2)");
}

// An operator with integer columns and one current row.
class FakeAO final : public TDVEAO {
 public:
  // Appends the position of each matching column and returns how many there were: 0 means unknown,
  // 1 resolved, more than one ambiguous. With the names A, B, B the name B gives 2. The qualifier
  // is ignored.
  int32_t FieldExists(const std::u16string& fieldName, const std::u16string&, bool, TDVEIntegerArray* matches, bool,
                      TDVEQualifierMatch) override {
    int32_t count = 0;
    for (int32_t i = 0; i < static_cast<int32_t>(Names.size()); ++i)
      if (DVESameNameText(Names[i], fieldName)) {
        matches->Append(i);
        ++count;
      }
    return count;
  }
  void GetFieldValue(TDVEVariant& value, int32_t fieldNo, bool, bool) override {
    // Gives the variant the integer type first, whatever it held before.
    value.Clear(bftSignedInt32);
    value.SetAsInteger(Row[static_cast<size_t>(fieldNo)]);
  }
  // Type, size and precision are the same for each column, so the field number does not matter
  // here.
  TDVEAdvancedFieldType GetFieldType(int32_t) override { return aftInteger; }
  int32_t GetFieldSize(int32_t) override { return 0; }
  int32_t GetFieldPrecision(int32_t) override { return 0; }

  // Names and Row run in parallel: entry i of one belongs to entry i of the other, and a field
  // number indexes Row without a range check.
  std::vector<std::u16string> Names;
  std::vector<int32_t> Row;
};

TEST_F(ExprNodes, OuterFieldsBecomeConstantsTheCallerSets) {
  FakeAO ao;
  ao.Names = {u"A", u"B", u"B"};
  ao.Row = {7, 1, 2};
  // Creates fields bound to nothing, so that their names are first resolved against the operator.
  auto field = [](const char16_t* name) { return std::make_unique<TDVEExprNodeField>(nullptr, nullptr, name, u""); };
  // A = Outer AND Other < B (B is ambiguous in the operator, Outer and Other unknown).
  auto tree = std::make_unique<TDVEExprNodeBoolean>(nullptr, doAND, Cmp(doEQ, field(u"A"), field(u"Outer")),
                                                    Cmp(doLT, field(u"Other"), Int(3)), nullptr, true, false);
  TDVEExternalFieldNodes outer;
  // Takes out the fields the operator does not know and puts a constant in the place of each.
  // FieldNodes[i] and ConstNodes[i] belong together, in tree order.
  EXPECT_TRUE(tree->ExtractAllExternalFieldNodes(outer, &ao));
  ASSERT_EQ(outer.FieldNodes.size(), 2u);
  EXPECT_EQ(static_cast<TDVEExprNodeField&>(*outer.FieldNodes[0]).FieldName(), u"Outer");
  EXPECT_EQ(static_cast<TDVEExprNodeField&>(*outer.FieldNodes[1]).FieldName(), u"Other");
  EXPECT_EQ(outer.Pending, nullptr);
  // Comes after the extraction, because binding fails on a name the operator cannot resolve and
  // Outer would still be in the tree.
  tree->AssignAO(&ao);
  // The constants stay linked to the tree, so setting them is enough. A is 7 and the second
  // comparison is Other < 3: with 7 and 2 both hold, and with 8 the first fails.
  outer.ConstNodes[0]->Value->SetAsInteger(7);
  outer.ConstNodes[1]->Value->SetAsInteger(2);
  EXPECT_TRUE(tree->GetBooleanValue());
  outer.ConstNodes[0]->Value->SetAsInteger(8);
  EXPECT_FALSE(tree->GetBooleanValue());
  // Resolved in the operator: nothing to take out.
  TDVEExternalFieldNodes none;
  EXPECT_FALSE(Cmp(doEQ, field(u"A"), Int(1))->ExtractAllExternalFieldNodes(none, &ao));
  // Two matches count as a failure just like none. The dot in the message follows the empty
  // qualifier.
  EXPECT_DVE_ERROR(field(u"B")->AssignAO(&ao), 30197, "Field '.B' not found - Native error: 30197");
}

TEST_F(ExprNodes, FindsTheEqualityOfAField) {
  auto tree = std::make_unique<TDVEExprNodeBoolean>(nullptr, doAND, Cmp(doGT, FieldNode(u"Qty"), Int(1)),
                                                    Cmp(doEQ, Int(5), FieldNode(u"Qty")), nullptr, true, false);
  // Filled by the search: the field always goes to the first and the other operand to the second,
  // even for 5 = Qty where the field stands on the right.
  TDVEExprNode* node1 = nullptr;
  TDVEExprNode* node2 = nullptr;
  TDVEExprNode* found =
      tree->FindComaprisonEQWithField(static_cast<TDVEExprNodeField&>(*FieldNode(u"qty")).FieldNameCRC(), node1, node2);
  EXPECT_EQ(found, tree->Child(1));
  EXPECT_TRUE(dynamic_cast<TDVEExprNodeField*>(node1));
  EXPECT_EQ(node2->Value->AsInteger(), 5);
}

}  // namespace
}  // namespace dve
