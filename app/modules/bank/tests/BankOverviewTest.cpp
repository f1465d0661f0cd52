// The accounts overview's rows: groups with their headers and subtotals,
// the conversion by an account's rate, and the layout's statement.
#include <gtest/gtest.h>

#include "app/modules/bank/BankOverview.h"
#include "platform/rtl/Convert.h"

namespace dovra {
namespace {

TMoney M(int64_t cents) {
  return TMoney::FromCents(cents);
}

// SubtotalInst labels the subtotals of layout 0 and SubtotalOther those of the other layouts; the
// different words show which one was taken.
const TOverviewTexts kTexts{
    .InstCaption = u"Bank", .TypeCaption = u"Type", .SubtotalInst = u"Subtotal", .SubtotalOther = u"Total"};

// Current and Savings share a bank, Current and Dollar a type, so layouts 0 and 1 group the same
// accounts differently. Dollar alone has a rate other than 1.
std::vector<TOverviewBalance> Fixture() {
  // In layout 0's order: by institution, then description.
  return {{.AcctId = 1,
           .AcctDesc = u"Current",
           .Balance = M(85000),
           .Reconciled = M(100000),
           .InstId = 1,
           .InstDesc = u"Bank North",
           .TypeId = 1,
           .TypeDesc = u"Checking",
           .Rate = 1.0,
           .Currency = u"EUR"},
          {.AcctId = 2,
           .AcctDesc = u"Savings",
           .Balance = M(50000),
           .InstId = 1,
           .InstDesc = u"Bank North",
           .TypeId = 2,
           .TypeDesc = u"Savings",
           .Rate = 1.0,
           .Currency = u"EUR"},
          {.AcctId = 3,
           .AcctDesc = u"Dollar",
           .Balance = M(10000),
           .InstId = 2,
           .InstDesc = u"Bank South",
           .TypeId = 1,
           .TypeDesc = u"Checking",
           .Rate = 0.85,
           .Currency = u"USD"}};
}

// An account row has its account id as kind, while the structural rows have zero or a negative
// number. Top, header and blank rows have no amounts, so the line ends after the description; an
// empty one leaves the trailing space seen in "-4 ". The word "rate" shows that the row holds a
// rate.
std::u16string Line(const TOverviewRow& r) {
  const platform::TFormatSettings s;
  std::u16string line = platform::IntToStr(r.Kind) + u" " + r.Desc;
  if (r.Kind == kOverviewTop || r.Kind == kOverviewHeader || r.Kind == kOverviewBlank) return line;
  line += u" " + r.Balance.Text(s) + u" / " + r.Reconciled.Text(s);
  if (r.Rate) line += u" " + r.Currency + u" rate";
  return line;
}

std::vector<std::u16string> Lines(const TOverview& o) {
  std::vector<std::u16string> out;
  for (const TOverviewRow& r : o.Rows) out.push_back(Line(r));
  return out;
}

// Amounts are converted before they are added: 100.00 x 0.85 is 85.00, and 850 + 500 + 85 gives
// the total 1,435.00. The total leaves out the subtotal rows, which would count each amount twice.
TEST(BankOverview, GroupsByInstitutionWithSubtotalsAndNoBlankAfterTheLast) {
  const TOverview o = BuildOverview(0, Fixture(), kTexts);
  EXPECT_EQ(Lines(o), (std::vector<std::u16string>{
                          u"-4 ", u"-2 Bank: Bank North", u"1 Current 850.00 / 1,000.00", u"2 Savings 500.00 / 0.00",
                          u"-3 Subtotal Bank North 1,350.00 / 1,000.00", u"0 ", u"-2 Bank: Bank South",
                          u"3 Dollar 85.00 / 0.00 USD rate", u"-3 Subtotal Bank South 85.00 / 0.00"}));
  EXPECT_EQ(o.TotalBalance, M(143500));
  EXPECT_EQ(o.TotalReconciled, M(100000));
  EXPECT_EQ(o.Accounts, 3);
  // Row 7 is Dollar: top, header, two accounts, subtotal, blank and the second header come before
  // it.
  EXPECT_EQ(o.Rows[7].Rate, 0.85);
  EXPECT_EQ(o.Rows[2].Currency, u"EUR");
  // The currency is filled for an account at rate 1 as well; only the rate stays empty.
  EXPECT_FALSE(o.Rows[2].Rate);
}

// BuildOverview does not sort: the balances must come in the layout's order, which is why the
// fixture is rearranged first.
TEST(BankOverview, GroupsByTypeAndOtherLayoutsHaveOneSubtotal) {
  std::vector<TOverviewBalance> byType = Fixture();
  std::swap(byType[1], byType[2]);  // layout 1's order: Checking, then Savings
  EXPECT_EQ(Lines(BuildOverview(1, byType, kTexts)),
            (std::vector<std::u16string>{u"-4 ", u"-2 Type: Checking", u"1 Current 850.00 / 1,000.00",
                                         u"3 Dollar 85.00 / 0.00 USD rate", u"-3 Total Checking 935.00 / 1,000.00",
                                         u"0 ", u"-2 Type: Savings", u"2 Savings 500.00 / 0.00",
                                         u"-3 Total Savings 500.00 / 0.00"}));
  // Layout 2 has no groups, so the single subtotal has no name; that leaves the two spaces before
  // 1,435.00.
  EXPECT_EQ(Lines(BuildOverview(2, Fixture(), kTexts)),
            (std::vector<std::u16string>{u"-4 ", u"1 Current 850.00 / 1,000.00", u"2 Savings 500.00 / 0.00",
                                         u"3 Dollar 85.00 / 0.00 USD rate", u"-3 Total  1,435.00 / 1,000.00"}));
}

// The rate is compared with 1 after rounding to six decimals: 1.0000004 and 0.9999996 both round
// to 1.000000 and leave the amount as it is, while 1.0000005 converts.
TEST(BankOverview, OnlyARateThatRoundsAwayFromOneConvertsAndShows) {
  std::vector<TOverviewBalance> b = Fixture();
  b[2].Rate = 1.0000004;
  b[0].Currency.reset();  // no currency row: unconverted, no code
  b[0].Rate = 0.5;
  b[1].Rate.reset();  // no account row: copied unchanged
  const TOverview o = BuildOverview(0, b, kTexts);
  // The rate 0.5 halves both amounts, 850.00 to 425.00 and 1,000.00 to 500.00, although the row
  // without a currency shows no rate.
  EXPECT_EQ(Line(o.Rows[2]), u"1 Current 425.00 / 500.00");
  EXPECT_EQ(o.Rows[2].Currency, u"");
  EXPECT_EQ(Line(o.Rows[3]), u"2 Savings 500.00 / 0.00");
  EXPECT_EQ(Line(o.Rows[7]), u"3 Dollar 100.00 / 0.00");
  EXPECT_TRUE(RateConverts(1.0000005));
  EXPECT_FALSE(RateConverts(0.9999996));
  // A converted 2.675 shows 2.68, as its exact amount.
  b[2].Balance = M(1070);
  b[2].Rate = 0.25;
  EXPECT_EQ(Line(BuildOverview(0, b, kTexts).Rows[7]), u"3 Dollar 2.68 / 0.00 USD rate");
}

// For layouts 0 and 1 the first word is matched in any case and rewritten with TOP, outer blanks
// are cut and the order by is appended. That order is what puts the rows of one group next to each
// other.
TEST(BankOverview, TheLayoutsStatementGetsItsOrderAndTop) {
  EXPECT_EQ(
      OverviewSql(0, u" Select \nfrom hv_bank_balance\n"),
      u"SELECT TOP 1000000000\nfrom hv_bank_balance\norder by hv_bank_balance_inst_desc, hv_bank_balance_acct_desc");
  EXPECT_EQ(OverviewSql(1, u"select\nfrom x"),
            u"SELECT TOP 1000000000\nfrom x\norder by hv_bank_balance_type_desc, hv_bank_balance_acct_desc");
  // Layout 2 takes the statement unchanged, so any order must already be in it.
  EXPECT_EQ(OverviewSql(2, u"select a\nfrom x"), u"select a\nfrom x");
}

}  // namespace
}  // namespace dovra
