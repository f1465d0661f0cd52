// Field data of the engine dataset over a table's local cursor: the
// boundary formats between the engine's record buffers and the platform's
// field buffers, calculated fields, engine values of BLOBs, wide memo
// fields and BLOB streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/tests/support/TableDataSet.h"
#include "engine/foundation/DVEDataTypes.h"
#include "engine/foundation/DVEFormatSettings.h"
#include "engine/foundation/DVEVariantCore.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "platform/db/DBError.h"
#include "platform/db/SQLTimeStamp.h"
#include "platform/rtl/Encoding.h"

namespace dve {
namespace {

using namespace dve::testing;

TEST(DataSetFieldsTest, ASingleStoresTheSingleNearestToTheDecimalText) {
  // Just above the midpoint between 0.1f and the next single, a double
  // narrowed directly rounds up; its 15-digit text lies below the midpoint.
  const double midpoint = (static_cast<double>(0.1f) + static_cast<double>(std::nextafter(0.1f, 1.0f))) / 2;
  struct Case {
    double written;
    float expected;
  };
  const Case cases[] = {{0.1, 0.1f}, {std::nextafter(midpoint, 1.0), 0.1f}, {1e-7, 1e-7f}};
  platform::TFormatSettings comma = DVEFormatSettings();
  comma.DecimalSeparator = u',';
  comma.ThousandSeparator = u'.';
  const platform::TFormatSettings point = DVEFormatSettings();
  for (const platform::TFormatSettings* settings : {&point, static_cast<const platform::TFormatSettings*>(&comma)}) {
    TDVEFormatSettingsScope scope(*settings);
    TableDataSet d(u"ds_single");
    d.CreateTable({{u"RATE", aftSingle}});
    d.Open();
    for (const Case& c : cases) {
      d.Append();
      d.FieldByName(u"RATE")->SetAsFloat(c.written);
      d.Post();
      TDVEVariant stored;
      d.GetFieldValue(stored, 0, false, true);
      EXPECT_EQ(stored.AsSingle(), c.expected) << c.written;
      EXPECT_EQ(d.FieldByName(u"RATE")->AsFloat(), static_cast<double>(c.expected));
    }
  }
}

TEST(DataSetFieldsTest, TimestampsAndDatesReadInThePlatformsForms) {
  TableDataSet d(u"ds_dates");
  d.CreateTable({{u"STAMP", aftTimeStamp}, {u"DAY", aftDate}, {u"HOUR", aftTime}, {u"WHEN", aftDateTime}});
  d.Open();
  // The engine's own forms, written as engine values.
  d.Append();
  TDVEVariant stamp, day, hour, when;
  stamp.SetAsDVEDateTime({TDateToDVEDate(45000.0), 3723004});  // 01:02:03.004
  day.SetAsDVEDate(TDateToDVEDate(45001.0));
  hour.SetAsDVETime(43200000);  // noon
  when.SetAsDVEDateTime({TDateToDVEDate(45002.0), 21600000});
  d.SetFieldValue(stamp, 0, false);
  d.SetFieldValue(day, 1, false);
  d.SetFieldValue(hour, 2, false);
  d.SetFieldValue(when, 3, false);
  d.Post();

  auto* stampField = dynamic_cast<platform::TSQLTimeStampField*>(d.FieldByName(u"STAMP"));
  ASSERT_NE(stampField, nullptr);
  const platform::TSQLTimeStamp ts = stampField->AsSQLTimeStamp();
  EXPECT_EQ(ts, platform::DateTimeToSQLTimeStamp(45000.0 + 3723004.0 / 86400000.0));
  EXPECT_EQ(ts.Hour, 1);
  for (bool nativeFormat : {true, false}) {
    double dayNumber = 0, hourNumber = 0, whenNumber = 0;
    ASSERT_TRUE(d.FieldByName(u"DAY")->GetData(&dayNumber, nativeFormat));
    ASSERT_TRUE(d.FieldByName(u"HOUR")->GetData(&hourNumber, nativeFormat));
    ASSERT_TRUE(d.FieldByName(u"WHEN")->GetData(&whenNumber, nativeFormat));
    EXPECT_EQ(dayNumber, 45001.0);
    EXPECT_EQ(hourNumber, 0.5);
    EXPECT_EQ(whenNumber, 45002.25);
  }
  // And back: the engine keeps its own forms.
  d.Edit();
  d.FieldByName(u"DAY")->SetAsDateTime(45010.0);
  stampField->SetAsSQLTimeStamp(platform::DateTimeToSQLTimeStamp(45011.5));
  d.Post();
  d.GetFieldValue(day, 1, false, true);
  d.GetFieldValue(stamp, 0, false, true);
  EXPECT_EQ(DVEDateToTDate(day.AsDVEDate()), 45010.0);
  EXPECT_EQ(DVEDateTimeToTDateTime(stamp.AsDVEDateTime()), 45011.5);
}

TEST(DataSetFieldsTest, ACalculatedTextLongerThanItsFieldKeepsItsTerminator) {
  TableDataSet d(u"ds_calc");
  d.CreateTable({{u"ID", aftInteger}});
  auto* label = new platform::TStringField(&d, platform::ftString, 5);
  label->SetFieldName(u"LABEL");
  label->SetFieldKind(platform::fkCalculated);
  label->SetDataSet(&d);
  auto* id = new platform::TIntegerField(&d);
  id->SetFieldName(u"ID");
  id->SetDataSet(&d);
  // The field itself would cut the text; raw bytes reach the dataset whole.
  d.OnCalcFields = [&](platform::TDataSet*) { label->SetData("abcdefgh"); };
  d.Open();
  d.AppendRecord({{u"ID", 1}});
  EXPECT_EQ(label->AsString(), u"abcde");
  d.OnCalcFields = [&](platform::TDataSet*) { label->SetData("ab"); };
  d.Refresh();
  EXPECT_EQ(label->AsString(), u"ab");
}

// A text field's buffer holds the text, its end and zeros up to the field's
// size, whatever the buffer held before; a NULL leaves the buffer alone.
// The wide field's text read into a reused buffer is the value itself.
TEST(DataSetFieldsTest, ATextReadFillsTheFieldsBufferAndANullLeavesIt) {
  TableDataSet d(u"ds_texts");
  d.CreateTable({{u"ID", aftInteger}, {u"NARROW", aftString, 8}, {u"WIDE", aftWideString, 8}});
  d.Open();
  d.AppendRecord({{u"ID", 1}, {u"NARROW", u"abcdefgh"}, {u"WIDE", u"abcdefgh"}});
  d.AppendRecord({{u"ID", 2}, {u"NARROW", u"ab"}, {u"WIDE", u"ab"}});
  d.AppendRecord({{u"ID", 3}});
  platform::TField* narrow = d.FieldByName(u"NARROW");
  auto* wide = dynamic_cast<platform::TWideStringField*>(d.FieldByName(u"WIDE"));
  ASSERT_NE(wide, nullptr);
  struct Case {
    int32_t id;
    const char16_t* text;  // nullptr: NULL
  };
  std::u16string reused = u"a longer text than any value";
  for (const Case& c : {Case{1, u"abcdefgh"}, Case{2, u"ab"}, Case{3, nullptr}, Case{2, u"ab"}}) {
    ASSERT_TRUE(d.Locate(u"ID", platform::Variant(c.id), 0));
    const std::u16string text = c.text ? c.text : u"";
    for (platform::TField* f : {narrow, static_cast<platform::TField*>(wide)}) {
      const size_t width = static_cast<size_t>(f->DataSize());
      const size_t unit = f == narrow ? 1 : 2;
      std::vector<uint8_t> buffer(width + 4, 0xAA);
      EXPECT_EQ(f->GetData(buffer.data()), c.text != nullptr) << c.id;
      std::vector<uint8_t> expected(width + 4, 0xAA);
      if (c.text) {
        std::fill(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(width), 0);
        for (size_t i = 0; i < text.size(); ++i) {
          expected[i * unit] = static_cast<uint8_t>(text[i]);
          if (unit == 2) expected[i * unit + 1] = 0;
        }
      }
      EXPECT_EQ(buffer, expected) << c.id << (f == narrow ? " narrow" : " wide");
    }
    wide->ReadText(reused);
    EXPECT_EQ(reused, text) << c.id;
    EXPECT_EQ(wide->AsString(), text) << c.id;
  }
}

// The text a wide field's reused buffer gets is the text its buffer read
// holds, up to its first NUL within the field's size: read from the record
// where it lies, in every state that reads another buffer, and through the
// buffer where the field is narrower than its column.
TEST(DataSetFieldsTest, AWideTextReadGivesWhatItsBufferReadHolds) {
  TableDataSet d(u"ds_widetexts");
  d.CreateTable(
      {{u"ID", aftInteger}, {u"WIDE", aftWideString, 8}, {u"FIXED", aftWideChar, 4}, {u"CUT", aftWideString, 8}});
  // Fields of their own: CUT's holds 3 units of its column's 8.
  const auto field = [&](platform::TField* f, const char16_t* name) {
    f->SetFieldName(name);
    f->SetDataSet(&d);
  };
  field(new platform::TIntegerField(&d), u"ID");
  field(new platform::TWideStringField(&d, platform::ftWideString, 8), u"WIDE");
  field(new platform::TWideStringField(&d, platform::ftFixedWideChar, 4), u"FIXED");
  field(new platform::TWideStringField(&d, platform::ftWideString, 3), u"CUT");
  d.Open();
  d.AppendRecord({{u"ID", 1}, {u"WIDE", u"abcdefgh"}, {u"FIXED", u"wxyz"}, {u"CUT", u"cdefghij"}});
  d.AppendRecord({{u"ID", 2}, {u"WIDE", u"Ω"}, {u"FIXED", u"ab"}, {u"CUT", u"ab"}});
  d.AppendRecord({{u"ID", 3}});
  // What the buffer read holds: the units before the first NUL within size.
  const auto bufferText = [](platform::TField& f) {
    std::vector<char16_t> units(static_cast<size_t>(f.Size()) + 2, u'\0');
    if (!f.GetData(units.data())) return std::u16string(u"<null>");
    std::u16string text;
    for (size_t i = 0; i < static_cast<size_t>(f.Size()) && units[i] != 0; ++i) text += units[i];
    return text;
  };
  std::u16string reused = u"a longer text than any value";
  const auto expectSame = [&](const std::string& where) {
    for (const char16_t* name : {u"WIDE", u"FIXED", u"CUT"}) {
      auto* f = dynamic_cast<platform::TWideStringField*>(d.FieldByName(name));
      ASSERT_NE(f, nullptr);
      const std::u16string expected = bufferText(*f);
      f->ReadText(reused);
      EXPECT_EQ(expected == u"<null>" ? u"" : expected, reused) << where;
      EXPECT_EQ(f->IsNull(), expected == u"<null>") << where;
    }
  };
  for (int32_t id : {1, 2, 3}) {
    ASSERT_TRUE(d.Locate(u"ID", platform::Variant(id), 0));
    expectSame("browse " + std::to_string(id));
  }
  // An edit reads the values it has not posted.
  ASSERT_TRUE(d.Locate(u"ID", platform::Variant(2), 0));
  d.Edit();
  d.FieldByName(u"WIDE")->SetAsString(u"edited");
  d.FieldByName(u"CUT")->SetAsString(u"");
  expectSame("edit");
  EXPECT_EQ(dynamic_cast<platform::TWideStringField*>(d.FieldByName(u"WIDE"))->AsString(), u"edited");
  d.Cancel();
  expectSame("after the edit");
  d.Insert();
  expectSame("insert");
  d.Cancel();
}

// A field reader's values are the fields' own reads, row after row, in
// place where the value lies plainly in the record and through the field
// otherwise (a field narrower than its column, a narrow text, a small
// integer, a read of another kind than the field's): in browsing, an
// edit's and an insert's unposted values, a closed dataset and a reopened
// one (a new cursor).
TEST(DataSetFieldsTest, AFieldReaderGivesTheFieldsOwnReads) {
  TableDataSet d(u"ds_fieldreader");
  d.CreateTable({{u"ID", aftInteger},
                 {u"FLAG", aftBoolean},
                 {u"WIDE", aftWideString, 8},
                 {u"FIXED", aftWideChar, 3},
                 {u"CUT", aftWideString, 8},
                 {u"NARROW", aftString, 6},
                 {u"SMALL", aftSmallint},
                 {u"RATE", aftDouble},
                 {u"DAY", aftDate},
                 {u"WHEN", aftDateTime}});
  const auto field = [&](platform::TField* f, const char16_t* name) {
    f->SetFieldName(name);
    f->SetDataSet(&d);
    return f;
  };
  using TKind = TDVEFieldReader::TKind;
  struct Read {
    platform::TField* Field;
    TKind Kind;
    bool InPlace;
  };
  const Read reads[] = {
      {field(new platform::TIntegerField(&d), u"ID"), TKind::Integer, true},
      {field(new platform::TBooleanField(&d), u"FLAG"), TKind::Text, false},
      {field(new platform::TWideStringField(&d, platform::ftWideString, 8), u"WIDE"), TKind::Text, true},
      {field(new platform::TWideStringField(&d, platform::ftFixedWideChar, 3), u"FIXED"), TKind::Text, true},
      {field(new platform::TWideStringField(&d, platform::ftWideString, 3), u"CUT"), TKind::Text, false},
      {field(new platform::TStringField(&d, platform::ftString, 6), u"NARROW"), TKind::Text, false},
      {field(new platform::TSmallintField(&d), u"SMALL"), TKind::Integer, false},
      {field(new platform::TFloatField(&d), u"RATE"), TKind::Float, true},
      {field(new platform::TDateField(&d), u"DAY"), TKind::DateTime, true},
      {field(new platform::TDateTimeField(&d), u"WHEN"), TKind::DateTime, true},
      // The day read as a number and the rate as a text: through the fields.
      {d.FindField(u"DAY"), TKind::Float, false},
      {d.FindField(u"RATE"), TKind::Text, false},
  };
  d.Open();
  d.AppendRecord({{u"ID", 1},
                  {u"FLAG", true},
                  {u"WIDE", u"abcdefgh"},
                  {u"FIXED", u"xyz"},
                  {u"CUT", u"cdefghij"},
                  {u"NARROW", u"narrow"},
                  {u"SMALL", -7},
                  {u"RATE", -1234.5},
                  {u"DAY", 45001.0},
                  {u"WHEN", 45002.75}});
  // Units with a zero byte are no NUL.
  d.AppendRecord(
      {{u"ID", -2}, {u"FLAG", false}, {u"WIDE", u"Ω\u0100\u8000ab"}, {u"FIXED", u"a"}, {u"RATE", 0.1}, {u"DAY", -3.0}});
  d.AppendRecord({{u"ID", 3}});
  TDVEFieldReader reader(d);
  for (const Read& r : reads) ASSERT_EQ(reader.Add(*r.Field, r.Kind), &r - reads);
  const auto expectSame = [&](const std::string& where) {
    reader.Row();
    for (const Read& r : reads) {
      const int32_t i = static_cast<int32_t>(&r - reads);
      const std::string what = where + " " + platform::Utf16ToUtf8(r.Field->FieldName());
      EXPECT_EQ(reader.IsNull(i), r.Field->IsNull()) << what;
      EXPECT_EQ(reader.InPlace(i), r.InPlace && d.Active()) << what;
      switch (r.Kind) {
        case TKind::Text:
          EXPECT_EQ(std::u16string(reader.Text(i)), r.Field->AsString()) << what;
          break;
        case TKind::Integer:
          EXPECT_EQ(reader.Integer(i), r.Field->AsInteger()) << what;
          break;
        case TKind::Float:
          EXPECT_EQ(reader.Float(i), r.Field->AsFloat()) << what;
          break;
        case TKind::DateTime:
          EXPECT_EQ(reader.DateTime(i), r.Field->AsDateTime()) << what;
          break;
      }
    }
  };
  for (int pass = 0; pass < 2; ++pass) {
    for (int32_t id : {1, -2, 3}) {
      ASSERT_TRUE(d.Locate(u"ID", platform::Variant(id), 0));
      expectSame("pass " + std::to_string(pass) + " browse " + std::to_string(id));
    }
    ASSERT_TRUE(d.Locate(u"ID", platform::Variant(-2), 0));
    d.Edit();
    d.FieldByName(u"WIDE")->SetAsString(u"edited");
    d.FieldByName(u"RATE")->Clear();
    d.FieldByName(u"WHEN")->SetAsDateTime(45100.5);
    expectSame("edit");
    d.Cancel();
    expectSame("after the edit");
    d.Insert();
    expectSame("insert");
    d.Cancel();
    d.Close();
    expectSame("closed");
    d.Open();
  }
}

// ID 1 without BLOBs, ID 2 with DATA "abc".
void MakeMemos(TableDataSet& d) {
  d.CreateTable({{u"ID", aftInteger}, {u"DATA", aftBlob}, {u"NOTE", aftWideMemo}});
  d.Open();
  d.AppendRecord({{u"ID", 1}});
  d.Append();
  d.FieldByName(u"ID")->SetAsInteger(2);
  static_cast<platform::TBlobField*>(d.FieldByName(u"DATA"))->SetAsBytes({'a', 'b', 'c'});
  d.Post();
  d.First();
}

TEST(DataSetFieldsTest, BlobValuesAreWholeAndEndInTwoUncountedZeros) {
  TableDataSet d(u"ds_blobvalues");
  MakeMemos(d);
  TDVEVariant value;
  d.GetFieldValue(value, 1, false, true);
  EXPECT_TRUE(value.IsNull());
  d.Next();
  d.GetFieldValue(value, 1, false, true);
  ASSERT_FALSE(value.IsNull());
  ASSERT_EQ(value.DataSize(), 3);
  EXPECT_EQ(std::memcmp(value.PData(), "abc\0\0", 5), 0);
}

TEST(DataSetFieldsTest, WideMemoTextsAndTheirRefusals) {
  TableDataSet d(u"ds_widememo");
  MakeMemos(d);
  platform::TField* note = d.FieldByName(u"NOTE");
  d.Edit();
  d.SetWideMemoField(note, u"");
  d.Post();
  EXPECT_TRUE(note->IsNull());
  d.Edit();
  d.SetWideMemoField(note, u"Ωmega");
  d.Post();
  EXPECT_EQ(d.GetWideMemoField(note), u"Ωmega");
  TDVEVariant stored;
  d.GetFieldValue(stored, 2, false, true);
  EXPECT_EQ(stored.DataSize(), 10);
  try {
    d.GetWideMemoField(d.FieldByName(u"DATA"));
    ADD_FAILURE() << "a plain BLOB was read as a wide memo";
  } catch (const platform::EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Field DATA is not a wide memo field");
  }
}

TEST(DataSetFieldsTest, WritingOutsideEditingIsRefused) {
  TableDataSet d(u"ds_refusals");
  MakeMemos(d);
  EXPECT_DVE_ERROR(d.FieldByName(u"ID")->SetAsInteger(1), 10007,
                   "Dataset not in edit or insert mode - Native error: 10007");
  auto* data = static_cast<platform::TBlobField*>(d.FieldByName(u"DATA"));
  EXPECT_DVE_ERROR(TDVEBlobStream(data, platform::bmWrite), 10111,
                   "Dataset not in edit or insert mode - Native error: 10111");
  d.SetReadOnly(true);
  EXPECT_DVE_ERROR(d.CreateBlobStream(data, platform::bmWrite), 10107,
                   "Dataset is in read only mode - Native error: 10107");
  d.SetReadOnly(false);
  // Nothing was left open: the record still reads.
  d.Next();
  EXPECT_EQ(data->AsBytes(), (std::vector<uint8_t>{'a', 'b', 'c'}));
}

TEST(DataSetFieldsTest, AWriteStreamStartsEmptyAndModifiesOnlyWhenWritten) {
  TableDataSet d(u"ds_writestream");
  MakeMemos(d);
  d.Next();
  auto* data = static_cast<platform::TBlobField*>(d.FieldByName(u"DATA"));
  int changes = 0;
  data->OnChange = [&](platform::TField*) { ++changes; };
  data->SetModified(false);  // the insert above wrote it
  d.Edit();
  {
    auto stream = d.CreateBlobStream(data, platform::bmWrite);
    EXPECT_EQ(stream->Size(), 0);
  }
  EXPECT_FALSE(data->Modified());
  EXPECT_EQ(changes, 0);
  d.Post();
  EXPECT_EQ(data->AsBytes(), (std::vector<uint8_t>{'a', 'b', 'c'}));

  d.Edit();
  {
    auto stream = d.CreateBlobStream(data, platform::bmWrite);
    stream->WriteBuffer("xy", 2);
  }
  EXPECT_TRUE(data->Modified());
  EXPECT_EQ(changes, 1);
  d.Post();
  d.First();
  d.Last();
  EXPECT_EQ(data->AsBytes(), (std::vector<uint8_t>{'x', 'y'}));
}

}  // namespace
}  // namespace dve
