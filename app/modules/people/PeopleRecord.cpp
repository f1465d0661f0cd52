/*
 * Loads one person for display: the text and date fields come from a query by id, the photo flag
 * and owner from the history table. Loading can also write, since a photo flag whose picture is
 * not held is cleared in the table. The record is handed over only at the end, so a missing person
 * or an exception leaves the caller's record as it was.
 */
#include "app/modules/people/PeopleRecord.h"

#include "app/modules/people/PeopleAnniversary.h"
#include "app/modules/people/PeopleSave.h"
#include "app/system/hv9000.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/ScopeGuard.h"

namespace dovra {

bool LoadPersonRecord(Tdm9200& dm, int32_t id, const std::function<bool(const std::u16string& name)>& photoHeld,
                      TPersonRecord& record) {
  dve::TDVEQuery& q = *dm.quhv_peop_hist_full;
  // The query is shared through the data module, so it is closed before its parameter changes, and
  // the guard below closes it again on every way out.
  q.Close();
  q.ParamByName(u"ActualRecord")->SetAsInteger(id);
  q.Open();
  platform::TScopeExit close([&] { q.Close(); });
  if (q.IsEmpty()) return false;
  const auto text = [&](const char16_t* field) { return q.FieldByName(field)->AsWideString(); };
  TPersonRecord r{.Id = id,
                  .Reference = text(u"Reference"),
                  .Last = text(u"LastName"),
                  .First = text(u"FirstName"),
                  .Partner = text(u"PartnerName"),
                  .Address1 = text(u"Address1"),
                  .Address2 = text(u"Address2"),
                  .Zip = text(u"Zipcode"),
                  .City = text(u"City"),
                  .State = text(u"State"),
                  .Country = text(u"Country"),
                  .Phone1 = text(u"Phone1_Num"),
                  .Phone2 = text(u"Phone2_Num"),
                  .Phone1Type = text(u"Phone1_desc"),
                  .Phone2Type = text(u"Phone2_desc"),
                  .Email = text(u"Email"),
                  .Website = text(u"Website"),
                  .Info = text(u"MyInfo"),
                  .Owner = text(u"Owner"),
                  .Category = text(u"Category"),
                  .Born = q.FieldByName(u"BirthDate1")->AsDateTime(),
                  .PartnerBorn = q.FieldByName(u"BirthDate2")->AsDateTime(),
                  .Registered = q.FieldByName(u"Registered")->AsDateTime()};
  dve::TDVETable& hist = *dm.tbhv_peop_hist;
  if (!hist.Active()) hist.Open();
  hist.Refresh();
  // Stays 0 when the table has no row for the id; the anniversary lookup below then runs with
  // owner 0.
  int32_t owner = 0;
  if (hist.Locate(u"hv_peop_hist_id", platform::Variant(id), 0)) {
    owner = hist.FieldByName(u"hv_peop_hist_owner_id")->AsInteger();
    r.Photo = hist.FieldByName(u"hv_peop_hist_image_yn")->AsBoolean();
    // An empty photoHeld counts as "not held", so calling without one clears a set flag. With the
    // flag off, photoHeld is not asked.
    if (r.Photo && !(photoHeld && photoHeld(PersonPhotoName(r.Reference)))) {
      hist.Edit();
      hist.FieldByName(u"hv_peop_hist_image_yn")->SetAsBoolean(false);
      hist.Post();
      r.Photo = false;
      r.PhotoWasMissing = true;
    }
  }
  if (dm9000 && dm9000->tbhv_syst_owner) r.OwnerAnniversaries = Find_Owner_Anni_yn(*dm9000->tbhv_syst_owner, owner);
  record = std::move(r);
  return true;
}

int32_t PersonFormWidth(bool photoShown) {
  return photoShown ? kPersonFormWide : kPersonFormNarrow;
}

std::u16string PersonShownText(const std::u16string& text) {
  // Captions take a single "&" as the shortcut mark, so "Smith & Co" becomes "Smith && Co" to show
  // as typed. Use the result for display only, not for storing.
  return platform::ReplaceAll(text, u"&", u"&&");
}

}  // namespace dovra
