/*
 * Writes one reminder file per call into the folder "background". background_export_details finds
 * the kind by its name, takes a single time stamp, checks the folder, has ReminderLines gather the
 * contents and writes them in one atomic step. The start kind becomes a list of keyed settings and
 * texts, while the other kinds become rows of strings collected by a query loop. Settings come
 * from shared tables of dm9000, whose cursors the helpers move, so dm9000 has to exist before
 * start or medication lines are built.
 */
#include "app/overview/ReminderFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>
#include <unordered_map>

#include "app/modules/books/hv9100.h"
#include "app/modules/calendar/hv9600.h"
#include "app/modules/documents/hv9300.h"
#include "app/modules/documents/hv9400.h"
#include "app/modules/medication/hv9700.h"
#include "app/modules/people/hv9200.h"
#include "app/overview/OverviewTexts.h"
#include "app/system/ComponentOps.h"
#include "app/system/DateCaptions.h"
#include "app/system/hv9000.h"
#include "engine/components/DVEQuery.h"
#include "platform/os/Clock.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ScopeGuard.h"

namespace dovra::overview {

using platform::TDateTime;
using reminder::Kind;

namespace {

// Null until SetReminderWriteHook sets it. One value serves the whole process, so a hook stays in
// force for later exports until it is replaced.
platform::AtomicWriteHook gWriteHook = nullptr;

// The match is exact, including case, and covers the kinds listed in kReadOrder; a kind left out
// of that list could not be exported by name. An unknown name gives nullopt, on which the export
// returns without writing.
std::optional<Kind> KindOf(std::u16string_view name) {
  for (Kind kind : reminder::kReadOrder)
    if (reminder::KindName(kind) == name) return kind;
  return std::nullopt;
}

// A table opened, or refreshed when open: other components' statements
// change the rows under it.
dve::TDVETable* Open(dve::TDVETable* table) {
  // A null table passes straight through, yet callers such as MasterText use the result at once,
  // so they rely on the data module having made its tables.
  if (!table) return table;
  if (table->Active())
    table->Refresh();
  else
    table->Open();
  return table;
}

std::u16string Flag(bool on) {
  return on ? u"True" : u"False";
}

// A date field as "yyyymmddhhnnss"; a NULL is the zero date.
std::u16string StampOf(const platform::TField* field) {
  return reminder::Stamp(field->IsNull() ? 0.0 : field->AsDateTime());
}

std::u16string Str(const dve::TDVETable& t, std::u16string_view field) {
  return t.FieldByName(field)->AsString();
}
TDateTime Date(const dve::TDVETable& t, std::u16string_view field) {
  const platform::TField* f = t.FieldByName(field);
  // With 0.0 for a NULL, a web info without a date cannot raise the newest day in WebInfoDate.
  return f->IsNull() ? 0.0 : f->AsDateTime();
}

std::u16string Caption(TMainWindowServices& w, std::u16string_view name) {
  return ops::Caption(w.Named(name));
}

// The master row's field as text ("" for a NULL), and as a number.
std::u16string MasterText(std::u16string_view field) {
  dve::TDVETable* m = Open(dm9000->tbhv_syst_master);
  // The settings are taken from the first row, wherever another routine left the shared cursor.
  // The cursor stays on that row afterwards.
  m->First();
  return m->IsEmpty() ? std::u16string() : m->FieldByName(field)->AsString();
}
int32_t MasterInteger(std::u16string_view field) {
  dve::TDVETable* m = Open(dm9000->tbhv_syst_master);
  m->First();
  return m->IsEmpty() || m->FieldByName(field)->IsNull() ? 0 : m->FieldByName(field)->AsInteger();
}

// Line AE: the newest web info of the language below the service rows, as
// a day.
std::u16string WebInfoDate(const std::u16string& lang) {
  dve::TDVETable* t = Open(dm9000->tbhv_syst_webinfo);
  // An empty table gives this fixed day. A table with rows of which none match leaves newest at 0
  // and gives the zero date's stamp instead, so the two cases differ in the file.
  if (t->IsEmpty()) return u"20000101000000";
  TDateTime newest = 0;
  for (t->First(); !t->Eof(); t->Next()) {
    if (Str(*t, u"hv_syst_webinfo_langcode") != lang) continue;
    if (t->FieldByName(u"hv_syst_webinfo_num_mess")->AsInteger() >= 99900) continue;
    // Dropping the fraction leaves the day alone: 45000.25 and 45000.75 both become 45000, and the
    // stamp ends in six zeros.
    newest = std::max(newest, std::floor(Date(*t, u"hv_syst_webinfo_datetime")));
  }
  return reminder::Stamp(newest);
}

// The number on the start screen's messages tile: its sources' counts.
std::u16string MessageTileNumber(TMainWindowServices& w) {
  int64_t total = 0;
  for (const char16_t* name : {u"lb_stat_total_alert", u"lb_stat_total_marketing", u"lb_stat_total_internet",
                               u"lb_stat_total_history", u"lb_total_dovrafirst", u"lb_stat_total_today"}) {
    int32_t n = 0;
    if (platform::TryStrToInt(platform::Trim(Caption(w, name)), n)) total += n;
  }
  int32_t pictures = 0;
  if (platform::TryStrToInt(platform::Trim(Caption(w, u"lb_stat_total_imag")), pictures) && pictures > 0) ++total;
  return platform::IntToStr(total);
}

std::vector<std::u16string> StartLines(TMainWindowServices& w, const std::u16string& stamp, const std::u16string& lang,
                                       const std::u16string& inhvco) {
  dve::TDVETable& whoami = *dm9000->tbhv_syst_whoami;
  // The table is not opened here, which is why the export tests Active before it asks for start
  // lines.
  whoami.First();
  // Without an owner row the keys P and R still appear, with an empty name and the zero date's
  // stamp, so the set of keys does not depend on the data.
  const bool owner = !whoami.IsEmpty();
  // AC and AF append their path directly to this text, so the setting has to bring its own closing
  // "/".
  const std::u16string website = MasterText(u"hv_syst_master_website");
  // The found text goes into the list without being assigned to the label here, unlike Msg1, which
  // sets lb_msg1 and reads it back.
  auto carried = [&w](TLabel* carrier, const char16_t* name, int32_t tag) {
    return w.proc_search_one_multi_text(name, 1000, tag, &w, carrier);
  };
  std::vector<std::pair<std::u16string, std::u16string>> v = {
      {u"D", w.vgs_exedir},
      {u"E", w.vgs_datadir},
      {u"F", lang},
      {u"G", stamp},
      {u"H", u"peop : " + platform::IntToStr(MasterInteger(u"hv_syst_master_peop_signal"))},
      {u"I", u"todo : " + platform::IntToStr(MasterInteger(u"hv_syst_master_todo_signal"))},
      {u"J", u"over : " + platform::IntToStr(MasterInteger(u"hv_syst_master_over_start"))},
      {u"K", Caption(w, u"mm_peop")},
      {u"L", Caption(w, u"mm_todo")},
      {u"M", Caption(w, u"mm_docs")},
      {u"N", w.vgs_release},
      {u"O", platform::LowerCaseWide(Caption(w, u"lb_newmess2"))},
      {u"P", owner ? Str(whoami, u"hv_syst_whoami_firstname") : u""},
      {u"Q", Msg1(w, 100058)},
      {u"R", owner ? StampOf(whoami.FieldByName(u"hv_syst_whoami_birthdate")) : reminder::Stamp(0)},
      {u"S", TextByKey(w, u"sg_alerts", 9930, 10)},
      {u"T", TextByKey(w, u"sg_alerts", 9930, 11)},
      {u"U", TextByKey(w, u"sg_alerts", 9930, 12)},
      {u"V", Caption(w, u"pn_quit_1000")},
      {u"W", carried(w.lb_whoami, u"lb_whoami", 10)},
      {u"X", inhvco},
      {u"AA", Caption(w, u"lb_bg_click_here")},
      {u"AB", Caption(w, u"lb_bg_hvco_start")},
      {u"AC", website + u"download/dovra_web_info.ini"},
      {u"AD", w.vgs_dir_import + u"/dovra_web_info.ini"},
      {u"AE", WebInfoDate(lang)},
      {u"AF", website + u"download/dovra_new_version.ini"},
      {u"AG", w.vgs_dir_import + u"/dovra_new_version.ini"},
      {u"AH", MasterText(u"hv_syst_master_version")},
      {u"AI", TextByKey(w, u"lb_newok", 1060, 10)},
      {u"AJ", TextByKey(w, u"lb_newok", 1060, 20)},
      {u"AK", Caption(w, u"lb_bgtime")},
      {u"AZ", Caption(w, u"lb_loaddata")},
  };
  static constexpr const char16_t* kMonthKeys[12] = {u"BA", u"BB", u"BC", u"BD", u"BE", u"BF",
                                                     u"BG", u"BH", u"BI", u"BJ", u"BK", u"BL"};
  for (size_t m = 0; m < 12; ++m) v.emplace_back(kMonthKeys[m], w.vga_months[m]);
  v.emplace_back(u"CA", platform::IntToStr(w.vgi_color_scheme));
  static constexpr const char16_t* kDayKeys[7] = {u"DA", u"DB", u"DC", u"DD", u"DE", u"DF", u"DG"};
  // The seven days use the tags 101 to 107, so DA gets 101 and DG gets 107.
  for (int32_t d = 0; d < 7; ++d) v.emplace_back(kDayKeys[d], carried(w.lb_dovra_day, u"lb_dovra_day", 101 + d));
  v.emplace_back(u"EA", TextByKey(w, u"lb_shutdown", 9998, 0));
  v.emplace_back(u"EB", TextByKey(w, u"lb_bye", 9998, 0));
  v.emplace_back(u"EC", TextByKey(w, u"lb_pleasewait", 9998, 0));
  v.emplace_back(u"ED", TextByKey(w, u"lb_upgrade_table", 9940, 0));
  v.emplace_back(u"EE", TextByKey(w, u"lb_upgrade_record", 9940, 0));
  v.emplace_back(u"FA", platform::IntToStr(w.vgi_monitor_count));
  v.emplace_back(u"FB", platform::IntToStr(w.vgi_monitor));
  v.emplace_back(u"FC", ops::Hint(w.Named(u"mm_file_exit")));
  v.emplace_back(u"FD", Caption(w, u"lb_bg_hvco_start"));
  v.emplace_back(u"GA", MessageTileNumber(w));

  // The pairs sit in a vector rather than a map, so the lines are handed on in the order they were
  // added above. Sorting by key would move AA ahead of D.
  std::vector<std::u16string> keyed;
  keyed.reserve(v.size());
  for (const auto& [key, value] : v) keyed.push_back(reminder::StartLine(key, value));
  return reminder::StartFileLines(keyed);
}

// A detail kind's rows are read with one statement of the columns its
// file needs, in the table's order (no ORDER BY: the walk of the table and
// the scan of the statement share it). The statement's WHERE only narrows
// the rows; each row is tested again with the walk's own comparisons
// (exact texts, a NULL flag false), so the engine's rules for text and NULL
// comparisons cannot change which rows a file holds.
template <class OnRow>
void ForEachRow(std::initializer_list<std::u16string_view> columns, std::u16string_view from, OnRow&& onRow) {
  std::u16string sql = u"SELECT ";
  for (std::u16string_view c : columns) {
    // "SELECT " is 7 characters long, so the first column gets no comma and each later one does:
    // columns a and b from t give "SELECT a, b FROM t". Changing the opening text means changing
    // this number too.
    if (sql.size() > 7) sql += u", ";
    sql += c;
  }
  sql += u" FROM ";
  sql += from;
  // The query is local to the call, so walking it leaves the cursors of the shared tables where
  // they are.
  dve::TDVEQuery q(nullptr);
  q.SetDatabaseName("DBBrevane");
  q.SetReadOnly(true);
  q.SetSQLText(sql);
  q.Open();
  // Closes the query also when onRow throws. It is declared after Open, so a failed Open does not
  // reach it.
  platform::TScopeExit close([&] { q.Close(); });
  for (q.First(); !q.Eof(); q.Next()) onRow(q);
}

// A result's column by position: its text, flag and date (a NULL is the
// zero date).
std::u16string Str(const dve::TDVEQuery& q, int32_t column) {
  // Positions follow the column list given to ForEachRow. A column inserted in the middle of a
  // list shifts the later ones, and the indexes in that kind's callback have to move with them.
  return q.Fields(column)->AsString();
}
bool Bool(const dve::TDVEQuery& q, int32_t column) {
  return q.Fields(column)->AsBoolean();
}
TDateTime Date(const dve::TDVEQuery& q, int32_t column) {
  const platform::TField* f = q.Fields(column);
  return f->IsNull() ? 0.0 : f->AsDateTime();
}

// The long date captions of one file: the language is read once, not per
// row.
class TDateCaptions {
 public:
  explicit TDateCaptions(TMainWindowServices& w) : FLanguage(w.CurrentLanguage()), FMonths(w.vga_months) {}
  std::u16string operator()(TDateTime date) const { return LongDateCaption(FLanguage, FMonths, date); }

 private:
  std::u16string FLanguage;
  // A reference into the window, not a copy, so a caption object must not outlive the window. The
  // functions below keep it as a local for one file.
  const TMonthNames& FMonths;
};

// As in the other detail kinds, a row is nine strings, the last being a long date caption. A place
// with nothing to hold stays empty, so that the others keep their positions.
std::vector<reminder::Fields> TodoRows(TMainWindowServices& w) {
  std::vector<reminder::Fields> rows;
  const TDateCaptions caption(w);
  ForEachRow({u"hv_todo_hist_outstand", u"hv_todo_hist_alertyesno", u"hv_todo_hist_reference", u"hv_todo_hist_desc",
              u"hv_todo_hist_alert_date", u"hv_todo_hist_alert_info_date", u"hv_todo_hist_id"},
             u"hv_todo_hist WHERE hv_todo_hist_outstand = TRUE AND hv_todo_hist_alertyesno = TRUE",
             [&](const dve::TDVEQuery& q) {
               if (!Bool(q, 0) || !Bool(q, 1)) return;
               // Both "True" texts can be constants because the test above lets through only rows
               // with both flags set. The caption spells out the alert date, the same date as the
               // fifth string.
               rows.push_back({Str(q, 2), Str(q, 3), u"True", u"True", reminder::Stamp(Date(q, 4)),
                               reminder::Stamp(Date(q, 5)), u"", Str(q, 6), caption(Date(q, 4))});
             });
  return rows;
}

std::vector<reminder::Fields> DocumentRows(TMainWindowServices& w) {
  std::vector<reminder::Fields> rows;
  const TDateCaptions caption(w);
  ForEachRow(
      {u"hv_docs_hist_alertyesno", u"hv_docs_hist_docspass_info", u"hv_docs_hist_reference", u"hv_docs_hist_docdesc",
       u"hv_docs_hist_doctype", u"hv_docs_hist_docdate", u"hv_docs_hist_alert_date", u"hv_docs_hist_id"},
      u"hv_docs_hist WHERE hv_docs_hist_alertyesno = TRUE AND hv_docs_hist_docspass_info = 'D'",
      [&](const dve::TDVEQuery& q) {
        if (!Bool(q, 0) || Str(q, 1) != u"D") return;
        // The row carries the document date and the alert date, in that order; the caption is made
        // from the alert date.
        rows.push_back({Str(q, 2), Str(q, 3), Str(q, 4), u"True", reminder::Stamp(Date(q, 5)),
                        reminder::Stamp(Date(q, 6)), u"", Str(q, 7), caption(Date(q, 6))});
      });
  return rows;
}

std::vector<reminder::Fields> AnniversaryRows(TMainWindowServices& w) {
  std::vector<reminder::Fields> rows;
  // The first owner row of each id, as a walk of the owners finds it.
  std::unordered_map<int32_t, std::pair<std::u16string, std::u16string>> owners;
  // The owners are read once up front, so each anniversary costs a map lookup rather than a query.
  // try_emplace leaves an existing entry alone: if id 5 comes twice, the second row is ignored,
  // where a plain assignment would keep the last.
  ForEachRow(
      {u"hv_syst_owner_id", u"hv_syst_owner_anniyn", u"hv_syst_owner_desc"}, u"hv_syst_owner",
      [&](const dve::TDVEQuery& q) { owners.try_emplace(q.Fields(0)->AsInteger(), Flag(Bool(q, 1)), Str(q, 2)); });
  const std::u16string menu = Caption(w, u"mm_peop_anni");
  const TDateCaptions caption(w);
  // No condition narrows these rows and none is dropped in the callback. An anniversary already
  // marked done is included too, with its flag passed along as text.
  ForEachRow({u"hv_peop_anni_owner_id", u"hv_peop_anni_hist_id", u"hv_peop_anni_name", u"hv_peop_anni_info_done",
              u"hv_peop_anni_date", u"hv_peop_anni_info_date"},
             u"hv_peop_anni", [&](const dve::TDVEQuery& q) {
               const auto o = owners.find(q.Fields(0)->AsInteger());
               // An anniversary whose owner is not found stays in the file, with empty texts for
               // the owner's flag and description.
               const bool known = o != owners.end();
               rows.push_back({Str(q, 1), Str(q, 2), Flag(Bool(q, 3)), known ? o->second.first : u"",
                               reminder::Stamp(Date(q, 4)), reminder::Stamp(Date(q, 5)), known ? o->second.second : u"",
                               menu, caption(Date(q, 4))});
             });
  return rows;
}

std::vector<reminder::Fields> LentRows(TMainWindowServices& w) {
  std::vector<reminder::Fields> rows;
  const std::u16string lend = Caption(w, u"mm_book_deta_lend");
  const std::u16string book = Caption(w, u"mm_view_book"), disc = Caption(w, u"mm_view_disc"),
                       film = Caption(w, u"mm_view_film");
  const TDateCaptions caption(w);
  ForEachRow({u"hv_book_hist_lend", u"hv_book_hist_disc", u"hv_book_hist_reference", u"hv_book_hist_title",
              u"hv_book_hist_lend_todate", u"hv_book_hist_lend_towhom", u"hv_book_hist_id"},
             u"hv_book_hist WHERE hv_book_hist_lend = 0", [&](const dve::TDVEQuery& q) {
               const platform::TField* lent = q.Fields(0);
               // Here 0 is the value that keeps a row, and a NULL read as an integer would also
               // give 0, so the NULL test has to come first.
               if (lent->IsNull() || lent->AsInteger() != 0) return;
               const std::u16string mode = Str(q, 1);
               // A mode other than "disc" or "film", an empty one included, is labelled as a book.
               rows.push_back({Str(q, 2), Str(q, 3), lend, u"True", reminder::Stamp(Date(q, 4)), Str(q, 5),
                               mode == u"disc"   ? disc
                               : mode == u"film" ? film
                                                 : book,
                               Str(q, 6), caption(Date(q, 4))});
             });
  return rows;
}

std::vector<reminder::Fields> PlanRows(TMainWindowServices& w) {
  std::vector<reminder::Fields> rows;
  const std::u16string menu = Caption(w, u"mm_plan");
  const TDateCaptions caption(w);
  // alert_done is tested on the row: a NULL counts as not done.
  ForEachRow({u"hv_plan_hist_catg", u"hv_plan_hist_alert_done", u"hv_plan_hist_reference", u"hv_plan_hist_desc",
              u"hv_plan_hist_org_datetime", u"hv_plan_hist_alert_datetime", u"hv_plan_hist_id"},
             u"hv_plan_hist WHERE hv_plan_hist_catg = 'A'", [&](const dve::TDVEQuery& q) {
               if (Str(q, 0) != u"A" || Bool(q, 1)) return;
               // "False" can be a constant, since rows whose alert is done have just been dropped.
               // The caption uses the original date of the entry, not the alert date that follows
               // it in the row.
               rows.push_back({Str(q, 2), Str(q, 3), menu, u"False", reminder::Stamp(Date(q, 4)),
                               reminder::Stamp(Date(q, 5)), u"", Str(q, 6), caption(Date(q, 4))});
             });
  return rows;
}

// The five intake times of the settings as hhmm, read once a file.
std::array<std::u16string, 5> IntakeTimes() {
  std::array<std::u16string, 5> times;
  const char16_t* settings[5] = {u"hv_syst_master_medc_early_time", u"hv_syst_master_medc_morning_time",
                                 u"hv_syst_master_medc_noon_time", u"hv_syst_master_medc_evening_time",
                                 u"hv_syst_master_medc_late_time"};
  for (size_t i = 0; i < times.size(); ++i) {
    // The limits keep the number to at most four digits and without a sign. A longer text would
    // make 4 - digits.size() in the padding wrap round to a huge length, as size() is unsigned.
    const std::u16string digits = platform::IntToStr(std::clamp(MasterInteger(settings[i]), 0, 2359));
    // Pads on the left to four places: 730 becomes "0730" and 5 becomes "0005". A missing setting
    // reads as 0 and becomes "0000", the same text as a slot not taken.
    times[i] = std::u16string(4 - digits.size(), u'0') + digits;
  }
  return times;
}

std::vector<reminder::Fields> MedicationRows(TMainWindowServices& w) {
  std::vector<reminder::Fields> rows;
  const std::array<std::u16string, 5> times = IntakeTimes();
  const TDateCaptions caption(w);
  // An intake slot not taken is "0000".
  auto intake = [&times](const dve::TDVEQuery& q, size_t slot) {
    // Slots 0 to 4 lie in columns 4 to 8 in the order of IntakeTimes, so slot 2, noon, reads
    // column 6. The column list below and the settings array have to keep the same order.
    return Bool(q, static_cast<int32_t>(4 + slot)) ? times[slot] : std::u16string(u"0000");
  };
  ForEachRow({u"hv_medc_hist_active_status", u"hv_medc_hist_reference", u"hv_medc_hist_id",
              u"hv_medc_hist_poso_date_end", u"hv_medc_hist_poso_when_early", u"hv_medc_hist_poso_when_morning",
              u"hv_medc_hist_poso_when_noon", u"hv_medc_hist_poso_when_evening", u"hv_medc_hist_poso_when_late"},
             u"hv_medc_hist WHERE hv_medc_hist_active_status = 0", [&](const dve::TDVEQuery& q) {
               const platform::TField* status = q.Fields(0);
               // Status 0 keeps the row, so a NULL has to be ruled out before the number is
               // compared, as with the lent books.
               if (status->IsNull() || status->AsInteger() != 0) return;
               const TDateTime end = Date(q, 3);
               // The first eight characters of the stamp are yyyymmdd, so the end date goes in
               // without its time. A NULL end date gives the zero date's day.
               rows.push_back({Str(q, 1), Str(q, 2), reminder::Stamp(end).substr(0, 8), intake(q, 0), intake(q, 1),
                               intake(q, 2), intake(q, 3), intake(q, 4), caption(end)});
             });
  return rows;
}

// A kind's rows; none while its module's data module is not made.
std::vector<reminder::Fields> DetailRows(TMainWindowServices& w, Kind kind) {
  // The module pointers are only tested, since the rows come through a query of their own. A null
  // pointer gives an empty list, and the export still writes a file from it.
  switch (kind) {
    case Kind::Todo:
      return dm9400 ? TodoRows(w) : std::vector<reminder::Fields>{};
    case Kind::Docs:
      return dm9300 ? DocumentRows(w) : std::vector<reminder::Fields>{};
    case Kind::Peop:
      return dm9200 ? AnniversaryRows(w) : std::vector<reminder::Fields>{};
    case Kind::Book:
      return dm9100 ? LentRows(w) : std::vector<reminder::Fields>{};
    case Kind::Plan:
      return dm9600 ? PlanRows(w) : std::vector<reminder::Fields>{};
    case Kind::Medc:
      return dm9700 ? MedicationRows(w) : std::vector<reminder::Fields>{};
    // ReminderLines sends the start kind to StartLines before it gets here; the case keeps the
    // switch complete.
    case Kind::Strt:
      break;
  }
  return {};
}

// The folder "background" of the data folder, private: made 0700 when
// missing, a link or anything but a folder refused.
std::optional<std::string> PrivateFolder(TMainWindowServices& w) {
  if (w.vgs_datadir.empty()) return std::nullopt;
  std::string data = platform::Utf16ToUtf8(w.vgs_datadir);
  // Both forms of the data folder, with and without a closing "/", lead to the same path.
  if (data.back() != '/') data += '/';
  const std::string folder = data + "background";
  struct stat st {};
  // lstat looks at the entry itself, so a link named "background" shows up as a link and fails the
  // folder test below. stat would follow it to its target.
  if (::lstat(folder.c_str(), &st) != 0) {
    // Only a missing entry leads to mkdir. Another lstat error, or a failed mkdir, ends in nullopt
    // and no file is written.
    if (errno != ENOENT || ::mkdir(folder.c_str(), 0700) != 0) return std::nullopt;
    // Reads the entry again, because st holds nothing usable after the failed first call and the
    // tests below need its type, owner and mode.
    if (::lstat(folder.c_str(), &st) != 0) return std::nullopt;
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return std::nullopt;
  // An existing folder with other permission bits is brought to 0700, for example from 0755. If
  // that cannot be done, the folder is refused.
  if ((st.st_mode & 0777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) return std::nullopt;
  return folder;
}

}  // namespace

void SetReminderWriteHook(platform::AtomicWriteHook hook) {
  gWriteHook = hook;
}

std::vector<std::u16string> ReminderLines(TMainWindowServices& w, Kind kind, const std::u16string& stamp,
                                          const std::u16string& lang, const std::u16string& inhvco) {
  if (kind == Kind::Strt) return StartLines(w, stamp, lang, inhvco);
  const std::vector<reminder::Fields> rows = DetailRows(w, kind);
  // Only the medication file needs this word; the other kinds pass an empty text and the label is
  // not looked up for them.
  const std::u16string medWord =
      kind == Kind::Medc ? platform::LowerCaseWide(ops::Caption(w.Named(u"lb_medc_main_desc"))) : u"";
  return reminder::DetailFileLines(kind, stamp, rows, medWord);
}

void background_export_details(TMainWindowServices& w, const std::u16string& vps_input, const std::u16string& vps_lang,
                               const std::u16string& vps_inhvco) {
  const std::optional<Kind> kind = KindOf(vps_input);
  if (!kind || !dm9000) return;
  // Taken once, so that the stamp in the contents and the one given to FileName agree even when
  // gathering the rows takes a while.
  const std::u16string stamp = reminder::Stamp(platform::Now());
  // StartLines moves within this table without opening it, so a closed one ends the export
  // quietly.
  if (*kind == Kind::Strt && !dm9000->tbhv_syst_whoami->Active()) return;
  // Checked before the lines are gathered, so a refused folder costs no table reads.
  const std::optional<std::string> folder = PrivateFolder(w);
  if (!folder) return;
  const std::vector<std::u16string> lines = ReminderLines(w, *kind, stamp, vps_lang, vps_inhvco);
  const std::string path = *folder + "/" + platform::Utf16ToUtf8(reminder::FileName(*kind, stamp));
  // Cleared first so that the message below cannot quote an error left over from an earlier call.
  // If it is still 0 after a failure, the message goes without a reason.
  errno = 0;
  // A failed write raises an exception, whereas an unknown kind, a closed table or a refused
  // folder just returns. Mode 0600 limits the file to its owner, in line with the folder's 0700.
  if (!platform::WriteFileAtomically(path, reminder::EncodeFile(lines), 0600, gWriteHook)) {
    const int error = errno;
    throw platform::EInOutError("The reminder file " + path + " could not be written" +
                                (error ? std::string(": ") + std::strerror(error) : std::string()));
  }
}

}  // namespace dovra::overview
