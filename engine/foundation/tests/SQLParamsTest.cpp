/*
 * Checks one SQL parameter and the list that owns such parameters: names and their checksums,
 * look-up, replacement, stream form, copying, hashing and conversion to and from variants.
 * Parameters are created inside a list with AddCreated or handed over with SetValue, then filled
 * through the returned pointer. Look-ups compare a case-insensitive name checksum first and the
 * text after it, while the list hash is built from the values and their positions alone. The
 * stream cases compare exact bytes and then read the same bytes back, so a change to the format
 * shows up in both directions.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/foundation/DVEChecksums.h"
#include "engine/foundation/DVESQLParams.h"
#include "engine/foundation/DVETypesHashArray.h"
#include "platform/rtl/Streams.h"
#include "support/ExpectDVEError.h"
#include "support/VariantTesting.h"

namespace dve {
namespace {

using testing::Saved;
using testing::StreamOf;

TEST(SQLParam, NameAndChecksum) {
  TDVESQLParam p;
  EXPECT_TRUE(p.IsNull());
  EXPECT_EQ(p.DataType(), bftUnknown);
  EXPECT_EQ(p.NameCRC(), 0u);
  p.SetName(u"CustomerID");
  // The stored checksum is that of the upper-cased name: "CustomerID" gives the same value as
  // "CUSTOMERID" taken without folding.
  EXPECT_EQ(p.NameCRC(), DVECalcWideStringCRC(u"CUSTOMERID", false));
  // An empty name brings the checksum back to 0, the value of a parameter that was never named.
  p.SetName(u"");
  EXPECT_EQ(p.NameCRC(), 0u);
}

TEST(SQLParam, AssignNameOnlyWhenAsked) {
  TDVESQLParam source;
  source.SetName(u"A");
  source.SetAsInteger(3);
  TDVESQLParam target;
  target.SetName(u"B");
  // The last argument decides whether the name travels with the value. With false the target keeps
  // B and takes only the 3.
  target.Assign(&source, true, false);
  EXPECT_EQ(target.Name(), u"B");
  EXPECT_EQ(target.AsInteger(), 3);
  target.Assign(&source, true, true);
  EXPECT_EQ(target.Name(), u"A");
  TDVEVariant plain;
  plain.SetAsInteger(4);
  // A plain variant has no name to give, so the target keeps A even though the name is asked for.
  target.Assign(&plain, true, true);
  EXPECT_EQ(target.Name(), u"A");
  EXPECT_EQ(target.AsInteger(), 4);
}

TEST(SQLParams, LookUpByName) {
  TDVESQLParams params;
  params.AddCreated()->SetName(u"First");
  params.AddCreated()->SetName(u"CustomerID");
  EXPECT_EQ(params.GetParamByName(u"customerid"), params.GetValue(1));
  EXPECT_EQ(params.GetParamIndexByName(u"FIRST"), 0);
  EXPECT_EQ(params.GetParamByName(u"missing"), nullptr);
  EXPECT_EQ(params.GetParamIndexByName(u"missing"), -1);
  EXPECT_EQ(params.FindByNameCRC(DVECalcWideStringCRC(u"first", true)), 0);
  // With two parameters the valid indexes are 0 and 1. An index equal to the count raises an
  // error, whereas a failed look-up by name just returns nullptr or -1.
  EXPECT_DVE_ERROR(params.GetValue(2), 11611);
}

TEST(SQLParams, ASharedChecksumIsNotTheSameName) {
  // CTUTKU and DEFERRED share a name checksum.
  TDVESQLParams params;
  params.AddCreated()->SetName(u"CTUTKU");
  params.AddCreated()->SetName(u"DEFERRED");
  // Without equal checksums the look-ups below would prove nothing about the text comparison, so
  // the test stops here if they differ.
  ASSERT_EQ(params.GetValue(0)->NameCRC(), params.GetValue(1)->NameCRC());
  EXPECT_EQ(params.GetParamByName(u"deferred"), params.GetValue(1));
  EXPECT_EQ(params.GetParamIndexByName(u"Ctutku"), 0);
}

TEST(SQLParams, SetValueReplaces) {
  TDVESQLParams params;
  params.AddCreated()->SetAsInteger(1);
  auto replacement = std::make_unique<TDVESQLParam>();
  replacement->SetAsInteger(2);
  params.SetValue(0, std::move(replacement));
  EXPECT_EQ(params.GetValue(0)->AsInteger(), 2);
  // Replacing never extends the list: index 5 is refused and the count stays at 1.
  EXPECT_DVE_ERROR(params.SetValue(5, std::make_unique<TDVESQLParam>()), 11611);
  EXPECT_EQ(params.Count(), 1);
}

TEST(SQLParams, StreamForms) {
  TDVESQLParams empty;
  EXPECT_EQ(Saved(empty), (std::vector<uint8_t>{0, 0, 0, 0}));
  // An empty list hashes to the bare seed, the starting value that the hash test below combines
  // values into.
  EXPECT_EQ(empty.GetHashValue(), 0xF37ADE3Bu);

  TDVESQLParams one;
  TDVESQLParam* a = one.AddCreated();
  a->SetName(u"A");
  a->SetAsInteger(1);
  // Count 1, then a name length of 2 in bytes (not characters), the UTF-16 letter A, type byte 7,
  // null flag 0, a data length of 4 and the integer 1, with the low byte first.
  const std::vector<uint8_t> valueForm = {0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x41, 0x00,
                                          0x07, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};
  EXPECT_EQ(Saved(one), valueForm);

  TDVESQLParams nullOne;
  nullOne.AddCreated()->SetName(u"A");
  EXPECT_EQ(Saved(nullOne),
            (std::vector<uint8_t>{0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x41, 0x00, 0x00, 0xFF}));

  TDVESQLParams loaded;
  // This parameter must be gone after the load: reading replaces the contents and does not append
  // to them.
  loaded.AddCreated()->SetName(u"old");
  auto s = StreamOf(valueForm);
  loaded.LoadFromStream(*s);
  ASSERT_EQ(loaded.Count(), 1);
  EXPECT_EQ(loaded.GetValue(0)->Name(), u"A");
  EXPECT_EQ(loaded.GetValue(0)->NameCRC(), DVECalcWideStringCRC(u"A", true));
  EXPECT_EQ(loaded.GetValue(0)->AsInteger(), 1);
}

TEST(SQLParams, DamagedStreams) {
  struct Case {
    std::vector<uint8_t> bytes;
    int32_t code;
    int32_t countAfter;
  };
  // Every case starts with one parameter in the list. A count that cannot be read leaves that one
  // alone; after a readable count the old contents are dropped. The fourth case ends with 2
  // because the parameter being read is already in the list when its read fails.
  const Case cases[] = {
      {{0x01, 0x00}, 11188, 1},                                      // the list is kept when the count fails
      {{0x02, 0x00, 0x00, 0x00, 0x02, 0x00}, 11191, 1},              // a cut name
      {{0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x7F}, 11191, 1},  // a name longer than the stream
      {{0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF}, 11191, 2},  // the second one is missing
      {{0xFF, 0xFF, 0xFF, 0x7F}, 11191, 1},                                      // a huge count ends with the stream
  };
  for (const Case& c : cases) {
    TDVESQLParams params;
    params.AddCreated();
    auto s = StreamOf(c.bytes);
    EXPECT_DVE_ERROR(params.LoadFromStream(*s), c.code);
    EXPECT_EQ(params.Count(), c.countAfter);  // what was read so far stays
  }
}

TEST(SQLParams, AssignIsDeep) {
  TDVESQLParams source;
  TDVESQLParam* p = source.AddCreated();
  p->SetName(u"X");
  p->SetAsString("text");
  TDVESQLParams copy;
  copy.AddCreated();
  copy.Assign(&source);
  ASSERT_EQ(copy.Count(), 1);
  EXPECT_EQ(copy.GetValue(0)->Name(), u"X");
  // Different data pointers show that the copy has its own buffer, so the change below cannot
  // reach the source.
  EXPECT_NE(copy.GetValue(0)->PData(), p->PData());
  copy.GetValue(0)->SetAsString("changed");
  EXPECT_EQ(p->AsString(), "text");
  EXPECT_DVE_ERROR(copy.Assign(nullptr), 12092, "Nil pointer occured - Native error: 12092");
}

TEST(SQLParams, HashOfValuesInOrder) {
  auto make = [](std::vector<int32_t> values) {
    auto params = std::make_unique<TDVESQLParams>();
    for (int32_t v : values) params->AddCreated()->SetAsInteger(v);
    return params;
  };
  EXPECT_EQ(make({1, 2})->GetHashValue(), make({1, 2})->GetHashValue());
  EXPECT_NE(make({1, 2})->GetHashValue(), make({2, 1})->GetHashValue());
  auto one = make({7});
  // Each step combines the running hash, the value's own hash and its position. For one parameter
  // that is a single step from the seed with position 0.
  EXPECT_EQ(one->GetHashValue(), DVECombineHashValues(0xF37ADE3B, one->GetValue(0)->GetBinaryHash(), 0));
  // Names take no part.
  auto named = make({7});
  named->GetValue(0)->SetName(u"N");
  EXPECT_EQ(named->GetHashValue(), one->GetHashValue());
  // Long lists hash too; the seed wraps after 256 positions.
  std::vector<int32_t> many(300, 5);
  auto big = make(many);
  uint32_t h = 0xF37ADE3B;
  // The position is passed as one byte: index 255 gives 255, index 256 gives 0 again and the last
  // index, 299, gives 43.
  for (int32_t i = 0; i < 300; ++i)
    h = DVECombineHashValues(h, big->GetValue(i)->GetBinaryHash(), static_cast<uint8_t>(i % 256));
  EXPECT_EQ(big->GetHashValue(), h);
}

TEST(SQLParams, VariantForms) {
  using platform::Variant;
  TDVESQLParams params;
  EXPECT_TRUE(params.AsVariant().IsNull());
  params.SetAsVariant(Variant::VariantArray({Variant(int32_t{1}), Variant(u"two"), Variant(2.5)}));
  ASSERT_EQ(params.Count(), 3);
  EXPECT_EQ(params.GetValue(0)->AsInteger(), 1);
  EXPECT_EQ(params.GetValue(1)->AsWideString(), u"two");
  const Variant back = params.AsVariant();
  EXPECT_TRUE(back.IsArray());
  EXPECT_EQ(back.LowBound(), 0);
  EXPECT_EQ(back.HighBound(), 2);
  EXPECT_EQ(back.Items()[2], Variant(2.5));
  // Parameters beyond the array keep their values.
  params.SetAsVariant(Variant::VariantArray({Variant(int32_t{9})}, 5));
  EXPECT_EQ(params.GetValue(0)->AsInteger(), 9);
  EXPECT_EQ(params.GetValue(1)->AsWideString(), u"two");
  TDVESQLParams single;
  single.SetAsVariant(Variant(int32_t{4}));
  ASSERT_EQ(single.Count(), 1);
  // One parameter comes back as a plain value, not as an array of one element, so a caller must be
  // ready for both forms.
  EXPECT_EQ(single.AsVariant(), Variant(int32_t{4}));
  // A null variant empties the list, unlike the short array above, which left the further
  // parameters in place.
  params.SetAsVariant(Variant::Null());
  EXPECT_EQ(params.Count(), 0);
}

}  // namespace
}  // namespace dve
