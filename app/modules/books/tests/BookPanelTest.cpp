// The books panel on the fixture's records in the real main window: the
// modes and their layouts, counts, filter, find and letters, the grids'
// pixels, the detail line and the record tiles, the commands with stand-in
// forms, the label page with its print queue, and the list's buttons; its
// screens are saved.
#include <gmock/gmock.h>

#include <QColor>
#include <QImage>
#include <QWidget>
#include <filesystem>
#include <fstream>

#include "app/modules/books/tests/BookPanelTesting.h"
#include "app/overview/Detours.h"
#include "app/overview/hv1000_search.h"
#include "app/overview/hv1000over.h"
#include "app/shell/tests/RecordingReportHost.h"
#include "app/system/ComponentOps.h"
#include "app/system/hv9000.h"
#include "platform/pack/PictureStore.h"
#include "platform/rtl/Convert.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/testing/Testing.h"

namespace dovra::testing {
namespace {

// Every test starts with the panel opened on the books through its start tile, as a user would
// reach it. The helpers then set a control and call the panel's handler directly, so a test does
// not depend on the control raising its own event.
struct BookPanel : BookPanelFixture {
  BookPanel() { OpenByTile(u"tile_book"); }
  // The start tile slides the apps page in with the panel on it.
  void OpenByTile(const char16_t* tile) {
    // The slide runs on the test clock. The loop gives it at most 200 steps of 20 ms, which is
    // 4000 ms of that clock, and stops as soon as the page set is at rest. The last call handles
    // what the end of the slide left in the queue.
    frame->tile_infoClick(frame->NamedAs<TMetroTile>(tile));
    for (int i = 0; i < 200 && frame->aps_global->Changing(); ++i) {
      seams.clock.Advance(20);
      vcl::ProcessMessages();
    }
    vcl::ProcessMessages();
  }
  // Walking the list moves its cursor, and the walk ends on the first row. A test that needs a
  // certain record selected has to call Select after this, not before.
  std::vector<std::u16string> Titles() {
    std::vector<std::u16string> out;
    for (List().First(); !List().Eof(); List().Next()) out.push_back(Title());
    List().First();
    return out;
  }
  // The next question is answered by that button.
  void Answer(const char16_t* button) {
    seams.driver.OnModal(u"fm9910", [button](vcl::TForm& f) { vcl::Testing::Click(f, button); });
  }
  // The handler is called with no sender after the index is set. Positions count from 0, so the
  // seven layouts are 0 to 6.
  void Layout(int32_t position) {
    panel->cx_book_data_layout->SetItemIndex(position);
    panel->cx_book_data_layoutChange(nullptr);
  }
  // An entry that is not in the list leaves the old choice in place, and the handler still runs.
  // The list's entries belong to the current layout, so Layout comes first.
  void Filter(const std::u16string& entry) {
    auto& items = panel->cx_book_data_filter->Items();
    for (int32_t i = 0; i < items.Count(); ++i)
      if (items.Get(i) == entry) panel->cx_book_data_filter->SetItemIndex(i);
    panel->cx_book_data_filterChange(nullptr);
  }
  // A fatal assertion in a helper ends the helper and not the test that called it, so later
  // failures in the same test may just follow from this one.
  void Select(const std::u16string& title) {
    ASSERT_TRUE(List().Locate(u"Title", platform::Variant(title), {})) << Utf8(title);
  }
  // Pending messages are handled first so that the picture shows the current state. The grab makes
  // the grid paint, and some tests call this for the paint alone and drop the picture.
  QImage GridImage() {
    vcl::ProcessMessages();
    return panel->gr_book_data->Widget()->grab().toImage();
  }
  // Runs the command with a script for the form it is to open, which
  // notes the form's name, width and the action it was given.
  void Run(const char16_t* form, const std::function<void()>& command) {
    // The note reads like "fm1110 620 booknew": form, width, action. The width is the one the
    // panel gave the form, and the action is read while the form is open.
    const std::string name = Utf8(form);
    seams.driver.OnModal(form, [this, name](vcl::TForm& f) {
      opened.push_back(name + " " + std::to_string(f.Width()) + " " + Utf8(frame->vgs_action));
      EXPECT_EQ(f.Caption(), frame->vgs_progname);
      f.SetModalResult(vcl::mrOk);
    });
    command();
  }
  std::vector<std::string> opened;
  int32_t MasterField(const char16_t* field) {
    dve::TDVETable& m = *dm9000->tbhv_syst_master;
    // The panel stores its settings in this table, so the record is read again before the field is
    // taken. Otherwise an older buffered value could be compared.
    m.Refresh();
    return m.FieldByName(field)->AsInteger();
  }
};

TEST_F(BookPanel, EachModeOpensOnItsListWithItsLayoutsAndCount) {
  EXPECT_TRUE(panel->pn_book->Visible());
  EXPECT_EQ(panel->cx_book_data_layout->Items().Count(), 7);
  EXPECT_EQ(panel->cx_book_data_layout->Text(), u"Title");
  EXPECT_EQ(panel->lb_book_data_subcaption->Caption(), u"4 books");
  EXPECT_EQ(panel->pn_book_score->Caption(), u"4 books");
  // The fixture's four books in title order, which is the order of layout 0. Titles leaves the
  // list on Blue Harbour, the row the enabled commands below refer to.
  EXPECT_EQ(Titles(), (std::vector<std::u16string>{u"Blue Harbour", u"Quiet Rivers", u"Rain Notes", u"Zebra Days"}));
  EXPECT_TRUE(panel->gr_book_data->Visible());
  // The heading is made of three parts: the mode, the page's tab and the layout. The same check
  // after the switch to discs shows that just the first part changes.
  EXPECT_EQ(panel->pn_book_head->Caption(),
            Caption(u"lb_view_book") + u" - " + panel->ts_book_data->Caption() + u" - Title");
  EXPECT_FALSE(Caption(u"bts_book_new").empty());
  EXPECT_EQ(Caption(u"bts_book_new"), Caption(u"mm_book_deta_new"));
  // Report and export wait for their chooser and writer.
  EXPECT_FALSE(Enabled(u"bts_book_report"));
  EXPECT_FALSE(Enabled(u"bts_book_export"));
  EXPECT_TRUE(Enabled(u"bts_book_view"));
  Grab("book-list");

  panel->mm_disc_deta_show_pageClick(nullptr);
  EXPECT_EQ(panel->lb_book_data_subcaption->Caption(), u"2 " + platform::LowerCaseWide(Caption(u"lb_view_disc")));
  EXPECT_EQ(panel->pn_book_head->Caption(),
            Caption(u"lb_view_disc") + u" - " + panel->ts_book_data->Caption() + u" - Title");
  EXPECT_TRUE(ops::Visible(frame->FindComponent(u"bts_book_sync")));
  Grab("disc-list");

  // Films: none. The no-entries line shows, the record commands and the
  // letters are off, New stays on.
  panel->mm_film_deta_show_pageClick(nullptr);
  EXPECT_EQ(panel->lb_book_data_subcaption->Caption(), u"0 " + platform::LowerCaseWide(Caption(u"lb_view_film")));
  EXPECT_FALSE(panel->gr_book_data->Visible());
  EXPECT_TRUE(panel->pn_book_image_bottom->Visible());
  EXPECT_EQ(panel->pn_book_image_bottom_text->Caption(), Caption(u"lb_plan_entry_null"));
  // These need a record to work on. New needs none, so it is checked separately and stays enabled.
  for (const char16_t* off : {u"bts_book_mod", u"bts_book_view", u"bts_book_del", u"bt_book_A", u"bt_book_image"})
    EXPECT_FALSE(Enabled(off)) << Utf8(off);
  EXPECT_TRUE(Enabled(u"bts_book_new"));
  EXPECT_TRUE(Enabled(u"tb_recnew"));
  Grab("film-empty");
}

TEST_F(BookPanel, TheMediaAndHelpTilesShowTheirPicturesAndTexts) {
  // The tile's picture is compared with the one the store holds under that name. The check for an
  // empty picture comes first, because two missing pictures would otherwise count as equal.
  auto shows = [&](const char16_t* tile, const char16_t* picture) {
    const platform::pack::TSmoothPicture& shown = frame->NamedAs<TMetroTile>(tile)->Picture();
    return !shown.Empty() && shown.Image() == platform::pack::TPictureStore::Instance().Picture(picture).Image();
  };
  // Several hints are put together from this general word, a colon and a text in small letters.
  // Building the prefix from the same text key keeps the test free of the wording.
  const std::u16string info = frame->TextByKey(u"lb_info", 8600, 0) + u": ";
  // The disc mode is entered first, since the captions and hints below belong to it. The film and
  // book modes at the end show that the same tiles get other hints.
  panel->mm_disc_deta_show_pageClick(nullptr);
  const struct {
    const char16_t *Tile, *Picture, *Caption;
  } tiles[] = {{u"bts_book_sync", u"im_book_sync24", u"Sync"},
               {u"bt_book_disc_playit_all", u"im_book_play_all24", u"Play all"},
               {u"bt_book_disc_playit_mix", u"im_book_play_mix24", u"Shuffle"},
               {u"bts_disc_play_close2", u"im_book_play_stop24", u""},
               {u"bts_book_help", u"im_book_help24", u"Help"},
               {u"bts_book_label_help", u"im_book_help24", u"Help"},
               {u"bts_book_readone", u"im_book_play_discfilm32", u"Play"}};
  for (const auto& c : tiles) {
    EXPECT_TRUE(shows(c.Tile, c.Picture)) << Utf8(c.Tile);
    EXPECT_EQ(Caption(c.Tile), c.Caption) << Utf8(c.Tile);
  }
  auto hint = [&](const char16_t* name) { return ops::Hint(frame->FindComponent(name)); };
  EXPECT_EQ(hint(u"bts_book_sync"), u"Bring in the music files of a folder");
  EXPECT_EQ(hint(u"bt_book_disc_playit_all"), info + u"play all");
  EXPECT_EQ(hint(u"bt_book_disc_playit_mix"), info + u"shuffle");
  EXPECT_EQ(hint(u"bts_book_readone"), info + u"play");
  EXPECT_EQ(hint(u"bts_disc_play_close2"), u"Stop playing");
  EXPECT_EQ(hint(u"bts_book_help"), u"Help on this page");
  EXPECT_EQ(Caption(u"bt_book_disc_playit_one"), u"Play");
  panel->mm_film_deta_show_pageClick(nullptr);
  EXPECT_EQ(hint(u"bts_book_sync"), u"Bring in the film files of a folder");
  EXPECT_EQ(hint(u"bt_book_film_playit_one"), u"Play the selected film");
  panel->mm_book_deta_show_pageClick(nullptr);
  EXPECT_EQ(hint(u"bts_book_readone"), info + platform::LowerCaseWide(Caption(u"lb_epub_click_info")));
  EXPECT_FALSE(ops::Visible(frame->FindComponent(u"bts_book_sync")));
}

TEST_F(BookPanel, ALayoutIsStoredForItsModeOnlyAndNotWhileThePageChanges) {
  // Taken as the baseline: the books' stored layout must come out unchanged after the films'
  // layout is set.
  const int32_t books = MasterField(u"hv_syst_master_last_order_book");
  panel->mm_film_deta_show_pageClick(nullptr);
  Layout(3);
  EXPECT_EQ(MasterField(u"hv_syst_master_last_order_film"), 3);
  EXPECT_EQ(MasterField(u"hv_syst_master_last_order_book"), books);
  // While this flag is set the combo box may move but nothing is stored. The box goes to 5 here,
  // and the stored value must stay at the 3 chosen before.
  frame->vgb_page_changing = true;
  Layout(5);
  frame->vgb_page_changing = false;
  EXPECT_EQ(MasterField(u"hv_syst_master_last_order_film"), 3);
  // The books open again on their own layout.
  panel->mm_book_deta_show_pageClick(nullptr);
  EXPECT_EQ(panel->cx_book_data_layout->ItemIndex(), books);
}

TEST_F(BookPanel, TheFilterListsValueStaysAcrossARerunAndTheFindJoinsIt) {
  // Layout 1 sorts by author. Zebra Days has none and comes first, followed by the books of L, of
  // Quist and of Rowe.
  Layout(1);
  EXPECT_EQ(Titles(), (std::vector<std::u16string>{u"Zebra Days", u"Blue Harbour", u"Quiet Rivers", u"Rain Notes"}));
  EXPECT_EQ(panel->gr_book_data->Columns()[1]->FieldName(), u"Author");
  Filter(u"Quist, Olaf");
  EXPECT_EQ(frame->vgs_list_filter, u"author = \"Quist, Olaf\"");
  EXPECT_EQ(Titles(), std::vector<std::u16string>{u"Quiet Rivers"});
  // The line under the heading says that the list is filtered, while the score panel shows the
  // bare number.
  EXPECT_EQ(panel->lb_book_data_subcaption->Caption(), u"1 book (filtered)");
  EXPECT_EQ(panel->pn_book_score->Caption(), u"1 book");
  // A save's re-run keeps the filter.
  panel->proc_book_data_exec_query(nullptr);
  EXPECT_EQ(Titles(), std::vector<std::u16string>{u"Quiet Rivers"});
  // The find bar opens on it; a quote typed goes at once.
  panel->lb_book_data_searchClick(nullptr);
  ASSERT_TRUE(panel->pn_book_find->Visible());
  // Setting the text runs the find as typing would. The double quote is taken out because the
  // filter puts its values between double quotes.
  panel->ed_book_find->SetText(u"Ri\"ver");
  EXPECT_EQ(panel->ed_book_find->Text(), u"River");
  // The seven find conditions are joined by OR inside brackets, and the list's filter follows with
  // AND. AND binds tighter than OR, so without the brackets the author condition would limit the
  // owner test alone and the other six would match any author.
  EXPECT_EQ(List().Filter(),
            u"(lower(title) LIKE \"%river%\" OR lower(author) LIKE \"%river%\" OR lower(bookform) LIKE \"%river%\" OR "
            u"lower(content) LIKE \"%river%\" OR lower(series) LIKE \"%river%\" OR lower(reference) LIKE \"%river%\" "
            u"OR lower(owner) LIKE \"%river%\") AND author = \"Quist, Olaf\"");
  EXPECT_EQ(panel->lb_book_data_subcaption->Caption(), u"1 book (filtered)");
  Grab("book-find");
  // Nothing found while typing: the bar stays open.
  panel->ed_book_find->SetText(u"nothing here");
  EXPECT_EQ(List().RecordCount(), 0);
  EXPECT_TRUE(panel->pn_book_find->Visible());
  EXPECT_TRUE(Enabled(u"bts_book_search"));
  // A re-run that finds nothing closes the bar: the list comes back.
  panel->proc_book_data_exec_query(nullptr);
  EXPECT_FALSE(panel->pn_book_find->Visible());
  EXPECT_EQ(panel->ed_book_find->Text(), u"");
  EXPECT_EQ(Titles(), std::vector<std::u16string>{u"Quiet Rivers"});
}

TEST_F(BookPanel, AQuoteInAFilterValueStaysAValue) {
  // The author is entered in the key table and then used by a record, so the name is there both
  // for the filter's list and for the rows it has to match.
  Key(u"hv_book_author", u"O\"Neil", u"book");
  AddRecord(u"Deep Green", u"O\"Neil", u"Paperback", u"Novel", u"Anna", u"book", u"O-00000001");
  Layout(1);
  Filter(u"O\"Neil");
  // A double quote within a quoted value is doubled, so O"Neil becomes "O""Neil" and the value
  // cannot end early. The filter thus matches one title and not a broken condition.
  EXPECT_EQ(frame->vgs_list_filter, u"author = \"O\"\"Neil\"");
  EXPECT_EQ(Titles(), std::vector<std::u16string>{u"Deep Green"});
  // The dash stands for records with no author, which is Zebra Days here.
  Filter(u"-");
  EXPECT_EQ(Titles(), std::vector<std::u16string>{u"Zebra Days"});
  // The last layout filters by whether a book is lent, with three entries. The second one becomes
  // the condition mylend = 0, which picks Quiet Rivers, the lent book.
  Layout(6);
  ASSERT_EQ(panel->cx_book_data_filter->Items().Count(), 3);
  panel->cx_book_data_filter->SetItemIndex(1);
  panel->cx_book_data_filterChange(nullptr);
  EXPECT_EQ(frame->vgs_list_filter, u"mylend = 0");
  EXPECT_EQ(Titles(), std::vector<std::u16string>{u"Quiet Rivers"});
}

TEST_F(BookPanel, LettersTryTheNextLettersThenTheLastRow) {
  // The handler learns the letter from the button it is given as sender, so the button itself is
  // passed and no click is needed. The return value is the title of the row it stopped on.
  auto letter = [&](const char16_t* name) {
    panel->bt_book_AClick(frame->FindComponent(name));
    return Title();
  };
  EXPECT_EQ(letter(u"bt_book_Q"), u"Quiet Rivers");
  // No title begins with S, so the search goes on through the following letters and stops at Z.
  EXPECT_EQ(letter(u"bt_book_S"), u"Zebra Days");
  Layout(1);
  EXPECT_EQ(letter(u"bt_book_S"), u"Rain Notes");  // the last row: Rowe, Ada
  EXPECT_EQ(letter(u"bt_book_L"), u"Blue Harbour");
  // The list stands on Blue Harbour from the letter before. Q would move it to Quiet Rivers, so
  // the unchanged title shows that the handler did nothing.
  frame->vgb_page_changing = true;
  EXPECT_EQ(letter(u"bt_book_Q"), u"Blue Harbour");
  frame->vgb_page_changing = false;
}

TEST_F(BookPanel, TheListGridsRowsMarksAndSelection) {
  Select(u"Blue Harbour");
  const QImage image = GridImage();
  const int32_t title = panel->gr_book_data->TitleRowHeight();
  const int32_t h = panel->gr_book_data->DefaultRowHeight();
  // Rows count from 1 below the title row. The sample lies 2 pixels under the row's upper edge,
  // above the text; for row 3 that is title + 2 * h + 2.
  auto at = [&](int32_t row, int32_t x) { return image.pixelColor(x, title + (row - 1) * h + 2); };
  // Row 1 selected, then the stripes: row 2 even, row 3 odd.
  EXPECT_EQ(at(1, 60), QColor(178, 34, 34));
  EXPECT_EQ(at(2, 60), QColor(114, 114, 114));
  EXPECT_EQ(at(3, 60), QColor(134, 134, 134));
  // The lent mark on Quiet Rivers (row 2) and the e-book's on Rain Notes
  // (row 3), right in the first cell; none on Zebra Days.
  const int32_t right = panel->gr_book_data->Columns()[0]->Width();
  // The search covers a strip 9 pixels wide near the cell's right edge, with some space left at
  // the top and bottom of the row. One pure white pixel is enough to count as a mark.
  auto marked = [&](int32_t row) {
    for (int32_t y = title + (row - 1) * h + 5; y < title + row * h - 4; ++y)
      for (int32_t x = right - 12; x < right - 3; ++x)
        if (image.pixelColor(x, y) == QColor(Qt::white)) return true;
    return false;
  };
  EXPECT_TRUE(marked(2));
  EXPECT_TRUE(marked(3));
  EXPECT_FALSE(marked(4));
  // The hovered row takes the hover colour, never under the scroll bar.
  const int32_t y3 = title + 2 * h + 8;
  panel->gr_book_dataMouseMove(nullptr, 0, 60, y3);
  EXPECT_EQ(GridImage().pixelColor(60, title + 2 * h + 2), QColor(178, 34, 34));
  // The same height but 3 pixels from the right edge, where the scroll bar is. The row has to go
  // back to its stripe although the pointer is still level with it.
  panel->gr_book_dataMouseMove(nullptr, 0, panel->gr_book_data->ClientWidth() - 3, y3);
  EXPECT_EQ(GridImage().pixelColor(60, title + 2 * h + 2), QColor(134, 134, 134));
  panel->gr_book_dataMouseLeave(nullptr);
  // The grid read only the rows it shows.
  ASSERT_FALSE(panel->PaintedRows.empty());
  // The list stands at its top, so the rows on screen are the records from 1 up to the visible
  // count. A higher number would mean that the paint had read past them.
  for (int32_t recNo : panel->PaintedRows) EXPECT_LE(recNo, panel->gr_book_data->VisibleRowCount());
}

TEST_F(BookPanel, PointingAtThePictureGridAndTheLabelsShowsTheHoverAndTheHand) {
  panel->bt_book_imageClick(nullptr);
  ASSERT_TRUE(panel->dg_book_image->Visible());
  vcl::TDBCtrlGrid& grid = *panel->dg_book_image;
  // Panels count from 0, so centre(1) is the second record and centre(5) the sixth place, which
  // has no record.
  auto centre = [&](int32_t index) {
    const platform::TRect r = grid.PanelRect(index);
    return platform::TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
  };
  // A box's fill, just inside its left edge.
  auto fill = [&](int32_t index) {
    vcl::ProcessMessages();
    const platform::TRect r = grid.PanelRect(index);
    return grid.Widget()->grab().toImage().pixelColor(r.Left + 3, r.Top + 30);
  };
  // Stale rectangles of another grid are made anew for this one.
  frame->vga_panel_rects.assign(1, {10, 0, 0, 0});
  const platform::TPoint second = centre(1);
  panel->dg_book_imageMouseMove(nullptr, 0, second.X, second.Y);
  ASSERT_GT(frame->vga_panel_rects.size(), 1u);
  // The second number of the first entry holds the hovered panel counted from 1, so index 1 gives
  // 2. It is -2 over a place without a record and -1 once the pointer has left.
  EXPECT_EQ(frame->vga_panel_rects[0][1], 2);
  EXPECT_EQ(grid.Cursor(), vcl::crHandPoint);
  EXPECT_EQ(fill(1), QColor(178, 34, 34));
  EXPECT_EQ(fill(2), QColor(134, 134, 134));
  // Past the fourth record: no hover, no hand.
  const platform::TPoint sixth = centre(5);
  panel->dg_book_imageMouseMove(nullptr, 0, sixth.X, sixth.Y);
  EXPECT_EQ(frame->vga_panel_rects[0][1], -2);
  EXPECT_EQ(grid.Cursor(), vcl::crDefault);
  EXPECT_EQ(fill(1), QColor(134, 134, 134));
  panel->dg_book_imageMouseMove(nullptr, 0, second.X, second.Y);
  panel->dg_book_imageMouseLeave(nullptr);
  EXPECT_EQ(frame->vga_panel_rects[0][1], -1);
  EXPECT_EQ(fill(1), QColor(134, 134, 134));
  // While the page changes the pointer moves nothing.
  frame->vgb_page_changing = true;
  // The pointer is over the second record again. The entry must keep the -1 of the leave before it
  // and not turn into 2.
  panel->dg_book_imageMouseMove(nullptr, 0, second.X, second.Y);
  EXPECT_EQ(frame->vga_panel_rects[0][1], -1);
  frame->vgb_page_changing = false;
  // A click gives the find edit its focus back while the bar shows.
  panel->lb_book_data_searchClick(nullptr);
  ASSERT_TRUE(panel->pn_book_find->Visible());
  // The focus is moved to the grid first. Without that the edit could still have it from the
  // opening of the bar, and the check would prove nothing.
  panel->dg_book_image->SetFocus();
  panel->dg_book_imageClick(nullptr);
  EXPECT_TRUE(panel->ed_book_find->Focused());
  panel->im_book_imggridMouseLeave(nullptr);
  EXPECT_EQ(panel->im_book_imggrid->Cursor(), vcl::crHandPoint);

  // The label list: the hovered row takes the hover colour, the pointer
  // leaving gives the stripes back.
  panel->lb_book_data_labelClick(nullptr);
  ASSERT_TRUE(panel->gr_book_label->Visible());
  vcl::TDBGrid& labels = *panel->gr_book_label;
  const int32_t title = labels.TitleRowHeight(), h = labels.DefaultRowHeight();
  auto row = [&](int32_t n) {
    vcl::ProcessMessages();
    return labels.Widget()->grab().toImage().pixelColor(60, title + (n - 1) * h + 2);
  };
  EXPECT_EQ(row(2), QColor(114, 114, 114));
  // The y value is one full row plus 8 pixels below the title row, hence inside the second label.
  // The sample in row(2) is taken from the same row.
  panel->gr_book_labelMouseMove(nullptr, 0, 60, title + h + 8);
  EXPECT_EQ(row(2), QColor(178, 34, 34));
  EXPECT_EQ(labels.Cursor(), vcl::crHandPoint);
  panel->gr_book_labelMouseLeave(nullptr);
  EXPECT_EQ(row(2), QColor(114, 114, 114));
  EXPECT_EQ(labels.Cursor(), vcl::crDefault);
}

TEST_F(BookPanel, ACellClickPointsAndGivesTheFindEditItsFocusBack) {
  panel->lb_book_data_searchClick(nullptr);
  ASSERT_TRUE(panel->pn_book_find->Visible());
  panel->gr_book_data->SetFocus();
  // Called without a column, since pointing and giving back the focus do not depend on which cell
  // was hit.
  panel->gr_book_dataCellClick(nullptr);
  EXPECT_TRUE(panel->ed_book_find->Focused());
  EXPECT_EQ(panel->gr_book_data->Cursor(), vcl::crHandPoint);
  panel->bt_book_find_closeClick(nullptr);
  // An empty list: the default cursor.
  panel->mm_film_deta_show_pageClick(nullptr);
  panel->gr_book_dataCellClick(nullptr);
  EXPECT_EQ(panel->gr_book_data->Cursor(), vcl::crDefault);
}

TEST_F(BookPanel, TheHelpTilesOpenThePanelsHelpAndTheSwapTileMovesTheLetters) {
  // One script is enough for the two clicks: the first comes while the page changes and opens
  // nothing, so the script is left for the second.
  seams.driver.OnModal(u"fm9950", [](vcl::TForm& f) { f.SetModalResult(vcl::mrOk); });
  frame->vgs_help_numb.clear();
  frame->vgb_page_changing = true;
  vcl::Testing::Click(*frame, u"bts_book_help");
  EXPECT_EQ(frame->vgs_help_numb, u"");
  frame->vgb_page_changing = false;
  vcl::Testing::Click(*frame, u"bts_book_help");
  EXPECT_EQ(frame->vgs_help_numb, u"fm1100");
  // The help is told the panel's current heading, so it knows which mode and layout the user was
  // looking at.
  EXPECT_EQ(frame->vgs_help_screen, panel->pn_book_head->Caption());
  // The swap flips the stored side, each time; not while the page changes.
  auto right = [&] {
    dve::TDVETable& m = *dm9000->tbhv_syst_master;
    m.Refresh();
    return m.FieldByName(u"hv_syst_master_alpha_rightyn")->AsBoolean();
  };
  const bool before = right();
  // Run by its slot name here and called directly further down, so the test also covers that the
  // name is registered with the frame.
  ASSERT_TRUE(frame->RunSlot(u"bt_book_alpha_swapClick"));
  EXPECT_EQ(right(), !before);
  frame->vgb_page_changing = true;
  panel->bt_book_alpha_swapClick(nullptr);
  EXPECT_EQ(right(), !before);
  frame->vgb_page_changing = false;
  panel->bt_book_alpha_swapClick(nullptr);
  EXPECT_EQ(right(), before);
}

TEST_F(BookPanel, TheSelectedRowSetsTheRecordTilesAndTheRating) {
  Select(u"Rain Notes");
  // The grid is painted before the tiles are checked, and the picture is not used. The same pair
  // of calls is repeated below for each record selected.
  GridImage();
  EXPECT_TRUE(Enabled(u"bts_book_readone"));
  EXPECT_FALSE(Enabled(u"bts_book_lend"));
  EXPECT_EQ(panel->ShownSlot15, u"im_cabinet_open_disabled");
  EXPECT_EQ(panel->ShownSlot17, u"im_epub_one");
  // No rating: three, the neutral face; the hover shows the kiss.
  EXPECT_EQ(panel->bts_book_like->Caption(),
            u"<FONT size=\"10\" face=\"Tahoma\"><B>3<P align=\"center\"></P></B></FONT><FONT size=\"8\" "
            u"face=\"Tahoma\">" +
                frame->TextByKey(u"lb_stars2", 1040, 0) + u"<P align=\"center\"></P></FONT>");
  EXPECT_EQ(panel->ShownRatingFace, u"im_emoi_neutral");
  panel->bts_book_likeMouseEnter(nullptr);
  EXPECT_EQ(panel->ShownRatingFace, u"im_emoi_kiss");
  panel->bts_book_likeMouseLeave(nullptr);
  // The rating is written straight to the table, so the panel has heard nothing of it. The repaint
  // is what makes it read the new value, 4, and choose the face that goes with it.
  Exec(u"INSERT INTO hv_syst_like (hv_syst_like_link, hv_syst_like_link_id, hv_syst_like_stars) VALUES ('book', " +
       platform::IntToStr(RainNotes) + u", 4)");
  panel->gr_book_data->Repaint();
  GridImage();
  EXPECT_EQ(panel->bts_book_like->Caption(),
            u"<FONT size=\"10\" face=\"Tahoma\"><B>4<P align=\"center\"></P></B></FONT><FONT size=\"8\" "
            u"face=\"Tahoma\">" +
                frame->TextByKey(u"lb_stars2", 1040, 0) + u"<P align=\"center\"></P></FONT>");
  EXPECT_EQ(panel->ShownRatingFace, u"im_emoi_wink");

  Select(u"Quiet Rivers");
  GridImage();
  EXPECT_TRUE(Enabled(u"bts_book_lend"));
  EXPECT_FALSE(Enabled(u"bts_book_readone"));
  // A lent disc does not play, though its file is there.
  panel->mm_disc_deta_show_pageClick(nullptr);
  // The two discs differ in this point: Old Roads is lent and may not be played, Night Train is at
  // home and may.
  Select(u"Old Roads");
  GridImage();
  EXPECT_FALSE(Enabled(u"bts_book_readone"));
  EXPECT_FALSE(Enabled(u"bt_book_disc_playit_one"));
  Select(u"Night Train");
  GridImage();
  EXPECT_TRUE(Enabled(u"bt_book_disc_playit_one"));
}

TEST_F(BookPanel, TheDetailLineNamesThePositionAndTheMarks) {
  Select(u"Quiet Rivers");
  // The handler of the data source is called directly with no field, as it would be after a move
  // to another record.
  panel->ds_book_data_recsDataChange(nullptr);
  // In brackets stand the place in the list, the number of records and the mark: Quiet Rivers is
  // second of four and lent, hence X. An e-book has E. Title, author, form and content follow.
  EXPECT_THAT(Utf8(panel->pn_book_image_bottom_text->Caption()),
              ::testing::EndsWith(": [2/4 X] Quiet Rivers | Quist, Olaf | Hardcover | Travel"));
  Select(u"Rain Notes");
  panel->ds_book_data_recsDataChange(nullptr);
  EXPECT_THAT(Utf8(panel->pn_book_image_bottom_text->Caption()),
              ::testing::EndsWith(": [3/4 E] Rain Notes | Rowe, Ada | E-book | Poems"));
  // A long title is cut to the panel.
  AddRecord(std::u16string(90, u'W'), u"Lind, Vera", u"Paperback", u"Novel", u"Anna", u"book", u"L-00000002");
  panel->proc_book_data_exec_query(nullptr);
  Select(std::u16string(90, u'W'));
  panel->ds_book_data_recsDataChange(nullptr);
  EXPECT_THAT(Utf8(panel->pn_book_image_bottom_text->Caption()), ::testing::EndsWith(" ..."));
}

TEST_F(BookPanel, ThePictureViewIsStoredAndAnEmptiedListGoesBackToTheGrid) {
  panel->bt_book_imageClick(nullptr);
  EXPECT_EQ(frame->vgs_view_book, u"I");
  EXPECT_EQ(MasterField(u"hv_syst_master_book_data_or_image"), 1);
  EXPECT_TRUE(panel->dg_book_image->Visible());
  Grab("book-pictures");
  // Emptied with the find bar closed: back to the list, stored.
  Exec(u"DELETE FROM hv_book_hist WHERE hv_book_hist_disc = 'book'");
  panel->proc_book_data_exec_query(nullptr);
  EXPECT_EQ(frame->vgs_view_book, u"D");
  EXPECT_EQ(MasterField(u"hv_syst_master_book_data_or_image"), 0);
  Grab("book-empty");
}

TEST_F(BookPanel, CoversComeFromTheContainerDecodedOncePerRun) {
  // The container is opened before any cover is stored or looked for, because the calls below read
  // from it and not from the images folder.
  OpenPictureContainer(*frame, folder.File("Dovra_img.cfs"));
  {
    // A 600 x 800 cover of Blue Harbour, moved into the container as the
    // record forms do; the folder keeps its case, the file name is lower.
    QImage image(600, 800, QImage::Format_RGB32);
    image.fill(QColor(10, 120, 200));
    ASSERT_TRUE(image.save(QString::fromStdString(folder.File("images/book_l-00000001.jpg")), "JPEG", 60));
    frame->JPG_Into_Smaller_File(frame->vgs_dir_images + u"/book_l-00000001.jpg");
  }
  ASSERT_TRUE(frame->cfs_file_exist(frame->vgs_dir_images + u"/book_l-00000001.jpg"));
  // Blue Harbour's record is still the current one. Its cover is in the container, so the record
  // form gets the wider size with room for the picture.
  EXPECT_EQ(panel->RecordFormWidth(), 815);
  // A cover flag without its file in the container: 620.
  Exec(u"UPDATE hv_book_hist SET hv_book_hist_image_yn = true WHERE hv_book_hist_title = 'Zebra Days'");
  dm->tbhv_book_hist->Refresh();
  Select(u"Zebra Days");
  EXPECT_EQ(panel->RecordFormWidth(), 620);
  Select(u"Blue Harbour");
  panel->bt_book_imageClick(nullptr);
  ASSERT_TRUE(panel->dg_book_image->Visible());
  // Two paints in a row and one decode: the second takes the cover from what the panel has kept.
  panel->dg_book_image->Widget()->grab();
  panel->dg_book_image->Widget()->grab();
  EXPECT_EQ(panel->CoverDecodes(), 1);
  // The cover's colour inside the first panel's image box.
  const QImage shown = panel->dg_book_image->Widget()->grab().toImage();
  const platform::TRect box = PictureBox(panel->dg_book_image->PanelWidth(), panel->dg_book_image->PanelHeight());
  const QColor centre = shown.pixelColor((box.Left + box.Right) / 2, (box.Top + box.Bottom) / 2);
  // A JPEG does not keep colours exactly and the cover is scaled as well, so the blue of 200 and
  // the red of 10 are allowed to be off by 20.
  EXPECT_NEAR(centre.blue(), 200, 20);
  EXPECT_NEAR(centre.red(), 10, 20);
  // A re-run decodes it afresh.
  panel->proc_book_data_exec_query(nullptr);
  panel->dg_book_image->Widget()->grab();
  EXPECT_EQ(panel->CoverDecodes(), 2);
}

TEST_F(BookPanel, ALargeCoverIsShrunkOnceAfterThePaint) {
  OpenPictureContainer(*frame, folder.File("Dovra_img.cfs"));
  const std::string disk = folder.File("images/book_l-00000001.jpg");
  {
    // Noise keeps the JPEG far over 50,000 bytes; it goes into the
    // container as it is, as an older program left it.
    QImage image(600, 800, QImage::Format_RGB32);
    // A fixed seed and unsigned arithmetic, which wraps around without error, give the same noise
    // in every run. The upper 24 bits of the number become the colour of the pixel.
    uint32_t seed = 7;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        seed = seed * 1103515245u + 12345u;
        image.setPixel(x, y, 0xFF000000u | (seed >> 8));
      }
    ASSERT_TRUE(image.save(QString::fromStdString(disk), "JPEG", 95));
    // After the import the file on disk is removed, so that the container is the sole source. It
    // also makes the check at the end meaningful, that no copy is left in the folder.
    ASSERT_TRUE(frame->cfs_file_import(disk));
    std::filesystem::remove(disk);
  }
  // A missing file counts as size 0. The assertion that follows would catch that at the start, and
  // the read after the shrinking proves that the small size is not just an absent file.
  auto stored = [&] { return frame->cfs_file_size(u"book_l-00000001.jpg").value_or(0); };
  ASSERT_GT(stored(), 50000);
  Select(u"Blue Harbour");
  panel->bt_book_imageClick(nullptr);
  ASSERT_TRUE(panel->dg_book_image->Visible());
  panel->dg_book_image->Widget()->grab();
  // The paint only read it.
  EXPECT_GT(stored(), 50000);
  // The shrinking waits in the message queue and is done here, outside the paint. Before this call
  // the stored size has to be the old one.
  vcl::ProcessMessages();
  EXPECT_LE(stored(), 50000);
  vcl::TImage small(nullptr);
  ASSERT_TRUE(frame->cfs_file_read(frame->vgs_dir_images + u"/book_l-00000001.jpg", small));
  // The height of 800 goes down to 250, and the width follows in proportion: 600 * 250 / 800 =
  // 187.5, rounded to 188.
  EXPECT_EQ(small.Picture().Width(), 188);
  EXPECT_EQ(small.Picture().Height(), 250);
  // No copy stays in the images folder.
  EXPECT_FALSE(std::filesystem::exists(disk));
  EXPECT_FALSE(std::filesystem::exists(folder.File("images/book_l-00000001_org.jpg")));
  // Shown and decoded once; a re-run reads the small one.
  EXPECT_EQ(panel->CoverDecodes(), 1);
  panel->proc_book_data_exec_query(nullptr);
  panel->dg_book_image->Widget()->grab();
  vcl::ProcessMessages();
  EXPECT_EQ(panel->CoverDecodes(), 2);
  EXPECT_LE(stored(), 50000);
}

TEST_F(BookPanel, CommandsOpenTheirFormsByNameAndNothingWhileThePageChanges) {
  for (const char16_t* name : {u"fm1110", u"fm1120", u"fm1150", u"fm1180", u"fm1190"}) StandIn(name);
  // Five commands are run while the page changes. No script for a form is set at this point, and
  // both the list of opened forms and the menu command must stay empty.
  frame->vgb_page_changing = true;
  panel->lb_book_data_recnewClick(nullptr);
  panel->lb_book_data_recmodClick(nullptr);
  panel->bts_book_copyClick(nullptr);
  panel->bt_book_epub_importClick(nullptr);
  panel->bts_book_likeClick(nullptr);
  frame->vgb_page_changing = false;
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(frame->vgi_menu_command, 0);
  Run(u"fm1110", [this] { panel->lb_book_data_recnewClick(nullptr); });
  Run(u"fm1110", [this] { panel->bts_book_copyClick(nullptr); });
  // Blue Harbour's cover flag without its file in the container: 620.
  Select(u"Blue Harbour");
  Run(u"fm1120", [this] { panel->lb_book_data_recmodClick(nullptr); });
  Run(u"fm1150", [this] { panel->lb_book_data_recdelClick(nullptr); });
  Run(u"fm1180", [this] { panel->lb_book_data_reclendClick(nullptr); });
  Select(u"Quiet Rivers");
  Run(u"fm1190", [this] { panel->lb_book_data_recviewClick(nullptr); });
  // New and copy set the action. The four commands after them leave it alone, which is why
  // bookcopy is still there for modify, delete, lend and view.
  EXPECT_EQ(opened, (std::vector<std::string>{"fm1110 620 booknew", "fm1110 620 bookcopy", "fm1120 620 bookcopy",
                                              "fm1150 620 bookcopy", "fm1180 620 bookcopy", "fm1190 620 bookcopy"}));
  // The record the form works on is the list's.
  EXPECT_EQ(frame->ListRecordId(u"quhv_book_data_recs"), QuietRivers);
  // The import opens no form here. It leaves a command number for the frame, so the number is
  // checked in place of an opened form.
  panel->bt_book_epub_importClick(nullptr);
  EXPECT_EQ(frame->vgi_menu_command, 4011102);
  // A command from the label page shows the list first.
  panel->lb_book_data_labelClick(nullptr);
  ASSERT_EQ(panel->pc_book->ActivePageIndex(), 1);
  // The label page is active when the command starts. After the form has closed the first page
  // must be showing, as the new record belongs to the list.
  Run(u"fm1110", [this] { panel->lb_book_data_recnewClick(nullptr); });
  EXPECT_EQ(panel->pc_book->ActivePageIndex(), 0);
}

TEST_F(BookPanel, TheLabelPageListsTogglesAndGoesBackOnTheSameReference) {
  Select(u"Quiet Rivers");
  panel->lb_book_data_labelClick(nullptr);
  ASSERT_EQ(panel->pc_book->ActivePageIndex(), 1);
  dve::TDVEQuery& labels = *dm->quhv_book_label_recs;
  // Two of the three book labels are shown at first. The page opens on the label with the
  // reference of the selected book.
  EXPECT_EQ(labels.RecordCount(), 2);
  EXPECT_EQ(labels.FieldByName(u"Reference")->AsString(), u"Q-00000001");
  EXPECT_EQ(panel->lb_book_label_subcaption->Caption(), u"2 labels");
  EXPECT_TRUE(frame->lb_apps_recs_total->Visible());
  // Print waits for a host and its template.
  EXPECT_FALSE(Enabled(u"bts_book_label_print"));
  EXPECT_TRUE(Enabled(u"bts_book_label_del"));
  Grab("book-labels");
  // The toggle adds the third label and keeps the place by its reference. Its menu text changes
  // too, and a second use returns to the two labels.
  panel->lb_book_label_toggle_ynClick(nullptr);
  EXPECT_EQ(labels.RecordCount(), 3);
  EXPECT_EQ(labels.FieldByName(u"Reference")->AsString(), u"Q-00000001");
  EXPECT_EQ(Caption(u"mm_book_label_toggle_yn"), frame->TextByKey(u"mm_book_label_toggle_yn", 1000, 3));
  panel->lb_book_label_toggle_ynClick(nullptr);
  // The last label is chosen so that the way back has to search. If the list just kept its old
  // record, the reference would not have to match.
  labels.Last();
  const std::u16string reference = labels.FieldByName(u"Reference")->AsString();
  panel->lb_book_label_detaClick(nullptr);
  ASSERT_EQ(panel->pc_book->ActivePageIndex(), 0);
  EXPECT_EQ(List().FieldByName(u"Reference")->AsString(), reference);
  // Entering music from the label page refreshes its labels once, then
  // shows its list.
  panel->lb_book_data_labelClick(nullptr);
  panel->mm_disc_deta_show_pageClick(nullptr);
  EXPECT_EQ(panel->pc_book->ActivePageIndex(), 0);
  EXPECT_EQ(labels.RecordCount(), 1);
  EXPECT_EQ(List().RecordCount(), 2);
}

TEST_F(BookPanel, AViewFromTheLabelPageLandsOnTheLabelsRecordOrTheFirst) {
  StandIn(u"fm1190");
  panel->lb_book_data_labelClick(nullptr);
  dve::TDVEQuery& labels = *dm->quhv_book_label_recs;
  // A label and its book are tied by the reference, so this moves to the label whose record is to
  // be viewed.
  ASSERT_TRUE(labels.Locate(u"Reference", platform::Variant(std::u16string(u"Q-00000001")), {}));
  const int32_t labelId = labels.FieldByName(u"ID")->AsInteger();
  Run(u"fm1190", [this] { panel->bts_book_label_viewClick(nullptr); });
  ASSERT_EQ(opened.size(), 1u);
  // Back on the label page, on the same label.
  EXPECT_EQ(panel->pc_book->ActivePageIndex(), 1);
  EXPECT_EQ(labels.FieldByName(u"ID")->AsInteger(), labelId);
  // Its record gone: the view opens on the list's first record.
  Exec(u"DELETE FROM hv_book_hist WHERE hv_book_hist_title = 'Quiet Rivers'");
  std::u16string viewed;
  // A script of its own in place of Run, because here the title must be read while the form is
  // open.
  seams.driver.OnModal(u"fm1190", [&](vcl::TForm& f) {
    viewed = Title();
    f.SetModalResult(vcl::mrOk);
  });
  panel->bts_book_label_viewClick(nullptr);
  EXPECT_EQ(viewed, u"Blue Harbour");
  // The label grid draws its own rows: the selected one in the selection
  // colour, the others striped.
  vcl::ProcessMessages();
  const QImage image = panel->gr_book_label->Widget()->grab().toImage();
  const int32_t title = panel->gr_book_label->TitleRowHeight(), h = panel->gr_book_label->DefaultRowHeight();
  // Which row is selected depends on where the views left the label list, so the expected colour
  // is worked out from its record number.
  const int32_t selectedRow = labels.RecNo();
  for (int32_t row = 1; row <= 2; ++row)
    EXPECT_EQ(image.pixelColor(200, title + (row - 1) * h + 2),
              row == selectedRow ? QColor(178, 34, 34)
                                 : QColor(row % 2 ? 134 : 114, row % 2 ? 134 : 114, row % 2 ? 134 : 114))
        << row;
}

TEST_F(BookPanel, PrintingMarksTheModesWaitingLabelsAllOrNone) {
  // The host and the template file are both in place before the label page is opened, and the
  // print button is enabled as a result. Without them it stays off.
  TRecordingReportHost host;
  frameForms.MessageWindow();
  frame->vgb_validate_clicks = true;
  frame->vgs_dir_repfr3 = platform::Utf8ToUtf16(folder.File(""));
  std::ofstream(folder.File("RB1910.fr3")) << "template";
  panel->lb_book_data_labelClick(nullptr);
  ASSERT_TRUE(Enabled(u"bts_book_label_print"));
  // Counts straight from the table with a query of its own, so the number does not depend on the
  // filter or toggle of the label page.
  auto waiting = [&](const char16_t* mode) {
    dve::TDVEQuery q(nullptr);
    q.SetDatabaseName("DBBrevane");
    q.SetSQLText(
        u"SELECT COUNT(*) n FROM hv_book_label WHERE hv_book_label_to_print = true AND hv_book_label_disc = '" +
        std::u16string(mode) + u"'");
    q.Open();
    return q.Fields(0)->AsInteger();
  };
  // No: nothing.
  Answer(u"bt_no");
  panel->lb_book_label_printClick(nullptr);
  EXPECT_EQ(waiting(u"book"), 2);
  // A post that fails halfway leaves the queue whole.
  auto preview = [&] { seams.driver.OnModal(u"fm8000", [](vcl::TForm& f) { f.SetModalResult(vcl::mrOk); }); };
  int posts = 0;
  // The second of two posts fails. The first had gone through by then, so a count of 2 afterwards
  // means that its change was taken back too.
  dm->tbhv_book_label->BeforePost = [&](platform::TDataSet*) {
    if (++posts == 2) throw platform::Exception(u"disk full");
  };
  Answer(u"bt_yes");
  preview();
  EXPECT_THROW(panel->lb_book_label_printClick(nullptr), platform::Exception);
  EXPECT_EQ(waiting(u"book"), 2);
  // The hook holds a reference to the local counter and has to go before the real run, in which
  // both labels are marked.
  dm->tbhv_book_label->BeforePost = nullptr;
  host.Calls.clear();
  Answer(u"bt_yes");
  preview();
  panel->lb_book_label_printClick(nullptr);
  EXPECT_EQ(waiting(u"book"), 0);
  // Printing from the books must leave the disc label waiting, so the mode limits what is marked.
  EXPECT_EQ(waiting(u"disc"), 1);
  EXPECT_THAT(host.Variables, ::testing::Contains(u"par_bookdisc='Dovra'"));
  EXPECT_FALSE(std::filesystem::exists(platform::Utf16ToUtf8(ReportHeadPictureFile(*frame))));
  // Delete history: the printed book labels go, the disc one stays.
  Answer(u"bt_yes");
  Answer(u"bt_ok");  // the note that it went
  panel->lb_book_label_delete_histClick(nullptr);
  dve::TDVEQuery q(nullptr);
  q.SetDatabaseName("DBBrevane");
  q.SetSQLText(u"SELECT COUNT(*) n FROM hv_book_label");
  q.Open();
  // Three book labels and one disc label were there. The three are printed and deleted, and the
  // disc label, which still waits, is the one left.
  EXPECT_EQ(q.Fields(0)->AsInteger(), 1);
}

TEST_F(BookPanel, TheListsButtonsFollowItsPositionWhileTheWindowShows) {
  auto on = [&](const char16_t* name) { return Enabled(name); };
  List().First();
  EXPECT_FALSE(on(u"bt_nav_leftmax_book"));
  EXPECT_FALSE(on(u"bt_nav_leftone_book"));
  EXPECT_TRUE(on(u"bt_nav_rightone_book"));
  EXPECT_TRUE(on(u"bt_nav_rightmax_book"));
  List().Last();
  EXPECT_TRUE(on(u"bt_nav_leftmax_book"));
  EXPECT_FALSE(on(u"bt_nav_rightmax_book"));
  // Hidden window: nothing changes.
  frame->Hide();
  // The list goes to its first row, where the right-hand button would be enabled if the panel
  // followed. It stays off from the last row, so the hidden window was left alone.
  List().First();
  EXPECT_FALSE(on(u"bt_nav_rightmax_book"));
  frame->Show();
  // Empty: all off, the border dimmed, the combos off.
  panel->mm_film_deta_show_pageClick(nullptr);
  // Moving to the first row of an empty list makes the position handler run once more, now with
  // nothing to move to.
  List().First();
  for (const char16_t* name : {u"bt_nav_leftmax_book", u"bt_nav_leftone_book", u"bt_nav_rightone_book",
                               u"bt_nav_rightmax_book", u"cx_book_data_layout", u"cx_book_data_filter"})
    EXPECT_FALSE(on(name)) << Utf8(name);
  EXPECT_EQ(panel->pn_nav_book->Fill().BorderColor(), frame->vgc_dimmed);
}

TEST_F(BookPanel, TheLabelListsButtonsFollowItsPositionWhileTheWindowShows) {
  auto on = [&](const char16_t* name) { return Enabled(name); };
  panel->lb_book_data_labelClick(nullptr);
  dve::TDVEQuery& labels = *dm->quhv_book_label_recs;
  ASSERT_EQ(labels.RecordCount(), 2);
  labels.First();
  EXPECT_FALSE(on(u"bt_nav_leftmax_book_label"));
  EXPECT_FALSE(on(u"bt_nav_leftone_book_label"));
  EXPECT_TRUE(on(u"bt_nav_rightone_book_label"));
  EXPECT_TRUE(on(u"bt_nav_rightmax_book_label"));
  labels.Last();
  EXPECT_TRUE(on(u"bt_nav_leftmax_book_label"));
  EXPECT_TRUE(on(u"bt_nav_leftone_book_label"));
  EXPECT_FALSE(on(u"bt_nav_rightone_book_label"));
  EXPECT_FALSE(on(u"bt_nav_rightmax_book_label"));
  frame->Hide();
  // The same check as for the main list: at the first row this button would come on, so its
  // staying off shows that the move was ignored.
  labels.First();
  EXPECT_FALSE(on(u"bt_nav_rightmax_book_label"));
  frame->Show();
  // Films have no labels: all off, the border dimmed.
  panel->mm_film_deta_show_pageClick(nullptr);
  panel->lb_book_data_labelClick(nullptr);
  ASSERT_TRUE(labels.IsEmpty());
  labels.First();
  for (const char16_t* name : {u"bt_nav_leftmax_book_label", u"bt_nav_leftone_book_label",
                               u"bt_nav_rightone_book_label", u"bt_nav_rightmax_book_label"})
    EXPECT_FALSE(on(name)) << Utf8(name);
  // The label list's border panel is looked up by name, and the assertion keeps the line after it
  // from using a null pointer.
  auto* nav = frame->NamedAs<platform::pack::TSmoothPanel>(u"pn_nav_book_label");
  ASSERT_TRUE(nav);
  EXPECT_EQ(nav->Fill().BorderColor(), frame->vgc_dimmed);
}

TEST_F(BookPanel, TheStagingListsButtonsReachTheImportFormWhileItShows) {
  vcl::TForm& importForm = StandIn(u"fm1115");
  std::map<std::u16string, vcl::TButton*> buttons;
  for (const char16_t* name : {u"bt_nav_leftmax_book_import", u"bt_nav_leftone_book_import",
                               u"bt_nav_rightone_book_import", u"bt_nav_rightmax_book_import"})
    buttons[name] = vcl::Make<vcl::TButton>(name, &importForm, {});
  auto* nav = vcl::Make<platform::pack::TSmoothPanel>(u"pn_nav_book_import", &importForm, {});
  // One digit per button in the order far left, one left, one right, far right. On the first row
  // of two this gives 0011, on the last 1100.
  auto states = [&] {
    std::string s;
    for (const char16_t* name : {u"bt_nav_leftmax_book_import", u"bt_nav_leftone_book_import",
                                 u"bt_nav_rightone_book_import", u"bt_nav_rightmax_book_import"})
      s += buttons[name]->Enabled() ? '1' : '0';
    return s;
  };
  dve::TDVETable& staging = *dm->tbhv_book_import;
  for (const char16_t* title : {u"First staged", u"Second staged"}) {
    staging.Append();
    staging.FieldByName(u"hv_book_import_title")->SetAsString(title);
    staging.Post();
  }
  // Hidden, the form is left alone.
  staging.First();
  // The buttons start enabled and keep that state while the form is hidden. The same move after
  // Show gives another result.
  EXPECT_EQ(states(), "1111");
  importForm.Show();
  staging.First();
  EXPECT_EQ(states(), "0011");
  staging.Last();
  EXPECT_EQ(states(), "1100");
  EXPECT_EQ(nav->Fill().BorderColor(), frame->vgc_text);
  // The rows are deleted by a statement of their own, so the table must be refreshed before it
  // knows that it is empty.
  Exec(u"DELETE FROM hv_book_import");
  staging.Refresh();
  staging.First();
  EXPECT_EQ(states(), "0000");
  EXPECT_EQ(nav->Fill().BorderColor(), frame->vgc_dimmed);
  importForm.Hide();
}

TEST_F(BookPanel, ABookSearchHitViewsItsRecordForViewingOnly) {
  for (const char16_t* name : {u"lb_alerts_update_status", u"lb_tempmeteo", u"tile_meto"})
    if (!frame->FindComponent(name)) vcl::Make<vcl::TLabel>(name, frame.get(), {.Visible = false});
  // FindComponent gives null for a name the frame does not have, and deleting null does nothing,
  // so the loop works whichever of them exist.
  for (const char16_t* name : {u"ds_mess", u"ds_totals", u"ds_globsearch"}) delete frame->FindComponent(name);
  overview::TOverviewPanel page(*frame, *frame);
  overview::InstallSearch(*frame, &page);
  Exec(u"DELETE FROM hv_syst_globsearch");
  Exec(
      u"INSERT INTO hv_syst_globsearch (hv_syst_globsearch_searchword, hv_syst_globsearch_table, "
      u"hv_syst_globsearch_table_link, hv_syst_globsearch_table_title, hv_syst_globsearch_table_id) VALUES "
      u"('Rain', 'Books', 'book_hist', 'Rain Notes', " +
      platform::IntToStr(RainNotes) + u")");
  // The query is closed and opened again to pick up the row just inserted. It then stands on that
  // one hit, which the view command uses.
  dve::TDVEQuery& hits = *dm9000->quhv_syst_globsearch;
  hits.Close();
  hits.Open();
  ASSERT_EQ(hits.RecordCount(), 1);
  StandIn(u"fm1190");
  std::vector<std::string> shown;
  seams.driver.OnModal(u"fm1190", [&](vcl::TForm& f) {
    // The flag is read while the form is open, and after the call it must be off again. Left on,
    // it would carry over to the next record opened.
    shown.push_back(Utf8(Title()) + (frame->vgb_view_only ? " view only" : ""));
    f.SetModalResult(vcl::mrOk);
  });
  overview::gr_over_data_search_View(*frame, page);
  EXPECT_EQ(shown, std::vector<std::string>{"Rain Notes view only"});
  EXPECT_FALSE(frame->vgb_view_only);
}

TEST_F(BookPanel, TheStagingCountReachesTheImportForm) {
  vcl::TForm& importForm = StandIn(u"fm1115");
  auto* score = vcl::Make<vcl::TPanel>(u"pn_score", &importForm, {.Visible = false});
  auto* save = vcl::Make<vcl::TButton>(u"bt_save", &importForm, {.Enabled = false});
  dve::TDVETable& staging = *dm->tbhv_book_import;
  staging.Append();
  staging.FieldByName(u"hv_book_import_title")->SetAsString(u"Staged");
  // The count is of staged rows marked yes. One such row sets the caption to 1, shows the panel
  // and enables the save button, which both started the other way.
  staging.FieldByName(u"hv_book_import_yesno")->SetAsBoolean(true);
  staging.Post();
  EXPECT_EQ(score->Caption(), u"1");
  EXPECT_TRUE(score->Visible());
  EXPECT_TRUE(save->Enabled());
  // A second marked row is posted during loading. The caption stays at 1, so the form is not
  // updated for each row while many are being brought in.
  dm->vgb_book_import_loading = true;
  staging.Append();
  staging.FieldByName(u"hv_book_import_yesno")->SetAsBoolean(true);
  staging.Post();
  EXPECT_EQ(score->Caption(), u"1");
  dm->vgb_book_import_loading = false;
}

TEST_F(BookPanel, SearchHitsAndLentAlertsOpenTheirForms) {
  StandIn(u"fm1180");
  StandIn(u"fm1190");
  std::vector<std::string> shown;
  // The form's name is captured by value, as the loop variable is gone when the script runs. The
  // rest is captured by reference and outlives both calls.
  for (const char16_t* name : {u"fm1180", u"fm1190"})
    seams.driver.OnModal(name, [&, name](vcl::TForm& f) {
      shown.push_back(Utf8(name) + " " + Utf8(Title()));
      f.SetModalResult(vcl::mrOk);
    });
  const overview::TDetour* lent = overview::FindDetour(*frame, u"book");
  ASSERT_TRUE(lent && lent->List);
  // The detour supplies its own list, and the record has to be located there before the command is
  // run with the same id.
  ASSERT_TRUE(lent->List(*frame)->Locate(u"ID", platform::Variant(QuietRivers), {}));
  lent->Command(*frame, QuietRivers);
  const overview::TDetour* hit = overview::FindDetour(*frame, u"disc_hist");
  ASSERT_TRUE(hit);
  // The hit is a disc, so the panel is put in disc mode before the record is looked up in the
  // list.
  panel->mm_disc_deta_show_pageClick(nullptr);
  ASSERT_TRUE(hit->List(*frame)->Locate(u"ID", platform::Variant(OldRoads), {}));
  hit->Command(*frame, OldRoads);
  EXPECT_EQ(shown, (std::vector<std::string>{"fm1180 Quiet Rivers", "fm1190 Old Roads"}));
  EXPECT_EQ(frame->ListRecordId(u"quhv_book_data_recs"), OldRoads);
}

}  // namespace
}  // namespace dovra::testing

namespace dovra::testing {
namespace {

// dvfixture's database of 200 records a mode: more rows than the grid
// shows, so that the grid's window of records is smaller than the list.
struct BookPanelOnFixture : BookPanelFixture {
  // The opening is the same as in BookPanel, which always uses the small set of records; this one
  // hands the larger database to the base instead.
  BookPanelOnFixture() : BookPanelFixture(DOVRA_TEST_FIXTURE) {
    frame->tile_infoClick(frame->NamedAs<TMetroTile>(u"tile_book"));
    for (int i = 0; i < 200 && frame->aps_global->Changing(); ++i) {
      seams.clock.Advance(20);
      vcl::ProcessMessages();
    }
    vcl::ProcessMessages();
  }
};

TEST_F(BookPanelOnFixture, ALongListReadsOnlyTheRowsOnScreenThroughEveryLayout) {
  dve::TDVEQuery& list = *dm->quhv_book_data_recs;
  // The test means something only if the list is longer than the screen. Otherwise reading the
  // whole list would pass as well.
  ASSERT_GT(list.RecordCount(), panel->gr_book_data->VisibleRowCount());
  for (int32_t position = 0; position < 7; ++position) {
    panel->cx_book_data_layout->SetItemIndex(position);
    panel->cx_book_data_layoutChange(nullptr);
    // Cleared after the layout change, so that the rows noted are those of the one paint that
    // follows.
    panel->PaintedRows.clear();
    panel->gr_book_data->Widget()->grab();
    ASSERT_FALSE(panel->PaintedRows.empty()) << position;
    for (int32_t recNo : panel->PaintedRows) EXPECT_LE(recNo, panel->gr_book_data->VisibleRowCount()) << position;
  }
  // A letter jump and a find on the long list, which leaves it moved and filtered for the saved
  // screen.
  panel->bt_book_AClick(frame->FindComponent(u"bt_book_M"));
  panel->ed_book_find->SetText(u"a");
  EXPECT_THAT(Utf8(panel->lb_book_data_subcaption->Caption()), ::testing::EndsWith("(filtered)"));
  Grab("book-list-long");
  // The smallest window.
  frame->SetBounds(0, 0, 1190, 670);
  // The resize handler is called directly after the bounds are set, so the layout is up to date
  // before the screen is saved.
  frame->FormResize(frame.get());
  Grab("book-list-1190");
}

}  // namespace
}  // namespace dovra::testing
