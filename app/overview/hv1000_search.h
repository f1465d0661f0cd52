// The overview's global search: one word looked for in the list of every
// module (or of one), in memory, in the text of every compared column of
// every row, with its hits in hv_syst_globsearch; the find bar's edit and
// search tile, the clearing of the hits, and the hits view of the overview
// grid with the opening of a hit in its module, read-only. Each step's
// compared values and titles are kept with the change counters of the
// tables its statement names, so that a search over unchanged tables in
// the same formats compares them without opening the queries again.
//
// Files: hv1000_search.cpp (the steps, matching, the search and the clear),
// hv1000_search_view.cpp (the search mode, the hits in the grid, their
// painting and bottom bar, opening a hit).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/system/MainWindowServices.h"
#include "platform/db/DataSet.h"

namespace dve {
class TDVESession;
class TDVEDatabase;
class TDVEQuery;
}  // namespace dve

namespace dovra::overview {

class TOverviewPanel;

// Where a step's statement comes from.
enum class TStepSource { Report, Medication, Calendar, BankMovements, Owner };
// How a step's module caption is made.
enum class TStepCaption { Component, FreeName, BankLayout, Literal };
// How a hit's title is made from the current row.
enum class TStepTitle { AuthorTitle, Field, Picture, Person, MedicineLine, CalendarRow, Movement, OwnerMenu };

struct TSearchStep {
  int32_t Scope = 0;  // the scope list's index that runs it (and 0)
  TStepSource Source = TStepSource::Report;
  const char16_t* Report = u"";  // report code and module code of hv_syst_repo
  const char16_t* View = u"";
  const char16_t* Added = u"";  // the line after the statement
  bool DateWindow = false;      // two text parameters: the window's bounds
  const char16_t* Link = u"";
  TStepCaption CaptionKind = TStepCaption::Component;
  const char16_t* Caption = u"";  // the component, or the literal caption
  int32_t LayoutEntry = 0;        // cx_bank_maint_layout's entry after the bank's caption
  TStepTitle Title = TStepTitle::Field;
  const char16_t* TitleField = u"";
  int32_t Base = 0, Span = 0;
  int32_t SpanWithFree = 0;                 // the span while the fourth collection is on (0: Span)
  bool NeedsFree = false;                   // runs only while the fourth collection is on
  bool NeedsFinance = false;                // runs only while the bank is not blocked
  bool TextsAndDatesOnly = false;           // compares no numbers
  const char16_t* Key = u"ID";              // the record's key column, also never compared
  const char16_t* Excluded = u"egistered";  // a further part of names never compared (none: "")
};

// The eighteen steps in their order.
extern const std::array<TSearchStep, 18> kSearchSteps;

// The kinds a step compares: 0 never, else compared (texts and dates only
// for the medication step).
bool ComparedKind(platform::TFieldType kind, bool textsAndDatesOnly);
// Whether a column of the name is never compared in the step.
bool ExcludedName(const TSearchStep& step, std::u16string_view name);
// The field's value as the search compares it, in the run's formats:
// integers as digits, doubles in their shortest round-trip form with the
// decimal separator, dates in the short date format, date-times with the
// long time unless at 00:00:00, NULL as "".
void ValueText(const platform::TField& field, const platform::TFormatSettings& fs, std::u16string& out);
// A to Z into a to z, every other code unit unchanged.
void FoldAtoZ(std::u16string& text);
// As the search compares a word and a value: the accented letters folded
// as in web addresses (CleanInputForAccents: "ü" to "u", "Ä" to "A", "É"
// kept), then A to Z into a to z.
void FoldForSearch(std::u16string& text);
// The window's first-day-1800-months-before and last-day-600-after bounds,
// "yyyymmddhhnnss".
std::pair<std::u16string, std::u16string> DateWindow(platform::TDateTime today);
// A statement without the row limit of its leading "SELECT TOP n", and n
// (-1 without one, or with a first row "TOP n, m", which stays): the
// engine copies an ordered TOP result whole once more, where the search
// reads the first n rows itself.
struct TRowLimited {
  std::u16string Sql;
  int64_t Limit = -1;
};
TRowLimited WithoutTop(const std::u16string& sql);
// The picture title's folder part: trimmed, over 50 characters its first
// 22, "..." and its last 25.
std::u16string ShortFolder(const std::u16string& folder);

// What the search leaves for tests and the bench to see.
struct TSearchProbe {
  // Each position the bars are moved to (the step's base included).
  std::function<void(int32_t position)> Progress;
  // Each step's parts: opened, matched (all rows), and the hits written.
  std::function<void(int32_t step, double openMs, double matchMs, double writeMs, int32_t hits)> StepTimes;
  // Off: every step opens its query, and nothing is kept or used.
  bool KeepRows = true;
  // On: every statement opens as it stands, its row limit included.
  bool StatementsAsWritten = false;
  // The worker threads that read the steps' rows to keep, each with its
  // own session: -1 one per core up to 8, 0 none (every step read on the
  // main thread). None by default: sessions reading one table queue on its
  // lock, spinning (four times the CPU for a fifth less wait), and some of
  // a table's open and close flags are read outside their lock.
  int32_t Workers = 0;
  // On: entering the search mode reads every step's rows ahead on one
  // worker thread while the user types the word (see ReadSearchRowsAhead).
  bool ReadAhead = true;
};
// A connection of its own on the main connection's file, as the search's
// workers read on: a session of the name, a database component with the
// main one's key, options, lock settings and case rule, and a live query on
// them; nothing is connected yet. Members go in reverse: the query first.
struct TSearchConnection {
  std::unique_ptr<dve::TDVESession> Session;
  std::unique_ptr<dve::TDVEDatabase> Database;
  std::unique_ptr<dve::TDVEQuery> Query;
};
TSearchConnection SearchConnection(dve::TDVEDatabase& main, const std::string& sessionName);
TSearchProbe& SearchProbe(TMainWindowServices& w);
// Drops the steps' kept rows and stops a read-ahead: the next search
// opens every query.
void ForgetSearchRows(TMainWindowServices& w);
// Starts reading the rows of every step of scope all that has no kept rows
// on one worker thread with its own session, as the search keeps them
// (nothing when one runs already, outside the main session's transaction,
// or without kept rows). The next search compares a step's rows read ahead
// when its statement, presentation and tables' states are still those the
// read-ahead began with, waits for a step still being read, and reads the
// others itself; the rows of steps it does not run are kept, and the rest
// of the read-ahead stops.
void ReadSearchRowsAhead(TMainWindowServices& w);
// Stops a read-ahead, keeping the steps it read whole.
void EndSearchRowsAhead(TMainWindowServices& w);
// Waits until a read-ahead has read its last step and its worker has
// disconnected (tests and the benchmark); false without one.
bool WaitForSearchRowsAhead(TMainWindowServices& w);

// Tfm1000.GlobalDovraSearch: the hits of the word in the scope of
// cx_over_search, their number afterwards. A step that cannot run raises
// the engine's error; the hits of the steps before stay.
int32_t GlobalDovraSearch(TMainWindowServices& w, const std::u16string& vps_sel);
// Deletes every hit and resets the find bar's texts, the bars and the
// overview's navigation buttons.
void GlobalDovraSearchClear(TMainWindowServices& w);
// The edit's change: quotes and "%" dropped, the scope back on all, the
// hits cleared when there were any.
void ed_over_globsearchChange(TMainWindowServices& w);
// The search tile: the holds for the search's length, the search, the
// result shown.
void bt_over_globsearchClick(TMainWindowServices& w);
void bt_over_globsearch_resultClick(TMainWindowServices& w);

// ---- The hits view ----

// The bottom bar's text of the current hit of quhv_syst_globsearch.
std::u16string HitBottomText(TMainWindowServices& w, int32_t row, int32_t count, platform::TDateTime at,
                             const std::u16string& searchWord);
void bts_over_searchClick(TMainWindowServices& w, TOverviewPanel& page);
void Load_Over_Data_Grid_Search(TMainWindowServices& w, TOverviewPanel& page);
// Opens the current hit's record in its module and comes back on its row.
void gr_over_data_search_View(TMainWindowServices& w, TOverviewPanel& page);

// Fills the search's commands by name and the base's GlobalDovraSearchClear
// slot, and registers the owner profile's entry ("fm9945").
void InstallSearch(TMainWindowServices& w, TOverviewPanel* page);

}  // namespace dovra::overview
