// The account and institution saves on copies of the master: references,
// look-ups, the three rows of an account kept in step, the delete of all
// that hangs on an account, and a failing step that leaves nothing behind.
#include <gtest/gtest.h>

#include <memory>

#include "app/modules/bank/BankSave.h"
#include "app/system/Transactions.h"
#include "app/system/tests/SystemTesting.h"
#include "platform/db/DBError.h"
#include "platform/rtl/Convert.h"

namespace dovra::testing {
namespace {

std::u16string Id(int32_t id) {
  return platform::IntToStr(id);
}

// A fixed moment, so the saves get the same time on every run.
platform::TDateTime Now() {
  return platform::EncodeDate(2016, 5, 3) + platform::EncodeTime(10, 0, 0, 0);
}

// Each test gets its own copy of the master in a scratch folder. The tables are opened here
// because the saves work on open ones; the queries stay closed until they are used.
struct BankSave : ServicesFixture {
  BankSave() {
    system = OpenMaster(folder);
    dm = std::make_unique<Tdm9500>(nullptr);
    dm->DoCreate();
    for (int32_t i = 0; i < dm->ComponentCount(); ++i)
      if (auto* t = dynamic_cast<dve::TDVETable*>(dm->Components(i))) t->Open();
  }
  // The module goes first, as its sets are open on the system's database; then the window and the
  // system, all before the folder with the files is removed.
  ~BankSave() override {
    dm.reset();
    window.reset();
    system.reset();
  }
  // A query that returns no row or no number gives -1, which no expected count equals.
  int32_t Count(const std::u16string& table, const std::u16string& where = {}) {
    const std::vector<std::u16string> rows =
        SelectRows(u"SELECT COUNT(*) FROM " + table + (where.empty() ? u"" : u" WHERE " + where));
    int32_t n = -1;
    if (rows.empty() || !platform::TryStrToInt(rows[0], n)) return -1;
    return n;
  }
  // The columns of the row come joined by "|". Any number of rows other than one gives a text such
  // as "<0 rows>", which fails the comparison and tells why.
  std::u16string One(const std::u16string& sql) {
    const std::vector<std::u16string> rows = SelectRows(sql);
    return rows.size() == 1 ? rows[0] : u"<" + platform::IntToStr(static_cast<int64_t>(rows.size())) + u" rows>";
  }
  // The stored number is the next one to give, not the last one given: after A-00000001 it reads
  // 2.
  std::u16string Counter(const std::u16string& letter) {
    return One(u"SELECT hv_bank_reference_numb FROM hv_bank_reference WHERE hv_bank_reference_char = '" + letter +
               u"'");
  }
  // Made on first use and then reused, with 0 meaning not made yet. A test that saves another
  // institution before calling this moves Bank North to the second "B" number.
  int32_t North() {
    if (!NorthId) NorthId = InstitutionSaveNew(*dm, {.Name = u"Bank North", .Country = u"Belgium"}, Now()).Id;
    return NorthId;
  }
  // Bank North must exist before the account is saved, since a save looks the institution up by
  // name and does not make it. The rate stays at its default of 1.
  TAccountEntry Current() {
    North();
    return {.Desc = u"Current",
            .Number = u"001-2345678-90",
            .Institution = u"Bank North",
            .Type = u"Checking",
            .Currency = u"EUR",
            .Owner = u"Anna"};
  }
  // Differs in description and type, and has an empty number to test the "-" stored for it.
  TAccountEntry Savings() {
    TAccountEntry e = Current();
    e.Desc = u"Savings";
    e.Number = u"";
    e.Type = u"Savings";
    return e;
  }
  // A movement, a cheque counter and a predefined movement of the account.
  void AddDependants(int32_t acct) {
    // Each of the three statements adds one row, so Dependants goes up by three.
    ExecuteSql(u"INSERT INTO hv_bank_hist (hv_bank_hist_acct_id, hv_bank_hist_credit) VALUES (" + Id(acct) + u", 50)");
    ExecuteSql(u"INSERT INTO hv_bank_cheque (hv_bank_cheque_acct_id, hv_bank_cheque_lastnum) VALUES (" + Id(acct) +
               u", 120)");
    ExecuteSql(u"INSERT INTO hv_bank_action (hv_bank_action_acct_id, hv_bank_action_desc) VALUES (" + Id(acct) +
               u", 'Rent')");
  }
  // 3 after one AddDependants call and 0 once the account's delete has taken them all.
  int32_t Dependants(int32_t acct) {
    return Count(u"hv_bank_hist", u"hv_bank_hist_acct_id = " + Id(acct)) +
           Count(u"hv_bank_cheque", u"hv_bank_cheque_acct_id = " + Id(acct)) +
           Count(u"hv_bank_action", u"hv_bank_action_acct_id = " + Id(acct));
  }

  ScratchFolder folder;
  std::unique_ptr<Tdm9000> system;
  std::unique_ptr<Tdm9500> dm;
  int32_t NorthId = 0;
};

// A small letter counts as its capital. A first character outside A to Z, such as an accented
// letter or a digit, falls under "Z", so the last two keys share one counter and get 1 and 2.
TEST_F(BankSave, ReferencesTakeTheLetterAndWrapPastTheLastNumber) {
  struct Case {
    std::u16string Key, Reference;
  } cases[] = {{u"b", u"B-00000001"}, {u"b", u"B-00000002"}, {u"\u00c9", u"Z-00000001"}, {u"1", u"Z-00000002"}};
  for (const Case& c : cases) EXPECT_EQ(BankReference(*dm->tbhv_bank_reference, c.Key), c.Reference);

  ExecuteSql(u"INSERT INTO hv_bank_reference (hv_bank_reference_char, hv_bank_reference_numb) VALUES ('A', 99999999)");
  // The row was inserted by SQL behind the open table, so the table is read again before the next
  // reference is taken.
  dm->tbhv_bank_reference->Refresh();
  // With 99999999 stored, the number starts over at 0 and the counter moves on to 1, which keeps
  // the reference at eight digits.
  EXPECT_EQ(BankReference(*dm->tbhv_bank_reference, u"A"), u"A-00000000");
  EXPECT_EQ(BankReference(*dm->tbhv_bank_reference, u"A"), u"A-00000001");
}

// Reads all three rows back by SQL, so what is compared is what the database holds and not the
// state of the module's tables.
TEST_F(BankSave, ANewAccountHasItsBalanceRowAtZeroAndItsParty) {
  const TSavedAccount first = AccountSaveNew(*dm, Current(), Now());
  EXPECT_EQ(first.Reference, u"A-00000001");
  EXPECT_EQ(Counter(u"A"), u"2");
  EXPECT_EQ(One(u"SELECT hv_bank_acct_desc, hv_bank_acct_number, hv_bank_acct_inst_id, hv_bank_acct_reference "
                u"FROM hv_bank_acct WHERE hv_bank_acct_id = " +
                Id(first.Id)),
            u"Current|001-2345678-90|" + Id(NorthId) + u"|A-00000001");
  EXPECT_EQ(One(u"SELECT hv_bank_balance_acct_desc, hv_bank_balance_balance, hv_bank_balance_reconciledbalance, "
                u"hv_bank_balance_inst_desc, hv_bank_balance_type_desc FROM hv_bank_balance "
                u"WHERE hv_bank_balance_acct_id = " +
                Id(first.Id)),
            u"Current|0|0|Bank North|Checking");
  EXPECT_EQ(Count(u"hv_bank_party", u"hv_bank_party_name = 'Current' AND hv_bank_party_type = 'A'"), 1);

  // The second save must add an account and not overwrite the first, hence the new reference and
  // the different id.
  const TSavedAccount second = AccountSaveNew(*dm, Savings(), Now());
  EXPECT_EQ(second.Reference, u"A-00000002");
  EXPECT_NE(second.Id, first.Id);
  // An empty number is kept as "-".
  EXPECT_EQ(One(u"SELECT hv_bank_acct_number FROM hv_bank_acct WHERE hv_bank_acct_id = " + Id(second.Id)), u"-");
}

// The text is trimmed before it is cut: " usdx" becomes "usdx", then "USD". Cutting first would
// leave " us". The second save finds that row and adds none.
TEST_F(BankSave, ACurrencyTypedInLowerCaseArrivesAsOneUpperCaseRow) {
  const int32_t before = Count(u"hv_syst_curr");
  TAccountEntry e = Current();
  e.Currency = u" usdx";
  const TSavedAccount a = AccountSaveNew(*dm, e, Now());
  EXPECT_EQ(Count(u"hv_syst_curr"), before + 1);
  EXPECT_EQ(One(u"SELECT sc.hv_syst_curr_desc FROM hv_bank_acct ba, hv_syst_curr sc "
                u"WHERE sc.hv_syst_curr_id = ba.hv_bank_acct_curr_id AND ba.hv_bank_acct_id = " +
                Id(a.Id)),
            u"USD");
  e = Savings();
  e.Currency = u"USD";
  AccountSaveNew(*dm, e, Now());
  EXPECT_EQ(Count(u"hv_syst_curr"), before + 1);
}

// 1.23456 has more decimals than an amount keeps, so it shows that the rate is stored as a double
// and not as a TMoney.
TEST_F(BankSave, RatesParseInTheLocalesFormatAndStayUnrounded) {
  platform::TFormatSettings comma;
  comma.DecimalSeparator = u',';
  comma.ThousandSeparator = u'.';
  EXPECT_EQ(ParseAccountRate(u"1.23456", platform::TFormatSettings{}), 1.23456);
  EXPECT_EQ(ParseAccountRate(u"0,85", comma), 0.85);
  for (const char16_t* bad : {u"abc", u"", u"1,5x"}) EXPECT_FALSE(ParseAccountRate(bad, platform::TFormatSettings{}));

  TAccountEntry e = Current();
  e.Rate = 1.23456;
  const TSavedAccount a = AccountSaveNew(*dm, e, Now());
  // Closed before the parameter is set, so that Open runs the statement for this account.
  dm->quhv_bank_acct_full->Close();
  dm->quhv_bank_acct_full->ParamByName(u"ActualRecord")->SetAsInteger(a.Id);
  dm->quhv_bank_acct_full->Open();
  // No row would mean that the account or one of its four look-up rows is missing; the reads below
  // need a record, so the test stops here.
  ASSERT_FALSE(dm->quhv_bank_acct_full->Eof());
  EXPECT_EQ(dm->quhv_bank_acct_full->FieldByName(u"hv_bank_acct_curr_rate")->AsFloat(), 1.23456);
  EXPECT_EQ(dm->quhv_bank_acct_full->FieldByName(u"instdesc")->AsWideString(), u"Bank North");
  EXPECT_EQ(dm->quhv_bank_acct_full->FieldByName(u"currdesc")->AsWideString(), u"EUR");
  EXPECT_EQ(dm->quhv_bank_acct_full->FieldByName(u"typedesc")->AsWideString(), u"Checking");
  EXPECT_EQ(dm->quhv_bank_acct_full->FieldByName(u"ownerdesc")->AsWideString(), u"Anna");
  dm->quhv_bank_acct_full->Close();
}

// The text asked for is trimmed before comparing and case counts. Passing the account's own id
// leaves it out, which lets a form save an unchanged description.
TEST_F(BankSave, DescriptionsAreUniqueExactlyAndAnAccountMayKeepItsOwn) {
  const int32_t current = AccountSaveNew(*dm, Current(), Now()).Id;
  EXPECT_TRUE(AccountDescTaken(*dm, u" Current "));
  EXPECT_FALSE(AccountDescTaken(*dm, u"current"));
  EXPECT_FALSE(AccountDescTaken(*dm, u"Current", current));
  EXPECT_TRUE(InstitutionNameTaken(*dm, u"Bank North"));
  EXPECT_FALSE(InstitutionNameTaken(*dm, u"Bank North", NorthId));
}

TEST_F(BankSave, ARenameCarriesToTheBalanceRowAndThePartyAndKeepsTheBalances) {
  const TSavedAccount a = AccountSaveNew(*dm, Current(), Now());
  // A new balance row is at 0 / 0, where a save that reset the balances would go unnoticed; 850
  // and 1000 make it visible. The refresh that follows lets the open table see the values before
  // the save edits the row.
  ExecuteSql(u"UPDATE hv_bank_balance SET hv_bank_balance_balance = 850, hv_bank_balance_reconciledbalance = 1000");
  dm->tbhv_bank_balance->Refresh();
  TAccountEntry e = Current();
  e.Desc = u"Daily";
  e.Type = u"Current";
  EXPECT_EQ(AccountSaveModify(*dm, a.Id, e, Now() + 1), u"A-00000001");
  // With no WHERE clause this also proves that the modify rewrote the one balance row and did not
  // add a second.
  EXPECT_EQ(One(u"SELECT hv_bank_balance_acct_desc, hv_bank_balance_type_desc, hv_bank_balance_balance, "
                u"hv_bank_balance_reconciledbalance FROM hv_bank_balance"),
            u"Daily|Current|850|1000");
  // The old party name must be gone as well: the row is renamed, not joined by a new one.
  EXPECT_EQ(Count(u"hv_bank_party", u"hv_bank_party_type = 'A' AND hv_bank_party_name = 'Daily'"), 1);
  EXPECT_EQ(Count(u"hv_bank_party", u"hv_bank_party_name = 'Current'"), 0);
  // A modify keeps the reference, so it must not use up a number.
  EXPECT_EQ(Counter(u"A"), u"2");
  EXPECT_THROW(AccountSaveModify(*dm, 9999, e, Now()), platform::EDatabaseError);
}

// The second account with its own dependants is the control: its rows must all survive. The name
// "A & B" checks that the party row is still found when the name holds an ampersand.
TEST_F(BankSave, DeletingAnAccountTakesAllThatHangsOnItAndNothingElse) {
  TAccountEntry amp = Current();
  amp.Desc = u"A & B";
  const int32_t current = AccountSaveNew(*dm, amp, Now()).Id;
  const int32_t savings = AccountSaveNew(*dm, Savings(), Now()).Id;
  AddDependants(current);
  AddDependants(savings);
  EXPECT_EQ(AccountDelete(*dm, current), u"A-00000001");
  EXPECT_EQ(Count(u"hv_bank_acct", u"hv_bank_acct_id = " + Id(current)), 0);
  EXPECT_EQ(Count(u"hv_bank_balance", u"hv_bank_balance_acct_id = " + Id(current)), 0);
  EXPECT_EQ(Dependants(current), 0);
  EXPECT_EQ(Count(u"hv_bank_party", u"hv_bank_party_name = 'A & B'"), 0);
  EXPECT_EQ(Count(u"hv_bank_acct"), 1);
  EXPECT_EQ(Count(u"hv_bank_balance"), 1);
  EXPECT_EQ(Dependants(savings), 3);
  EXPECT_EQ(Count(u"hv_bank_party", u"hv_bank_party_name = 'Savings'"), 1);
  // Deleting the same id again finds no account, so the reference is empty and nothing is thrown.
  EXPECT_EQ(AccountDelete(*dm, current), u"");
}

TEST_F(BankSave, AFailingStepLeavesTheAccountAsItWas) {
  const int32_t current = AccountSaveNew(*dm, Current(), Now()).Id;
  AddDependants(current);
  // The handler makes the delete of the party row fail, so whatever the delete had removed by then
  // must come back. It stays set until the test ends, which is harmless as each test makes its own
  // module.
  dm->tbhv_bank_party->BeforeDelete = [](platform::TDataSet*) { throw platform::EDatabaseError(u"injected"); };
  EXPECT_THROW(AccountDelete(*dm, current), platform::EDatabaseError);
  EXPECT_EQ(Count(u"hv_bank_acct"), 1);
  EXPECT_EQ(Count(u"hv_bank_balance"), 1);
  EXPECT_EQ(Dependants(current), 3);
  EXPECT_EQ(Count(u"hv_bank_party", u"hv_bank_party_name = 'Current'"), 1);

  // A new account whose party row fails leaves no account, balance row,
  // look-up row nor used number.
  dm->tbhv_bank_party->BeforePost = [](platform::TDataSet*) { throw platform::EDatabaseError(u"injected"); };
  // Counted before the save: "Brokerage" is a new type, so the save has to add a look-up row, and
  // the rollback must remove it again.
  const int32_t types = Count(u"hv_bank_type");
  TAccountEntry e = Savings();
  e.Type = u"Brokerage";
  EXPECT_THROW(AccountSaveNew(*dm, e, Now()), platform::EDatabaseError);
  EXPECT_EQ(Count(u"hv_bank_acct"), 1);
  EXPECT_EQ(Count(u"hv_bank_balance"), 1);
  EXPECT_EQ(Count(u"hv_bank_type"), types);
  // Still 2, the value left by the first account: the number taken by the failed save is given
  // back.
  EXPECT_EQ(Counter(u"A"), u"2");
}

// Bank South is saved first and takes B-00000001, so Bank North, made by the first call of
// Current, has B-00000002.
TEST_F(BankSave, InstitutionsRenameTheirBalanceCopiesAndStayWhileNamed) {
  EXPECT_EQ(InstitutionSaveNew(*dm, {.Name = u"Bank South"}, Now()).Reference, u"B-00000001");
  const int32_t current = AccountSaveNew(*dm, Current(), Now()).Id;
  const int32_t savings = AccountSaveNew(*dm, Savings(), Now()).Id;
  // The entry replaces the whole row: fields left empty, such as the website, are stored as "-"
  // and do not keep their old value. The new name must reach the balance rows of both accounts.
  EXPECT_EQ(InstitutionSaveModify(*dm, NorthId, {.Name = u"Bank Nord", .Email = u"contact@north.example"}, Now()),
            u"B-00000002");
  EXPECT_EQ(Count(u"hv_bank_balance", u"hv_bank_balance_inst_desc = 'Bank Nord'"), 2);
  EXPECT_EQ(
      One(u"SELECT hv_bank_inst_email, hv_bank_inst_website FROM hv_bank_inst WHERE hv_bank_inst_id = " + Id(NorthId)),
      u"contact@north.example|-");

  EXPECT_TRUE(InstitutionInUse(*dm, NorthId));
  // A refused delete is told by the empty reference and not by an exception; both institutions are
  // still there. Once the two accounts are gone the same call succeeds.
  EXPECT_EQ(InstitutionDelete(*dm, NorthId), u"");
  EXPECT_EQ(Count(u"hv_bank_inst"), 2);
  AccountDelete(*dm, current);
  AccountDelete(*dm, savings);
  EXPECT_EQ(InstitutionDelete(*dm, NorthId), u"B-00000002");
  EXPECT_EQ(Count(u"hv_bank_inst"), 1);
}

// The one institution counted is Bank North, made by Current; the name "Nowhere" adds none.
TEST_F(BankSave, AnUnknownInstitutionLeavesIdOneAndMakesNone) {
  TAccountEntry e = Current();
  e.Institution = u"Nowhere";
  const TSavedAccount a = AccountSaveNew(*dm, e, Now());
  EXPECT_EQ(One(u"SELECT hv_bank_acct_inst_id FROM hv_bank_acct WHERE hv_bank_acct_id = " + Id(a.Id)), u"1");
  EXPECT_EQ(Count(u"hv_bank_inst"), 1);
}

TEST_F(BankSave, MovementsStoredAndReadBackSumExactly) {
  const int32_t current = AccountSaveNew(*dm, Current(), Now()).Id;
  const int32_t savings = AccountSaveNew(*dm, Savings(), Now()).Id;
  dve::TDVETable& h = *dm->tbhv_bank_hist;
  const TMoney dime = TMoney::FromCents(10);
  // One transaction spans all 10,000 posts, so they are committed together.
  RunInTransaction(*system->DovraDataBase, [&] {
    for (int i = 0; i < 10000; ++i) {
      h.Append();
      // Every tenth movement goes to Savings, so 9,000 dimes give Current 900.00 and 1,000 give
      // Savings 100.00. Each sum must leave out the other account's rows.
      h.FieldByName(u"hv_bank_hist_acct_id")->SetAsInteger(i % 10 == 9 ? savings : current);
      dime.ToField(*h.FieldByName(u"hv_bank_hist_real_amount"));
      h.Post();
    }
  });
  EXPECT_EQ(AccountMovementsSum(*dm, current).Text(platform::TFormatSettings{}), u"900.00");
  EXPECT_EQ(AccountMovementsSum(*dm, savings), TMoney::FromCents(10000));
  // An account without movements sums to zero and raises nothing.
  EXPECT_TRUE(AccountMovementsSum(*dm, 9999).IsZero());
}

}  // namespace
}  // namespace dovra::testing
