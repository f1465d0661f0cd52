// Schema definitions: sequences, the owning lists, field layouts and
// constraint lists.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/foundation/DVEBaseConstraintDefs.h"
#include "engine/foundation/DVEBaseFieldDefs.h"
#include "engine/foundation/DVEBaseMetaDefs.h"
#include "engine/foundation/DVEVariant.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "platform/rtl/Exceptions.h"

namespace dve {
namespace {

// A new sequence starts from a last value of 0 with a step of 1, so the first number it hands out
// is 1.
TEST(SequenceDef, NewSequenceCountsUpAndCyclesAfterItsMaximum) {
  TDVESequenceDef s;
  EXPECT_EQ(s.ObjectID, -1);
  EXPECT_EQ(s.GetNextVal(), 1);
  EXPECT_EQ(s.GetNextVal(), 2);
  s.LastValue = 4294967294;
  EXPECT_EQ(s.GetNextVal(), 4294967295);
  // After the maximum 4294967295 the sequence returns its minimum, 0, and not the 1 that a new
  // sequence starts with.
  EXPECT_EQ(s.GetNextVal(), 0);
}

TEST(SequenceDef, NonCycledSequenceOverflowsAndStaysOverflowed) {
  TDVESequenceDef s;
  s.SetName(u"S1");
  s.Cycled = false;
  // The next step gives 4294967296, one above the maximum, and without cycling that is an error.
  s.LastValue = 4294967295;
  EXPECT_DVE_ERROR(s.GetNextVal(), 30009, "Sequence 'S1' overflow - Native error: 30009");
  EXPECT_EQ(s.LastValue, 4294967296);  // the advanced value stays
  // The stored value is already past the maximum, so another call goes further over it and fails
  // in the same way.
  EXPECT_DVE_ERROR(s.GetNextVal(), 30009);
}

TEST(SequenceDef, AnOverflowingAdditionIsAnError) {
  TDVESequenceDef s;
  s.LastValue = INT64_MAX;
  // The maximum is raised as well, so that the addition itself leaves the 64-bit range. With the
  // default maximum the sequence would have a limit to cycle at; here there is no representable
  // sum to compare, and the error comes from the arithmetic.
  s.MaxValue = INT64_MAX;
  EXPECT_THROW(s.GetNextVal(), platform::EIntOverflow);
}

TEST(MetaObjectDefs, LooksUpByCaseInsensitiveChecksumFromTheFirstItem) {
  TDVESequenceDefs defs;
  defs.AddCreated()->SetName(u"Alpha");
  defs.AddCreated()->SetName(u"beta");
  // Both definitions get the same object id on purpose: the look-up below returns position 0, the
  // first match.
  defs.GetDef(0)->ObjectID = 7;
  defs.GetDef(1)->ObjectID = 7;
  EXPECT_EQ(defs.GetDefNumberByName(u"BETA"), 1);
  EXPECT_EQ(defs.GetDefNumberByName(u"gamma"), -1);
  EXPECT_EQ(defs.GetDefByName(u"ALPHA"), defs.GetDef(0));
  EXPECT_EQ(defs.GetDefNumberByObjectId(7), 0);
  EXPECT_EQ(defs.GetDefByObjectId(8), nullptr);
}

// The base list does not know which class of definition to create. A derived list has to supply
// that, and the error names the class that did not.
TEST(MetaObjectDefs, TheBaseListCannotCreateItems) {
  TDVEMetaObjectDefs defs;
  EXPECT_DVE_ERROR(defs.InternalAddCreated(), 30339,
                   "The method 'InternalAddCreated' not overrided in class 'TDVEMetaObjectDefs' - Native error: 30339");
}

TEST(MetaObjectDefs, PlacingItemsMovesOwnership) {
  TDVESequenceDefs defs;
  for (const char16_t* n : {u"a", u"b", u"c"}) {
    auto d = std::make_unique<TDVESequenceDef>();
    d->SetName(n);
    defs.Add(std::move(d));
  }
  // The order a, b, c becomes b, c, a. Deleting the first then leaves c, a, so index 2 is out of
  // range afterwards.
  defs.Move(0, 2);
  EXPECT_EQ(defs.GetDef(2)->Name(), u"a");
  defs.Delete(0);
  EXPECT_EQ(defs.GetDef(0)->Name(), u"c");
  EXPECT_THROW(defs.GetDef(2), platform::ERangeError);
  // A list holds definitions of its own class only.
  EXPECT_THROW(defs.Add(std::make_unique<TDVEFieldDef>()), platform::EInvalidCast);
  defs.Clear();
  EXPECT_EQ(defs.GetCount(), 0);
}

TEST(MetaObjectDefs, CopyingAListWithTwoNamesInOneCaseFails) {
  TDVEFieldDefs source;
  source.AddCreated()->SetName(u"Name");
  // Adding and renaming do not look for duplicates; the clash is found only when the list is
  // copied, and the error names the second of the two.
  source.AddCreated()->SetName(u"NAME");
  TDVEFieldDefs copy;
  EXPECT_DVE_ERROR(copy.Assign(source), 10424, "Duplicate field name NAME - Native error: 10424");
}

// A field list of the given types, laid out.
void AddField(TDVEFieldDefs& defs, const char16_t* name, TDVEAdvancedFieldType type, int32_t size = 0) {
  // The list owns the new definition and the pointer is only borrowed. The size matters for text
  // and byte types; fixed-width types ignore it, hence the default of 0.
  TDVEFieldDef* f = defs.AddCreated();
  f->SetName(name);
  f->SetFieldDefDataType(type, size);
}

TEST(FieldDefs, NineFieldsGiveATwoByteBitmapAndBothLayoutsStartAfterIt) {
  TDVEFieldDefs defs;
  AddField(defs, u"V", aftString, 10);
  for (int i = 0; i < 7; ++i) AddField(defs, u"I", aftInteger);
  AddField(defs, u"B", aftBlob);
  // Offsets follow from the types and the number of fields together, so they are computed once the
  // list is complete and are read only after this call.
  defs.RecalcFieldOffsets();
  // One bit per field: nine fields need 9 bits, which takes two bytes, and the first field starts
  // right behind them.
  EXPECT_EQ(defs.NullBitmapSize(), 2);
  const TDVEFieldDef& v = *defs.GetDef(0);
  EXPECT_EQ(v.MemoryOffset, 2);
  EXPECT_EQ(v.DiskOffset, 2);
  EXPECT_EQ(v.MemoryDataSize, 11);  // the characters and a terminator
  EXPECT_EQ(v.DiskDataSize, 6);     // the item reference
  // 2 bitmap bytes and 11 bytes of text put the next field at 13 in memory. On disk the text takes
  // only its 6-byte reference, so the same field starts at 8.
  EXPECT_EQ(defs.GetDef(1)->MemoryOffset, 13);
  EXPECT_EQ(defs.GetDef(1)->DiskOffset, 8);
  const TDVEFieldDef& b = *defs.GetDef(8);
  EXPECT_EQ(b.MemoryDataSize, 8);
  EXPECT_EQ(b.DiskDataSize, 6);
  // Two bitmap bytes, 11 for the text, seven integers of 4 and 8 for the BLOB slot add up to 49
  // bytes.
  EXPECT_EQ(defs.GetMemoryRecordBufferSize(), 2 + 11 + 7 * 4 + 8);
  EXPECT_TRUE(defs.VarcharOrBLOBFieldsExists);
  EXPECT_FALSE(defs.AutoIncFieldsExists);
  EXPECT_FALSE(defs.DefaultValuesExists);
}

TEST(FieldDefs, ANewFieldDefinitionHasTheDocumentedDefaults) {
  TDVEFieldDef f;
  EXPECT_EQ(f.ObjectID, -1);
  EXPECT_EQ(f.SequenceDefObjectId, -1);
  EXPECT_TRUE(f.DefaultValue->IsNull());
  EXPECT_EQ(f.BLOBBlockSize, 102400);
  EXPECT_EQ(f.AutoincMaxValue, INT64_MAX);
  EXPECT_FALSE(f.AutoincCycled);
}

TEST(FieldDefs, TypesWithoutCounterpartAreRefused) {
  TDVEFieldDef f;
  // The two enumerations take separate paths: an unknown advanced type raises 30007, an unknown
  // base type 30008.
  EXPECT_DVE_ERROR(f.SetFieldDefDataType(aftUnknown, 0), 30007, "Unsuported data type 'Unknown' - Native error: 30007");
  EXPECT_DVE_ERROR(f.SetFieldDefDataType(bftUnknown, 0), 30008);
  // A type with a counterpart but no size.
  EXPECT_DVE_ERROR(f.SetFieldDefDataType(bftBFile, 0), 30008);
}

TEST(FieldDefs, TextAndByteSizesOutsideTheirRangeAreRefused) {
  TDVEFieldDef f;
  f.SetName(u"Title");
  EXPECT_DVE_ERROR(f.SetFieldDefDataType(bftChar, -1), 10190, "Invalid size -1 of field 'Title' - Native error: 10190");
  // One byte above the limit is refused, while the limit itself is accepted below, so the upper
  // bound is inclusive.
  EXPECT_DVE_ERROR(f.SetFieldDefDataType(bftBytes, kDVEMaxFieldSize + 1), 10190);
  f.SetFieldDefDataType(bftWideChar, kDVEMaxFieldSize);
  EXPECT_GT(f.MemoryDataSize, 0);             // the widest wide text still fits
  f.SetFieldDefDataType(bftSignedInt32, -1);  // a fixed width ignores the size
  EXPECT_EQ(f.MemoryDataSize, 4);
}

TEST(FieldDefs, DefaultValuesFillTheirFieldsAndClearTheirBits) {
  TDVEFieldDefs defs;
  AddField(defs, u"A", aftInteger);
  AddField(defs, u"S", aftString, 3);
  AddField(defs, u"B", aftBlob);
  defs.GetDef(0)->DefaultValue->SetAsInteger(0x01020304);
  defs.GetDef(1)->DefaultValue->SetAsString("abcdef");  // longer than the field
  defs.GetDef(2)->DefaultValue->SetAsString("blob");    // never copied into a slot
  // The defaults were set directly on the definitions, after the fields had been added, so the
  // flag and the offsets are checked only after this pass over the list.
  defs.RecalcFieldOffsets();
  ASSERT_TRUE(defs.DefaultValuesExists);
  // The record has 17 bytes: 1 for the bitmap, 4 for A, 4 for S and 8 for the BLOB slot. The
  // filler 0xEE makes each byte that was not written recognisable.
  std::vector<uint8_t> rec(static_cast<size_t>(defs.GetMemoryRecordBufferSize()), 0xEE);
  // Every field starts as NULL, since a set bit means NULL. Applying the defaults clears bits 0
  // and 1, which turns 0xFF into 0xFC.
  rec[0] = 0xFF;
  defs.ApplyDefaultValuesToRecordBuffer(rec.data());
  EXPECT_EQ(rec[0], 0xFC);  // fields 0 and 1 hold values, the BLOB stays NULL
  EXPECT_EQ(std::vector<uint8_t>(rec.begin() + 1, rec.begin() + 5), (std::vector<uint8_t>{4, 3, 2, 1}));
  // S holds three characters and a terminator from offset 5 on, so "abcdef" is cut to "abc" and
  // the terminator stays inside the slot.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec.data() + 5), 4), std::string("abc\0", 4));
  EXPECT_EQ(rec[9], 0xEE);  // the slot is untouched
}

TEST(FieldDefs, ADefaultOfAnotherTypeGoesInAsTheFieldsOwnType) {
  TDVEFieldDefs defs;
  AddField(defs, u"S", aftString, 10);
  AddField(defs, u"N", aftInteger);
  // The defaults are wide text for a narrow text field and digits for an integer field, so both
  // have to be converted on their way into the record.
  defs.GetDef(0)->DefaultValue->SetAsWideString(u"It's");
  defs.GetDef(1)->DefaultValue->SetAsString("42");
  defs.RecalcFieldOffsets();
  std::vector<uint8_t> rec(static_cast<size_t>(defs.GetMemoryRecordBufferSize()), 0xEE);
  defs.ApplyDefaultValuesToRecordBuffer(rec.data());
  const TDVEFieldDef& s = *defs.GetDef(0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec.data() + s.MemoryOffset)), "It's");
  int32_t n = 0;
  // N lies at offset 12, behind 1 bitmap byte and 11 bytes for S. Copying the bytes out avoids
  // reading the byte buffer through an integer pointer.
  std::memcpy(&n, rec.data() + defs.GetDef(1)->MemoryOffset, sizeof n);
  EXPECT_EQ(n, 42);
  EXPECT_EQ(defs.GetDef(0)->DefaultValue->DataType(), bftWideVarchar) << "the definition keeps its value";
}

TEST(ConstraintDefs, TheAddOperationsKeepTheForeignKeyFlags) {
  TDVEConstraintDefs defs;
  defs.AddNotNull()->SetName(u"NN");
  // A not-null constraint gets its position as object id at once, while the foreign key below
  // keeps -1 until someone assigns an id.
  EXPECT_EQ(defs.GetDef(0)->ObjectID, 0);
  TDVEConstraintDefForeignKey* fk = defs.AddFK();
  fk->SetName(u"FK");
  EXPECT_EQ(fk->ObjectID, -1);
  TDVEConstraintDefForeignKeyAction* action = defs.AddFKAction();
  action->SetName(u"ACT");
  // The kinds of action are set after the definition has joined the list. No action does not count
  // as a delete action, so only the update query answers true.
  action->DeleteAction = cfkaNoAction;
  action->UpdateAction = cfkaCascade;
  EXPECT_TRUE(defs.ForeignKeysExists);
  EXPECT_TRUE(defs.ForeignKeysActionsExists);
  EXPECT_TRUE(defs.ForeignKeysActionsUpdateExists());
  EXPECT_FALSE(defs.ForeignKeysActionsDeleteExists());

  TDVEConstraintDefs copy;
  copy.Assign(defs);
  EXPECT_TRUE(copy.ForeignKeysExists && copy.ForeignKeysActionsExists);
  EXPECT_EQ(copy.GetDef(1)->ConstraintType(), ctFK);

  TDVEConstraintDefs extracted;
  // Foreign keys and their actions both leave the source, which keeps just the not-null
  // constraint, but only the foreign key arrives in the target. The copy made above is not
  // affected.
  defs.ExtractForeignKeys(&extracted);
  EXPECT_EQ(defs.GetCount(), 1);
  EXPECT_FALSE(defs.ForeignKeysExists || defs.ForeignKeysActionsExists);
  ASSERT_EQ(extracted.GetCount(), 1);  // the foreign key, not the action
  EXPECT_EQ(extracted.GetDef(0)->Name(), u"FK");

  // Position 1 is the foreign key. Removing it clears only its own flag, because the action is
  // still in the list.
  copy.Delete(1);
  EXPECT_FALSE(copy.ForeignKeysExists);
  EXPECT_TRUE(copy.ForeignKeysActionsExists);
}

// A constraint of a kind the engine has no class for.
class UnknownConstraint : public TDVEConstraintDef {
 public:
  // The base class takes the kind as a constructor argument, which lets the test pass a value that
  // matches none of the named kinds.
  UnknownConstraint() : TDVEConstraintDef(static_cast<TDVEConstraintType>(9)) {}
};

TEST(ConstraintDefs, CopyingAnUnknownKindFails) {
  TDVEConstraintDefs defs;
  defs.Add(std::make_unique<UnknownConstraint>());
  TDVEConstraintDefs copy;
  // Copying has to create an object of the right class for each kind, so a kind it cannot map
  // stops the copy with an error.
  EXPECT_DVE_ERROR(copy.Assign(defs), 30035, "Not implemented yet - Native error: 30035");
}

TEST(ConstraintDefs, CheckValuesAreCopiedNotShared) {
  TDVEConstraintDefCheck a;
  a.MinValue->SetAsInteger(5);
  TDVEConstraintDefCheck b;
  b.Assign(a);
  // The source changes after the copy. If both shared one value object, the copy would now show 6.
  a.MinValue->SetAsInteger(6);
  EXPECT_EQ(b.MinValue->AsInteger(), 5);
}

}  // namespace
}  // namespace dve
