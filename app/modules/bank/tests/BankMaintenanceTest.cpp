// The maintenance page's command states, count and find rules.
#include <gtest/gtest.h>

#include "app/modules/bank/BankMaintenance.h"

namespace dovra {
namespace {

TEST(BankMaintenance, CommandsFollowLayoutRowsAndInstitutions) {
  // Without institutions no account can be made; banks can.
  EXPECT_FALSE(MaintenanceCommands(kMaintAccounts, {}).New);
  EXPECT_TRUE(MaintenanceCommands(kMaintBanks, {}).New);
  EXPECT_FALSE(MaintenanceCommands(kMaintAccounts, {}).Report);
  EXPECT_FALSE(MaintenanceCommands(kMaintAccounts, {}).Search);

  const TMaintCounts some{.Rows = 2, .Institutions = 2, .Accounts = 3};
  const TMaintCommands accounts = MaintenanceCommands(kMaintAccounts, some);
  EXPECT_TRUE(accounts.New);
  EXPECT_TRUE(accounts.ModifyViewDeleteExport);
  EXPECT_FALSE(accounts.MailAndWeb);
  EXPECT_TRUE(accounts.AccountsTile);
  EXPECT_TRUE(MaintenanceCommands(kMaintBanks, some).MailAndWeb);

  // A bank list without accounts: no movements tile; with no listed row
  // (a find matched nothing) report still opens.
  const TMaintCommands empty = MaintenanceCommands(kMaintBanks, {.Rows = 0, .Institutions = 1});
  EXPECT_TRUE(empty.Report);
  EXPECT_FALSE(empty.MailAndWeb);
  EXPECT_FALSE(empty.Navigation);
  EXPECT_FALSE(empty.AccountsTile);
}

TEST(BankMaintenance, TheCountHasOneSeparatorBeforeItsLastThreeDigits) {
  struct Case {
    int64_t Count;
    std::u16string_view Text;
  } cases[] = {{0, u"0"}, {999, u"999"}, {1234, u"1,234"}, {1234567, u"1234,567"}};
  for (const Case& c : cases) EXPECT_EQ(MaintenanceCountNumber(c.Count, u','), c.Text);
}

TEST(BankMaintenance, TheFindTextIsDataOverTheFields) {
  EXPECT_EQ(MaintenanceFindText(u"a\"b'c%d"), u"abcd");
  const std::vector<std::u16string> current{u"Current", u"Bank North", u"Checking", u"Anna", u"EUR", u"A-00000001"};
  EXPECT_TRUE(MaintenanceRowMatches(u"north", current));
  EXPECT_TRUE(MaintenanceRowMatches(u"A-0000", current));
  EXPECT_TRUE(MaintenanceRowMatches(u"", current));
  EXPECT_FALSE(MaintenanceRowMatches(u"south", current));
  // Pattern characters match only themselves.
  EXPECT_FALSE(MaintenanceRowMatches(u"_", current));
  EXPECT_FALSE(MaintenanceRowMatches(u"*", current));
}

}  // namespace
}  // namespace dovra
