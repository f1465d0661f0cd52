#include "app/overview/ReminderFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>

#include "app/modules/books/hv9100.h"
#include "app/modules/calendar/hv9600.h"
#include "app/modules/documents/hv9300.h"
#include "app/modules/documents/hv9400.h"
#include "app/modules/medication/hv9700.h"
#include "app/modules/people/hv9200.h"
#include "app/overview/OverviewTexts.h"
#include "app/system/ComponentOps.h"
#include "app/system/hv9000.h"
#include "platform/os/Clock.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ScopeGuard.h"

namespace dovra::overview {

using platform::TDateTime;
using reminder::Kind;

namespace {

platform::AtomicWriteHook gWriteHook = nullptr;

std::optional<Kind> KindOf(std::u16string_view name) {
  for (Kind kind : reminder::kReadOrder)
    if (reminder::KindName(kind) == name) return kind;
  return std::nullopt;
}

// A table opened, or refreshed when open: other components' statements
// change the rows under it.
dve::TDVETable* Open(dve::TDVETable* table) {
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
bool Bool(const dve::TDVETable& t, std::u16string_view field) {
  return t.FieldByName(field)->AsBoolean();
}
TDateTime Date(const dve::TDVETable& t, std::u16string_view field) {
  const platform::TField* f = t.FieldByName(field);
  return f->IsNull() ? 0.0 : f->AsDateTime();
}

std::u16string Caption(TMainWindowServices& w, std::u16string_view name) {
  return ops::Caption(w.Named(name));
}

// The master row's field as text ("" for a NULL), and as a number.
std::u16string MasterText(std::u16string_view field) {
  dve::TDVETable* m = Open(dm9000->tbhv_syst_master);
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
  if (t->IsEmpty()) return u"20000101000000";
  TDateTime newest = 0;
  for (t->First(); !t->Eof(); t->Next()) {
    if (Str(*t, u"hv_syst_webinfo_langcode") != lang) continue;
    if (t->FieldByName(u"hv_syst_webinfo_num_mess")->AsInteger() >= 99900) continue;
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
  whoami.First();
  const bool owner = !whoami.IsEmpty();
  const std::u16string website = MasterText(u"hv_syst_master_website");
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

  std::vector<std::u16string> keyed;
  keyed.reserve(v.size());
  for (const auto& [key, value] : v) keyed.push_back(reminder::StartLine(key, value));
  return reminder::StartFileLines(keyed);
}

// Each detail kind's rows, in the table's order.
std::vector<reminder::Fields> TodoRows(TMainWindowServices& w) {
  std::vector<reminder::Fields> rows;
  dve::TDVETable& t = *Open(dm9400->tbhv_todo_hist);
  for (t.First(); !t.Eof(); t.Next()) {
    if (!Bool(t, u"hv_todo_hist_outstand") || !Bool(t, u"hv_todo_hist_alertyesno")) continue;
    rows.push_back({Str(t, u"hv_todo_hist_reference"), Str(t, u"hv_todo_hist_desc"), u"True", u"True",
                    StampOf(t.FieldByName(u"hv_todo_hist_alert_date")),
                    StampOf(t.FieldByName(u"hv_todo_hist_alert_info_date")), u"", Str(t, u"hv_todo_hist_id"),
                    w.proc_global_datecaption(Date(t, u"hv_todo_hist_alert_date"))});
  }
  return rows;
}

std::vector<reminder::Fields> DocumentRows(TMainWindowServices& w) {
  std::vector<reminder::Fields> rows;
  dve::TDVETable& t = *Open(dm9300->tbhv_docs_hist);
  for (t.First(); !t.Eof(); t.Next()) {
    if (!Bool(t, u"hv_docs_hist_alertyesno") || Str(t, u"hv_docs_hist_docspass_info") != u"D") continue;
    rows.push_back({Str(t, u"hv_docs_hist_reference"), Str(t, u"hv_docs_hist_docdesc"), Str(t, u"hv_docs_hist_doctype"),
                    u"True", StampOf(t.FieldByName(u"hv_docs_hist_docdate")),
                    StampOf(t.FieldByName(u"hv_docs_hist_alert_date")), u"", Str(t, u"hv_docs_hist_id"),
                    w.proc_global_datecaption(Date(t, u"hv_docs_hist_alert_date"))});
  }
  return rows;
}

std::vector<reminder::Fields> AnniversaryRows(TMainWindowServices& w) {
  std::vector<reminder::Fields> rows;
  dve::TDVETable& owners = *Open(dm9000->tbhv_syst_owner);
  auto owner = [&owners](int32_t id) -> std::optional<std::pair<std::u16string, std::u16string>> {
    for (owners.First(); !owners.Eof(); owners.Next())
      if (owners.FieldByName(u"hv_syst_owner_id")->AsInteger() == id)
        return std::pair{Flag(Bool(owners, u"hv_syst_owner_anniyn")), Str(owners, u"hv_syst_owner_desc")};
    return std::nullopt;
  };
  const std::u16string menu = Caption(w, u"mm_peop_anni");
  dve::TDVETable& t = *Open(dm9200->tbhv_peop_anni);
  for (t.First(); !t.Eof(); t.Next()) {
    const auto o = owner(t.FieldByName(u"hv_peop_anni_owner_id")->AsInteger());
    rows.push_back({Str(t, u"hv_peop_anni_hist_id"), Str(t, u"hv_peop_anni_name"),
                    Flag(Bool(t, u"hv_peop_anni_info_done")), o ? o->first : u"",
                    StampOf(t.FieldByName(u"hv_peop_anni_date")), StampOf(t.FieldByName(u"hv_peop_anni_info_date")),
                    o ? o->second : u"", menu, w.proc_global_datecaption(Date(t, u"hv_peop_anni_date"))});
  }
  return rows;
}

std::vector<reminder::Fields> LentRows(TMainWindowServices& w) {
  std::vector<reminder::Fields> rows;
  const std::u16string lend = Caption(w, u"mm_book_deta_lend");
  dve::TDVETable& t = *Open(dm9100->tbhv_book_hist);
  for (t.First(); !t.Eof(); t.Next()) {
    const platform::TField* lent = t.FieldByName(u"hv_book_hist_lend");
    if (lent->IsNull() || lent->AsInteger() != 0) continue;
    std::u16string mode = Str(t, u"hv_book_hist_disc");
    if (mode != u"disc" && mode != u"film") mode = u"book";
    rows.push_back({Str(t, u"hv_book_hist_reference"), Str(t, u"hv_book_hist_title"), lend, u"True",
                    StampOf(t.FieldByName(u"hv_book_hist_lend_todate")), Str(t, u"hv_book_hist_lend_towhom"),
                    Caption(w, u"mm_view_" + mode), Str(t, u"hv_book_hist_id"),
                    w.proc_global_datecaption(Date(t, u"hv_book_hist_lend_todate"))});
  }
  return rows;
}

std::vector<reminder::Fields> PlanRows(TMainWindowServices& w) {
  std::vector<reminder::Fields> rows;
  const std::u16string menu = Caption(w, u"mm_plan");
  dve::TDVETable& t = *Open(dm9600->tbhv_plan_hist);
  for (t.First(); !t.Eof(); t.Next()) {
    if (Str(t, u"hv_plan_hist_catg") != u"A" || Bool(t, u"hv_plan_hist_alert_done")) continue;
    rows.push_back({Str(t, u"hv_plan_hist_reference"), Str(t, u"hv_plan_hist_desc"), menu, u"False",
                    StampOf(t.FieldByName(u"hv_plan_hist_org_datetime")),
                    StampOf(t.FieldByName(u"hv_plan_hist_alert_datetime")), u"", Str(t, u"hv_plan_hist_id"),
                    w.proc_global_datecaption(Date(t, u"hv_plan_hist_org_datetime"))});
  }
  return rows;
}

// An intake time of the settings as hhmm, "0000" when the slot is not taken.
std::u16string Intake(bool taken, std::u16string_view setting) {
  if (!taken) return u"0000";
  const int32_t hhmm = std::clamp(MasterInteger(setting), 0, 2359);
  std::u16string digits = platform::IntToStr(hhmm);
  return std::u16string(4 - digits.size(), u'0') + digits;
}

std::vector<reminder::Fields> MedicationRows(TMainWindowServices& w) {
  std::vector<reminder::Fields> rows;
  dve::TDVETable& t = *Open(dm9700->tbhv_medc_hist);
  for (t.First(); !t.Eof(); t.Next()) {
    const platform::TField* status = t.FieldByName(u"hv_medc_hist_active_status");
    if (status->IsNull() || status->AsInteger() != 0) continue;
    const TDateTime end = Date(t, u"hv_medc_hist_poso_date_end");
    rows.push_back({Str(t, u"hv_medc_hist_reference"), Str(t, u"hv_medc_hist_id"), reminder::Stamp(end).substr(0, 8),
                    Intake(Bool(t, u"hv_medc_hist_poso_when_early"), u"hv_syst_master_medc_early_time"),
                    Intake(Bool(t, u"hv_medc_hist_poso_when_morning"), u"hv_syst_master_medc_morning_time"),
                    Intake(Bool(t, u"hv_medc_hist_poso_when_noon"), u"hv_syst_master_medc_noon_time"),
                    Intake(Bool(t, u"hv_medc_hist_poso_when_evening"), u"hv_syst_master_medc_evening_time"),
                    Intake(Bool(t, u"hv_medc_hist_poso_when_late"), u"hv_syst_master_medc_late_time"),
                    w.proc_global_datecaption(end)});
  }
  return rows;
}

// The module's table of a detail kind (nullptr while the module is not
// made), and its rows.
dve::TDVETable* TableOf(Kind kind) {
  switch (kind) {
    case Kind::Todo:
      return dm9400 ? dm9400->tbhv_todo_hist : nullptr;
    case Kind::Docs:
      return dm9300 ? dm9300->tbhv_docs_hist : nullptr;
    case Kind::Peop:
      return dm9200 ? dm9200->tbhv_peop_anni : nullptr;
    case Kind::Book:
      return dm9100 ? dm9100->tbhv_book_hist : nullptr;
    case Kind::Plan:
      return dm9600 ? dm9600->tbhv_plan_hist : nullptr;
    case Kind::Medc:
      return dm9700 ? dm9700->tbhv_medc_hist : nullptr;
    case Kind::Strt:
      break;
  }
  return nullptr;
}

std::vector<reminder::Fields> DetailRows(TMainWindowServices& w, Kind kind) {
  switch (kind) {
    case Kind::Todo:
      return TodoRows(w);
    case Kind::Docs:
      return DocumentRows(w);
    case Kind::Peop:
      return AnniversaryRows(w);
    case Kind::Book:
      return LentRows(w);
    case Kind::Plan:
      return PlanRows(w);
    case Kind::Medc:
      return MedicationRows(w);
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
  if (data.back() != '/') data += '/';
  const std::string folder = data + "background";
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) {
    if (errno != ENOENT || ::mkdir(folder.c_str(), 0700) != 0) return std::nullopt;
    if (::lstat(folder.c_str(), &st) != 0) return std::nullopt;
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return std::nullopt;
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
  std::vector<reminder::Fields> rows;
  if (dve::TDVETable* table = TableOf(kind)) {
    // The list's controls stay still while its table is walked.
    table->DisableControls();
    platform::TScopeExit enable([&] { table->EnableControls(); });
    rows = DetailRows(w, kind);
  }
  const std::u16string medWord =
      kind == Kind::Medc ? platform::LowerCaseWide(ops::Caption(w.Named(u"lb_medc_main_desc"))) : u"";
  return reminder::DetailFileLines(kind, stamp, rows, medWord);
}

void background_export_details(TMainWindowServices& w, const std::u16string& vps_input, const std::u16string& vps_lang,
                               const std::u16string& vps_inhvco) {
  const std::optional<Kind> kind = KindOf(vps_input);
  if (!kind || !dm9000) return;
  const std::u16string stamp = reminder::Stamp(platform::Now());
  if (*kind == Kind::Strt && !dm9000->tbhv_syst_whoami->Active()) return;
  const std::optional<std::string> folder = PrivateFolder(w);
  if (!folder) return;
  const std::vector<std::u16string> lines = ReminderLines(w, *kind, stamp, vps_lang, vps_inhvco);
  const std::string path = *folder + "/" + platform::Utf16ToUtf8(reminder::FileName(*kind, stamp));
  errno = 0;
  if (!platform::WriteFileAtomically(path, reminder::EncodeFile(lines), 0600, gWriteHook)) {
    const int error = errno;
    throw platform::EInOutError("The reminder file " + path + " could not be written" +
                                (error ? std::string(": ") + std::strerror(error) : std::string()));
  }
}

}  // namespace dovra::overview
