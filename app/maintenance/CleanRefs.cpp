/*
 * Deletes look-up rows that no main row refers to any more. It works in three passes inside one
 * transaction: the walks read the main tables and collect, for each look-up table, tokens for the
 * rows in use; WriteFlags then turns the tokens into the "_clean" column; the sweep statements
 * delete rows whose flag is false. The token sets are shared by all steps, so every walk has to
 * end before the first flag is written. Reading and flagging build their tokens with the same two
 * functions, and a row survives only when both sides arrive at the same text.
 */
#include "app/maintenance/CleanRefs.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "engine/components/DVEDatabase.h"
#include "engine/components/DVEQuery.h"
#include "engine/components/DVETable.h"
#include "engine/foundation/DVEWideStringList.h"
#include "platform/db/Fields.h"
#include "platform/rtl/ScopeGuard.h"

namespace dovra {

namespace {

// How a main row's field names a look-up row: by its key, by the first
// letter of a reference number against the row's "_char", by the whole
// value against "_char", or (any row at all) a fixed letter.
enum class TMatch { Key, FirstLetter, WholeLetter, AnyRowLetter };

// One reference from a main table to a look-up table. Condition becomes part of the token, so it
// has to equal what WriteFlags reads from the look-up row, and stay empty where the look-up table
// names no condition column.
struct TMark {
  // Also the key under which the marks are stored; it has to match a Table in LookUps() exactly,
  // or WriteFlags never sees these marks.
  const char16_t* LookUp;
  const char16_t* Field;  // of the main row; the letter for AnyRowLetter
  TMatch Match = TMatch::Key;
  const char16_t* Condition = u"";  // the look-up rows it may mark: its condition column's value
};

// One read of a main table: its rows, or those whose Column holds Value,
// or (OnlyMarked) those its own marks kept.
struct TWalk {
  const char16_t* Table;
  std::vector<TMark> Marks;
  const char16_t* Column = nullptr;
  const char16_t* Value = nullptr;
  // Needs an "_id" column in Table and an earlier walk that marked Table by key without a
  // condition.
  bool OnlyMarked = false;
};

// A named stage of the progress display with the walks it runs in order. Base may lie below the
// Bar of the step before, as with 50 after 55, because the caller holds the bar at its highest
// value.
struct TStep {
  const char16_t* Name;
  int32_t Base;  // where the bar moves from during the walks
  int32_t Bar;   // where it stands after the step
  std::vector<TWalk> Walks;
};

// A look-up table: the rows its clean-up may delete are all of them, or
// those whose ResetColumn holds one of the Reset values (the others stay
// marked); Condition names the column a mark's condition is compared with.
struct TLookUp {
  const char16_t* Table;
  const char16_t* ResetColumn = nullptr;
  std::vector<std::u16string> Reset = {};
  const char16_t* Condition = nullptr;
};

// Lists the tables that get flags. The list is built once, on first use, and the reference stays
// valid afterwards.
const std::vector<TLookUp>& LookUps() {
  static const std::vector<TLookUp> lookUps = [] {
    std::vector<TLookUp> l;
    for (const char16_t* t :
         {u"hv_syst_curr",      u"hv_syst_coun",      u"hv_syst_owner",     u"hv_syst_lang",      u"hv_book_reference",
          u"hv_book_author",    u"hv_book_bookform",  u"hv_book_content",   u"hv_book_lend",      u"hv_book_issn",
          u"hv_book_publisher", u"hv_book_whereis",   u"hv_book_series",    u"hv_peop_reference", u"hv_peop_catg",
          u"hv_peop_phone",     u"hv_comp_reference", u"hv_comp_catg",      u"hv_comp_class",     u"hv_comp_extern",
          u"hv_comp_location",  u"hv_comp_type",      u"hv_todo_reference", u"hv_todo_type",      u"hv_medc_doctor",
          u"hv_medc_drtype",    u"hv_medc_pharma",    u"hv_medc_desc",      u"hv_medc_format",    u"hv_medc_illness",
          u"hv_medc_supplier",  u"hv_medc_official",  u"hv_medc_reference", u"hv_bank_reference", u"hv_bank_type",
          u"hv_bank_catg",      u"hv_plan_reference", u"hv_plan_type"})
      l.push_back({.Table = t});
    // Documents and password entries share four tables, each row one
    // kind's; a row of neither kind is no one's to delete.
    l.push_back(
        {u"hv_docs_reference", u"hv_docs_reference_docspass_info", {u"D", u"Q"}, u"hv_docs_reference_docspass_info"});
    // The same column limits what may be deleted and qualifies the marks: a category of kind "D"
    // with key 7 is kept only by the token "D|7", so a "Q" entry that uses key 7 does not hold it.
    l.push_back({u"hv_docs_catg", u"hv_docs_catg_docspass_info", {u"D", u"Q"}, u"hv_docs_catg_docspass_info"});
    l.push_back({u"hv_docs_type", u"hv_docs_type_docspass_info", {u"D", u"Q"}, u"hv_docs_type_docspass_info"});
    l.push_back({u"hv_docs_inst", u"hv_docs_inst_docspass_info", {u"D", u"Q"}, u"hv_docs_inst_docspass_info"});
    // The account holders' own parties ("A", and any kind but "P") stay.
    l.push_back({u"hv_bank_party", u"hv_bank_party_type", {u"P"}, nullptr});
    // Medication references are the medications' ("M") or the
    // prescriptions' ("R").
    for (TLookUp& u : l)
      if (std::u16string_view(u.Table) == u"hv_medc_reference") u.Condition = u"hv_medc_reference_type";
    return l;
  }();
  return lookUps;
}

// Reads the rows of one kind. The kind serves twice, as the filter on the main rows and as the
// condition on four of the marks; owners are shared by both kinds and so take none. The pointer is
// stored, not the text, so pass a literal.
TWalk DocsWalk(const char16_t* kind) {
  return {.Table = u"hv_docs_hist",
          .Marks = {{u"hv_syst_owner", u"hv_docs_hist_owner_id"},
                    {u"hv_docs_reference", u"hv_docs_hist_reference", TMatch::FirstLetter, kind},
                    {u"hv_docs_catg", u"hv_docs_hist_catg_id", TMatch::Key, kind},
                    {u"hv_docs_type", u"hv_docs_hist_type_id", TMatch::Key, kind},
                    {u"hv_docs_inst", u"hv_docs_hist_inst_id", TMatch::Key, kind}},
          .Column = u"hv_docs_hist_docspass_info",
          .Value = kind};
}

// Marks the countries named by the institutions of one kind, read straight from the look-up table
// and not through the main rows.
TWalk InstitutionsWalk(const char16_t* kind) {
  return {.Table = u"hv_docs_inst",
          .Marks = {{u"hv_syst_coun", u"hv_docs_inst_coun_id"}},
          .Column = u"hv_docs_inst_docspass_info",
          .Value = kind};
}

// The order matters for "author": it reads the marks that "book" leaves on hv_book_author, so it
// has to come later. Moved ahead of it, it would find no marked author and mark no country.
const std::vector<TStep>& Steps() {
  static const std::vector<TStep> steps = {
      {u"syst", 0, 10, {}},
      {u"book",
       10,
       20,
       {{.Table = u"hv_book_hist",
         .Marks = {{u"hv_syst_lang", u"hv_book_hist_language_id"},
                   {u"hv_syst_owner", u"hv_book_hist_owner_id"},
                   {u"hv_book_reference", u"hv_book_hist_reference", TMatch::FirstLetter},
                   {u"hv_book_author", u"hv_book_hist_author_id"},
                   {u"hv_book_bookform", u"hv_book_hist_bookform_id"},
                   {u"hv_book_content", u"hv_book_hist_content_id"},
                   {u"hv_book_lend", u"hv_book_hist_lend_id"},
                   {u"hv_book_issn", u"hv_book_hist_issn_id"},
                   {u"hv_book_publisher", u"hv_book_hist_publisher_id"},
                   {u"hv_book_whereis", u"hv_book_hist_whereis_id"},
                   {u"hv_book_series", u"hv_book_hist_series_id"}}}}},
      // The countries of the authors that keep a book only.
      {u"author",
       20,
       30,
       {{.Table = u"hv_book_author", .Marks = {{u"hv_syst_coun", u"hv_book_author_coun_id"}}, .OnlyMarked = true}}},
      {u"peop",
       30,
       40,
       {{.Table = u"hv_peop_hist",
         .Marks = {{u"hv_syst_coun", u"hv_peop_hist_coun_id"},
                   {u"hv_syst_owner", u"hv_peop_hist_owner_id"},
                   {u"hv_peop_reference", u"hv_peop_hist_reference", TMatch::FirstLetter},
                   {u"hv_peop_catg", u"hv_peop_hist_catg_id"},
                   {u"hv_peop_phone", u"hv_peop_hist_phone1_id"},
                   {u"hv_peop_phone", u"hv_peop_hist_phone2_id"}}}}},
      {u"comp",
       40,
       50,
       {{.Table = u"hv_comp_hist",
         .Marks = {{u"hv_syst_owner", u"hv_comp_hist_owner_id"},
                   {u"hv_comp_reference", u"hv_comp_hist_reference", TMatch::FirstLetter},
                   {u"hv_comp_catg", u"hv_comp_hist_catg_id"},
                   {u"hv_comp_class", u"hv_comp_hist_class_id"},
                   {u"hv_comp_extern", u"hv_comp_hist_supplier_id"},
                   {u"hv_comp_location", u"hv_comp_hist_location_id"},
                   {u"hv_comp_type", u"hv_comp_hist_type_id"}}}}},
      // Every institution's country stays, used or not.
      {u"docs", 50, 55, {InstitutionsWalk(u"D"), DocsWalk(u"D")}},
      {u"pass", 50, 61, {InstitutionsWalk(u"Q"), DocsWalk(u"Q")}},
      {u"todo",
       60,
       68,
       {{.Table = u"hv_todo_hist",
         .Marks = {{u"hv_syst_owner", u"hv_todo_hist_owner_id"},
                   {u"hv_todo_reference", u"hv_todo_hist_reference", TMatch::FirstLetter},
                   {u"hv_todo_type", u"hv_todo_hist_type_id"}}}}},
      {u"medc",
       60,
       74,
       {{.Table = u"hv_medc_hist",
         .Marks = {{u"hv_medc_reference", u"hv_medc_hist_reference", TMatch::FirstLetter, u"M"},
                   {u"hv_medc_desc", u"hv_medc_hist_desc_id"},
                   {u"hv_medc_illness", u"hv_medc_hist_illness_id"},
                   {u"hv_medc_format", u"hv_medc_hist_format_id"},
                   {u"hv_medc_supplier", u"hv_medc_hist_supplier_id"},
                   {u"hv_medc_official", u"hv_medc_hist_official_id"}}},
        {.Table = u"hv_medc_recept",
         .Marks = {{u"hv_medc_reference", u"hv_medc_recept_reference", TMatch::FirstLetter, u"R"},
                   {u"hv_syst_owner", u"hv_medc_recept_owner_id"},
                   {u"hv_medc_doctor", u"hv_medc_recept_doctor_id"},
                   {u"hv_medc_drtype", u"hv_medc_recept_drtype_id"},
                   {u"hv_medc_pharma", u"hv_medc_recept_pharma_id"}}}}},
      {u"bank",
       70,
       80,
       {{.Table = u"hv_bank_inst", .Marks = {{u"hv_syst_coun", u"hv_bank_inst_coun_id"}}},
        // The references of letter "A" stay while an account exists.
        {.Table = u"hv_bank_acct",
         .Marks = {{u"hv_syst_owner", u"hv_bank_acct_owner_id"},
                   {u"hv_syst_curr", u"hv_bank_acct_curr_id"},
                   {u"hv_bank_reference", u"A", TMatch::AnyRowLetter},
                   {u"hv_bank_type", u"hv_bank_acct_type_id"}}},
        {.Table = u"hv_bank_hist",
         .Marks = {{u"hv_bank_reference", u"hv_bank_hist_debcred", TMatch::WholeLetter},
                   {u"hv_bank_catg", u"hv_bank_hist_catg_id"},
                   {u"hv_bank_party", u"hv_bank_hist_party_id"}}}}},
      {u"plan",
       90,
       90,
       {{.Table = u"hv_plan_hist",
         .Marks = {{u"hv_syst_owner", u"hv_plan_hist_owner_id"},
                   {u"hv_plan_reference", u"hv_plan_hist_reference", TMatch::FirstLetter},
                   {u"hv_plan_type", u"hv_plan_hist_type_id"}}}}},
  };
  return steps;
}

// A mark's token: the condition, then the key or "#" and the letter.
std::u16string KeyToken(std::u16string_view condition, const std::u16string& key) {
  // The bar keeps condition and key apart. Without a condition, key 12 becomes "|12".
  return std::u16string(condition) + u"|" + key;
}
// The "#" keeps letters out of the way of keys: letter 5 gives "|#5" where key 5 gives "|5".
std::u16string LetterToken(std::u16string_view condition, std::u16string_view letter) {
  return std::u16string(condition) + u"|#" + std::u16string(letter);
}

using TMarked = std::unordered_map<std::u16string, std::unordered_set<std::u16string>>;

void OpenTable(dve::TDVETable& t, dve::TDVEDatabase& db, const char16_t* name) {
  t.SetDatabaseName(db.DatabaseName());
  t.SetTableName(name);
  t.Open();
}

// Goes through one main table and adds a token for each look-up row it names. Marks are only ever
// added, so several walks can mark the same look-up table, as they do for owners and countries.
void ReadWalk(dve::TDVEDatabase& db, const TStep& step, const TWalk& walk, TMarked& marked,
              const std::function<void(const TCleanProgress&)>& progress) {
  dve::TDVETable t(nullptr);
  OpenTable(t, db, walk.Table);
  platform::TField* filter = walk.Column ? t.FieldByName(walk.Column) : nullptr;
  platform::TField* key = walk.OnlyMarked ? t.FieldByName(std::u16string(walk.Table) + u"_id") : nullptr;
  std::vector<platform::TField*> fields;
  // For AnyRowLetter, Field holds a letter and no column name, so there is nothing to look up. The
  // null entry keeps the list in step with Marks, which the loop below indexes alike.
  for (const TMark& m : walk.Marks)
    fields.push_back(m.Match == TMatch::AnyRowLetter ? nullptr : t.FieldByName(m.Field));
  const int32_t rows = t.RecordCount();
  int32_t row = 0;
  // Inserting into the map further down may rehash it, but references to the elements of an
  // unordered_map stay valid. For a table without marks this creates an empty set, and an
  // OnlyMarked walk then skips every row.
  const std::unordered_set<std::u16string>& own = marked[walk.Table];
  for (t.First(); !t.Eof(); t.Next()) {
    ++row;
    // Reports on every 256th row and on the last. It stands before the filters so that skipped
    // rows count too; otherwise a last row that is filtered out would never be reported.
    if (progress && (row % 256 == 0 || row == rows)) {
      // The bar moves one point per tenth of the table: with 1000 rows and a base of 10, row 512
      // gives 10 + 512 / 100 = 15. With 19 rows a tenth is 1, so row 19 would give 29 and is held
      // at the step's Bar of 20. Below ten rows the tenth is 0, and the test avoids dividing by
      // it.
      const int32_t tenth = rows / 10;
      progress({.Step = step.Name,
                .Position = std::min(step.Bar, tenth > 0 ? step.Base + row / tenth : step.Base),
                .Row = row,
                .Rows = rows});
    }
    if (filter && filter->AsWideString() != walk.Value) continue;
    // The token is built with an empty condition, as the marks on this table were.
    if (key && (key->IsNull() || !own.contains(KeyToken(u"", key->AsWideString())))) continue;
    for (size_t i = 0; i < walk.Marks.size(); ++i) {
      const TMark& m = walk.Marks[i];
      std::unordered_set<std::u16string>& into = marked[m.LookUp];
      // Any row that gets this far marks the letter, whatever it contains; a table without rows
      // leaves it unmarked.
      if (m.Match == TMatch::AnyRowLetter) {
        into.insert(LetterToken(m.Condition, m.Field));
        continue;
      }
      platform::TField* f = fields[i];
      // A null or empty field refers to nothing and must not leave a token.
      if (f->IsNull()) continue;
      const std::u16string value = f->AsWideString();
      if (value.empty()) continue;
      switch (m.Match) {
        case TMatch::Key:
          into.insert(KeyToken(m.Condition, value));
          break;
        case TMatch::FirstLetter:
          // Only the first character counts: a reference "B123" marks "|#B", the row whose "_char"
          // is B.
          into.insert(LetterToken(m.Condition, std::u16string_view(value).substr(0, 1)));
          break;
        case TMatch::WholeLetter:
          into.insert(LetterToken(m.Condition, value));
          break;
        // Dealt with before the switch, since such a mark has no field to read.
        case TMatch::AnyRowLetter:
          break;
      }
    }
  }
}

// The look-up table's flags as the marks say: a row is kept when it is
// outside what the clean-up may delete or when a mark names it.
void WriteFlags(dve::TDVEDatabase& db, const TLookUp& lookUp, const std::unordered_set<std::u16string>& marks) {
  dve::TDVETable t(nullptr);
  OpenTable(t, db, lookUp.Table);
  const std::u16string name = lookUp.Table;
  // True means that the row stays; the sweep deletes where this is false.
  platform::TField* flag = t.FieldByName(name + u"_clean");
  // Reference tables have their letter and no key.
  platform::TField* key = t.FindField(name + u"_id");
  // A table may lack the key or the letter, so both are looked up with FindField and tested for
  // null before use. Where a table has both, a match on either keeps the row.
  platform::TField* letter = t.FindField(name + u"_char");
  platform::TField* reset = lookUp.ResetColumn ? t.FieldByName(lookUp.ResetColumn) : nullptr;
  platform::TField* condition = lookUp.Condition ? t.FieldByName(lookUp.Condition) : nullptr;
  for (t.First(); !t.Eof(); t.Next()) {
    bool keep = false;
    if (reset) {
      const std::u16string kind = reset->AsWideString();
      // A kind outside the list is kept without asking the marks: a party of type "A" is not in
      // {"P"}, so it stays even if no entry names it.
      keep = std::find(lookUp.Reset.begin(), lookUp.Reset.end(), kind) == lookUp.Reset.end();
    }
    // Has to be the same text as the mark's Condition. Without a condition column both are empty.
    const std::u16string cond = condition ? condition->AsWideString() : std::u16string();
    if (!keep && key && !key->IsNull()) keep = marks.contains(KeyToken(cond, key->AsWideString()));
    if (!keep && letter && !letter->IsNull()) keep = marks.contains(LetterToken(cond, letter->AsWideString()));
    // Rows whose flag is already right are not written again. A null flag is always written,
    // because the sweep's "= false" would not match null.
    if (!flag->IsNull() && flag->AsBoolean() == keep) continue;
    t.Edit();
    flag->SetAsBoolean(keep);
    t.Post();
  }
}

}  // namespace

// One delete per table, such as "Delete from hv_syst_curr where hv_syst_curr_clean = false". A
// table that is not in this list keeps its rows whatever its flags say. Run these only after
// WriteFlags, or they act on the flags of an earlier run.
const std::vector<std::u16string>& CleanSweepStatements() {
  static const std::vector<std::u16string> statements = [] {
    std::vector<std::u16string> s;
    for (const char16_t* t :
         {u"hv_syst_curr",      u"hv_syst_coun",      u"hv_syst_lang",    u"hv_syst_owner",     u"hv_book_reference",
          u"hv_book_author",    u"hv_book_bookform",  u"hv_book_content", u"hv_book_lend",      u"hv_book_issn",
          u"hv_book_publisher", u"hv_book_whereis",   u"hv_book_series",  u"hv_peop_reference", u"hv_peop_catg",
          u"hv_peop_phone",     u"hv_docs_reference", u"hv_docs_catg",    u"hv_todo_reference", u"hv_todo_type",
          u"hv_bank_catg",      u"hv_bank_party",     u"hv_bank_type",    u"hv_bank_reference", u"hv_plan_type",
          u"hv_plan_reference", u"hv_medc_desc",      u"hv_medc_doctor",  u"hv_medc_drtype",    u"hv_medc_format",
          u"hv_medc_illness",   u"hv_medc_official",  u"hv_medc_pharma",  u"hv_medc_reference", u"hv_medc_supplier"})
      s.push_back(u"Delete from " + std::u16string(t) + u" where " + t + u"_clean = false");
    return s;
  }();
  return statements;
}

// Runs the whole clean-up. If the caller already has a transaction open, the work joins it, and
// committing or rolling back is left to the caller. The progress function may be empty.
void CleanLookUpValues(dve::TDVEDatabase& db, const std::function<void(const TCleanProgress&)>& progress) {
  // The bar never moves back, the walks' own steps included.
  int32_t bar = 0;
  const std::function<void(const TCleanProgress&)> report = [&](const TCleanProgress& p) {
    if (!progress) return;
    TCleanProgress shown = p;
    // Steps can start below the last position: "docs" ends at 55 and "pass" starts at 50, which is
    // still shown as 55.
    shown.Position = bar = std::max(bar, p.Position);
    progress(shown);
  };
  const bool own = !db.InTransaction();
  if (own) db.StartTransaction();
  // Flags and deletes are undone together, but only if this call started the transaction.
  platform::TOnFailure rollback([&] {
    if (own && db.InTransaction()) db.Rollback();
  });
  // Filled by all the steps before any flag is written: an owner may be used by a book, a bank
  // account or a plan, and flagging after the first of these would lose the rest.
  TMarked marked;
  for (const TStep& step : Steps()) {
    report({.Step = step.Name, .Position = step.Base});
    for (const TWalk& walk : step.Walks) ReadWalk(db, step, walk, marked, report);
    report({.Step = step.Name, .Position = step.Bar});
  }
  for (const TLookUp& l : LookUps()) {
    // A table that no walk marked gets an empty set here, so all its rows that may be deleted are
    // flagged false.
    WriteFlags(db, l, marked[l.Table]);
    report({.Step = u"delete", .Position = 90});
  }
  const std::vector<std::u16string>& sweep = CleanSweepStatements();
  for (size_t i = 0; i < sweep.size(); ++i) {
    // Statement counts from 1, in the order of the sweep list.
    report({.Step = u"delete", .Position = 90, .Statement = static_cast<int32_t>(i + 1)});
    dve::TDVEQuery q(nullptr);
    q.SetDatabaseName(db.DatabaseName());
    q.SQL().Add(sweep[i]);
    q.ExecSQL();
  }
  // The commit comes before the closing moves, so 100 appears only once the work is committed or
  // left to the caller's transaction. Those moves call progress directly, because report would
  // hold the bar at 100 and never show 99.
  if (own) db.Commit();
  // The bar's last moves, as the form has always shown them.
  if (progress)
    for (const int32_t last : {100, 99, 100}) progress({.Step = u"delete", .Position = last});
}

}  // namespace dovra
