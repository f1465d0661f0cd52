/*
 * Turns typed book entries into database rows and reads them back. A save first resolves its
 * look-up texts to row ids through LookUps, then writes the record, its label and its cover inside
 * InTransaction, which hands over RereadBookTables for the rollback case. The tables belong to the
 * shared dm9100 and dm9000 and stay open once Opened has touched them, so work here moves cursors
 * that other users of those modules share. Plain SQL goes around the open tables, hence the
 * Refresh after such writes. The country hangs on the author and not on the record, so it must be
 * looked up before the author.
 */
#include "app/modules/books/BookEntrySave.h"

#include <cmath>
#include <utility>

#include "app/system/LookUpRows.h"
#include "app/system/ReferenceCounter.h"
#include "app/system/Transactions.h"
#include "app/system/hv9000.h"
#include "engine/components/DVEDatabase.h"
#include "engine/components/DVEQuery.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ScopeGuard.h"

namespace dovra {

namespace {

using platform::Trim;
using platform::Variant;

// The mode column keeps the counters apart, so the same letter counts separately in each mode.
constexpr TCounterColumns kBookCounters{
    .Letter = u"hv_book_reference_char", .Number = u"hv_book_reference_numb", .Mode = u"hv_book_reference_disc"};

// A module table's columns: hv_book_<name>_desc, _id and _disc.
struct TModuleColumns {
  // These strings own the names that Columns() points into. For "issn" they are hv_book_issn_desc,
  // hv_book_issn_id and hv_book_issn_disc.
  std::u16string Desc, Id, Mode;
  explicit TModuleColumns(const std::u16string& name)
      : Desc(u"hv_book_" + name + u"_desc"), Id(u"hv_book_" + name + u"_id"), Mode(u"hv_book_" + name + u"_disc") {}
  // The result holds raw pointers into this object's strings, so the object must outlive every use
  // of it.
  TLookUpColumns Columns() const { return {.Desc = Desc.c_str(), .Id = Id.c_str(), .Mode = Mode.c_str()}; }
};

// Opens the table on first use and returns the same table, so the call can stand inside an
// expression. Nothing here closes it again, and later callers find it open with its cursor
// wherever the last one left it.
dve::TDVETable& Opened(dve::TDVETable& t) {
  if (!t.Active()) t.Open();
  return t;
}

// Works only for tables that follow the hv_book_<name>_ column pattern. The local c lives until
// the call returns, which keeps the column pointers valid during the look-up.
int32_t ModuleLookUp(dve::TDVETable& t, const std::u16string& name, const std::u16string& text,
                     const std::u16string& mode) {
  const TModuleColumns c(name);
  return LookUpOrMake(Opened(t), c.Columns(), text, mode);
}

// No mode column is given here: languages are one list shared by the modes, unlike the hv_book_
// tables.
constexpr TLookUpColumns kLanguageColumns{.Desc = u"hv_syst_lang_desc", .Id = u"hv_syst_lang_id"};

// The author's row with the country: a new author takes it, a known one
// whose country differs is changed (for every record of that author).
int32_t AuthorId(const std::u16string& text, const std::u16string& mode, int32_t countryId) {
  dve::TDVETable& t = Opened(*dm9100->tbhv_book_author);
  const int32_t id = ModuleLookUp(t, u"author", text, mode);
  // Locate must come first, as it puts the cursor on the author's row whose country the second
  // test reads.
  if (t.Locate(u"hv_book_author_id", Variant(id), {}) &&
      t.FieldByName(u"hv_book_author_coun_id")->AsInteger() != countryId) {
    // Written only when the country differs. If author 7 is stored with country 3 and the entry
    // resolves to 5, the row changes to 5, and ReadBookRecord then shows the new country for that
    // author's other books too, because it joins the country through the author.
    t.Edit();
    t.FieldByName(u"hv_book_author_coun_id")->SetAsInteger(countryId);
    t.Post();
  }
  return id;
}

// The row ids one entry resolves to. Country is not written to the book's row; it is kept here
// only to be passed on to AuthorId.
struct TLookUpIds {
  int32_t Publisher = 0, Whereis = 0, BookForm = 0, Content = 0, Issn = 0, Series = 0, Language = 0, Country = 0,
          Author = 0, Owner = 0;
};

// The look-ups in the save's order; ownerFirst: the owner before the
// country and the author (the modification's order).
TLookUpIds LookUps(const TBookEntry& e, bool ownerFirst, const TBookSaveStep& step, int32_t& n) {
  Tdm9100& dm = *dm9100;
  // The counter belongs to the caller, which goes on numbering its own writes from where this
  // function stops. Without a callback it stays at 0, and nothing reads it.
  const auto told = [&] {
    if (step) step(++n);
  };
  TLookUpIds ids;
  ids.Publisher = ModuleLookUp(*dm.tbhv_book_publisher, u"publisher", e.Publisher, e.Mode);
  told();
  ids.Whereis = ModuleLookUp(*dm.tbhv_book_whereis, u"whereis", e.Whereis, e.Mode);
  told();
  ids.BookForm = ModuleLookUp(*dm.tbhv_book_bookform, u"bookform", e.BookForm, e.Mode);
  told();
  ids.Content = ModuleLookUp(*dm.tbhv_book_content, u"content", e.Content, e.Mode);
  told();
  ids.Issn = ModuleLookUp(*dm.tbhv_book_issn, u"issn", e.Issn, e.Mode);
  told();
  ids.Series = ModuleLookUp(*dm.tbhv_book_series, u"series", e.Series, e.Mode);
  told();
  ids.Language = LookUpOrMake(Opened(*dm9000->tbhv_syst_lang), kLanguageColumns, e.Language);
  told();
  // Kept as a lambda so that the owner's look-up and its step report move together to either place
  // in the order.
  const auto owner = [&] {
    ids.Owner = LookUpOrMake(Opened(*dm9000->tbhv_syst_owner), kOwnerColumns, e.Owner);
    told();
  };
  if (ownerFirst) owner();
  ids.Country = LookUpOrMake(Opened(*dm9000->tbhv_syst_coun), kCountryColumns, e.Country);
  told();
  // Needs ids.Country already filled; with the two calls swapped the author would be given country
  // 0.
  ids.Author = AuthorId(e.Author, e.Mode, ids.Country);
  told();
  if (!ownerFirst) owner();
  return ids;
}

// Runs one statement that returns no rows, on a query that lives only for this call. The text is
// set before params runs, since the parameters are looked up by the names found in it.
void Exec(const std::u16string& sql, const std::function<void(dve::TDVEQuery&)>& params = {}) {
  dve::TDVEQuery q(nullptr);
  q.SetDatabaseName("DBBrevane");
  q.SetSQLText(sql);
  if (params) params(q);
  q.ExecSQL();
}

// The one waiting label of the reference in the mode: a waiting one is
// replaced, printed ones stay.
void ReplaceLabel(const TBookEntry& e, const std::u16string& reference, const std::u16string& status) {
  // Matching on to_print = true is what spares the printed labels. The delete and the append below
  // run in the caller's transaction, so a failure between them does not lose the old waiting
  // label.
  Exec(
      u"delete from hv_book_label where hv_book_label_reference = :givenref and hv_book_label_disc = :bookdiscfim "
      u"and hv_book_label_to_print = :toprint",
      [&](dve::TDVEQuery& q) {
        q.ParamByName(u"givenref")->SetAsString(reference);
        q.ParamByName(u"bookdiscfim")->SetAsString(e.Mode);
        q.ParamByName(u"toprint")->SetAsBoolean(true);
      });
  dve::TDVETable& t = Opened(*dm9100->tbhv_book_label);
  t.Append();
  t.FieldByName(u"hv_book_label_reference")->SetAsString(reference);
  t.FieldByName(u"hv_book_label_title")->SetAsString(StoredText(e.Title));
  t.FieldByName(u"hv_book_label_author")->SetAsString(StoredText(e.Author));
  t.FieldByName(u"hv_book_label_bookform")->SetAsString(StoredText(e.BookForm));
  t.FieldByName(u"hv_book_label_content")->SetAsString(StoredText(e.Content));
  t.FieldByName(u"hv_book_label_owner")->SetAsString(StoredText(e.Owner));
  // The entry's own time stamp is used, so the label and the book's row carry the same moment.
  t.FieldByName(u"hv_book_label_registered")->SetAsDateTime(e.Saved);
  t.FieldByName(u"hv_book_label_to_print")->SetAsBoolean(true);
  t.FieldByName(u"hv_book_label_status")->SetAsString(status);
  t.FieldByName(u"hv_book_label_disc")->SetAsString(e.Mode);
  t.Post();
}

// The stored file: "-" for a paper book, else the path as chosen.
std::u16string StoredFile(const TBookEntry& e) {
  if (e.Mode == u"book" && !e.Electronic) return u"-";
  return StoredText(e.DiscFile);
}

// The module's open tables and the owners' read again after a rollback
// under them, a row a failed post left in a buffer dropped.
void RereadBookTables() {
  for (int32_t i = 0; i < dm9100->ComponentCount(); ++i)
    if (auto* t = dynamic_cast<dve::TDVETable*>(dm9100->Components(i)); t && t->Active()) {
      // Cancel comes before Refresh so that a half-filled Append or Edit is given up first and not
      // carried into the re-read. Closed tables are passed over, as they have no buffer to drop.
      t->Cancel();
      t->Refresh();
    }
  // These three are named one by one because the loop above covers only the components of dm9100,
  // and LookUps may have added rows to them as well.
  for (dve::TDVETable* t : {dm9000->tbhv_syst_owner, dm9000->tbhv_syst_coun, dm9000->tbhv_syst_lang})
    if (t->Active()) {
      t->Cancel();
      t->Refresh();
    }
}

// Every multi-step write goes through here, so each gets the same clean-up of the open tables. The
// exception still has to reach the caller: the code after a call to InTransaction counts on being
// skipped when the work failed.
template <class F>
void InTransaction(F&& work) {
  RunInTransaction(*dm9000->DovraDataBase, std::forward<F>(work), [] { RereadBookTables(); });
}

// Cuts the time of day, which is the fraction of the value: 45000.75 becomes 45000.0.
double Day(platform::TDateTime t) {
  return std::floor(t);
}

}  // namespace

// Each call uses up a number, so it is no way to preview one. BookSaveNew calls it inside its
// transaction, where a failed save gives the number back.
std::u16string proc_CalcReference(dve::TDVETable& counters, const std::u16string& vps_author,
                                  const std::u16string& vps_mode) {
  return NextReference(Opened(counters), kBookCounters, vps_author, vps_mode);
}

std::u16string proc_CalcReference(const std::u16string& vps_author, const std::u16string& vps_mode) {
  return proc_CalcReference(*dm9100->tbhv_book_reference, vps_author, vps_mode);
}

// Returns nullopt when the query gives no row, be it an unknown id or a join without a partner.
// The country comes by way of the author's row, as the book's row has no country of its own.
std::optional<TBookRecord> ReadBookRecord(int32_t id) {
  dve::TDVEQuery q(nullptr);
  q.SetDatabaseName("DBBrevane");
  q.SetSQLText(
      u"SELECT TOP 1000000000 h.hv_book_hist_id AS ID, h.hv_book_hist_title AS Title, h.hv_book_hist_reference AS "
      u"Reference, h.hv_book_hist_pages AS Pages, h.hv_book_hist_isbn AS ISBN, h.hv_book_hist_serie_number AS "
      u"SerieNumber, h.hv_book_hist_publish_year AS PublishYear, h.hv_book_hist_info AS MyInfo, "
      u"h.hv_book_hist_register_datetime AS Registered, h.hv_book_hist_readyesno AS Readyesno, "
      u"h.hv_book_hist_google_ref AS GoogleRef, a.hv_book_author_desc AS Author, f.hv_book_bookform_desc AS BookForm, "
      u"w.hv_book_whereis_desc AS Whereis, c.hv_book_content_desc AS Content, i.hv_book_issn_desc AS ISSN, "
      u"p.hv_book_publisher_desc AS Publisher, s.hv_book_series_desc AS Series, o.hv_syst_owner_desc AS Owner, "
      u"l.hv_syst_lang_desc AS MyLanguage, k.hv_syst_coun_desc AS MyCountry, h.hv_book_hist_discfile AS MyDiscFile, "
      u"h.hv_book_hist_lend AS MyLend, d.hv_book_lend_desc AS MyLendDesc, h.hv_book_hist_lend_towhom AS MyLendWhom, "
      u"h.hv_book_hist_lend_fromdate AS MyLendFrom, h.hv_book_hist_lend_todate AS MyLendTo, "
      u"h.hv_book_hist_electronic AS Electronic, h.hv_book_hist_image_yn AS ImageYn, h.hv_book_hist_disc AS MyMode\n"
      u"FROM hv_book_hist h\n"
      u"INNER JOIN hv_book_author a ON h.hv_book_hist_author_id = a.hv_book_author_id\n"
      u"INNER JOIN hv_book_bookform f ON h.hv_book_hist_bookform_id = f.hv_book_bookform_id\n"
      u"INNER JOIN hv_book_whereis w ON h.hv_book_hist_whereis_id = w.hv_book_whereis_id\n"
      u"INNER JOIN hv_book_content c ON h.hv_book_hist_content_id = c.hv_book_content_id\n"
      u"INNER JOIN hv_book_issn i ON h.hv_book_hist_issn_id = i.hv_book_issn_id\n"
      u"INNER JOIN hv_book_publisher p ON h.hv_book_hist_publisher_id = p.hv_book_publisher_id\n"
      u"INNER JOIN hv_book_series s ON h.hv_book_hist_series_id = s.hv_book_series_id\n"
      u"INNER JOIN hv_syst_owner o ON h.hv_book_hist_owner_id = o.hv_syst_owner_id\n"
      u"INNER JOIN hv_syst_lang l ON h.hv_book_hist_language_id = l.hv_syst_lang_id\n"
      u"INNER JOIN hv_syst_coun k ON a.hv_book_author_coun_id = k.hv_syst_coun_id\n"
      u"INNER JOIN hv_book_lend d ON h.hv_book_hist_lend_id = d.hv_book_lend_id\n"
      u"WHERE h.hv_book_hist_id = :ActualRecord");
  q.ParamByName(u"ActualRecord")->SetAsInteger(id);
  q.Open();
  if (q.Eof()) return std::nullopt;
  const auto s = [&q](const char16_t* name) { return q.FieldByName(name)->AsString(); };
  const auto t = [&q](const char16_t* name) { return q.FieldByName(name)->AsDateTime(); };
  // The initialisers must stay in the order in which TBookRecord declares its members, or this
  // does not compile. The names passed to s and t are the aliases of the SELECT, not column names.
  TBookRecord r{.Id = q.FieldByName(u"ID")->AsInteger(),
                .Title = s(u"Title"),
                .Reference = s(u"Reference"),
                .Pages = s(u"Pages"),
                .Isbn = s(u"ISBN"),
                .SerieNumber = s(u"SerieNumber"),
                .PublishYear = s(u"PublishYear"),
                .MyInfo = s(u"MyInfo"),
                .GoogleRef = s(u"GoogleRef"),
                .Author = s(u"Author"),
                .BookForm = s(u"BookForm"),
                .Whereis = s(u"Whereis"),
                .Content = s(u"Content"),
                .Issn = s(u"ISSN"),
                .Publisher = s(u"Publisher"),
                .Series = s(u"Series"),
                .Owner = s(u"Owner"),
                .MyLanguage = s(u"MyLanguage"),
                .MyCountry = s(u"MyCountry"),
                .MyDiscFile = s(u"MyDiscFile"),
                .MyLendDesc = s(u"MyLendDesc"),
                .MyLendWhom = s(u"MyLendWhom"),
                .Mode = s(u"MyMode"),
                .Registered = t(u"Registered"),
                .MyLendFrom = t(u"MyLendFrom"),
                .MyLendTo = t(u"MyLendTo"),
                .Readyesno = q.FieldByName(u"Readyesno")->AsInteger(),
                .MyLend = q.FieldByName(u"MyLend")->AsInteger(),
                .Electronic = q.FieldByName(u"Electronic")->AsBoolean(),
                .ImageYn = q.FieldByName(u"ImageYn")->AsBoolean()};
  // The saves write "NoRef" for an empty reference; doing the same on reading lets callers test
  // for one value only.
  if (r.GoogleRef.empty()) r.GoogleRef = u"NoRef";
  return r;
}

// Walks the table row by row because the stored text is trimmed before it is compared, which a
// plain Locate on the column would not do. Both shared cursors are left where the search ended.
std::u16string AuthorCountry(const std::u16string& author) {
  const std::u16string wanted = Trim(author);
  dve::TDVETable& authors = Opened(*dm9100->tbhv_book_author);
  int32_t countryId = 0;
  // A separate flag, so that an author whose country id is 0 is not mistaken for no author at all.
  bool found = false;
  for (authors.First(); !authors.Eof(); authors.Next())
    if (Trim(authors.FieldByName(u"hv_book_author_desc")->AsString()) == wanted) {
      countryId = authors.FieldByName(u"hv_book_author_coun_id")->AsInteger();
      found = true;
      break;
    }
  if (!found) return {};
  dve::TDVETable& countries = Opened(*dm9000->tbhv_syst_coun);
  if (!countries.Locate(u"hv_syst_coun_id", Variant(countryId), {})) return {};
  return countries.FieldByName(u"hv_syst_coun_desc")->AsString();
}

std::u16string BookSaveNew(TMainWindowServices& w, const TBookEntry& e, const TRecordPicture& cover,
                           const TBookSaveStep& step) {
  std::u16string reference, coverPath;
  // Declared outside the transaction so that it also covers an error raised while the transaction
  // is being completed. coverPath stays empty until the cover is about to be written, so an
  // earlier failure deletes nothing.
  platform::TOnFailure dropCover([&] {
    if (!coverPath.empty()) DeleteRecordPicture(w, coverPath);
  });
  InTransaction([&] {
    int32_t n = 0;
    const auto told = [&] {
      if (step) step(++n);
    };
    const TLookUpIds ids = LookUps(e, false, step, n);
    // A new book is not lent, yet it needs a lend row: ReadBookRecord joins hv_book_lend with an
    // inner join and would not find the record without one.
    const int32_t lendId = ModuleLookUp(*dm9100->tbhv_book_lend, u"lend", u"-", e.Mode);
    told();
    // StoredText turns an empty author into "-", so the reference is computed from the same text
    // that the author's row is looked up by when stored.
    reference = proc_CalcReference(StoredText(e.Author), e.Mode);
    told();
    dve::TDVETable& t = Opened(*dm9100->tbhv_book_hist);
    t.Append();
    const auto set = [&t](const char16_t* field, const std::u16string& v) { t.FieldByName(field)->SetAsString(v); };
    const auto id = [&t](const char16_t* field, int32_t v) { t.FieldByName(field)->SetAsInteger(v); };
    set(u"hv_book_hist_reference", reference);
    set(u"hv_book_hist_title", StoredText(e.Title));
    set(u"hv_book_hist_isbn", StoredText(e.Isbn));
    set(u"hv_book_hist_serie_number", StoredText(e.SerieNumber));
    set(u"hv_book_hist_pages", StoredText(e.Pages));
    set(u"hv_book_hist_publish_year", StoredText(e.PublishYear));
    set(u"hv_book_hist_info", StoredText(e.Info));
    t.FieldByName(u"hv_book_hist_register_datetime")->SetAsDateTime(e.Saved);
    // Both lend dates start as the day of the save, without its time, so they hold real dates
    // although nothing is lent.
    t.FieldByName(u"hv_book_hist_lend_fromdate")->SetAsDateTime(Day(e.Saved));
    t.FieldByName(u"hv_book_hist_lend_todate")->SetAsDateTime(Day(e.Saved));
    id(u"hv_book_hist_author_id", ids.Author);
    id(u"hv_book_hist_publisher_id", ids.Publisher);
    id(u"hv_book_hist_whereis_id", ids.Whereis);
    id(u"hv_book_hist_bookform_id", ids.BookForm);
    id(u"hv_book_hist_content_id", ids.Content);
    id(u"hv_book_hist_issn_id", ids.Issn);
    id(u"hv_book_hist_series_id", ids.Series);
    id(u"hv_book_hist_language_id", ids.Language);
    id(u"hv_book_hist_owner_id", ids.Owner);
    id(u"hv_book_hist_readyesno", e.ReadIndex);
    set(u"hv_book_hist_disc", e.Mode);
    set(u"hv_book_hist_discfile", StoredFile(e));
    // 1 means not lent and 0 lent, the reverse of what the name suggests; BookSaveLend writes the
    // same two values.
    id(u"hv_book_hist_lend", 1);
    id(u"hv_book_hist_lend_id", lendId);
    set(u"hv_book_hist_lend_towhom", u"-");
    set(u"hv_book_hist_inputtype", u"Manual");
    set(u"hv_book_hist_google_ref", e.GoogleRef.empty() ? u"NoRef" : e.GoogleRef);
    t.FieldByName(u"hv_book_hist_electronic")->SetAsBoolean(e.Electronic);
    t.FieldByName(u"hv_book_hist_image_yn")->SetAsBoolean(cover.Present);
    t.Post();
    // This is step 13: ten look-ups, the lend row as 11, the reference as 12. The label follows as
    // 14.
    told();
    ReplaceLabel(e, reference, u"New");
    told();
    if (cover.Present) {
      // The path is set before the write starts, so that dropCover also removes a cover that was
      // only partly written. The cover comes last, after the database rows have been accepted.
      coverPath = RecordPicturePath(w.vgs_dir_images, e.Mode, reference);
      WriteRecordPicture(w, coverPath, cover);
    }
  });
  return reference;
}

// Unlike BookSaveNew this goes through SQL by id and leaves the reference and the mode as they
// are, so the book keeps its reference even when its author changes.
void BookSaveChanges(TMainWindowServices& w, const TBookEntry& e, const TBookOpened& opened,
                     const TRecordPicture& cover, const TBookSaveStep& step) {
  InTransaction([&] {
    int32_t n = 0;
    const TLookUpIds ids = LookUps(e, true, step, n);
    Exec(
        u"update hv_book_hist set hv_book_hist_title = :title, hv_book_hist_isbn = :isbn, hv_book_hist_serie_number = "
        u":serienum, hv_book_hist_pages = :pages, hv_book_hist_publish_year = :publishyear, "
        u"hv_book_hist_register_datetime = :mynow, hv_book_hist_publisher_id = :publisher, hv_book_hist_bookform_id = "
        u":bookform, hv_book_hist_whereis_id = :whereis, hv_book_hist_content_id = :content, hv_book_hist_issn_id = "
        u":issn, hv_book_hist_series_id = :series, hv_book_hist_language_id = :langid, hv_book_hist_owner_id = :owner, "
        u"hv_book_hist_info = :myinfo, hv_book_hist_readyesno = :readyesno, hv_book_hist_electronic = :electronic, "
        u"hv_book_hist_discfile = :discfile, hv_book_hist_author_id = :authorid, hv_book_hist_inputtype = "
        u":myinputtype, hv_book_hist_google_ref = :myisbnref, hv_book_hist_image_yn = :imageyn where hv_book_hist_id = "
        u":ActualRecord",
        [&](dve::TDVEQuery& q) {
          const auto s = [&q](const char16_t* p, const std::u16string& v) { q.ParamByName(p)->SetAsString(v); };
          const auto i = [&q](const char16_t* p, int32_t v) { q.ParamByName(p)->SetAsInteger(v); };
          s(u"title", StoredText(e.Title));
          s(u"isbn", StoredText(e.Isbn));
          s(u"serienum", StoredText(e.SerieNumber));
          s(u"pages", StoredText(e.Pages));
          s(u"publishyear", StoredText(e.PublishYear));
          q.ParamByName(u"mynow")->SetAsDateTime(e.Saved);
          i(u"publisher", ids.Publisher);
          i(u"bookform", ids.BookForm);
          i(u"whereis", ids.Whereis);
          i(u"content", ids.Content);
          i(u"issn", ids.Issn);
          i(u"series", ids.Series);
          i(u"langid", ids.Language);
          i(u"owner", ids.Owner);
          s(u"myinfo", StoredText(e.Info));
          i(u"readyesno", e.ReadIndex);
          q.ParamByName(u"electronic")->SetAsBoolean(e.Electronic);
          s(u"discfile", StoredFile(e));
          i(u"authorid", ids.Author);
          s(u"myinputtype", u"Manual");
          s(u"myisbnref", e.GoogleRef.empty() ? u"NoRef" : e.GoogleRef);
          q.ParamByName(u"imageyn")->SetAsBoolean(cover.Present);
          i(u"ActualRecord", opened.Id);
        });
    if (step) step(++n);
    // The update above does not touch the lend fields, so a record that still shows as lent keeps
    // its borrower and dates. Because this step is optional, the label is step 12 without it and
    // 13 with it.
    if (opened.WasLent && !opened.ShowsLent) {
      // A lent record made an e-book is returned.
      const int32_t lendId = ModuleLookUp(*dm9100->tbhv_book_lend, u"lend", u"-", e.Mode);
      Exec(
          u"update hv_book_hist set hv_book_hist_lend = 1, hv_book_hist_lend_towhom = '-', hv_book_hist_lend_id = "
          u":lendid, hv_book_hist_lend_fromdate = :today, hv_book_hist_lend_todate = :today where hv_book_hist_id = "
          u":ActualRecord",
          [&](dve::TDVEQuery& q) {
            q.ParamByName(u"lendid")->SetAsInteger(lendId);
            q.ParamByName(u"today")->SetAsDateTime(Day(e.Saved));
            q.ParamByName(u"ActualRecord")->SetAsInteger(opened.Id);
          });
      if (step) step(++n);
    }
    ReplaceLabel(e, opened.Reference, u"Mod");
    if (step) step(++n);
    // Built from the reference the record was opened with, the one its existing cover is filed
    // under.
    const std::u16string path = RecordPicturePath(w.vgs_dir_images, e.Mode, opened.Reference);
    // There are three cases: a new cover is written, a cover that is present but not marked
    // Rewrite is left alone, and no cover means the stored one is deleted.
    if (cover.Present && cover.Rewrite) {
      // The new cover replaces the old one in the container, so a write
      // that fails leaves the old one with the rolled-back record.
      WriteRecordPicture(w, path, cover);
    } else if (!cover.Present) {
      DeleteRecordPicture(w, path);
    }
  });
  // The SQL update went past the open table, which would go on showing the old values. After a
  // failure this line is not reached, and RereadBookTables has done the work instead.
  if (dm9100->tbhv_book_hist->Active()) dm9100->tbhv_book_hist->Refresh();
}

void BookSaveLend(const TBookLend& lend) {
  InTransaction([&] {
    const int32_t borrower = ModuleLookUp(*dm9100->tbhv_book_lend, u"lend", lend.Borrower, lend.Mode);
    Exec(
        u"update hv_book_hist set hv_book_hist_lend = :lend, hv_book_hist_lend_towhom = :whom, hv_book_hist_lend_id = "
        u":lendid, hv_book_hist_lend_fromdate = :fromdate, hv_book_hist_lend_todate = :todate where hv_book_hist_id = "
        u":ActualRecord",
        [&](dve::TDVEQuery& q) {
          // The flag is stored inverted: lent gives 0, returned gives 1, matching WasLent, which
          // stands for a loaded 0.
          q.ParamByName(u"lend")->SetAsInteger(lend.Lent ? 0 : 1);
          q.ParamByName(u"whom")->SetAsString(lend.Lent ? StoredText(lend.Borrower) : u"");
          q.ParamByName(u"lendid")->SetAsInteger(borrower);
          // Only the time of day is cut here. For a return the caller must itself pass the day in
          // both From and To, as neither is derived from Lent.
          q.ParamByName(u"fromdate")->SetAsDateTime(Day(lend.From));
          q.ParamByName(u"todate")->SetAsDateTime(Day(lend.To));
          q.ParamByName(u"ActualRecord")->SetAsInteger(lend.Id);
        });
  });
  if (dm9100->tbhv_book_hist->Active()) dm9100->tbhv_book_hist->Refresh();
}

void BookDelete(TMainWindowServices& w, int32_t id, const std::u16string& coverPath) {
  // Only the row's delete is in the transaction. If it fails, the exception leaves the function
  // before the cover is touched, so a book that stays keeps its picture.
  InTransaction([&] {
    Exec(u"delete from hv_book_hist where hv_book_hist_id = :ActualRecord",
         [&](dve::TDVEQuery& q) { q.ParamByName(u"ActualRecord")->SetAsInteger(id); });
  });
  if (dm9100->tbhv_book_hist->Active()) dm9100->tbhv_book_hist->Refresh();
  // The row is gone for good before its pictures go.
  if (coverPath.empty()) return;
  DeleteRecordPicture(w, coverPath);
}

void BookClearCoverFlag(int32_t id) {
  // A single statement needs no InTransaction: there is no second write to undo and no table
  // buffer in use.
  Exec(u"update hv_book_hist set hv_book_hist_image_yn = false where hv_book_hist_id = :ActualRecord",
       [&](dve::TDVEQuery& q) { q.ParamByName(u"ActualRecord")->SetAsInteger(id); });
  if (dm9100->tbhv_book_hist->Active()) dm9100->tbhv_book_hist->Refresh();
}

}  // namespace dovra
