// The data migrations of older databases, run at every start on the open
// user database: each changes its data once, guarded by the emptiness of
// the table it fills or by a first-use flag of the settings row. Each runs
// in one transaction (the 2014 group with its flag), so that a migration
// cut short leaves nothing its guard would take for done.
#include <cmath>
#include <map>
#include <memory>
#include <utility>

#include "app/modules/people/PeopleAnniversary.h"
#include "app/shell/hv1090.h"
#include "app/startup/hv9940.h"
#include "app/startup/hv9945.h"
#include "app/system/CalendarRows.h"
#include "app/system/MainWindowServices.h"
#include "app/system/hv9000.h"
#include "engine/components/DVEDatabase.h"
#include "engine/components/DVEQuery.h"
#include "engine/components/DVETable.h"
#include "platform/os/Clock.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra {

namespace {

using platform::Trim;

std::unique_ptr<dve::TDVEQuery> Sql(const std::u16string& text) {
  auto q = std::make_unique<dve::TDVEQuery>(nullptr);
  q->SetDatabaseName("DBBrevane");
  q->SetSQLText(text);
  return q;
}

void Exec(const std::u16string& text) {
  Sql(text)->ExecSQL();
}

int32_t Count(const std::u16string& from) {
  auto q = Sql(u"SELECT COUNT(*) AS n FROM " + from);
  q->Open();
  const int32_t n = q->Fields(0)->AsInteger();
  q->Close();
  return n;
}

// Runs the work in a transaction of the user database: committed whole or
// rolled back whole.
template <class F>
void InTransaction(F&& work) {
  dve::TDVEDatabase& db = *dm9000->DovraDataBase;
  db.StartTransaction();
  {
    // A failing rollback is dropped: the journal puts back what it could not.
    platform::TOnFailure rollback([&] { db.Rollback(); });
    // When the work throws, the guard rolls back on leaving this block and the exception goes on
    // to the caller, so the commit below is not reached. The guard's block ends before the commit
    // and covers the work alone.
    work();
  }
  db.Commit();
}

// Shows the busy status for as long as the object lives. The destructor sets it back on an early
// return and on an exception too, so the migrations need no clean-up of their own. A null window
// is accepted and nothing is shown.
struct TBusy {
  explicit TBusy(TMainWindowServices* w) : W(w) {
    if (W) W->proc_status(1, u"R");
  }
  ~TBusy() {
    if (W) W->proc_status(0, u"G");
  }
  TMainWindowServices* W;
};

// One look-up table as the rule reads and fills it: (desc, kind) -> the
// first id, compared exactly.
struct TLookUp {
  std::u16string Table, KindField;
  std::map<std::pair<std::u16string, std::u16string>, int32_t> Ids;

  void Load() {
    Ids.clear();
    auto q = Sql(u"SELECT " + Table + u"_id, " + Table + u"_desc, " + KindField + u" FROM " + Table + u" ORDER BY " +
                 Table + u"_id");
    q->Open();
    // The rows come in order of id and emplace keeps an entry already there, so of two rows with
    // the same text and kind the lower id wins: ids 3 and 7 give 3.
    for (; !q->Eof(); q->Next())
      Ids.emplace(std::pair{q->Fields(1)->AsWideString(), q->Fields(2)->AsWideString()}, q->Fields(0)->AsInteger());
    q->Close();
  }
  // Inserts a row (desc, kind) with the further fields given; its id.
  int32_t Insert(const std::u16string& desc, const std::u16string& kind,
                 const std::vector<std::pair<std::u16string, platform::Variant>>& more = {}) {
    std::u16string fields = Table + u"_desc, " + KindField, values = u":d, :k";
    for (const auto& [field, value] : more) {
      fields += u", " + field;
      values += u", :" + field;
    }
    auto q = Sql(u"INSERT INTO " + Table + u" (" + fields + u") VALUES (" + values + u")");
    q->ParamByName(u"d")->SetAsWideString(desc);
    q->ParamByName(u"k")->SetAsWideString(kind);
    for (const auto& [field, value] : more) q->ParamByName(field)->SetValue(value);
    q->ExecSQL();
    // The id is given by the table, so the map is read again in full and searched. The result is
    // -1 when no row read back has exactly this text and kind. The reload also lets ApplyRule find
    // the new row for later records.
    Load();
    const auto it = Ids.find({desc, kind});
    return it == Ids.end() ? -1 : it->second;
  }
};

// The rule: a free-text column of the record rows of kind K becomes a
// link to a look-up row (inserted when none has that exact text).
struct TTextToLink {
  std::u16string Records, KindColumn, TextColumn, LinkColumn;
  bool Lending = false;      // the books' borrowers: dates from the registration
  bool Institution = false;  // the documents' institutions
};

// Works in two passes: it reads the records of one kind into memory, then finds or inserts a
// look-up row for each and writes its id into the link column. The caller must have loaded lookUp
// before, or a row already there could be inserted again, and the caller holds the transaction.
void ApplyRule(TLookUp& lookUp, const TTextToLink& rule, const std::u16string& kind) {
  const std::u16string id = rule.Records + u"_id";
  // The fields are read by position: 0 is the id, 1 the text, and from 2 on come the extra
  // columns. Both flags count from 2, so a rule may set Lending or Institution, but not both.
  std::u16string columns = id + u", " + rule.TextColumn;
  if (rule.Lending)
    columns += u", hv_book_hist_lend_fromdate, hv_book_hist_lend_todate, hv_book_hist_register_datetime";
  if (rule.Institution)
    columns +=
        u", hv_docs_hist_inst_address1, hv_docs_hist_inst_address2, hv_docs_hist_inst_zipcode, hv_docs_hist_inst_city, "
        u"hv_docs_hist_inst_telnumb, hv_docs_hist_inst_website, hv_docs_hist_inst_email, hv_docs_hist_coun_id";
  auto rows =
      Sql(u"SELECT " + columns + u" FROM " + rule.Records + u" WHERE " + rule.KindColumn + u" = :k ORDER BY " + id);
  rows->ParamByName(u"k")->SetAsWideString(kind);
  rows->Open();
  // With no records of this kind a "-" row is inserted all the same. The look-up table then no
  // longer counts as empty for the kind, and the guard in Proc_Update_Dovra_2010SP1 passes over it
  // at the next start.
  if (rows->Eof()) {
    rows->Close();
    lookUp.Insert(u"-", kind);
    return;
  }
  // The row's key and text; the lending dates (0 when empty) and the
  // registration; the institution's seven texts and its country.
  struct TRow {
    int32_t Id = 0;
    std::u16string Text;
    double From = 0, To = 0, Registered = 0;
    std::vector<std::u16string> Address;
    int32_t Country = 0;
  };
  const auto date = [](const platform::TField* f) { return f->IsNull() ? 0.0 : f->AsFloat(); };
  std::vector<TRow> all;
  for (; !rows->Eof(); rows->Next()) {
    TRow row;
    row.Id = rows->Fields(0)->AsInteger();
    row.Text = rows->Fields(1)->AsWideString();
    if (rule.Lending) {
      row.From = date(rows->Fields(2));
      row.To = date(rows->Fields(3));
      row.Registered = date(rows->Fields(4));
    }
    if (rule.Institution) {
      // Fields 2 to 8 become Address[0] to Address[6] in the order they were selected, and the
      // look-up insert below relies on that order. Field 9 is the country, 0 when NULL.
      for (int32_t i = 2; i < 9; ++i) row.Address.push_back(Trim(rows->Fields(i)->AsWideString()));
      row.Country = rows->Fields(9)->IsNull() ? 0 : rows->Fields(9)->AsInteger();
    }
    all.push_back(std::move(row));
  }
  // Closed before the first update, since the updates below change the very table this query
  // reads.
  rows->Close();
  for (const TRow& row : all) {
    // Spaces around a text do not make a look-up row of their own: " Bank " and "Bank" share one
    // row, and a blank text goes to the "-" row.
    std::u16string text = Trim(row.Text);
    if (text.empty()) text = u"-";
    int32_t link = -1;
    if (const auto it = lookUp.Ids.find({text, kind}); it != lookUp.Ids.end()) {
      link = it->second;
    } else if (rule.Institution) {
      // The look-up row takes its address from the first record, by id, that names the
      // institution. Later records with the same name find that row in the map and just get the
      // link.
      const auto v = [&](size_t i) { return platform::Variant(row.Address[i]); };
      link = lookUp.Insert(text, kind,
                           {{u"hv_docs_inst_address1", v(0)},
                            {u"hv_docs_inst_address2", v(1)},
                            {u"hv_docs_inst_zipcode", v(2)},
                            {u"hv_docs_inst_city", v(3)},
                            {u"hv_docs_inst_telnumb", v(4)},
                            {u"hv_docs_inst_website", v(5)},
                            {u"hv_docs_inst_email", v(6)},
                            {u"hv_docs_inst_coun_id", platform::Variant(row.Country)},
                            {u"hv_docs_inst_faxnumb", platform::Variant(u"-")},
                            {u"hv_docs_inst_contact", platform::Variant(u"-")},
                            {u"hv_docs_inst_state", platform::Variant(u"-")}});
    } else {
      link = lookUp.Insert(text, kind);
    }
    std::u16string set = rule.LinkColumn + u" = :link";
    if (Trim(row.Text).empty()) set += u", " + rule.TextColumn + u" = '-'";
    // An empty lending date is filled with the day of registration, its time dropped by floor
    // below. Registered at 41000.75 with no start and an end of 41010, the record gets the start
    // 41000 and keeps its end.
    const bool fromDate = rule.Lending && row.From == 0, toDate = rule.Lending && row.To == 0;
    if (fromDate) set += u", hv_book_hist_lend_fromdate = :registered";
    if (toDate) set += u", hv_book_hist_lend_todate = :registered";
    if (rule.Institution)
      set +=
          u", hv_docs_hist_docref = '-', hv_docs_hist_inst_address1 = '', hv_docs_hist_inst_address2 = '', "
          u"hv_docs_hist_inst_zipcode = '', hv_docs_hist_inst_city = '', hv_docs_hist_inst_telnumb = '', "
          u"hv_docs_hist_inst_email = '', hv_docs_hist_inst_website = '', hv_docs_hist_coun_id = 0";
    auto update = Sql(u"UPDATE " + rule.Records + u" SET " + set + u" WHERE " + id + u" = :id");
    update->ParamByName(u"link")->SetAsInteger(link);
    update->ParamByName(u"id")->SetAsInteger(row.Id);
    if (fromDate || toDate) update->ParamByName(u"registered")->SetAsDateTime(std::floor(row.Registered));
    update->ExecSQL();
  }
}

int32_t KindCount(const std::u16string& table, const std::u16string& kindField, const std::u16string& kind) {
  auto q = Sql(u"SELECT COUNT(*) AS n FROM " + table + u" WHERE " + kindField + u" = :k");
  q->ParamByName(u"k")->SetAsWideString(kind);
  q->Open();
  const int32_t n = q->Fields(0)->AsInteger();
  q->Close();
  return n;
}

constexpr const char16_t* kBookModes[] = {u"book", u"disc", u"film"};

}  // namespace

void Tfm9940::Proc_Update_Dovra_2009() {
  TBusy busy(MainWindowServices());
  // One row of whatever kind in hv_book_whereis marks this migration as done. With no book records
  // nothing is inserted, so the next start looks again.
  if (Count(u"hv_book_whereis") > 0) return;
  InTransaction([] {
    for (const char16_t* mode : kBookModes) {
      if (KindCount(u"hv_book_hist", u"hv_book_hist_disc", mode) == 0) continue;
      TLookUp places{u"hv_book_whereis", u"hv_book_whereis_disc", {}};
      places.Load();
      places.Insert(u"-", mode);
      // The table was empty at the guard, so the lowest id of this kind is that of the "-" row
      // inserted just above. The update below points the records of the kind to it, whatever link
      // they had before.
      auto first = Sql(u"SELECT MIN(hv_book_whereis_id) AS id FROM hv_book_whereis WHERE hv_book_whereis_disc = :k");
      first->ParamByName(u"k")->SetAsWideString(mode);
      first->Open();
      const int32_t id = first->Fields(0)->AsInteger();
      first->Close();
      auto update = Sql(u"UPDATE hv_book_hist SET hv_book_hist_whereis_id = :id WHERE hv_book_hist_disc = :k");
      update->ParamByName(u"id")->SetAsInteger(id);
      update->ParamByName(u"k")->SetAsWideString(mode);
      update->ExecSQL();
    }
  });
}

// Holds five steps, each with its own guard. The guards are read before the transaction starts, so
// a row inserted by one step cannot change whether another runs. A step whose rows are already
// there is skipped while the others still run.
void Tfm9940::Proc_Update_Dovra_2010SP1() {
  TBusy busy(MainWindowServices());
  const bool lend = Count(u"hv_book_lend") == 0;
  bool docs[4] = {};
  // The index ties this list to docs[]. Types and institutions are guarded per kind, so 'Q' can be
  // filled when 'D' is already done. The table's name with _docspass_info added gives its kind
  // column, as in hv_docs_type_docspass_info.
  const std::pair<const char16_t*, const char16_t*> docSteps[4] = {
      {u"hv_docs_type", u"D"}, {u"hv_docs_inst", u"D"}, {u"hv_docs_type", u"Q"}, {u"hv_docs_inst", u"Q"}};
  for (int i = 0; i < 4; ++i)
    docs[i] =
        KindCount(docSteps[i].first, std::u16string(docSteps[i].first) + u"_docspass_info", docSteps[i].second) == 0;
  if (!lend && !docs[0] && !docs[1] && !docs[2] && !docs[3]) return;
  // The pending steps stand or fall together: if the institutions fail, the borrowers filled just
  // before are rolled back too, and the next start finds the same steps pending.
  InTransaction([&] {
    if (lend) {
      TLookUp borrowers{u"hv_book_lend", u"hv_book_lend_disc", {}};
      borrowers.Load();
      const TTextToLink rule{
          u"hv_book_hist", u"hv_book_hist_disc", u"hv_book_hist_lend_towhom", u"hv_book_hist_lend_id", true, false};
      for (const char16_t* mode : kBookModes) ApplyRule(borrowers, rule, mode);
    }
    for (int i = 0; i < 4; ++i) {
      if (!docs[i]) continue;
      const std::u16string table = docSteps[i].first;
      const bool institution = table == u"hv_docs_inst";
      TLookUp lookUp{table, table + u"_docspass_info", {}};
      lookUp.Load();
      const TTextToLink rule{u"hv_docs_hist",
                             u"hv_docs_hist_docspass_info",
                             institution ? u"hv_docs_hist_inst_name" : u"hv_docs_hist_doctype",
                             institution ? u"hv_docs_hist_inst_id" : u"hv_docs_hist_type_id",
                             false,
                             institution};
      ApplyRule(lookUp, rule, docSteps[i].second);
    }
  });
}

void Tfm9940::DocsPass_Check() {
  for (const char16_t* table :
       {u"hv_docs_hist", u"hv_docs_catg", u"hv_docs_inst", u"hv_docs_reference", u"hv_docs_type"}) {
    const std::u16string field = std::u16string(table) + u"_docspass_info";
    Exec(u"UPDATE " + std::u16string(table) + u" SET " + field + u" = 'D' WHERE " + field + u" IS NULL OR " + field +
         u" = ''");
  }
}

void Tfm9940::PostWine_2014_Update() {
  Exec(
      u"UPDATE hv_comp_hist SET hv_comp_hist_size2 = '-', hv_comp_hist_value1 = '0', hv_comp_hist_value2 = '0', "
      u"hv_comp_hist_value3 = '0' WHERE hv_comp_hist_size2 IS NULL OR hv_comp_hist_size2 = ''");
}

void Tfm9940::Todo_2014_Update_Plan() {
  // One statement for all finished to-dos, not one scan of the calendar per
  // to-do; the ordered subquery lets each link be looked up by key.
  Exec(
      u"DELETE FROM hv_plan_hist WHERE hv_plan_hist_catg = 'T' AND hv_plan_hist_link_todo_id IN (SELECT "
      u"hv_todo_hist_id FROM hv_todo_hist WHERE hv_todo_hist_outstand = FALSE ORDER BY hv_todo_hist_id)");
}

void Tfm9940::Plan_2014_Update_Whoami() {
  // A rerun after a cut-short start must not give the owner two rows.
  Exec(u"delete from hv_plan_hist where hv_plan_hist_catg = 'P' and hv_plan_hist_link_peop_id = -99");
  auto owner =
      Sql(u"SELECT hv_syst_whoami_birthdate, hv_syst_whoami_firstname, hv_syst_whoami_lastname FROM hv_syst_whoami");
  owner->Open();
  if (owner->Eof()) return owner->Close();
  // A NULL birth date becomes 0, which lies before the limit in InsertOwnerBirthday, so an owner
  // without a birth date gets no calendar row.
  const double born = owner->Fields(0)->IsNull() ? 0 : owner->Fields(0)->AsDateTime();
  const std::u16string info = owner->Fields(1)->AsWideString() + u" " + owner->Fields(2)->AsWideString();
  owner->Close();
  InsertOwnerBirthday(born, info);
}

void Tfm9940::Plan_2014_Update_Alerts() {
  // The timer is disabled before the alert rows are deleted, and it is still disabled when this
  // method returns. Without a main window or such a timer just the data are changed.
  if (TMainWindowServices* w = MainWindowServices())
    if (auto* timer = dynamic_cast<vcl::TTimer*>(w->FindComponent(u"tm_plan"))) timer->SetEnabled(false);
  Exec(u"Delete from hv_syst_alert where hv_syst_alert.hv_syst_alert_view = 'plan'");
  Exec(u"UPDATE hv_plan_hist SET hv_plan_hist_alert_done = FALSE WHERE hv_plan_hist_catg = 'A'");
}

// The two older migrations bring their own guards and transactions; the 2014 and 2016 groups go by
// flags of the settings row. The 2014 group must come first, because the 2016 group raises the
// hv_syst_master_over_start value that it leaves.
void Tfm9940::RunMigrations() {
  Proc_Update_Dovra_2009();
  Proc_Update_Dovra_2010SP1();
  dve::TDVETable& master = *dm9000->tbhv_syst_master;
  if (!master.Active()) master.Open();
  master.First();
  TMainWindowServices* w = MainWindowServices();
  Tfm1090* settings = w ? dynamic_cast<Tfm1090*>(w->FindForm(u"fm1090")) : nullptr;
  if (!master.FieldByName(u"hv_syst_master_new_in_2014")->AsBoolean()) {
    InTransaction([&] {
      DocsPass_Check();
      PostWine_2014_Update();
      Todo_2014_Update_Plan();
      Plan_2014_Update_Whoami();
      Plan_2014_Update_Alerts();
      master.Refresh();
      master.First();
      master.Edit();
      // A start that finds both flags unset takes 13 to 14 here and on to 15 in the 2016 group.
      // Another value, such as 12, is left alone by both.
      if (master.FieldByName(u"hv_syst_master_over_start")->AsInteger() == 13)
        master.FieldByName(u"hv_syst_master_over_start")->SetAsInteger(14);
      master.FieldByName(u"hv_syst_master_new_in_2014")->SetAsBoolean(true);
      master.FieldByName(u"hv_syst_master_alpha_rightyn")->SetAsBoolean(true);
      master.Post();
    });
    // Done after the commit, so that an exception from the form can no longer roll back the
    // migrated data.
    if (settings) {
      settings->proc_toggle_alpha_right(settings);
      settings->SetReset(settings);
    }
  }
  master.First();
  // This group changes one settings row with a single Post, so the flag and the values are written
  // together without a transaction around them.
  if (!master.FieldByName(u"hv_syst_master_new_in_2016")->AsBoolean()) {
    master.Edit();
    if (master.FieldByName(u"hv_syst_master_over_start")->AsInteger() == 14)
      master.FieldByName(u"hv_syst_master_over_start")->SetAsInteger(15);
    master.FieldByName(u"hv_syst_master_new_in_2016")->SetAsBoolean(true);
    master.FieldByName(u"hv_syst_master_cloud_active")->SetAsBoolean(false);
    master.Post();
    if (settings) settings->SetReset(settings);
  }
}

// Inserts without looking for a row already there, so the caller must delete the old one first, as
// Plan_2014_Update_Whoami does by the link -99.
void InsertOwnerBirthday(platform::TDateTime born, const std::u16string& info) {
  if (born < platform::EncodeDate(1900, 1, 2)) return;
  const platform::TDateTime now = platform::Now();
  // The owner's anniversary has no row of its own: its links are -99, its
  // reference the product's, and it is alerted on the day itself.
  TCalendarRow row = AnniversaryRow({.Name = info,
                                     .Next = proc_anniversary(born, now),
                                     .Born = born,
                                     .Registered = now,
                                     .LeadDays = 0,
                                     .OwnerId = -99,
                                     .PersonId = -99,
                                     .AnniversaryId = -99});
  row.Reference = u"Dovra";
  dve::TDVETable hist(nullptr);
  hist.SetDatabaseName("DBBrevane");
  hist.SetTableName(u"hv_plan_hist");
  AppendCalendarRow(hist, row);
}

}  // namespace dovra
