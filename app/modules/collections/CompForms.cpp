/*
 * Connects the collection record forms to the main window, the settings row and the collections
 * panel. ShowCompRecordForm prepares a form and runs it modally; the other functions supply the
 * captions, rating face and number text, and rerun the list. The panel is reached only through the
 * link set that CompFormLinks holds, so callers work with whichever slots are filled.
 */
#include "app/modules/collections/CompForms.h"

#include "app/modules/collections/CompEntryForm.h"
#include "app/modules/collections/CompFieldSet.h"
#include "app/modules/collections/CompFormLinks.h"
#include "app/modules/collections/CompRecordView.h"
#include "app/shell/DialogParts.h"
#include "app/shell/hv1040.h"
#include "app/system/RecordPictures.h"
#include "engine/components/DVEQuery.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Format.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra {

namespace vcl = platform::vcl;

TCompFormLinks& CompFormLinks() {
  // Created at the first call and shared by every caller, so a slot set through one reference
  // shows through all.
  static TCompFormLinks links;
  return links;
}

std::optional<int32_t> CurrentCompItem(TMainWindowServices& w) {
  if (!w.ListRecordId) return std::nullopt;
  return w.ListRecordId(u"quhv_comp_data_recs");
}

TCompFreeNames CompFreeNames() {
  dve::TDVEQuery q(nullptr);
  q.SetDatabaseName("DBBrevane");
  q.SetSQLText(
      u"select hv_free_sett_active, hv_free_sett_number, hv_free_sett_text_CP, hv_free_sett_text_CS, "
      u"hv_free_sett_text_LP, hv_free_sett_text_LS from hv_free_sett");
  q.Open();
  // Without a settings row the defaults stand: inactive, number 0, empty names.
  // CompCollectionCaption then returns an empty caption for "free".
  if (q.Eof()) return {};
  return {.Active = q.Fields(0)->AsBoolean(),
          .Number = q.Fields(1)->AsInteger(),
          .CP = q.Fields(2)->AsString(),
          .CS = q.Fields(3)->AsString(),
          .LP = q.Fields(4)->AsString(),
          .LS = q.Fields(5)->AsString()};
}

std::u16string CompCollectionCaption(TMainWindowServices& w, const std::u16string& mode) {
  if (mode == u"free") return CompFreeNames().CP;
  return DialogMainCaption(w, CompViewLabel(mode));
}

std::u16string CompYearCaption(TMainWindowServices& w, const std::u16string& current) {
  auto* layout = w.NamedAs<vcl::TComboBox>(u"cx_comp_data_layout");
  auto* grid = w.NamedAs<vcl::TDBGrid>(u"gr_comp_data");
  if (!layout || !grid) return current;
  const std::optional<int32_t> column = CompYearColumn(layout->ItemIndex());
  // The layout's column can lie beyond the grid's present columns; column 5, for one, needs at
  // least six.
  if (!column || *column >= grid->Columns().Count()) return current;
  return grid->Columns()[*column]->Title().Caption();
}

std::u16string CompRatingFace(const std::u16string& mode, int32_t id) {
  const int32_t stars = RecordStars(mode, id);
  return stars >= 1 && stars <= 5 ? RatingFace(stars, true) : u"im_emoi_neutral32";
}

std::u16string CompNumberText(TMainWindowServices& w, int64_t number) {
  return platform::FloatToText(static_cast<long double>(number), platform::TFloatFormat::ffNumber, 18, 0,
                               w.FormatSettings);
}

void RerunCompListOn(platform::TObject* sender, int32_t id) {
  const TCompFormLinks& links = CompFormLinks();
  // The query runs before the locate, so the row is looked up in the fresh list, where a newly
  // saved item can appear.
  if (links.proc_comp_data_exec_query) links.proc_comp_data_exec_query(sender);
  if (links.LocateCompRecord) links.LocateCompRecord(u"ID", platform::IntToStr(id));
}

int32_t ShowCompRecordForm(TMainWindowServices& w, std::u16string_view name, bool withPicture) {
  vcl::TForm* form = w.FindForm(name);
  // The forms are reused, and a visible one cannot be shown modally again.
  if (!form || form->Visible()) return -1;
  form->SetCaption(w.vgs_progname);
  bool picture = false;
  // The wide form needs all of these: a current item, a readable record, its image flag and the
  // file on disk.
  if (withPicture)
    if (const std::optional<int32_t> id = CurrentCompItem(w))
      if (const std::optional<TCompRecord> r = ReadCompRecord(*id))
        picture = r->ImageYn && w.cfs_file_exist(RecordPicturePath(w.vgs_dir_images, r->Mode, r->Reference));
  form->SetClientWidth(picture ? kCompWide : kCompNarrow);
  // The two form types share no common call here, so each is tried; a form of neither type keeps
  // its fields as they are.
  if (auto* entry = dynamic_cast<TCompEntryForm*>(form)) entry->screen_settings(form);
  if (auto* record = dynamic_cast<TCompRecordForm*>(form)) record->screen_settings(form);
  w.SetDovraMetroFormPos(form);
  return form->ShowModal();
}

}  // namespace dovra
