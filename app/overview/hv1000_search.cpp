#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "app/modules/bank/hv9500.h"
#include "app/modules/calendar/hv9600.h"
#include "app/modules/medication/hv9700.h"
#include "app/overview/Overview.h"
#include "app/overview/OverviewTexts.h"
#include "app/overview/hv1000_search.h"
#include "app/overview/hv1000over.h"
#include "app/shell/ModuleList.h"
#include "app/system/ComponentOps.h"
#include "app/system/ControlKinds.h"
#include "app/system/DateCaptions.h"
#include "app/system/FormLinks.h"
#include "app/system/hv9000.h"
#include "data/AccentFolding.h"
#include "engine/components/DVEDataSet.h"
#include "engine/components/DVEDatabase.h"
#include "engine/components/DVEQuery.h"
#include "engine/components/DVESessionList.h"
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

// What a step's titles are made of, taken from each row that may need
// one: its texts (as AsString reads them) and its dates or amounts (a
// NULL as none), so that a title is made only for a hit.
struct TTitleParts {
  std::u16string Texts;
  std::vector<uint32_t> TextEnds;
  std::vector<double> Numbers;
  std::vector<uint8_t> NullNumbers;

  void Clear() {
    Texts.clear();
    TextEnds.clear();
    Numbers.clear();
    NullNumbers.clear();
  }
};

// One step's rows as the search compares them: each row's key, its
// compared values (as text, folded, each ended by a NUL) and what its
// title is made of, kept with what they were made from so that a search
// over unchanged tables in the same formats compares them without opening
// the query.
struct TStepRows {
  std::u16string Statement;     // the statement and its parameters
  std::u16string Presentation;  // the formats and texts the values and titles were made in
  std::vector<std::pair<std::u16string, dve::TDVETableState>> States;  // read before the query opened
  std::vector<int32_t> Keys;
  std::u16string Values;
  std::vector<uint32_t> ValueEnds;
  TTitleParts Parts;  // the same number of texts and numbers for every row

  std::u16string_view RowValues(size_t row) const {
    const uint32_t begin = row == 0 ? 0 : ValueEnds[row - 1];
    return std::u16string_view(Values).substr(begin, ValueEnds[row] - begin);
  }
};

struct TSearchReadAhead;

class TSearchProbeHolder : public platform::TComponent {
 public:
  explicit TSearchProbeHolder(platform::TComponent* owner) : TComponent(owner) { SetName(std::u16string(kProbeName)); }
  ~TSearchProbeHolder() override;
  const char* ClassName() const override { return "TSearchProbeHolder"; }
  TSearchProbe Probe;
  std::u16string Database;            // the file the kept rows are from
  std::map<int32_t, TStepRows> Kept;  // by step index
  std::unique_ptr<TSearchReadAhead> Ahead;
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

constexpr char16_t LowerAtoZ(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}

// The accents that a web address loses, then A to Z: "Müller" and
// "muller" meet. Below U+00C0 nothing is accented.
inline char16_t FoldedUnit(char16_t c) {
  return c < 0xC0 ? LowerAtoZ(c) : LowerAtoZ(CleanAccent(c));
}

// The text folded, appended to out in one pass.
void AppendFolded(std::u16string& out, std::u16string_view text) {
  const size_t at = out.size();
  out.resize(at + text.size());
  char16_t* to = out.data() + at;
  for (size_t i = 0; i < text.size(); ++i) to[i] = FoldedUnit(text[i]);
}

void FoldFrom(std::u16string& text, size_t at) {
  for (size_t i = at; i < text.size(); ++i) text[i] = FoldedUnit(text[i]);
}

void AppendIntegerText(int32_t value, std::u16string& out) {
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

void AppendFloatText(double value, const platform::TFormatSettings& fs, std::u16string& out) {
  char digits[32];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  const size_t at = out.size();
  out.append(digits, end);
  for (size_t i = at; i < out.size(); ++i)
    if (out[i] == u'.') out[i] = fs.DecimalSeparator;
}

// How a compared field's value becomes its text (ValueText's cases).
enum class TValueKind : uint8_t { WideText, Integer, Float, Date, DateTime, Other };

// A compared field with what ValueText would find of it at every row, read
// through the step's field reader.
struct TComparedField {
  const TField* Field = nullptr;
  TValueKind Kind = TValueKind::Other;
  int32_t Read = -1;

  TComparedField(TField& field, dve::TDVEFieldReader& reader) : Field(&field) {
    using TRead = dve::TDVEFieldReader::TKind;
    if (WideTextField(field)) {
      Kind = TValueKind::WideText;
      Read = reader.Add(field, TRead::Text);
      return;
    }
    switch (field.DataType()) {
      case platform::ftInteger:
        Kind = TValueKind::Integer;
        Read = reader.Add(field, TRead::Integer);
        break;
      case platform::ftFloat:
        Kind = TValueKind::Float;
        Read = reader.Add(field, TRead::Float);
        break;
      case platform::ftDate:
      case platform::ftDateTime:
        Kind = field.DataType() == platform::ftDate ? TValueKind::Date : TValueKind::DateTime;
        Read = reader.Add(field, TRead::DateTime);
        break;
      default:
        break;
    }
  }

  // The value's text in the formats, folded, appended to out (scratch for
  // a value made elsewhere first).
  void AppendFoldedText(dve::TDVEFieldReader& reader, const platform::TFormatSettings& fs, std::u16string& out,
                        std::u16string& scratch) const {
    const size_t at = out.size();
    switch (Kind) {
      case TValueKind::WideText:
        AppendFolded(out, reader.Text(Read));
        return;
      case TValueKind::Integer:
        if (!reader.IsNull(Read)) AppendIntegerText(reader.Integer(Read), out);
        return;
      case TValueKind::Float:
        if (!reader.IsNull(Read)) AppendFloatText(reader.Float(Read), fs, out);
        break;
      case TValueKind::Date:
      case TValueKind::DateTime:
        if (!reader.IsNull(Read))
          platform::AppendDateTime(out, Kind == TValueKind::Date ? u"ddddd" : u"c", reader.DateTime(Read), fs);
        break;
      case TValueKind::Other:
        ValueText(*Field, fs, scratch);
        AppendFolded(out, scratch);
        return;
    }
    FoldFrom(out, at);
  }
};

// How a title reads a part of the row: AsString, AsDateTime, AsFloat.
enum class TPartKind : uint8_t { Text, Date, Amount };

// The step's title: the parts of the row it is made of, taken from each
// row that may need one, and the title made from them for a hit.
struct TTitleMaker {
  struct TPart {
    const char16_t* Name;
    TPartKind Kind;
    int32_t Read = -1;
  };
  TMainWindowServices& W;
  const TSearchStep& Step;
  std::vector<TPart> Parts;  // the texts and the numbers each in the title's order
  size_t Texts = 0, Numbers = 0;
  std::u16string Fixed;
  // The language the dates are written in, looked up once a step rather
  // than once a row.
  std::u16string Language;

  TTitleMaker(TMainWindowServices& w, const TSearchStep& step, std::u16string fixed)
      : W(w), Step(step), Fixed(std::move(fixed)), Language(w.CurrentLanguage()) {
    using enum TPartKind;
    switch (step.Title) {
      case AuthorTitle:
        Parts = {{u"Author", Text}, {u"Title", Text}};
        break;
      case Field:
        Parts = {{step.TitleField, Text}};
        break;
      case Picture:
        Parts = {{u"FileDir", Text}, {u"myfiledate", Date}};
        break;
      case Person:
        Parts = {{u"FirstName", Text}, {u"LastName", Text}};
        break;
      case MedicineLine:
        Parts = {{u"Description", Text}, {u"MyBeginDate", Date}};
        break;
      case CalendarRow:
        Parts = {{u"MyDateOrgTime", Date}, {u"Description", Text}};
        break;
      case Movement:
        Parts = {{u"MoveDate", Date},
                 {u"acctdesc", Text},
                 {u"catgdesc", Text},
                 {u"hv_bank_hist_debcred", Text},
                 {u"hv_bank_hist_debit", Amount},
                 {u"hv_bank_hist_credit", Amount}};
        break;
      case OwnerMenu:
        break;
    }
    for (const TPart& part : Parts) ++(part.Kind == Text ? Texts : Numbers);
  }

  // The fields of the opened query (a missing one stops the search there).
  void Bind(platform::TDataSet& q, dve::TDVEFieldReader& reader) {
    using TRead = dve::TDVEFieldReader::TKind;
    for (TPart& part : Parts)
      part.Read = reader.Add(*q.FieldByName(part.Name), part.Kind == TPartKind::Text   ? TRead::Text
                                                        : part.Kind == TPartKind::Date ? TRead::DateTime
                                                                                       : TRead::Float);
  }

  // The current row's parts, after those of the rows before.
  void Take(dve::TDVEFieldReader& reader, TTitleParts& parts) const {
    for (const TPart& part : Parts) {
      if (part.Kind == TPartKind::Text) {
        parts.Texts += reader.Text(part.Read);
        parts.TextEnds.push_back(static_cast<uint32_t>(parts.Texts.size()));
        continue;
      }
      const bool null = reader.IsNull(part.Read);
      parts.NullNumbers.push_back(null ? 1 : 0);
      parts.Numbers.push_back(null                           ? 0.0
                              : part.Kind == TPartKind::Date ? reader.DateTime(part.Read)
                                                             : reader.Float(part.Read));
    }
  }

  // The title of the parts' row.
  std::u16string Title(const TTitleParts& parts, size_t row) const {
    const auto text = [&](size_t k) {
      const size_t i = row * Texts + k;
      const uint32_t begin = i == 0 ? 0 : parts.TextEnds[i - 1];
      return parts.Texts.substr(begin, parts.TextEnds[i] - begin);
    };
    const auto number = [&](size_t k) -> std::optional<double> {
      const size_t i = row * Numbers + k;
      if (parts.NullNumbers[i]) return std::nullopt;
      return parts.Numbers[i];
    };
    // As proc_global_datecaption writes it.
    const auto dateCaption = [&](size_t k) {
      const std::optional<double> date = number(k);
      return date ? LongDateCaption(Language, W.vga_months, *date) : u"";
    };
    switch (Step.Title) {
      case AuthorTitle:
        return text(0) + u" - " + text(1);
      case Field:
        return text(0);
      case Picture: {
        const std::optional<double> date = number(0);
        const std::u16string time = date ? platform::FormatDateTime(u"hh:nn", *date, W.FormatSettings) : u"";
        return ShortFolder(text(0)) + u" - " + dateCaption(0) + u" @ " + time;
      }
      case Person:
        return platform::Trim(text(0)) + u" " + platform::Trim(text(1));
      case MedicineLine:
        return text(0) + u" - " + Fixed + u" " + dateCaption(0);
      case CalendarRow:
        return dateCaption(0) + u" - " + text(0);
      case Movement: {
        const bool debit = text(2) == u"D";
        const double amount = number(debit ? 1 : 2).value_or(0.0);
        const std::u16string money =
            platform::FloatToText(amount, platform::TFloatFormat::ffNumber, 18, 2, W.FormatSettings);
        return dateCaption(0) + u" - " + platform::Trim(text(0).substr(0, 35)) + u" - " +
               platform::Trim(text(1).substr(0, 35)) + (debit ? u" : -" : u" : +") + money;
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
  std::u16string Buffer = {};  // one text buffer for every value made elsewhere
  std::u16string Value = {};   // and one for every folded value not kept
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

// What a step is worked out from before its rows are read, all of it on
// the main thread: the statement and its date window, the title's fixed
// text, the presentation, the tables' states, and whether its kept rows
// still hold.
struct TStepPlan {
  std::u16string Sql;  // empty: the step has no statement (it raises)
  std::pair<std::u16string, std::u16string> Window;
  std::u16string Statement, Fixed, Presentation;
  std::vector<std::pair<std::u16string, dve::TDVETableState>> States;
  bool Keep = false;  // the step's rows are kept
  bool Kept = false;  // the kept rows hold and are compared
  TRowLimited Opened;
  std::exception_ptr Error = nullptr;  // planned ahead: raised at the step
};

TStepPlan PlanStep(TSearchRun& run, int32_t index) {
  TMainWindowServices& w = run.W;
  const TSearchStep& step = kSearchSteps[static_cast<size_t>(index)];
  TStepPlan plan;
  plan.Sql = StepStatement(step);
  if (plan.Sql.empty()) return plan;
  if (step.DateWindow) plan.Window = DateWindow(platform::Now());
  dve::TDVEDatabase& db = *dm9000->DovraDataBase;
  // Inside the caller's transaction its changes are not committed, and
  // the counters do not show them: nothing is kept or used.
  plan.Keep = run.Keep && !db.InTransaction();
  TSearchProbeHolder& holder = Holder(w);
  if (holder.Database != db.DatabaseFileName()) {
    holder.Kept.clear();
    holder.Database = db.DatabaseFileName();
  }
  plan.Statement = plan.Sql + u'\0' + plan.Window.first + u'\0' + plan.Window.second;
  plan.Fixed = FixedTitleText(w, step);
  plan.Presentation = run.Presentation + u'\0' + plan.Fixed;
  if (plan.Keep) plan.States = StatementStates(run, db, plan.Sql);
  const auto entry = holder.Kept.find(index);
  plan.Kept = plan.Keep && entry != holder.Kept.end() && entry->second.Statement == plan.Statement &&
              entry->second.Presentation == plan.Presentation && entry->second.States == plan.States;
  // Rows that no longer fit are made again, or not kept at all.
  if (!plan.Kept && entry != holder.Kept.end()) holder.Kept.erase(entry);
  plan.Opened = SearchProbe(w).StatementsAsWritten ? TRowLimited{plan.Sql} : WithoutTop(plan.Sql);
  return plan;
}

// The opened step query's compared fields and key, each read through the
// reader from the record where it lies, and the title's parts bound.
struct TStepFields {
  std::vector<TComparedField> Compared;
  int32_t Key = -1;

  TStepFields(dve::TDVEQuery& q, const TSearchStep& step, dve::TDVEFieldReader& reader, TTitleMaker& titles) {
    for (int32_t i = 0; i < q.FieldCount(); ++i) {
      TField* f = q.Fields(i);
      if (ComparedKind(f->DataType(), step.TextsAndDatesOnly) && !ExcludedName(step, f->FieldName()))
        Compared.emplace_back(*f, reader);
    }
    Key = reader.Add(*q.FieldByName(step.Key), dve::TDVEFieldReader::TKind::Integer);
    titles.Bind(q, reader);
  }
};

// Opens the step's statement in q, which reads its rows once, forward: a
// query over one table reads that table through its cursor instead of a
// copy of its rows.
void OpenStepQuery(dve::TDVEQuery& q, const TSearchStep& step, const TStepPlan& plan) {
  q.SetSQLText(plan.Opened.Sql);
  if (step.DateWindow) {
    q.Params()[0]->SetAsString(plan.Window.first);
    q.Params()[1]->SetAsString(plan.Window.second);
  }
  q.Open();
}

// The rows the progress of an opened step counts.
int32_t StepRowCount(dve::TDVEQuery& q, const TStepPlan& plan) {
  const int32_t count = q.RecordCount();
  return plan.Opened.Limit >= 0 && plan.Opened.Limit < count ? static_cast<int32_t>(plan.Opened.Limit) : count;
}

// Keeps every row of the opened step query in made: its key, every
// compared value as folded text ended by a NUL, its title's parts. before
// runs ahead of each row's read (false stops), after with each row kept.
template <class TBefore, class TAfter>
void KeepRows(dve::TDVEQuery& q, const TStepPlan& plan, dve::TDVEFieldReader& reader, const TStepFields& fields,
              const TTitleMaker& titles, const platform::TFormatSettings& fs, int32_t count, TStepRows& made,
              std::u16string& scratch, TBefore before, TAfter after) {
  made.Keys.reserve(static_cast<size_t>(std::max(count, 0)));
  made.ValueEnds.reserve(static_cast<size_t>(std::max(count, 0)));
  const int64_t limit = plan.Opened.Limit;
  int32_t row = 0;
  for (q.First(); !q.Eof() && (limit < 0 || row < limit); q.Next()) {
    if (!before(row++)) return;
    reader.Row();
    const int32_t id = reader.Integer(fields.Key);
    for (const TComparedField& f : fields.Compared) {
      f.AppendFoldedText(reader, fs, made.Values, scratch);
      made.Values += u'\0';
    }
    titles.Take(reader, made.Parts);
    made.Keys.push_back(id);
    made.ValueEnds.push_back(static_cast<uint32_t>(made.Values.size()));
    after(made.Keys.size() - 1);
  }
}

// The steps' rows read ahead on worker threads, each with its own session
// and connection to the search's database file, in the steps' order, while
// the main thread compares the rows of the steps before. A worker touches
// neither the window nor the main session: what it needs was worked out
// before it started. A step whose worker failed is read on the main thread
// in its turn, as without workers: its error is the one raised there (a
// worker's names its own session), and a failure of the worker's own
// connection costs only that read.
class TStepPool {
 public:
  struct TJob {
    int32_t Index = 0;
    const TStepPlan* Plan = nullptr;
    TTitleMaker Titles;  // bound to the worker's query; its titles are made on the main thread
    TStepRows Rows = {};
    int32_t Count = 0;  // the rows the opened query counted, as the progress counts them
    std::exception_ptr Error = nullptr;
    bool Done = false;
    bool Cancelled = false;  // stopped before its last row: its rows are not whole
    bool Taken = false;
  };

  TStepPool(dve::TDVEDatabase& db, const platform::TFormatSettings& fs, size_t threads)
      : LDatabase(db), FFormats(fs), FThreads(threads) {}
  ~TStepPool() { Stop(); }

  void Add(int32_t index, const TStepPlan& plan, TTitleMaker titles) {
    FJobs.push_back(TJob{.Index = index, .Plan = &plan, .Titles = std::move(titles)});
  }
  // Whether the step's rows are read here from a plan of the same
  // statement, presentation and tables' states.
  bool Holds(int32_t index, const TStepPlan& plan) const {
    const TJob* job = Find(index);
    return job && !job->Taken && job->Plan->Statement == plan.Statement &&
           job->Plan->Presentation == plan.Presentation && job->Plan->States == plan.States;
  }

  // The connections are made here, each connected and used on its thread.
  void Start() {
    const size_t n = std::min(FThreads, FJobs.size());
    for (size_t i = 0; i < n; ++i) FWorkers.push_back(MakeWorker());
    FRunning = FWorkers.size();
    for (TWorker& worker : FWorkers) worker.Thread = std::thread([this, &worker] { Work(worker); });
  }

  // Waits for the step's rows; none when its worker failed.
  std::optional<TStepRows> Take(int32_t index) {
    TJob& job = *Find(index);
    std::unique_lock lock(FLock);
    FChanged.wait(lock, [&] { return job.Done; });
    job.Taken = true;
    if (job.Error || job.Cancelled) return std::nullopt;
    return std::move(job.Rows);
  }
  // Waits until every worker has read its last step and disconnected, or
  // the workers were stopped.
  void WaitAll() {
    std::unique_lock lock(FLock);
    FChanged.wait(lock, [&] { return FCancel.load(std::memory_order_relaxed) || FRunning == 0; });
  }
  // After Stop: each step read whole and not taken, with its plan.
  template <class TEach>
  void EachRead(TEach each) {
    for (TJob& job : FJobs)
      if (job.Done && !job.Error && !job.Cancelled && !std::exchange(job.Taken, true))
        each(job.Index, *job.Plan, std::move(job.Rows));
  }
  int32_t Count(int32_t index) const { return Find(index)->Count; }

  // The workers stop between rows and are joined.
  void Stop() noexcept {
    {
      std::lock_guard lock(FLock);
      FCancel.store(true, std::memory_order_relaxed);
      FChanged.notify_all();
    }
    for (TWorker& worker : FWorkers)
      if (worker.Thread.joinable()) worker.Thread.join();
    FWorkers.clear();
  }

 private:
  struct TWorker : TSearchConnection {
    std::thread Thread;
  };

  const TJob* Find(int32_t index) const {
    for (const TJob& job : FJobs)
      if (job.Index == index) return &job;
    return nullptr;
  }
  TJob* Find(int32_t index) { return const_cast<TJob*>(std::as_const(*this).Find(index)); }

  TWorker MakeWorker() {
    static std::atomic<uint32_t> serial{0};
    TWorker worker;
    static_cast<TSearchConnection&>(worker) = SearchConnection(LDatabase, "DovraSearch" + std::to_string(++serial));
    // Named as the main thread's work query: an error names it alike.
    worker.Query->SetName(dm9000->quhv_global_search->Name());
    return worker;
  }

  TJob* Next() {
    std::lock_guard lock(FLock);
    if (FCancel.load(std::memory_order_relaxed) || FNext >= FJobs.size()) return nullptr;
    return &FJobs[FNext++];
  }

  void Work(TWorker& worker) {
    platform::TScopeExit ended([this] {
      std::lock_guard lock(FLock);
      --FRunning;
      FChanged.notify_all();
    });
    dve::TDVEQuery& q = *worker.Query;
    platform::TScopeExit disconnect([&worker] {
      try {
        worker.Query->Close();
        worker.Database->Close();
      } catch (...) {
        // The rows are read; a failing disconnect loses nothing.
      }
    });
    std::u16string scratch;
    while (TJob* job = Next()) {
      try {
        Read(q, *job, scratch);
      } catch (...) {
        job->Error = std::current_exception();
      }
      std::lock_guard lock(FLock);
      job->Done = true;
      FChanged.notify_all();
    }
  }

  void Read(dve::TDVEQuery& q, TJob& job, std::u16string& scratch) {
    const TSearchStep& step = kSearchSteps[static_cast<size_t>(job.Index)];
    q.Close();
    dve::TDVEFieldReader reader(q);
    OpenStepQuery(q, step, *job.Plan);
    const TStepFields fields(q, step, reader, job.Titles);
    job.Count = StepRowCount(q, *job.Plan);
    KeepRows(
        q, *job.Plan, reader, fields, job.Titles, FFormats, job.Count, job.Rows, scratch,
        [this](int32_t) { return !FCancel.load(std::memory_order_relaxed); }, [](size_t) {});
    q.Close();
    if (FCancel.load(std::memory_order_relaxed)) {
      job.Rows = {};
      job.Cancelled = true;
    }
  }

  dve::TDVEDatabase& LDatabase;
  const platform::TFormatSettings FFormats;
  const size_t FThreads;
  std::deque<TJob> FJobs;  // stays in place while the workers run
  std::vector<TWorker> FWorkers;
  std::mutex FLock;
  std::condition_variable FChanged;
  size_t FNext = 0;
  size_t FRunning = 0;  // the workers not yet disconnected
  std::atomic<bool> FCancel{false};
};

// The steps' rows read ahead of the next search on one worker: the plans
// live here while the worker reads from them, so the pool goes first.
struct TSearchReadAhead {
  std::u16string Database;  // the file they are read from
  std::map<int32_t, TStepPlan> Plans;
  std::optional<TStepPool> Pool;
};

TSearchProbeHolder::~TSearchProbeHolder() = default;

// Stops a read-ahead; the steps it read whole are kept as a search keeps
// them (a search compares them only while their plans still hold).
void EndReadAhead(TSearchProbeHolder& holder) {
  std::unique_ptr<TSearchReadAhead> ahead = std::move(holder.Ahead);
  if (!ahead || !ahead->Pool) return;
  ahead->Pool->Stop();
  if (ahead->Database != holder.Database) return;
  ahead->Pool->EachRead([&](int32_t index, const TStepPlan& plan, TStepRows rows) {
    if (holder.Kept.count(index)) return;
    rows.Statement = plan.Statement;
    rows.Presentation = plan.Presentation;
    rows.States = plan.States;
    holder.Kept.emplace(index, std::move(rows));
  });
}

void RunStep(TSearchRun& run, int32_t index, THitWriter& hits, const TStepPlan* planned = nullptr,
             TStepPool* pool = nullptr) {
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
  // A copy: the step's worker may still read its plan.
  TStepPlan plan = planned ? *planned : PlanStep(run, index);
  if (plan.Error) std::rethrow_exception(plan.Error);
  if (plan.Sql.empty())
    throw platform::EDatabaseError(u"The search of \"" + std::u16string(step.Link) + u"\" has no statement");
  TSearchProbeHolder& holder = Holder(w);
  // Rows a worker read are compared as kept rows are.
  std::optional<TStepRows> taken;
  if (!plan.Kept && pool && pool->Holds(index, plan)) taken = pool->Take(index);
  const bool pooled = taken.has_value();
  const bool kept = plan.Kept || pooled;
  TStepRows fresh = pooled ? std::move(*taken) : TStepRows{};
  TStepRows& made = plan.Kept ? holder.Kept[index] : fresh;

  dve::TDVEFieldReader reader(q);
  std::optional<TStepFields> fields;
  TTitleMaker titles(w, step, std::move(plan.Fixed));
  q.SetRequestLive(true);
  platform::TScopeExit closeLive([&q] {
    q.Close();
    q.SetRequestLive(false);
  });
  if (!kept) {
    OpenStepQuery(q, step, plan);
    fields.emplace(q, step, reader, titles);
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
  const int32_t count = plan.Kept ? static_cast<int32_t>(made.Keys.size())
                        : pooled  ? pool->Count(index)
                                  : StepRowCount(q, plan);
  // Moves the bars for the row (counted from 1) when its rounded position grew.
  const auto progress = [&](int32_t row) {
    const int32_t position = step.Base + static_cast<int32_t>(std::lround(static_cast<double>(row) / count * span));
    if (position > shown) {
      shown = position;
      MoveBars(w, shown);
    }
  };
  // A kept row's hit: one per record, the last hit's record skipped.
  const auto match = [&](size_t row) {
    const int32_t id = made.Keys[row];
    if (id != lastHit && made.RowValues(row).find(run.Folded) != std::u16string_view::npos)
      hit(id, titles.Title(made.Parts, row));
  };
  if (kept) {
    for (size_t row = 0; row < made.Keys.size(); ++row) {
      progress(static_cast<int32_t>(row) + 1);
      match(row);
    }
  } else if (plan.Keep) {
    // Every compared value of every row and its title's parts are kept.
    KeepRows(
        q, plan, reader, *fields, titles, w.FormatSettings, count, made, run.Buffer,
        [&](int32_t row) {
          progress(row + 1);
          return true;
        },
        match);
  } else {
    const platform::TFormatSettings& fs = w.FormatSettings;
    TTitleParts hitParts;  // the parts of one hit, without kept rows
    int32_t row = 0;
    for (q.First(); !q.Eof() && (plan.Opened.Limit < 0 || row < plan.Opened.Limit); q.Next()) {
      progress(++row);
      reader.Row();
      const int32_t id = reader.Integer(fields->Key);
      if (id == lastHit) continue;
      for (const TComparedField& f : fields->Compared) {
        run.Value.clear();
        f.AppendFoldedText(reader, fs, run.Value, run.Buffer);
        if (run.Value.find(run.Folded) == std::u16string::npos) continue;
        hitParts.Clear();
        titles.Take(reader, hitParts);
        hit(id, titles.Title(hitParts, 0));
        break;
      }
    }
  }
  const double matchMs = MsSince(matching);
  const auto writing = std::chrono::steady_clock::now();
  hits.Write(run.SearchWord, caption, step.Link, found, run.Moment);
  if (plan.Keep && !plan.Kept) {
    made.Statement = std::move(plan.Statement);
    made.Presentation = std::move(plan.Presentation);
    made.States = std::move(plan.States);
    holder.Kept[index] = std::move(made);
  }
  if (const auto& times = SearchProbe(w).StepTimes)
    times(index + 1, openMs, matchMs, MsSince(writing), static_cast<int32_t>(found.size()));
}

// The worker threads a search reads its steps' rows on: from the probe, or
// one per core up to 8; 0 reads every step on the main thread.
size_t SearchWorkers(TMainWindowServices& w) {
  const int32_t forced = SearchProbe(w).Workers;
  if (forced >= 0) return static_cast<size_t>(forced);
  return std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
}

}  // namespace

TSearchConnection SearchConnection(dve::TDVEDatabase& main, const std::string& sessionName) {
  TSearchConnection c;
  c.Session = std::make_unique<dve::TDVESession>(nullptr);
  c.Session->SetSessionName(sessionName);
  c.Database = std::make_unique<dve::TDVEDatabase>(nullptr);
  dve::TDVEDatabase& db = *c.Database;
  db.SetSession(c.Session.get());
  db.SetDatabaseName(main.DatabaseName());
  db.SetDatabaseFileName(main.DatabaseFileName());
  db.Options().SetOptions(main.Options().GetOptions());
  db.LockParams().SetLockParams(main.LockParams().GetLockParams());
  db.CryptoParams().Assign(&main.CryptoParams());
  db.SetCaseInsensitive(main.CaseInsensitive());
  db.SetReadOnly(main.ReadOnly());
  db.SetExclusive(main.Exclusive());
  db.SetKeepConnection(true);
  c.Query = std::make_unique<dve::TDVEQuery>(nullptr);
  c.Query->SetSessionName(sessionName);
  c.Query->SetDatabaseName(main.DatabaseName());
  c.Query->SetRequestLive(true);
  return c;
}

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
    case platform::ftInteger:
      AppendIntegerText(field.AsInteger(), out);
      return;
    case platform::ftFloat:
      AppendFloatText(field.AsFloat(), fs, out);
      return;
    case platform::ftDate:
      platform::AppendDateTime(out, u"ddddd", field.AsDateTime(), fs);
      return;
    case platform::ftDateTime:
      platform::AppendDateTime(out, u"c", field.AsDateTime(), fs);
      return;
    default:
      out = field.AsString();
  }
}

void FoldAtoZ(std::u16string& text) {
  for (char16_t& c : text) c = LowerAtoZ(c);
}

void FoldForSearch(std::u16string& text) {
  FoldFrom(text, 0);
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
  holder.Ahead.reset();
  holder.Kept.clear();
  holder.Database.clear();
}

void ReadSearchRowsAhead(TMainWindowServices& w) {
  if (!dm9000) return;
  TSearchProbeHolder& holder = Holder(w);
  if (!holder.Probe.ReadAhead || !holder.Probe.KeepRows || holder.Ahead) return;
  dve::TDVEDatabase& db = *dm9000->DovraDataBase;
  if (!db.Connected() || db.InTransaction()) return;
  try {
    TSearchRun run{.W = w, .Keep = true, .Presentation = PresentationKey(w)};
    auto ahead = std::make_unique<TSearchReadAhead>();
    ahead->Pool.emplace(db, w.FormatSettings, 1);
    const TOverviewState& state = State(w);
    for (int32_t i = 0; i < static_cast<int32_t>(kSearchSteps.size()); ++i) {
      const TSearchStep& step = kSearchSteps[static_cast<size_t>(i)];
      if (!StepRuns(step, 0, state)) continue;
      TStepPlan plan = PlanStep(run, i);
      // The search raises at a step without a statement and reads none after.
      if (plan.Sql.empty()) break;
      if (plan.Kept) continue;
      const TStepPlan& held = ahead->Plans.emplace(i, std::move(plan)).first->second;
      ahead->Pool->Add(i, held, TTitleMaker(w, step, held.Fixed));
    }
    if (ahead->Plans.empty()) return;
    ahead->Database = holder.Database;
    ahead->Pool->Start();
    holder.Ahead = std::move(ahead);
  } catch (const std::exception&) {
    // Nothing is read ahead: the search meets the same failure in its turn
    // and reports it there.
  }
}

void EndSearchRowsAhead(TMainWindowServices& w) {
  EndReadAhead(Holder(w));
}

bool WaitForSearchRowsAhead(TMainWindowServices& w) {
  TSearchProbeHolder& holder = Holder(w);
  if (!holder.Ahead || !holder.Ahead->Pool) return false;
  holder.Ahead->Pool->WaitAll();
  return true;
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
  FoldForSearch(run.Folded);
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
  std::vector<int32_t> steps;
  for (int32_t i = 0; i < static_cast<int32_t>(kSearchSteps.size()); ++i)
    if (StepRuns(kSearchSteps[static_cast<size_t>(i)], index, state)) steps.push_back(i);
  // Kept rows are made on the workers, outside any transaction of the
  // main session (whose uncommitted rows they would not see): each step
  // that has none is planned first, up to the first without a statement,
  // which raises in its turn after the steps before.
  dve::TDVEDatabase& db = *dm9000->DovraDataBase;
  std::map<int32_t, TStepPlan> plans;
  std::optional<TStepPool> pool;
  TSearchProbeHolder& holder = Holder(w);
  // The rows read ahead are compared where their plans still hold; what is
  // left of the read-ahead stops with the search, keeping what it read.
  TStepPool* ahead = holder.Ahead && run.Keep ? &*holder.Ahead->Pool : nullptr;
  if (holder.Ahead && (!ahead || holder.Ahead->Database != db.DatabaseFileName())) {
    EndReadAhead(holder);
    ahead = nullptr;
  }
  platform::TScopeExit ended([&holder] { EndReadAhead(holder); });
  if (const size_t workers = SearchWorkers(w); !ahead && run.Keep && workers > 0 && !db.InTransaction()) {
    pool.emplace(db, w.FormatSettings, workers);
    bool mainReads = false;  // the main thread has its step
    for (const int32_t i : steps) {
      TStepPlan& plan = plans[i];
      try {
        plan = PlanStep(run, i);
      } catch (...) {
        plan.Error = std::current_exception();
      }
      if (plan.Error || plan.Sql.empty()) break;
      const TSearchStep& step = kSearchSteps[static_cast<size_t>(i)];
      // The first step to read is the main thread's own, while the workers
      // connect and read the next.
      if (!plan.Kept && std::exchange(mainReads, true)) pool->Add(i, plan, TTitleMaker(w, step, plan.Fixed));
    }
    pool->Start();
  }
  // However the steps end, the workers stop and are joined before anything
  // they use goes.
  platform::TScopeExit stop([&pool] {
    if (pool) pool->Stop();
  });
  for (const int32_t i : steps) {
    const auto plan = plans.find(i);
    RunStep(run, i, hits, plan == plans.end() ? nullptr : &plan->second, pool ? &*pool : ahead);
  }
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
    // The word stays in the edit beside its hits, also after one is opened.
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
  // Writing the cleaned text back runs this handler again.
  if (const std::u16string clean = CleanFindText(edit->Text()); clean != edit->Text()) edit->SetText(clean);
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
