// The modules' counts: one statement a count on the user database, into
// the count labels, the 17 rows of hv_syst_totals and today's list; then
// the record commands follow the counts.
#include <algorithm>
#include <vector>

#include "app/shell/StartScreen.h"
#include "app/shell/hv1000.h"
#include "app/shell/hv1090.h"
#include "app/system/ComponentOps.h"
#include "app/system/hv9000.h"
#include "platform/db/DBError.h"
#include "platform/os/Clock.h"
#include "platform/pack/AdvancedGrid.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/Menus.h"

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

namespace {

// Each count has a fixed place from 1 to 17 in hv_syst_totals, and the row numbers passed to Row
// rely on it.
constexpr int32_t kTotalsRows = 17;

// The helpers of one run of update_menu_totals. It only borrows the window, the query and the
// database, and all counts share the one query, so each statement replaces the result of the one
// before and values must be copied out first.
struct TTotalsRun {
  Tfm1000& W;
  dve::TDVEQuery& Q;
  dve::TDVEDatabase& Db;
  char16_t Sep;

  // Several values of the first row of one statement on table, by their
  // names (0 for null): a table without an index on the counted field is
  // read once for all of its counts. Kept values are used while the table
  // has not changed; inside a transaction its own changes are not
  // committed yet, so nothing is kept or used.
  std::vector<int64_t> Counts(const std::u16string& table, const std::u16string& sql,
                              const std::vector<std::u16string>& names) {
    const bool memo = !Db.InTransaction();
    TCountMemo::TStates state;
    if (memo) {
      // The table's state is read before the statement runs. If the table changes meanwhile, the
      // values are kept under the older state and the next run counts again instead of trusting
      // them.
      state = {Db.GetTableState(table)};
      if (const std::vector<int64_t>* kept = W.FCountMemo.Find(Db.DatabaseFileName(), sql, state)) return *kept;
    }
    // Only statements that really run are logged; an answer from the kept values has returned
    // already.
    if (W.vgl_totals_log) W.vgl_totals_log->push_back(sql);
    Q.Close();
    Q.SetSQLText(sql);
    Q.Open();
    Q.First();
    std::vector<int64_t> values;
    for (const std::u16string& name : names) {
      platform::TField* f = Q.FieldByName(name);
      // A sum over no rows is null and becomes 0. Quantities may carry a fraction, which the cast
      // cuts off: 12.7 becomes 12.
      values.push_back(f->IsNull() ? 0 : static_cast<int64_t>(f->AsFloat()));
    }
    if (memo) W.FCountMemo.Keep(Db.DatabaseFileName(), sql, state, values);
    return values;
  }
  // An empty condition leaves out the WHERE and counts the whole table. With hv_todo_hist and
  // "hv_todo_hist_outstand = true" the statement is "select count(*) as mytotal from hv_todo_hist
  // where hv_todo_hist_outstand = true".
  int64_t CountWhere(const std::u16string& table, const std::u16string& condition = {}) {
    return Counts(table,
                  u"select count(*) as mytotal from " + table + (condition.empty() ? u"" : u" where " + condition),
                  {u"mytotal"})[0];
  }
  // Repainted at once, so that a finished count shows while the following statements still run.
  void Label(std::u16string_view name, const std::u16string& text) {
    platform::TComponent* c = W.Named(name);
    ops::SetCaption(c, text);
    ops::Repaint(c);
  }
  // Row n (1 to 17) by its place in the table.
  void Row(int32_t n, const std::u16string& group, const std::u16string& text1, int64_t numb1,
           const std::u16string& text2) {
    dve::TDVETable& t = *dm9000->tbhv_syst_totals;
    // The row is found by position alone and no key is checked, so the table has to stay in its
    // own order while the counts are written.
    t.SetRecNo(n);
    t.Edit();
    t.FieldByName(u"hv_syst_totals_group")->SetAsString(group);
    t.FieldByName(u"hv_syst_totals_text1")->SetAsString(text1);
    // The column is a 32-bit integer, so a larger count is stored as 2147483647 instead of
    // wrapping to a wrong number.
    t.FieldByName(u"hv_syst_totals_numb1")->SetAsInteger(static_cast<int32_t>(std::min<int64_t>(numb1, INT32_MAX)));
    t.FieldByName(u"hv_syst_totals_text2")->SetAsString(text2);
    t.Post();
  }
  // The ampersand marks the access key in a menu caption and would show up as a character in the
  // table: "&Films" is stored as "Films".
  std::u16string Caption(std::u16string_view name) {
    return platform::ReplaceAll(ops::Caption(W.Named(name)), u"&", u"");
  }
  // A text missing for this window comes back empty, and the callers that need a word put their
  // own in its place, such as "Active" or "Quantity".
  std::u16string Text(const std::u16string& comp, int32_t tag) {
    const std::u16string* t = W.Texts().FindExact(comp, 1000, tag);
    return t ? *t : std::u16string();
  }
};

// Doubles the quotes inside, so the text stays one SQL literal: O'Neil becomes 'O''Neil'.
std::u16string Quoted(std::u16string_view s) {
  return u"'" + platform::ReplaceAll(s, u"'", u"''") + u"'";
}

// A sum that counts the rows meeting the condition (a row whose condition
// is unknown counts as not meeting it, as in a WHERE).
std::u16string CountIf(const std::u16string& condition, std::u16string_view name) {
  // Lets one read of a table deliver several counts side by side. On an empty table the sum is
  // null, which Counts turns into 0.
  return u"sum(case when " + condition + u" then 1 else 0 end) as " + std::u16string(name);
}

// dd.mm.yyyy for the engine's date parsing is not needed: dates compare as
// text.
std::u16string Day(platform::TDateTime at, std::u16string_view format) {
  // Month and day are padded to two digits, since the result is compared with the engine's
  // TOSTRING text. 5 March 2024 gives 20240305 for YYYYMMDD; any other format gives 0305.
  int y = 0, m = 0, d = 0;
  platform::DecodeDate(at, y, m, d);
  auto two = [](int v) { return (v < 10 ? u"0" : u"") + platform::IntToStr(v); };
  return format == u"YYYYMMDD" ? platform::IntToStr(y) + two(m) + two(d) : two(m) + two(d);
}

}  // namespace

// Takes "all" or the name of one block. A single block rewrites its own labels and rows and leaves
// the others as the last run left them; a name that fits no block counts nothing.
void Tfm1000::update_menu_totals(const std::u16string& pls_type) {
  proc_status(1, u"R");
  if (!dm9000) return;
  dve::TDVETable& totals = *dm9000->tbhv_syst_totals;
  if (!totals.Active()) totals.Open();
  // A damaged database with fewer rows would have the positioning by
  // record number write other rows' counts over its last row.
  if (totals.RecordCount() < kTotalsRows)
    throw platform::EDatabaseError(u"The totals table hv_syst_totals has " + platform::IntToStr(totals.RecordCount()) +
                                   u" rows; 17 are needed.");
  // The run uses the query quhv_menu_total, which ShowTodayList also uses for its lookups.
  TTotalsRun run{*this, *dm9000->quhv_menu_total, *dm9000->DovraDataBase, FormatSettings.ThousandSeparator};
  const bool all = pls_type == u"all";
  auto block = [&](std::u16string_view mode) { return all || pls_type == mode; };
  // The captions of asl_02 and asl_03 become the group texts of the rows, so the table carries the
  // words the window shows at the time of the count.
  const std::u16string library = run.Caption(u"asl_02");
  const std::u16string organise = run.Caption(u"asl_03");
  auto text = [&](int64_t n) { return CountText(n, run.Sep); };
  // Null while the settings form does not exist. It is needed only for the name of the "free"
  // kind, which then falls back to "-".
  Tfm1090* settings = dynamic_cast<Tfm1090*>(FindForm(u"fm1090"));

  if (block(u"book")) {
    // The books and the electronic ones among them come from one read of the table. With 250 books
    // and 12 electronic ones the labels read 250 and "(12 E-books)", and row 1 gets "E-books: 12".
    const std::vector<int64_t> books =
        run.Counts(u"hv_book_hist",
                   u"select count(*) as mytotal, " + CountIf(u"hv_book_hist_electronic = true", u"myebooks") +
                       u" from hv_book_hist where hv_book_hist_disc = 'book'",
                   {u"mytotal", u"myebooks"});
    const int64_t n = books[0];
    run.Label(u"lb_total_book", text(n));
    const int64_t e = books[1];
    run.Label(u"lb_total_book2", u"(" + text(e) + (e == 1 ? u" E-book)" : u" E-books)"));
    run.Row(1, library, run.Caption(u"mm_book"), n, (e == 1 ? u"E-book: " : u"E-books: ") + text(e));
  }
  // One count into its label and its row.
  auto simple = [&](std::u16string_view mode, const char16_t* table, std::u16string condition, const char16_t* label,
                    const char16_t* item, int32_t row, const std::u16string& group) {
    // A block that was not asked for runs no statement and leaves its label and its row alone.
    if (!block(mode)) return;
    const int64_t n = run.CountWhere(table, condition);
    run.Label(label, text(n));
    run.Row(row, group, run.Caption(item), n, u"");
  };
  // Books, discs and films share hv_book_hist and differ only in hv_book_hist_disc, so a count
  // without that condition would mix them.
  simple(u"disc", u"hv_book_hist", u"hv_book_hist_disc = 'disc'", u"lb_total_disc", u"mm_disc", 2, library);
  simple(u"film", u"hv_book_hist", u"hv_book_hist_disc = 'film'", u"lb_total_film", u"mm_film", 3, library);
  simple(u"peop", u"hv_peop_hist", u"", u"lb_total_peop", u"mm_peop", 8, organise);
  // Documents and passwords share their table: one read when both count.
  if (block(u"docs") && block(u"pass")) {
    // Reached for "all" only, as a single type can match just one of the two modes. Labels,
    // captions and row numbers here must stay the same as in the two separate calls below.
    const std::vector<int64_t> n =
        run.Counts(u"hv_docs_hist",
                   u"select " + CountIf(u"hv_docs_hist_docspass_info = 'D'", u"mydocs") + u", " +
                       CountIf(u"hv_docs_hist_docspass_info = 'Q'", u"mypass") + u" from hv_docs_hist",
                   {u"mydocs", u"mypass"});
    run.Label(u"lb_total_docs", text(n[0]));
    run.Row(9, organise, run.Caption(u"mm_docs"), n[0], u"");
    run.Label(u"lb_total_pass", text(n[1]));
    run.Row(15, organise, run.Caption(u"lb_view_pass_HM"), n[1], u"");
  } else {
    simple(u"docs", u"hv_docs_hist", u"hv_docs_hist_docspass_info = 'D'", u"lb_total_docs", u"mm_docs", 9, organise);
    simple(u"pass", u"hv_docs_hist", u"hv_docs_hist_docspass_info = 'Q'", u"lb_total_pass", u"lb_view_pass_HM", 15,
           organise);
  }
  simple(u"todo", u"hv_todo_hist", u"hv_todo_hist_outstand = true", u"lb_total_todo", u"mm_todo", 10, organise);
  if (block(u"medc")) {
    const std::u16string desc = run.Caption(u"lb_medc_main_desc");
    const int64_t n = run.CountWhere(u"hv_medc_hist", u"hv_medc_hist_active_status = 0");
    // Row 17 is written twice. This first write already holds the new count should the
    // prescriptions' statement fail; the second one adds their number.
    run.Row(17, organise, desc, n, u"");
    const int64_t r = run.CountWhere(u"hv_medc_recept", u"hv_medc_recept_active_status = 0");
    std::u16string status = run.Text(u"lb_medc_status", 0);
    if (status.empty()) status = u"Active";
    const std::u16string lower = platform::LowerCaseWide(status);
    // With no stored status text and 3 prescriptions this reads "Active. Prescriptions active: 3".
    run.Row(17, organise, desc, n, status + u". Prescriptions " + lower + u": " + text(r));
    // The button has room for a short number, so the cap is tested on the plain value: 999 still
    // shows as 999, while 1000 shows as ">999".
    ops::SetCaption(Named(u"bts_medc_recept"),
                    u"<FONT size=\"10\" face=\"TAHOMA\"><B>" + (r > 999 ? u">999" : text(r)) +
                        u"<P align=\"center\"></P></B></FONT><FONT size=\"8\" face=\"Tahoma\">" + lower +
                        u"<P align=\"center\"></P></FONT>");
  }
  // The four kinds with their counter, labels, menu item and row. The null pointers of "free" mean
  // that it has no counter and no labels here and only fills row 16.
  const std::tuple<const char16_t*, int32_t*, const char16_t*, const char16_t*, const char16_t*, int32_t> kinds[] = {
      {u"comp", &vgi_comp_count, u"lb_total_comp", u"lb_total_comp2", u"mm_comp", 4},
      {u"wine", &vgi_wine_count, u"lb_total_wine", u"lb_total_wine2", u"mm_wine", 5},
      {u"post", &vgi_post_count, u"lb_total_post", u"lb_total_post2", u"mm_post", 6},
      {u"free", nullptr, nullptr, nullptr, nullptr, 16}};
  // The collections share their table: the item counts and quantity sums
  // of every kind asked for come from one read of it.
  std::u16string columns;
  // The names are added in pairs, the item count and then the quantity sum, in the order of kinds.
  // The loop that reads the values back depends on that order.
  std::vector<std::u16string> names;
  for (const auto& [kind, counter, label, label2, item, row] : kinds) {
    if (!block(kind)) continue;
    const std::u16string is = u"hv_comp_hist_compwinepost = " + Quoted(kind);
    names.push_back(u"myitems_" + std::u16string(kind));
    names.push_back(u"mysum_" + std::u16string(kind));
    // The count takes the name pushed before last and the sum the last one. The sum's case has no
    // else, so a kind without rows gives null, which is read as 0.
    columns += (columns.empty() ? u"" : u", ") + CountIf(is, names[names.size() - 2]) + u", sum(case when " + is +
               u" then hv_comp_hist_number end) as " + names.back();
  }
  // When none of the four kinds was asked for there is no column to select, so no statement is
  // run.
  const std::vector<int64_t> collections =
      names.empty() ? std::vector<int64_t>()
                    : run.Counts(u"hv_comp_hist", u"select " + columns + u" from hv_comp_hist", names);
  // Walks the values in pairs, and it stays in step only because this loop skips the same kinds as
  // the one above. For "wine" alone with 12 items and 96 bottles, the first value, 12, goes to the
  // counter and the label, and the second, 96, to "(96)".
  size_t next = 0;
  for (const auto& [kind, counter, label, label2, item, row] : kinds) {
    if (!block(kind)) continue;
    const int64_t n = collections[next++];
    if (counter) *counter = static_cast<int32_t>(n);
    const int64_t sum = collections[next++];
    const std::u16string grouped = MyIntToStr(sum, FormatSettings);
    if (label) {
      run.Label(label, text(n));
      run.Label(label2, u"(" + grouped + u")");
    }
    std::u16string quantity = run.Text(u"gr_comp_data", 1003);
    if (quantity.empty()) quantity = u"Quantity";
    // A kind with a menu item is named by its caption. The one without takes the name held by the
    // settings form.
    const std::u16string text1 = item ? run.Caption(item) : (settings ? settings->vgs_free_text_cp : u"-");
    run.Row(row, library, text1, n, quantity + u": " + grouped);
  }
  if (block(u"info")) {
    // Read once, so that the full date and the month with day belong to the same moment even when
    // the count runs across midnight.
    const platform::TDateTime now = platform::Now();
    const std::u16string day = Quoted(Day(now, u"YYYYMMDD"));
    const std::u16string md = Quoted(Day(now, u"MMDD"));
    // Compares the whole date and drops the time of day, so an entry at any hour of today matches.
    auto onDay = [&](const char16_t* field) {
      return u"TOSTRING(" + std::u16string(field) + u", 'YYYYMMDD') = " + day;
    };
    // Leaves the year out, so a date of birth matches each year on its day.
    auto onDate = [&](const char16_t* field) { return u"TOSTRING(" + std::u16string(field) + u", 'MMDD') = " + md; };
    // The category first: a row of another one is not turned into a date
    // text at all.
    const std::u16string conditions[] = {
        u"(hv_plan_hist_catg = 'A' or hv_plan_hist_catg = 'D') and " + onDay(u"hv_plan_hist_datetime"),
        u"hv_plan_hist_catg = 'T' and " + onDay(u"hv_plan_hist_org_datetime"),
        u"hv_plan_hist_catg = 'P' and hv_plan_hist_link_peop_id <> -99 and " + onDate(u"hv_plan_hist_datetime"),
    };
    // The appointments and the calendar's rows of today in one read.
    const std::vector<int64_t> plan =
        run.Counts(u"hv_plan_hist",
                   u"select " + CountIf(u"hv_plan_hist_catg = 'A'", u"myappointments") + u", " +
                       CountIf(conditions[0], u"myday1") + u", " + CountIf(conditions[1], u"myday2") + u", " +
                       CountIf(conditions[2], u"myday3") + u" from hv_plan_hist",
                   {u"myappointments", u"myday1", u"myday2", u"myday3"});
    // The label and row 11 count every appointment, whatever its date; only the other three sums
    // are limited to today.
    run.Label(u"lb_total_plan", text(plan[0]));
    run.Row(11, organise, run.Caption(u"mm_plan"), plan[0], u"");
    // The three conditions ask for different categories, so no calendar row is counted twice. Two
    // entries, one task and one anniversary, plus a loan due today and no own birthday, make 5.
    int64_t today = plan[1] + plan[2] + plan[3];
    today += run.CountWhere(u"hv_book_hist", u"hv_book_hist_lend = 0 and " + onDay(u"hv_book_hist_lend_todate"));
    today += run.CountWhere(u"hv_syst_whoami", onDate(u"hv_syst_whoami_birthdate"));
    // The list sizes its grid by this number and then runs its own statement, so the conditions
    // there have to select the same rows as the counts here.
    ShowTodayList(today, day, md);
  }
  if (block(u"bank")) {
    const int64_t accounts = run.CountWhere(u"hv_bank_acct");
    run.Label(u"lb_total_bank_acts", text(accounts));
    const std::u16string bank = run.Caption(u"mm_bank");
    run.Row(13, organise, bank + u" - " + run.Text(u"cx_bank_maint_layout", 100), accounts, u"");
    // The institutions are counted for "all" only; a run for "bank" leaves row 14 and their label
    // as they were.
    if (all) {
      const int64_t institutions = run.CountWhere(u"hv_bank_inst");
      // Reads the accounts back from their label, which therefore has to be filled first: 3
      // institutions and 8 accounts give "3/8".
      run.Label(u"lb_total_bank_bank", text(institutions) + u"/" + ops::Caption(Named(u"lb_total_bank_acts")));
      run.Row(14, organise, bank + u" - " + run.Text(u"cx_bank_maint_layout", 101), institutions, u"");
    }
    const int64_t transactions = run.CountWhere(u"hv_bank_hist");
    run.Row(12, organise, bank + u" - " + ops::Caption(Named(u"lb_bank_1acc_filter")), transactions, u"");
  }
  if (block(u"imag")) {
    const int64_t n = run.CountWhere(u"hv_imag_hist");
    run.Label(u"lb_total_imag", text(n));
    run.Row(7, organise, run.Caption(u"asp_10018b"), n, u"");
  }
  // Closed only here, because the blocks above reuse the query one after another. The menu is
  // adjusted after that, when the counters hold their new values.
  run.Q.Close();
  proc_block_menu();
  if (!vgb_busy) proc_status(0, u"G");
}

namespace {

// One field of the row of a table with that id; empty when not found.
std::u16string FieldById(dve::TDVEQuery& q, const std::u16string& table, const std::u16string& field, int32_t id) {
  // Relies on the key column being the table's name followed by _id: hv_book_hist and 7 ask for
  // hv_book_hist_id = 7. An empty field and a missing row look the same to the caller. The value
  // is copied before the query closes, and whatever statement the query held is replaced.
  q.Close();
  q.SetSQLText(u"select " + field + u" as myvalue from " + table + u" where " + table + u"_id = " +
               platform::IntToStr(id));
  q.Open();
  const std::u16string v = q.IsEmpty() ? std::u16string() : q.FieldByName(u"myvalue")->AsString();
  q.Close();
  return v;
}

int32_t YearOf(platform::TDateTime at) {
  int y = 0, m = 0, d = 0;
  platform::DecodeDate(at, y, m, d);
  return y;
}

std::u16string HourMinute(platform::TDateTime at) {
  // The fraction of a TDateTime is the part of the day gone by, here rounded to the nearest
  // minute: 0.5 gives 720 minutes and "12:00". A time just before midnight may round up to 1440
  // minutes, which the remainder by 24 turns into "00:00" instead of "24:00".
  const double frac = at - static_cast<double>(static_cast<int64_t>(at));
  const int minutes = static_cast<int>(frac * 24 * 60 + 0.5);
  auto two = [](int v) { return (v < 10 ? u"0" : u"") + platform::IntToStr(v); };
  return two(minutes / 60 % 24) + u":" + two(minutes % 60);
}

}  // namespace

// Takes the number already counted and the two quoted date texts from update_menu_totals, then
// fills the sentence, the grid and its panel from them.
void Tfm1000::ShowTodayList(int64_t today, const std::u16string& day, const std::u16string& md) {
  auto* count = NamedAs<vcl::TLabel>(u"lb_stat_total_today");
  count->SetCaption(CountText(today, FormatSettings.ThousandSeparator));
  // None and one have sentences of their own; for more the number goes in front, so 3 gives "3 "
  // and the caption of lb_plan_entry_more.
  const std::u16string sentence = today == 0   ? ops::Caption(Named(u"lb_plan_entry_null"))
                                  : today == 1 ? ops::Caption(Named(u"lb_plan_entry_one"))
                                               : count->Caption() + u" " + ops::Caption(Named(u"lb_plan_entry_more"));
  ops::SetCaption(Named(u"lb_over_total_text"), sentence);
  Update_Tile_Mess(this);
  ops::SetCaption(Named(u"lb_asp_over_today"), ops::Caption(Named(u"lb_plan_today")));
  auto* asplong = NamedAs<TPanel>(u"pn_over_asplong");
  // With nothing today the panel is hidden and the method ends. The grid and its query are not
  // touched, so they may still hold the rows of an earlier run until the next filled list.
  if (today == 0) {
    count->Font().SetStyle({});
    if (asplong) asplong->SetVisible(false);
    count->Repaint();
    return;
  }
  count->Font().SetStyle(vcl::fsBold);
  auto* grid = NamedAs<pack::TAdvancedStringGrid>(u"sg_over_total");
  dve::TDVEQuery& u = *dm9000->quhv_over_total;
  auto onDay = [&](const char16_t* f) { return u"TOSTRING(" + std::u16string(f) + u", 'YYYYMMDD') = " + day; };
  auto onDate = [&](const char16_t* f) { return u"TOSTRING(" + std::u16string(f) + u", 'MMDD') = " + md; };
  // Gives the calendar rows the same six columns as the other parts of the union. The two dates
  // are passed in the order the category needs: the first becomes mydate, the second myorg.
  auto plan = [&](const char16_t* date, const char16_t* org, const char16_t* id, const std::u16string& where) {
    return u"select hv_plan_hist_catg as mycatg, hv_plan_hist_desc as mydesc, hv_plan_hist_info as myinfo, " +
           std::u16string(date) + u" as mydate, " + org + u" as myorg, " + id + u" as myid from hv_plan_hist where " +
           where;
  };
  // "union all" keeps equal rows, which a plain union would merge, leaving fewer rows than were
  // counted. The value in myid belongs to another table for each category: the book, the person,
  // the document, the task or the calendar row itself, and 0 for the owner's birthday. The loop
  // below picks the table by mycatg.
  const std::u16string sql =
      u"select 'Z' as mycatg, hv_syst_whoami_firstname as mydesc, hv_syst_whoami_lastname as myinfo, "
      u"hv_syst_whoami_birthdate as mydate, hv_syst_whoami_birthdate as myorg, 0 as myid from hv_syst_whoami where " +
      onDate(u"hv_syst_whoami_birthdate") +
      u" union all select 'B' as mycatg, hv_book_hist_title as mydesc, hv_book_hist_disc as myinfo, "
      u"hv_book_hist_lend_todate as mydate, hv_book_hist_lend_fromdate as myorg, hv_book_hist_id as myid from "
      u"hv_book_hist where hv_book_hist_lend = 0 and " +
      onDay(u"hv_book_hist_lend_todate") + u" union all " +
      plan(u"hv_plan_hist_org_datetime", u"hv_plan_hist_datetime", u"hv_plan_hist_link_peop_id",
           u"hv_plan_hist_catg = 'P' and hv_plan_hist_link_peop_id <> -99 and " + onDate(u"hv_plan_hist_datetime")) +
      u" union all " +
      plan(u"hv_plan_hist_datetime", u"hv_plan_hist_org_datetime", u"hv_plan_hist_link_docs_id",
           u"hv_plan_hist_catg = 'D' and " + onDay(u"hv_plan_hist_datetime")) +
      u" union all " +
      plan(u"hv_plan_hist_org_datetime", u"hv_plan_hist_datetime", u"hv_plan_hist_link_todo_id",
           u"hv_plan_hist_catg = 'T' and " + onDay(u"hv_plan_hist_org_datetime")) +
      u" union all " +
      plan(u"hv_plan_hist_datetime", u"hv_plan_hist_org_datetime", u"hv_plan_hist_id",
           u"hv_plan_hist_catg = 'A' and " + onDay(u"hv_plan_hist_datetime"));
  // The list's query still open on the same rows is not run again: its
  // tables did not change since it was opened.
  dve::TDVEDatabase& db = *dm9000->DovraDataBase;
  // As with the counts, inside a transaction the kept state cannot be relied on, so the list is
  // run again.
  const bool memo = !db.InTransaction();
  TCountMemo::TStates states;
  if (memo)
    for (const char16_t* table : {u"hv_syst_whoami", u"hv_book_hist", u"hv_plan_hist"})
      states.push_back(db.GetTableState(table));
  if (!(memo && u.Active() && u.Text() == sql && FCountMemo.Find(db.DatabaseFileName(), sql, states))) {
    // Forgotten before the query is closed, and kept again only after it has opened. A failure in
    // between thus cannot leave an entry claiming that the list is still good.
    FCountMemo.Forget(sql);
    if (vgl_totals_log) vgl_totals_log->push_back(sql);
    u.Close();
    u.SetSQLText(sql);
    u.Open();
    if (memo) FCountMemo.Keep(db.DatabaseFileName(), sql, states);
  }
  // Without the grid the sentence and the open query are all there is to update, and the panel's
  // visibility stays as it is.
  if (!grid) return;
  grid->SetColCount(6);
  // One row more than the entries, for the headings in row 0.
  grid->SetRowCount(static_cast<int32_t>(today) + 1);
  grid->ClearCellExtras();
  // Headings and the words of the rows: texts of this window and of forms
  // that may not exist yet, by their keys.
  auto text = [&](std::u16string_view comp, int32_t form, int32_t tag) {
    // The form's number is part of the key, so a word can be taken from another window's texts
    // without creating that window.
    const std::u16string* t = Texts().FindExact(comp, form, tag);
    return t ? *t : std::u16string();
  };
  // In the order of the columns: number, module, reference, button, owner and description.
  const std::u16string headings[] = {text(u"gr_bank_maint", 1000, 1001), ops::Caption(Named(u"mm_view")),
                                     text(u"lb_ref", 1490, 0),           text(u"pn_actions", 9930, 0),
                                     text(u"lb_owner", 1490, 0),         text(u"lb_form_caption", 9910, 12)};
  for (int32_t c = 0; c < 6; ++c) grid->SetCells(c, 0, headings[c]);
  const std::u16string lent = text(u"lb_lendyesno", 1190, 0);
  const std::u16string alertDate = text(u"lb_alertdate", 9930, 0);
  // The stored text comes first, and the label's present caption stands in when there is none.
  std::u16string years = text(u"lb_plantextpeop3", 1000, 10);
  if (years.empty()) years = ops::Caption(Named(u"lb_plantextpeop3"));
  // The calendar's carrier when it is there, else its text.
  const platform::TComponent* scoreann = FindComponent(u"lb_scoreann1");
  const std::u16string anniversary = scoreann ? ops::Caption(scoreann) : text(u"lb_scoreann1", 1000, 0);
  // This is the query the counts ran on. Their values have been copied out by now, so its
  // statement may be replaced for each lookup, while the list itself stays open in a query of its
  // own.
  dve::TDVEQuery& look = *dm9000->quhv_menu_total;
  const int32_t thisYear = YearOf(platform::Now());
  int32_t r = 1;
  // Stops at the end of the data or of the grid, whichever comes first, so a row that appeared
  // after the count is not written outside the grid.
  for (u.First(); !u.Eof() && r < grid->RowCount(); u.Next(), ++r) {
    const std::u16string catg = u.FieldByName(u"mycatg")->AsString();
    const std::u16string desc = u.FieldByName(u"mydesc")->AsString();
    const std::u16string info = u.FieldByName(u"myinfo")->AsString();
    const int32_t id = u.FieldByName(u"myid")->AsInteger();
    const platform::TDateTime date = u.FieldByName(u"mydate")->AsDateTime();
    std::u16string module, reference, owner, description;
    // Two steps: the record's owner number, then that owner's description. A missing record, an
    // empty field or a text that is no number gives an empty owner, and the second lookup is not
    // run.
    auto ownerOf = [&](const std::u16string& table) {
      const std::u16string o = FieldById(look, table, table + u"_owner_id", id);
      if (o.empty()) return std::u16string();
      int32_t ownerId = -1;
      if (!platform::TryStrToInt(o, ownerId)) return std::u16string();
      return FieldById(look, u"hv_syst_owner", u"hv_syst_owner_desc", ownerId);
    };
    // The difference of the years alone is enough for a birthday falling today: born in 1980 gives
    // 44 in 2024. It is worked out for each row, but only the birthday and the anniversary rows
    // show it.
    const std::u16string age = platform::IntToStr(thisYear - YearOf(date)) + (years.empty() ? u"" : u" " + years);
    // The owner's own birthday is complete in the list's query, so it needs no lookup and has "-"
    // for an owner.
    if (catg == u"Z") {
      module = ops::Caption(Named(u"mm_tool_whoami"));
      reference = ops::Caption(Named(u"mm_peop_anni"));
      owner = u"-";
      description = desc + u" " + info + u" : " + age;
    } else if (catg == u"B") {
      // For a loan myinfo carries hv_book_hist_disc, which tells the module; anything other than
      // disc or film counts as a book.
      module = ops::Caption(Named(info == u"disc" ? u"mm_disc" : info == u"film" ? u"mm_film" : u"mm_book"));
      reference = FieldById(look, u"hv_book_hist", u"hv_book_hist_reference", id);
      // An empty reference covers both a record that is gone and one without a reference. The row
      // keeps its module name, and the owner and the description stay empty.
      if (!reference.empty()) {
        owner = ownerOf(u"hv_book_hist");
        description = lent + u" : " + FieldById(look, u"hv_book_hist", u"hv_book_hist_lend_towhom", id);
      }
    } else {
      // The union delivers no other categories than these, so what is left over here is 'P', a
      // person.
      const std::u16string table = catg == u"A"   ? u"hv_plan_hist"
                                   : catg == u"D" ? u"hv_docs_hist"
                                   : catg == u"T" ? u"hv_todo_hist"
                                                  : u"hv_peop_hist";
      module = ops::Caption(Named(catg == u"A"   ? u"mm_plan"
                                  : catg == u"D" ? u"mm_docs"
                                  : catg == u"T" ? u"mm_todo"
                                                 : u"mm_peop"));
      reference = FieldById(look, table, table + u"_reference", id);
      if (!reference.empty()) {
        owner = ownerOf(table);
        if (catg == u"A") {
          look.Close();
          look.SetSQLText(u"select hv_plan_hist_end_datetime as myend from hv_plan_hist where hv_plan_hist_id = " +
                          platform::IntToStr(id));
          look.Open();
          // Without a row for the end time the start is used again, so the text still has two
          // times. An entry from 9:00 to 9:30 is shown as its description and "(09:00 - 09:30)".
          const platform::TDateTime until = look.IsEmpty() ? date : look.FieldByName(u"myend")->AsDateTime();
          look.Close();
          description = desc + u" (" + HourMinute(date) + u" - " + HourMinute(until) + u")";
        } else if (catg == u"D") {
          description = FieldById(look, table, u"hv_docs_hist_docdesc", id) + u" - " + info;
        } else if (catg == u"T") {
          // For a task myorg carries hv_plan_hist_datetime, which is shown as the alert date,
          // while the row was chosen by hv_plan_hist_org_datetime.
          description = FieldById(look, table, u"hv_todo_hist_desc", id) + u" (" + alertDate + u" : " +
                        proc_global_datecaption(u.FieldByName(u"myorg")->AsDateTime()) + u")";
        } else {
          description = anniversary + u" " + info + u" : " + age;
        }
      }
    }
    grid->SetCells(1, r, module);
    grid->SetCells(2, r, reference);
    // Kept empty as text, because the button added below takes this cell.
    grid->SetCells(3, r, u"");
    grid->SetCells(4, r, owner);
    grid->SetCells(5, r, description);
  }
  // The loop left the query at its end; it goes back to the first record, which belongs to the
  // grid row selected below.
  u.First();
  // One button a row, as wide as the word it carries.
  const std::u16string open = ops::Caption(Named(u"lb_over_namelength"));
  // The word is put into another grid, whose fitted column tells its width: 40 there gives a
  // button of 45. If that grid does not exist, the width stays at 5.
  int32_t buttonWidth = 5;
  if (auto* measure = NamedAs<pack::TAdvancedStringGrid>(u"sg_over_namelength")) {
    measure->SetCells(1, 1, open);
    measure->AutoSizeColumns(false, 0);
    buttonWidth += measure->ColWidths(1);
  }
  for (int32_t row = 1; row < grid->RowCount(); ++row) {
    grid->SetCells(0, row, platform::IntToStr(row));
    grid->AddButton(3, row, buttonWidth, 18, open, vcl::taLeftJustify, pack::vtaCenter);
  }
  // Fitted only after all texts and buttons are in, since the widths follow the contents.
  grid->AutoSizeColumns(true, 15);
  if (asplong) {
    // Allows 18 for each row, the heading included, and 80 for the rest: three entries make four
    // rows and a height of 152.
    asplong->SetHeight(grid->RowCount() * 18 + 80);
    if (auto* panel = NamedAs<TPanel>(u"pn_over_today"))
      panel->SetBounds(10, 50, asplong->ClientWidth() - 20, asplong->ClientHeight() - 70);
  }
  if (grid->RowCount() > 1) grid->SelectCell(1, 1);
  grid->Repaint();
  // Shown last, so the panel does not appear with half-filled rows or its old size.
  if (asplong) asplong->SetVisible(true);
  count->Repaint();
}

}  // namespace dovra
