#include <charconv>
#include <chrono>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "app/modules/bank/hv9500.h"
#include "app/modules/calendar/hv9600.h"
#include "app/modules/medication/hv9700.h"
#include "app/overview/Overview.h"
#include "app/overview/OverviewTexts.h"
#include "app/overview/hv1000_search.h"
#include "app/overview/hv1000over.h"
#include "app/system/ComponentOps.h"
#include "app/system/ControlKinds.h"
#include "app/system/DateCaptions.h"
#include "app/system/FormLinks.h"
#include "app/system/hv9000.h"
#include "engine/components/DVEDatabase.h"
#include "engine/foundation/DVEBaseTableState.h"
#include "platform/db/DBError.h"
#include "platform/os/Clock.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra::overview {

namespace vcl = platform::vcl;
using platform::TDateTime;
using platform::TField;

namespace {
using enum TStepSource;
using enum TStepCaption;
using enum TStepTitle;
}  // namespace

// clang-format off
const std::array<TSearchStep, 18> kSearchSteps = {{
    {.Scope = 2, .Report = u"RB1210", .View = u"book", .Added = u"order by ID", .Link = u"book_hist",
     .Caption = u"asp_10003b", .Title = AuthorTitle, .Base = 0, .Span = 8},
    {.Scope = 3, .Report = u"RB1210", .View = u"disc", .Added = u"order by ID", .Link = u"disc_hist",
     .Caption = u"asp_10004b", .Title = AuthorTitle, .Base = 8, .Span = 8},
    {.Scope = 4, .Report = u"RB1210", .View = u"film", .Added = u"order by ID", .Link = u"film_hist",
     .Caption = u"asp_10005b", .Title = AuthorTitle, .Base = 16, .Span = 9},
    {.Scope = 5, .Report = u"RB8210", .View = u"comp", .Added = u"order by ID", .Link = u"comp_hist",
     .Caption = u"asp_10006b", .TitleField = u"compdesc", .Base = 25, .Span = 8},
    {.Scope = 6, .Report = u"RB8210", .View = u"wine", .Added = u"order by ID", .Link = u"wine_hist",
     .Caption = u"asp_10007b", .TitleField = u"compdesc", .Base = 33, .Span = 8},
    {.Scope = 7, .Report = u"RB8210", .View = u"post", .Added = u"order by ID", .Link = u"post_hist",
     .Caption = u"asp_10008b", .TitleField = u"compdesc", .Base = 41, .Span = 8, .SpanWithFree = 4},
    {.Scope = 16, .Report = u"RB8210", .View = u"free", .Added = u"order by ID", .Link = u"free_hist",
     .CaptionKind = FreeName, .TitleField = u"compdesc", .Base = 45, .Span = 5, .NeedsFree = true},
    {.Scope = 8, .Report = u"RB6900", .View = u"imag", .Added = u"order by histid", .DateWindow = true,
     .Link = u"imag_hist", .Caption = u"asp_10018b", .Title = Picture, .Base = 50, .Span = 8, .Key = u"histid",
     .Excluded = u""},
    {.Scope = 9, .Report = u"RB2010", .View = u"peop", .Added = u"order by ID", .Link = u"peop_hist",
     .Caption = u"asp_10009b", .Title = Person, .Base = 58, .Span = 8},
    {.Scope = 10, .Report = u"RB3010", .View = u"docs", .Added = u"order by ID", .DateWindow = true,
     .Link = u"docs_hist", .Caption = u"asp_10010b", .TitleField = u"DocumentDescription", .Base = 66, .Span = 5},
    {.Scope = 14, .Report = u"RB3510", .View = u"pass", .Added = u"order by ID", .Link = u"pass_hist",
     .Caption = u"lb_view_pass_HM", .TitleField = u"PassDescription", .Base = 71, .Span = 4},
    {.Scope = 11, .Report = u"RB4010", .View = u"todo", .Added = u"order by ID", .Link = u"todo_hist",
     .Caption = u"asp_10011b", .TitleField = u"Description", .Base = 75, .Span = 4},
    {.Scope = 15, .Source = Medication, .Link = u"medc_hist", .Caption = u"lb_medc_main_desc", .Title = MedicineLine,
     .Base = 79, .Span = 4, .TextsAndDatesOnly = true},
    {.Scope = 12, .Source = Calendar, .Link = u"plan_hist", .Caption = u"asp_10012b", .Title = CalendarRow, .Base = 83,
     .Span = 6},
    {.Scope = 13, .Source = BankMovements, .Link = u"bank_hist", .Caption = u"asp_10013b", .Title = Movement,
     .Base = 89, .Span = 3, .NeedsFinance = true},
    {.Scope = 13, .Report = u"RB5701", .View = u"bank", .Added = u"order by ID", .Link = u"bank_inst",
     .CaptionKind = BankLayout, .Caption = u"asp_10013b", .LayoutEntry = 1, .TitleField = u"instname", .Base = 92,
     .Span = 3, .NeedsFinance = true},
    {.Scope = 13, .Report = u"RB5601", .View = u"bank", .Added = u"order by ID", .Link = u"bank_acct",
     .CaptionKind = BankLayout, .Caption = u"asp_10013b", .LayoutEntry = 0, .TitleField = u"acctdesc", .Base = 95,
     .Span = 3, .NeedsFinance = true, .Excluded = u"regdat"},
    {.Scope = 1, .Source = Owner, .Link = u"fm9945", .CaptionKind = Literal, .Caption = u"Dovra", .Title = OwnerMenu,
     .Base = 98, .Span = 2, .Excluded = u""},
}};
// clang-format on

namespace {

constexpr char16_t kOwnerQuery[] =
    u"SELECT TOP 1000000000 hv_syst_whoami_id as ID, hv_syst_whoami_firstname, hv_syst_whoami_lastname,"
    u"hv_syst_whoami_address, hv_syst_whoami_zipcode, hv_syst_whoami_city, hv_syst_whoami_state,"
    u"hv_syst_whoami_country, hv_syst_whoami_birthdate, hv_syst_whoami_email\n"
    u"FROM hv_syst_whoami";
constexpr char16_t kOpenOnly[] = u" AND hv_todo_hist_outstand = true ";

constexpr std::u16string_view kProbeName = u"ovr_search_probe";

// One step's rows as the search compares them: each row's key, its
// compared values (as text, folded, each ended by a NUL) and its title,
// kept with what they were made from so that a search over unchanged
// tables in the same formats compares them without opening the query.
struct TStepRows {
  std::u16string Statement;     // the statement and its parameters
  std::u16string Presentation;  // the formats and texts the values and titles were made in
  std::vector<std::pair<std::u16string, dve::TDVETableState>> States;  // read before the query opened
  std::vector<int32_t> Keys;
  std::u16string Values;
  std::vector<uint32_t> ValueEnds;
  std::u16string Titles;
  std::vector<uint32_t> TitleEnds;

  void Clear() {
    Keys.clear();
    Values.clear();
    ValueEnds.clear();
    Titles.clear();
    TitleEnds.clear();
  }
  std::u16string_view RowValues(size_t row) const { return Slice(Values, ValueEnds, row); }
  std::u16string Title(size_t row) const { return std::u16string(Slice(Titles, TitleEnds, row)); }
  static std::u16string_view Slice(const std::u16string& all, const std::vector<uint32_t>& ends, size_t row) {
    const uint32_t begin = row == 0 ? 0 : ends[row - 1];
    return std::u16string_view(all).substr(begin, ends[row] - begin);
  }
};

class TSearchProbeHolder : public platform::TComponent {
 public:
  explicit TSearchProbeHolder(platform::TComponent* owner) : TComponent(owner) { SetName(std::u16string(kProbeName)); }
  const char* ClassName() const override { return "TSearchProbeHolder"; }
  TSearchProbe Probe;
  std::u16string Database;            // the file the kept rows are from
  std::map<int32_t, TStepRows> Kept;  // by step index
};

TSearchProbeHolder& Holder(TMainWindowServices& w) {
  if (auto* holder = dynamic_cast<TSearchProbeHolder*>(w.FindComponent(kProbeName))) return *holder;
  return *new TSearchProbeHolder(&w);
}

double MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

std::u16string Caption(TMainWindowServices& w, std::u16string_view name) {
  return ops::Caption(w.Named(name));
}

// The settings row's integer, 0 without one.
int32_t MasterInteger(std::u16string_view field) {
  dve::TDVETable& m = *dm9000->tbhv_syst_master;
  if (!m.Active()) m.Open();
  m.Refresh();
  m.First();
  return m.IsEmpty() || m.FieldByName(field)->IsNull() ? 0 : m.FieldByName(field)->AsInteger();
}

// ---- The bars ----

// The main window's two bars and, while the overlay shows, its bar.
std::vector<platform::TComponent*> Bars(TMainWindowServices& w) {
  std::vector<platform::TComponent*> bars;
  for (const char16_t* name : {u"pb_progress_mainmenu", u"pb_progress_mainmenuq"})
    if (platform::TComponent* bar = w.Named(name)) bars.push_back(bar);
  if (const TOverlayLink* overlay = w.Linked<TOverlayLink>();
      overlay && overlay->Form && overlay->Form->Visible() && overlay->pb_progress_mainmenuq5000)
    bars.push_back(overlay->pb_progress_mainmenuq5000);
  return bars;
}

void ShowBars(TMainWindowServices& w) {
  for (platform::TComponent* bar : Bars(w)) {
    SetBarMinimum(*bar, 0);
    SetBarMaximum(*bar, 100);
    SetBarPosition(*bar, 0);
    if (vcl::TControl* c = ops::Control(bar)) {
      c->SetColor(w.vgc_text);
      c->SetVisible(true);
    }
  }
}

void HideBars(TMainWindowServices& w) {
  for (platform::TComponent* bar : Bars(w)) ops::SetVisible(bar, false);
}

// Moves every bar and repaints it at once: no message runs during a search.
void MoveBars(TMainWindowServices& w, int32_t position) {
  for (platform::TComponent* bar : Bars(w)) {
    SetBarPosition(*bar, position);
    ops::Repaint(bar);
  }
  if (const auto& progress = SearchProbe(w).Progress) progress(position);
}

// ---- The steps ----

bool StepRuns(const TSearchStep& step, int32_t scope, const TOverviewState& state) {
  if (scope != 0 && scope != step.Scope) return false;
  if (step.NeedsFree && !state.vgb_free_active) return false;
  if (step.NeedsFinance && state.vgb_finance_blocked) return false;
  return true;
}

std::u16string StepCaption(TMainWindowServices& w, const TSearchStep& step) {
  switch (step.CaptionKind) {
    case Component:
      return Caption(w, step.Caption);
    case FreeName:
      return State(w).vgs_free_name;
    case BankLayout: {
      std::u16string entry;
      if (auto* layout = dynamic_cast<vcl::TComboBox*>(w.Named(u"cx_bank_maint_layout"));
          layout && layout->Items().Count() > step.LayoutEntry)
        entry = layout->Items().Get(step.LayoutEntry);
      else
        entry = TextByKey(w, u"cx_bank_maint_layout", 1000, 100 + step.LayoutEntry);
      return Caption(w, step.Caption) + u" - " + entry;
    }
    case Literal:
      return step.Caption;
  }
  return {};
}

// The report definition's statement: the first row of the code and view.
std::optional<std::u16string> ReportStatement(const TSearchStep& step) {
  dve::TDVETable& repo = *dm9000->tbhv_syst_repo;
  if (!repo.Active()) repo.Open();
  TField* title = repo.FieldByName(u"hv_syst_repo_title");
  TField* view = repo.FieldByName(u"hv_syst_repo_view");
  for (repo.First(); !repo.Eof(); repo.Next())
    if (title->AsString() == step.Report && view->AsString() == step.View)
      return repo.FieldByName(u"hv_syst_repo_sql")->AsString();
  return std::nullopt;
}

// The work query's text for the step; empty when the step has none (its
// open then fails).
std::u16string StepStatement(const TSearchStep& step) {
  switch (step.Source) {
    case Report: {
      const std::optional<std::u16string> sql = ReportStatement(step);
      if (!sql) return {};
      const bool openOnly =
          std::u16string_view(step.View) == u"todo" && MasterInteger(u"hv_syst_master_todo_open_only");
      return *sql + u"\n" + (openOnly ? std::u16string(kOpenOnly) + u"\n" : u"") + step.Added;
    }
    case Medication:
      return dm9700 ? dm9700->quhv_medc_complete->Text() : u"";
    case Calendar:
      return PlanHistSearchSql();
    case BankMovements:
      if (!dm9500) return {};
      return MasterInteger(u"hv_syst_master_bank_1acc_reco") == 1
                 ? dm9500->quhv_bank_hist_search->Text()
                 : dm9500->quhv_bank_hist_search_without_reconciled->Text();
    case Owner:
      return kOwnerQuery;
  }
  return {};
}

// The part of a step's titles that comes from the texts, not the row.
std::u16string FixedTitleText(TMainWindowServices& w, const TSearchStep& step) {
  switch (step.Title) {
    case MedicineLine:
      return TextByKey(w, u"lb_beginmedc", 1790, 0);
    case OwnerMenu:
      return MainCaption(w, u"mm_tool_whoami");
    default:
      return {};
  }
}

// Everything a row's value texts and title depend on besides the row: the
// formats, the language and its month names.
std::u16string PresentationKey(TMainWindowServices& w) {
  const platform::TFormatSettings& fs = w.FormatSettings;
  std::u16string key = w.CurrentLanguage();
  const auto add = [&key](std::u16string_view part) {
    key += u'\0';
    key += part;
  };
  add(std::u16string{fs.DecimalSeparator, fs.ThousandSeparator, fs.DateSeparator, fs.TimeSeparator});
  add(fs.CurrencyString);
  add(std::u16string{char16_t(fs.CurrencyFormat), char16_t(fs.NegCurrFormat), char16_t(fs.CurrencyDecimals)});
  for (const std::u16string* part : {&fs.ShortDateFormat, &fs.LongDateFormat, &fs.ShortTimeFormat, &fs.LongTimeFormat,
                                     &fs.TimeAMString, &fs.TimePMString})
    add(*part);
  for (const auto* names : {&fs.ShortMonthNames, &fs.LongMonthNames})
    for (const std::u16string& name : *names) add(name);
  for (const auto* names : {&fs.ShortDayNames, &fs.LongDayNames})
    for (const std::u16string& name : *names) add(name);
  for (const std::u16string& month : w.vga_months) add(month);
  return key;
}

// The wide text field that ValueText reads as such, or nil.
const platform::TWideStringField* WideTextField(const TField& field) {
  const platform::TFieldType kind = field.DataType();
  if (kind != platform::ftWideString && kind != platform::ftFixedWideChar) return nullptr;
  return dynamic_cast<const platform::TWideStringField*>(&field);
}

// A compared field with what ValueText would find of it at every row.
struct TComparedField {
  const TField* Field = nullptr;
  const platform::TWideStringField* Wide = nullptr;

  void Text(const platform::TFormatSettings& fs, std::u16string& out) const {
    if (Wide) {
      Wide->ReadText(out);
      return;
    }
    ValueText(*Field, fs, out);
  }
};

// The fields a title reads, found when the query opens (a missing one
// stops the search there).
struct TTitleMaker {
  TMainWindowServices& W;
  const TSearchStep& Step;
  TField* A = nullptr;
  TField* B = nullptr;
  TField* C = nullptr;
  TField* D = nullptr;
  TField* E = nullptr;
  TField* F = nullptr;
  std::u16string Fixed;
  // The language the dates are written in, looked up once a step rather
  // than once a row.
  std::u16string Language;

  TTitleMaker(TMainWindowServices& w, const TSearchStep& step, platform::TDataSet& q)
      : W(w), Step(step), Language(w.CurrentLanguage()) {
    switch (step.Title) {
      case AuthorTitle:
        A = q.FieldByName(u"Author");
        B = q.FieldByName(u"Title");
        break;
      case Field:
        A = q.FieldByName(step.TitleField);
        break;
      case Picture:
        A = q.FieldByName(u"FileDir");
        B = q.FieldByName(u"myfiledate");
        break;
      case Person:
        A = q.FieldByName(u"FirstName");
        B = q.FieldByName(u"LastName");
        break;
      case MedicineLine:
        A = q.FieldByName(u"Description");
        B = q.FieldByName(u"MyBeginDate");
        Fixed = FixedTitleText(w, step);
        break;
      case CalendarRow:
        A = q.FieldByName(u"MyDateOrgTime");
        B = q.FieldByName(u"Description");
        break;
      case Movement:
        A = q.FieldByName(u"MoveDate");
        B = q.FieldByName(u"acctdesc");
        C = q.FieldByName(u"catgdesc");
        D = q.FieldByName(u"hv_bank_hist_debcred");
        E = q.FieldByName(u"hv_bank_hist_debit");
        F = q.FieldByName(u"hv_bank_hist_credit");
        break;
      case OwnerMenu:
        Fixed = FixedTitleText(w, step);
        break;
    }
  }

  std::u16string DateCaption(const TField* f) const {
    // As proc_global_datecaption writes it.
    return f->IsNull() ? u"" : LongDateCaption(Language, W.vga_months, f->AsDateTime());
  }

  std::u16string Title() const {
    switch (Step.Title) {
      case AuthorTitle:
        return A->AsString() + u" - " + B->AsString();
      case Field:
        return A->AsString();
      case Picture: {
        const std::u16string time =
            B->IsNull() ? u"" : platform::FormatDateTime(u"hh:nn", B->AsDateTime(), W.FormatSettings);
        return ShortFolder(A->AsString()) + u" - " + DateCaption(B) + u" @ " + time;
      }
      case Person:
        return platform::Trim(A->AsString()) + u" " + platform::Trim(B->AsString());
      case MedicineLine:
        return A->AsString() + u" - " + Fixed + u" " + DateCaption(B);
      case CalendarRow:
        return DateCaption(A) + u" - " + B->AsString();
      case Movement: {
        const bool debit = D->AsString() == u"D";
        const TField* amount = debit ? E : F;
        const std::u16string money = platform::FloatToText(amount->IsNull() ? 0.0 : amount->AsFloat(),
                                                           platform::TFloatFormat::ffNumber, 18, 2, W.FormatSettings);
        return DateCaption(A) + u" - " + platform::Trim(B->AsString().substr(0, 35)) + u" - " +
               platform::Trim(C->AsString().substr(0, 35)) + (debit ? u" : -" : u" : +") + money;
      }
      case OwnerMenu:
        return Fixed;
    }
    return {};
  }
};

// The hits table's fields, found once a search.
struct THitWriter {
  dve::TDVETable& T;
  TField* Word;
  TField* Table;
  TField* Link;
  TField* Title;
  TField* Id;
  TField* At;
  explicit THitWriter(dve::TDVETable& t)
      : T(t),
        Word(t.FieldByName(u"hv_syst_globsearch_searchword")),
        Table(t.FieldByName(u"hv_syst_globsearch_table")),
        Link(t.FieldByName(u"hv_syst_globsearch_table_link")),
        Title(t.FieldByName(u"hv_syst_globsearch_table_title")),
        Id(t.FieldByName(u"hv_syst_globsearch_table_id")),
        At(t.FieldByName(u"hv_syst_globsearch_searchdatetime")) {}
  static std::u16string Fit(const TField* f, const std::u16string& text) {
    return f->Size() > 0 && static_cast<int32_t>(text.size()) > f->Size()
               ? text.substr(0, static_cast<size_t>(f->Size()))
               : text;
  }
  // One step's hits (key, title) in one transaction of their own (or the
  // caller's): all of them or, when one fails, none.
  void Write(const std::u16string& word, const std::u16string& caption, const std::u16string& link,
             const std::vector<std::pair<int32_t, std::u16string>>& hits, TDateTime at) {
    if (hits.empty()) return;
    dve::TDVEDatabase& db = *dm9000->DovraDataBase;
    const bool own = !db.InTransaction();
    if (own) db.StartTransaction();
    platform::TOnFailure rollback([&] {
      if (own && db.InTransaction()) db.Rollback();
    });
    const std::u16string fittedWord = Fit(Word, word), fittedCaption = Fit(Table, caption);
    for (const auto& [id, title] : hits) {
      T.Insert();
      Word->SetAsString(fittedWord);
      Table->SetAsString(fittedCaption);
      Link->SetAsString(link);
      Title->SetAsString(Fit(Title, title));
      Id->SetAsInteger(id);
      At->SetAsDateTime(at);
      T.Post();
    }
    if (own) db.Commit();
  }
};

struct TSearchRun {
  TMainWindowServices& W;
  std::u16string Folded = {};      // the word, folded once
  std::u16string SearchWord = {};  // the scope's text, "\" - \"" and the word
  TDateTime Moment = 0;
  std::u16string Buffer = {};  // one text buffer for every value
  bool Keep = false;           // the steps' rows are kept and used
  std::u16string Presentation = {};
  std::set<std::u16string> Tables = {};  // the database's tables, folded
};

// The tables a statement names, with their states: every word of it that
// is a table's name, so that joins and sub-queries count too.
std::vector<std::pair<std::u16string, dve::TDVETableState>> StatementStates(TSearchRun& run, dve::TDVEDatabase& db,
                                                                            const std::u16string& sql) {
  if (run.Tables.empty()) {
    platform::TStringList list;
    db.GetTablesList(&list);
    for (int32_t i = 0; i < list.Count(); ++i) {
      std::u16string name = list.Get(i);
      FoldAtoZ(name);
      run.Tables.insert(std::move(name));
    }
  }
  const auto wordChar = [](char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
  };
  std::set<std::u16string> named;
  for (size_t i = 0; i < sql.size();) {
    if (!wordChar(sql[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < sql.size() && wordChar(sql[end])) ++end;
    std::u16string word = sql.substr(i, end - i);
    FoldAtoZ(word);
    if (run.Tables.count(word)) named.insert(std::move(word));
    i = end;
  }
  std::vector<std::pair<std::u16string, dve::TDVETableState>> states;
  for (const std::u16string& table : named) states.emplace_back(table, db.GetTableState(table));
  return states;
}

void RunStep(TSearchRun& run, int32_t index, THitWriter& hits) {
  TMainWindowServices& w = run.W;
  const TSearchStep& step = kSearchSteps[static_cast<size_t>(index)];
  const TOverviewState& state = State(w);
  const int32_t span = step.SpanWithFree > 0 && state.vgb_free_active ? step.SpanWithFree : step.Span;
  dve::TDVEQuery& q = *dm9000->quhv_global_search;
  q.Close();
  q.SetSQLText(u"");
  int32_t lastHit = 0;
  int32_t shown = step.Base;
  MoveBars(w, shown);

  const auto opening = std::chrono::steady_clock::now();
  const std::u16string sql = StepStatement(step);
  if (sql.empty())
    throw platform::EDatabaseError(u"The search of \"" + std::u16string(step.Link) + u"\" has no statement");
  std::pair<std::u16string, std::u16string> window;
  if (step.DateWindow) window = DateWindow(platform::Now());
  dve::TDVEDatabase& db = *dm9000->DovraDataBase;
  // Inside the caller's transaction its changes are not committed, and
  // the counters do not show them: nothing is kept or used.
  const bool keep = run.Keep && !db.InTransaction();
  TSearchProbeHolder& holder = Holder(w);
  if (holder.Database != db.DatabaseFileName()) {
    holder.Kept.clear();
    holder.Database = db.DatabaseFileName();
  }
  const std::u16string statement = sql + u'\0' + window.first + u'\0' + window.second;
  const std::u16string presentation = run.Presentation + u'\0' + FixedTitleText(w, step);
  std::vector<std::pair<std::u16string, dve::TDVETableState>> states;
  if (keep) states = StatementStates(run, db, sql);
  const auto entry = holder.Kept.find(index);
  const bool kept = keep && entry != holder.Kept.end() && entry->second.Statement == statement &&
                    entry->second.Presentation == presentation && entry->second.States == states;
  // Rows that no longer fit are made again below, or not kept at all.
  if (!kept && entry != holder.Kept.end()) holder.Kept.erase(entry);
  TStepRows fresh;
  TStepRows& made = kept ? holder.Kept[index] : fresh;

  // The compared fields, each with its wide text field where it is one.
  std::vector<TComparedField> compared;
  TField* key = nullptr;
  std::optional<TTitleMaker> titles;
  const TRowLimited opened = SearchProbe(w).StatementsAsWritten ? TRowLimited{sql} : WithoutTop(sql);
  // The step reads its rows once, forward, before anything else runs: a
  // query over one table reads that table through its cursor instead of a
  // copy of its rows, and lets it go when the step ends.
  q.SetRequestLive(true);
  platform::TScopeExit closeLive([&q] {
    q.Close();
    q.SetRequestLive(false);
  });
  if (!kept) {
    q.SetSQLText(opened.Sql);
    if (step.DateWindow) {
      q.Params()[0]->SetAsString(window.first);
      q.Params()[1]->SetAsString(window.second);
    }
    q.Open();
    for (int32_t i = 0; i < q.FieldCount(); ++i) {
      TField* f = q.Fields(i);
      if (ComparedKind(f->DataType(), step.TextsAndDatesOnly) && !ExcludedName(step, f->FieldName()))
        compared.push_back({f, WideTextField(*f)});
    }
    key = q.FieldByName(step.Key);
    titles.emplace(w, step, q);
  }
  const std::u16string caption = StepCaption(w, step);
  const double openMs = MsSince(opening);

  const auto matching = std::chrono::steady_clock::now();
  // The step's hits, in their order, written in one batch after the
  // matching: nothing is written when the step fails before its end.
  std::vector<std::pair<int32_t, std::u16string>> found;
  const auto hit = [&](int32_t id, std::u16string title) {
    found.emplace_back(id, std::move(title));
    lastHit = id;
  };
  int32_t count = kept ? static_cast<int32_t>(made.Keys.size()) : q.RecordCount();
  if (!kept && opened.Limit >= 0 && opened.Limit < count) count = static_cast<int32_t>(opened.Limit);
  // Moves the bars for the row (counted from 1) when its rounded position grew.
  const auto progress = [&](int32_t row) {
    const int32_t position = step.Base + static_cast<int32_t>(std::lround(static_cast<double>(row) / count * span));
    if (position > shown) {
      shown = position;
      MoveBars(w, shown);
    }
  };
  if (kept) {
    for (size_t row = 0; row < made.Keys.size(); ++row) {
      progress(static_cast<int32_t>(row) + 1);
      const int32_t id = made.Keys[row];
      if (id == lastHit) continue;
      if (made.RowValues(row).find(run.Folded) != std::u16string_view::npos) hit(id, made.Title(row));
    }
  } else {
    int32_t row = 0;
    for (q.First(); !q.Eof() && (opened.Limit < 0 || row < opened.Limit); q.Next()) {
      progress(++row);
      const int32_t id = key->AsInteger();
      if (keep) {
        // Every compared value of every row and its title are kept.
        bool matched = false;
        for (const TComparedField& f : compared) {
          f.Text(w.FormatSettings, run.Buffer);
          FoldAtoZ(run.Buffer);
          made.Values += run.Buffer;
          made.Values += u'\0';
          matched = matched || (id != lastHit && run.Buffer.find(run.Folded) != std::u16string::npos);
        }
        const std::u16string title = titles->Title();
        made.Titles += title;
        made.Keys.push_back(id);
        made.ValueEnds.push_back(static_cast<uint32_t>(made.Values.size()));
        made.TitleEnds.push_back(static_cast<uint32_t>(made.Titles.size()));
        if (matched) hit(id, title);
        continue;
      }
      if (id == lastHit) continue;
      for (const TComparedField& f : compared) {
        f.Text(w.FormatSettings, run.Buffer);
        FoldAtoZ(run.Buffer);
        if (run.Buffer.find(run.Folded) == std::u16string::npos) continue;
        hit(id, titles->Title());
        break;
      }
    }
  }
  const double matchMs = MsSince(matching);
  const auto writing = std::chrono::steady_clock::now();
  hits.Write(run.SearchWord, caption, step.Link, found, run.Moment);
  if (keep && !kept) {
    made.Statement = statement;
    made.Presentation = presentation;
    made.States = std::move(states);
    holder.Kept[index] = std::move(made);
  }
  if (const auto& times = SearchProbe(w).StepTimes)
    times(index + 1, openMs, matchMs, MsSince(writing), static_cast<int32_t>(found.size()));
}

}  // namespace

bool ComparedKind(platform::TFieldType kind, bool textsAndDatesOnly) {
  switch (kind) {
    case platform::ftString:
    case platform::ftFixedChar:
    case platform::ftWideString:
    case platform::ftFixedWideChar:
    case platform::ftWideMemo:
    case platform::ftDate:
    case platform::ftDateTime:
      return true;
    case platform::ftInteger:
    case platform::ftFloat:
      return !textsAndDatesOnly;
    default:
      return false;
  }
}

bool ExcludedName(const TSearchStep& step, std::u16string_view name) {
  if (name.find(step.Key) != std::u16string_view::npos) return true;
  const std::u16string_view further = step.Excluded;
  return !further.empty() && name.find(further) != std::u16string_view::npos;
}

void ValueText(const TField& field, const platform::TFormatSettings& fs, std::u16string& out) {
  const platform::TFieldType kind = field.DataType();
  // Most compared values: read into the one buffer of the run, a NULL as
  // the empty text.
  if (const platform::TWideStringField* wide = WideTextField(field)) {
    wide->ReadText(out);
    return;
  }
  out.clear();
  if (field.IsNull()) return;
  switch (kind) {
    case platform::ftInteger: {
      char digits[16];
      const auto end = std::to_chars(digits, digits + sizeof digits, field.AsInteger()).ptr;
      out.assign(digits, end);
      return;
    }
    case platform::ftFloat: {
      char digits[32];
      const auto end = std::to_chars(digits, digits + sizeof digits, field.AsFloat()).ptr;
      out.assign(digits, end);
      for (char16_t& c : out)
        if (c == u'.') c = fs.DecimalSeparator;
      return;
    }
    case platform::ftDate:
      out = platform::DateToStr(field.AsDateTime(), fs);
      return;
    case platform::ftDateTime:
      out = platform::DateTimeToStr(field.AsDateTime(), fs);
      return;
    default:
      out = field.AsString();
  }
}

void FoldAtoZ(std::u16string& text) {
  for (char16_t& c : text)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + (u'a' - u'A'));
}

std::pair<std::u16string, std::u16string> DateWindow(TDateTime today) {
  int year = 0, month = 0, day = 0;
  platform::DecodeDate(today, year, month, day);
  // Whole years of months: the same month, its day kept where it exists.
  const auto shifted = [&](int years) {
    const int y = year + years;
    return platform::EncodeDate(y, month, std::min(day, platform::DaysInAMonth(y, month)));
  };
  const platform::TFormatSettings fs;
  return {platform::FormatDateTime(u"yyyymmdd", shifted(-1800 / 12), fs) + u"000000",
          platform::FormatDateTime(u"yyyymmdd", shifted(600 / 12), fs) + u"235959"};
}

TRowLimited WithoutTop(const std::u16string& sql) {
  const auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; };
  size_t at = 0;
  const auto skipBlanks = [&] {
    while (at < sql.size() && blank(sql[at])) ++at;
  };
  // The word in any case, followed by a blank.
  const auto word = [&](std::u16string_view upper) {
    if (sql.size() <= at + upper.size() || !blank(sql[at + upper.size()])) return false;
    for (size_t i = 0; i < upper.size(); ++i) {
      char16_t c = sql[at + i];
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - (u'a' - u'A'));
      if (c != upper[i]) return false;
    }
    at += upper.size();
    return true;
  };
  skipBlanks();
  if (!word(u"SELECT")) return {sql};
  const size_t select = at;
  skipBlanks();
  if (!word(u"TOP")) return {sql};
  skipBlanks();
  std::string digits;
  for (; at < sql.size() && sql[at] >= u'0' && sql[at] <= u'9'; ++at) digits += static_cast<char>(sql[at]);
  const size_t end = at;
  int64_t limit = -1;
  const auto [last, error] = std::from_chars(digits.data(), digits.data() + digits.size(), limit);
  if (digits.empty() || error != std::errc() || end == sql.size() || !blank(sql[end])) return {sql};
  skipBlanks();
  if (at < sql.size() && sql[at] == u',') return {sql};
  return {sql.substr(0, select) + sql.substr(end), limit};
}

std::u16string ShortFolder(const std::u16string& folder) {
  const std::u16string trimmed = platform::Trim(folder);
  if (trimmed.size() <= 50) return trimmed;
  return trimmed.substr(0, 22) + u"..." + trimmed.substr(trimmed.size() - 25);
}

TSearchProbe& SearchProbe(TMainWindowServices& w) {
  return Holder(w).Probe;
}

void ForgetSearchRows(TMainWindowServices& w) {
  TSearchProbeHolder& holder = Holder(w);
  holder.Kept.clear();
  holder.Database.clear();
}

int32_t GlobalDovraSearch(TMainWindowServices& w, const std::u16string& vps_sel) {
  if (!dm9000) return 0;
  w.proc_status(1, u"R");
  TSearchRun run{.W = w, .Folded = vps_sel};
  run.Moment = platform::Now();
  // Kept values are NUL-separated: a word holding one is looked for in
  // the query's rows.
  run.Keep = SearchProbe(w).KeepRows && vps_sel.find(u'\0') == std::u16string::npos;
  run.Presentation = PresentationKey(w);
  GlobalDovraSearchClear(w);
  auto* scope = dynamic_cast<vcl::TComboBox*>(w.Named(u"cx_over_search"));
  const int32_t index = scope ? std::max(0, scope->ItemIndex()) : 0;
  run.SearchWord = (scope ? scope->Text() : u"") + u"\" - \"" + vps_sel;
  FoldAtoZ(run.Folded);
  ShowBars(w);
  // A failing step leaves the bars hidden and the status ready.
  platform::TOnFailure release([&w] {
    HideBars(w);
    w.proc_status(0, u"G");
  });
  if (vcl::TForm* medication = w.FindForm(u"fm1790")) w.proc_search_all_multi_text(1790, 0, medication);
  dve::TDVETable& table = *dm9000->tbhv_syst_globsearch;
  if (!table.Active()) table.Open();
  THitWriter hits(table);
  const TOverviewState& state = State(w);
  for (int32_t i = 0; i < static_cast<int32_t>(kSearchSteps.size()); ++i)
    if (StepRuns(kSearchSteps[static_cast<size_t>(i)], index, state)) RunStep(run, i, hits);
  table.Refresh();
  const int32_t n = table.RecordCount();

  const std::u16string found = Caption(w, u"lb_over_found");
  const std::u16string none = Caption(w, u"lb_plan_entry_null");
  platform::TComponent* recs = w.Named(u"lb_over_globsearch_recs");
  platform::TComponent* result = w.Named(u"bt_over_globsearch_result");
  if (n == 0) {
    ops::SetCaption(recs, found + u": " + none);
    ops::SetCaption(w.Named(u"pn_over_score"), none);
    ops::SetVisible(result, false);
    platform::TComponent* total = w.Named(u"lb_apps_recs_total");
    ops::SetCaption(total, u"");
    ops::SetVisible(total, false);
    if (ops::Visible(w.Named(u"pn_over_find"))) ops::FocusIfShowing(w.Named(u"ed_over_globsearch"));
    w.Repaint();
  } else {
    if (auto* edit = dynamic_cast<vcl::TEdit*>(w.Named(u"ed_over_globsearch"))) edit->SetText(u"");
    ops::SetCaption(recs, found + u": " +
                              (n == 1 ? Caption(w, u"lb_plan_entry_one")
                                      : platform::IntToStr(n) + u" " + Caption(w, u"lb_plan_entry_more")));
    ops::SetCaption(result, Caption(w, u"lb_over_details"));
    w.Repaint();
    bt_over_globsearch_resultClick(w);
  }
  HideBars(w);
  w.proc_status(0, u"G");
  return n;
}

void GlobalDovraSearchClear(TMainWindowServices& w) {
  if (!dm9000) return;
  dve::TDVEQuery& q = *dm9000->quhv_global_search;
  q.Close();
  q.SetSQLText(u"delete from hv_syst_globsearch");
  q.ExecSQL();
  q.Close();
  q.SetSQLText(u"");
  if (dve::TDVETable& table = *dm9000->tbhv_syst_globsearch; table.Active()) table.Refresh();
  for (const char16_t* name : {u"pn_over_data_bottom_text", u"pn_over_data_bottom_left"})
    if (vcl::TControl* p = ops::Control(w.Named(name))) {
      p->SetColor(vcl::clWhite);
      if (auto* panel = dynamic_cast<vcl::TPanel*>(p)) panel->Font().SetColor(w.vgc_frame);
    }
  dve::TDVEQuery& shown = *dm9000->quhv_syst_globsearch;
  shown.Close();
  shown.Open();
  shown.Close();
  ops::SetCaption(w.Named(u"lb_over_globsearch_recs"), u"");
  platform::TComponent* result = w.Named(u"bt_over_globsearch_result");
  ops::SetCaption(result, u"");
  ops::SetVisible(result, false);
  HideBars(w);
  for (const char16_t* name :
       {u"bt_nav_leftmax_over", u"bt_nav_leftone_over", u"bt_nav_rightone_over", u"bt_nav_rightmax_over"})
    ops::SetEnabled(w.Named(name), false);
  if (platform::TComponent* nav = w.Named(u"pn_nav_over")) SetBorderColor(*nav, w.vgc_dimmed);
  w.Repaint();
}

void ed_over_globsearchChange(TMainWindowServices& w) {
  auto* edit = dynamic_cast<vcl::TEdit*>(w.Named(u"ed_over_globsearch"));
  if (!edit) return;
  // Each removal writes the text back, which runs this handler again.
  for (const char16_t* drop : {u"\"", u"%", u"'"}) {
    const std::u16string text = edit->Text();
    if (text.find(drop) == std::u16string::npos) continue;
    edit->SetText(platform::ReplaceAll(text, drop, u""));
  }
  if (auto* scope = dynamic_cast<vcl::TComboBox*>(w.Named(u"cx_over_search")); scope && scope->Items().Count() > 0)
    scope->SetItemIndex(0);
  const auto setDefault = [&w](const char16_t* name, bool on) {
    if (auto* tile = dynamic_cast<platform::pack::TMetroTile*>(w.Named(name))) tile->SetDefault(on);
  };
  if (edit->Text().empty()) {
    setDefault(u"bt_over_globsearch", false);
    setDefault(u"bts_over_view", true);
    return;
  }
  dve::TDVETable* hits = dm9000 ? dm9000->tbhv_syst_globsearch : nullptr;
  if (hits && !hits->Active()) hits->Open();
  if (hits && !hits->IsEmpty()) {
    ops::SetVisible(w.Named(u"gr_over_data_123"), false);
    ops::SetEnabled(w.Named(u"bts_over_report"), false);
    ops::SetEnabled(w.Named(u"bts_over_view"), false);
    const std::u16string none = Caption(w, u"lb_plan_entry_null");
    ops::SetCaption(w.Named(u"pn_over_data_bottom_text"), none);
    ops::SetCaption(w.Named(u"pn_over_score"), none);
    platform::TComponent* total = w.Named(u"lb_apps_recs_total");
    ops::SetCaption(total, u"");
    ops::SetVisible(total, false);
    GlobalDovraSearchClear(w);
  }
  setDefault(u"bts_over_view", false);
  setDefault(u"bt_over_globsearch", true);
}

void bt_over_globsearchClick(TMainWindowServices& w) {
  auto* edit = dynamic_cast<vcl::TEdit*>(w.Named(u"ed_over_globsearch"));
  const std::u16string word = edit ? platform::Trim(edit->Text()) : u"";
  if (word.empty()) {
    if (ops::Visible(w.Named(u"pn_over_find"))) ops::FocusIfShowing(edit);
    return;
  }
  // The holds for the search's length, each put back however it ends.
  const bool remind = w.vgb_medc_remind;
  auto* cloud = dynamic_cast<vcl::TTimer*>(w.NamedOn(u"fm7000", u"tm_dovracloud"));
  const bool cloudOn = cloud && cloud->Enabled();
  w.vgb_medc_remind = false;
  if (cloud) cloud->SetEnabled(false);
  w.vgb_wait_cursor = true;
  w.show_metro_hint(u"busy", Caption(w, u"lb_loaddata"));
  platform::TScopeExit release([&w, remind, cloud, cloudOn] {
    w.vgb_medc_remind = remind;
    if (cloud) cloud->SetEnabled(cloudOn);
    w.vgb_wait_cursor = false;
    w.show_metro_hint(u"", u"");
  });
  platform::TComponent* grid = w.Named(u"gr_over_data_123");
  ops::SetVisible(grid, false);
  ops::SetEnabled(w.Named(u"bts_over_report"), false);
  ops::SetEnabled(w.Named(u"bts_over_view"), false);
  const std::u16string none = Caption(w, u"lb_plan_entry_null");
  ops::SetCaption(w.Named(u"pn_over_data_bottom_text"), Caption(w, u"lb_loaddata"));
  ops::SetCaption(w.Named(u"pn_over_score"), none);
  platform::TComponent* total = w.Named(u"lb_apps_recs_total");
  ops::SetCaption(total, u"");
  ops::SetVisible(total, false);
  (void)GlobalDovraSearch(w, word);
  if (auto* g = dynamic_cast<vcl::TDBGrid*>(grid); g && g->Visible()) {
    g->SetDefaultRowHeight(24);
    g->SetTitleRowHeight(20);
    if (platform::TDataSet* data = dm9000->quhv_syst_globsearch; data->Active()) data->First();
    if (w.Move_Grid_Width_And_Back) w.Move_Grid_Width_And_Back(g);
  } else {
    ops::SetCaption(w.Named(u"pn_over_data_bottom_text"), none);
  }
}

void bt_over_globsearch_resultClick(TMainWindowServices& w) {
  w.Repaint();
  if (const auto& load = Command(w, u"Load_Over_Data_Grid_Search")) load(&w);
  dve::TDVEQuery& hits = *dm9000->quhv_syst_globsearch;
  if (hits.Active() && !hits.IsEmpty()) {
    if (ops::Visible(w.Named(u"gr_over_data_123"))) ops::FocusIfShowing(w.Named(u"gr_over_data_123"));
  } else if (ops::Visible(w.Named(u"pn_over_find"))) {
    ops::FocusIfShowing(w.Named(u"ed_over_globsearch"));
  }
}

}  // namespace dovra::overview
