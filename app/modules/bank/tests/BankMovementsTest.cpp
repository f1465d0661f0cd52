// The movements page's list with its running totals under both filters,
// and the commands a movement's reconcile mark allows.
#include <gtest/gtest.h>

#include "app/modules/bank/BankMovements.h"
#include "platform/rtl/Convert.h"

namespace dovra {
namespace {

TMoney M(int64_t cents) {
  return TMoney::FromCents(cents);
}

// Current: 1,000.00 reconciled, then a debit of 200.00 and a credit of 50.00.
const std::vector<TMovementLine> kCurrent{{.Id = 1, .Credit = M(100000), .Reconcile = u"R"},
                                          {.Id = 2, .Debit = M(20000)},
                                          {.Id = 3, .Credit = M(5000), .Reconcile = u"P"}};

// One text for each row, its id and running total, then the list's own total, so a single
// comparison covers rows, order and sums.
std::vector<std::u16string> Totals(const TMovementList& list) {
  std::vector<std::u16string> out;
  for (const TListedMovement& r : list.Rows)
    out.push_back(platform::IntToStr(r.Id) + u" " + r.RunningTotal.Text(platform::TFormatSettings{}));
  out.push_back(u"total " + list.Total.Text(platform::TFormatSettings{}));
  return out;
}

// The amount passed is the reconciled balance. The open filter leaves out the "R" row and starts
// from that amount: 1,000 - 200 = 800, then + 50 = 850. The full filter starts from zero, as the
// "R" row itself brings the 1,000. An unknown filter, 7, lists nothing and its total stays at the
// amount passed.
TEST(BankMovements, BothFiltersEndOnTheBalance) {
  EXPECT_EQ(Totals(ListMovements(kFilterOpen, M(100000), kCurrent)),
            (std::vector<std::u16string>{u"2 800.00", u"3 850.00", u"total 850.00"}));
  EXPECT_EQ(Totals(ListMovements(kFilterAll, M(100000), kCurrent)),
            (std::vector<std::u16string>{u"1 1,000.00", u"2 800.00", u"3 850.00", u"total 850.00"}));
  EXPECT_EQ(Totals(ListMovements(7, M(100000), kCurrent)), (std::vector<std::u16string>{u"total 1,000.00"}));
  // Cents that drift as doubles add up exactly.
  std::vector<TMovementLine> dimes(10000, TMovementLine{.Credit = M(10)});
  // 10,000 x 0.10 is 1,000.00, which is 100000 cents.
  EXPECT_EQ(ListMovements(kFilterAll, M(0), dimes).Total, M(100000));
}

// The command for the mark a movement already has is checked and disabled, so it cannot be chosen
// again. "R" also blocks changing, deleting and pointing.
TEST(BankMovements, TheMarkDecidesTheCommands) {
  const TMarkState reconciled = MarkState(u"R", true).value();
  EXPECT_TRUE(reconciled.Reconciled.Checked);
  EXPECT_FALSE(reconciled.Reconciled.Enabled);
  EXPECT_FALSE(reconciled.ModifyAndDelete);
  EXPECT_FALSE(reconciled.Point.Enabled);
  EXPECT_TRUE(reconciled.StopTile);

  const TMarkState open = MarkState(u"", true).value();
  EXPECT_TRUE(open.Open.Checked);
  EXPECT_FALSE(open.Open.Enabled);
  EXPECT_TRUE(open.ModifyAndDelete);
  EXPECT_TRUE(open.PointTile);
  EXPECT_FALSE(open.StopTile);

  // The three marks count alike as pointed, and such a movement may still be changed.
  for (const char16_t* mark : {u"P", u"M", u"N"}) {
    const TMarkState pointed = MarkState(mark, true).value();
    EXPECT_TRUE(pointed.Point.Checked);
    EXPECT_FALSE(pointed.Point.Enabled);
    EXPECT_TRUE(pointed.ModifyAndDelete);
    EXPECT_FALSE(MarkState(mark, false)->MarkTile);
  }
  // With the second argument false even an open movement cannot be changed. An unknown mark gives
  // no state at all, so callers must test the result.
  EXPECT_FALSE(MarkState(u"", false)->ModifyAndDelete);
  EXPECT_FALSE(MarkState(u"X", true).has_value());
}

}  // namespace
}  // namespace dovra
