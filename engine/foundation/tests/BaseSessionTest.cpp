// What the abstract session and the SQL processor base do on their own.
#include <gtest/gtest.h>

#include "engine/foundation/DVEBaseSession.h"
#include "engine/foundation/DVESQLParams.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/foundation/tests/support/FakeBases.h"

namespace dve {
namespace {

using testing::FakeSession;

TEST(BaseSession, SequenceValuesAreNamedObjectsOfExactNames) {
  FakeSession s;
  EXPECT_EQ(s.SessionID, -1);
  s.SetSequenceValue(u"Seq", 1);
  s.SetSequenceValue(u"Seq", 2);
  ASSERT_EQ(s.NamedObjectCount(), 1);
  EXPECT_EQ(static_cast<TDVESessionNamedObjectSequenceValue*>(s.GetNamedObject(u"Seq"))->Value, 2);
  s.SetSequenceValue(u"SEQ", 3);  // another case is another name
  EXPECT_EQ(s.NamedObjectCount(), 2);
  EXPECT_EQ(s.GetNamedObject(u"seq"), nullptr);
}

TEST(BaseSession, BaseBodies) {
  FakeSession s;
  EXPECT_EQ(s.GetTableComment(u"any"), u"");
  EXPECT_DVE_ERROR(s.CreateDatabase(), 10888, "Error - operation is not supported - Native error: 10888");
  s.DatabaseName = "db";
  s.SessionName = "se";
  s.InMemory = true;
  TDVESQLDatabaseParams p;
  s.SetDatabaseParams(p);
  EXPECT_EQ(p.Session, &s);
  EXPECT_TRUE(p.ParamsSet && p.RequestLive && p.InMemory);
  EXPECT_EQ(p.DatabaseName, "db");
  EXPECT_EQ(p.Params, nullptr);
}

class CountingProcessor : public TDVESQLProcessor {
 public:
  TDVECursor* OpenQuery(TDVEWideStringList* tableNames) override {
    TDVECursor* result = TDVESQLProcessor::OpenQuery(tableNames);
    FNeverOpened = false;  // the statement counts as prepared
    return result;
  }
  void UpdateParams() override {
    TDVESQLProcessor::UpdateParams();
    ++Updates;
  }
  int Updates = 0;
};

TEST(SQLProcessor, UpdatesParametersOnlyWhenTheirValuesChanged) {
  CountingProcessor p;
  p.SQLParams->AddCreated()->SetAsInteger(1);
  p.RowsAffected = 9;
  p.OpenQuery(nullptr);
  EXPECT_EQ(p.Updates, 0);  // never before the first open
  EXPECT_EQ(p.RowsAffected, 0);
  p.ExecuteQuery();
  EXPECT_EQ(p.Updates, 0);
  p.SQLParams->GetValue(0)->SetAsInteger(2);
  p.OpenQuery(nullptr);
  EXPECT_EQ(p.Updates, 1);
  EXPECT_TRUE(p.FParamsChanged);
  p.OpenQuery(nullptr);
  EXPECT_EQ(p.Updates, 1);
  EXPECT_FALSE(p.FParamsChanged);
}

}  // namespace
}  // namespace dve
