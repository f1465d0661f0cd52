// Transactions: the tables a transaction touched, and what its commit and
// rollback do to them.
#include <gtest/gtest.h>

#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/foundation/tests/support/FakeBases.h"
#include "engine/storage/DVEMemEngine.h"
#include "engine/storage/DVETransaction.h"
#include "engine/storage/tests/support/FakeTableLayer.h"

namespace dve {
namespace {

using testing::FakeCursor;
using testing::FakeSession;

TEST(Transaction, TakesEachTransactionalTableOnce) {
  TDVEMemoryDatabaseData db("MEM");
  FakeSession session;
  session.SessionID = 4;
  FakeCursor cursor;
  cursor.Session = &session;
  cursor.InMemory = true;
  cursor.TableName = u"T";
  TDVETableData* table = db.CreateTableData(cursor);
  testing::FakeDatabaseData plainDb;
  cursor.TableName = u"Plain";
  TDVETableData* plain = plainDb.CreateTableData(cursor);

  TDVETransaction tr(&session, &db);
  EXPECT_EQ(tr.SessionID(), 4);
  EXPECT_DVE_ERROR(tr.AddTableData(nullptr), 11908, "Nil pointer occured - Native error: 11908");
  EXPECT_TRUE(tr.AddTableData(table));
  EXPECT_FALSE(tr.AddTableData(table));
  EXPECT_FALSE(tr.AddTableData(plain));  // not transactional
  EXPECT_EQ(tr.TableDataList().size(), 1u);
  EXPECT_FALSE(tr.IsFinished());
}

}  // namespace
}  // namespace dve
