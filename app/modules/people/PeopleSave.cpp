/*
 * Stores, rewrites and deletes a person across the people, calendar and system tables, with each
 * save or delete run through PeopleInTransaction. A save turns the look-up texts into ids, trims
 * the other texts, posts the person's row, and only then attaches sub-list rows and writes
 * birthdays, because both need the person's id. The tables belong to the data modules and are
 * shared cursors: the helpers open, refresh and move them, so no step may count on a position that
 * an earlier helper left. Queries delete rows behind the open tables, which is why rereads follow
 * them. A photo is stored as the last step inside the transaction and removed only after it.
 */
#include "app/modules/people/PeopleSave.h"

#include <vector>

#include "app/modules/people/PeopleAnniversary.h"
#include "app/system/LookUpRows.h"
#include "app/system/MainWindowServices.h"
#include "app/system/ReferenceCounter.h"
#include "app/system/hv9000.h"
#include "engine/components/DVEDatabase.h"
#include "platform/db/DBError.h"
#include "platform/rtl/ScopeGuard.h"

namespace dovra {

namespace {

constexpr TCounterColumns kPeopleCounterColumns{.Letter = u"hv_peop_reference_char",
                                                .Number = u"hv_peop_reference_numb"};
constexpr TLookUpColumns kCategoryColumns{.Desc = u"hv_peop_catg_desc", .Id = u"hv_peop_catg_id"};
constexpr TLookUpColumns kPhoneColumns{.Desc = u"hv_peop_phone_desc", .Id = u"hv_peop_phone_id"};

// Opens the table on first use and hands back the shared cursor wherever it stands, so callers
// refresh, locate or start from First themselves.
dve::TDVETable& Opened(dve::TDVETable* t) {
  if (!t) throw platform::EComponentError(u"A table of the people is not available");
  if (!t->Active()) t->Open();
  return *t;
}

// Skips null and closed tables instead of raising, since it also runs while a rollback is being
// handled, where a second error would be in the way.
void Reread(dve::TDVETable* t) {
  if (!t || !t->Active()) return;
  // A row left half written by the failing step is dropped, not posted later.
  if (t->State() == platform::dsInsert || t->State() == platform::dsEdit) t->Cancel();
  t->Refresh();
}

// The entry's texts as stored.
TPersonEntry Stored(const TPersonEntry& e) {
  TPersonEntry s = e;
  // The pointers lead into the copy, so the caller's entry keeps its texts as typed. The look-up
  // texts are not in the list: they are stored as ids, which PersonLookUps finds from the
  // untrimmed entry.
  for (std::u16string* text : {&s.Last, &s.First, &s.Partner, &s.Address1, &s.Address2, &s.Zip, &s.City, &s.State,
                               &s.Phone1, &s.Phone2, &s.Email, &s.Website, &s.Info})
    *text = StoredText(*text);
  return s;
}

// Expects the row already in Append or Edit and leaves the Post to the caller. The reference and
// the photo flag are also the caller's: a new save sets the reference, a modify must leave it
// alone.
void WritePersonFields(dve::TDVETable& hist, const TPersonEntry& s, const TPersonLookUps& ids,
                       platform::TDateTime now) {
  const std::pair<const char16_t*, const std::u16string*> texts[] = {
      {u"hv_peop_hist_last", &s.Last},         {u"hv_peop_hist_first1", &s.First},
      {u"hv_peop_hist_first2", &s.Partner},    {u"hv_peop_hist_address1", &s.Address1},
      {u"hv_peop_hist_address2", &s.Address2}, {u"hv_peop_hist_zipcode", &s.Zip},
      {u"hv_peop_hist_city", &s.City},         {u"hv_peop_hist_state", &s.State},
      {u"hv_peop_hist_phone1_num", &s.Phone1}, {u"hv_peop_hist_phone2_num", &s.Phone2},
      {u"hv_peop_hist_email", &s.Email},       {u"hv_peop_hist_website", &s.Website},
      {u"hv_peop_hist_info", &s.Info},
  };
  for (const auto& [field, value] : texts) hist.FieldByName(field)->SetAsString(*value);
  hist.FieldByName(u"hv_peop_hist_birthdate1")->SetAsDateTime(s.Born);
  hist.FieldByName(u"hv_peop_hist_birthdate2")->SetAsDateTime(s.PartnerBorn);
  hist.FieldByName(u"hv_peop_hist_coun_id")->SetAsInteger(ids.Country);
  hist.FieldByName(u"hv_peop_hist_owner_id")->SetAsInteger(ids.Owner);
  hist.FieldByName(u"hv_peop_hist_catg_id")->SetAsInteger(ids.Category);
  hist.FieldByName(u"hv_peop_hist_phone1_id")->SetAsInteger(ids.Phone1);
  hist.FieldByName(u"hv_peop_hist_phone2_id")->SetAsInteger(ids.Phone2);
  // A modify passes through here too, so the field holds the moment of the latest save.
  hist.FieldByName(u"hv_peop_hist_register_datetime")->SetAsDateTime(now);
  hist.FieldByName(u"hv_peop_hist_inputtype")->SetAsString(u"Manual");
}

// One sub-list's table and fields; a type for "E" and "W", which are
// numbered apart in one table.
struct TSubList {
  dve::TDVETable* Table;
  const char16_t* Person;
  const char16_t* Status;
  const char16_t* Number;
  const char16_t* TypeField = nullptr;
  const char16_t* Type = nullptr;
};

// A list without a type field takes every row of its table. The comparison is of the text, not of
// pointers, because the left side is a string object.
bool OfType(dve::TDVETable& t, const TSubList& list) {
  return !list.TypeField || t.FieldByName(list.TypeField)->AsWideString() == list.Type;
}

// Every pending row of the list becomes the person's, numbered on from 1
// in table order; each is handed to the step after its post.
void AttachPending(const TSubList& list, int32_t person, const std::function<void(dve::TDVETable&)>& posted = {}) {
  dve::TDVETable& t = Opened(list.Table);
  t.Refresh();
  // Counts only the rows taken, whatever number they held before. With pending rows W, E, E in
  // table order, the "E" pass numbers its two 1 and 2, and the "W" pass starts again and gives its
  // row 1.
  int32_t number = 0;
  for (t.First(); !t.Eof(); t.Next()) {
    if (t.FieldByName(list.Status)->AsBoolean() || !OfType(t, list)) continue;
    t.Edit();
    // Status, person and number go in with one post, so no row is ever marked as stored without
    // its person.
    t.FieldByName(list.Status)->SetAsBoolean(true);
    t.FieldByName(list.Person)->SetAsInteger(person);
    t.FieldByName(list.Number)->SetAsInteger(++number);
    t.Post();
    // Called with the cursor still on the posted row, so the step can read its fields. It must not
    // move this table, or the Next of the loop would go on from the wrong place.
    if (posted) posted(t);
  }
}

// The person's stored rows of the list go (the editor's pending rows
// replace them).
void DeleteStored(const TSubList& list, int32_t person) {
  dve::TDVETable& t = Opened(list.Table);
  t.Refresh();
  // Delete leaves the cursor on the following row, so only the other branch calls Next; advancing
  // after a delete as well would skip a row.
  for (t.First(); !t.Eof();) {
    // The status test spares the pending rows, which a modify attaches right after this.
    if (t.FieldByName(list.Status)->AsBoolean() && t.FieldByName(list.Person)->AsInteger() == person && OfType(t, list))
      t.Delete();
    else
      t.Next();
  }
}

// The order is a contract: PeopleSaveNew takes entry 0 as the children, and PeopleSaveModify pairs
// its four flags with the entries by index. A list added or moved here needs both changed.
std::vector<TSubList> SubLists(Tdm9200& dm) {
  return {{.Table = dm.tbhv_peop_child,
           .Person = u"hv_peop_child_hist_id",
           .Status = u"hv_peop_child_status",
           .Number = u"hv_peop_child_num"},
          {.Table = dm.tbhv_peop_social,
           .Person = u"hv_peop_social_hist_id",
           .Status = u"hv_peop_social_status",
           .Number = u"hv_peop_social_num"},
          {.Table = dm.tbhv_peop_wema,
           .Person = u"hv_peop_wema_hist_id",
           .Status = u"hv_peop_wema_status",
           .Number = u"hv_peop_wema_num",
           .TypeField = u"hv_peop_wema_type",
           .Type = u"E"},
          {.Table = dm.tbhv_peop_wema,
           .Person = u"hv_peop_wema_hist_id",
           .Status = u"hv_peop_wema_status",
           .Number = u"hv_peop_wema_num",
           .TypeField = u"hv_peop_wema_type",
           .Type = u"W"}};
}

// Takes the stored form of the entry, so the birthdays carry the same trimmed names as the
// person's row.
TPersonBirthdays Birthdays(int32_t id, const TPersonEntry& s, const TPersonLookUps& ids, const TSaveMoment& at) {
  return {.PersonId = id,
          .OwnerId = ids.Owner,
          .First = s.First,
          .Partner = s.Partner,
          .Last = s.Last,
          .Born = s.Born,
          .PartnerBorn = s.PartnerBorn,
          .Saved = at.Now,
          .LeadDays = at.LeadDays};
}

void WriteChild(const TBirthdayTables& to, const TPersonBirthdays& p, dve::TDVETable& child) {
  WriteChildBirthday(to, p, child.FieldByName(u"hv_peop_child_name")->AsWideString(),
                     child.FieldByName(u"hv_peop_child_birthdate")->AsDateTime());
}

}  // namespace

std::u16string PersonReference(dve::TDVETable& counters, const std::u16string& vps_last) {
  if (!counters.Active()) counters.Open();
  return NextReference(counters, kPeopleCounterColumns, vps_last);
}

std::u16string PersonPhotoName(const std::u16string& reference) {
  std::u16string name = u"peop_" + reference + u".jpg";
  // Only the letters A to Z are lowered and any other character stays: reference "B12" gives
  // "peop_b12.jpg". Saving, removing and looking for a picture must all go through this name to
  // meet the same one.
  for (char16_t& c : name)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return name;
}

// Makes missing rows and changes the owner, so it belongs inside the save's transaction; run
// outside, its rows would stay after a failed save.
TPersonLookUps PersonLookUps(Tdm9200& dm, const TPersonEntry& e) {
  if (!dm9000) throw platform::EComponentError(u"The system's data module is not available");
  TPersonLookUps ids;
  ids.Category = LookUpOrMake(Opened(dm.tbhv_peop_catg), kCategoryColumns, e.Category);
  ids.Phone1 = LookUpOrMake(Opened(dm.tbhv_peop_phone), kPhoneColumns, e.Phone1Type);
  // Looked up after the first type, so one new text in both edits is made once and found the
  // second time.
  ids.Phone2 = LookUpOrMake(Opened(dm.tbhv_peop_phone), kPhoneColumns, e.Phone2Type);
  ids.Country = LookUpOrMake(Opened(dm9000->tbhv_syst_coun), kCountryColumns, e.Country);
  dve::TDVETable& owners = Opened(dm9000->tbhv_syst_owner);
  ids.Owner = LookUpOrMake(owners, kOwnerColumns, e.Owner);
  // The flag sits on the owner's row, not the person's, so saving one person changes it for
  // everybody of that owner.
  if (owners.Locate(u"hv_syst_owner_id", platform::Variant(ids.Owner), 0)) {
    owners.Edit();
    owners.FieldByName(u"hv_syst_owner_anniyn")->SetAsBoolean(e.OwnerAnniversaries);
    owners.Post();
  }
  return ids;
}

TSavedPerson PeopleSaveNew(Tdm9200& dm, Tdm9600& calendar, const TPersonEntry& entry, const TPersonPhoto& photo,
                           const TSaveMoment& at) {
  TSavedPerson saved;
  PeopleInTransaction(dm, &calendar, [&] {
    const TPersonLookUps ids = PersonLookUps(dm, entry);
    const TPersonEntry s = Stored(entry);
    // Uses the trimmed last name, so an empty one reaches the counter as "-".
    saved.Reference = PersonReference(Opened(dm.tbhv_peop_reference), s.Last);
    dve::TDVETable& hist = Opened(dm.tbhv_peop_hist);
    hist.Append();
    hist.FieldByName(u"hv_peop_hist_reference")->SetAsString(saved.Reference);
    WritePersonFields(hist, s, ids, at.Now);
    hist.FieldByName(u"hv_peop_hist_image_yn")->SetAsBoolean(photo.On);
    hist.Post();
    // The id is never set here; it is read back from the posted row, and before any other step
    // moves the cursor.
    saved.Id = hist.FieldByName(u"hv_peop_hist_id")->AsInteger();

    const TBirthdayTables to = BirthdayTables(dm, calendar);
    const TPersonBirthdays p = Birthdays(saved.Id, s, ids, at);
    const std::vector<TSubList> lists = SubLists(dm);
    // The children are handled apart because theirs are the only sub-list rows with a birthday to
    // write.
    AttachPending(lists[0], saved.Id, [&](dve::TDVETable& child) { WriteChild(to, p, child); });
    for (size_t i = 1; i < lists.size(); ++i) AttachPending(lists[i], saved.Id);
    WriteMainBirthdays(to, p);
    // Last, so that a picture that cannot go in undoes the rows.
    if (photo.On && photo.Store) photo.Store(PersonPhotoName(saved.Reference));
  });
  return saved;
}

void PeopleSaveModify(Tdm9200& dm, Tdm9600& calendar, int32_t id, const TPersonEntry& entry,
                      const TSubListsSaved& saved, const TPersonPhoto& photo, const TSaveMoment& at) {
  // Kept outside the work because the photo's removal after the transaction still needs it.
  std::u16string reference;
  PeopleInTransaction(dm, &calendar, [&] {
    const TPersonLookUps ids = PersonLookUps(dm, entry);
    const TPersonEntry s = Stored(entry);
    dve::TDVETable& hist = Opened(dm.tbhv_peop_hist);
    hist.Refresh();
    // Raising here also undoes the look-up rows and the owner's flag written just above.
    if (!hist.Locate(u"hv_peop_hist_id", platform::Variant(id), 0))
      throw platform::EDatabaseError(u"The person to save is no longer stored");
    reference = hist.FieldByName(u"hv_peop_hist_reference")->AsWideString();
    hist.Edit();
    WritePersonFields(hist, s, ids, at.Now);
    hist.FieldByName(u"hv_peop_hist_image_yn")->SetAsBoolean(photo.On);
    hist.Post();

    // The old anniversaries and calendar rows go before new ones are written, so a changed or
    // cleared date leaves no stale row behind.
    dve::TDVEQuery& anni = *dm.quhv_peop_anni_delete;
    anni.ParamByName(u"ActualRecord")->SetAsInteger(id);
    anni.ExecSQL();
    dve::TDVEQuery& plan = *calendar.quhv_plan_hist_delete_P;
    plan.ParamByName(u"param")->SetAsInteger(id);
    plan.ExecSQL();
    // The two queries deleted rows behind these open tables, so both are read again before
    // birthdays are added through them.
    Reread(dm.tbhv_peop_anni);
    Reread(calendar.tbhv_plan_hist);

    const std::vector<TSubList> lists = SubLists(dm);
    // Same order as SubLists. A flagged list with no pending rows ends up empty, since its stored
    // rows are deleted and nothing takes their place; an unflagged list keeps its stored rows.
    const bool replaced[] = {saved.Children, saved.Social, saved.Email, saved.Web};
    for (size_t i = 0; i < lists.size(); ++i) {
      if (!replaced[i]) continue;
      DeleteStored(lists[i], id);
      AttachPending(lists[i], id);
    }
    // Every child of the person has its birthday written anew, in table
    // order, before the person's and the partner's.
    const TBirthdayTables to = BirthdayTables(dm, calendar);
    const TPersonBirthdays p = Birthdays(id, s, ids, at);
    // Goes through all stored children, not just newly attached ones, because the deletion above
    // took the birthdays of unchanged children as well.
    dve::TDVETable& children = Opened(dm.tbhv_peop_child);
    children.Refresh();
    // Names and dates are copied first, so the walk over the table is finished before any birthday
    // is written.
    std::vector<std::pair<std::u16string, platform::TDateTime>> born;
    for (children.First(); !children.Eof(); children.Next())
      if (children.FieldByName(u"hv_peop_child_status")->AsBoolean() &&
          children.FieldByName(u"hv_peop_child_hist_id")->AsInteger() == id)
        born.emplace_back(children.FieldByName(u"hv_peop_child_name")->AsWideString(),
                          children.FieldByName(u"hv_peop_child_birthdate")->AsDateTime());
    for (const auto& [name, date] : born) WriteChildBirthday(to, p, name, date);
    WriteMainBirthdays(to, p);
    // The reference is kept by a modify, so an unchanged photo already lies under the right name
    // and is not stored again.
    if (photo.On && photo.Changed && photo.Store) photo.Store(PersonPhotoName(reference));
  });
  // Only once the rows are stored: a failed save keeps the picture.
  if (!photo.On && photo.Remove) photo.Remove(PersonPhotoName(reference));
}

std::u16string PeopleDelete(Tdm9200& dm, Tdm9600& calendar, int32_t id,
                            const std::function<void(const std::u16string& name)>& removePhoto) {
  dve::TDVETable& hist = Opened(dm.tbhv_peop_hist);
  hist.Refresh();
  if (!hist.Locate(u"hv_peop_hist_id", platform::Variant(id), 0)) return {};
  // Read before the rows go, as the photo's name is built from it and it is also the result.
  const std::u16string reference = hist.FieldByName(u"hv_peop_hist_reference")->AsWideString();
  // The query objects are shared and one runs twice with different types, so each run closes the
  // query before setting its parameters. The type is set only where the query has one.
  const auto run = [id](dve::TDVEQuery* q, const char16_t* param, const char16_t* type = nullptr) {
    q->Close();
    q->ParamByName(param)->SetAsInteger(id);
    if (type) q->ParamByName(u"type")->SetAsString(type);
    q->ExecSQL();
    q->Close();
  };
  PeopleInTransaction(dm, &calendar, [&] {
    run(dm.quhv_peop_hist_delete, u"ActualRecord");
    run(dm.quhv_peop_child_delete_id, u"ActualRecord");
    run(dm.quhv_peop_wema_delete_id, u"ActualRecord", u"E");
    run(dm.quhv_peop_wema_delete_id, u"ActualRecord", u"W");
    run(dm.quhv_peop_social_delete_id, u"ActualRecord");
    run(dm.quhv_peop_anni_delete, u"ActualRecord");
    run(calendar.quhv_plan_hist_delete_P, u"param");
  });
  // The rows were deleted by queries, so the open tables would still show them without this.
  PeopleRereadTables(dm, &calendar);
  if (removePhoto) removePhoto(PersonPhotoName(reference));
  return reference;
}

void RerunPeopleLists(TMainWindowServices& w, Tdm9200& dm, const TSavedPerson& saved, TListPlace place,
                      bool anniversariesToo) {
  if (w.proc_peop_data_exec_query) w.proc_peop_data_exec_query(&w);
  dve::TDVEQuery& list = *dm.quhv_peop_data_recs;
  // A closed or empty list is left alone. The result of Locate is ignored: a person the list does
  // not contain is no error.
  if (list.Active() && !list.IsEmpty()) {
    if (place == TListPlace::ByReference)
      list.Locate(u"Reference", platform::Variant(saved.Reference), 0);
    else
      list.Locate(u"ID", platform::Variant(saved.Id), 0);
  }
  if (anniversariesToo && w.proc_peop_anni_exec_query) w.proc_peop_anni_exec_query(&w);
}

void DeletePendingRows(Tdm9200& dm) {
  PeopleInTransaction(dm, dm9600, [&] {
    dm.quhv_peop_child_delete->ExecSQL();
    dm.quhv_peop_social_delete->ExecSQL();
    // One query serves both address types and is run once for each letter.
    for (const char16_t* type : {u"E", u"W"}) {
      dm.quhv_peop_wema_delete->ParamByName(u"type")->SetAsString(type);
      dm.quhv_peop_wema_delete->ExecSQL();
    }
  });
  for (dve::TDVETable* t : {dm.tbhv_peop_child, dm.tbhv_peop_social, dm.tbhv_peop_wema}) Reread(t);
}

// A missing calendar or system module is passed over, so this can run from the rollback whatever
// is loaded.
void PeopleRereadTables(Tdm9200& dm, Tdm9600* calendar) {
  for (dve::TDVETable* t : {dm.tbhv_peop_hist, dm.tbhv_peop_anni, dm.tbhv_peop_catg, dm.tbhv_peop_phone,
                            dm.tbhv_peop_reference, dm.tbhv_peop_child, dm.tbhv_peop_social, dm.tbhv_peop_wema})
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

void PeopleInTransaction(Tdm9200& dm, Tdm9600* calendar, const std::function<void()>& work) {
  if (!dm9000 || !dm9000->DovraDataBase) throw platform::EComponentError(u"The user database is not open");
  dve::TDVEDatabase& db = *dm9000->DovraDataBase;
  // A joined run neither commits nor rolls back. Its error passes to the outer call, which began
  // the transaction and ends it for all the work together.
  if (db.InTransaction()) {
    work();
    return;
  }
  db.StartTransaction();
  {
    // A failing rollback is dropped: the journal puts back what it could not.
    platform::TOnFailure rollback([&] {
      // The rollback comes first, so that the tables are then read in their restored state.
      db.Rollback();
      PeopleRereadTables(dm, calendar);
    });
    work();
  }
  // Reached only when the work returned without raising.
  db.Commit();
}

}  // namespace dovra
