/*
 * Builds the tables and queries that the books, discs and films work with, and keeps the
 * navigation controls in step with the lists' cursors. The constructor creates the datasets with
 * their SQL, hooks the scroll, post and cancel events, and then parses each query's parameters
 * from its text. After that, control comes in through the dataset events: the handlers reach the
 * main window through LWindow, or the import form fm1115 through it, and find controls by name.
 * They do little or nothing while the window or form they serve is absent. Book, disc and film
 * records share one history table and one label table, told apart by a mode column, so several
 * statements differ only in the mode they ask for.
 */
#include "app/modules/books/hv9100.h"

#include "app/modules/books/BookListRules.h"
#include "app/system/ComponentOps.h"
#include "app/system/ControlKinds.h"
#include "app/system/DesignedSets.h"
#include "app/system/MainWindowServices.h"
#include "engine/foundation/DVEWideStringList.h"
#include "platform/rtl/Convert.h"
#include "platform/vcl/Forms.h"

namespace dovra {

// Points to the module built last. The constructor sets it and the destructor clears it, so it is
// null before the first module exists and after the current one is gone.
Tdm9100* dm9100 = nullptr;

namespace {

// The record with every look-up text: inner joins, so a record lacking one
// is not returned.
constexpr const char16_t* kHistFull =
    u"SELECT TOP 1000000000\n"
    u"rhi.hv_book_hist_id ID, rhi.hv_book_hist_title Title, rhi.hv_book_hist_reference Reference, "
    u"rhi.hv_book_hist_pages Pages, rhi.hv_book_hist_isbn ISBN, rhi.hv_book_hist_serie_number SerieNumber, "
    u"rhi.hv_book_hist_publish_year PublishYear, rhi.hv_book_hist_info MyInfo, "
    u"rhi.hv_book_hist_register_datetime Registered, rhi.hv_book_hist_readyesno Readyesno, "
    u"rhi.hv_book_hist_google_ref GoogleRef, rau.hv_book_author_desc Author, bfm.hv_book_bookform_desc BookForm, "
    u"bwh.hv_book_whereis_desc Whereis, bco.hv_book_content_desc Content, bis.hv_book_issn_desc ISSN, "
    u"bpu.hv_book_publisher_desc Publisher, rse.hv_book_series_desc Series, bso.hv_syst_owner_desc Owner, "
    u"sla.hv_syst_lang_desc MyLanguage, sco.hv_syst_coun_desc MyCountry, rhi.hv_book_hist_discfile MyDiscFile, "
    u"rhi.hv_book_hist_lend MyLend, ble.hv_book_lend_desc MyLendDesc, rhi.hv_book_hist_lend_towhom MyLendWhom, "
    u"rhi.hv_book_hist_lend_fromdate MyLendFrom, rhi.hv_book_hist_lend_todate MyLendTo, "
    u"rhi.hv_book_hist_electronic Electronic\n"
    u"FROM hv_book_hist rhi\n"
    u"INNER JOIN hv_book_author rau ON rau.hv_book_author_id = rhi.hv_book_hist_author_id\n"
    u"INNER JOIN hv_syst_owner bso ON bso.hv_syst_owner_id = rhi.hv_book_hist_owner_id\n"
    u"INNER JOIN hv_book_bookform bfm ON bfm.hv_book_bookform_id = rhi.hv_book_hist_bookform_id\n"
    u"INNER JOIN hv_book_whereis bwh ON bwh.hv_book_whereis_id = rhi.hv_book_hist_whereis_id\n"
    u"INNER JOIN hv_book_content bco ON bco.hv_book_content_id = rhi.hv_book_hist_content_id\n"
    u"INNER JOIN hv_book_issn bis ON bis.hv_book_issn_id = rhi.hv_book_hist_issn_id\n"
    u"INNER JOIN hv_book_publisher bpu ON bpu.hv_book_publisher_id = rhi.hv_book_hist_publisher_id\n"
    u"INNER JOIN hv_book_series rse ON rse.hv_book_series_id = rhi.hv_book_hist_series_id\n"
    u"INNER JOIN hv_syst_lang sla ON sla.hv_syst_lang_id = rhi.hv_book_hist_language_id\n"
    u"INNER JOIN hv_syst_coun sco ON sco.hv_syst_coun_id = rau.hv_book_author_coun_id\n"
    u"INNER JOIN hv_book_lend ble ON ble.hv_book_lend_id = rhi.hv_book_hist_lend_id\n"
    u"WHERE rhi.hv_book_hist_id = :ActualRecord\n"
    u"ORDER BY rhi.hv_book_hist_id";

// Rewrites a single record, chosen by :ActualRecord. The reference, the mode and the lending
// columns are not in the SET list, so they keep their stored values. Everything that is listed is
// overwritten, so a caller must bind the old value for a column it does not mean to change.
constexpr const char16_t* kHistUpdate =
    u"UPDATE hv_book_hist SET hv_book_hist_title = :title, hv_book_hist_isbn = :isbn, "
    u"hv_book_hist_serie_number = :serienum, hv_book_hist_pages = :pages, hv_book_hist_publish_year = :publishyear, "
    u"hv_book_hist_register_datetime = :mynow, hv_book_hist_publisher_id = :publisher, "
    u"hv_book_hist_bookform_id = :bookform, hv_book_hist_whereis_id = :whereis, hv_book_hist_content_id = :content, "
    u"hv_book_hist_issn_id = :issn, hv_book_hist_series_id = :series, hv_book_hist_language_id = :langid, "
    u"hv_book_hist_owner_id = :owner, hv_book_hist_info = :myinfo, hv_book_hist_readyesno = :readyesno, "
    u"hv_book_hist_electronic = :electronic, hv_book_hist_discfile = :discfile, hv_book_hist_author_id = :authorid, "
    u"hv_book_hist_inputtype = :myinputtype, hv_book_hist_google_ref = :myisbnref\n"
    u"WHERE hv_book_hist_id = :ActualRecord";

// A mode's list for the export and the report: the record's texts by left
// joins, so every record of the mode is listed.
std::u16string ListOfMode(const std::u16string& where) {
  // The condition is spliced in between the joins and the ORDER BY, so it must be either empty or
  // a whole WHERE clause ending in a line break. Without that break, ":bookdisc" and "ORDER" would
  // run together into one parameter name. Records with equal titles are ordered by their id, which
  // keeps the order the same from run to run.
  return u"SELECT TOP 1000000000\n"
         u"rhi.hv_book_hist_id ID, rhi.hv_book_hist_title Title, rau.hv_book_author_desc Author, "
         u"bfm.hv_book_bookform_desc Bookform, bco.hv_book_content_desc Content, rse.hv_book_series_desc Series, "
         u"bso.hv_syst_owner_desc Owner, rhi.hv_book_hist_reference Reference, rhi.hv_book_hist_isbn ISBN, "
         u"rhi.hv_book_hist_disc Mode\n"
         u"FROM hv_book_hist rhi\n"
         u"LEFT OUTER JOIN hv_book_author rau ON rau.hv_book_author_id = rhi.hv_book_hist_author_id\n"
         u"LEFT OUTER JOIN hv_book_bookform bfm ON bfm.hv_book_bookform_id = rhi.hv_book_hist_bookform_id\n"
         u"LEFT OUTER JOIN hv_book_content bco ON bco.hv_book_content_id = rhi.hv_book_hist_content_id\n"
         u"LEFT OUTER JOIN hv_book_series rse ON rse.hv_book_series_id = rhi.hv_book_hist_series_id\n"
         u"LEFT OUTER JOIN hv_syst_owner bso ON bso.hv_syst_owner_id = rhi.hv_book_hist_owner_id\n" +
         where + u"ORDER BY rhi.hv_book_hist_title, rhi.hv_book_hist_id";
}

// Builds the statement that removes one mode's labels that are not marked for printing; marked
// labels stay. The mode goes into the text as a literal and not as a parameter, so pass fixed
// words only, as the constructor does with "book", "disc" and "film".
std::u16string LabelDelete(const char16_t* mode) {
  return u"Delete from hv_book_label\nwhere hv_book_label.hv_book_label_to_print = false\nand hv_book_label_disc = '" +
         std::u16string(mode) + u"'";
}

}  // namespace

Tdm9100::Tdm9100(platform::TComponent* owner) : platform::TDataModule(owner) {
  SetName(u"dm9100");
  tbhv_book_author = DesignTable(this, u"tbhv_book_author", u"hv_book_author");
  tbhv_book_publisher = DesignTable(this, u"tbhv_book_publisher", u"hv_book_publisher");
  tbhv_book_bookform = DesignTable(this, u"tbhv_book_bookform", u"hv_book_bookform");
  tbhv_book_content = DesignTable(this, u"tbhv_book_content", u"hv_book_content");
  tbhv_book_issn = DesignTable(this, u"tbhv_book_issn", u"hv_book_issn");
  tbhv_book_series = DesignTable(this, u"tbhv_book_series", u"hv_book_series");
  tbhv_book_reference = DesignTable(this, u"tbhv_book_reference", u"hv_book_reference");
  tbhv_book_hist = DesignTable(this, u"tbhv_book_hist", u"hv_book_hist");
  tbhv_book_label = DesignTable(this, u"tbhv_book_label", u"hv_book_label");
  quhv_book_label = DesignQuery(this, u"quhv_book_label",
                                u"SELECT TOP 1000000000\n* from hv_book_label\nwhere hv_book_label_to_print = true");
  // This table and the next one both open hv_book_query. The condition on hv_book_query_type
  // separates them: '1' here and '2' for the label queries.
  tbhv_book_data_query = DesignTable(this, u"tbhv_book_data_query", u"hv_book_query", "DBBrevane",
                                     u"hv_book_query_type = '1'", u"@hv_book_query_numb");
  tbhv_book_label_query =
      DesignTable(this, u"tbhv_book_label_query", u"hv_book_query", "DBBrevane", u"hv_book_query_type = '2'");
  tbhv_book_import = DesignTable(this, u"tbhv_book_import", u"hv_book_import");
  tbhv_book_sync = DesignTable(this, u"tbhv_book_sync", u"hv_book_sync");
  tbhv_book_whereis = DesignTable(this, u"tbhv_book_whereis", u"hv_book_whereis");
  tbhv_book_lend = DesignTable(this, u"tbhv_book_lend", u"hv_book_lend");

  // No statement is given for this query or for the label list below, so their SQL has to be set
  // before they are opened.
  quhv_book_data_recs = DesignQuery(this, u"quhv_book_data_recs");
  quhv_book_data_recs->AfterScroll = [this](platform::TDataSet* d) { quhv_book_data_recsAfterScroll(d); };
  quhv_book_label_recs = DesignQuery(this, u"quhv_book_label_recs", {}, true);
  quhv_book_label_recs->AfterScroll = [this](platform::TDataSet* d) { quhv_book_label_recsAfterScroll(d); };
  quhv_book_hist_full = DesignQuery(this, u"quhv_book_hist_full", kHistFull, true);
  quhv_book_hist_update = DesignQuery(this, u"quhv_book_hist_update", kHistUpdate);
  quhv_book_hist_delete =
      DesignQuery(this, u"quhv_book_hist_delete", u"DELETE FROM hv_book_hist\nWHERE hv_book_hist_id = :ActualRecord");
  quhv_book_lend_update = DesignQuery(this, u"quhv_book_lend_update");
  quhv_book_label_delete = DesignQuery(this, u"quhv_book_label_delete", LabelDelete(u"book"));
  quhv_disc_label_delete = DesignQuery(this, u"quhv_disc_label_delete", LabelDelete(u"disc"));
  quhv_film_label_delete = DesignQuery(this, u"quhv_film_label_delete", LabelDelete(u"film"));
  // One statement serves all three modes through :bookdiscfim. It removes every label that matches
  // the reference, the mode and the print flag together and leaves none of them behind, so a label
  // that should remain has to be added after it runs.
  quhv_all3_label_double_delete = DesignQuery(
      this, u"quhv_all3_label_double_delete",
      u"DELETE FROM hv_book_label\nWHERE hv_book_label_reference = :givenref AND hv_book_label_disc = :bookdiscfim "
      u"AND hv_book_label_to_print = :toprint");
  quhv_book_isbn = DesignQuery(this, u"quhv_book_isbn");
  quhv_book_synctype = DesignQuery(this, u"quhv_book_synctype");
  // The three export queries get the same text, and their names do not choose the mode. The caller
  // must set :bookdisc before opening one of them. The pairs hold the addresses of the members, so
  // the loop fills the members themselves.
  for (auto [query, name] : {std::pair{&quhv_book_hist_export, u"quhv_book_hist_export"},
                             std::pair{&quhv_disc_hist_export, u"quhv_disc_hist_export"},
                             std::pair{&quhv_film_hist_export, u"quhv_film_hist_export"}})
    *query = DesignQuery(this, name, ListOfMode(u"WHERE rhi.hv_book_hist_disc = :bookdisc\n"), true);
  // With an empty condition the report lists the records of all modes together; the Mode column
  // tells them apart.
  quhv_book_hist_report = DesignQuery(this, u"quhv_book_hist_report", ListOfMode(u""), true);
  quhv_book_import_realcount =
      DesignQuery(this, u"quhv_book_import_realcount",
                  u"SELECT COUNT(*) realcount FROM hv_book_import\nWHERE hv_book_import_yesno = true");
  // There is no WHERE clause, so this marks every import row as selected, whatever its mark was
  // before.
  quhv_book_import_update =
      DesignQuery(this, u"quhv_book_import_update", u"UPDATE hv_book_import SET hv_book_import_yesno = true");
  quhv_book_import_delete = DesignQuery(this, u"quhv_book_import_delete", u"DELETE FROM hv_book_import");
  // Despite its plain name this is a delete: executing it empties hv_book_sync. To read the rows,
  // use the table tbhv_book_sync.
  quhv_book_sync = DesignQuery(this, u"quhv_book_sync", u"DELETE FROM hv_book_sync");
  tbhv_book_import->AfterPost = [this](platform::TDataSet* d) { tbhv_book_importAfterPost(d); };
  tbhv_book_import->AfterScroll = [this](platform::TDataSet* d) { tbhv_book_importAfterScroll(d); };
  tbhv_book_import->AfterCancel = [this](platform::TDataSet* d) { tbhv_book_importAfterCancel(d); };
  // The design's parameters, as the module's stored form holds them.
  for (int32_t i = 0; i < ComponentCount(); ++i)
    if (auto* q = dynamic_cast<dve::TDVEQuery*>(Components(i))) q->Params().ParseSQL(q->SQL().GetText(), true);
  // Set last, so code that goes through the pointer finds the datasets already created.
  dm9100 = this;
}

Tdm9100::~Tdm9100() {
  // The test matters when a second module was built before this one goes: the pointer then belongs
  // to the newer module and must not be cleared.
  if (dm9100 == this) dm9100 = nullptr;
}

namespace {

// A list's four buttons and its navigation panel's border by its position.
void SetListButtons(TMainWindowServices& w, platform::TDataSet& list, const std::u16string& suffix,
                    const char16_t* grid) {
  // The button states come from the cursor's position alone. The suffix completes the control
  // names, so "book" leads to bt_nav_leftmax_book and "book_label" to bt_nav_leftmax_book_label.
  // Renaming a control in the window breaks this link without a compile error.
  const books::TNavButtons b = books::NavButtons(list.Bof(), list.Eof(), list.IsEmpty());
  ops::SetEnabled(w.FindComponent(u"bt_nav_leftmax_" + suffix), b.First);
  ops::SetEnabled(w.FindComponent(u"bt_nav_leftone_" + suffix), b.Prior);
  ops::SetEnabled(w.FindComponent(u"bt_nav_rightone_" + suffix), b.Next);
  ops::SetEnabled(w.FindComponent(u"bt_nav_rightmax_" + suffix), b.Last);
  if (platform::TComponent* nav = w.FindComponent(u"pn_nav_" + suffix))
    SetBorderColor(*nav, b.Empty ? w.vgc_dimmed : w.vgc_text);
  // Only a list that has rows but counts no more than one gets here: an empty list and one with
  // two rows both skip it. The window's hook is optional, so it is tested before the call.
  if (!b.Empty && list.RecordCount() <= 1 && w.Move_Grid_Width_And_Back)
    if (auto* g = ops::Control(w.FindComponent(grid))) w.Move_Grid_Width_And_Back(g);
}

}  // namespace

void Tdm9100::quhv_book_data_recsAfterScroll(platform::TDataSet* dataSet) {
  if (!LWindow || !LWindow->Visible() || !dataSet) return;
  TMainWindowServices& w = *LWindow;
  SetListButtons(w, *dataSet, u"book", u"gr_book_data");
  const bool rows = !dataSet->IsEmpty();
  ops::SetEnabled(w.FindComponent(u"cx_book_data_layout"), rows);
  ops::SetEnabled(w.FindComponent(u"cx_book_data_filter"), rows);
  // The buttons above are brought up to date even during a page change or a grid load; only the
  // repaints are held back, since they would otherwise run for each record the cursor passes.
  if (w.vgb_page_changing || w.vgb_grid_loading || dataSet->ControlsDisabled()) return;
  ops::Repaint(w.FindComponent(u"dg_book_image"));
  ops::Repaint(w.FindComponent(u"gr_book_data"));
}

// Works as the data list's handler does, but has no layout or filter box to switch, and repaints
// the grid only if it is showing.
void Tdm9100::quhv_book_label_recsAfterScroll(platform::TDataSet* dataSet) {
  if (!LWindow || !LWindow->Visible() || !dataSet) return;
  TMainWindowServices& w = *LWindow;
  SetListButtons(w, *dataSet, u"book_label", u"gr_book_label");
  if (w.vgb_page_changing || w.vgb_grid_loading || dataSet->ControlsDisabled()) return;
  if (ops::Visible(w.FindComponent(u"gr_book_label"))) ops::Repaint(w.FindComponent(u"gr_book_label"));
}

void Tdm9100::tbhv_book_importAfterPost(platform::TDataSet*) {
  // A bulk load posts row after row. With the flag set, loading 500 rows does not run the count
  // 500 times; the loader therefore has to see to the count itself when it is done.
  if (vgb_book_import_loading) return;
  dve::TDVEQuery& q = *quhv_book_import_realcount;
  // Closed first so that Open runs the count again and does not keep an earlier result.
  q.Close();
  q.Open();
  // Stored before the form is looked up, so the number is current even when fm1115 does not exist.
  vgi_import_selected = q.FieldByName(u"realcount")->AsInteger();
  q.Close();
  platform::vcl::TForm* form = LWindow ? LWindow->FindForm(u"fm1115") : nullptr;
  if (!form) return;
  platform::TComponent* score = form->FindComponent(u"pn_score");
  ops::SetCaption(score, platform::IntToStr(vgi_import_selected));
  ops::SetVisible(score, true);
  ops::Repaint(score);
  // Saving needs at least one selected row: going from 1 to 0 disables the button again.
  ops::SetEnabled(form->FindComponent(u"bt_save"), vgi_import_selected > 0);
  ops::Repaint(form->FindComponent(u"gr_book_import"));
}

void Tdm9100::tbhv_book_importAfterScroll(platform::TDataSet* dataSet) {
  platform::vcl::TForm* form = LWindow ? LWindow->FindForm(u"fm1115") : nullptr;
  if (!form || !form->Visible() || !dataSet) return;
  ops::Repaint(form->FindComponent(u"gr_book_import"));
  // Repeats the steps of SetListButtons, because that helper looks for its controls in the main
  // window and these belong to the import form.
  const books::TNavButtons b = books::NavButtons(dataSet->Bof(), dataSet->Eof(), dataSet->IsEmpty());
  ops::SetEnabled(form->FindComponent(u"bt_nav_leftmax_book_import"), b.First);
  ops::SetEnabled(form->FindComponent(u"bt_nav_leftone_book_import"), b.Prior);
  ops::SetEnabled(form->FindComponent(u"bt_nav_rightone_book_import"), b.Next);
  ops::SetEnabled(form->FindComponent(u"bt_nav_rightmax_book_import"), b.Last);
  // LWindow needs no test here, since a form could only have been found through it.
  if (platform::TComponent* nav = form->FindComponent(u"pn_nav_book_import"))
    SetBorderColor(*nav, b.Empty ? LWindow->vgc_dimmed : LWindow->vgc_text);
}

// A cancelled edit stores nothing, so the selected count stands and only the grid is redrawn to
// drop the abandoned values.
void Tdm9100::tbhv_book_importAfterCancel(platform::TDataSet*) {
  platform::vcl::TForm* form = LWindow ? LWindow->FindForm(u"fm1115") : nullptr;
  if (form) ops::Repaint(form->FindComponent(u"gr_book_import"));
}

}  // namespace dovra
