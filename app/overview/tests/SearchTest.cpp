// The global search on the main window at 1190 x 670 over a database whose
// module lists are emptied first, with rows put in per case: the steps'
// table, matching by kind, name and folding, one hit per record, titles,
// the edit, progress, results, holds, a failing step, the clear, and the
// hits view with its widths, count, bottom bar and the opening of a hit.
#include <QImage>
#include <functional>
#include <set>
#include <string_view>
#include <tuple>

#include "app/overview/Detours.h"
#include "app/overview/Overview.h"
#include "app/overview/OverviewTexts.h"
#include "app/overview/hv1000_search.h"
#include "app/overview/hv1000over.h"
#include "app/overview/tests/OverviewTesting.h"
#include "app/shell/hv0901.h"
#include "app/shell/hv1000.h"
#include "app/system/ComponentOps.h"
#include "app/system/CountText.h"
#include "app/system/hv9000.h"
#include "engine/components/DVEDatabase.h"
#include "engine/components/DVESessionList.h"
#include "platform/db/DBError.h"
#include "platform/os/Clock.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/DateTime.h"
#include "platform/vcl/testing/Testing.h"

namespace dovra::testing {
namespace {

namespace vcl = platform::vcl;
namespace Testing = platform::vcl::Testing;
using overview::kSearchSteps;
using platform::EncodeDate;
// Passed to the grab helper along with each state's name.
constexpr const char* kTest = "SearchTest";

// One stored hit as the tests compare it. Both operators leave out Table, the translated caption,
// and use the same three fields, so a std::set treats two hits as one exactly when they are equal.
struct THit {
  std::u16string Table, Link, Title;
  int32_t Id = 0;
  bool operator<(const THit& o) const { return std::tie(Link, Title, Id) < std::tie(o.Link, o.Title, o.Id); }
  bool operator==(const THit& o) const { return Link == o.Link && Title == o.Title && Id == o.Id; }
};

// Visits the stored hits in the order they were written.
void ForEachStoredHit(const std::function<void(dve::TDVEQuery&)>& visit) {
  // A query of its own, so walking the hits does not move the row of the query behind the grid.
  dve::TDVEQuery q(nullptr);
  q.SetDatabaseName("DBBrevane");
  // The ids grow as hits are written, so sorting by them gives back the order of writing.
  q.SetSQLText(u"SELECT * FROM hv_syst_globsearch ORDER BY hv_syst_globsearch_id");
  q.Open();
  // The callback gets the query standing on the current row. It may read the fields but must not
  // move the query, or rows would be skipped.
  for (q.First(); !q.Eof(); q.Next()) visit(q);
}

// The overview page in search mode, with the find bar's search and the
// hits as stored.
class SearchPage : public OverviewPageFixture {
 protected:
  // Without reading ahead unless a test turns it on: its worker's table
  // locks would make the test's own writes wait, on the test clock.
  void Enter(bool readAhead = false) {
    // The switch must be set before the search mode is entered, since entering is what starts the
    // read-ahead.
    overview::SearchProbe(*window).ReadAhead = readAhead;
    Page().lb_view_overClick(nullptr);
    overview::bts_over_searchClick(*window, Page());
  }

 public:
  // Types the word, picks the scope and runs the search tile.
  int32_t Run(const std::u16string& word, int32_t scope = 0) {
    // The text goes first because a change of the text puts the scope back to 0; set the other way
    // round, the wanted scope would be lost.
    Page().ed_over_globsearch->SetText(word);
    Page().cx_over_search->SetItemIndex(scope);
    overview::bt_over_globsearchClick(*window);
    // The number of hits stored in the table, not a number the search reports about itself.
    return dm9000->tbhv_syst_globsearch->RecordCount();
  }

 protected:
  // For comparisons where order does not matter. Equal hits fall together here, so a test that
  // counts hits uses HitRows.
  std::set<THit> Hits() {
    std::set<THit> hits;
    for (const auto& row : HitRows()) hits.insert(row);
    return hits;
  }
  // Keeps the order of writing and any duplicates.
  std::vector<THit> HitRows() {
    std::vector<THit> hits;
    ForEachStoredHit([&](dve::TDVEQuery& q) {
      hits.push_back({q.FieldByName(u"hv_syst_globsearch_table")->AsString(),
                      q.FieldByName(u"hv_syst_globsearch_table_link")->AsString(),
                      q.FieldByName(u"hv_syst_globsearch_table_title")->AsString(),
                      q.FieldByName(u"hv_syst_globsearch_table_id")->AsInteger()});
    });
    return hits;
  }
};

// Search page over emptied module tables, so each test finds just the rows it adds. The helpers
// insert one record each and return its key, which the tests compare with the ids of the hits.
class Search : public SearchPage {
 protected:
  Search() {
    // Joined tables such as authors and prescriptions are emptied along with the lists, as are the
    // owner's own record, which the last step searches, and hits of earlier searches.
    for (const char16_t* table :
         {u"hv_book_hist", u"hv_book_author", u"hv_comp_hist", u"hv_imag_hist", u"hv_peop_hist", u"hv_docs_hist",
          u"hv_todo_hist", u"hv_medc_hist", u"hv_medc_recept", u"hv_plan_hist", u"hv_bank_hist", u"hv_bank_inst",
          u"hv_bank_acct", u"hv_syst_whoami", u"hv_syst_globsearch"})
      Exec(u"DELETE FROM " + std::u16string(table));
    // Both settings start at the value that hides nothing: finished to-dos and marked bank
    // movements are found until a test changes them.
    Exec(u"UPDATE hv_syst_master SET hv_syst_master_todo_open_only = false, hv_syst_master_bank_1acc_reco = 1");
    // Prescriptions and appointments refer to an owner, and appointments to a type as well, so one
    // of each is made and its id kept.
    Exec(u"INSERT INTO hv_syst_owner (hv_syst_owner_desc) VALUES ('Household')");
    owner = Value(u"SELECT MAX(hv_syst_owner_id) FROM hv_syst_owner").AsInteger();
    Exec(u"INSERT INTO hv_plan_type (hv_plan_type_desc) VALUES ('Visit')");
    planType = Value(u"SELECT MAX(hv_plan_type_id) FROM hv_plan_type").AsInteger();
    // Entered last, after the tables are in their starting state.
    Enter();
  }
  // The highest key is taken as that of the row just inserted, which holds as long as the keys
  // grow and nothing else inserts in between.
  int32_t LastId(const std::u16string& table, const std::u16string& key) {
    return Value(u"SELECT MAX(" + key + u") FROM " + table).AsInteger();
  }
  // Makes an SQL text literal and doubles apostrophes inside it: O'Neil becomes 'O''Neil'.
  static std::u16string Q(const std::u16string& s) { return u"'" + platform::ReplaceAll(s, u"'", u"''") + u"'"; }
  // Without an author the link is NULL, so the book stands alone. With one, a new author row is
  // made at every call, even for a name that is there already.
  int32_t Book(const std::u16string& title, const std::u16string& author = u"", const char16_t* disc = u"book") {
    std::u16string authorId = u"NULL";
    if (!author.empty()) {
      Exec(u"INSERT INTO hv_book_author (hv_book_author_desc) VALUES (" + Q(author) + u")");
      authorId = platform::IntToStr(LastId(u"hv_book_author", u"hv_book_author_id"));
    }
    // The fixed registration date in 2016 lets a test show that a search for that year does not
    // match on this column.
    Exec(
        u"INSERT INTO hv_book_hist (hv_book_hist_title, hv_book_hist_author_id, hv_book_hist_disc, "
        u"hv_book_hist_register_datetime) VALUES (" +
        Q(title) + u", " + authorId + u", '" + disc + u"', " + SqlDate(EncodeDate(2016, 4, 2)) + u")");
    return LastId(u"hv_book_hist", u"hv_book_hist_id");
  }
  // The date is written as a day without a time, which the date searches look for in the short
  // format.
  int32_t Document(const std::u16string& desc, platform::TDateTime date) {
    Exec(u"INSERT INTO hv_docs_hist (hv_docs_hist_docdesc, hv_docs_hist_docdate, hv_docs_hist_docspass_info) VALUES (" +
         Q(desc) + u", " + SqlDay(date) + u", 'D')");
    return LastId(u"hv_docs_hist", u"hv_docs_hist_id");
  }
  int32_t Recept() {
    Exec(u"INSERT INTO hv_medc_recept (hv_medc_recept_owner_id, hv_medc_recept_doctor_desc) VALUES (" +
         platform::IntToStr(owner) + u", 'Dr Lee')");
    return LastId(u"hv_medc_recept", u"hv_medc_recept_id");
  }
  // Each medicine gets a prescription of its own. The registration moment and the item number are
  // parameters because one is compared by the search and the other is not.
  int32_t Medicine(const std::u16string& desc, platform::TDateTime begin, platform::TDateTime registered,
                   int32_t item = 0) {
    const int32_t recept = Recept();
    Exec(
        u"INSERT INTO hv_medc_hist (hv_medc_hist_desc, hv_medc_hist_active_status, hv_medc_hist_recept_id, "
        u"hv_medc_hist_poso_date_begin, hv_medc_hist_register_datetime, hv_medc_hist_itemnumber_inrecept) VALUES (" +
        Q(desc) + u", 0, " + platform::IntToStr(recept) + u", " + SqlDay(begin) + u", " + SqlDate(registered) + u", " +
        platform::IntToStr(item) + u")");
    return LastId(u"hv_medc_hist", u"hv_medc_hist_id");
  }
  // The amount goes into both the debit and the credit column, so the sign in a title can come
  // from the D or C letter alone. Default format settings are used for the number, so the SQL has
  // a decimal point whatever the window's format is.
  int32_t Movement(int32_t account, const char16_t* debcred, double amount, const char16_t* reconcile = u"",
                   const std::u16string& info = u"") {
    Exec(
        u"INSERT INTO hv_bank_hist (hv_bank_hist_acct_id, hv_bank_hist_debcred, hv_bank_hist_debit, "
        u"hv_bank_hist_credit, hv_bank_hist_move_date, hv_bank_hist_reconcile, hv_bank_hist_info, "
        u"hv_bank_hist_register_datetime) VALUES (" +
        platform::IntToStr(account) + u", '" + debcred + u"', " +
        platform::FloatToStr(amount, platform::TFormatSettings{}) + u", " +
        platform::FloatToStr(amount, platform::TFormatSettings{}) + u", " + SqlDay(EncodeDate(2015, 5, 5)) + u", '" +
        reconcile + u"', " + Q(info) + u", " + SqlDate(EncodeDate(2016, 1, 1)) + u")");
    return LastId(u"hv_bank_hist", u"hv_bank_hist_id");
  }
  // The same moment is stored in both date columns, so a test does not depend on which of them the
  // search reads.
  int32_t Appointment(const std::u16string& desc, platform::TDateTime at, const char16_t* catg = u"A") {
    Exec(
        u"INSERT INTO hv_plan_hist (hv_plan_hist_desc, hv_plan_hist_catg, hv_plan_hist_datetime, "
        u"hv_plan_hist_org_datetime, hv_plan_hist_owner_id, hv_plan_hist_type_id) VALUES (" +
        Q(desc) + u", '" + catg + u"', " + SqlDate(at) + u", " + SqlDate(at) + u", " + platform::IntToStr(owner) +
        u", " + platform::IntToStr(planType) + u")");
    return LastId(u"hv_plan_hist", u"hv_plan_hist_id");
  }
  std::u16string Text(const char16_t* name) { return ops::Caption(window->Named(name)); }
  // The helper returns the path of the picture it saved, which is loaded again so that its size
  // can be checked.
  QImage Grab(const char16_t* state) { return QImage(QString::fromStdString(Testing::Grab(*window, state, kTest))); }
  int32_t owner = 0, planType = 0;
};

// The table of steps is compared with a full copy written out here, so a change to any entry must
// be made in both places. After that the progress ranges are checked against each other.
TEST(SearchSteps, TheStepsRunInTheirOrderWithTheirScopesLinksAndProgress) {
  struct Row {
    int32_t Scope;
    const char16_t *Link, *Report, *View, *Added, *Caption;
    int32_t Base, Span;
  };
  // step: scope index, link, report and view, the line added, caption, progress base and span.
  const Row rows[18] = {
      {2, u"book_hist", u"RB1210", u"book", u"order by ID", u"asp_10003b", 0, 8},
      {3, u"disc_hist", u"RB1210", u"disc", u"order by ID", u"asp_10004b", 8, 8},
      {4, u"film_hist", u"RB1210", u"film", u"order by ID", u"asp_10005b", 16, 9},
      {5, u"comp_hist", u"RB8210", u"comp", u"order by ID", u"asp_10006b", 25, 8},
      {6, u"wine_hist", u"RB8210", u"wine", u"order by ID", u"asp_10007b", 33, 8},
      {7, u"post_hist", u"RB8210", u"post", u"order by ID", u"asp_10008b", 41, 8},
      {16, u"free_hist", u"RB8210", u"free", u"order by ID", u"", 45, 5},
      {8, u"imag_hist", u"RB6900", u"imag", u"order by histid", u"asp_10018b", 50, 8},
      {9, u"peop_hist", u"RB2010", u"peop", u"order by ID", u"asp_10009b", 58, 8},
      {10, u"docs_hist", u"RB3010", u"docs", u"order by ID", u"asp_10010b", 66, 5},
      {14, u"pass_hist", u"RB3510", u"pass", u"order by ID", u"lb_view_pass_HM", 71, 4},
      {11, u"todo_hist", u"RB4010", u"todo", u"order by ID", u"asp_10011b", 75, 4},
      {15, u"medc_hist", u"", u"", u"", u"lb_medc_main_desc", 79, 4},
      {12, u"plan_hist", u"", u"", u"", u"asp_10012b", 83, 6},
      {13, u"bank_hist", u"", u"", u"", u"asp_10013b", 89, 3},
      {13, u"bank_inst", u"RB5701", u"bank", u"order by ID", u"asp_10013b", 92, 3},
      {13, u"bank_acct", u"RB5601", u"bank", u"order by ID", u"asp_10013b", 95, 3},
      {1, u"fm9945", u"", u"", u"", u"Dovra", 98, 2},
  };
  // The index counts from 0 while the trace shows the step number from 1.
  for (size_t i = 0; i < 18; ++i) {
    const overview::TSearchStep& s = kSearchSteps[i];
    const Row& r = rows[i];
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(s.Scope, r.Scope);
    EXPECT_EQ(std::u16string(s.Link), r.Link);
    EXPECT_EQ(std::u16string(s.Report), r.Report);
    EXPECT_EQ(std::u16string(s.View), r.View);
    EXPECT_EQ(std::u16string(s.Added), r.Added);
    EXPECT_EQ(std::u16string(s.Caption), r.Caption);
    EXPECT_EQ(s.Base, r.Base);
    EXPECT_EQ(s.Span, r.Span);
    // Just the pictures and the documents, at index 7 and 9, limit their rows by a date window.
    EXPECT_EQ(s.DateWindow, i == 7 || i == 9);
    // The three bank steps stand together at index 14 to 16 and are the ones that depend on the
    // finance part.
    EXPECT_EQ(s.NeedsFinance, i >= 14 && i <= 16);
    EXPECT_EQ(s.NeedsFree, i == 6);
  }
  // 41 plus 4 is 45, where the fourth collection begins. With the normal span of 8 the stamps
  // would run into its range.
  EXPECT_EQ(kSearchSteps[5].SpanWithFree, 4);  // stamps leave room for the fourth collection
  // Each step starts where the one before ends; the last ends at 100.
  for (size_t i = 1; i < 18; ++i) {
    // The two steps around the fourth collection are left out because the stamps have two spans.
    // Their starts are checked one by one after the loop.
    if (i == 6 || i == 7) continue;
    EXPECT_EQ(kSearchSteps[i].Base, kSearchSteps[i - 1].Base + kSearchSteps[i - 1].Span) << i;
  }
  EXPECT_EQ(kSearchSteps[6].Base, 41 + 4);
  EXPECT_EQ(kSearchSteps[7].Base, 45 + 5);
  // The last step starts at 98 and spans 2, so the bars end at exactly 100.
  EXPECT_EQ(kSearchSteps[17].Base + kSearchSteps[17].Span, 100);
}

// Two filters decide what a search compares: the column's name, by step, and the field's kind.
TEST(SearchSteps, ExcludedNamesAndComparedKinds) {
  const auto& book = kSearchSteps[0];
  const auto& imag = kSearchSteps[7];
  const auto& account = kSearchSteps[16];
  const auto& whoami = kSearchSteps[17];
  // Each case pairs a step with a column name. The excluded names differ by step: books leave out
  // ID and Registered, in either case of letters, while pictures leave out histid but not ID, and
  // accounts leave out acctregdate.
  struct Case {
    const overview::TSearchStep& Step;
    const char16_t* Name;
    bool Excluded;
  } cases[] = {{book, u"ID", true},
               {book, u"Registered", true},
               {book, u"registered", true},
               {book, u"Title", false},
               {book, u"hv_bank_hist_acct_id", false},
               {imag, u"histid", true},
               {imag, u"ID", false},
               {imag, u"Registered", false},
               {account, u"acctregdate", true},
               {account, u"Registered", false},
               {whoami, u"Registered", false},
               {whoami, u"ID", true},
               {kSearchSteps[12], u"hv_medc_hist_register_datetime", false}};
  // Names that merely contain an excluded word are compared, for example hv_bank_hist_acct_id in
  // the book step.
  for (const Case& c : cases) EXPECT_EQ(overview::ExcludedName(c.Step, c.Name), c.Excluded) << Utf8(c.Name);
  using namespace platform;
  // Texts and dates are compared whichever way the second argument is set.
  for (TFieldType t : {ftString, ftFixedChar, ftWideString, ftFixedWideChar, ftWideMemo, ftDate, ftDateTime})
    EXPECT_TRUE(overview::ComparedKind(t, false) && overview::ComparedKind(t, true)) << int(t);
  // Integers and floats are compared when the second argument is false and left out when it is
  // true.
  for (TFieldType t : {ftInteger, ftFloat})
    EXPECT_TRUE(overview::ComparedKind(t, false) && !overview::ComparedKind(t, true)) << int(t);
  // These kinds stay out. Counters and large or small integers are among them, so not every number
  // column takes part.
  for (TFieldType t : {ftAutoInc, ftSmallint, ftWord, ftLargeint, ftBoolean, ftCurrency, ftBCD, ftTime, ftMemo,
                       ftFmtMemo, ftBlob, ftBytes, ftVarBytes})
    EXPECT_FALSE(overview::ComparedKind(t, false)) << int(t);
}

// Checks the small helpers on their own: letter folding, the date window, the shortened folder and
// the count caption.
TEST(SearchSteps, FoldingWindowAndFolders) {
  // A to Z alone are made small here. The accented capitals stay, so "ÉMILE" becomes "Émile".
  std::u16string text = u"ÉMILE Zola Ärger";
  overview::FoldAtoZ(text);
  EXPECT_EQ(text, u"Émile zola Ärger");
  // The window runs from 150 years before the day to 50 years after it, from the first second of
  // the one to the last second of the other. The time of day given, 0.4, has no effect.
  const auto [from, to] = overview::DateWindow(EncodeDate(2026, 3, 1) + 0.4);
  EXPECT_EQ(from, u"18760301000000");
  EXPECT_EQ(to, u"20760301235959");
  // 150 years before 29 February 2024 is 1874, which has no such day, so the start falls back to
  // the 28th.
  EXPECT_EQ(overview::DateWindow(EncodeDate(2024, 2, 29)).first, u"18740228000000");
  const std::u16string sixty = u"/home/anna/Pictures/2016/holidays/summer/Brittany/beach_days";
  ASSERT_EQ(sixty.size(), 60u);
  // A long folder keeps its first 22 characters and everything from position 35 on, with three
  // dots between: 22 + 3 + 25 makes 50 out of 60.
  EXPECT_EQ(overview::ShortFolder(sixty), sixty.substr(0, 22) + u"..." + sixty.substr(35));
  const std::u16string fifty = sixty.substr(0, 50);
  // Spaces are trimmed before the length is judged. With them the text has 53 characters; without
  // them it has 50 and stays whole.
  EXPECT_EQ(overview::ShortFolder(u"  " + fifty + u" "), fifty);
  EXPECT_EQ(CountCaption(1000, u','), u"1,000");
  // One separator is set, before the last three digits, also when the number has more than six.
  EXPECT_EQ(CountCaption(1234567, u','), u"1234,567");
  EXPECT_EQ(CountCaption(999, u','), u"999");
}

// A row limit directly after SELECT is taken out of the statement and returned as a number. Each
// other form must come back unchanged with the limit -1.
TEST(SearchSteps, OnlyALeadingRowLimitIsCutFromAStatement) {
  // The cut removes the space before TOP together with the word and its number and leaves the
  // other spacing alone. A number too large for 64 bits, or a limit with nothing after it, is not
  // cut.
  const struct {
    const char16_t* Sql;
    const char16_t* Cut;  // nullptr: unchanged
    int64_t Limit;
  } cases[] = {
      {u"SELECT TOP 1000000000 a ID FROM t", u"SELECT a ID FROM t", 1000000000},
      {u"  select top 2\n\n * from t", u"  select\n\n * from t", 2},
      {u"SELECT\tTOP\t0\ta FROM t", u"SELECT\ta FROM t", 0},
      {u"SELECT TOP 5, 2 a FROM t", nullptr, -1},  // a first row stays with its limit
      {u"SELECT TOP 5 ,2 a FROM t", nullptr, -1},
      {u"SELECT DISTINCT TOP 5 a FROM t", nullptr, -1},
      {u"SELECT TOPS FROM t", nullptr, -1},  // a column, no limit
      {u"SELECT TOP a FROM t", nullptr, -1},
      {u"SELECT TOP 99999999999999999999 a FROM t", nullptr, -1},
      {u"SELECT TOP 5", nullptr, -1},
      {u"UPDATE t SET a = 1", nullptr, -1},
      {u"SELECT a FROM t WHERE b = 'SELECT TOP 3 c'", nullptr, -1},
      {u"", nullptr, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.Sql));
    const overview::TRowLimited cut = overview::WithoutTop(c.Sql);
    // A null pointer in the table stands for "unchanged", so the input itself is expected then.
    EXPECT_EQ(cut.Sql, c.Cut ? c.Cut : c.Sql);
    EXPECT_EQ(cut.Limit, c.Limit);
  }
}

// Upper and lower case are treated alike from A to Z, in the word and in the values, and parts of
// words match too. "É" and "é" stay different letters, so "ÉMILE" finds the book and "émile" does
// not.
TEST_F(Search, MatchingFollowsTheWordsCaseOnlyFromAToZ) {
  const int32_t dune = Book(u"Dune", u"Herbert");
  const int32_t emile = Book(u"Émile", u"Rousseau");
  struct Case {
    const char16_t* Word;
    // The expected books; an empty set means that the word must find nothing.
    std::set<int32_t> Ids;
  } cases[] = {{u"DUNE", {dune}},  {u"dune", {dune}}, {u"Émile", {emile}}, {u"ÉMILE", {emile}},
               {u"mile", {emile}}, {u"émile", {}},    {u"herb", {dune}},   {u"e", {dune, emile}}};
  for (const Case& c : cases) {
    Run(c.Word, 2);
    std::set<int32_t> ids;
    for (const THit& h : Hits()) ids.insert(h.Id);
    EXPECT_EQ(ids, c.Ids) << Utf8(c.Word);
  }
}

// Small accented letters are reduced to their base letter in both the word and the values, while
// "É" is kept. So "muller" finds "Müller", but "emile" does not find "Émile".
TEST_F(Search, AccentsAreFoldedInTheWordAndInTheValuesOpenedOrKept) {
  const int32_t mueller = Book(u"Bei Müller", u"Anna");
  const int32_t emile = Book(u"Émile", u"Zoë Dupré");
  struct Case {
    const char16_t* Word;
    std::set<int32_t> Ids;
  } cases[] = {{u"muller", {mueller}},  {u"MÜLLER", {mueller}}, {u"Muller", {mueller}}, {u"müll", {mueller}},
               {u"zoe dupre", {emile}}, {u"DUPRé", {emile}},    {u"Émile", {emile}},    {u"emile", {}}};
  overview::TSearchProbe& probe = overview::SearchProbe(*window);
  // Three rounds over the same words: the first opens the statements, the second lets rows be
  // kept, and the third finds them kept already. The results must not depend on which it is.
  for (const bool keep : {false, true, true}) {  // opened, kept, compared from the kept rows
    probe.KeepRows = keep;
    for (const Case& c : cases) {
      Run(c.Word, 2);
      std::set<int32_t> ids;
      for (const THit& h : Hits()) ids.insert(h.Id);
      EXPECT_EQ(ids, c.Ids) << Utf8(c.Word) << (keep ? " kept" : " opened");
    }
  }
  std::u16string text = u"ÄÖÜ äöü ÉÈ éè ÇÑ çñ ß";
  // Of the capitals, Ä, Ö and Ü are folded to their base letters while É, È and Ç are not; ß stays
  // too. The small letters in the text are all reduced.
  overview::FoldForSearch(text);
  EXPECT_EQ(text, u"aou aou ÉÈ ee ÇÑ cn ß");
}

// A record counts once however many of its columns or joined rows match, and columns left out by
// name give no hit at all.
TEST_F(Search, ARecordGivesOneHitAndNamesDecideWhatIsCompared) {
  const int32_t red = Book(u"Red Planet", u"Red Smith");
  // The word stands in both the title and the author, yet the record must be written once.
  EXPECT_EQ(Run(u"red", 2), 1);
  // A word only in the key or in Registered gives nothing.
  EXPECT_EQ(Run(platform::IntToStr(red), 2), 0);
  EXPECT_EQ(Run(u"2016", 2), 0);
  // A statement that joins each record to two rows, by key: one hit.
  Exec(u"INSERT INTO hv_comp_hist (hv_comp_hist_desc, hv_comp_hist_compwinepost) VALUES ('Laptop', 'comp')");
  Exec(u"INSERT INTO hv_syst_owner (hv_syst_owner_desc) VALUES ('Laptop bag')");
  // The step's stored statement is replaced by one without a join condition, so the laptop appears
  // once for each owner. The inner quotes are double because the whole statement is itself inside
  // single quotes.
  Exec(
      u"UPDATE hv_syst_repo SET hv_syst_repo_sql = 'SELECT TOP 1000000000 ch.hv_comp_hist_id ID, ch.hv_comp_hist_desc "
      u"compdesc, so.hv_syst_owner_desc owner FROM hv_comp_hist ch, hv_syst_owner so WHERE "
      u"ch.hv_comp_hist_compwinepost = \"comp\"' WHERE hv_syst_repo_title = 'RB8210' AND hv_syst_repo_view = 'comp'");
  EXPECT_EQ(Run(u"laptop", 5), 1);
  // "3" in the account's key column, whose name has "id" in small letters.
  std::set<int32_t> found;
  // Accounts 3, 13 and 23 contain the digit and 4 does not. The amount and the info text are
  // without a 3, so a hit can come just from the account column.
  for (int32_t account : {3, 13, 23, 4}) {
    const int32_t id = Movement(account, u"D", 10);
    if (account != 4) found.insert(id);
  }
  Run(u"3", 13);
  std::set<int32_t> ids;
  for (const THit& h : Hits()) ids.insert(h.Id);
  EXPECT_EQ(ids, found);
  // The medication query's register column is compared, its numbers never.
  const int32_t aspirin = Medicine(u"Aspirin", EncodeDate(2015, 3, 5), EncodeDate(2016, 6, 7), 77);
  // The medicine begins in 2015, so "2016" can match just the registration date.
  EXPECT_EQ(Run(u"2016", 15), 1);
  EXPECT_EQ(HitRows().at(0).Id, aspirin);
  // The item number 77 is in the row but is not compared.
  EXPECT_EQ(Run(u"77", 15), 0);
}

// Dates are compared as the text they have in the short date format, so a part of that text is
// enough to find them.
TEST_F(Search, DatesInTheShortFormatFindYearsAndMonths) {
  window->FormatSettings.ShortDateFormat = u"dd/mm/yyyy";
  window->FormatSettings.DateSeparator = u'/';
  const int32_t march = Document(u"Tax letter", EncodeDate(2016, 3, 5));
  const int32_t july = Document(u"Insurance", EncodeDate(2016, 7, 1));
  Document(u"Lease", EncodeDate(2015, 3, 9));
  // Finds the two documents of that year in scope 10; the lease is of 2015.
  Run(u"2016", 10);
  std::set<int32_t> ids;
  for (const THit& h : Hits()) ids.insert(h.Id);
  EXPECT_EQ(ids, (std::set<int32_t>{march, july}));
  // Matches inside "05/03/2016". The July document fails on the month and the lease, "09/03/2015",
  // on the year.
  Run(u"03/2016", 10);
  ASSERT_EQ(HitRows().size(), 1u);
  EXPECT_EQ(HitRows()[0].Id, march);
}

// Each hit as stored, its word included, in the order written.
using THitRow = std::tuple<std::u16string, std::u16string, std::u16string, std::u16string, int32_t>;
// Used where two searches are compared with each other. Unlike THit it includes the word and the
// caption, so a difference in either shows.
std::vector<THitRow> StoredHits() {
  std::vector<THitRow> rows;
  ForEachStoredHit([&](dve::TDVEQuery& q) {
    rows.emplace_back(q.FieldByName(u"hv_syst_globsearch_searchword")->AsString(),
                      q.FieldByName(u"hv_syst_globsearch_table")->AsString(),
                      q.FieldByName(u"hv_syst_globsearch_table_link")->AsString(),
                      q.FieldByName(u"hv_syst_globsearch_table_title")->AsString(),
                      q.FieldByName(u"hv_syst_globsearch_table_id")->AsInteger());
  });
  return rows;
}

// Whether the last search compared kept rows in every step: none opened
// the work query.
bool SearchUsedKeptRows() {
  // An empty statement on the work query is the sign. A single step that had to be read through it
  // would have left its text there.
  return dm9000->quhv_global_search->Text().empty();
}

// The fixture's records of every module as they stand.
class SearchOverTheFixture : public SearchPage {
 protected:
  // Leaves the fixture's records as they are, which gives each step rows of its own kind to
  // compare.
  SearchOverTheFixture() { Enter(); }
};

// The hits from opened statements are the reference. The same word is then searched while rows are
// being kept and once more from the kept ones.
TEST_F(SearchOverTheFixture, KeptRowsGiveTheHitsOfTheOpenedQueries) {
  window->FormatSettings.ShortDateFormat = u"dd/mm/yyyy";
  window->FormatSettings.DateSeparator = u'/';
  // word, and whether the fixture holds it
  const std::pair<const char16_t*, bool> words[] = {{u"smit", true}, {u"e", true},     {u"3", true},
                                                    {u"2016", true}, {u"/03/", true},  {u".5", true},
                                                    {u"AN", true},   {u"zqxw", false}, {u"Émile", false}};
  overview::TSearchProbe& probe = overview::SearchProbe(*window);
  for (const auto& [word, held] : words) {
    SCOPED_TRACE(Utf8(word));
    // Turned off first, so that the reference really comes from the statements.
    probe.KeepRows = false;
    Run(word);
    const std::vector<THitRow> opened = StoredHits();
    // The table above says which words the fixture holds; this catches a word that has come to
    // find nothing and would make the comparison empty.
    EXPECT_EQ(!opened.empty(), held);
    EXPECT_FALSE(SearchUsedKeptRows());
    probe.KeepRows = true;
    // Drops rows kept for an earlier word, so the next search has to read and keep them itself.
    overview::ForgetSearchRows(*window);
    Run(word);  // keeps the rows
    EXPECT_EQ(StoredHits(), opened);
    Run(word);  // uses them
    EXPECT_TRUE(SearchUsedKeptRows());
    EXPECT_EQ(StoredHits(), opened);
  }
  // One scope only compares that step's kept rows.
  Run(u"e", 0);
  // The search over all scopes just before has kept the rows of the people step, so this one opens
  // nothing.
  Run(u"e", 9);
  EXPECT_TRUE(SearchUsedKeptRows());
  std::set<std::u16string> links;
  for (const THitRow& row : StoredHits()) links.insert(std::get<2>(row));
  EXPECT_EQ(links, (std::set<std::u16string>{u"peop_hist"}));
}

// The statements open without their row limit; the hits, their order and
// titles are those of the statements as written.
TEST_F(SearchOverTheFixture, StatementsWithoutTheirRowLimitGiveTheHitsAsWritten) {
  window->FormatSettings.ShortDateFormat = u"dd/mm/yyyy";
  window->FormatSettings.DateSeparator = u'/';
  overview::TSearchProbe& probe = overview::SearchProbe(*window);
  // With kept rows the second search of each word would not open its statement, and the two forms
  // would not be compared.
  probe.KeepRows = false;
  for (const char16_t* word : {u"smit", u"e", u"3", u"2016", u"/03/", u".5", u"AN", u"zqxw"}) {
    SCOPED_TRACE(Utf8(word));
    // The written form goes first and serves as the reference for the form without the limit.
    probe.StatementsAsWritten = true;
    Run(word);
    const std::vector<THitRow> written = StoredHits();
    probe.StatementsAsWritten = false;
    Run(word);
    EXPECT_EQ(StoredHits(), written);
  }
}

// What a search leaves to compare: its count, the hits as stored (word,
// caption, link, title, key, in the order written) and the positions the
// bars moved through.
struct TSearchOutcome {
  int32_t Count = 0;
  std::vector<THitRow> Hits;
  std::vector<int32_t> Progress;
  // Compares the count, the hits and the progress together, so one check covers what the user gets
  // and what the bars show.
  bool operator==(const TSearchOutcome&) const = default;
};

// Each worker has a session of its own, so a rise of this number shows that workers are running
// and a return to the old number shows that they have gone.
int32_t SessionCount() {
  return dve::DVESessions()->Count();
}

// The test's dates with the system's ticks and sleeps while it lasts: the
// workers' sessions wait for each other's table locks in real time, as
// they do in use (on the test clock every sleep of a waiting thread moves
// time on, so that a wait of a moment counts as one past its limit).
class TRealWaits final : public platform::IClock {
 public:
  // The clock in force is remembered before this object takes its place, and its dates stay in
  // use. While the object lives, time of day comes from the old clock and waiting from the
  // system's.
  TRealWaits() : LDates(platform::Clock()) { platform::SetClock(this); }
  // Puts the earlier clock back. Searches with workers must have ended by then.
  ~TRealWaits() override { platform::SetClock(&LDates); }
  // The global clock points at this object, so a copy would put the wrong one back when it is
  // destroyed.
  TRealWaits(const TRealWaits&) = delete;
  TRealWaits& operator=(const TRealWaits&) = delete;
  uint32_t TickCount() override { return FSystem.TickCount(); }
  void Sleep(uint32_t ms) override { FSystem.Sleep(ms); }
  // Waiting for something to be released is timed by the system clock too; on the test clock a
  // limit would seem to pass at once.
  bool TakeWithin(platform::IWaitable& waitable, uint32_t ms) override { return FSystem.TakeWithin(waitable, ms); }
  double Now() override { return LDates.Now(); }

 private:
  platform::IClock& LDates;
  platform::SystemClock FSystem;
};

// Runs the word in the scope with the workers given (0: on the main thread
// alone), from the kept rows or with none; pooled tells whether it read rows
// on workers (each with a session of its own while the search runs).
TSearchOutcome SearchWith(SearchPage& page, TMainWindowServices& w, const std::u16string& word, int32_t scope,
                          int32_t workers, bool& pooled, bool forget = true) {
  overview::TSearchProbe& probe = overview::SearchProbe(w);
  TSearchOutcome outcome;
  // Only the search's own workers read here.
  probe.ReadAhead = false;
  // With forget set to false the search starts from whatever rows earlier searches kept, which is
  // how the tests check that changed tables are noticed.
  if (forget) overview::ForgetSearchRows(w);
  // Counted before the search starts, so that the rise during it and the return after it can both
  // be seen.
  const int32_t sessions = SessionCount();
  pooled = false;
  probe.Workers = workers;
  // Called while the search runs, which is the one time at which a worker's session can be seen
  // from the outside.
  probe.Progress = [&](int32_t position) {
    outcome.Progress.push_back(position);
    pooled = pooled || SessionCount() > sessions;
  };
  outcome.Count = page.Run(word, scope);
  outcome.Hits = StoredHits();
  // The callback refers to local variables of this function and must be gone before it returns.
  probe.Progress = nullptr;
  // Workers have to be joined and their sessions closed by the time the search returns.
  EXPECT_EQ(SessionCount(), sessions) << "a worker's session stayed";
  return outcome;
}

// The rows read on one or several workers give what the main thread alone
// gives: the same hits, titles, order and progress, in every scope.
TEST_F(SearchOverTheFixture, WorkersGiveTheHitsTitlesOrderAndProgressOfTheMainThread) {
  TRealWaits waits;
  window->FormatSettings.ShortDateFormat = u"dd/mm/yyyy";
  window->FormatSettings.DateSeparator = u'/';
  const std::pair<const char16_t*, int32_t> searches[] = {{u"smit", 0}, {u"e", 0},  {u"2016", 0}, {u"zqxw", 0},
                                                          {u"e", 2},    {u"an", 9}, {u"3", 13}};
  for (const auto& [word, scope] : searches) {
    SCOPED_TRACE(Utf8(word) + " in scope " + std::to_string(scope));
    bool pooled = false;
    // Without workers the main thread reads everything; this outcome is the reference for each
    // number of workers.
    const TSearchOutcome serial = SearchWith(*this, *window, word, scope, 0, pooled);
    EXPECT_FALSE(pooled);
    EXPECT_FALSE(serial.Progress.empty());
    // One worker, a few, and more than many searches have steps for.
    for (const int32_t workers : {1, 3, 8}) {
      SCOPED_TRACE(workers);
      // Compares hits, order and progress at once. The rows are forgotten before each run, so each
      // of them reads afresh.
      EXPECT_EQ(SearchWith(*this, *window, word, scope, workers, pooled), serial);
      // The main thread reads the first step itself: a scope of one step
      // needs no worker.
      EXPECT_EQ(pooled, scope == 0 || scope == 13);
    }
  }
}

// Many searches on workers over tables changed between them: each gives
// what the main thread alone gives over the same tables, whether every step
// is read again or only those whose tables changed.
TEST_F(SearchOverTheFixture, SearchesOnWorkersFollowTheTablesChangedBetweenThem) {
  TRealWaits waits;
  // The changes touch lists and also joined tables, the owners and the authors, whose rows appear
  // in titles without being the step's own list. They add up from round to round.
  const std::function<void()> changes[] = {
      [&] { Exec(u"UPDATE hv_book_hist SET hv_book_hist_title = 'Smith and Sons' WHERE hv_book_hist_id < 20"); },
      [&] { Exec(u"INSERT INTO hv_todo_hist (hv_todo_hist_desc, hv_todo_hist_outstand) VALUES ('Call Smith', true)"); },
      [&] { Exec(u"DELETE FROM hv_peop_hist WHERE hv_peop_hist_id < 40"); },
      [&] { Exec(u"UPDATE hv_syst_owner SET hv_syst_owner_desc = 'Smithfield'"); },
      [&] { Exec(u"DELETE FROM hv_comp_hist WHERE hv_comp_hist_id > 50"); },
      [&] { Exec(u"UPDATE hv_book_author SET hv_book_author_desc = 'Ann Smit'"); },
  };
  bool pooled = false;
  // Fills the kept rows once before the first change.
  SearchWith(*this, *window, u"smit", 0, 8, pooled);  // rows kept
  for (size_t round = 0; round < std::size(changes); ++round) {
    SCOPED_TRACE(round);
    changes[round]();
    // From the rows kept before the change: only the changed steps are read.
    const TSearchOutcome kept = SearchWith(*this, *window, u"smit", 0, 8, pooled, false);
    const TSearchOutcome serial = SearchWith(*this, *window, u"smit", 0, 0, pooled);
    // Rows kept from before the change would show here as a missing, stale or extra hit.
    EXPECT_EQ(kept, serial);
    for (const int32_t workers : {8, 2}) EXPECT_EQ(SearchWith(*this, *window, u"smit", 0, workers, pooled), serial);
    EXPECT_EQ(SearchWith(*this, *window, u"smit", 0, 8, pooled, false), serial);  // all kept
  }
}

// Entering the search mode reads the steps' rows ahead on one worker with
// its own session; the search then gives what the main thread alone gives,
// whether it waits for the read-ahead to end or starts at once, and the
// worker's session goes with the search.
TEST_F(SearchOverTheFixture, RowsReadAheadGiveTheHitsTitlesOrderAndProgressOfTheMainThread) {
  TRealWaits waits;
  window->FormatSettings.ShortDateFormat = u"dd/mm/yyyy";
  window->FormatSettings.DateSeparator = u'/';
  const std::pair<const char16_t*, int32_t> searches[] = {{u"smit", 0}, {u"2016", 0}, {u"zqxw", 0}, {u"an", 9}};
  overview::TSearchProbe& probe = overview::SearchProbe(*window);
  for (const auto& [word, scope] : searches) {
    SCOPED_TRACE(Utf8(word) + " in scope " + std::to_string(scope));
    bool pooled = false;
    const TSearchOutcome serial = SearchWith(*this, *window, word, scope, 0, pooled);
    // Both cases matter: with the wait the rows are ready, and without it the search starts while
    // the worker may still be reading.
    for (const bool wait : {true, false}) {
      SCOPED_TRACE(wait ? "after the read-ahead" : "at once");
      // The serial search has just kept its rows. They are dropped so that there is something to
      // read ahead.
      overview::ForgetSearchRows(*window);
      const int32_t sessions = SessionCount();
      Enter(true);
      // Exactly one session more: a single worker does the reading ahead.
      EXPECT_EQ(SessionCount(), sessions + 1) << "no worker reads ahead";
      if (wait) {
        // True means that there was a read-ahead to wait for. After the search the same call
        // returns false.
        EXPECT_TRUE(overview::WaitForSearchRowsAhead(*window));
      }
      TSearchOutcome ahead;
      // The progress is recorded here and not through SearchWith, which would turn the reading
      // ahead off and drop the rows.
      probe.Progress = [&](int32_t position) { ahead.Progress.push_back(position); };
      ahead.Count = Run(word, scope);
      ahead.Hits = StoredHits();
      probe.Progress = nullptr;
      // The main thread took over the worker's rows and opened no statement of its own.
      EXPECT_TRUE(SearchUsedKeptRows()) << "the search opened its own query";
      EXPECT_EQ(ahead, serial);
      EXPECT_EQ(SessionCount(), sessions) << "the worker's session stayed";
      EXPECT_FALSE(overview::WaitForSearchRowsAhead(*window));
      if (wait) {
        // Every step read ahead is kept, those of other scopes too.
        Run(u"smit", 0);
        // A search of one scope must not throw away the rows read for the others; this search over
        // all scopes would then have to open them.
        EXPECT_TRUE(SearchUsedKeptRows());
      }
    }
  }
}

// Rows read ahead of tables changed since are read again by the search;
// a read-ahead does not start inside the main session's transaction, and
// forgetting the rows ends it.
TEST_F(SearchOverTheFixture, RowsReadAheadFollowTheTablesChangedSince) {
  TRealWaits waits;
  bool pooled = false;
  overview::ForgetSearchRows(*window);
  // The count without any worker, to which the sessions must return in each part below.
  const int32_t sessions = SessionCount();
  Enter(true);
  ASSERT_TRUE(overview::WaitForSearchRowsAhead(*window));
  // Both changes come after the worker has finished, so its rows for these two tables are out of
  // date when the search starts.
  Exec(u"UPDATE hv_book_hist SET hv_book_hist_title = 'Smith and Sons' WHERE hv_book_hist_id < 20");
  Exec(u"INSERT INTO hv_todo_hist (hv_todo_hist_desc, hv_todo_hist_outstand) VALUES ('Call Smith', true)");
  overview::TSearchProbe& probe = overview::SearchProbe(*window);
  probe.ReadAhead = true;
  const int32_t found = Run(u"smit");
  // Saved at once, because the next search replaces the stored hits.
  const std::vector<THitRow> ahead = StoredHits();
  // A fresh read on the main thread must agree with what the search made of the outdated rows.
  EXPECT_EQ(SearchWith(*this, *window, u"smit", 0, 0, pooled).Hits, ahead);
  EXPECT_EQ(SearchWith(*this, *window, u"smit", 0, 0, pooled).Count, found);
  // A change while the worker reads.
  overview::ForgetSearchRows(*window);
  Enter(true);
  // There is no wait before this deletion, so it can fall before, during or after the worker's
  // read of the table. The result must be right in each case.
  Exec(u"DELETE FROM hv_peop_hist WHERE hv_peop_hist_id < 40");
  Run(u"smit");
  const std::vector<THitRow> changed = StoredHits();
  EXPECT_EQ(SearchWith(*this, *window, u"smit", 0, 0, pooled).Hits, changed);
  EXPECT_EQ(SessionCount(), sessions);

  dve::TDVEDatabase& db = *dm9000->DovraDataBase;
  overview::ForgetSearchRows(*window);
  // A worker has its own session and could not see what this transaction changes, so entering the
  // search mode must not start one.
  db.StartTransaction();
  Enter(true);
  EXPECT_EQ(SessionCount(), sessions);
  EXPECT_FALSE(overview::WaitForSearchRowsAhead(*window));
  // Once the transaction has ended, the same step does start a worker, which shows that the
  // transaction was what held it back.
  db.Rollback();
  Enter(true);
  EXPECT_EQ(SessionCount(), sessions + 1);
  // Forgetting the rows also has to end the worker that is reading them.
  overview::ForgetSearchRows(*window);
  EXPECT_EQ(SessionCount(), sessions);
  EXPECT_FALSE(overview::WaitForSearchRowsAhead(*window));
  // The shutdown stops it before the data closes.
  Enter(true);
  ASSERT_TRUE(window->StopBackgroundReads);
  // Called through the window's slot, as at shutdown. The session count right after it shows that
  // the call waits for the worker.
  window->StopBackgroundReads(window.get());
  EXPECT_EQ(SessionCount(), sessions);
  EXPECT_FALSE(overview::WaitForSearchRowsAhead(*window));
}

// The search opens statements without their row limit, so it has to stop at the limit itself. This
// checks limits below and above the number of rows, 0, and none.
TEST_F(Search, AStatementsRowLimitStillEndsItsRows) {
  for (const char16_t* title : {u"Dune", u"Dune Messiah", u"Children of Dune"}) Book(title, u"Herbert");
  // Replaces the stored book statement by one that starts with the given limit. The rest stays the
  // same, so differences come from the limit alone.
  const auto limit = [this](const char16_t* top) {
    Exec(u"UPDATE hv_syst_repo SET hv_syst_repo_sql = 'SELECT " + std::u16string(top) +
         u" bh.hv_book_hist_id ID, bh.hv_book_hist_title Title, ba.hv_book_author_desc Author FROM hv_book_hist bh "
         u"LEFT OUTER JOIN hv_book_author ba ON ba.hv_book_author_id = bh.hv_book_hist_author_id WHERE "
         u"bh.hv_book_hist_disc = \"book\"' WHERE hv_syst_repo_title = 'RB1210' AND hv_syst_repo_view = 'book'");
  };
  const auto titles = [this] {
    std::vector<std::u16string> t;
    for (const THit& h : HitRows()) t.push_back(h.Title);
    return t;
  };
  // The kept rows are those of the limited statement too.
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    overview::SearchProbe(*window).KeepRows = keep;
    // Each half starts without kept rows. Between the limits inside it they are not dropped, so a
    // changed statement has to be noticed by the search.
    overview::ForgetSearchRows(*window);
    limit(u"TOP 2");
    // The second run is the one that uses kept rows when keeping is on.
    for (int run = 0; run < 2; ++run) {
      EXPECT_EQ(Run(u"dune", 2), 2);
      // The first two books in the order they were put in; the third matches the word but lies
      // beyond the limit.
      EXPECT_EQ(titles(), (std::vector<std::u16string>{u"Herbert - Dune", u"Herbert - Dune Messiah"}));
    }
    limit(u"TOP 0");
    // A limit of 0 means no rows and not "no limit".
    EXPECT_EQ(Run(u"dune", 2), 0);
    limit(u"TOP 1000000000");
    EXPECT_EQ(Run(u"dune", 2), 3);
    limit(u"");
    EXPECT_EQ(Run(u"dune", 2), 3);
  }
}

// Settings and the finance block change what a step finds although the rows stay the same.
TEST_F(Search, ModuleRulesForToDoBankAndTheBlockedBank) {
  Exec(u"INSERT INTO hv_todo_hist (hv_todo_hist_desc, hv_todo_hist_outstand) VALUES ('Paint fence', true)");
  Exec(u"INSERT INTO hv_todo_hist (hv_todo_hist_desc, hv_todo_hist_outstand) VALUES ('Paint door', false)");
  EXPECT_EQ(Run(u"paint", 11), 2);
  Exec(u"UPDATE hv_syst_master SET hv_syst_master_todo_open_only = true");
  // With open to-dos alone, the finished "Paint door" drops out.
  EXPECT_EQ(Run(u"paint", 11), 1);
  EXPECT_EQ(HitRows()[0].Title, u"Paint fence");
  // Two movements that differ in their reconcile mark and nothing else, so the setting below can
  // be seen at work.
  Movement(1, u"D", 5, u"R", u"rent");
  Movement(1, u"D", 5, u"", u"rent");
  EXPECT_EQ(Run(u"rent", 13), 2);
  Exec(u"UPDATE hv_syst_master SET hv_syst_master_bank_1acc_reco = 0");
  // With the setting at 0 one of the two is no longer found.
  EXPECT_EQ(Run(u"rent", 13), 1);
  // A blocked bank gives no hits in its own scope, nor through the search over everything.
  overview::State(*window).vgb_finance_blocked = true;
  EXPECT_EQ(Run(u"rent", 13), 0);
  EXPECT_EQ(Run(u"rent", 0), 0);
}

// Rows are kept between searches, so a change of anything they were made from must make them be
// read again: the list, a joined table, the date format, the month names.
TEST_F(Search, KeptRowsAreMadeAgainAfterAChangeOfTheirTablesOrFormats) {
  window->FormatSettings.ShortDateFormat = u"dd/mm/yyyy";
  window->FormatSettings.DateSeparator = u'/';
  const int32_t dune = Book(u"Dune", u"Herbert");
  Document(u"Tax letter", EncodeDate(2016, 3, 5));
  Appointment(u"Dentist", EncodeDate(2016, 3, 5) + 9.5 / 24);
  auto titles = [this] {
    std::vector<std::u16string> t;
    for (const THit& h : HitRows()) t.push_back(h.Title);
    return t;
  };
  // The cases build on each other in this order; the author renamed in the third, for example, is
  // in the titles expected after it.
  struct Case {
    const char* What;
    std::function<void()> Change;
    const char16_t* Word;
    std::vector<std::u16string> Titles;
  } cases[] = {
      {"nothing", [] {}, u"dune", {u"Herbert - Dune"}},
      {"a book added",
       [&] { Book(u"Dune Messiah", u"Herbert"); },
       u"dune",
       {u"Herbert - Dune", u"Herbert - Dune Messiah"}},
      {"the joined author renamed",
       [&] { Exec(u"UPDATE hv_book_author SET hv_book_author_desc = 'Frank Herbert'"); },
       u"dune",
       {u"Frank Herbert - Dune", u"Frank Herbert - Dune Messiah"}},
      {"a book deleted",
       [&] { Exec(u"DELETE FROM hv_book_hist WHERE hv_book_hist_id = " + platform::IntToStr(dune)); },
       u"dune",
       {u"Frank Herbert - Dune Messiah"}},
      {"the short date format",
       [&] {
         // Kept rows hold dates as text, so the word in the new format is found just when they
         // have been made again. It then matches the document and the appointment of that day.
         window->FormatSettings.ShortDateFormat = u"yyyy-mm-dd";
         window->FormatSettings.DateSeparator = u'-';
       },
       u"2016-03-05",
       {u"Tax letter", u"March 5, 2016 - Dentist"}},
      {"the month names", [&] { window->vga_months[2] = u"Mars"; }, u"dentist", {u"Mars 5, 2016 - Dentist"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // Makes sure that rows are kept right before the change. Without it a passing result would
    // prove nothing.
    Run(c.Word);  // the rows kept before the change
    c.Change();
    Run(c.Word);
    EXPECT_EQ(titles(), c.Titles);
  }
  EXPECT_EQ(Run(u"dentist"), 1);
  // No change since the last search, so the kept rows are still good. This shows that they are not
  // simply made again each time.
  EXPECT_TRUE(SearchUsedKeptRows());
  // Inside a transaction its uncommitted rows are found, and nothing it
  // saw is kept after the rollback.
  dve::TDVEDatabase& db = *dm9000->DovraDataBase;
  db.StartTransaction();
  Book(u"Dune Encyclopedia", u"McNelly");
  EXPECT_EQ(Run(u"encyclo"), 1);
  db.Rollback();
  // Had the rows seen inside the transaction been kept, the book that was rolled back would still
  // be found.
  EXPECT_EQ(Run(u"encyclo"), 0);
  EXPECT_EQ(Run(u"messiah"), 1);
}

// An empty word and one of spaces start no search: no progress and no hits. The focus goes to the
// edit so that the user can type.
TEST_F(Search, AnEmptyOrBlankWordStartsNothing) {
  Book(u"Dune", u"Herbert");
  window->Show();  // focus goes only to what shows
  for (const char16_t* word : {u"", u"   "}) {
    // The focus is taken away first, so finding it on the edit afterwards means that the click put
    // it there.
    window->SetActiveControl(nullptr);
    std::vector<int32_t> positions;
    overview::SearchProbe(*window).Progress = [&](int32_t p) { positions.push_back(p); };
    Page().ed_over_globsearch->SetText(word);
    overview::bt_over_globsearchClick(*window);
    EXPECT_TRUE(positions.empty()) << Utf8(word);
    EXPECT_EQ(dm9000->tbhv_syst_globsearch->RecordCount(), 0);
    EXPECT_EQ(window->ActiveControl(), Page().ed_over_globsearch) << Utf8(word);
  }
}

// Reads the stored fields of one hit directly, then checks that all hits of a search share one
// moment and that the next search replaces them.
TEST_F(Search, AHitCarriesTheWordCaptionLinkTitleAndKeyAndOneMoment) {
  const int32_t dune = Book(u"Dune", u"Herbert");
  Book(u"Dune Messiah", u"Herbert");
  ASSERT_EQ(Run(u"dune", 0), 2);
  dve::TDVEQuery q(nullptr);
  q.SetDatabaseName("DBBrevane");
  q.SetSQLText(u"SELECT * FROM hv_syst_globsearch ORDER BY hv_syst_globsearch_id");
  q.Open();
  // The scope's text and the word are stored together with quotes between them but not at the
  // ends, as in: All" - "dune. The text shown in the bottom bar adds the outer ones.
  EXPECT_EQ(q.FieldByName(u"hv_syst_globsearch_searchword")->AsString(),
            Page().cx_over_search->Items().Get(0) + u"\" - \"dune");
  EXPECT_EQ(q.FieldByName(u"hv_syst_globsearch_table")->AsString(), Text(u"asp_10003b"));
  EXPECT_EQ(q.FieldByName(u"hv_syst_globsearch_table_link")->AsString(), u"book_hist");
  EXPECT_EQ(q.FieldByName(u"hv_syst_globsearch_table_title")->AsString(), u"Herbert - Dune");
  EXPECT_EQ(q.FieldByName(u"hv_syst_globsearch_table_id")->AsInteger(), dune);
  const platform::TDateTime moment = q.FieldByName(u"hv_syst_globsearch_searchdatetime")->AsDateTime();
  // The test clock stands at 10:00 on 1 March 2026; one second of difference is allowed.
  EXPECT_NEAR(moment, March2026(1, 10), 1.0 / 86400);
  q.Next();
  // Taken once for the whole search, so the second hit has exactly the same value.
  EXPECT_EQ(q.FieldByName(u"hv_syst_globsearch_searchdatetime")->AsDateTime(), moment);
  // A second search replaces the hits.
  EXPECT_EQ(Run(u"messiah", 0), 1);
  EXPECT_EQ(HitRows()[0].Title, u"Herbert - Dune Messiah");
}

// Each module builds its titles differently. Every case is searched twice, so titles made from
// kept parts must equal those made from the open statement.
TEST_F(Search, TitlesByModule) {
  window->FormatSettings = platform::TFormatSettings{};  // English formats
  const std::u16string sixty = u"/home/anna/Pictures/2016/holidays/summer/Brittany/beach_days";
  // 14:07 is 847 minutes, as a fraction of the day's 1440. The title shows it as hours and minutes
  // after the date.
  Exec(u"INSERT INTO hv_imag_hist (hv_imag_hist_filename_dir, hv_imag_hist_file_date) VALUES (" + Q(sixty) + u", " +
       SqlDate(EncodeDate(2016, 3, 5) + (14 * 60 + 7) / 1440.0) + u")");
  // The same folder cut to 50 characters, which is just short enough to be shown whole.
  Exec(u"INSERT INTO hv_imag_hist (hv_imag_hist_filename_dir, hv_imag_hist_file_date) VALUES (" +
       Q(sixty.substr(0, 50)) + u", " + SqlDate(EncodeDate(2016, 3, 5)) + u")");
  // The spaces around both names must be trimmed before they are joined, giving "Anna Berg".
  Exec(u"INSERT INTO hv_peop_hist (hv_peop_hist_first1, hv_peop_hist_last) VALUES (' Anna ', ' Berg ')");
  Appointment(u"Dentist", EncodeDate(2016, 3, 5) + 0.375);
  Medicine(u"Aspirin", EncodeDate(2016, 3, 5), EncodeDate(2016, 1, 1));
  Exec(u"INSERT INTO hv_bank_acct (hv_bank_acct_desc) VALUES ('Checking account of the household, main one')");
  const int32_t acct = LastId(u"hv_bank_acct", u"hv_bank_acct_id");
  // The three letters decide the sign: D gives a minus, while C and the other letter give a plus.
  Movement(acct, u"D", 1234.5, u"", u"zqdebit");
  Movement(acct, u"C", 99, u"", u"zqcredit");
  Movement(acct, u"X", 7, u"", u"zqother");
  const std::u16string day = window->proc_global_datecaption(EncodeDate(2016, 3, 5));
  const std::u16string moved = window->proc_global_datecaption(EncodeDate(2015, 5, 5));
  // The description is cut to 35 characters and trimmed afterwards. The 35th is the space after
  // "household,", so 34 remain.
  const std::u16string account =
      platform::Trim(std::u16string(u"Checking account of the household, main one").substr(0, 35));
  struct Case {
    const char16_t* Word;
    int32_t Scope;
    std::vector<std::u16string> Titles;
  } cases[] = {
      {u"brittany",
       8,
       {sixty.substr(0, 22) + u"..." + sixty.substr(35) + u" - " + day + u" @ 14:07",
        sixty.substr(0, 50) + u" - " + day + u" @ 00:00"}},
      {u"anna", 9, {u"Anna Berg"}},
      {u"dentist", 12, {u"March 5, 2016 - Dentist"}},
      {u"aspirin", 15, {u"Aspirin - " + overview::TextByKey(*window, u"lb_beginmedc", 1790, 0) + u" March 5, 2016"}},
      {u"zqdebit", 13, {moved + u" - " + account + u" -  : -1,234.50"}},
      {u"zqcredit", 13, {moved + u" - " + account + u" -  : +99.00"}},
      {u"zqother", 13, {moved + u" - " + account + u" -  : +7.00"}},
  };
  // The second search makes its titles from the parts kept of each row.
  for (const char* search : {"opened", "kept"}) {
    for (const Case& c : cases) {
      // The same words are run again in the second round without any change between, which leaves
      // the kept rows usable.
      Run(c.Word, c.Scope);
      std::vector<std::u16string> titles;
      for (const THit& h : HitRows()) titles.push_back(h.Title);
      EXPECT_EQ(titles, c.Titles) << Utf8(c.Word) << " " << search;
      if (std::string_view(search) == "kept") {
        // Without this check the second round could open the statements again and still produce
        // the right titles.
        EXPECT_TRUE(SearchUsedKeptRows()) << Utf8(c.Word);
      }
    }
  }
  // The expected titles use the window's own date caption, so one fixed text pins down what that
  // caption is.
  EXPECT_EQ(day, u"March 5, 2016");
}

// What typing does: it cleans the word, resets the scope, drops hits that no longer belong to the
// word, and moves the default button.
TEST_F(Search, TheEditDropsQuotesAndPercentAndPutsTheScopeBack) {
  overview::TOverviewPanel& page = Page();
  // Set to another scope first, so the return to 0 can be seen.
  page.cx_over_search->SetItemIndex(4);
  page.ed_over_globsearch->SetText(u"O'Neil \"50%\"");
  // The apostrophe, the double quotes and the percent sign are removed as the text is set;
  // letters, digits and the space stay.
  EXPECT_EQ(page.ed_over_globsearch->Text(), u"ONeil 50");
  EXPECT_EQ(page.cx_over_search->ItemIndex(), 0);
  EXPECT_TRUE(page.bt_over_globsearch->Default());
  Book(u"Dune", u"Herbert");
  Book(u"Dune Messiah", u"Herbert");
  ASSERT_EQ(Run(u"dune"), 2);
  ASSERT_TRUE(page.gr_over_data_123->Visible());
  // One changed letter is enough: the hits were those of another word, so the grid is hidden, the
  // table emptied and the view button disabled.
  page.ed_over_globsearch->SetText(u"d");
  EXPECT_FALSE(page.gr_over_data_123->Visible());
  EXPECT_EQ(dm9000->tbhv_syst_globsearch->RecordCount(), 0);
  EXPECT_FALSE(page.bts_over_view->Enabled());
  page.ed_over_globsearch->SetText(u"");
  // With nothing to search for, the Enter key goes back to the view button.
  EXPECT_TRUE(page.bts_over_view->Default());
  EXPECT_FALSE(page.bt_over_globsearch->Default());
}

// Checks the order and the range of the bar positions, then that a large table does not cause a
// repaint for every row.
TEST_F(Search, ProgressOnlyGrowsAndEachStepRepaintsAtMostSpanPlusOne) {
  Book(u"Dune", u"Herbert");
  Exec(u"INSERT INTO hv_syst_whoami (hv_syst_whoami_firstname) VALUES ('Anna')");
  std::vector<int32_t> positions;
  overview::SearchProbe(*window).Progress = [&](int32_t p) { positions.push_back(p); };
  Run(u"dune", 0);
  ASSERT_FALSE(positions.empty());
  // Sorted, with equal neighbours allowed, so a bar may stand still but not go back.
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
  EXPECT_EQ(positions.front(), 0);
  EXPECT_EQ(positions.back(), 100);
  // 100 comes only in the owner's step, which starts at 98.
  const auto first100 = std::find(positions.begin(), positions.end(), 100);
  // Looks for 98 in front of the first 100. Finding the end of that range would mean that the last
  // step was jumped over or 100 shown early.
  EXPECT_NE(std::find(positions.begin(), first100, 98), first100);
  positions.clear();
  Run(u"beach", 8);
  ASSERT_FALSE(positions.empty());
  // A single scope keeps its place on the common scale: the pictures begin at 50, not at 0.
  EXPECT_EQ(positions.front(), 50);
  // Ten thousand books: the first step moves the bars at most span + 1 times.
  Exec(
      u"INSERT INTO hv_book_hist (hv_book_hist_title, hv_book_hist_disc) SELECT TOP 10000 hv_syst_multi_code, 'book' "
      u"FROM hv_syst_multi");
  // Makes sure that the source table had enough rows, since TOP takes fewer without complaint.
  ASSERT_GE(Value(u"SELECT COUNT(*) FROM hv_book_hist").AsInteger(), 10000);
  positions.clear();
  Run(u"zzzqqq", 2);
  // The book step spans 8, from 0 to 8, which gives at most nine different positions for ten
  // thousand rows.
  EXPECT_LE(positions.size(), 8u + 1u);
  // The bar ends where the step ends and is not moved on to 100.
  EXPECT_EQ(positions.back(), 8);
}

// None, one and several hits have three different texts; the number itself is shown just for
// several.
TEST_F(Search, ResultTextsByTheNumberOfHits) {
  overview::TOverviewPanel& page = Page();
  const std::u16string found = Text(u"lb_over_found");
  EXPECT_EQ(Run(u"nothing", 0), 0);
  EXPECT_EQ(page.lb_over_globsearch_recs->Caption(), found + u": " + Text(u"lb_plan_entry_null"));
  // The word stays in the edit even when nothing was found, so it can be corrected.
  EXPECT_EQ(page.ed_over_globsearch->Text(), u"nothing");
  EXPECT_FALSE(page.gr_over_data_123->Visible());
  Book(u"Dune", u"Herbert");
  EXPECT_EQ(Run(u"dune", 2), 1);
  EXPECT_EQ(page.ed_over_globsearch->Text(), u"dune");
  EXPECT_EQ(page.lb_over_globsearch_recs->Caption(), found + u": " + Text(u"lb_plan_entry_one"));
  EXPECT_TRUE(page.gr_over_data_123->Visible());
  EXPECT_EQ(page.gr_over_data_123->DataSource(), page.ds_globsearch);
  EXPECT_FALSE(page.bt_over_globsearch_result->Visible());
  // Eleven books more, and twelve with the first.
  for (int i = 0; i < 11; ++i) Book(u"Dune part " + platform::IntToStr(i));
  EXPECT_EQ(Run(u"dune", 2), 12);
  EXPECT_EQ(page.lb_over_globsearch_recs->Caption(), found + u": 12 " + Text(u"lb_plan_entry_more"));
  // The scope stays with the word; a change of the word clears the hits.
  EXPECT_EQ(page.cx_over_search->ItemIndex(), 2);
  // Removing one letter is a change of the word like any other.
  page.ed_over_globsearch->SetText(u"dun");
  EXPECT_EQ(page.cx_over_search->ItemIndex(), 0);
  EXPECT_EQ(dm9000->tbhv_syst_globsearch->RecordCount(), 0);
}

// Medication reminders are held back and the wait cursor is on while the search runs, and both are
// put back afterwards.
TEST_F(Search, TheHoldsLastAsLongAsTheSearch) {
  Book(u"Dune", u"Herbert");
  window->vgb_medc_remind = true;
  // Proves that the checks inside the callback were reached at all.
  bool during = false;
  overview::SearchProbe(*window).Progress = [&](int32_t) {
    during = true;
    EXPECT_FALSE(window->vgb_medc_remind);
    EXPECT_TRUE(window->vgb_wait_cursor);
  };
  // Cleared so that the first and last calls recorded are those of this search.
  Calls.clear();
  Run(u"dune");
  EXPECT_TRUE(during);
  EXPECT_TRUE(window->vgb_medc_remind);
  EXPECT_FALSE(window->vgb_wait_cursor);
  ASSERT_GE(Calls.size(), 2u);
  EXPECT_EQ(Calls.front(), "hint busy " + Utf8(Text(u"lb_loaddata")));
  // The last call sets an empty hint, which takes the loading text away again.
  EXPECT_EQ(Calls.back(), "hint  ");
}

// A step without its stored statement must raise an error, undo the holds, hide the bars and leave
// the hits of the steps before it.
TEST_F(Search, AFailingStepStopsTheSearchAndKeepsTheHitsBefore) {
  Book(u"Anna Karenina", u"Tolstoy");
  Exec(u"INSERT INTO hv_peop_hist (hv_peop_hist_first1, hv_peop_hist_last) VALUES ('Anna', 'Berg')");
  // Without this row the people step has no statement to run. Books come earlier in the order and
  // are not affected.
  Exec(u"DELETE FROM hv_syst_repo WHERE hv_syst_repo_title = 'RB2010' AND hv_syst_repo_view = 'peop'");
  window->vgb_medc_remind = true;
  Page().ed_over_globsearch->SetText(u"anna");
  // The user's click: the error reaches the application's exception dialog.
  Testing::Click(*window, u"bt_over_globsearch");
  ASSERT_EQ(seams.dialogs.exceptions.size(), 1u);
  // The message names the step's link, so it can be seen which part failed.
  EXPECT_NE(seams.dialogs.exceptions[0].find(u"peop_hist"), std::u16string::npos) << Utf8(seams.dialogs.exceptions[0]);
  // Called directly and not through a click, the error reaches the caller.
  EXPECT_THROW(overview::bt_over_globsearchClick(*window), platform::EDatabaseError);
  EXPECT_TRUE(window->vgb_medc_remind);
  EXPECT_FALSE(window->vgb_wait_cursor);
  EXPECT_FALSE(ops::Visible(window->Named(u"pb_progress_mainmenu")));
  EXPECT_FALSE(ops::Visible(window->Named(u"pb_progress_mainmenuq")));
  EXPECT_EQ(Calls.back(), "hint  ");
  // Both failed searches found the book. One hit means that the second replaced the first's and
  // did not add to them.
  ASSERT_EQ(HitRows().size(), 1u);
  EXPECT_EQ(HitRows()[0].Link, u"book_hist");
}

// A step that fails on a worker raises there what the main thread alone
// raises: the same error, the hits of the steps before kept, none of the
// steps after, and every worker joined with its session gone.
TEST_F(Search, AFailingStepOnAWorkerRaisesAsOnTheMainThread) {
  TRealWaits waits;
  Book(u"Anna Karenina", u"Tolstoy");
  Exec(u"INSERT INTO hv_peop_hist (hv_peop_hist_first1, hv_peop_hist_last) VALUES ('Anna', 'Berg')");
  Exec(u"INSERT INTO hv_todo_hist (hv_todo_hist_desc, hv_todo_hist_outstand) VALUES ('Call Anna', true)");
  // The condition picks the people step's statement and is shared by the three ways of breaking
  // it.
  const std::u16string people = u" WHERE hv_syst_repo_title = 'RB2010' AND hv_syst_repo_view = 'peop'";
  // The breaks follow one another on the same row: each update overwrites the one before, and the
  // removal comes at the end.
  const struct {
    const char* What;
    std::u16string Break;
  } cases[] = {
      {"a statement that cannot open",
       u"UPDATE hv_syst_repo SET hv_syst_repo_sql = 'SELECT p.hv_peop_hist_id ID FROM hv_no_such_table p'" + people},
      {"a title column missing",
       u"UPDATE hv_syst_repo SET hv_syst_repo_sql = 'SELECT hv_peop_hist_id ID, hv_peop_hist_last LastName FROM "
       u"hv_peop_hist'" +
           people},
      {"the people row removed", u"DELETE FROM hv_syst_repo" + people},  // last: the row stays removed
  };
  // What a failed search leaves: the error's type and text, and the outcome up to the failure.
  struct TFailure {
    std::string Type;
    std::u16string Message;
    TSearchOutcome Outcome;
    bool operator==(const TFailure&) const = default;
  };
  // Runs one failing search with the given workers and gathers what it leaves. The rows are
  // dropped first, so the broken statement is really opened.
  const auto fail = [&](int32_t workers) {
    overview::TSearchProbe& probe = overview::SearchProbe(*window);
    probe.Workers = workers;
    overview::ForgetSearchRows(*window);
    TFailure failure;
    Page().cx_over_search->SetItemIndex(0);
    probe.Progress = [&](int32_t position) { failure.Outcome.Progress.push_back(position); };
    const int32_t sessions = SessionCount();
    try {
      // Called below the click handler, so the error can be caught here with its own type.
      overview::GlobalDovraSearch(*window, u"anna");
      ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
      // The error is caught by reference, so this names the real type and not the base class.
      failure.Type = typeid(e).name();
      failure.Message = platform::ExceptionMessage(e);
    }
    probe.Progress = nullptr;
    // An error must not leave a worker behind.
    EXPECT_EQ(SessionCount(), sessions);
    failure.Outcome.Hits = StoredHits();
    return failure;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    Exec(c.Break);
    const TFailure serial = fail(0);
    // The to-do and the people also contain the word. Their absence shows that the failing step
    // wrote nothing and that later steps were not run or not kept.
    ASSERT_EQ(serial.Outcome.Hits.size(), 1u);
    EXPECT_EQ(std::get<2>(serial.Outcome.Hits[0]), u"book_hist");
    for (const int32_t workers : {1, 8}) {
      // The comparison includes the progress, so the bars must stop at the same position as on the
      // main thread.
      const TFailure pooled = fail(workers);
      EXPECT_EQ(pooled.Type, serial.Type);
      EXPECT_EQ(pooled.Message, serial.Message) << Utf8(pooled.Message);
      EXPECT_EQ(pooled.Outcome, serial.Outcome);
    }
  }
}

// Inside the caller's transaction its uncommitted rows are found: every
// step is read on the main thread, which sees them.
TEST_F(Search, ASearchInsideATransactionReadsOnTheMainThread) {
  TRealWaits waits;
  Book(u"Dune", u"Herbert");
  bool pooled = false;
  EXPECT_EQ(SearchWith(*this, *window, u"dune", 0, 8, pooled).Count, 1);
  // With eight workers and no transaction the search does use them, which gives the opposite
  // result below its meaning.
  EXPECT_TRUE(pooled);
  dve::TDVEDatabase& db = *dm9000->DovraDataBase;
  db.StartTransaction();
  Book(u"Dune Messiah", u"Herbert");
  // The second book is not committed, so a worker's session would not see it and would find just
  // one.
  EXPECT_EQ(SearchWith(*this, *window, u"dune", 0, 8, pooled).Count, 2);
  EXPECT_FALSE(pooled);
  db.Rollback();
  // The rows are not forgotten before this search. If those read in the transaction had been kept,
  // the book that was rolled back would be counted.
  EXPECT_EQ(SearchWith(*this, *window, u"dune", 0, 8, pooled, false).Count, 1);
}

// A step's hits are written together: a refused one leaves none of its
// step, the steps before keep theirs, and no transaction stays open.
TEST_F(Search, AHitThatCannotBeWrittenLeavesNoneOfItsStepAndKeepsTheStepsBefore) {
  Book(u"Anna Karenina", u"Tolstoy");
  Exec(u"INSERT INTO hv_peop_hist (hv_peop_hist_first1, hv_peop_hist_last) VALUES ('Anna', 'Berg')");
  Exec(u"INSERT INTO hv_peop_hist (hv_peop_hist_first1, hv_peop_hist_last) VALUES ('Anna', 'Lind')");
  dve::TDVEDatabase& db = *dm9000->DovraDataBase;
  // Counts attempts to write a hit, including the refused one.
  int32_t written = 0;
  db.BeforeInsertRecord = [&](dve::TDVEDataSet*, const std::u16string& table, dve::TDVEFieldValues, bool& abort) {
    // The book is the first write and the two people are the second and third, so the refusal
    // falls in the middle of the people step.
    if (table == u"hv_syst_globsearch") abort = ++written == 3;  // the second person
  };
  Page().ed_over_globsearch->SetText(u"anna");
  Testing::Click(*window, u"bt_over_globsearch");
  // The hook refers to a local counter and would go on counting, so it is removed before the next
  // search.
  db.BeforeInsertRecord = nullptr;
  ASSERT_EQ(seams.dialogs.exceptions.size(), 1u);
  // After the refusal no further hit is tried.
  EXPECT_EQ(written, 3);
  EXPECT_FALSE(db.InTransaction());
  // The first person had been written already and must be gone with the second; the book belongs
  // to an earlier step and stays.
  ASSERT_EQ(HitRows().size(), 1u);
  EXPECT_EQ(HitRows()[0].Link, u"book_hist");
  // Written in full by the next search.
  Run(u"anna");
  std::set<std::u16string> titles;
  // The same words now give both people, so the failure has left nothing behind that blocks them.
  for (const THit& h : HitRows()) titles.insert(h.Title);
  EXPECT_TRUE(titles.count(u"Anna Berg") && titles.count(u"Anna Lind"));
}

// After a clear the hits, the navigation buttons, the progress bar and the result text are all
// back to empty.
TEST_F(Search, TheClearLeavesNoHitsAndDisablesTheNavigation) {
  Book(u"Dune", u"Herbert");
  Book(u"Dune Messiah", u"Herbert");
  ASSERT_EQ(Run(u"dune"), 2);
  overview::GlobalDovraSearchClear(*window);
  EXPECT_EQ(HitRows().size(), 0u);
  for (const char16_t* name :
       {u"bt_nav_leftmax_over", u"bt_nav_leftone_over", u"bt_nav_rightone_over", u"bt_nav_rightmax_over"})
    EXPECT_FALSE(ops::Control(window->Named(name))->Enabled()) << Utf8(name);
  EXPECT_FALSE(ops::Visible(window->Named(u"pb_progress_mainmenu")));
  EXPECT_EQ(Page().lb_over_globsearch_recs->Caption(), u"");
  // The base's slot is the clear.
  ASSERT_EQ(Run(u"dune"), 2);
  // The main window reaches the clear through this slot, so it must be set and do the same as the
  // direct call.
  ASSERT_TRUE(window->GlobalDovraSearchClear);
  window->GlobalDovraSearchClear(window.get());
  EXPECT_EQ(HitRows().size(), 0u);
}

// The hits are inserted directly, as the layout does not depend on how they were found. The word
// contains an ampersand to check the bottom text.
TEST_F(Search, TheHitsViewWidthsCountAndBottomBar) {
  overview::TOverviewPanel& page = Page();
  Exec(
      u"INSERT INTO hv_syst_globsearch (hv_syst_globsearch_searchword, hv_syst_globsearch_searchdatetime, "
      u"hv_syst_globsearch_table, hv_syst_globsearch_table_link, hv_syst_globsearch_table_title, "
      u"hv_syst_globsearch_table_id) SELECT TOP 1000 'All\" - \"R&D', " +
      SqlDate(March2026(1, 10)) + u", 'Books', 'book_hist', hv_syst_multi_code, 1 FROM hv_syst_multi");
  overview::Load_Over_Data_Grid_Search(*window, page);
  vcl::TDBGrid& g = *page.gr_over_data_123;
  EXPECT_EQ(page.pn_over_score->Caption(), u"1,000 " + Text(u"lb_plan_entry_more"));
  EXPECT_EQ(Text(u"lb_apps_recs_total"), u"1,000");
  // Text widths depend on the canvas font, so it must be the grid's own before anything is
  // measured.
  g.Canvas().Font.Assign(g.Font());
  // The number column is measured for the plain digits of the count, without the separator, plus
  // 30.
  EXPECT_EQ(g.Columns()[0]->Width(), g.Canvas().TextWidth(u"1000") + 30);
  // The second column takes the wider of its heading and its widest text plus 22; another 15 are
  // added in the check below.
  const int32_t w1 =
      std::max(g.Canvas().TextWidth(g.Columns()[1]->Title().Caption()), g.Canvas().TextWidth(u"Books") + 22);
  EXPECT_EQ(g.Columns()[1]->Width(), w1 + 15);
  // The title column gets what is left after the scroll bar, the two columns before it and a
  // margin of 8.
  EXPECT_EQ(g.Columns()[2]->Width(),
            g.ClientWidth() - vcl::SystemScrollBarWidth() - g.Columns()[0]->Width() - g.Columns()[1]->Width() - 8);
  // Three columns are shown; the remaining ones must exist but stay hidden.
  for (int32_t i = 0; i < g.Columns().Count(); ++i) EXPECT_EQ(g.Columns()[i]->Visible(), i < 3) << i;
  // The ampersand comes out doubled, because a caption would otherwise take a single one as the
  // mark of a shortcut key. The stored word carries the inner quotes, and the outer ones are added
  // here.
  EXPECT_EQ(overview::HitBottomText(*window, 2, 12, March2026(1, 10), u"All\" - \"R&D"),
            overview::TextByKey(*window, u"lb_info", 8600, 0) +
                u": [2/12] Sunday, March 1, 2026 @ 10:00 - \"All\" - \"R&&D\"");
  // The owner's hit takes the product's icon.
  auto* store = dynamic_cast<Tfm0901*>(window->FindForm(u"fm0901"));
  ASSERT_NE(store, nullptr);
  // Both keys must lead to the same picture. The owner's link starts with fm99, which is what the
  // lookup uses.
  EXPECT_EQ(store->FindMyImage16(u"fm99"), store->FindMyImage16(u"dovra"));
}

// Leaving the search hides the find bar but keeps the hits, so coming back shows them again
// without a new search.
TEST_F(Search, EscapeLeavesAndTheBackTileReentersOnTheGrid) {
  overview::TOverviewPanel& page = Page();
  Book(u"Dune", u"Herbert");
  Book(u"Dune Messiah", u"Herbert");
  ASSERT_EQ(Run(u"dune"), 2);
  ASSERT_TRUE(page.pn_over_find->Visible());
  // 0x1B is the key code of Escape.
  uint16_t escape = 0x1B;
  window->FormKeyDown(window.get(), escape, {});
  EXPECT_FALSE(page.pn_over_find->Visible());
  // Sets the window up as it is after a detour, before the back tile is clicked.
  window->lb_tempmeteo->SetCaption(u"NOTEMPOK");
  window->aps_global->SetPageIndex(-1);
  window->vgb_hint_hold = false;
  window->Show();  // focus goes only to what shows
  window->tile_infoClick(window->Named(u"tile_search_back"));
  EXPECT_TRUE(page.pn_over_find->Visible());
  EXPECT_TRUE(page.gr_over_data_123->Visible());
  // The focus returns to the grid and not to the edit, so the arrow keys move through the hits at
  // once.
  EXPECT_EQ(window->ActiveControl(), page.gr_over_data_123);
  EXPECT_TRUE(page.bt_over_globsearch->Default());
  EXPECT_EQ(dm9000->quhv_syst_globsearch->RecordCount(), 2);
}

// Follows a hit from the grid to its module and back. The slides and the module's commands are
// replaced by recorders, so the order of the moves and the window's state during them can be
// checked.
TEST_F(Search, OpeningAHitTakesTheDetourReadOnlyAndComesBackOnItsRow) {
  overview::TOverviewPanel& page = Page();
  std::vector<std::u16string> slides;
  // Records each move. For the back tile it also does what the real tile would do, because the
  // return to the hits depends on that click.
  overview::Slides(*window) = {.ToStart = [&] { slides.push_back(u"start"); },
                               .OpenTile =
                                   [&](const std::u16string& tile) {
                                     slides.push_back(tile);
                                     if (tile == u"tile_search_back") {
                                       window->aps_global->SetPageIndex(-1);
                                       window->vgb_hint_hold = false;
                                       window->tile_infoClick(window->Named(tile));
                                     }
                                   }};
  const int32_t dentist = Appointment(u"Dentist appointment", EncodeDate(2016, 3, 5) + 0.375);
  Book(u"Dentist stories", u"Herbert");
  Book(u"Dentist days", u"Herbert");
  // This book is deleted later while its hit stays, which gives a hit whose record is gone.
  const int32_t gone = Book(u"Dentist gone", u"Herbert");
  Exec(u"INSERT INTO hv_syst_whoami (hv_syst_whoami_firstname, hv_syst_whoami_lastname) VALUES ('Dentist', 'Me')");
  // One appointment, three books and the owner.
  ASSERT_EQ(Run(u"dentist"), 5);
  ops::SetVisible(window->Named(u"tile_meto"), false);
  // A recording calendar entry and owner profile stand in for their forms.
  std::vector<std::string> opened;
  // The flags are checked inside the command because they hold just during the detour: read-only
  // mode and the two label texts are reset on return.
  overview::RegisterDetour(*window, u"plan_hist",
                           {.Tile = u"tile_plan", .Command = [&](TMainWindowServices& w, int32_t id) {
                              opened.push_back("plan " + std::to_string(id));
                              EXPECT_TRUE(w.vgb_view_only);
                              EXPECT_EQ(Text(u"lb_tempmeteo"), u"NOTEMPOK");
                              EXPECT_EQ(Text(u"lb_alerts_update_status"), u"no update");
                            }});
  // The owner's profile opens by a command and not by a registered detour, so it needs a recorder
  // of its own.
  overview::Command(*window, u"bts_over_whoamiClick") = [&](platform::TObject*) {
    opened.push_back("owner");
    EXPECT_TRUE(window->vgb_view_only);
  };
  // A module's entry whose list no longer holds the record opens nothing.
  overview::RegisterDetour(
      *window, u"book_hist",
      {.Tile = u"tile_book",
       .List = [](TMainWindowServices&) -> platform::TDataSet* { return dm9000->tbhv_syst_globsearch; },
       .KeyField = u"hv_syst_globsearch_id",
       .Command = [&](TMainWindowServices&, int32_t id) { opened.push_back("book " + std::to_string(id)); }});
  dve::TDVEQuery& q = *dm9000->quhv_syst_globsearch;
  // Opens the first hit with the given link, then checks what must be the same after each return:
  // the row, the flags and the word.
  const auto open = [&](const std::u16string& link) {
    // A failed assertion returns from this lambda and not from the test, so the checks after the
    // call still run.
    ASSERT_TRUE(q.Locate(u"hv_syst_globsearch_table_link", platform::Variant(link), {}));
    const int32_t row = q.RecNo();
    // Emptied here, so the moves compared later belong to the latest opening alone.
    slides.clear();
    overview::gr_over_data_search_View(*window, page);
    EXPECT_EQ(q.RecNo(), row) << Utf8(link);
    EXPECT_FALSE(window->vgb_view_only);
    EXPECT_EQ(Text(u"lb_tempmeteo"), u"");
    EXPECT_EQ(Text(u"lb_alerts_update_status"), u"");
    EXPECT_TRUE(page.pn_over_find->Visible());
    EXPECT_EQ(page.ed_over_globsearch->Text(), u"dentist");  // the word stays beside its hits
  };
  open(u"plan_hist");
  EXPECT_EQ(opened, (std::vector<std::string>{"plan " + std::to_string(dentist)}));
  // To the start screen, to the module's tile, back to the start screen, and from there to the
  // hits.
  EXPECT_EQ(slides, (std::vector<std::u16string>{u"start", u"tile_plan", u"start", u"tile_search_back"}));
  opened.clear();
  open(u"fm9945");
  EXPECT_EQ(opened, (std::vector<std::string>{"owner"}));
  opened.clear();
  Exec(u"DELETE FROM hv_book_hist WHERE hv_book_hist_id = " + platform::IntToStr(gone));
  open(u"book_hist");
  EXPECT_TRUE(opened.empty());  // no hit of that id in the stand-in list: nothing opens
  // A link without an entry: start screen and back, nothing opened.
  overview::State(*window).Detours.erase(u"book_hist");
  opened.clear();
  open(u"book_hist");
  EXPECT_TRUE(opened.empty());
  // The two starts follow each other without a module tile between them, because there was nowhere
  // to go.
  EXPECT_EQ(slides, (std::vector<std::u16string>{u"start", u"start", u"tile_search_back"}));
  // Opening hits, even ones that led nowhere, removes none of them.
  EXPECT_EQ(dm9000->quhv_syst_globsearch->RecordCount(), 5);
}

// Takes pictures of the page with and without hits and checks what can be asserted about them: the
// colours, the size, the bottom text and the uncut title.
TEST_F(Search, TheFindBarAndTheHitsAsShown) {
  overview::TOverviewPanel& page = Page();
  Grab(u"over-search-empty");
  EXPECT_TRUE(page.pn_over_find->Visible());
  EXPECT_FALSE(page.gr_over_data_123->Visible());
  // The clear tile carries its word; the edit and the scope list write in
  // the window text's colour on their white boxes, not the bar's white.
  EXPECT_EQ(ops::Caption(window->Named(u"bt_over_find_empty")), u"Undo");
  const vcl::TControl* boxes[] = {page.ed_over_globsearch, page.cx_over_search};
  for (const vcl::TControl* box : boxes)
    EXPECT_EQ(box->Font().Color(), vcl::clWindowText) << platform::Utf16ToUtf8(box->Name());
  Book(u"Dune", u"Frank Herbert");
  Book(u"Dune Messiah", u"Frank Herbert");
  Book(u"Children of Dune", u"Frank Herbert");
  Book(u"The Dune Encyclopedia: a companion to the saga, its worlds, houses, creatures and long histories",
       u"Willis E. McNelly with the help of many friends, readers and writers of the saga");
  Exec(u"INSERT INTO hv_todo_hist (hv_todo_hist_desc) VALUES ('Return Dune to the library')");
  // The word is found in the city here, "Dunedin", which adds the owner's hit to four books and
  // one to-do.
  Exec(u"INSERT INTO hv_syst_whoami (hv_syst_whoami_firstname, hv_syst_whoami_city) VALUES ('Anna', 'Dunedin')");
  ASSERT_EQ(Run(u"dune"), 6);
  vcl::TDBGrid& g = *page.gr_over_data_123;
  ASSERT_TRUE(g.Visible());
  dve::TDVEQuery& q = *dm9000->quhv_syst_globsearch;
  q.First();
  // Puts the grid on its second row, which the bottom text must then show as 2 of 6.
  q.Next();
  // Puts the mouse over a row, so the picture also has the highlighted state. The height is 20 +
  // 72 + 5, or 97.
  page.gr_over_data_123MouseMove(nullptr, {}, 60, 20 + 24 * 3 + 5);
  g.Repaint();
  const QImage shot = Grab(u"over-search-hits");
  EXPECT_EQ(shot.width(), 1190);
  EXPECT_EQ(shot.height(), 670);
  // The first ten characters are compared, which leaves out the date and the word that follow.
  EXPECT_EQ(page.pn_over_data_bottom_text->Caption().substr(0, 10),
            (overview::TextByKey(*window, u"lb_info", 8600, 0) + u": [2/6] ").substr(0, 10));
  // The stored title stays whole however the column shows it.
  bool whole = false;
  // Looks for the last words of the longest title, which would be missing if it had been cut when
  // it was stored.
  for (const THit& h : HitRows()) whole = whole || h.Title.find(u"long histories") != std::u16string::npos;
  EXPECT_TRUE(whole);
}

}  // namespace
}  // namespace dovra::testing
