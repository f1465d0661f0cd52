/*
 * Stores, changes, converts, deletes and loads the records behind the document and password forms.
 * A save passes the form's entry through Stored, then works inside InTransaction: look-up ids
 * first, then the record, then the shared institution row and, for a document, the calendar.
 * Conversion and delete use the same wrapper, so a failure at a late step also takes back the
 * look-up rows and the counter number of the earlier ones. Some writes go through open tables and
 * others through statements; after a statement the table concerned is read again, because the
 * table components are shared with the rest of the program.
 */
#include "app/modules/documents/DocsSave.h"

#include <utility>

#include "app/system/CalendarRows.h"
#include "app/system/LookUpRows.h"
#include "app/system/MainWindowServices.h"
#include "app/system/ReferenceCounter.h"
#include "app/system/Transactions.h"
#include "app/system/hv9000.h"
#include "engine/components/DVEDatabase.h"
#include "platform/db/DBError.h"
#include "platform/rtl/ScopeGuard.h"

namespace dovra {

namespace {

// Letter and number columns alone do not identify a counter; the mode column does the rest. The
// letter of one type text therefore counts separately for documents and for password entries.
constexpr TCounterColumns kDocsCounterColumns{.Letter = u"hv_docs_reference_char",
                                              .Number = u"hv_docs_reference_numb",
                                              .Mode = u"hv_docs_reference_docspass_info"};
// The mode column makes the same text two different rows. A category "Insurance" used by a
// document and by a password entry has one row with "D" and one with "Q", each with its own id,
// which is why DocsToPass has to look its ids up again.
constexpr TLookUpColumns kCategoryColumns{
    .Desc = u"hv_docs_catg_desc", .Id = u"hv_docs_catg_id", .Mode = u"hv_docs_catg_docspass_info"};
constexpr TLookUpColumns kTypeColumns{
    .Desc = u"hv_docs_type_desc", .Id = u"hv_docs_type_id", .Mode = u"hv_docs_type_docspass_info"};
constexpr TLookUpColumns kInstitutionColumns{
    .Desc = u"hv_docs_inst_desc", .Id = u"hv_docs_inst_id", .Mode = u"hv_docs_inst_docspass_info"};

// A missing table is reported by an exception and a closed one is opened on the spot, so callers
// can use the result at once. Inside a transaction the exception ends the work and brings the
// rollback.
dve::TDVETable& Opened(dve::TDVETable* t) {
  if (!t) throw platform::EComponentError(u"A table of the documents is not available");
  if (!t->Active()) t->Open();
  return *t;
}

// A null or closed table is left alone, so this never opens a table that nobody was using. It
// serves both after a successful statement and after a rollback.
void Reread(dve::TDVETable* t) {
  if (!t || !t->Active()) return;
  // A row left half written by the failing step is dropped, not posted later.
  if (t->State() == platform::dsInsert || t->State() == platform::dsEdit) t->Cancel();
  // Refresh comes after the Cancel above, since refreshing a data set that is still being edited
  // could post the pending row first.
  t->Refresh();
}

bool IsPassword(const TDocsEntry& e) {
  return e.Mode == kPasswordMode;
}

// The entry as stored: texts trimmed, "-" for empty, the file trimmed only;
// a password entry names the one password institution and has no alert.
TDocsEntry Stored(const TDocsEntry& e) {
  // Works on a copy: the caller's entry keeps its untrimmed texts, its institution and its alert,
  // which DocsSaveModify may need a second time.
  TDocsEntry s = e;
  // Any mode other than "Q" becomes "D", so the rest of the code has just two cases to deal with.
  if (s.Mode != kPasswordMode) s.Mode = kDocumentMode;
  // Set before the texts are trimmed, so the fixed institution name goes through StoredText like a
  // typed one and matches the look-up row in the same form.
  if (IsPassword(s)) {
    s.Institution = kPasswordInstitution;
    s.Alert = false;
  }
  for (std::u16string* text :
       {&s.Desc,   &s.DocType,   &s.Category,  &s.Institution, &s.Owner,    &s.Country,  &s.Info,
        &s.DocRef, &s.LoginName, &s.LoginCode, &s.PassWebsite, &s.Address1, &s.Address2, &s.Zip,
        &s.City,   &s.State,     &s.Phone,     &s.Fax,         &s.Email,    &s.Website,  &s.Contact})
    *text = StoredText(*text);
  // StoredText turns an empty path into "-", which is turned back here to an empty text. For
  // example "  " becomes "-" and then "", while " a.pdf " becomes "a.pdf". A path typed as a lone
  // "-" also counts as no file.
  const std::u16string file = StoredText(s.DocFile);
  s.DocFile = file == u"-" ? std::u16string() : file;
  return s;
}

// Expects an entry that went through Stored, since the texts are matched as they stand. It can add
// rows, so it belongs inside the transaction, where a later failure removes them again.
TDocsLookUps LookUps(Tdm9300& dm, const TDocsEntry& s) {
  if (!dm9000) throw platform::EComponentError(u"The system's data module is not available");
  TDocsLookUps ids;
  ids.Category = LookUpOrMake(Opened(dm.tbhv_docs_catg), kCategoryColumns, s.Category, s.Mode);
  ids.Type = LookUpOrMake(Opened(dm.tbhv_docs_type), kTypeColumns, s.DocType, s.Mode);
  ids.Institution = LookUpOrMake(Opened(dm.tbhv_docs_inst), kInstitutionColumns, s.Institution, s.Mode);
  // Country and owner are looked up without a mode: both kinds of record share these rows, which
  // live in the system's data module.
  ids.Country = LookUpOrMake(Opened(dm9000->tbhv_syst_coun), kCountryColumns, s.Country);
  ids.Owner = LookUpOrMake(Opened(dm9000->tbhv_syst_owner), kOwnerColumns, s.Owner);
  return ids;
}

// The institution row's address, shared by every record that names it.
void WriteInstitution(Tdm9300& dm, int32_t institution, const TDocsEntry& s, int32_t country) {
  dve::TDVEQuery& q = *dm.quhv_docs_inst_update;
  // The query object is reused between calls. It is closed before its parameters are set, so no
  // earlier run is still open under the new values.
  q.Close();
  const std::pair<const char16_t*, const std::u16string*> texts[] = {
      {u"instadd1", &s.Address1}, {u"instadd2", &s.Address2}, {u"instzipc", &s.Zip},     {u"instcity", &s.City},
      {u"instteln", &s.Phone},    {u"instmail", &s.Email},    {u"instwebs", &s.Website}, {u"instcontact", &s.Contact},
      {u"instfax", &s.Fax},       {u"inststate", &s.State},
  };
  // Every address field is written, including those the form left empty, which arrive as "-". An
  // entry with a blank address therefore overwrites the address seen by all other records of this
  // institution.
  for (const auto& [param, value] : texts) q.ParamByName(param)->SetAsString(*value);
  q.ParamByName(u"counid")->SetAsInteger(country);
  q.ParamByName(u"ActualRecord")->SetAsInteger(institution);
  q.ExecSQL();
  q.Close();
  // The statement changes the row without going through the table component, so an open table
  // would go on showing the old address.
  Reread(dm.tbhv_docs_inst);
}

// The owner and record ids are passed in because the entry holds only texts: the owner's id comes
// from LookUps and the record's id may exist only after the post.
TRecordAlertRow AlertOf(const TDocsEntry& s, int32_t owner, int32_t id, platform::TDateTime now) {
  return {
      .Desc = s.Desc, .Info = s.Info, .AlertDate = s.AlertDate, .Registered = now, .OwnerId = owner, .RecordId = id};
}

// Must run inside a transaction of the caller, as it starts none. An id without calendar rows
// simply matches nothing.
void DeleteAlertRows(Tdm9600& calendar, int32_t id) {
  dve::TDVEQuery& q = *calendar.quhv_plan_hist_delete_D;
  q.Close();
  q.ParamByName(u"param")->SetAsInteger(id);
  q.ExecSQL();
  q.Close();
  Reread(calendar.tbhv_plan_hist);
}

// The database is checked before anything starts, so work may use dm9000 without testing it again.
// The last argument reads the tables again when the work fails, because they would otherwise still
// show rows that the rollback has removed.
void InTransaction(Tdm9300& dm, Tdm9600* calendar, const std::function<void()>& work) {
  if (!dm9000 || !dm9000->DovraDataBase) throw platform::EComponentError(u"The user database is not open");
  RunInTransaction(*dm9000->DovraDataBase, work, [&] { DocsRereadTables(dm, calendar); });
}

}  // namespace

// Call it inside the transaction of the record that gets the number; a failed save then gives the
// number back with the rollback.
std::u16string DocsReference(dve::TDVETable& counters, const std::u16string& typeText, const std::u16string& mode) {
  if (!counters.Active()) counters.Open();
  return NextReference(counters, kDocsCounterColumns, typeText, mode);
}

TSavedDocument DocsSaveNew(Tdm9300& dm, Tdm9600& calendar, const TDocsEntry& entry, platform::TDateTime now) {
  // Normalised before the transaction starts, so the look-ups, the record and the calendar row are
  // all built from the same texts.
  const TDocsEntry s = Stored(entry);
  TSavedDocument saved;
  InTransaction(dm, &calendar, [&] {
    const TDocsLookUps ids = LookUps(dm, s);
    // Drawn before anything of the record is written.
    saved.Reference = DocsReference(Opened(dm.tbhv_docs_reference), s.DocType, s.Mode);
    // The table may already be open and in use by others. Append moves it to a new row, and every
    // value below goes to that row until Post.
    dve::TDVETable& hist = Opened(dm.tbhv_docs_hist);
    hist.Append();
    const std::pair<const char16_t*, const std::u16string*> texts[] = {
        {u"hv_docs_hist_reference", &saved.Reference},
        {u"hv_docs_hist_doctype", &s.DocType},
        {u"hv_docs_hist_docdesc", &s.Desc},
        {u"hv_docs_hist_inst_name", &s.Institution},
        {u"hv_docs_hist_docfile", &s.DocFile},
        {u"hv_docs_hist_info", &s.Info},
        {u"hv_docs_hist_docref", &s.DocRef},
        {u"hv_docs_hist_login_name", &s.LoginName},
        {u"hv_docs_hist_login_code", &s.LoginCode},
        {u"hv_docs_hist_docspass_info", &s.Mode},
        {u"hv_docs_hist_pass_website", &s.PassWebsite},
    };
    for (const auto& [field, value] : texts) hist.FieldByName(field)->SetAsString(*value);
    // The type and institution are stored both as text and as id, while category and owner are
    // stored by id alone. Both forms have to come from the same entry, or the record would name
    // one institution and point to another.
    hist.FieldByName(u"hv_docs_hist_type_id")->SetAsInteger(ids.Type);
    hist.FieldByName(u"hv_docs_hist_inst_id")->SetAsInteger(ids.Institution);
    hist.FieldByName(u"hv_docs_hist_owner_id")->SetAsInteger(ids.Owner);
    hist.FieldByName(u"hv_docs_hist_catg_id")->SetAsInteger(ids.Category);
    hist.FieldByName(u"hv_docs_hist_docdate")->SetAsDateTime(s.DocDate);
    hist.FieldByName(u"hv_docs_hist_alert_date")->SetAsDateTime(s.AlertDate);
    hist.FieldByName(u"hv_docs_hist_alertyesno")->SetAsBoolean(s.Alert);
    hist.FieldByName(u"hv_docs_hist_login_auto")->SetAsBoolean(false);
    hist.FieldByName(u"hv_docs_hist_register_datetime")->SetAsDateTime(now);
    hist.Post();
    // The id is not set by this code and is read only after Post, when the row has been stored.
    // The calendar row below needs it for its link, so the alert cannot be written earlier.
    saved.Id = hist.FieldByName(u"hv_docs_hist_id")->AsInteger();
    WriteInstitution(dm, ids.Institution, s, ids.Country);
    // A password entry never gets here with an alert, because Stored has cleared it.
    if (s.Alert)
      AppendNumberedCalendarRow(Opened(calendar.tbhv_plan_hist), Opened(calendar.tbhv_plan_reference),
                                DocumentAlertRow(AlertOf(s, ids.Owner, saved.Id, now), s.DocDate));
  });
  return saved;
}

std::u16string DocsSaveModify(Tdm9300& dm, Tdm9600& calendar, int32_t id, const TDocsEntry& entry,
                              platform::TDateTime now) {
  TDocsEntry s = Stored(entry);
  std::u16string reference;
  InTransaction(dm, &calendar, [&] {
    dve::TDVETable& hist = Opened(dm.tbhv_docs_hist);
    // The table is refreshed first so that Locate searches the stored rows, not those read when
    // the table was opened. A record deleted elsewhere in the meantime then ends in the exception
    // below.
    hist.Refresh();
    if (!hist.Locate(u"hv_docs_hist_id", platform::Variant(id), 0))
      throw platform::EDatabaseError(u"The record to save is no longer stored");
    // The update statement below is given no reference, so the text read here is still the
    // record's own when it is returned.
    reference = hist.FieldByName(u"hv_docs_hist_reference")->AsWideString();
    // The stored mode rules, whatever the form was opened in.
    const std::u16string mode = hist.FieldByName(u"hv_docs_hist_docspass_info")->AsWideString();
    // Starts again from entry, not from s, since Stored has already replaced values for the wrong
    // mode. If the form says "Q" with institution "Bank" and the alert on, s holds the password
    // institution and no alert; for a record stored as "D" this second pass brings "Bank" and the
    // alert back.
    if (s.Mode != mode) {
      TDocsEntry asStored = entry;
      asStored.Mode = mode;
      s = Stored(asStored);
    }
    // Comes after the mode is settled, because the mode decides which category, type and
    // institution rows are found or made.
    const TDocsLookUps ids = LookUps(dm, s);
    dve::TDVEQuery& q = *dm.quhv_docs_hist_update;
    q.Close();
    const std::pair<const char16_t*, const std::u16string*> texts[] = {
        {u"instname", &s.Institution},
        {u"docdesc", &s.Desc},
        {u"info", &s.Info},
        {u"docfile", &s.DocFile},
        {u"doctype", &s.DocType},
        {u"docref", &s.DocRef},
        {u"loginname", &s.LoginName},
        {u"loginpassword", &s.LoginCode},
        {u"passwebs", &s.PassWebsite},
    };
    for (const auto& [param, value] : texts) q.ParamByName(param)->SetAsString(*value);
    q.ParamByName(u"catgid")->SetAsInteger(ids.Category);
    q.ParamByName(u"ownerid")->SetAsInteger(ids.Owner);
    q.ParamByName(u"doctypeid")->SetAsInteger(ids.Type);
    q.ParamByName(u"instid")->SetAsInteger(ids.Institution);
    q.ParamByName(u"docdate")->SetAsDateTime(s.DocDate);
    q.ParamByName(u"alertdate")->SetAsDateTime(s.AlertDate);
    q.ParamByName(u"alertyesno")->SetAsBoolean(s.Alert);
    q.ParamByName(u"mynow")->SetAsDateTime(now);
    q.ParamByName(u"loginauto")->SetAsBoolean(false);
    q.ParamByName(u"ActualRecord")->SetAsInteger(id);
    q.ExecSQL();
    q.Close();
    // The record was changed by the statement, so the table located above still holds the old
    // values until it is read again.
    Reread(dm.tbhv_docs_hist);
    WriteInstitution(dm, ids.Institution, s, ids.Country);
    // Leaves only the work function: the transaction still ends normally, and the calendar is not
    // touched for a password entry.
    if (IsPassword(s)) return;
    dve::TDVETable& plan = Opened(calendar.tbhv_plan_hist);
    plan.Refresh();
    // The result steers the four cases below: alert on with a row changes it, alert on without one
    // makes it, alert off with a row deletes, and alert off without one does nothing.
    // EditCalendarRow is given no id and works on the row this search leaves current, so nothing
    // may move the table in between.
    const bool linked = FindLinkedCalendarRow(plan, u"hv_plan_hist_link_docs_id", id);
    const TCalendarRow row = DocumentAlertRow(AlertOf(s, ids.Owner, id, now), s.DocDate);
    if (s.Alert && linked)
      EditCalendarRow(plan, CalendarRowChanges(row));
    else if (s.Alert)
      AppendNumberedCalendarRow(plan, Opened(calendar.tbhv_plan_reference), row);
    else if (linked)
      DeleteAlertRows(calendar, id);
  });
  return reference;
}

// Both the id and the mode have to match, so asking for a password entry's id in document mode
// gives none. DocsToPass relies on this to turn down records that are already password entries.
std::optional<TDocsRecord> DocsLoad(Tdm9300& dm, int32_t id, const std::u16string& mode) {
  dve::TDVEQuery& q = *dm.quhv_docs_hist_full;
  q.Close();
  q.ParamByName(u"ActualRecord")->SetAsInteger(id);
  q.ParamByName(u"docspass")->SetAsString(mode);
  q.Open();
  // Closes the query on every way out, including the empty result and an exception from a missing
  // field. All values are copied into the record before that.
  platform::TScopeExit close([&] { q.Close(); });
  if (q.IsEmpty()) return std::nullopt;
  const auto text = [&](const char16_t* field) { return q.FieldByName(field)->AsWideString(); };
  TDocsRecord r;
  r.Id = q.FieldByName(u"ID")->AsInteger();
  r.Reference = text(u"Reference");
  r.Registered = q.FieldByName(u"Registered")->AsDateTime();
  TDocsEntry& e = r.Entry;
  e.Mode = mode;
  e.Desc = text(u"docdesc");
  e.DocType = text(u"doctype");
  e.Category = text(u"catgdesc");
  e.Institution = text(u"instname");
  e.Owner = text(u"ownerdesc");
  e.Country = text(u"coundesc");
  e.Info = text(u"info");
  e.DocRef = text(u"docref");
  e.LoginName = text(u"loginname");
  e.LoginCode = text(u"loginpassword");
  e.PassWebsite = text(u"passwebs");
  e.Address1 = text(u"instadd1");
  e.Address2 = text(u"instadd2");
  e.Zip = text(u"instzipc");
  e.City = text(u"instcity");
  e.State = text(u"inststate");
  e.Phone = text(u"instteln");
  e.Fax = text(u"instfax");
  e.Email = text(u"instmail");
  e.Website = text(u"instwebs");
  e.Contact = text(u"instcontact");
  e.DocFile = text(u"MyDocFile");
  e.Alert = q.FieldByName(u"alertyesno")->AsBoolean();
  e.AlertDate = q.FieldByName(u"alertdate")->AsDateTime();
  e.DocDate = q.FieldByName(u"docdate")->AsDateTime();
  return r;
}

std::optional<TInstitutionAddress> DocsInstitutionAddress(Tdm9300& dm, const std::u16string& name) {
  // The typed name is brought into stored form first, so " Bank " finds "Bank" and an empty name
  // looks for the row "-".
  const std::u16string wanted = StoredText(name);
  dve::TDVETable& inst = Opened(dm.tbhv_docs_inst);
  inst.Refresh();
  // The rows are compared one by one so that the match is exact in every character. The search
  // moves the shared table, which stays on the row found, or at its end when there is none.
  for (inst.First(); !inst.Eof(); inst.Next()) {
    if (inst.FieldByName(u"hv_docs_inst_desc")->AsWideString() != wanted) continue;
    const auto text = [&](const char16_t* field) { return inst.FieldByName(field)->AsWideString(); };
    TInstitutionAddress a{.Address1 = text(u"hv_docs_inst_address1"),
                          .Address2 = text(u"hv_docs_inst_address2"),
                          .Zip = text(u"hv_docs_inst_zipcode"),
                          .City = text(u"hv_docs_inst_city"),
                          .State = text(u"hv_docs_inst_state"),
                          .Phone = text(u"hv_docs_inst_telnumb"),
                          .Fax = text(u"hv_docs_inst_faxnumb"),
                          .Email = text(u"hv_docs_inst_email"),
                          .Website = text(u"hv_docs_inst_website"),
                          .Contact = text(u"hv_docs_inst_contact")};
    // Stays "-" when the country table is not available or the stored country id has no row, so a
    // lost country does not hide the rest of the address.
    a.Country = u"-";
    if (dm9000 && dm9000->tbhv_syst_coun) {
      dve::TDVETable& countries = Opened(dm9000->tbhv_syst_coun);
      const platform::Variant id(inst.FieldByName(u"hv_docs_inst_coun_id")->AsInteger());
      if (countries.Locate(u"hv_syst_coun_id", id, 0))
        a.Country = countries.FieldByName(u"hv_syst_coun_desc")->AsWideString();
    }
    return a;
  }
  return std::nullopt;
}

bool DocsToPass(Tdm9300& dm, Tdm9600& calendar, int32_t id) {
  // Read before the transaction and before anything changes: the category, type and web site texts
  // used below belong to the document as it was.
  const std::optional<TDocsRecord> record = DocsLoad(dm, id, kDocumentMode);
  if (!record) return false;
  const TDocsEntry& d = record->Entry;
  InTransaction(dm, &calendar, [&] {
    const int32_t category = LookUpOrMake(Opened(dm.tbhv_docs_catg), kCategoryColumns, d.Category, kPasswordMode);
    const int32_t type = LookUpOrMake(Opened(dm.tbhv_docs_type), kTypeColumns, d.DocType, kPasswordMode);
    const int32_t country = LookUpOrMake(Opened(dm9000->tbhv_syst_coun), kCountryColumns, u"-");
    const int32_t institution =
        LookUpOrMake(Opened(dm.tbhv_docs_inst), kInstitutionColumns, kPasswordInstitution, kPasswordMode);
    // An entry with nothing filled in comes out of Stored with "-" in every address field, which
    // clears the address of the shared password institution whatever it held before.
    TDocsEntry none;
    WriteInstitution(dm, institution, Stored(none), country);
    const std::u16string reference = DocsReference(Opened(dm.tbhv_docs_reference), d.DocType, kPasswordMode);
    DeleteAlertRows(calendar, id);
    dve::TDVETable& hist = Opened(dm.tbhv_docs_hist);
    // Read and located only now, after the look-ups and the alert delete. If the record has gone,
    // the exception undoes those steps too, with the number just drawn.
    hist.Refresh();
    if (!hist.Locate(u"hv_docs_hist_id", platform::Variant(id), 0))
      throw platform::EDatabaseError(u"The document to turn is no longer stored");
    hist.Edit();
    hist.FieldByName(u"hv_docs_hist_docspass_info")->SetAsString(kPasswordMode);
    hist.FieldByName(u"hv_docs_hist_reference")->SetAsString(reference);
    hist.FieldByName(u"hv_docs_hist_catg_id")->SetAsInteger(category);
    hist.FieldByName(u"hv_docs_hist_type_id")->SetAsInteger(type);
    hist.FieldByName(u"hv_docs_hist_inst_id")->SetAsInteger(institution);
    // Taken from the document's old institution as loaded at the start. Once the record points to
    // the password institution, that address row holds "-" and the site could no longer be reached
    // through it.
    hist.FieldByName(u"hv_docs_hist_pass_website")->SetAsString(StoredText(d.Website));
    hist.FieldByName(u"hv_docs_hist_docref")->SetAsString(u"-");
    hist.FieldByName(u"hv_docs_hist_alertyesno")->SetAsBoolean(false);
    hist.Post();
  });
  return true;
}

std::u16string DocsDelete(Tdm9300& dm, Tdm9600& calendar, int32_t id) {
  dve::TDVETable& hist = Opened(dm.tbhv_docs_hist);
  hist.Refresh();
  if (!hist.Locate(u"hv_docs_hist_id", platform::Variant(id), 0)) return {};
  // Reference and mode are read while the row still exists; after the delete, neither the return
  // value nor the choice about calendar rows could be worked out.
  const std::u16string reference = hist.FieldByName(u"hv_docs_hist_reference")->AsWideString();
  const bool document = hist.FieldByName(u"hv_docs_hist_docspass_info")->AsWideString() != kPasswordMode;
  InTransaction(dm, &calendar, [&] {
    dve::TDVEQuery& q = *dm.quhv_docs_hist_delete;
    q.Close();
    q.ParamByName(u"ActualRecord")->SetAsInteger(id);
    q.ExecSQL();
    q.Close();
    if (document) DeleteAlertRows(calendar, id);
  });
  // Read again after the transaction has ended, so the table drops the deleted row. On failure the
  // exception skips this line and InTransaction's own reread applies.
  Reread(dm.tbhv_docs_hist);
  return reference;
}

void RerunDocsList(TMainWindowServices& w, Tdm9300& dm, const char16_t* keyField, const platform::Variant& key) {
  if (w.proc_docs_data_exec_query) w.proc_docs_data_exec_query(&w);
  dve::TDVEQuery& list = *dm.quhv_docs_data_recs;
  // The result of Locate is not used: a record that the current layout or filter leaves out of the
  // list is no error. A null keyField asks for no search at all.
  if (keyField && list.Active() && !list.IsEmpty()) list.Locate(keyField, key, 0);
}

// Tables that are closed stay closed. A null calendar leaves out its two tables, and the system's
// tables are read only while their module exists.
void DocsRereadTables(Tdm9300& dm, Tdm9600* calendar) {
  for (dve::TDVETable* t :
       {dm.tbhv_docs_hist, dm.tbhv_docs_catg, dm.tbhv_docs_type, dm.tbhv_docs_inst, dm.tbhv_docs_reference})
    Reread(t);
  if (calendar) {
    Reread(calendar->tbhv_plan_hist);
    Reread(calendar->tbhv_plan_reference);
  }
  if (dm9000) {
    Reread(dm9000->tbhv_syst_owner);
    Reread(dm9000->tbhv_syst_coun);
  }
}

}  // namespace dovra
