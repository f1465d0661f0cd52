// The byte-exact stream forms of the schema definitions, and their reads.
#include <gtest/gtest.h>

#include <vector>

#include "engine/foundation/DVEBaseConstraintDefs.h"
#include "engine/foundation/DVEBaseFieldDefs.h"
#include "engine/foundation/DVEBaseMetaDefs.h"
#include "engine/foundation/DVEStreams.h"
#include "engine/foundation/DVEVariant.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"

namespace dve {
namespace {

using Bytes = std::vector<uint8_t>;

// Lets an expected stream be written as one group of bytes per stored value, so a mismatch can be
// traced to a field.
Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Writes one definition to a fresh memory stream and returns its bytes. The stream has to be
// rewound between writing and reading because both use the same position.
template <class T>
Bytes Saved(const T& item) {
  TDVEMemoryStream s;
  item.SaveToStream(s);
  Bytes b(static_cast<size_t>(s.Size()));
  s.SetPosition(0);
  s.Read(b.data(), static_cast<int32_t>(b.size()));
  return b;
}

// Does the same for a list, but takes it by non-const reference.
template <class T>
Bytes SavedList(T& list) {
  TDVEMemoryStream s;
  list.SaveToStream(s);
  Bytes b(static_cast<size_t>(s.Size()));
  s.SetPosition(0);
  s.Read(b.data(), static_cast<int32_t>(b.size()));
  return b;
}

// Loads any target with a LoadFromStream method. The rewind is needed as writing leaves the
// position at the end, and errors raised by the load pass through to the caller, where the tests
// check them.
void LoadFrom(const Bytes& bytes, auto& target) {
  TDVEMemoryStream s;
  s.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  s.SetPosition(0);
  target.LoadFromStream(s);
}

// The stored form of the name S1: a length of 4 in bytes, then two UTF-16 characters with the low
// byte first.
const Bytes kNameS1 = {4, 0, 0, 0, 'S', 0, '1', 0};

TEST(SchemaStreams, SequenceDefinition) {
  TDVESequenceDef s;
  s.SetName(u"S1");
  s.ObjectID = 5;
  // Eight different bytes make the byte order visible: the value is stored from 08 up to 01.
  s.LastValue = 0x0102030405060708;
  const Bytes expected = Concat({kNameS1,
                                 {5, 0, 0, 0},
                                 {11},                                  // bftUnsignedInt32
                                 {0, 0, 0, 0, 0, 0, 0, 0},              // MinValue
                                 {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0},  // MaxValue
                                 {8, 7, 6, 5, 4, 3, 2, 1},              // LastValue
                                 {1, 0, 0, 0, 0, 0, 0, 0},              // Increment
                                 {1}});                                 // Cycled is written as 1
  EXPECT_EQ(Saved(s), expected);
  TDVESequenceDef back;
  LoadFrom(expected, back);
  EXPECT_EQ(back.Name(), u"S1");
  // The expected bytes hold no checksum, so the loaded sequence must have computed it from its
  // name.
  EXPECT_EQ(back.NameCRC(), s.NameCRC());
  EXPECT_EQ(back.LastValue, s.LastValue);
  EXPECT_TRUE(back.Cycled);
}

// Saves the same text field under a given engine version, so the results can differ only through
// that version.
Bytes VarcharField(double engineVersion) {
  TDVEFieldDef f;
  f.SetName(u"S1");
  f.ObjectID = 5;
  f.SetFieldDefDataType(aftString, 10);
  f.EngineVersion = engineVersion;
  return Saved(f);
}

TEST(SchemaStreams, VarcharCompressionSettingsDependOnTheFormatVersion) {
  const Bytes head = Concat({kNameS1, {5, 0, 0, 0}, {3, 2}, {10, 0, 0, 0}});
  const Bytes nullVarchar = {0, 0xFF};  // a new field's NULL default has no type
  // At 2.0 the default value follows directly after the size 10, without compression settings; at
  // 2.099 they are six bytes in between.
  EXPECT_EQ(VarcharField(2.0), Concat({head, nullVarchar}));
  // Algorithm, mode and the default block size 102400.
  EXPECT_EQ(VarcharField(2.099), Concat({head, {0, 0, 0x00, 0x90, 0x01, 0x00}, nullVarchar}));
}

TEST(SchemaStreams, BLOBFieldAlwaysHasItsCompressionSettings) {
  TDVEFieldDef f;
  f.SetName(u"S1");
  f.SetFieldDefDataType(aftBlob, 0);
  f.BLOBCompressionAlgorithm = acaZLIB;
  f.BLOBCompressionMode = 6;
  f.BLOBBlockSize = 4096;
  // Lower than the version at which a text field still omits the settings, to show that a BLOB
  // writes them regardless.
  f.EngineVersion = 1.0;
  const Bytes expected =
      Concat({kNameS1, {0xFF, 0xFF, 0xFF, 0xFF}, {18, 31}, {0, 0, 0, 0}, {1, 6, 0, 0x10, 0, 0}, {0, 0xFF}});
  EXPECT_EQ(Saved(f), expected);
  TDVEFieldDef back;
  back.EngineVersion = 1.0;
  LoadFrom(expected, back);
  EXPECT_EQ(back.BLOBCompressionAlgorithm, acaZLIB);
  EXPECT_EQ(back.BLOBBlockSize, 4096);
  EXPECT_EQ(back.MemoryDataSize, 8);  // sizes are recomputed
  EXPECT_EQ(back.DiskDataSize, 6);
}

TEST(SchemaStreams, AutoIncrementFieldStoresItsRuleAndNoDefault) {
  TDVEFieldDef f;
  f.SetName(u"S1");
  f.ObjectID = 5;
  f.SetFieldDefDataType(aftAutoInc, 0);
  f.SequenceDefObjectId = 9;
  f.AutoincCycled = true;
  // The stream of this field type ends with the cycle flag and has no place for a default value.
  f.DefaultValue->SetAsInteger(3);  // never written
  // The first type byte, 7, is the one a stored 32-bit integer carries too. The rule begins with
  // sequence id 9 and closes with the largest 64-bit value as maximum and the cycle flag, written
  // as 0xFF here, while a sequence definition writes its flag as 1.
  const Bytes expected = Concat({kNameS1,
                                 {5, 0, 0, 0},
                                 {7, 12},
                                 {0, 0, 0, 0},
                                 {9, 0, 0, 0},
                                 {1, 0, 0, 0, 0, 0, 0, 0},
                                 {0, 0, 0, 0, 0, 0, 0, 0},
                                 {0, 0, 0, 0, 0, 0, 0, 0},
                                 {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F},
                                 {0xFF}});
  EXPECT_EQ(Saved(f), expected);
  TDVEFieldDef back;
  // Given a value beforehand, so the check below shows that loading resets the default to NULL
  // instead of leaving the old one.
  back.DefaultValue->SetAsInteger(4);
  LoadFrom(expected, back);
  EXPECT_TRUE(back.DefaultValue->IsNull());
  EXPECT_EQ(back.SequenceDefObjectId, 9);
  EXPECT_TRUE(back.AutoincCycled);
}

TEST(SchemaStreams, FieldListRoundTripKeepsDefaultsAndLayoutInputs) {
  TDVEFieldDefs defs;
  // Set on the list before its fields are created and saved, because the form of text fields
  // depends on the version.
  defs.EngineVersion = 2.0;
  TDVEFieldDef* a = defs.AddCreated();
  a->SetName(u"A");
  a->SetFieldDefDataType(aftInteger, 0);
  a->DefaultValue->SetAsInteger(42);
  TDVEFieldDef* b = defs.AddCreated();
  b->SetName(u"B");
  b->SetFieldDefDataType(aftString, 20);
  const Bytes bytes = SavedList(defs);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{2, 0, 0, 0}));

  TDVEFieldDefs back;
  // The stream starts with the item count and names no version, so the reader has to be given the
  // same one as the writer before it loads.
  back.EngineVersion = 2.0;
  LoadFrom(bytes, back);
  ASSERT_EQ(back.GetCount(), 2);
  EXPECT_EQ(back.LoadedItemCount, 2);
  EXPECT_EQ(back.GetDef(0)->DefaultValue->AsInteger(), 42);
  EXPECT_EQ(back.GetDef(1)->FieldSize, 20);
  // A second save that gives the same bytes shows that types, sizes and defaults all survived the
  // load.
  EXPECT_EQ(SavedList(back), bytes);
}

TEST(SchemaStreams, ATruncatedStreamRaisesTheItemsCodeAndKeepsWhatWasRead) {
  TDVEFieldDefs defs;
  for (const char16_t* n : {u"A", u"B"}) {
    TDVEFieldDef* f = defs.AddCreated();
    f->SetName(n);
    f->SetFieldDefDataType(aftInteger, 0);
  }
  Bytes bytes = SavedList(defs);
  // The second field ends with 4 bytes of size and 2 of NULL default. Cutting 3 leaves 3 bytes of
  // the size, so the failure falls inside the field itself.
  bytes.erase(bytes.end() - 3, bytes.end());  // the second field's NULL default and a byte of its size
  TDVEFieldDefs back;
  EXPECT_DVE_ERROR(LoadFrom(bytes, back), 10189);
  // Only the completely read field is counted. A definition that fails while it is being read does
  // not stay in the list.
  EXPECT_EQ(back.GetCount(), 1);
  // A cut inside the first item's name.
  TDVEFieldDefs again;
  // Nine bytes are the count, the name length and half of the letter A, so the name read fails,
  // and with a different code from the cut above.
  EXPECT_DVE_ERROR(LoadFrom(Bytes(bytes.begin(), bytes.begin() + 9), again), 10166);
}

TEST(SchemaStreams, ConstraintListWritesTypeBytesAndRejectsUnknownOnes) {
  TDVEConstraintDefs defs;
  TDVEConstraintDefNotNull* nn = defs.AddNotNull();
  nn->SetName(u"S1");
  nn->ColumnName = u"C";
  nn->ColumnObjectID = 3;
  TDVEConstraintDefPrimary* pk = defs.AddPK();
  pk->SetName(u"S1");
  pk->IndexName = u"I";
  pk->IndexObjectID = 4;
  pk->Columns.push_back({u"C", 3});
  TDVEConstraintDefForeignKey* fk = defs.AddFK();
  fk->SetName(u"S1");
  fk->ReferencedTableName = u"T";
  fk->DeleteAction = cfkaCascade;
  fk->MatchType = cfkmtFull;
  const Bytes text_C = {2, 0, 0, 0, 'C', 0};
  // Each item is a type byte followed by its own form: 3 for not null, 0 for the primary key and 1
  // for the foreign key. The not-null constraint carries object id 0 from the list, the other two
  // the unassigned -1. The foreign key's bytes 1, 0, 1 are its delete action, update action and
  // match type.
  const Bytes expected = Concat({{3, 0, 0, 0},
                                 {3},
                                 kNameS1,
                                 {0, 0, 0, 0},
                                 {3, 0, 0, 0},
                                 text_C,
                                 {0},
                                 kNameS1,
                                 {0xFF, 0xFF, 0xFF, 0xFF},
                                 {4, 0, 0, 0},
                                 {2, 0, 0, 0, 'I', 0},
                                 {1, 0, 0, 0},
                                 {3, 0, 0, 0},
                                 text_C,
                                 {1},
                                 kNameS1,
                                 {0xFF, 0xFF, 0xFF, 0xFF},
                                 {2, 0, 0, 0, 'T', 0},
                                 {0, 0, 0, 0},
                                 {0, 0, 0, 0},
                                 {0, 0, 0, 0},
                                 {1, 0, 1},
                                 {0, 0, 0, 0}});
  EXPECT_EQ(SavedList(defs), expected);

  TDVEConstraintDefs back;
  LoadFrom(expected, back);
  ASSERT_EQ(back.GetCount(), 3);
  // No flag is written to the stream; the list sets this one again from the kinds of constraint it
  // loads.
  EXPECT_TRUE(back.ForeignKeysExists);
  // The cast is unchecked and relies on the order above, in which the primary key is the second
  // item.
  EXPECT_EQ(static_cast<TDVEConstraintDefPrimary*>(back.GetDef(1))->Columns[0].ColumnObjectID, 3);
  EXPECT_EQ(SavedList(back), expected);

  Bytes bad = expected;
  // The first four bytes are the count, so index 4 is the type byte of the first constraint.
  bad[4] = 9;  // the first type byte
  TDVEConstraintDefs rejected;
  EXPECT_DVE_ERROR(LoadFrom(bad, rejected), 30316, "Unknown Constraint Type: '9' - Native error: 30316");
}

// The three kinds the list above leaves out: a check range with its two
// typed values, a unique key and a foreign-key action.
TEST(SchemaStreams, CheckUniqueAndActionDefinitions) {
  TDVEConstraintDefs defs;
  TDVEConstraintDefCheck* check = defs.AddCheck();
  check->SetName(u"S1");
  check->ColumnName = u"C";
  check->ColumnObjectID = 7;
  // One limit with a value and one without cover both forms of a typed value within a single
  // constraint.
  check->MinValue->SetAsInteger(1);  // MaxValue stays NULL
  TDVEConstraintDefUnique* unique = defs.AddUnique();
  unique->SetName(u"S1");
  unique->IndexName = u"U";
  unique->IndexObjectID = 8;
  unique->Columns.push_back({u"C", 7});
  TDVEConstraintDefForeignKeyAction* action = defs.AddFKAction();
  action->SetName(u"S1");
  action->ReferencedTableName = u"R";
  action->ReferencedTableObjectID = 2;
  action->ReferencedFKName = u"F";
  action->ReferencedFKObjectID = 3;
  // Delete action, update action and match type get the values 2, 1 and 2, so swapping the first
  // two would change the bytes.
  action->DeleteAction = cfkaSetNull;
  action->UpdateAction = cfkaCascade;
  action->MatchType = cfkmtPartial;
  action->Columns.push_back({u"C", 7});
  const Bytes text_C = {2, 0, 0, 0, 'C', 0};
  const Bytes none = {0xFF, 0xFF, 0xFF, 0xFF};
  // The type bytes are 4 for the check, 2 for the unique key and 5 for the action. The check gets
  // object id 0 from the list, while the unique key and the action are written with -1. A NULL
  // limit takes two bytes, whereas the integer 1 takes ten: type, null flag, length and data.
  const Bytes expected = Concat({{3, 0, 0, 0},
                                 {4},
                                 kNameS1,
                                 {0, 0, 0, 0},
                                 {7, 0, 0, 0},
                                 text_C,
                                 {7, 0, 4, 0, 0, 0, 1, 0, 0, 0},  // MinValue: a 32-bit integer
                                 {0, 0xFF},                       // MaxValue: NULL
                                 {2},
                                 kNameS1,
                                 none,
                                 {8, 0, 0, 0},
                                 {2, 0, 0, 0, 'U', 0},
                                 {1, 0, 0, 0},
                                 {7, 0, 0, 0},
                                 text_C,
                                 {5},
                                 kNameS1,
                                 none,
                                 {2, 0, 0, 0, 'R', 0},
                                 {2, 0, 0, 0},
                                 {2, 0, 0, 0, 'F', 0},
                                 {3, 0, 0, 0},
                                 {2, 1, 2},
                                 {1, 0, 0, 0},
                                 {7, 0, 0, 0},
                                 text_C});
  EXPECT_EQ(SavedList(defs), expected);

  TDVEConstraintDefs back;
  LoadFrom(expected, back);
  ASSERT_EQ(back.GetCount(), 3);
  // An action alone does not count as a foreign key, so the two flags have to be restored
  // separately.
  EXPECT_FALSE(back.ForeignKeysExists);
  EXPECT_TRUE(back.ForeignKeysActionsExists);
  // This query looks at the loaded action itself: setting to NULL on delete counts as a delete
  // action.
  EXPECT_TRUE(back.ForeignKeysActionsDeleteExists());
  const auto* checkBack = static_cast<TDVEConstraintDefCheck*>(back.GetDef(0));
  EXPECT_EQ(checkBack->MinValue->AsInteger(), 1);
  EXPECT_TRUE(checkBack->MaxValue->IsNull());
  // As with the check above, the cast depends on the item order: the action was added last and is
  // at position 2.
  const auto* actionBack = static_cast<TDVEConstraintDefForeignKeyAction*>(back.GetDef(2));
  EXPECT_EQ(actionBack->ReferencedFKObjectID, 3);
  EXPECT_EQ(actionBack->MatchType, cfkmtPartial);
  EXPECT_EQ(SavedList(back), expected);
}

TEST(SchemaStreams, SequenceListStreamsItsCountOnly) {
  TDVESequenceDefs defs;
  defs.AddCreated()->SetName(u"S1");
  // The one sequence in the list has a name, yet only the four count bytes are written. Its
  // contents have to be saved through the definition's own SaveToStream, as in the first test
  // here.
  EXPECT_EQ(SavedList(defs), (Bytes{1, 0, 0, 0}));
}

}  // namespace
}  // namespace dve
