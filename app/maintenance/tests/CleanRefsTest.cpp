// The clean-up of look-up values over a copy of the built master with rows
// of every kind the marks tell apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/maintenance/CleanRefs.h"
#include "app/system/tests/SystemTesting.h"
#include "engine/components/DVEDatabase.h"
#include "platform/tests/support/FaultInjectionFileSystem.h"

namespace dovra::testing {
namespace {

// Bank parties have a name where the others have a desc.
std::u16string DescOf(const std::u16string& table) {
  return table == u"hv_bank_party" ? table + u"_name" : table + u"_desc";
}

// The key of the row whose desc column holds desc.
std::u16string IdOf(const std::u16string& table, const std::u16string& desc) {
  const std::vector<std::u16string> rows =
      SelectRows(u"SELECT " + table + u"_id FROM " + table + u" WHERE " + DescOf(table) + u" = '" + desc + u"'");
  // EXPECT records the failure and lets the function return: an empty key when no row matches, the
  // first key when several do.
  EXPECT_EQ(rows.size(), 1u) << Utf8(table) << " " << Utf8(desc);
  return rows.empty() ? u"" : rows.front();
}

// The key is found again by desc, so desc must be new to the table. more and values each begin
// with a comma: ", hv_book_author_coun_id" and ", 7" give (hv_book_author_desc,
// hv_book_author_coun_id) VALUES ('Writer', 7).
std::u16string Add(const std::u16string& table, const std::u16string& desc, const std::u16string& more = {},
                   const std::u16string& values = {}) {
  ExecuteSql(u"INSERT INTO " + table + u" (" + DescOf(table) + more + u") VALUES ('" + desc + u"'" + values + u")");
  return IdOf(table, desc);
}

// Without a type the type column is left out of both lists, so the row takes whatever the table
// gives it there.
void AddLetter(const std::u16string& table, const std::u16string& letter, const std::u16string& type = {}) {
  ExecuteSql(u"INSERT INTO " + table + u" (" + table + u"_char" + (type.empty() ? u"" : u", " + table + u"_type") +
             u") VALUES ('" + letter + u"'" + (type.empty() ? u"" : u", '" + type + u"'") + u")");
}

bool Has(const std::u16string& table, const std::u16string& desc) {
  return !SelectRows(u"SELECT " + DescOf(table) + u" FROM " + table + u" WHERE " + DescOf(table) + u" = '" + desc +
                     u"'")
              .empty();
}

// The letters (with their types, when given) a reference table keeps.
std::vector<std::u16string> Letters(const std::u16string& table, bool typed = false) {
  std::vector<std::u16string> rows =
      SelectRows(u"SELECT " + table + u"_char" + (typed ? u", " + table + u"_type" : u"") + u" FROM " + table);
  // The query sets no order, so the rows are sorted to match a fixed list; a typed row reads
  // "M|R".
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Rows that must stay lie beside near twins that must go, so deleting too much and deleting too
// little both show. The order of the members matters: file is copied into data, dm opens file, and
// dm is destroyed before the folder.
struct CleanRefsTest : ::testing::Test {
  CleanRefsTest() : file(CopyOfMaster(data, "Dovra.adb")), dm(OpenSystemData(file, true)) {
    // Books: an author with a book and one without, each with a country
    // of its own; the book's reference letter.
    const std::u16string kept = Add(u"hv_syst_coun", u"Authors land");
    // Named by the idle author alone. It is expected to go in the same run as that author, so an
    // author without a book must not hold its country.
    const std::u16string lonely = Add(u"hv_syst_coun", u"Lonely land");
    Add(u"hv_syst_coun", u"Nobodys land");
    const std::u16string writer = Add(u"hv_book_author", u"Writer", u", hv_book_author_coun_id", u", " + kept);
    Add(u"hv_book_author", u"Idle", u", hv_book_author_coun_id", u", " + lonely);
    // The first letter of the reference ties the book to hv_book_reference: 'B' is in use here,
    // while the 'X' added below has no book and goes.
    ExecuteSql(u"INSERT INTO hv_book_hist (hv_book_hist_author_id, hv_book_hist_reference) VALUES (" + writer +
               u", 'B-00000001')");
    AddLetter(u"hv_book_reference", u"B");
    AddLetter(u"hv_book_reference", u"X");
    // Documents: an institution no document uses keeps its country; an
    // unused category goes, an unused type and institution stay.
    const std::u16string instLand = Add(u"hv_syst_coun", u"Institutions land");
    Add(u"hv_docs_inst", u"Idle institution", u", hv_docs_inst_coun_id, hv_docs_inst_docspass_info",
        u", " + instLand + u", 'D'");
    const std::u16string used = Add(u"hv_docs_catg", u"Used category", u", hv_docs_catg_docspass_info", u", 'D'");
    Add(u"hv_docs_catg", u"Idle category", u", hv_docs_catg_docspass_info", u", 'D'");
    Add(u"hv_docs_catg", u"Password category", u", hv_docs_catg_docspass_info", u", 'Q'");
    Add(u"hv_docs_type", u"Idle type", u", hv_docs_type_docspass_info", u", 'D'");
    ExecuteSql(u"INSERT INTO hv_docs_hist (hv_docs_hist_catg_id, hv_docs_hist_docspass_info) VALUES (" + used +
               u", 'D')");
    // A password entry naming the documents' category by its key does not
    // keep it: the kinds keep their own rows only.
    const std::u16string passOnly =
        Add(u"hv_docs_catg", u"Named by a password", u", hv_docs_catg_docspass_info", u", 'D'");
    // The key matches but the kinds differ, 'Q' in the record against 'D' in the category, so
    // marking by key alone would keep this row.
    ExecuteSql(u"INSERT INTO hv_docs_hist (hv_docs_hist_catg_id, hv_docs_hist_docspass_info) VALUES (" + passOnly +
               u", 'Q')");
    // Collections: never deleted.
    Add(u"hv_comp_catg", u"Idle collection category");
    // Bank: parties "A" stay, "P" only while a movement names them; the
    // references "A" while an account exists, the others by the movements'
    // debit or credit code.
    Add(u"hv_bank_party", u"Holder", u", hv_bank_party_type", u", 'A'");
    Add(u"hv_bank_party", u"Idle payee", u", hv_bank_party_type", u", 'P'");
  }
  // Call it once in a test, before the clean-up: a second Payee would make IdOf find two rows and
  // fail.
  void AddBankRows() {
    const std::u16string payee = Add(u"hv_bank_party", u"Payee", u", hv_bank_party_type", u", 'P'");
    ExecuteSql(u"INSERT INTO hv_bank_acct (hv_bank_acct_desc) VALUES ('Account')");
    // This one movement keeps both Payee and the letter 'D'; no movement has the code 'C', so that
    // letter goes.
    ExecuteSql(u"INSERT INTO hv_bank_hist (hv_bank_hist_debcred, hv_bank_hist_party_id) VALUES ('D', " + payee + u")");
    for (const char16_t* letter : {u"A", u"D", u"C"}) AddLetter(u"hv_bank_reference", letter);
    // Medication references: "M" rows by the medications', "R" rows by the
    // prescriptions' reference numbers.
    ExecuteSql(u"INSERT INTO hv_medc_hist (hv_medc_hist_reference) VALUES ('M-00000001')");
    ExecuteSql(u"INSERT INTO hv_medc_recept (hv_medc_recept_reference) VALUES ('R-00000001')");
    AddLetter(u"hv_medc_reference", u"M", u"M");
    // No prescription number starts with M, so this row goes even though a medication number does;
    // going by the letter alone would keep it.
    AddLetter(u"hv_medc_reference", u"M", u"R");
    AddLetter(u"hv_medc_reference", u"R", u"R");
  }
  ScratchFolder data;
  std::string file;
  std::unique_ptr<Tdm9000> dm;
};

TEST_F(CleanRefsTest, EachLookUpRowGoesOrStaysAsTheRecordsUseIt) {
  AddBankRows();
  std::vector<int32_t> bars;
  std::vector<std::u16string> steps;
  CleanLookUpValues(*dm->DovraDataBase, [&](const TCleanProgress& p) {
    // Reports that carry a row or a statement number are passed over, as they would fill the list
    // with positions from inside a step.
    if (p.Row == 0 && p.Statement == 0) bars.push_back(p.Position);
    if (steps.empty() || steps.back() != p.Step) steps.emplace_back(p.Step);
  });
  struct Case {
    const char16_t* Table;
    const char16_t* Desc;
    bool Kept;
  };
  for (const Case& c :
       {Case{u"hv_book_author", u"Writer", true}, Case{u"hv_book_author", u"Idle", false},
        Case{u"hv_syst_coun", u"Authors land", true}, Case{u"hv_syst_coun", u"Lonely land", false},
        Case{u"hv_syst_coun", u"Nobodys land", false}, Case{u"hv_syst_coun", u"Institutions land", true},
        Case{u"hv_docs_inst", u"Idle institution", true}, Case{u"hv_docs_catg", u"Used category", true},
        Case{u"hv_docs_catg", u"Idle category", false}, Case{u"hv_docs_catg", u"Password category", false},
        Case{u"hv_docs_catg", u"Named by a password", false}, Case{u"hv_docs_type", u"Idle type", true},
        Case{u"hv_comp_catg", u"Idle collection category", true}}) {
    EXPECT_EQ(Has(c.Table, c.Desc), c.Kept) << Utf8(c.Table) << " " << Utf8(c.Desc);
  }
  const std::vector<std::u16string> parties = SelectRows(u"SELECT hv_bank_party_type FROM hv_bank_party");
  EXPECT_EQ(std::count(parties.begin(), parties.end(), u"A"), 1);
  EXPECT_EQ(std::count(parties.begin(), parties.end(), u"P"), 1) << "the named payee stays, the idle ones go";
  EXPECT_TRUE(Has(u"hv_bank_party", u"Payee"));
  EXPECT_EQ(Letters(u"hv_book_reference"), (std::vector<std::u16string>{u"B"}));
  EXPECT_EQ(Letters(u"hv_bank_reference"), (std::vector<std::u16string>{u"A", u"D"}));
  EXPECT_EQ(Letters(u"hv_medc_reference", true), (std::vector<std::u16string>{u"M|M", u"R|R"}));
  // unique merges neighbours only, so the closing 100, 99, 100 stays as three entries and the
  // bar's step back is checked too.
  bars.erase(std::unique(bars.begin(), bars.end()), bars.end());
  EXPECT_EQ(bars, (std::vector<int32_t>{0, 10, 20, 30, 40, 50, 55, 61, 68, 74, 80, 90, 100, 99, 100}));
  EXPECT_EQ(steps, (std::vector<std::u16string>{u"syst", u"book", u"author", u"peop", u"comp", u"docs", u"pass",
                                                u"todo", u"medc", u"bank", u"plan", u"delete"}));
  // Once the last account goes, so does the reference "A".
  ExecuteSql(u"DELETE FROM hv_bank_hist");
  // With the movement and the account both gone, nothing holds the letters 'A' and 'D' or the
  // party Payee any longer.
  ExecuteSql(u"DELETE FROM hv_bank_acct");
  CleanLookUpValues(*dm->DovraDataBase);
  EXPECT_EQ(Letters(u"hv_bank_reference"), (std::vector<std::u16string>{}));
  EXPECT_FALSE(Has(u"hv_bank_party", u"Payee"));
  EXPECT_TRUE(Has(u"hv_bank_party", u"Holder"));
}

// An exception from the progress callback breaks the run in the midst of its deletions. It must
// reach the caller with the transaction closed and the deleted rows back.
TEST_F(CleanRefsTest, AFailingSweepStatementDeletesNothing) {
  const auto count = [] {
    size_t n = 0;
    for (const char16_t* t : {u"hv_syst_coun", u"hv_book_author", u"hv_book_reference", u"hv_docs_catg",
                              u"hv_bank_party", u"hv_bank_reference"})
      n += SelectRows(u"SELECT COUNT(*) FROM " + std::u16string(t)).size() == 1
               ? std::stoul(Utf8(SelectRows(u"SELECT COUNT(*) FROM " + std::u16string(t)).front()))
               : 0;
    return n;
  };
  AddBankRows();
  const size_t before = count();
  ASSERT_EQ(CleanSweepStatements().size(), 35u);
  // Index 19 is the statement that the progress numbers 20, since it counts them from 1. A row is
  // deleted when its clean mark is still false.
  EXPECT_EQ(Utf8(CleanSweepStatements()[19]), "Delete from hv_todo_type where hv_todo_type_clean = false");
  EXPECT_THROW(CleanLookUpValues(*dm->DovraDataBase,
                                 [](const TCleanProgress& p) {
                                   if (p.Statement == 20) throw std::runtime_error("the 20th statement fails");
                                 }),
               std::runtime_error);
  EXPECT_FALSE(dm->DovraDataBase->InTransaction());
  EXPECT_EQ(count(), before);
  EXPECT_TRUE(Has(u"hv_book_author", u"Idle")) << "the earlier statements' deletions are rolled back";
}

TEST_F(CleanRefsTest, ADeathAtAnyWriteLeavesEveryLookUpRowOrTheCleanedTables) {
  AddBankRows();
  // One count per table in a fixed order, so a change in one table cannot be hidden by another, as
  // it could in a sum.
  const auto state = [] {
    std::string counts;
    for (const char16_t* t : {u"hv_syst_coun", u"hv_book_author", u"hv_book_reference", u"hv_docs_catg",
                              u"hv_bank_party", u"hv_bank_reference", u"hv_medc_reference"})
      counts += Utf8(SelectRows(u"SELECT COUNT(*) FROM " + std::u16string(t)).front()) + " ";
    return counts;
  };
  const std::string before = state();
  // The database is closed before its file is read, so the bytes hold the rows added so far; the
  // rounds below start from them.
  dm.reset();
  const std::string original = ReadText(file);
  dm = OpenSystemData(file, true);
  CleanLookUpValues(*dm->DovraDataBase);
  const std::string cleaned = state();
  // If cleaning changed nothing, the two allowed states would be one and the rounds would prove
  // nothing.
  ASSERT_NE(cleaned, before);
  dm.reset();
  int points = 0;
  // n goes 1, 2, 3 and on to 8, then 10, 12, 15, 18, 22: the first eight writes are each tried,
  // later ones with growing gaps. The loop ends at the break below, once a run finishes with fewer
  // than n writes and so met no death.
  for (int n = 1;; n += std::max(1, n / 4)) {
    SCOPED_TRACE("death at write " + std::to_string(n));
    WriteText(file, original);
    int64_t writes = 0;
    {
      platform::testing::TFaultInjectionFileSystem faults;
      platform::TActiveFileSystemScope scope(faults);
      dm = OpenSystemData(file, true);
      faults.DieAtWrite(n);
      try {
        CleanLookUpValues(*dm->DovraDataBase);
      } catch (const std::exception&) {
        // What a dying process meets matters no more.
      }
      // Read before dm closes, so that writes made by closing do not count towards n.
      writes = faults.Writes();
      // dm was opened through faults and must close while faults and scope still live; after a
      // death the closing itself may throw.
      try {
        dm.reset();
      } catch (const std::exception&) {
      }
      dm.reset();
      if (writes >= n) {
        EXPECT_TRUE(faults.Crash());
      }
    }
    dm = OpenSystemData(file, true);
    const std::string after = state();
    dm.reset();
    if (writes < n) {
      EXPECT_EQ(after, cleaned);
      break;
    }
    ++points;
    EXPECT_TRUE(after == before || after == cleaned) << after;
  }
  // Three points need at least three writes, so a clean-up that wrote nothing could not pass.
  EXPECT_GE(points, 3);
}

}  // namespace
}  // namespace dovra::testing
