// Field data of the engine dataset: the boundary formats between the
// engine's record buffers and the platform's field buffers, calculated
// fields, engine values of BLOBs, wide memo fields and BLOB streams.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/components/tests/support/TestDataSet.h"
#include "engine/foundation/DVEDataTypes.h"
#include "engine/foundation/DVEFormatSettings.h"
#include "engine/foundation/DVEVariantCore.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "platform/db/DBError.h"
#include "platform/db/SQLTimeStamp.h"

namespace dve {
namespace {

using namespace dve::testing;

struct Values {
  float single = 0;
  TDVEDateTime stamp{};
  int32_t date = 0;
  int32_t time = 0;
  TDVEDateTime dateTime{};
};

std::unique_ptr<RowsCursor> TypesCursor(const Values& v) {
  auto defs = MakeFieldDefs({{u"RATE", aftSingle, 0},
                             {u"STAMP", aftTimeStamp, 0},
                             {u"DAY", aftDate, 0},
                             {u"HOUR", aftTime, 0},
                             {u"WHEN", aftDateTime, 0}});
  auto c = std::make_unique<RowsCursor>(*defs, u"types");
  c->AddRow([&](uint8_t* b) {
    c->SetFieldData(0, &v.single, b);
    c->SetFieldData(1, &v.stamp, b);
    c->SetFieldData(2, &v.date, b);
    c->SetFieldData(3, &v.time, b);
    c->SetFieldData(4, &v.dateTime, b);
  });
  return c;
}

float StoredSingle(RowsCursor& c, int32_t rowId) {
  float f = 0;
  EXPECT_TRUE(c.GetFieldData(0, &f, c.Rows[static_cast<size_t>(c.IndexOfId(rowId))].fields.data()));
  return f;
}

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
  for (const platform::TFormatSettings* settings :
       {&DVEFormatSettings(), static_cast<const platform::TFormatSettings*>(&comma)}) {
    TDVEFormatSettingsScope scope(*settings);
    for (const Case& c : cases) {
      TestDataSet d(nullptr);
      d.GiveCursor(TypesCursor({}));
      d.Open();
      d.Edit();
      d.FieldByName(u"RATE")->SetAsFloat(c.written);
      d.Post();
      EXPECT_EQ(StoredSingle(d.Cursor(), 1), c.expected) << c.written;
      EXPECT_EQ(d.FieldByName(u"RATE")->AsFloat(), static_cast<double>(c.expected));
    }
  }
}

TEST(DataSetFieldsTest, TimestampsAndDatesReadInThePlatformsForms) {
  Values v;
  v.stamp = {TDateToDVEDate(45000.0), 3723004};  // 01:02:03.004
  v.date = TDateToDVEDate(45001.0);
  v.time = 43200000;  // noon
  v.dateTime = {TDateToDVEDate(45002.0), 21600000};
  TestDataSet d(nullptr);
  d.GiveCursor(TypesCursor(v));
  d.Open();
  auto* stamp = dynamic_cast<platform::TSQLTimeStampField*>(d.FieldByName(u"STAMP"));
  ASSERT_NE(stamp, nullptr);
  const platform::TSQLTimeStamp ts = stamp->AsSQLTimeStamp();
  EXPECT_EQ(ts, platform::DateTimeToSQLTimeStamp(45000.0 + 3723004.0 / 86400000.0));
  EXPECT_EQ(ts.Hour, 1);
  for (bool nativeFormat : {true, false}) {
    double day = 0, hour = 0, when = 0;
    ASSERT_TRUE(d.FieldByName(u"DAY")->GetData(&day, nativeFormat));
    ASSERT_TRUE(d.FieldByName(u"HOUR")->GetData(&hour, nativeFormat));
    ASSERT_TRUE(d.FieldByName(u"WHEN")->GetData(&when, nativeFormat));
    EXPECT_EQ(day, 45001.0);
    EXPECT_EQ(hour, 0.5);
    EXPECT_EQ(when, 45002.25);
  }
  // And back: the engine keeps its own forms.
  d.Edit();
  d.FieldByName(u"DAY")->SetAsDateTime(45010.0);
  stamp->SetAsSQLTimeStamp(platform::DateTimeToSQLTimeStamp(45011.5));
  d.Post();
  int32_t day = 0;
  TDVEDateTime st{};
  RowsCursor& c = d.Cursor();
  ASSERT_TRUE(c.GetFieldData(2, &day, c.Rows[0].fields.data()));
  ASSERT_TRUE(c.GetFieldData(1, &st, c.Rows[0].fields.data()));
  EXPECT_EQ(DVEDateToTDate(day), 45010.0);
  EXPECT_EQ(DVEDateTimeToTDateTime(st), 45011.5);
}

TEST(DataSetFieldsTest, ACalculatedTextLongerThanItsFieldKeepsItsTerminator) {
  auto defs = MakeFieldDefs({{u"ID", aftInteger, 0}});
  auto cursor = std::make_unique<RowsCursor>(*defs, u"calc");
  cursor->AddRow([](uint8_t*) {});
  TestDataSet d(nullptr);
  d.GiveCursor(std::move(cursor));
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
  EXPECT_EQ(label->AsString(), u"abcde");
  d.OnCalcFields = [&](platform::TDataSet*) { label->SetData("ab"); };
  d.Refresh();
  EXPECT_EQ(label->AsString(), u"ab");
}

std::unique_ptr<RowsCursor> MemoCursor() {
  auto defs = MakeFieldDefs({{u"ID", aftInteger, 0}, {u"DATA", aftBlob, 0}, {u"NOTE", aftWideMemo, 0}});
  auto c = std::make_unique<RowsCursor>(*defs, u"memos");
  c->AddRow([](uint8_t*) {});
  c->AddRow([](uint8_t*) {});
  c->Rows[1].blobs[1] = {'a', 'b', 'c'};
  return c;
}

TEST(DataSetFieldsTest, BlobValuesAreWholeAndEndInTwoUncountedZeros) {
  TestDataSet d(nullptr);
  d.GiveCursor(MemoCursor());
  d.Open();
  TDVEVariant value;
  d.GetFieldValue(value, 1, false, true);
  EXPECT_TRUE(value.IsNull());
  d.Next();
  d.GetFieldValue(value, 1, false, true);
  ASSERT_FALSE(value.IsNull());
  ASSERT_EQ(value.DataSize(), 3);
  EXPECT_EQ(std::memcmp(value.PData(), "abc\0\0", 5), 0);
  EXPECT_TRUE(d.Cursor().OpenBlobs.empty());
}

TEST(DataSetFieldsTest, WideMemoTextsAndTheirRefusals) {
  TestDataSet d(nullptr);
  d.GiveCursor(MemoCursor());
  d.Open();
  platform::TField* note = d.FieldByName(u"NOTE");
  d.Edit();
  d.SetWideMemoField(note, u"");
  d.Post();
  EXPECT_TRUE(note->IsNull());
  EXPECT_TRUE(d.Cursor().Blob(1, 2).empty());
  d.Edit();
  d.SetWideMemoField(note, u"Ωmega");
  d.Post();
  EXPECT_EQ(d.GetWideMemoField(note), u"Ωmega");
  EXPECT_EQ(d.Cursor().Blob(1, 2).size(), 10u);
  try {
    d.GetWideMemoField(d.FieldByName(u"DATA"));
    ADD_FAILURE() << "a plain BLOB was read as a wide memo";
  } catch (const platform::EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Field DATA is not a wide memo field");
  }
}

TEST(DataSetFieldsTest, WritingOutsideEditingIsRefused) {
  TestDataSet d(nullptr);
  d.GiveCursor(MemoCursor());
  d.Open();
  EXPECT_DVE_ERROR(d.FieldByName(u"ID")->SetAsInteger(1), 10007,
                   "Dataset not in edit or insert mode - Native error: 10007");
  auto* data = static_cast<platform::TBlobField*>(d.FieldByName(u"DATA"));
  EXPECT_DVE_ERROR(TDVEBlobStream(data, platform::bmWrite), 10111,
                   "Dataset not in edit or insert mode - Native error: 10111");
  EXPECT_TRUE(d.Cursor().OpenBlobs.empty());
  d.SetReadOnly(true);
  EXPECT_DVE_ERROR(d.CreateBlobStream(data, platform::bmWrite), 10107,
                   "Dataset is in read only mode - Native error: 10107");
}

TEST(DataSetFieldsTest, AWriteStreamStartsEmptyAndModifiesOnlyWhenWritten) {
  TestDataSet d(nullptr);
  d.GiveCursor(MemoCursor());
  d.Open();
  d.Next();
  auto* data = static_cast<platform::TBlobField*>(d.FieldByName(u"DATA"));
  int changes = 0;
  data->OnChange = [&](platform::TField*) { ++changes; };
  d.Edit();
  {
    auto stream = d.CreateBlobStream(data, platform::bmWrite);
    EXPECT_EQ(stream->Size(), 0);
  }
  EXPECT_FALSE(data->Modified());
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(d.Cursor().ModifiedBlobCloses, 0);
  d.Post();
  EXPECT_EQ(d.Cursor().Blob(2, 1), (std::vector<uint8_t>{'a', 'b', 'c'}));

  d.Edit();
  {
    auto stream = d.CreateBlobStream(data, platform::bmWrite);
    stream->WriteBuffer("xy", 2);
  }
  EXPECT_TRUE(data->Modified());
  EXPECT_EQ(changes, 1);
  d.Post();
  EXPECT_EQ(d.Cursor().Blob(2, 1), (std::vector<uint8_t>{'x', 'y'}));
}

}  // namespace
}  // namespace dve
