/*
 * Turns a filled-in collection item into database rows, reads it back, and books or deletes it. A
 * save first resolves the typed texts to row ids through LookUps, making rows where none match,
 * then writes the item with those ids and the supplier's web site, and for a new item a first
 * stock movement. The saves, the movement and the delete run inside InTransaction, which rereads
 * the open tables after a rollback. Tables and queries are shared through dm9800 and dm9000, so
 * both must exist before a call, and cursors move as the functions work. Item changes made by SQL
 * bypass the open item table, which is therefore refreshed afterwards.
 */
#include "app/modules/collections/CompEntrySave.h"

#include <utility>

#include "app/modules/collections/hv9800.h"
#include "app/system/LookUpRows.h"
#include "app/system/ReferenceCounter.h"
#include "app/system/Transactions.h"
#include "app/system/hv9000.h"
#include "engine/components/DVEDatabase.h"
#include "engine/components/DVEQuery.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/ScopeGuard.h"

namespace dovra {

namespace {

using platform::Trim;
using platform::Variant;

constexpr TCounterColumns kCompCounters{.Letter = u"hv_comp_reference_char",
                                        .Number = u"hv_comp_reference_numb",
                                        .Mode = u"hv_comp_reference_compwinepost"};

// A look-up table's columns: hv_comp_<name>_desc, _id and _compwinepost.
struct TModuleColumns {
  std::u16string Desc, Id, Mode;
  // The name is the middle part of the columns: "catg" gives hv_comp_catg_desc, hv_comp_catg_id
  // and hv_comp_catg_compwinepost. It must match the table handed over with it, as nothing here
  // compares the two.
  explicit TModuleColumns(const std::u16string& name)
      : Desc(u"hv_comp_" + name + u"_desc"),
        Id(u"hv_comp_" + name + u"_id"),
        Mode(u"hv_comp_" + name + u"_compwinepost") {}
  // Hands out pointers into this object's own strings, so the object has to live as long as they
  // are used; ModuleLookUp keeps it in a local until LookUpOrMake has returned.
  TLookUpColumns Columns() const { return {.Desc = Desc.c_str(), .Id = Id.c_str(), .Mode = Mode.c_str()}; }
};

// Opens the table only when it is closed, so an open one keeps its cursor, and returns the same
// table for use inside an expression. Nobody here closes it again, so later calls find it open.
dve::TDVETable& Opened(dve::TDVETable& t) {
  if (!t.Active()) t.Open();
  return t;
}

// Finds or makes the row of the text within one collection: the mode takes part, so the same text
// in another collection is a different row.
int32_t ModuleLookUp(dve::TDVETable& t, const std::u16string& name, const std::u16string& text,
                     const std::u16string& mode) {
  const TModuleColumns c(name);
  return LookUpOrMake(Opened(t), c.Columns(), text, mode);
}

// Runs one statement on a query of its own, leaving the shared queries of dm9800 alone. The params
// callback comes after the SQL text because it fills the parameters named in that text; without a
// callback the statement runs as it stands.
void Exec(const std::u16string& sql, const std::function<void(dve::TDVEQuery&)>& params = {}) {
  dve::TDVEQuery q(nullptr);
  q.SetDatabaseName("DBBrevane");
  q.SetSQLText(sql);
  if (params) params(q);
  q.ExecSQL();
}

// The address as the supplier's row keeps it: the new form stores "-" for an
// empty line, the modify form the lines as typed.
struct TAddress {
  // State and country are left out because SupplierId takes them straight from the entry for both
  // forms.
  std::u16string Address1, Address2, ZipCode, City;
};

TAddress NewAddress(const TCompEntry& e) {
  return {StoredText(e.Address1), StoredText(e.Address2), StoredText(e.ZipCode), StoredText(e.City)};
}

TAddress TypedAddress(const TCompEntry& e) {
  return {e.Address1, e.Address2, e.ZipCode, e.City};
}

// The supplier of the name in the collection, found or made; its row takes
// the address (so every item of the supplier shows it).
int32_t SupplierId(const TCompEntry& e, const TAddress& a) {
  // This is the same table object ModuleLookUp works on, so a row made there can be located and
  // edited here.
  dve::TDVETable& t = Opened(*dm9800->tbhv_comp_extern);
  const int32_t id = ModuleLookUp(t, u"extern", e.Supplier, e.Mode);
  // Edit changes the current row, so the cursor must stand on the supplier first. When the id is
  // not located, it is still returned and no address is written.
  if (!t.Locate(u"hv_comp_extern_id", Variant(id), {})) return id;
  t.Edit();
  const auto set = [&t](const char16_t* field, const std::u16string& v) { t.FieldByName(field)->SetAsString(v); };
  set(u"hv_comp_extern_address1", a.Address1);
  set(u"hv_comp_extern_address2", a.Address2);
  set(u"hv_comp_extern_zipcode", a.ZipCode);
  set(u"hv_comp_extern_city", a.City);
  set(u"hv_comp_extern_country", e.Country);
  set(u"hv_comp_extern_state", e.State);
  t.Post();
  return id;
}

// The web site is kept as typed (untrimmed), "-" when empty.
void SupplierWeb(int32_t id, const std::u16string& web) {
  // Written by SQL after the item's own row, apart from the address fields SupplierId posts.
  Exec(u"update hv_comp_extern set hv_comp_extern_web = :web where hv_comp_extern_id = :id", [&](dve::TDVEQuery& q) {
    q.ParamByName(u"web")->SetAsString(web.empty() ? u"-" : web);
    q.ParamByName(u"id")->SetAsInteger(id);
  });
}

struct TLookUpIds {
  int32_t Category = 0, Type = 0, Location = 0, Class = 0, Supplier = 0, Owner = 0;
};

// Counts up before telling, so the first step is 1, and counts only when a callback is set. A new
// item's look-ups are 1 to 6, the reference 7, the row 8 and the web site 9; with a picture that
// is 10 and the movement 11, without one the movement is 10. A callback that throws makes the
// surrounding transaction fail at that point.
void Told(const TCompSaveStep& step, int32_t& n) {
  if (step) step(++n);
}

// The look-ups in the new save's order (category, type, location, class,
// supplier, owner) or the modification's (category, type, class, location,
// supplier, owner).
TLookUpIds LookUps(const TCompEntry& e, bool modify, const TAddress& a, const TCompSaveStep& step, int32_t& n) {
  // The counter n belongs to the caller and goes on after the look-ups, so both saves continue
  // with step 7.
  Tdm9800& dm = *dm9800;
  TLookUpIds ids;
  ids.Category = ModuleLookUp(*dm.tbhv_comp_catg, u"catg", e.Category, e.Mode);
  Told(step, n);
  ids.Type = ModuleLookUp(*dm.tbhv_comp_type, u"type", e.Type, e.Mode);
  Told(step, n);
  // Kept as a lambda because it runs at one of two places: as step 3 for a new item, before the
  // class, or as step 4 for a modification, after it.
  const auto location = [&] {
    ids.Location = ModuleLookUp(*dm.tbhv_comp_location, u"location", e.Location, e.Mode);
    Told(step, n);
  };
  if (!modify) location();
  ids.Class = ModuleLookUp(*dm.tbhv_comp_class, u"class", e.Class, e.Mode);
  Told(step, n);
  if (modify) location();
  ids.Supplier = SupplierId(e, a);
  Told(step, n);
  // Owners come from dm9000's table and no collection mode is passed, unlike the other look-ups.
  ids.Owner = LookUpOrMake(Opened(*dm9000->tbhv_syst_owner), kOwnerColumns, e.Owner);
  Told(step, n);
  return ids;
}

// The module's open tables and the owners' read again after a rollback
// under them, a row a failed post left in a buffer dropped.
void RereadCompTables() {
  // Walks whatever dm9800 owns; the cast passes over components that are not tables, and closed
  // tables are left closed, since they read current rows when opened. Cancel goes before Refresh
  // so that no pending edit is left when the rows are read again.
  for (int32_t i = 0; i < dm9800->ComponentCount(); ++i)
    if (auto* t = dynamic_cast<dve::TDVETable*>(dm9800->Components(i)); t && t->Active()) {
      t->Cancel();
      t->Refresh();
    }
  if (dve::TDVETable* t = dm9000->tbhv_syst_owner; t->Active()) {
    t->Cancel();
    t->Refresh();
  }
}

// The reread is handed over as the callback for a rollback, so after a success the tables are not
// reread here and the callers refresh what they need.
template <class F>
void InTransaction(F&& work) {
  RunInTransaction(*dm9000->DovraDataBase, std::forward<F>(work), [] { RereadCompTables(); });
}

// A closed table is left alone; it reads the current rows when it is next opened.
void Refreshed(dve::TDVETable* t) {
  if (t->Active()) t->Refresh();
}

// Adds only the movement row. Keeping the item's number in line with it is the caller's part, in
// the same transaction.
void AppendMovement(int32_t id, const std::u16string& mode, int32_t quantity, platform::TDateTime at) {
  dve::TDVETable& t = Opened(*dm9800->tbhv_comp_move);
  t.Append();
  t.FieldByName(u"hv_comp_move_hist_id")->SetAsInteger(id);
  t.FieldByName(u"hv_comp_move_number")->SetAsInteger(quantity);
  t.FieldByName(u"hv_comp_move_datetime")->SetAsDateTime(at);
  t.FieldByName(u"hv_comp_move_compwinepost")->SetAsString(mode);
  t.Post();
}

// The SQL must have an :id parameter, and the first column of its first row is returned. No row
// gives an empty text, the same result as an empty field.
std::u16string OneText(const std::u16string& sql, int32_t id) {
  dve::TDVEQuery q(nullptr);
  q.SetDatabaseName("DBBrevane");
  q.SetSQLText(sql);
  q.ParamByName(u"id")->SetAsInteger(id);
  q.Open();
  return q.Eof() ? std::u16string() : q.Fields(0)->AsString();
}

}  // namespace

namespace comp {

std::u16string proc_CalcReference(dve::TDVETable& counters, const std::u16string& vps_desc,
                                  const std::u16string& vps_compmode) {
  return NextReference(Opened(counters), kCompCounters, vps_desc, vps_compmode);
}

// Shares the counters of dm9800, so a call uses up a number; CompSaveNew makes it inside its
// transaction, where a rollback takes the advance back.
std::u16string proc_CalcReference(const std::u16string& vps_desc, const std::u16string& vps_compmode) {
  return proc_CalcReference(*dm9800->tbhv_comp_reference, vps_desc, vps_compmode);
}

}  // namespace comp

// " 12 " gives Shown "12" and Value 12. An empty text gives "0", and "-3" or "abc" are shown as
// typed; these three have no Value, so the caller must test it before saving.
TCompNumber CheckCompNumber(const std::u16string& typed) {
  TCompNumber n{.Shown = Trim(typed), .Value = std::nullopt};
  if (n.Shown.empty()) n.Shown = u"0";
  int32_t value = 0;
  if (platform::TryStrToInt(n.Shown, value) && value > 0) n.Value = value;
  return n;
}

// Only blanks are handled: "  " becomes "0" and " 12,5 " becomes "12,5". The text is not checked
// to be a number.
std::u16string StoredValue(const std::u16string& text) {
  const std::u16string t = Trim(text);
  return t.empty() ? u"0" : t;
}

std::optional<TCompRecord> ReadCompRecord(int32_t id) {
  // The query is shared, so it is closed before its parameter is set; the new id takes effect with
  // the next Open.
  dve::TDVEQuery& q = *dm9800->quhv_comp_hist_full;
  q.Close();
  q.ParamByName(u"ActualRecord")->SetAsInteger(id);
  q.Open();
  // Closes the shared query on every way out, the early return and an exception included.
  platform::TScopeExit close([&q] { q.Close(); });
  if (q.Eof()) return std::nullopt;
  const auto s = [&q](const char16_t* name) { return q.FieldByName(name)->AsString(); };
  TCompRecord r{.Id = q.FieldByName(u"ID")->AsInteger(),
                .Registered = q.FieldByName(u"registered")->AsDateTime(),
                .Desc = s(u"compdesc"),
                .Year = s(u"yeardesc"),
                .Color = s(u"mycolor"),
                .Size = s(u"mysize"),
                .Address1 = s(u"address1"),
                .Address2 = s(u"address2"),
                .ZipCode = s(u"zipcode"),
                .City = s(u"city"),
                .State = s(u"state"),
                .Country = s(u"country"),
                .Category = s(u"catgdesc"),
                .Type = s(u"typedesc"),
                .Class = s(u"classdesc"),
                .Owner = s(u"ownerdesc"),
                .Supplier = s(u"suppdesc"),
                .SupplierWeb = s(u"suppweb"),
                .Location = s(u"locationdesc"),
                .Reference = s(u"reference"),
                .LinkedFile = s(u"compfile"),
                .Size2 = s(u"mysize2"),
                .Value1 = s(u"myvalue1"),
                .Value2 = s(u"myvalue2"),
                .Value3 = s(u"myvalue3"),
                .Info = s(u"info"),
                .Mode = {},
                .Number = q.FieldByName(u"numdesc")->AsInteger(),
                .ImageYn = false};
  // The mode and picture flag are read from the item's row by a second query. If that finds no
  // row, the record keeps an empty Mode and a false ImageYn.
  dve::TDVEQuery flags(nullptr);
  flags.SetDatabaseName("DBBrevane");
  flags.SetSQLText(
      u"select hv_comp_hist_image_yn, hv_comp_hist_compwinepost from hv_comp_hist where hv_comp_hist_id = :id");
  flags.ParamByName(u"id")->SetAsInteger(id);
  flags.Open();
  if (!flags.Eof()) {
    r.ImageYn = flags.Fields(0)->AsBoolean();
    r.Mode = flags.Fields(1)->AsString();
  }
  return r;
}

std::optional<TCompSupplier> FindCompSupplier(const std::u16string& name, const std::u16string& mode) {
  dve::TDVETable& t = Opened(*dm9800->tbhv_comp_extern);
  // Scans from the first row and compares whole texts, so case and blanks count. With duplicates
  // the first row in the table's order wins. The shared table's cursor stays on the match, or at
  // the end when there is none.
  for (t.First(); !t.Eof(); t.Next()) {
    if (t.FieldByName(u"hv_comp_extern_desc")->AsString() != name ||
        t.FieldByName(u"hv_comp_extern_compwinepost")->AsString() != mode)
      continue;
    const auto s = [&t](const char16_t* field) { return t.FieldByName(field)->AsString(); };
    return TCompSupplier{.Address1 = s(u"hv_comp_extern_address1"),
                         .Address2 = s(u"hv_comp_extern_address2"),
                         .ZipCode = s(u"hv_comp_extern_zipcode"),
                         .City = s(u"hv_comp_extern_city"),
                         .State = s(u"hv_comp_extern_state"),
                         .Country = s(u"hv_comp_extern_country"),
                         .Web = s(u"hv_comp_extern_web")};
  }
  return std::nullopt;
}

TCompSaved CompSaveNew(TMainWindowServices& w, const TCompEntry& e, int32_t number, const TRecordPicture& picture,
                       const TCompSaveStep& step) {
  TCompSaved saved;
  std::u16string picturePath;
  // Set up outside the transaction, so it acts when an exception leaves the function, after the
  // rollback. The path stays empty until the picture step, so an earlier failure removes nothing.
  platform::TOnFailure dropPicture([&] {
    if (!picturePath.empty()) DeleteRecordPicture(w, picturePath);
  });
  InTransaction([&] {
    int32_t n = 0;
    const TLookUpIds ids = LookUps(e, false, NewAddress(e), step, n);
    // The counter gets the description as it will be stored, "-" for an empty one, so reference
    // and row agree. The reference must be known before the row and the picture's path, which both
    // use it.
    saved.Reference = comp::proc_CalcReference(StoredText(e.Desc), e.Mode);
    Told(step, n);
    dve::TDVETable& t = Opened(*dm9800->tbhv_comp_hist);
    t.Append();
    const auto set = [&t](const char16_t* field, const std::u16string& v) { t.FieldByName(field)->SetAsString(v); };
    const auto id = [&t](const char16_t* field, int32_t v) { t.FieldByName(field)->SetAsInteger(v); };
    set(u"hv_comp_hist_reference", saved.Reference);
    id(u"hv_comp_hist_number", number);
    set(u"hv_comp_hist_desc", StoredText(e.Desc));
    id(u"hv_comp_hist_catg_id", ids.Category);
    id(u"hv_comp_hist_type_id", ids.Type);
    id(u"hv_comp_hist_location_id", ids.Location);
    id(u"hv_comp_hist_class_id", ids.Class);
    id(u"hv_comp_hist_supplier_id", ids.Supplier);
    set(u"hv_comp_hist_year", e.Year);
    id(u"hv_comp_hist_owner_id", ids.Owner);
    t.FieldByName(u"hv_comp_hist_register_datetime")->SetAsDateTime(e.Saved);
    set(u"hv_comp_hist_info", StoredText(e.Info));
    set(u"hv_comp_hist_compfile", Trim(e.LinkedFile));
    set(u"hv_comp_hist_compwinepost", e.Mode);
    set(u"hv_comp_hist_inputtype", u"Manual");
    set(u"hv_comp_hist_size", StoredText(e.Size));
    set(u"hv_comp_hist_size2", StoredText(e.Size2));
    set(u"hv_comp_hist_value1", StoredValue(e.Value1));
    set(u"hv_comp_hist_value2", StoredValue(e.Value2));
    set(u"hv_comp_hist_value3", StoredValue(e.Value3));
    set(u"hv_comp_hist_color", StoredText(e.Color));
    t.FieldByName(u"hv_comp_hist_image_yn")->SetAsBoolean(picture.Present);
    t.Post();
    // The id can be read only after the Post, when the row has been stored; the movement below
    // needs it.
    saved.Id = t.FieldByName(u"hv_comp_hist_id")->AsInteger();
    Told(step, n);
    SupplierWeb(ids.Supplier, e.Web);
    Told(step, n);
    if (picture.Present) {
      // The path is set before the write starts, so a write that fails halfway is cleaned up by
      // dropPicture too.
      picturePath = RecordPicturePath(w.vgs_dir_images, e.Mode, saved.Reference);
      WriteRecordPicture(w, picturePath, picture);
      Told(step, n);
    }
    // The starting stock is booked as the first movement with the item's own time stamp, so the
    // movements add up to the item's number from the start: 12 pieces give a number of 12 and one
    // movement of +12.
    AppendMovement(saved.Id, e.Mode, number, e.Saved);
    Told(step, n);
  });
  return saved;
}

void CompSaveChanges(TMainWindowServices& w, const TCompEntry& e, const TCompOpened& opened,
                     const TRecordPicture& picture, const TCompSaveStep& step) {
  InTransaction([&] {
    int32_t n = 0;
    const TLookUpIds ids = LookUps(e, true, TypedAddress(e), step, n);
    // A shared query that gets its full SQL text here on each save; it is closed before the text
    // is replaced, and the parameters are filled after it.
    dve::TDVEQuery& q = *dm9800->quhv_comp_hist_update;
    q.Close();
    q.SetSQLText(
        u"update hv_comp_hist set hv_comp_hist_desc = :desc, hv_comp_hist_info = :info, hv_comp_hist_compfile = "
        u":compfile, hv_comp_hist_register_datetime = :now, hv_comp_hist_number = :number, hv_comp_hist_catg_id = "
        u":catgid, hv_comp_hist_type_id = :type, hv_comp_hist_location_id = :loc1id, hv_comp_hist_class_id = "
        u":classid, hv_comp_hist_owner_id = :ownerid, hv_comp_hist_supplier_id = :suppid, hv_comp_hist_year = "
        u":yeardesc, hv_comp_hist_inputtype = :myinputtype, hv_comp_hist_size = :mysize, hv_comp_hist_color = "
        u":mycolor, hv_comp_hist_size2 = :mysize2, hv_comp_hist_value1 = :myvalue1, hv_comp_hist_value2 = "
        u":myvalue2, hv_comp_hist_value3 = :myvalue3 where hv_comp_hist_id = :ActualRecord");
    const auto s = [&q](const char16_t* p, const std::u16string& v) { q.ParamByName(p)->SetAsString(v); };
    const auto i = [&q](const char16_t* p, int32_t v) { q.ParamByName(p)->SetAsInteger(v); };
    s(u"desc", StoredText(e.Desc));
    s(u"info", StoredText(e.Info));
    s(u"compfile", Trim(e.LinkedFile));
    q.ParamByName(u"now")->SetAsDateTime(e.Saved);
    // The number comes from the loaded item, not from the entry, and no movement is added: stock
    // is changed through CompSaveMovement.
    i(u"number", opened.Number);
    i(u"catgid", ids.Category);
    i(u"type", ids.Type);
    i(u"loc1id", ids.Location);
    i(u"classid", ids.Class);
    i(u"ownerid", ids.Owner);
    i(u"suppid", ids.Supplier);
    s(u"yeardesc", e.Year);
    s(u"myinputtype", u"Manual");
    s(u"mysize", StoredText(e.Size));
    s(u"mycolor", StoredText(e.Color));
    s(u"mysize2", StoredText(e.Size2));
    s(u"myvalue1", StoredValue(e.Value1));
    s(u"myvalue2", StoredValue(e.Value2));
    s(u"myvalue3", StoredValue(e.Value3));
    i(u"ActualRecord", opened.Id);
    q.ExecSQL();
    Told(step, n);
    SupplierWeb(ids.Supplier, e.Web);
    Told(step, n);
    Exec(u"update hv_comp_hist set hv_comp_hist_image_yn = :imageyn where hv_comp_hist_id = :ActualRecord",
         [&](dve::TDVEQuery& u) {
           u.ParamByName(u"imageyn")->SetAsBoolean(picture.Present);
           u.ParamByName(u"ActualRecord")->SetAsInteger(opened.Id);
         });
    Told(step, n);
    // The container's picture changes last: nothing after it can fail. A
    // new picture replaces the old one in the container, so a write that
    // fails leaves the old one with the rolled-back row.
    const std::u16string path = RecordPicturePath(w.vgs_dir_images, e.Mode, opened.Reference);
    // There are three cases: a present picture marked Rewrite is written, a present one without
    // the mark leaves the stored picture untouched, and an absent one is deleted. The path uses
    // the loaded reference, which a modification does not change.
    if (picture.Present && picture.Rewrite) {
      WriteRecordPicture(w, path, picture);
    } else if (!picture.Present) {
      DeleteRecordPicture(w, path);
    }
  });
  // Comes after the transaction, so an open item table shows the finished update; a failed save
  // leaves by its exception before this.
  Refreshed(dm9800->tbhv_comp_hist);
}

std::u16string CompSaveMovement(int32_t id, const std::u16string& mode, int32_t quantity, platform::TDateTime at,
                                const TCompSaveStep& step) {
  std::u16string reference;
  InTransaction([&] {
    int32_t n = 0;
    // The row and the new number must stay in one transaction, or the history and the item's stock
    // would drift apart.
    AppendMovement(id, mode, quantity, at);
    Told(step, n);
    reference = OneText(u"select hv_comp_hist_reference from hv_comp_hist where hv_comp_hist_id = :id", id);
    // The addition is done in the database on the number stored at that moment: 12 with a quantity
    // of -5 becomes 7, and 3 with -5 becomes -2. An unknown id changes no item and leaves the
    // returned reference empty.
    Exec(u"update hv_comp_hist set hv_comp_hist_number = hv_comp_hist_number + :quantity where hv_comp_hist_id = :id",
         [&](dve::TDVEQuery& q) {
           q.ParamByName(u"quantity")->SetAsInteger(quantity);
           q.ParamByName(u"id")->SetAsInteger(id);
         });
    Told(step, n);
  });
  Refreshed(dm9800->tbhv_comp_hist);
  return reference;
}

std::vector<TCompMovement> CompMovements(int32_t id, const std::u16string& mode) {
  dve::TDVEQuery& q = *dm9800->quhv_comp_move_hist;
  q.Close();
  q.ParamByName(u"mynumb")->SetAsInteger(id);
  q.ParamByName(u"myview")->SetAsString(mode);
  q.Open();
  platform::TScopeExit close([&q] { q.Close(); });
  std::vector<TCompMovement> out;
  // Keeps the order in which the query delivers the rows; an item without movements gives an empty
  // list.
  for (q.First(); !q.Eof(); q.Next())
    out.push_back({.At = q.FieldByName(u"mydate")->AsDateTime(), .Quantity = q.FieldByName(u"numdesc")->AsInteger()});
  return out;
}

void CompDelete(TMainWindowServices& w, int32_t id, const std::u16string& picturePath) {
  InTransaction([&] {
    // Both delete queries name their parameter ActualRecord, which lets one loop serve them. If
    // the second fails, the first is rolled back with it, so no item goes while its movements
    // stay.
    for (dve::TDVEQuery* q : {dm9800->quhv_comp_hist_delete, dm9800->quhv_comp_move_delete}) {
      q->Close();
      q->ParamByName(u"ActualRecord")->SetAsInteger(id);
      q->ExecSQL();
    }
  });
  Refreshed(dm9800->tbhv_comp_hist);
  Refreshed(dm9800->tbhv_comp_move);
  // The rows are gone for good before the picture goes.
  if (!picturePath.empty()) DeleteRecordPicture(w, picturePath);
}

// A single statement, so it runs without InTransaction. Only the flag changes; no picture is
// deleted here.
void CompClearPictureFlag(int32_t id) {
  Exec(u"update hv_comp_hist set hv_comp_hist_image_yn = false where hv_comp_hist_id = :ActualRecord",
       [&](dve::TDVEQuery& q) { q.ParamByName(u"ActualRecord")->SetAsInteger(id); });
  Refreshed(dm9800->tbhv_comp_hist);
}

}  // namespace dovra
