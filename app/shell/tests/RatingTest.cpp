// The rating dialog fm1040 over a copy of the master with records put in:
// the module by the visible panel, the defaults of a record without a
// rating, the row inserted and then edited, medicines sharing one rating,
// the tile's caption, the question at the close, and a save that finds its
// row again whatever row the table shows.
#include "app/shell/hv1040.h"
#include "app/system/hv9000.h"
#include "app/system/tests/SystemTesting.h"
#include "engine/components/DVETable.h"
#include "platform/pack/MetroTile.h"
#include "platform/rtl/Convert.h"

namespace dovra::testing {
namespace {

namespace Testing = platform::vcl::Testing;
constexpr const char* kTest = "RatingTest";

// Runs the insert and takes the highest id as the new row's. That holds as long as ids grow and
// nothing else inserts in between. The id column is passed in because each table has its own name
// for it.
int32_t InsertedId(const std::u16string& insert, const std::u16string& table, const std::u16string& id) {
  ExecuteSql(insert);
  return platform::StrToInt(SelectRows(u"SELECT MAX(" + id + u") FROM " + table).at(0));
}

// Supplies what the dialog reads from the main window: the module panels, the tiles and the
// current record of each list. A test picks a panel and a record, queues what happens in the
// dialog, lets it run modally and then reads the ratings back by SQL.
class RatingTest : public ServicesFixture {
 protected:
  void SetUp() override {
    dm = OpenMaster(folder);
    forms.MessageWindow();
    // The checks compare English texts, such as "Rating of" and "stars", so the language is fixed
    // first.
    window->proc_Dovra_SystemLanguage(1000, u"EN");
    window->vgb_validate_clicks = true;
    for (const char16_t* name : {u"pn_book", u"pn_comp", u"pn_medc"})
      vcl::Make<vcl::TPanel>(name, window.get(), {.Caption = u"", .TextRole = vcl::trFixed, .Visible = false});
    vcl::Make<vcl::TPanel>(u"asp_10015b", window.get(),
                           {.Caption = u"Help", .TextRole = vcl::trByCode, .Visible = false});
    for (const char16_t* name : {u"bts_book_like", u"bts_comp_like", u"bts_medc_like"})
      vcl::Make<pack::TMetroTile>(name, window.get(), {.Caption = u"", .TextRole = vcl::trFixed});
    // The tests compare the whole table with exact lists, so ratings that came with the master
    // have to go.
    ExecuteSql(u"DELETE FROM hv_syst_like");
    // The author is inserted before the book because the book's row stores the author's id.
    author = InsertedId(u"INSERT INTO hv_book_author (hv_book_author_desc, hv_book_author_disc) VALUES ('Eco', 'book')",
                        u"hv_book_author", u"hv_book_author_id");
    book = InsertedId(
        u"INSERT INTO hv_book_hist (hv_book_hist_title, hv_book_hist_disc, hv_book_hist_author_id) "
        u"VALUES ('The Name of the Rose', 'book', " +
            platform::IntToStr(author) + u")",
        u"hv_book_hist", u"hv_book_hist_id");
    // Answers for the lists of the main window: it notes which query was asked for and returns the
    // id the test put into current. A query without an entry yields no record.
    window->ListRecordId = [this](const std::u16string& query) -> std::optional<int32_t> {
      asked.push_back(query);
      const auto it = current.find(query);
      if (it == current.end()) return std::nullopt;
      return it->second;
    };
    current[u"quhv_book_data_recs"] = book;
    Show(u"pn_book");
    rating = std::make_unique<Tfm1040>(nullptr);
  }
  void TearDown() override {
    // The dialog goes before the base class takes down the services and the window it works with.
    rating.reset();
    ServicesFixture::TearDown();
  }
  // Shows one panel and hides the other two. Tests switch panels after the dialog was built, so
  // the module must be read at each opening and not in the dialog's constructor.
  void Show(const char16_t* panel) {
    for (const char16_t* name : {u"pn_book", u"pn_comp", u"pn_medc"})
      window->Get<vcl::TControl>(name).SetVisible(std::u16string_view(name) == panel);
  }
  // Queues the reply to one message window and notes its text. It has to be called before the
  // click that brings the message up, since that click does not return until the message is
  // closed. Several replies are used in the order they were queued.
  void Answer(const char16_t* button) {
    // The button is captured by value because the handler runs after Answer has returned.
    seams.driver.OnModal(u"fm9910", [this, button](vcl::TForm& f) {
      shown.push_back(platform::Trim(dynamic_cast<vcl::TControl&>(*f.FindComponent(u"lb_form2_caption")).Caption()));
      Testing::Click(f, button);
    });
  }
  // Opens the dialog, runs the check, and saves the mark when one is given.
  void Rate(const std::function<void(Tfm1040&)>& check, std::optional<int32_t> stars = std::nullopt) {
    // The check is held by reference, which is sound because ShowModal below runs the handler
    // before Rate returns.
    seams.driver.OnModal(u"fm1040", [&, stars](vcl::TForm& f) {
      auto& r = static_cast<Tfm1040&>(f);
      check(r);
      if (stars) {
        // The marks count from 1 and the buttons from 0, so four stars is RadioButton[3].
        r.RadioButton[*stars - 1]->SetChecked(true);
        Answer(u"bt_yes");
        Answer(u"bt_ok");
        Testing::Click(f, u"bt_save");
      } else {
        // No reply is queued on this path, so a check passed without a mark must leave the rating
        // unchanged, or the close would ask its question.
        f.Close();
      }
    });
    rating->ShowModal();
  }
  // Rows come back as their fields joined by bars, for example "book|7|4|-", in the form Like
  // builds. The sort order makes the list independent of the order of inserting.
  std::vector<std::u16string> Likes() {
    return SelectRows(
        u"SELECT hv_syst_like_link, hv_syst_like_link_id, hv_syst_like_stars, hv_syst_like_info FROM hv_syst_like "
        u"ORDER BY hv_syst_like_link, hv_syst_like_link_id");
  }
  int32_t Count(const std::u16string& link) {
    return platform::StrToInt(
        SelectRows(u"SELECT COUNT(*) FROM hv_syst_like WHERE hv_syst_like_link = '" + link + u"'").at(0));
  }
  std::u16string Like(const std::u16string& link, int32_t id, int32_t stars, const std::u16string& info) {
    return link + u"|" + platform::IntToStr(id) + u"|" + platform::IntToStr(stars) + u"|" + info;
  }

  // Declared before dm and so destroyed after it: the data module is gone before the folder it was
  // opened in.
  ScratchFolder folder;
  std::unique_ptr<Tdm9000> dm;
  std::unique_ptr<Tfm1040> rating;
  std::map<std::u16string, int32_t> current;
  std::vector<std::u16string> asked, shown;
  int32_t author = 0, book = 0;
};

TEST_F(RatingTest, ABookStartsAtThreeIsInsertedOnceAndThenEdited) {
  Rate(
      [&](Tfm1040& r) {
        // Three is the default of a record without a rating, shown by the third button, at index
        // 2.
        EXPECT_EQ(r.Stars(), 3);
        EXPECT_TRUE(r.RadioButton[2]->Checked());
        EXPECT_EQ(r.ed_info->Text(), u"");
        EXPECT_EQ(r.lb_likefound->Caption(), u"F");
        EXPECT_EQ(r.lb_likeid->Caption(), platform::IntToStr(book));
        EXPECT_EQ(r.pn_desc->Caption(), u"The Name of the Rose");
        EXPECT_EQ(r.pn_desc2->Caption(), u"Eco");
        EXPECT_EQ(r.lb_hvco_info->Caption(), u"Rating of The Name of the Rose");
        // Filling in the defaults must not count as a change, or closing an untouched dialog would
        // ask.
        EXPECT_FALSE(r.vgb_rating_changed);
        EXPECT_TRUE(r.bt_save->Enabled());
        Testing::Grab(r, u"new", kTest);
      },
      4);
  EXPECT_EQ(asked.front(), u"quhv_book_data_recs");
  // The text was left empty and is stored as "-", which the next opening shows as it stands.
  EXPECT_EQ(Likes(), (std::vector<std::u16string>{Like(u"book", book, 4, u"-")}));
  const std::u16string stamped = SelectRows(u"SELECT hv_syst_like_register_datetime FROM hv_syst_like").at(0);
  EXPECT_FALSE(stamped.empty());
  // The question answered with yes comes first, then the notice closed with OK, as Rate queued
  // them.
  EXPECT_EQ(shown, (std::vector<std::u16string>{u"[M104002]", u"[M104003]"}));
  EXPECT_FALSE(rating->Visible());
  // The tile shows the mark, with the plural word.
  auto& tile = window->Get<pack::TMetroTile>(u"bts_book_like");
  EXPECT_EQ(tile.Caption(),
            u"<FONT size=\"10\" face=\"Tahoma\"><B>4<P align=\"center\"></P></B></FONT><FONT size=\"8\" "
            u"face=\"Tahoma\">stars<P align=\"center\"></P></FONT>");
  Rate(
      [&](Tfm1040& r) {
        EXPECT_EQ(r.Stars(), 4);
        EXPECT_EQ(r.ed_info->Text(), u"-");
        EXPECT_EQ(r.lb_likefound->Caption(), u"T");
        r.ed_info->SetText(u"  A classic ");
        EXPECT_TRUE(r.vgb_rating_changed);
        Testing::Grab(r, u"changed", kTest);
      },
      5);
  // Still one row: the second save edited it, and the blanks around the text were trimmed.
  EXPECT_EQ(Likes(), (std::vector<std::u16string>{Like(u"book", book, 5, u"A classic")}));
  Rate([&](Tfm1040& r) { EXPECT_EQ(r.ed_info->Text(), u"A classic"); }, 1);
  EXPECT_EQ(tile.Caption(),
            u"<FONT size=\"10\" face=\"Tahoma\"><B>1<P align=\"center\"></P></B></FONT><FONT size=\"8\" "
            u"face=\"Tahoma\">star<P align=\"center\"></P></FONT>");
}

TEST_F(RatingTest, TheModeTellsRatingsOfOneIdApartAndMedicinesShareOne) {
  // A disc's rating of the same number is not the book's.
  ExecuteSql(
      u"INSERT INTO hv_syst_like (hv_syst_like_link, hv_syst_like_link_id, hv_syst_like_stars, "
      u"hv_syst_like_info) VALUES ('disc', " +
      platform::IntToStr(book) + u", 1, 'Scratched')");
  // The disc row with the same id must not be found here: the dialog starts at 3, not at its 1.
  Rate([&](Tfm1040& r) { EXPECT_EQ(r.Stars(), 3); }, 2);
  window->vgs_bookmode = u"disc";
  const int32_t disc =
      InsertedId(u"INSERT INTO hv_book_hist (hv_book_hist_title, hv_book_hist_disc) VALUES ('Abbey Road', 'disc')",
                 u"hv_book_hist", u"hv_book_hist_id");
  current[u"quhv_book_data_recs"] = disc;
  Rate([&](Tfm1040& r) { EXPECT_EQ(r.pn_desc->Caption(), u"Abbey Road"); }, 5);
  // The book seen as a disc is no record of the music.
  current[u"quhv_book_data_recs"] = book;
  Rate([&](Tfm1040& r) {
    EXPECT_EQ(r.lb_likeid->Caption(), u"");
    EXPECT_EQ(r.pn_desc->Caption(), u"");
    EXPECT_EQ(r.Stars(), 3);
    EXPECT_FALSE(r.bt_save->Enabled()) << "nothing to rate";
  });
  // The book's row sorts first by link, then the two disc rows by id. The scratched one kept its
  // single star, so the save for the book did not touch it.
  EXPECT_EQ(Likes(), (std::vector<std::u16string>{Like(u"book", book, 2, u"-"), Like(u"disc", book, 1, u"Scratched"),
                                                  Like(u"disc", disc, 5, u"-")}));

  // Two lines of one medicine.
  const std::vector<int32_t> lines = {
      InsertedId(u"INSERT INTO hv_medc_hist (hv_medc_hist_desc, hv_medc_hist_desc_id, hv_medc_hist_illness_desc) "
                 u"VALUES ('Aspirin', 41, 'Headache')",
                 u"hv_medc_hist", u"hv_medc_hist_id"),
      InsertedId(u"INSERT INTO hv_medc_hist (hv_medc_hist_desc, hv_medc_hist_desc_id, hv_medc_hist_illness_desc) "
                 u"VALUES ('Aspirin', 41, 'Fever')",
                 u"hv_medc_hist", u"hv_medc_hist_id")};
  Show(u"pn_medc");
  // The list hands out the line's own id, but the rating is stored under the medicine's number,
  // 41, which both lines share. The second line therefore opens with the 4 given through the
  // first, and saving 2 replaces it.
  current[u"quhv_medc_data_recs"] = lines[0];
  Rate([&](Tfm1040& r) { EXPECT_EQ(r.pn_desc2->Caption(), u"Headache"); }, 4);
  current[u"quhv_medc_data_recs"] = lines[1];
  Rate(
      [&](Tfm1040& r) {
        EXPECT_EQ(r.Stars(), 4) << "the other line's rating";
        EXPECT_EQ(r.lb_likeid->Caption(), u"41");
      },
      2);
  // A rating stored by line would make two rows here.
  EXPECT_EQ(Count(u"medc"), 1);
  EXPECT_EQ(SelectRows(u"SELECT hv_syst_like_stars FROM hv_syst_like WHERE hv_syst_like_link = 'medc'"),
            (std::vector<std::u16string>{u"2"}));
}

TEST_F(RatingTest, AChangedMarkAsksAtTheCloseAndTheSaveFindsItsOwnRow) {
  // Right after opening: no question.
  Rate([&](Tfm1040&) {});
  EXPECT_TRUE(shown.empty());
  // After a change of mark: the question; No keeps the dialog.
  seams.driver.OnModal(u"fm1040", [&](vcl::TForm& f) {
    auto& r = static_cast<Tfm1040&>(f);
    r.RadioButton[0]->SetChecked(true);
    EXPECT_TRUE(r.vgb_rating_changed);
    for (const auto& [button, closes] : {std::pair{u"bt_no", false}, {u"bt_yes", true}}) {
      Answer(button);
      // Starts as the opposite of what is expected, so the close query has to set it for the check
      // to pass.
      bool canClose = !closes;
      r.AdvMetroFormCloseQuery(&r, canClose);
      EXPECT_EQ(canClose, closes);
    }
    // Without this reset the Close below would ask a third time, with no reply queued.
    r.vgb_rating_changed = false;
    f.Close();
  });
  rating->ShowModal();
  EXPECT_EQ(shown, (std::vector<std::u16string>{u"[M104004]", u"[M104004]"}));
  EXPECT_TRUE(Likes().empty());

  // Rated once; then the table is moved to another rating between the
  // loading and the save.
  Rate([](Tfm1040&) {}, 3);
  ExecuteSql(
      u"INSERT INTO hv_syst_like (hv_syst_like_link, hv_syst_like_link_id, hv_syst_like_stars, "
      u"hv_syst_like_info) VALUES ('comp', 99, 5, 'Other')");
  seams.driver.OnModal(u"fm1040", [&](vcl::TForm& f) {
    dve::TDVETable& likes = *dm->tbhv_syst_like;
    if (!likes.Active()) likes.Open();
    // Leaves the table on the row just inserted for comp. A save that edited the current row would
    // overwrite that one; it has to look up the book's row first.
    likes.Last();
    auto& r = static_cast<Tfm1040&>(f);
    r.RadioButton[4]->SetChecked(true);
    Answer(u"bt_yes");
    Answer(u"bt_ok");
    Testing::Click(f, u"bt_save");
  });
  rating->ShowModal();
  // The book's mark changed to 5 and the comp row still has its text, so the edit went to the
  // right row.
  EXPECT_EQ(Likes(), (std::vector<std::u16string>{Like(u"book", book, 5, u"-"), Like(u"comp", 99, 5, u"Other")}));
  EXPECT_EQ(Count(u"book"), 1);
}

}  // namespace
}  // namespace dovra::testing
