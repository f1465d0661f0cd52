// The parameter editors of the database component: defaults, the setters'
// ranges, and the exchanges that copy values unchecked.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/components/DVEDatabaseEditors.h"
#include "platform/rtl/Convert.h"

namespace dve {
namespace {

// Each editor is read straight after construction, before a setter runs, so the values come from
// the constructors alone. The lock defaults 1000 and 1 also appear in
// LockSettersIgnoreValuesOutOfRange as what remains after a refused call, so a changed default
// touches both tests.
TEST(DatabaseEditors, DefaultsAreThoseOfANewDatabaseComponent) {
  TDVEOptionsEditor options;
  EXPECT_EQ(options.MaxSessionCount(), 2u);
  EXPECT_EQ(options.PageSize(), 4096u);
  EXPECT_EQ(options.ExtentPageCount(), 8);
  EXPECT_EQ(options.RandomSearchRetryCount(), 10u);
  TDVELockParamsEditor lock;
  EXPECT_EQ(lock.RetryCount(), 1000);
  EXPECT_EQ(lock.Delay(), 1);
  TDVEBackupParamsEditor backup;
  EXPECT_EQ(backup.CompressionAlgorithm(), acaNone);
  EXPECT_EQ(backup.CompressionMode(), 1);
  EXPECT_EQ(backup.BlockSize(), 102400);
  EXPECT_TRUE(backup.Description().empty());
  EXPECT_EQ(backup.CryptoParams().CryptoAlgorithm(), craNone);
}

// These setters pull a value outside the range to the nearest bound and raise nothing, while the
// lock setters below drop such a value.
TEST(DatabaseEditors, OptionSettersKeepValuesInRange) {
  struct Case {
    const char* what;
    std::function<void(TDVEOptionsEditor&)> set;
    std::function<uint32_t(const TDVEOptionsEditor&)> get;
    uint32_t expected;
  };
  // Each helper returns a second lambda that holds v by copy, because the setter runs in the loop,
  // long after the helper's own argument is gone.
  auto pageSize = [](uint32_t v) { return [v](TDVEOptionsEditor& e) { e.SetPageSize(v); }; };
  auto sessions = [](uint32_t v) { return [v](TDVEOptionsEditor& e) { e.SetMaxSessionCount(v); }; };
  auto extent = [](uint16_t v) { return [v](TDVEOptionsEditor& e) { e.SetExtentPageCount(v); }; };
  auto retries = [](uint32_t v) { return [v](TDVEOptionsEditor& e) { e.SetRandomSearchRetryCount(v); }; };
  auto getPage = [](const TDVEOptionsEditor& e) { return e.PageSize(); };
  auto getSessions = [](const TDVEOptionsEditor& e) { return e.MaxSessionCount(); };
  // The braces allow only a widening conversion, so a getter whose type no longer fits uint32_t
  // would fail to compile instead of being cut short.
  auto getExtent = [](const TDVEOptionsEditor& e) { return uint32_t{e.ExtentPageCount()}; };
  auto getRetries = [](const TDVEOptionsEditor& e) { return e.RandomSearchRetryCount(); };
  // The rows take values below, inside and above a range: page size 100 rises to 128, 3072 stays
  // although it is no power of two, and 70000 falls to 65535.
  const std::vector<Case> cases = {
      {"PageSize 100", pageSize(100), getPage, 128},
      {"PageSize 128", pageSize(128), getPage, 128},
      {"PageSize 3072", pageSize(3072), getPage, 3072},
      {"PageSize 70000", pageSize(70000), getPage, 65535},
      {"MaxSessionCount 0", sessions(0), getSessions, 1},
      {"MaxSessionCount 1", sessions(1), getSessions, 1},
      {"MaxSessionCount 5", sessions(5), getSessions, 2},
      {"ExtentPageCount 1", extent(1), getExtent, 4},
      {"ExtentPageCount 256", extent(256), getExtent, 256},
      {"ExtentPageCount 300", extent(300), getExtent, 256},
      {"RandomSearchRetryCount 0", retries(0), getRetries, 1},
      {"RandomSearchRetryCount 50", retries(50), getRetries, 50},
      {"RandomSearchRetryCount 500", retries(500), getRetries, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new editor for each row keeps one row's result from passing as the next one's.
    TDVEOptionsEditor editor;
    c.set(editor);
    EXPECT_EQ(c.get(editor), c.expected);
  }
}

TEST(DatabaseEditors, LockSettersIgnoreValuesOutOfRange) {
  struct Case {
    int32_t retryCount;
    int32_t delay;
    int32_t expectedRetryCount;
    int32_t expectedDelay;
  };
  // The two limits differ: 0 is refused as a retry count, which stays 1000, but accepted as a
  // delay. The last row shows that 120000 retries are not capped.
  const Case cases[] = {{0, -1, 1000, 1}, {-5, 0, 1000, 0}, {10, 500, 10, 500}, {120000, 1, 120000, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.retryCount << ", " << c.delay);
    TDVELockParamsEditor editor;
    editor.SetRetryCount(c.retryCount);
    editor.SetDelay(c.delay);
    EXPECT_EQ(editor.RetryCount(), c.expectedRetryCount);
    EXPECT_EQ(editor.Delay(), c.expectedDelay);
  }
}

TEST(DatabaseEditors, RecordsAndAssignCopyValuesUnchecked) {
  TDVEOptionsEditor options;
  // The setters would have turned these four into 1, 128, 4 and 100. Reading them back unchanged
  // shows that the record bypasses the ranges.
  options.SetOptions({0, 100, 1, 500});
  TDVEOptionsEditor optionsCopy;
  optionsCopy.Assign(&options);
  // The source is checked along with the copy, so a failure tells whether SetOptions or Assign
  // altered a value.
  for (const TDVEOptionsEditor* e : {&options, &optionsCopy}) {
    EXPECT_EQ(e->MaxSessionCount(), 0u);
    EXPECT_EQ(e->PageSize(), 100u);
    EXPECT_EQ(e->ExtentPageCount(), 1);
    EXPECT_EQ(e->RandomSearchRetryCount(), 500u);
  }

  TDVELockParamsEditor lock;
  lock.SetLockParams({0, -1});
  TDVELockParamsEditor lockCopy;
  lockCopy.Assign(&lock);
  EXPECT_EQ(lockCopy.GetLockParams().RetryCount, 0);
  EXPECT_EQ(lockCopy.GetLockParams().Delay, -1);

  TDVEBackupParamsEditor backup;
  backup.SetCompressionAlgorithm(acaBZIP);
  backup.SetCompressionMode(9);
  backup.SetDescription(u"Weekly");
  backup.SetBlockSize(0);
  // The cipher is set through the nested editor, so Assign has to copy that editor's content as
  // well as the plain fields.
  backup.CryptoParams().SetCryptoAlgorithm(craRijndael_256);
  TDVEBackupParamsEditor backupCopy;
  backupCopy.Assign(&backup);
  EXPECT_EQ(backupCopy.CompressionAlgorithm(), acaBZIP);
  EXPECT_EQ(backupCopy.CompressionMode(), 9);
  EXPECT_EQ(backupCopy.Description(), u"Weekly");
  EXPECT_EQ(backupCopy.BlockSize(), 0);
  EXPECT_EQ(backupCopy.CryptoParams().CryptoAlgorithm(), craRijndael_256);
  // Equal algorithms would also result from two editors sharing one crypto editor, where a later
  // change to one would show in the other. Different addresses rule that out.
  EXPECT_NE(&backupCopy.CryptoParams(), &backup.CryptoParams()) << "each editor owns its crypto editor";

  // An editor of another kind is refused and changes nothing.
  EXPECT_THROW(optionsCopy.Assign(&lock), platform::EConvertError);
  // 100 came from the earlier Assign and differs from the default 4096, so an editor reset before
  // the refusal would be noticed.
  EXPECT_EQ(optionsCopy.PageSize(), 100u);
}

}  // namespace
}  // namespace dve
