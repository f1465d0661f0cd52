/*
 * Checks dataset fields and the definitions behind them: conversion between values and text, null
 * handling, blobs, and lookups by name. TRowsDataSet supplies rows in memory, and its column list
 * decides which field classes are made when it opens. Values go in through one setter and are read
 * back through several getters, so each conversion is seen from both sides. Setters need the
 * dataset in edit or insert state. The last tests repeat name lookups on short and long lists,
 * because the two find names in different ways and must agree.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/db/DBError.h"
#include "platform/rtl/Convert.h"
#include "platform/tests/RowsDataSet.h"

namespace {

using namespace platform;
using dovra_test::TRowsDataSet;

// German-style settings: decimal comma, day first.
TFormatSettings CommaSettings() {
  TFormatSettings s;
  s.DecimalSeparator = u',';
  s.ThousandSeparator = u'.';
  s.DateSeparator = u'.';
  // MM here is the month, while the mm in LongTimeFormat follows the hours and so means minutes.
  s.ShortDateFormat = u"dd.MM.yyyy";
  s.TimeSeparator = u':';
  s.LongTimeFormat = u"hh:mm:ss";
  return s;
}

// An open dataset with one column per field kind, standing on a newly appended row. Members are
// initialised before the constructor body runs, so ds is complete by then even though it is
// declared below.
struct TTyped {
  TTyped() {
    ds.SetFormatSettings(CommaSettings());
    ds.Open();
    // Appending puts the dataset in insert state, without which the setters would throw. The row
    // is not posted, so the tests work on its pending values.
    ds.Append();
  }
  // Looks the field up afresh on each call; callers that need a derived class cast the result,
  // which is right only for the matching column type.
  TField* F(const char16_t* name) { return ds.FieldByName(name); }
  TRowsDataSet ds{nullptr,
                  {{u"i", ftInteger},
                   {u"s", ftSmallint},
                   {u"big", ftLargeint},
                   {u"f", ftFloat},
                   {u"b", ftBoolean},
                   {u"d", ftDate},
                   {u"dt", ftDateTime},
                   {u"ts", ftTimeStamp},
                   {u"bytes", ftBytes, 4},
                   {u"vb", ftVarBytes, 6},
                   {u"a", ftString, 5},
                   {u"w", ftWideString, 5}}};
};

// Size in the record is not the declared size for all kinds. A string of 5 takes 6 bytes with its
// terminator, a wide one 2 * (5 + 1) = 12, and variable bytes of 6 take 8 because their length is
// stored with them. Field numbers count from 1 in the order of the columns.
TEST(Fields, DefaultFieldsFollowTheDefinitions) {
  TTyped t;
  const struct {
    const char16_t* name;
    const char* cls;
    int32_t dataSize;
    int32_t fieldNo;
  } kCases[] = {
      {u"i", "TIntegerField", 4, 1},    {u"s", "TSmallintField", 2, 2},       {u"big", "TLargeintField", 8, 3},
      {u"f", "TFloatField", 8, 4},      {u"b", "TBooleanField", 2, 5},        {u"d", "TDateField", 8, 6},
      {u"dt", "TDateTimeField", 8, 7},  {u"ts", "TSQLTimeStampField", 16, 8}, {u"bytes", "TBytesField", 4, 9},
      {u"vb", "TVarBytesField", 8, 10}, {u"a", "TStringField", 6, 11},        {u"w", "TWideStringField", 12, 12},
  };
  for (const auto& c : kCases) {
    TField* f = t.F(c.name);
    EXPECT_STREQ(f->ClassName(), c.cls);
    EXPECT_EQ(f->DataSize(), c.dataSize) << f->ClassName();
    EXPECT_EQ(f->FieldNo(), c.fieldNo) << f->ClassName();
    // A field of a new row is null, and reading a null as text gives an empty string instead of an
    // error.
    EXPECT_TRUE(f->IsNull());
    EXPECT_TRUE(f->Value().IsNull());
    EXPECT_EQ(f->AsString(), u"");
  }
  EXPECT_EQ(sizeof(TSQLTimeStamp), 16u);
}

TEST(Fields, TextsFollowTheDatasetsFormatSettings) {
  TTyped t;
  // Each text is set and read back. The pairs that differ show a rule: a Boolean accepts the
  // beginning of its word in either case, so "FA" becomes False, and a string field of 5 cuts a
  // longer text to its first five characters.
  const struct {
    const char16_t* field;
    std::u16string in, out;
  } kCases[] = {
      {u"i", u"-42", u"-42"},
      {u"f", u"1234,5", u"1234,5"},
      {u"f", u"-0,25", u"-0,25"},
      {u"d", u"03.02.2024", u"03.02.2024"},
      {u"dt", u"03.02.2024 14:05:06", u"03.02.2024 14:05:06"},
      {u"ts", u"29.02.2024 23:59:58", u"29.02.2024 23:59:58"},
      {u"b", u"t", u"True"},
      {u"b", u"FA", u"False"},
      {u"a", u"\u00e9t\u00e9 long", u"\u00e9t\u00e9 l"},
      {u"w", u"\u65e5\u672c\u8a9e", u"\u65e5\u672c\u8a9e"},
  };
  for (const auto& c : kCases) {
    TField* f = t.F(c.field);
    f->SetAsString(c.in);
    EXPECT_EQ(f->AsString(), c.out) << platform::Utf16ToUtf8(c.in);
    f->SetAsString(u"");
    // Strings keep an empty text as a value; the other kinds take it as null.
    const bool text = f->DataType() == ftString || f->DataType() == ftWideString;
    EXPECT_EQ(f->IsNull(), !text) << platform::Utf16ToUtf8(c.field);
  }
  EXPECT_THROW(t.F(u"f")->SetAsString(u"1.5"), EDatabaseError) << "a point is no decimal separator here";
  EXPECT_THROW(t.F(u"i")->SetAsString(u"12x"), EDatabaseError);
  EXPECT_THROW(t.F(u"b")->SetAsString(u"maybe"), EDatabaseError);
  // 40000 is above 32767, the largest 16-bit signed value, and is refused instead of wrapping to a
  // negative number.
  EXPECT_THROW(t.F(u"s")->SetAsInteger(40000), EDatabaseError) << "out of the small integer's range";
  // The text has the right form but names a day that does not exist, and it surfaces as the
  // conversion error, not the database one.
  EXPECT_THROW(t.F(u"d")->SetAsString(u"31.02.2024"), EConvertError);

  t.F(u"f")->SetAsFloat(2.5);
  EXPECT_EQ(t.F(u"f")->AsInteger(), 2) << "rounded half to even";
  // The .75 is 18:00, which the date field drops when it stores the value.
  t.F(u"d")->SetAsDateTime(EncodeDate(2024, 2, 3) + 0.75);
  EXPECT_EQ(t.F(u"d")->AsDateTime(), EncodeDate(2024, 2, 3)) << "a date keeps no time";
}

TEST(Fields, BooleanDisplayValuesAreItsTexts) {
  TTyped t;
  auto* b = static_cast<TBooleanField*>(t.F(u"b"));
  // The text for true comes first, the one for false after the semicolon. They replace the
  // standard words for reading and writing, so "True" is refused below, and a beginning such as
  // "j" is still enough.
  b->SetDisplayValues(u"Ja;Nein");
  const struct {
    std::u16string in;
    bool value;
  } kCases[] = {{u"Ja", true}, {u"j", true}, {u"NEIN", false}, {u"n", false}};
  for (const auto& c : kCases) {
    b->SetAsString(c.in);
    EXPECT_EQ(b->AsBoolean(), c.value) << platform::Utf16ToUtf8(c.in);
    EXPECT_EQ(b->AsString(), c.value ? u"Ja" : u"Nein");
  }
  EXPECT_THROW(b->SetAsString(u"True"), EDatabaseError);
  // Setting by value bypasses the texts, so a Variant holds a plain Boolean whatever the display
  // values are.
  b->SetValue(Variant(true));
  EXPECT_EQ(b->Value(), Variant(true));
}

TEST(Fields, AssignKeepsLargeValuesAndBytesRoundTripThroughText) {
  TTyped t;
  TField* big = t.F(u"big");
  TField* i = t.F(u"i");
  // This is 2^53 + 1, the first whole number a double cannot hold. Passing it through a
  // floating-point value on the way would turn ...993 into ...992.
  big->SetAsLargeInt(INT64_C(9007199254740993));
  EXPECT_EQ(big->Value(), Variant(INT64_C(9007199254740993)));
  i->SetAsInteger(-123456789);
  big->Assign(i);
  EXPECT_EQ(big->AsLargeInt(), -123456789);
  // The largest 32-bit integer still fits the integer field; the next value up must throw.
  big->SetAsLargeInt(INT64_C(2147483647));
  i->Assign(big);
  EXPECT_EQ(i->AsInteger(), 2147483647);
  big->SetAsLargeInt(INT64_C(2147483648));
  EXPECT_THROW(i->Assign(big), EDatabaseError) << "a value beyond the integer field is refused, not cut";
  big->Clear();
  // Assigning from a null field makes the target null, not zero.
  i->Assign(big);
  EXPECT_TRUE(i->IsNull());

  auto* bytes = static_cast<TBytesField*>(t.F(u"bytes"));
  // Each character stands for one byte, from 0 to 255. The list form is needed because the text
  // begins with a zero, which would end a literal read as a terminated string.
  const std::u16string text = {0x00, 0xFF, 0x41, 0x80};
  bytes->SetAsString(text);
  EXPECT_EQ(bytes->AsString(), text);
  EXPECT_EQ(bytes->AsBytes(), (std::vector<uint8_t>{0x00, 0xFF, 0x41, 0x80}));
  auto* vb = static_cast<TBytesField*>(t.F(u"vb"));
  vb->SetAsString(bytes->AsString());
  // The column allows 6 bytes and holds 4, and exactly 4 come back, without padding.
  EXPECT_EQ(vb->AsString(), text) << "variable bytes keep their length";
  vb->Assign(bytes);
  EXPECT_EQ(vb->AsBytes(), bytes->AsBytes());
  // U+0100 is 256, one more than a byte can hold, so it is refused and not cut to zero.
  EXPECT_THROW(vb->SetAsString(u"\u0100"), EDatabaseError);
}

TEST(Fields, TimeStampsGoThroughTheirRecord) {
  TTyped t;
  auto* ts = static_cast<TSQLTimeStampField*>(t.F(u"ts"));
  // The 250 milliseconds must arrive in the record's last member unrounded; in the last second of
  // a year, rounding up would change every member.
  ts->SetAsDateTime(EncodeDate(2023, 12, 31) + EncodeTime(23, 59, 59, 250));
  const TSQLTimeStamp r = ts->AsSQLTimeStamp();
  EXPECT_EQ(r, (TSQLTimeStamp{2023, 12, 31, 23, 59, 59, 250}));
  EXPECT_EQ(SQLTimeStampToDateTime(TSQLTimeStamp{}), 0.0);
  // Month 13 is refused, not carried into January of the next year.
  EXPECT_THROW(SQLTimeStampToDateTime(TSQLTimeStamp{2023, 13, 1, 0, 0, 0, 0}), EConvertError);
}

TEST(Fields, BlobKindsReadAndWriteThroughTheBlobStream) {
  TRowsDataSet ds(nullptr, {{u"id", ftInteger}, {u"memo", ftMemo}, {u"wide", ftWideMemo}, {u"pic", ftBlob}});
  // The row supplies a value for id alone; the blob columns are filled through their fields below.
  ds.AddRow({Variant(1)});
  ds.Open();
  auto* memo = static_cast<TBlobField*>(ds.FieldByName(u"memo"));
  auto* wide = static_cast<TBlobField*>(ds.FieldByName(u"wide"));
  auto* pic = static_cast<TBlobField*>(ds.FieldByName(u"pic"));
  EXPECT_STREQ(memo->ClassName(), "TMemoField");
  EXPECT_STREQ(wide->ClassName(), "TWideMemoField");
  // The dataset is open but merely browsing here. The same call succeeds after Edit().
  EXPECT_THROW(memo->SetAsString(u"x"), EDatabaseError) << "writing needs edit or insert";

  ds.Edit();
  memo->SetAsString(u"caf\u00e9\r\nline 2");
  wide->SetAsString(u"\u65e5\u672c");
  TMemoryStream png;
  const uint8_t bytes[] = {0x89, 'P', 'N', 'G', 0, 1};
  png.WriteBuffer(bytes, sizeof bytes);
  // Writing left the position behind the last byte, so rewind before handing the stream over.
  png.SetPosition(0);
  pic->LoadFromStream(png);
  ds.Post();

  EXPECT_EQ(memo->AsString(), u"caf\u00e9\r\nline 2");
  EXPECT_EQ(memo->Value(), Variant(u"caf\u00e9\r\nline 2"));
  TStringList lines;
  memo->GetLines(lines);
  // The CR LF pair separates the lines and belongs to neither of them.
  EXPECT_EQ(lines.Lines(), (std::vector<std::u16string>{u"caf\u00e9", u"line 2"}));
  EXPECT_EQ(wide->AsString(), u"\u65e5\u672c");
  EXPECT_EQ(pic->AsBytes(), std::vector<uint8_t>(std::begin(bytes), std::end(bytes)));
  TMemoryStream out;
  pic->SaveToStream(out);
  EXPECT_EQ(out.Bytes(), pic->AsBytes());
  EXPECT_EQ(pic->Value(), Variant::ByteArray(pic->AsBytes()));

  ds.Edit();
  {
    // The inner block ends the stream's life before the field is read again. Opening a stream for
    // writing and closing it unused must not erase the picture, although the stream itself reports
    // size 0.
    auto s = ds.CreateBlobStream(pic, bmWrite);
    EXPECT_EQ(s->Size(), 0) << "a stream for writing starts empty";
  }
  EXPECT_EQ(pic->AsBytes().size(), sizeof bytes) << "no bytes written leaves the value";
  // Clear() is the way to make a blob null, in contrast to the unused stream above, which keeps
  // the old value.
  memo->Clear();
  ds.Post();
  EXPECT_TRUE(memo->IsNull());
  EXPECT_FALSE(pic->IsNull());
}

// ---- Definitions -------------------------------------------------------------

TEST(IndexDefs, TheIndexForAFieldList) {
  // The order of adding matters for the cases below: byNameDesc and byName come before byNameCi,
  // so finding byNameCi for "name" shows that the first index starting with the field is not
  // simply taken.
  TIndexDefs defs;
  defs.Add(u"", u"id", ixPrimary | ixUnique);
  defs.Add(u"byNameDesc", u"name", ixDescending);
  defs.Add(u"byName", u"name;kind", 0);
  defs.Add(u"byNameCi", u"name", ixCaseInsensitive);
  defs.Add(u"byKind", u"kind;id", 0);
  const struct {
    const char16_t* fields;
    bool caseInsensitive;
    const char16_t* index;  // nullptr: none
  } kCases[] = {
      {u"ID", false, u""},          {u"name", false, u"byNameCi"},
      {u"name", true, u"byNameCi"}, {u"name ; kind", false, u"byName"},
      {u"kind", false, u"byKind"},  {u"kind;name", false, nullptr},
      {u"id;kind", false, nullptr}, {u"", false, nullptr},
  };
  // Descending indexes are passed over, and an index on exactly the fields asked for wins over a
  // longer one, so "name" gives byNameCi and not byName. Otherwise the leading fields are enough:
  // "kind" gives byKind, which covers kind;id. Their order counts, so "kind;name" finds nothing.
  // Case and the spaces around a semicolon do not matter.
  for (const auto& c : kCases) {
    TIndexDef* d = defs.GetIndexForFields(c.fields, c.caseInsensitive);
    if (c.index == nullptr) {
      EXPECT_EQ(d, nullptr) << platform::Utf16ToUtf8(c.fields);
    } else {
      ASSERT_NE(d, nullptr) << platform::Utf16ToUtf8(c.fields);
      EXPECT_EQ(d->Name(), c.index) << platform::Utf16ToUtf8(c.fields);
    }
  }
  // GetIndexForFields answers nullptr when nothing fits, whereas FindIndexForFields throws; the
  // message is checked because it must name the fields.
  try {
    defs.FindIndexForFields(u"kind;name");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), u"No index for fields 'kind;name'");
  }
  EXPECT_EQ(defs.IndexOf(u"BYKIND"), 4);
  TIndexDefs copy;
  // Set before the copy is made, so the check below fails if Assign leaves this property behind.
  defs.Items(3)->SetCaseInsFields(u"name");
  copy.Assign(&defs);
  EXPECT_EQ(copy.Items(3)->CaseInsFields(), u"name");
}

TEST(FieldDefs, NumberFromOneAndRefuseDuplicates) {
  TFieldDefs defs;
  defs.Add(u"a", ftInteger);
  defs.Add(u"b", ftString, 10, true);
  EXPECT_EQ(defs.Find(u"B")->FieldNo(), 2);
  EXPECT_TRUE(defs.Items(1)->Required());
  EXPECT_THROW(defs.Add(u"A", ftFloat), EDatabaseError);
  EXPECT_THROW(defs.Find(u"c"), EDatabaseError);
  // Field numbers follow the position, so removing the first definition moves b from number 2 to
  // 1.
  defs.Delete(0);
  EXPECT_EQ(defs.Items(0)->FieldNo(), 1);
}

}  // namespace

namespace {

// A dataset of count integer fields C0, C1, ...
std::vector<dovra_test::TColumn> Columns(int count) {
  std::vector<dovra_test::TColumn> columns;
  for (int i = 0; i < count; ++i) {
    const std::string name = "C" + std::to_string(i);
    // The names are plain ASCII, so copying them character by character into UTF-16 is a correct
    // conversion.
    columns.push_back({std::u16string(name.begin(), name.end()), ftInteger});
  }
  return columns;
}

}  // namespace

// A long list of fields (its names looked up through a table of them) and
// a short one (walked) give the same answers: without regard to case, and
// after a rename.
TEST(Fields, LookUpsByNameInShortAndLongListsFollowRenames) {
  for (int count : {3, 17, 300}) {
    SCOPED_TRACE(count);
    TRowsDataSet ds{nullptr, Columns(count)};
    ds.Open();
    for (int i = 0; i < count; ++i) {
      const std::string name = "c" + std::to_string(i);
      TField* f = ds.FindField(std::u16string(name.begin(), name.end()));
      ASSERT_NE(f, nullptr) << name;
      EXPECT_EQ(f->Index(), i);
    }
    // "C" begins every name in the list and "C0x" extends one. Neither may match, since a lookup
    // compares whole names.
    EXPECT_EQ(ds.FindField(u"C"), nullptr);
    EXPECT_EQ(ds.FindField(u"C0x"), nullptr);
    TField* first = ds.FindField(u"C0");
    ASSERT_NE(first, nullptr);
    // Renamed after the lookups above, so whatever table they built must drop the old name and
    // learn the new one.
    first->SetFieldName(u"Renamed");
    EXPECT_EQ(ds.FindField(u"C0"), nullptr);
    EXPECT_EQ(ds.FindField(u"RENAMED"), first);
    // A refused rename must leave both sides intact: the second field still answers to C1, and the
    // name still leads to the first.
    EXPECT_THROW(ds.Fields()[1]->SetFieldName(u"renamed"), EDatabaseError);
    EXPECT_EQ(ds.FindField(u"C1"), ds.Fields()[1]);
    EXPECT_EQ(ds.FindField(u"renamed"), first);
    ds.Close();
  }
}

// Field and index definitions, short (walked) and long (looked up through
// a table of their names): the same answers without regard to case, after
// a rename, a removal and an assignment, and duplicates still refused.
TEST(FieldDefs, LookUpsByNameInShortAndLongListsFollowChanges) {
  for (int count : {3, 17, 300}) {
    SCOPED_TRACE(count);
    TFieldDefs defs;
    TIndexDefs indexes;
    for (int i = 0; i < count; ++i) {
      const std::string name = "D" + std::to_string(i);
      defs.Add(std::u16string(name.begin(), name.end()), ftInteger);
      indexes.Add(std::u16string(name.begin(), name.end()), u"ID", 0);
    }
    // These lookups come before any change, so that a table built for them already exists when the
    // renames and removals follow.
    EXPECT_EQ(defs.IndexOf(u"d2"), 2);
    EXPECT_EQ(indexes.IndexOf(u"d2"), 2);
    EXPECT_EQ(defs.IndexOf(u"D"), -1);
    EXPECT_THROW(defs.Add(u"d1", ftInteger), EDatabaseError);
    defs.Items(0)->SetName(u"First");
    indexes.Items(0)->SetName(u"First");
    EXPECT_EQ(defs.IndexOf(u"D0"), -1);
    EXPECT_EQ(defs.IndexOf(u"FIRST"), 0);
    EXPECT_EQ(indexes.IndexOf(u"first"), 0);
    // D0 became First, so its old name is free again and the new definition goes to the end, at
    // index count.
    EXPECT_NO_THROW(defs.Add(u"d0", ftInteger));
    EXPECT_EQ(defs.IndexOf(u"D0"), count);
    // With D1 gone the later entries move down by one: D2 from index 2 to 1, and the added d0 from
    // count to count - 1. A table that kept old positions would show here.
    defs.Delete(1);
    EXPECT_EQ(defs.IndexOf(u"D1"), -1);
    EXPECT_EQ(defs.IndexOf(u"D2"), 1);
    EXPECT_EQ(defs.Find(u"d2")->FieldNo(), 2);
    TFieldDefs copy;
    copy.Assign(&defs);
    EXPECT_EQ(copy.IndexOf(u"first"), 0);
    EXPECT_EQ(copy.IndexOf(u"d0"), count - 1);
    // Overwrites D2 with a copy of the first index, name included. The list then holds First
    // twice, and the lookup must give the earlier one.
    indexes.Items(2)->Assign(*indexes.Items(0));
    EXPECT_EQ(indexes.IndexOf(u"D2"), -1);
    EXPECT_EQ(indexes.IndexOf(u"First"), 0);
  }
}
