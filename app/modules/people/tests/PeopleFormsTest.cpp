// The person forms on the people fixture: the new form and its copy, the
// modify form's load, change flags and close questions, the sub-list
// editors and views, the view's steps and commands, the delete. Each form's
// screens are saved.
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

#include "app/modules/people/PeopleCardLinks.h"
#include "app/modules/people/PeoplePhotos.h"
#include "app/modules/people/PeopleWiring.h"
#include "app/modules/people/hv1210.h"
#include "app/modules/people/hv1220.h"
#include "app/modules/people/hv1250.h"
#include "app/modules/people/hv1261.h"
#include "app/modules/people/hv1262.h"
#include "app/modules/people/hv1265.h"
#include "app/modules/people/hv1269.h"
#include "app/modules/people/hv1271.h"
#include "app/modules/people/hv1272.h"
#include "app/modules/people/hv1275.h"
#include "app/modules/people/hv1279.h"
#include "app/modules/people/hv1281.h"
#include "app/modules/people/hv1282.h"
#include "app/modules/people/hv1285.h"
#include "app/modules/people/hv1289.h"
#include "app/modules/people/hv1290.h"
#include "app/modules/people/tests/PeopleTesting.h"
#include "platform/db/DBError.h"
#include "platform/os/Processes.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"
#include "platform/vcl/testing/Testing.h"
// After the platform's headers: Qt's keywords are macros.
#include <QImage>

namespace dovra::testing {
namespace {

namespace Testing = platform::vcl::Testing;
// The last argument of the Grab calls here. Since it is the same for the whole suite, a screen is
// told apart by its form and its short name, so no two tests may save the same form under the same
// name.
constexpr const char* kTest = "PeopleFormsTest";

std::string Utf8(const std::u16string& s) {
  return platform::Utf16ToUtf8(s);
}

// Holds the form objects, the picked record and the message boxes seen, on top of the rows and
// window of the people fixture. A test registers what should happen in each modal form first and
// then calls ShowModal, which runs those handlers while the form is open. Nested forms work the
// same way: a click inside one handler opens the next form, whose handler was registered by name.
struct PeopleForms : PeopleFixture {
  PeopleForms() {
    AddFixtureRows();
    // The folder has to exist before the window is pointed at it. The container opened next is
    // separate: stored photos are looked up there by file name, and the images folder is expected
    // to hold no copy of them.
    std::filesystem::create_directories(folder.File("images"));
    window->vgs_dir_images = platform::Utf8ToUtf16(folder.File("images"));
    OpenNewContainer(*window, folder.File("Dovra_img.cfs"));
    forms.MessageWindow();
    // Components looked up by name on the window: a hidden label is made just for the names
    // FindComponent does not find, so a component the window already has is left alone.
    for (const char16_t* name : {u"lb_view_peop", u"mm_view_peop", u"mm_peop_deta_new", u"mm_peop_deta_mod",
                                 u"mm_peop_deta_del", u"mm_peop_deta_view", u"lb_vcal_in", u"lb_vcal_out",
                                 u"lb_comp_copy_text", u"bts_over_meteo", u"bts_comp_copy", u"tb_report",
                                 u"lb_view_weba", u"mm_peop_deta_mail", u"mm_peop_deta_webs", u"mm_docs_deta_webs"})
      if (!window->FindComponent(name)) vcl::Make<vcl::TLabel>(name, window.get(), {.Visible = false});
    window->proc_search_all_multi_text(1000, 0, window.get());
    window->proc_search_all_multi_text(1000, 1, window.get());
    // Tags 101 to 112 fill the twelve month slots from zero: tag 101 goes to index 0 and tag 112
    // to index 11. The label passed last is the one that carries the texts.
    for (int32_t tag = 101; tag <= 112; ++tag)
      window->vga_months[static_cast<size_t>(tag - 101)] =
          window->proc_search_one_multi_text(u"lb_dovra_date", 1000, tag, window.get(), window->lb_dovra_date);
    system->tbhv_syst_master->Open();
    // Tells the forms which record the list stands on. It answers for the people query alone and
    // reads the member at call time, so a test may set it after the fixture is built; an unset
    // value means no record is picked.
    window->ListRecordId = [this](const std::u16string& query) -> std::optional<int32_t> {
      if (query != u"quhv_peop_data_recs") return std::nullopt;
      return selected;
    };
    window->SetBounds(0, 0, 1190, 670);
    // Built without an owner, so the smart pointers alone free them. The window must be set up
    // before this point, as the forms are created against it.
    fm1210 = std::make_unique<Tfm1210>(nullptr);
    fm1220 = std::make_unique<Tfm1220>(nullptr);
    fm1250 = std::make_unique<Tfm1250>(nullptr);
    fm1290 = std::make_unique<Tfm1290>(nullptr);
    // The sub-list editors and views. They are kept as plain forms in one list and fetched by name
    // through the window when a test needs the concrete class.
    lists.push_back(std::make_unique<Tfm1261>(nullptr));
    lists.push_back(std::make_unique<Tfm1262>(nullptr));
    lists.push_back(std::make_unique<Tfm1265>(nullptr));
    lists.push_back(std::make_unique<Tfm1269>(nullptr));
    lists.push_back(std::make_unique<Tfm1271>(nullptr));
    lists.push_back(std::make_unique<Tfm1272>(nullptr));
    lists.push_back(std::make_unique<Tfm1275>(nullptr));
    lists.push_back(std::make_unique<Tfm1279>(nullptr));
    lists.push_back(std::make_unique<Tfm1281>(nullptr));
    lists.push_back(std::make_unique<Tfm1282>(nullptr));
    lists.push_back(std::make_unique<Tfm1285>(nullptr));
    lists.push_back(std::make_unique<Tfm1289>(nullptr));
  }
  // Takes the forms down in the reverse order of their creation, sub-lists first, while the base
  // fixture's window still exists. The hook captures this object, so it is cleared before the
  // window can outlive it.
  ~PeopleForms() override {
    lists.clear();
    fm1290.reset();
    fm1250.reset();
    fm1220.reset();
    fm1210.reset();
    window->ListRecordId = nullptr;
  }
  // The name must belong to a form already created, because the search result is dereferenced at
  // once. T must be that form's class; a mismatch throws std::bad_cast and does not return a null.
  template <class T>
  T& List(const char16_t* name) {
    return dynamic_cast<T&>(*window->FindForm(name));
  }
  // The next message box answered by the button; its text recorded.
  void Answer(const char16_t* button) {
    // Queues one handler for the message form, so it has to be called before the click that raises
    // the box. Two calls in a row answer two boxes in that order, for instance the question before
    // a save and then the message after it. The button's name is captured as a pointer, which is
    // fine for the literals used here.
    seams.driver.OnModal(u"fm9910", [this, button](vcl::TForm& f) {
      const auto caption = [&f](const char16_t* name) {
        // A control that is missing gives an empty string, so the recorded text is still usable
        // with one of the two labels absent.
        auto* c = dynamic_cast<vcl::TControl*>(f.FindComponent(name));
        return c ? c->Caption() : std::u16string();
      };
      boxes.push_back(caption(u"lb_form2_caption") + caption(u"lb_text"));
      vcl::Testing::Click(f, button);
    });
  }
  // Cuts each recorded text down to its leading code. In "[M126101]" the bracket closes at index
  // 8, so nine characters are kept. A text without a closing bracket gives an empty code, because
  // adding one to npos wraps to zero. The order is the order in which the boxes appeared.
  std::vector<std::string> Codes() const {
    std::vector<std::string> codes;
    for (const std::u16string& b : boxes) codes.push_back(Utf8(b.substr(0, b.find(u']') + 1)));
    return codes;
  }
  // Writes a patterned picture of the wanted size and returns its path. The masks keep the colour
  // parts within 0 to 255: pixel (10, 20) gets red 90, green 30 and blue 60. The file name is
  // fixed, so a second call in one test overwrites the first picture.
  std::string Jpeg(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb((x * 7 + y) & 255, (x ^ y) & 255, (y * 3) & 255));
    const std::string file = folder.File("chosen.jpg");
    EXPECT_TRUE(image.save(QString::fromStdString(file), "JPEG", 90));
    return file;
  }
  // Tom's photo in the container.
  void StoreTomsPhoto() {
    // Goes through the same two calls a chosen photo needs, reading and then storing. The name is
    // built from Tom's reference in lower case with a prefix, which is how the view and the delete
    // find it. The photo flag in Tom's row is not touched here.
    vcl::TJPEGImage picture;
    ReadChosenPhoto(platform::Utf8ToUtf16(Jpeg(300, 400)), picture);
    StorePersonPhoto(*window, picture, u"peop_m-00000001.jpg");
  }

  // The person the list is taken to stand on; the hook set in the constructor returns it. Tests
  // that walk a real query replace the hook and leave this unset.
  std::optional<int32_t> selected;
  // Caption and text of the answered boxes, oldest first. A test with several phases clears it in
  // between, so that the codes checked belong to one phase.
  std::vector<std::u16string> boxes;
  std::unique_ptr<Tfm1210> fm1210;
  std::unique_ptr<Tfm1220> fm1220;
  std::unique_ptr<Tfm1250> fm1250;
  std::unique_ptr<Tfm1290> fm1290;
  std::vector<std::unique_ptr<vcl::TForm>> lists;
};

// Runs the new form from an empty screen to the stored rows, with a child entered on the way. The
// editor writes the child as a pending row first; the person's save then has to attach it to the
// new record.
TEST_F(PeopleForms, ANewPersonWithAChildIsSavedWithItsAnniversaries) {
  window->vgs_action = u"peopnew";
  // With this on the forms ask before they act, so the clicks below need their answers queued.
  // Tests that leave it alone save without queuing one.
  window->vgb_validate_clicks = true;
  // A pending row an earlier run left never reaches the new person.
  AddChild(0, u"Stray", Day(2001, 1, 1), 1, false);
  // Registered before the person's form although it runs later: it fires when the child button is
  // clicked inside that form's handler.
  seams.driver.OnModal(u"fm1261", [&](vcl::TForm& f) {
    auto& e = dynamic_cast<TSubListEditor&>(f);
    EXPECT_EQ(e.ed_child[0]->Text(), u"");
    e.ed_child[0]->SetText(u"Lea");
    e.dt[0]->Show(Day(2010, 6, 1));
    e.dt[0]->YearEdit->SetText(u"2010");
    Testing::Grab(f, u"empty", kTest);
    Answer(u"bt_yes");
    Testing::Click(f, u"bt_save");
  });
  seams.driver.OnModal(u"fm1210", [&](vcl::TForm&) {
    // The form is 620 wide without a photo and 815 with one, so the width shows whether the photo
    // panel is out.
    EXPECT_EQ(fm1210->ClientWidth(), 620);
    EXPECT_EQ(fm1210->lb_hvco_info->Caption(), u"New person");
    EXPECT_THAT(Utf8(fm1210->lb_hvco_progname->Caption()), ::testing::EndsWith(" - New"));
    EXPECT_EQ(fm1210->cx_state->Text(), u"-");
    // The stray row was added as pending with no person. It must already be gone when the form is
    // shown, or the save would give this child to the new person.
    EXPECT_EQ(Count(u"hv_peop_child", u"hv_peop_child_status = false"), 0);
    Testing::Grab(*fm1210, u"new", kTest);
    fm1210->ed_first1->SetText(u"Tim");
    fm1210->ed_last->SetText(u"Miller");
    fm1210->dt1->Show(Day(1980, 3, 11));
    fm1210->ed_first2->SetText(u"Eva");
    fm1210->dt2->Show(Day(1970, 5, 5));
    fm1210->cx_owner->SetText(u"Ben");
    // The handler is called directly so that the owner's setting is applied whether or not setting
    // the text triggers it. The choice then goes from Ben's 1, through an unknown name that leaves
    // it at 1, to Anna's 0.
    fm1210->cx_owner->OnChange(fm1210->cx_owner);
    EXPECT_EQ(fm1210->cx_anniyesno->ItemIndex(), 1);  // Ben's anniversaries are off
    fm1210->cx_owner->SetText(u"Nobody");
    fm1210->cx_owner->OnChange(fm1210->cx_owner);
    EXPECT_EQ(fm1210->cx_anniyesno->ItemIndex(), 1);  // an unknown owner leaves the choice
    // Ending on Anna matters for the rows checked later: index 0 means anniversaries are kept, and
    // the save is expected to write them.
    fm1210->cx_owner->SetText(u"Anna");
    fm1210->cx_owner->OnChange(fm1210->cx_owner);
    EXPECT_EQ(fm1210->cx_anniyesno->ItemIndex(), 0);
    fm1210->ed_city->SetText(u"-");
    fm1210->cx_coun->SetText(u"France");
    // A dash counts as no city, so the map button stays off although a country is given.
    EXPECT_FALSE(fm1210->bt_googlemap->Enabled());
    Testing::Click(*fm1210, u"bt_child");
    EXPECT_TRUE(fm1210->Changed());
    // Yes goes to the question before the save, OK to the message that names the new reference.
    // Both are queued ahead of the click because the click returns only after the two boxes are
    // done.
    Answer(u"bt_yes");
    Answer(u"bt_ok");
    Testing::Click(*fm1210, u"bt_save");
  });
  fm1210->ShowModal();
  // The editor's question comes first, then the person's question and the closing message. A
  // changed order here means a box was added, dropped or moved.
  EXPECT_THAT(Codes(), ::testing::ElementsAre("[M126101]", "[M121002]", "[M121003]"));
  EXPECT_THAT(Utf8(boxes.back()), ::testing::EndsWith(" M-00000002."));
  EXPECT_EQ(Rows(u"SELECT hv_peop_child_name FROM hv_peop_child WHERE hv_peop_child_hist_id = "
                 u"(SELECT hv_peop_hist_id FROM hv_peop_hist WHERE hv_peop_hist_reference = 'M-00000002')"),
            std::vector<std::u16string>{u"Lea"});
  // Three dates were entered, 11 March 1980, 5 May 1970 and the child's 1 June 2010, and three
  // anniversary rows are expected for them.
  EXPECT_EQ(Count(u"hv_peop_anni",
                  u"hv_peop_anni_hist_id = (SELECT hv_peop_hist_id FROM hv_peop_hist WHERE "
                  u"hv_peop_hist_reference = 'M-00000002')"),
            3);
  EXPECT_EQ(Count(u"hv_peop_child", u"hv_peop_child_status = false"), 0);
}

TEST_F(PeopleForms, ACopyTakesTheFieldsButNoReferencePhotoOrSubLists) {
  // The same form serves both actions; this value makes it load the picked record as a template
  // for a new one.
  window->vgs_action = u"peopcopy";
  selected = Tom;
  seams.driver.OnModal(u"fm1210", [&](vcl::TForm&) {
    EXPECT_EQ(fm1210->ed_first1->Text(), u"Tom");
    EXPECT_EQ(fm1210->ed_last->Text(), u"Miller");
    EXPECT_EQ(fm1210->cx_owner->Text(), u"Anna");
    EXPECT_EQ(fm1210->cx_anniyesno->ItemIndex(), 0);
    EXPECT_FALSE(fm1210->HasPicture());
    // Filling the fields from the source does not count as a change by the user, so the form still
    // reports itself unchanged.
    EXPECT_FALSE(fm1210->Changed());
    EXPECT_THAT(Utf8(fm1210->lb_hvco_info2->Caption()), ::testing::HasSubstr("M-00000001 (Tom Miller)"));
    Testing::Grab(*fm1210, u"copy", kTest);
    Testing::Click(*fm1210, u"bt_save");
  });
  fm1210->ShowModal();
  // The copy gets its own reference and a cleared photo flag. The counts after this make sure the
  // source kept its two children and its reference, so nothing was moved from one record to the
  // other.
  EXPECT_EQ(Count(u"hv_peop_hist", u"hv_peop_hist_reference = 'M-00000002' AND hv_peop_hist_image_yn = false"), 1);
  EXPECT_EQ(Count(u"hv_peop_child", u"hv_peop_child_hist_id = " + platform::IntToStr(Tom)), 2);
  EXPECT_EQ(Count(u"hv_peop_hist",
                  u"hv_peop_hist_id = " + platform::IntToStr(Tom) + u" AND hv_peop_hist_reference = 'M-00000001'"),
            1);
}

TEST_F(PeopleForms, AChosenPhotoIsStoredSmallUnderTheNewReference) {
  window->vgs_action = u"peopnew";
  // Both sides are far above the stored limit of 250, so the size check further down fails if the
  // picture is stored as it was chosen.
  const std::string file = Jpeg(1600, 1200);
  // Queued as the result of the next open dialog; the image button takes it when it is clicked.
  seams.dialogs.openAnswers.push_back(platform::Utf8ToUtf16(file));
  seams.driver.OnModal(u"fm1210", [&](vcl::TForm&) {
    fm1210->ed_last->SetText(u"Moss");
    Testing::Click(*fm1210, u"bt_image");
    EXPECT_EQ(fm1210->ClientWidth(), 815);
    EXPECT_TRUE(fm1210->bt_imagedel->Enabled());
    Testing::Grab(*fm1210, u"photo", kTest);
    Testing::Click(*fm1210, u"bt_save");
  });
  fm1210->ShowModal();
  ASSERT_TRUE(window->cfs_file_exist(u"peop_m-00000002.jpg"));
  vcl::TImage shown(nullptr);
  // Reading into an image control checks that the stored entry is a picture that can be loaded,
  // not just that a name exists in the container. The check on the images folder comes after it,
  // so neither storing nor reading may leave a loose file behind.
  ASSERT_TRUE(window->cfs_file_read(u"peop_m-00000002.jpg", shown));
  EXPECT_LE(std::max(shown.Picture().Width(), shown.Picture().Height()), 250);
  EXPECT_FALSE(std::filesystem::exists(folder.File("images/peop_m-00000002.jpg")));
}

// Follows one modify session through a field change, an editor with saved rows, two attempts to
// close and the final save. The row left by the editor is what makes the second attempt differ
// from the first.
TEST_F(PeopleForms, TheModifyFormMarksANameChangeAndGuardsTheEditorsRows) {
  selected = Tom;
  window->vgb_validate_clicks = true;
  // Tom's flag is set and his photo is missing: cleared and told once.
  Answer(u"bt_ok");
  seams.driver.OnModal(u"fm1220", [&](vcl::TForm&) {
    EXPECT_EQ(fm1220->ClientWidth(), 620);
    EXPECT_EQ(fm1220->pn_reference->Caption(), u"M-00000001");
    EXPECT_EQ(fm1220->ed_first2->Text(), u"Eva");
    EXPECT_FALSE(fm1220->Changed());
    Testing::Grab(*fm1220, u"loaded", kTest);
    fm1220->ed_last->SetText(u"Millers");
    EXPECT_TRUE(fm1220->Changed());
    EXPECT_THAT(Utf8(fm1220->lb_hvco_info->Caption()), ::testing::EndsWith("(changes not saved yet)"));
    Testing::Grab(*fm1220, u"changed", kTest);
    bool canClose = true;
    Answer(u"bt_no");
    // The close query is called directly, so its verdict can be read while the form stays open.
    // The variable starts as true, so a handler that does nothing would fail the check.
    fm1220->FormCloseQuery(fm1220.get(), canClose);
    EXPECT_FALSE(canClose) << "a last name changed alone is asked about";
    // The children saved in the editor: closing is refused with its warning.
    seams.driver.OnModal(u"fm1262", [&](vcl::TForm& f) {
      auto& e = dynamic_cast<TSubListEditor&>(f);
      EXPECT_EQ(e.ed_child[0]->Text(), u"Lea");
      EXPECT_EQ(e.ed_child[1]->Text(), u"Max");
      // An empty name together with 1 January 1900 clears the second slot. The editor saves that
      // as the new set of children, and after the person's save Lea is the one child left.
      e.ed_child[1]->SetText(u"");
      e.dt[1]->Show(Day(1900, 1, 1));
      Answer(u"bt_yes");
      Testing::Click(f, u"bt_save");
    });
    Testing::Click(*fm1220, u"bt_child");
    // The form remembers that an editor saved rows which are not yet part of the person. The close
    // query relies on this flag.
    EXPECT_TRUE(fm1220->SubListsSaved().Children);
    // Yes answers the question about unsaved changes, OK the warning about the waiting children.
    // Even after a yes the form has to stay open, because those rows take effect with the person's
    // save.
    Answer(u"bt_yes");
    Answer(u"bt_ok");
    canClose = true;
    fm1220->FormCloseQuery(fm1220.get(), canClose);
    EXPECT_FALSE(canClose) << "the children wait for the person's save";
    Answer(u"bt_yes");
    Answer(u"bt_ok");
    Testing::Click(*fm1220, u"bt_save");
  });
  fm1220->ShowModal();
  // In order: the missing photo on loading, the close question answered no, the editor's save
  // question, the close question answered yes, the warning about the children, the question before
  // the save and the message after it.
  EXPECT_THAT(Codes(), ::testing::ElementsAre("[M122090]", "[M122004]", "[M126201]", "[M122004]", "[M122005]",
                                              "[M122002]", "[M122003]"));
  EXPECT_EQ(Rows(u"SELECT hv_peop_hist_last FROM hv_peop_hist WHERE hv_peop_hist_id = " + platform::IntToStr(Tom)),
            std::vector<std::u16string>{u"Millers"});
  EXPECT_EQ(
      Rows(u"SELECT hv_peop_child_name FROM hv_peop_child WHERE hv_peop_child_hist_id = " + platform::IntToStr(Tom)),
      std::vector<std::u16string>{u"Lea"});
  EXPECT_EQ(Count(u"hv_peop_hist", u"hv_peop_hist_image_yn = true"), 0);
  // The second load is silent.
  boxes.clear();
  // Nothing is changed this time and no answer is queued. An empty list of boxes shows both that
  // the missing photo is no longer reported and that an unchanged form closes without a question.
  seams.driver.OnModal(u"fm1220", [&](vcl::TForm&) { Testing::Click(*fm1220, u"bt_close"); });
  fm1220->ShowModal();
  EXPECT_TRUE(boxes.empty());
}

TEST_F(PeopleForms, TheEditorsKeepTheirTypeAndTheViewsTheirSlots) {
  window->vgs_action = u"peopnew";
  seams.driver.OnModal(u"fm1281", [&](vcl::TForm& f) {
    auto& e = dynamic_cast<TSubListEditor&>(f);
    // The second and fourth slots are used on purpose with a gap between them. The stored rows
    // close the gap: the address ends up in the first slot of the view and the blank text, stored
    // as a dash, in the second.
    e.ed_wema[1]->SetText(u"tom@example.org");
    e.ed_wema[3]->SetText(u"   ");
    Testing::Grab(f, u"email", kTest);
    Testing::Click(f, u"bt_save");
  });
  seams.driver.OnModal(u"fm1271", [&](vcl::TForm& f) {
    auto& e = dynamic_cast<TSubListEditor&>(f);
    // A network without an address is stored with a dash as its address. The entry in the third
    // slot has an address but no network and is dropped, which leaves one row in all.
    e.ed_netw[0]->SetText(u"Mastodon");
    e.ed_webs[2]->SetText(u"https://example.org/@x");  // no network: not stored
    Testing::Grab(f, u"empty", kTest);
    Testing::Click(f, u"bt_save");
  });
  seams.driver.OnModal(u"fm1210", [&](vcl::TForm&) {
    fm1210->ed_last->SetText(u"Webb");
    Testing::Click(*fm1210, u"bt_peop_mailplus");
    Testing::Click(*fm1210, u"bt_social");
    Testing::Click(*fm1210, u"bt_save");
  });
  fm1210->ShowModal();
  // Takes the first row without checking, so the save must have worked. The id stays text for the
  // queries below and is converted to a number just for the record hook.
  const std::u16string webb = Rows(u"SELECT hv_peop_hist_id FROM hv_peop_hist WHERE hv_peop_hist_last = 'Webb'")[0];
  EXPECT_EQ(Rows(u"SELECT hv_peop_wema_content FROM hv_peop_wema WHERE hv_peop_wema_hist_id = " + webb +
                 u" ORDER BY hv_peop_wema_num"),
            (std::vector<std::u16string>{u"tom@example.org", u"-"}));
  EXPECT_EQ(Rows(u"SELECT hv_peop_social_webs FROM hv_peop_social WHERE hv_peop_social_hist_id = " + webb),
            std::vector<std::u16string>{u"-"});
  // The view of the e-mail rows: filled slots with their tiles on.
  int32_t id = 0;
  ASSERT_TRUE(platform::TryStrToInt(webb, id));
  selected = id;
  auto& mails = List<Tfm1289>(u"fm1289");
  seams.driver.OnModal(u"fm1289", [&](vcl::TForm& f) {
    EXPECT_EQ(mails.pn_wema[1]->Caption(), u"-");
    // The tile of a filled slot is on and that of an empty slot is off. The dash is a filled slot
    // too, so it keeps its place in the list.
    EXPECT_TRUE(mails.bt_peop_wema[0]->Enabled());
    EXPECT_FALSE(mails.bt_peop_wema[2]->Enabled());
    Testing::Grab(f, u"email", kTest);
    Testing::Click(f, u"bt_close");
  });
  // The view serves e-mail rows with 0 and web rows with 1. The mode has to be set before the form
  // is shown, since the rows are loaded for it then.
  mails.vgi_wema_mode = 0;
  mails.ShowModal();
}

TEST_F(PeopleForms, TheSlotsFollowTheirNumbersAndTheWebTileItsAddress) {
  selected = Tom;
  // Numbers with gaps: a row with number n belongs in slot n - 1, so 1, 3 and 5 fill indexes 0, 2
  // and 4, while indexes 1 and 3 stay empty with their tiles off. Loading the rows one after
  // another would fail these checks.
  for (const auto& [num, site] : {std::pair{1, u"www.example.org"}, std::pair{3, u"javascript:alert('http')"},
                                  std::pair{5, u"http://x.example/a&b"}, std::pair{6, u"www.six.example"}}) {
    dve::TDVETable& t = *dm->tbhv_peop_wema;
    t.Append();
    t.FieldByName(u"hv_peop_wema_hist_id")->SetAsInteger(Tom);
    t.FieldByName(u"hv_peop_wema_status")->SetAsBoolean(true);
    t.FieldByName(u"hv_peop_wema_type")->SetAsString(u"W");
    t.FieldByName(u"hv_peop_wema_num")->SetAsInteger(num);
    t.FieldByName(u"hv_peop_wema_content")->SetAsString(site);
    t.Post();
  }
  platform::RecordingProcesses fake;
  // While this object lives, started programs are recorded and none is really run. It has to be in
  // place before the first tile is clicked.
  platform::ScopedProcesses use(fake);
  window->vgb_validate_clicks = true;
  auto& webs = List<Tfm1289>(u"fm1289");
  webs.vgi_wema_mode = 1;
  seams.driver.OnModal(u"fm1289", [&](vcl::TForm& f) {
    EXPECT_EQ(webs.pn_wema[0]->Caption(), u"www.example.org");
    EXPECT_EQ(webs.pn_wema[1]->Caption(), u"");
    // VCL captions take a single ampersand as a shortcut mark, so a literal one has to be doubled.
    EXPECT_EQ(webs.pn_wema[4]->Caption(), u"http://x.example/a&&b");
    EXPECT_FALSE(webs.bt_peop_wema[1]->Enabled());
    EXPECT_FALSE(webs.bt_peop_wema[3]->Enabled());
    Testing::Grab(f, u"web", kTest);
    Testing::Click(f, u"bt_peop_wema1");
    // The third slot holds a script address that merely contains "http" further on. It must raise
    // a message and start nothing, so the check looks at the beginning of the address and not for
    // the word anywhere in it.
    Answer(u"bt_ok");
    Testing::Click(f, u"bt_peop_wema3");
    Testing::Click(f, u"bt_close");
  });
  webs.ShowModal();
  ASSERT_EQ(fake.spawns.size(), 1u);
  // The last argument of the started command is the address. A site stored without a scheme is
  // opened with https in front.
  EXPECT_EQ(fake.spawns[0].back(), "https://www.example.org");
  EXPECT_THAT(Codes(), ::testing::ElementsAre("[M100020]"));
  // The view of the delete form has no tiles; the children's view shows
  // the person's stored children only.
  AddChild(0, u"Pending", Day(2014, 1, 1), 3, false);
  auto& children = List<Tfm1265>(u"fm1265");
  seams.driver.OnModal(u"fm1265", [&](vcl::TForm& f) {
    EXPECT_EQ(children.pn_child[0]->Caption(), u"Lea");
    // The pending child was added with number 3 and would sit in the third slot if the view also
    // read rows that do not belong to the person yet.
    EXPECT_EQ(children.pn_child[2]->Caption(), u"");
    Testing::Grab(f, u"empty", kTest);
    Testing::Click(f, u"bt_close");
  });
  children.ShowModal();
}

TEST_F(PeopleForms, TheViewStepsThroughTheListAndShowsTextsLiterally) {
  ExecuteSql(u"UPDATE hv_peop_hist SET hv_peop_hist_first1 = 'Tom & Jerry' WHERE hv_peop_hist_id = " +
             platform::IntToStr(Tom));
  StoreTomsPhoto();
  dve::TDVEQuery* list = dm->quhv_peop_data_recs;
  list->Close();
  list->SetDatabaseName("DBBrevane");
  // The order by id puts Tom first and Ann second, and the fixture has just these two. The step
  // checks below depend on that order and count.
  list->SetSQLText(
      u"select hv_peop_hist_id as ID, hv_peop_hist_reference as Reference from hv_peop_hist order by "
      u"hv_peop_hist_id");
  list->Open();
  // From here on the record follows the query's cursor and no longer the member, so a step in the
  // view changes the person that is loaded. An empty query gives no record.
  window->ListRecordId = [list](const std::u16string&) -> std::optional<int32_t> {
    if (list->IsEmpty()) return std::nullopt;
    return list->FieldByName(u"ID")->AsInteger();
  };
  const auto enabled = [this] {
    // In the order first, previous, next, last; the expected lists below are read the same way.
    return std::vector<bool>{fm1290->bt_nav_leftmax->Enabled(), fm1290->bt_nav_leftone->Enabled(),
                             fm1290->bt_nav_rightone->Enabled(), fm1290->bt_nav_rightmax->Enabled()};
  };
  seams.driver.OnModal(u"fm1290", [&](vcl::TForm&) {
    EXPECT_EQ(fm1290->pn_first1->Caption(), u"Tom && Jerry");
    EXPECT_EQ(fm1290->ClientWidth(), 815);
    EXPECT_EQ(fm1290->pn_anniyesno->Caption(), u"Yes");
    for (pack::TMetroTile* t : {fm1290->bts_peop_new, fm1290->bts_peop_mail, fm1290->bts_peop_webs})
      EXPECT_FALSE(t->Caption().empty()) << Utf8(t->Name());
    // The two back buttons are off at once because the query was put on its first row before the
    // form was shown.
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, true, true}));
    Testing::Grab(*fm1290, u"photo", kTest);
    Testing::Click(*fm1290, u"bt_nav_rightone");
    EXPECT_EQ(fm1290->pn_first1->Caption(), u"Ann");
    EXPECT_EQ(fm1290->ClientWidth(), 620);
    // Ann is the last of two rows, yet next and last stay on. This is how a data set's Bof and Eof
    // behave: they turn true when a move runs past the end, not on arriving at the last row.
    EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true, true}));
    Testing::Grab(*fm1290, u"narrow", kTest);
    Testing::Click(*fm1290, u"bt_nav_leftone");
    EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true, true}));
    // The step before this one landed on Tom and left the back buttons on. This one finds no
    // earlier row, and that is what switches them off.
    Testing::Click(*fm1290, u"bt_nav_leftone");
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, true, true}));
    Testing::Click(*fm1290, u"bt_close");
  });
  list->First();
  fm1290->ShowModal();
  // From the search: new, copy, modify and delete are off, and their keys.
  window->vgb_view_only = true;
  seams.driver.OnModal(u"fm1290", [&](vcl::TForm&) {
    for (pack::TMetroTile* t :
         {fm1290->bts_peop_new, fm1290->bts_peop_copy, fm1290->bts_peop_mod, fm1290->bts_peop_del})
      EXPECT_FALSE(t->Enabled());
    // The virtual-key code of the Delete key. The handler gets a variable because VCL key events
    // take the key by reference. With the tile off the key must do nothing: no answer is queued
    // for a delete and the record count stays at two.
    uint16_t key = 0x2E;
    fm1290->OnKeyDown(fm1290.get(), key, {});
    EXPECT_TRUE(fm1290->Visible());
    Testing::Click(*fm1290, u"bt_close");
  });
  fm1290->ShowModal();
  EXPECT_EQ(Count(u"hv_peop_hist"), 2);
}

TEST_F(PeopleForms, TheDeleteTakesThePersonWithEverythingOnIt) {
  StoreTomsPhoto();
  // The photo is in the container but the flag says there is none, so the form opens narrow. The
  // delete still has to remove the file, which means it goes by the file name and not by the flag.
  ExecuteSql(u"UPDATE hv_peop_hist SET hv_peop_hist_image_yn = false WHERE hv_peop_hist_id = " +
             platform::IntToStr(Tom));
  selected = Tom;
  window->vgb_validate_clicks = true;
  const int32_t before = Count(u"hv_plan_hist");
  // First round: the question is answered no, so the form stays open and both tables keep their
  // rows. Second round: yes, and then OK to the message with the reference.
  Answer(u"bt_no");
  seams.driver.OnModal(u"fm1250", [&](vcl::TForm&) {
    EXPECT_EQ(fm1250->pn_reference->Caption(), u"M-00000001");
    EXPECT_EQ(fm1250->ClientWidth(), 620);
    Testing::Grab(*fm1250, u"loaded", kTest);
    Testing::Click(*fm1250, u"bt_delete");
    EXPECT_TRUE(fm1250->Visible());
    Testing::Click(*fm1250, u"bt_close");
  });
  fm1250->ShowModal();
  EXPECT_EQ(Count(u"hv_peop_hist"), 2);
  EXPECT_EQ(Count(u"hv_plan_hist"), before);
  Answer(u"bt_yes");
  Answer(u"bt_ok");
  seams.driver.OnModal(u"fm1250", [&](vcl::TForm&) { Testing::Click(*fm1250, u"bt_delete"); });
  fm1250->ShowModal();
  EXPECT_THAT(Codes(), ::testing::ElementsAre("[M125001]", "[M125001]", "[M125002]"));
  EXPECT_THAT(Utf8(boxes.back()), ::testing::HasSubstr(" M-00000001 "));
  EXPECT_EQ(Count(u"hv_peop_hist"), 1);
  EXPECT_EQ(Count(u"hv_peop_child"), 0);
  EXPECT_EQ(Count(u"hv_peop_anni", u"hv_peop_anni_hist_id = " + platform::IntToStr(Tom)), 0);
  // Four calendar rows go with Tom. The count is compared with the one taken at the start, so rows
  // of other origin in the calendar do not matter.
  EXPECT_EQ(Count(u"hv_plan_hist"), before - 4);
  EXPECT_FALSE(window->cfs_file_exist(u"peop_m-00000001.jpg"));
}

TEST_F(PeopleForms, APictureThatIsNoJpegLeavesTheFormAsItWas) {
  window->vgs_action = u"peopnew";
  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(qRgb(10, 20, 30));
  // A PNG under a .jpg name, so the extension passes and the content has to be what is refused.
  const std::string png = folder.File("photo.jpg");
  ASSERT_TRUE(image.save(QString::fromStdString(png), "PNG"));
  seams.dialogs.openAnswers.push_back(platform::Utf8ToUtf16(png));
  seams.driver.OnModal(u"fm1210", [&](vcl::TForm&) {
    // The platform shows the reader's error; nothing of the form changes.
    Testing::Click(*fm1210, u"bt_image");
    // The error is recorded by the dialog seam and the click returns normally, so the form is
    // still open and can be checked. Width, picture, change mark and delete button must all be as
    // before the click.
    EXPECT_EQ(seams.dialogs.exceptions.size(), 1u);
    EXPECT_EQ(fm1210->ClientWidth(), 620);
    EXPECT_FALSE(fm1210->HasPicture());
    EXPECT_FALSE(fm1210->Changed());
    EXPECT_FALSE(fm1210->bt_imagedel->Enabled());
    Testing::Click(*fm1210, u"bt_close");
  });
  fm1210->ShowModal();
  EXPECT_EQ(Count(u"hv_peop_hist"), 2);
}

TEST_F(PeopleForms, ANewFormClosedUnsavedLeavesNoPendingRow) {
  window->vgs_action = u"peopnew";
  window->vgb_validate_clicks = true;
  seams.driver.OnModal(u"fm1281", [&](vcl::TForm& f) {
    // The editor writes this address to the table as a pending row before the person exists. That
    // is why closing the person's form without saving has something to clean up.
    dynamic_cast<TSubListEditor&>(f).ed_wema[0]->SetText(u"x@example.org");
    Answer(u"bt_yes");
    Testing::Click(f, u"bt_save");
  });
  seams.driver.OnModal(u"fm1210", [&](vcl::TForm&) {
    Testing::Click(*fm1210, u"bt_peop_mailplus");
    EXPECT_EQ(Count(u"hv_peop_wema", u"hv_peop_wema_status = false"), 1);
    // Yes confirms that the unsaved person is given up. The pending row counted just above has to
    // be gone afterwards, and no person may have been added.
    Answer(u"bt_yes");
    Testing::Click(*fm1210, u"bt_close");
  });
  fm1210->ShowModal();
  EXPECT_THAT(Codes(), ::testing::ElementsAre("[M128101]", "[M121004]"));
  EXPECT_EQ(Count(u"hv_peop_wema", u"hv_peop_wema_status = false"), 0);
  EXPECT_EQ(Count(u"hv_peop_hist"), 2);
}

TEST_F(PeopleForms, TheViewsMailAndWebOpenOnlyWhatIsSafe) {
  // The ampersand in the mail address would start a new parameter in a mailto link, so it is
  // expected to be dropped: tom&jerry becomes tomjerry. The site in capitals is refused with a
  // message, while the same site in lower case opens further down.
  ExecuteSql(
      u"UPDATE hv_peop_hist SET hv_peop_hist_email = 'tom&jerry@example.org', hv_peop_hist_website = "
      u"'WWW.EXAMPLE.ORG' WHERE hv_peop_hist_id = " +
      platform::IntToStr(Tom));
  selected = Tom;
  platform::RecordingProcesses fake;
  platform::ScopedProcesses use(fake);
  window->vgb_validate_clicks = true;
  Answer(u"bt_ok");  // the missing photo
  seams.driver.OnModal(u"fm1290", [&](vcl::TForm&) {
    EXPECT_EQ(Utf8(fm1290->lb_hvco_info->Caption()), "Person (reference M-00000001)");
    Testing::Click(*fm1290, u"bts_peop_mail");
    Answer(u"bt_ok");
    // The site is refused, so the one recorded start is the mail. The mail comes first and its
    // entry is checked by index.
    Testing::Click(*fm1290, u"bt_peop_webs");
    Testing::Click(*fm1290, u"bt_close");
  });
  fm1290->ShowModal();
  ASSERT_EQ(fake.spawns.size(), 1u);
  EXPECT_THAT(fake.spawns[0].back(), ::testing::StartsWith("mailto:tomjerry@example.org?subject="));
  EXPECT_THAT(fake.spawns[0].back(), ::testing::EndsWith("&Body="));
  EXPECT_THAT(Codes(), ::testing::ElementsAre("[M129090]", "[M100020]"));
  // With the browser in use, the site opens there and the view closes.
  ExecuteSql(u"UPDATE hv_peop_hist SET hv_peop_hist_website = 'www.example.org' WHERE hv_peop_hist_id = " +
             platform::IntToStr(Tom));
  std::vector<std::u16string> opened;
  // With this flag on, sites go to the window's own browser through the hook, and the process
  // recorder is not involved. The handler below does not click the close button: the view has to
  // close by itself after opening the site.
  window->vgb_internet = true;
  window->lb_view_inetClick = [&opened](const std::u16string& url, const std::u16string&) { opened.push_back(url); };
  seams.driver.OnModal(u"fm1290", [&](vcl::TForm&) { Testing::Click(*fm1290, u"bts_peop_webs"); });
  fm1290->ShowModal();
  EXPECT_EQ(opened, std::vector<std::u16string>{u"https://www.example.org"});
  EXPECT_FALSE(fm1290->Visible());
}

TEST_F(PeopleForms, TheListsWebTilesCloseWhatTheyShouldWithTheBrowser) {
  // Clears the photo flag, so loading raises no box about a missing picture and the list of codes
  // holds just the one from the empty slot.
  ExecuteSql(u"UPDATE hv_peop_hist SET hv_peop_hist_image_yn = false");
  selected = Tom;
  for (const auto& [table, num, value] :
       {std::tuple{u"social", 1, u"www.social.example"}, std::tuple{u"wema", 1, u"www.web.example"}}) {
    // The names are compared as string views, since comparing the literals themselves would
    // compare pointers. The prefix built next gives field names such as hv_peop_social_num, which
    // the two tables share in form.
    dve::TDVETable& t = std::u16string_view(table) == u"social" ? *dm->tbhv_peop_social : *dm->tbhv_peop_wema;
    const std::u16string p = u"hv_peop_" + std::u16string(table) + u"_";
    t.Append();
    t.FieldByName(p + u"hist_id")->SetAsInteger(Tom);
    t.FieldByName(p + u"status")->SetAsBoolean(true);
    t.FieldByName(p + u"num")->SetAsInteger(num);
    if (std::u16string_view(table) == u"social") {
      t.FieldByName(u"hv_peop_social_netw")->SetAsString(u"Net");
      t.FieldByName(u"hv_peop_social_webs")->SetAsString(value);
      t.FieldByName(u"hv_peop_social_user")->SetAsString(u"tom");
    } else {
      t.FieldByName(u"hv_peop_wema_type")->SetAsString(u"W");
      t.FieldByName(u"hv_peop_wema_content")->SetAsString(value);
    }
    t.Post();
  }
  std::vector<std::u16string> opened;
  window->vgb_internet = true;
  window->vgb_validate_clicks = true;
  window->lb_view_inetClick = [&opened](const std::u16string& url, const std::u16string&) { opened.push_back(url); };
  auto& social = List<Tfm1279>(u"fm1279");
  seams.driver.OnModal(u"fm1279", [&](vcl::TForm& f) {
    EXPECT_EQ(social.pn_netw[0]->Caption(), u"Net");
    // The second slot has no row. Clicking its tile raises a message and leaves the list open, so
    // the click on the first slot can follow in the same handler.
    Answer(u"bt_ok");
    Testing::Click(f, u"bt_webs2");  // an empty slot
    Testing::Click(f, u"bt_webs1");
  });
  // The mode is not set by this test. The view's own button must bring up the web rows, or the
  // address expected below would not be opened.
  seams.driver.OnModal(u"fm1289", [&](vcl::TForm& f) { Testing::Click(f, u"bt_peop_wema1"); });
  seams.driver.OnModal(u"fm1290", [&](vcl::TForm&) {
    Testing::Click(*fm1290, u"bt_social");
    EXPECT_FALSE(social.Visible());
    EXPECT_TRUE(fm1290->Visible()) << "the accounts' list closes alone";
    Testing::Click(*fm1290, u"bt_peop_webplus");
  });
  fm1290->ShowModal();
  EXPECT_FALSE(fm1290->Visible()) << "the addresses' list takes the view with it";
  EXPECT_EQ(opened, (std::vector<std::u16string>{u"https://www.social.example", u"https://www.web.example"}));
  EXPECT_THAT(Codes(), ::testing::ElementsAre("[M100020]"));
}

// Makes the save break halfway and checks that nothing of it remains, then saves again with the
// same editor rows. The stored children, the calendar and the waiting rows must all be as they
// were before the first try.
TEST_F(PeopleForms, AFailedModifySaveKeepsTheStoredChildrenAndTheFormOpen) {
  ExecuteSql(u"UPDATE hv_peop_hist SET hv_peop_hist_image_yn = false");
  selected = Tom;
  const int32_t calendarRows = Count(u"hv_plan_hist");
  int32_t posts = 0;
  seams.driver.OnModal(u"fm1262", [&](vcl::TForm& f) {
    dynamic_cast<TSubListEditor&>(f).ed_child[2]->SetText(u"Noa");
    dynamic_cast<TSubListEditor&>(f).dt[2]->Show(Day(2014, 2, 3));
    Testing::Click(f, u"bt_save");
  });
  seams.driver.OnModal(u"fm1220", [&](vcl::TForm&) {
    Testing::Click(*fm1220, u"bt_child");
    // The third calendar row of the save fails.
    calendar->tbhv_plan_hist->BeforePost = [&](platform::TDataSet*) {
      // The first two calendar rows go through and the third throws, so there is already written
      // work to take back. Failing at the first row would not show that.
      if (++posts == 3) throw platform::EDatabaseError(u"injected");
    };
    Testing::Click(*fm1220, u"bt_save");
    // Taken off before the second try, which has to post its rows without interference. The hook
    // also refers to a counter local to this test.
    calendar->tbhv_plan_hist->BeforePost = nullptr;
    EXPECT_EQ(seams.dialogs.exceptions.size(), 1u);
    // The busy mark must be released on the failure path as well, or the form could not be used
    // for another try.
    EXPECT_FALSE(window->vgb_busy);
    EXPECT_TRUE(fm1220->SubListsSaved().Children) << "the editor's rows still wait for a save";
    EXPECT_EQ(Rows(u"SELECT hv_peop_child_name FROM hv_peop_child WHERE hv_peop_child_hist_id = " +
                   platform::IntToStr(Tom) + u" ORDER BY hv_peop_child_num"),
              (std::vector<std::u16string>{u"Lea", u"Max"}));
    // The editor writes the whole set as pending rows, Lea, Max and Noa, and not just the child
    // that was added. The stored two stay beside them until a save succeeds.
    EXPECT_EQ(Count(u"hv_peop_child", u"hv_peop_child_status = false"), 3);
    EXPECT_EQ(Count(u"hv_plan_hist"), calendarRows);
    // The second try goes through.
    Testing::Click(*fm1220, u"bt_save");
  });
  fm1220->ShowModal();
  EXPECT_EQ(Rows(u"SELECT hv_peop_child_name FROM hv_peop_child WHERE hv_peop_child_hist_id = " +
                 platform::IntToStr(Tom) + u" ORDER BY hv_peop_child_num"),
            (std::vector<std::u16string>{u"Lea", u"Max", u"Noa"}));
  // One row more than at the start, for Noa. A larger number would mean the failed try left
  // calendar rows behind.
  EXPECT_EQ(Count(u"hv_plan_hist"), calendarRows + 1);
}

// Every other form of the family once, as it stands empty.
TEST_F(PeopleForms, TheOtherListsAreSavedOnce) {
  selected = Tom;
  for (const char16_t* name : {u"fm1262", u"fm1269", u"fm1272", u"fm1275", u"fm1279", u"fm1282", u"fm1285"}) {
    vcl::TForm& f = *window->FindForm(name);
    // The mode is set before showing because the same class family serves both kinds of address;
    // fm1282 is shown for web rows, the others with mode 0.
    dynamic_cast<TSubListFrame&>(f).vgi_wema_mode = std::u16string_view(name) == u"fm1282" ? 1 : 0;
    seams.driver.OnModal(name, [&f, name](vcl::TForm&) {
      EXPECT_FALSE(f.Caption().empty());
      Testing::Grab(f, std::u16string_view(name) == u"fm1282" ? u"web" : u"empty", kTest);
      Testing::Click(f, u"bt_close");
    });
    f.ShowModal();
  }
}

TEST_F(PeopleForms, ACardFileFillsTheFormsAndARefusalOrANoChangesNothingMore) {
  // Has to come before the forms are shown: the import button is expected to be enabled, which
  // depends on the card functions being linked.
  LinkPeopleCards();
  // Tom's photo flag without its picture would be reported on loading.
  ExecuteSql(u"UPDATE hv_peop_hist SET hv_peop_hist_image_yn = false");
  // The update ran as separate SQL, so the open table is refreshed to take the cleared flag into
  // account.
  dm->tbhv_peop_hist->Refresh();
  window->vgs_action = u"peopnew";
  window->vgb_validate_clicks = true;
  const std::string desktop = std::string(DOVRA_VCARD_DIR) + "/desktop-3.0.vcf";
  seams.dialogs.openAnswers.push_back(platform::Utf8ToUtf16(desktop));
  seams.driver.OnModal(u"fm1210", [&](vcl::TForm&) {
    ASSERT_TRUE(fm1210->bt_import->Enabled());
    Answer(u"bt_yes");
    Testing::Click(*fm1210, u"bt_import");
    // The folder of the chosen file is remembered with its closing slash, ready for the next
    // import.
    EXPECT_EQ(window->vgs_dir_import, platform::Utf8ToUtf16(std::string(DOVRA_VCARD_DIR) + "/"));
    EXPECT_EQ(fm1210->ed_last->Text(), u"Kowalska");
    EXPECT_EQ(fm1210->ed_first1->Text(), u"Żaneta Maria");
    EXPECT_EQ(fm1210->ed_tel1->Text(), u"+48 22 123 45 67");
    EXPECT_EQ(fm1210->cx_teltype1->Text(), u"Work");  // the list's entry
    EXPECT_EQ(fm1210->cx_teltype2->Text(), u"Cell");
    EXPECT_EQ(fm1210->ed_address1->Text(), u"ul. Prosta 51");
    EXPECT_EQ(fm1210->ed_address2->Text(), u"Building 3");
    EXPECT_EQ(fm1210->ed_zipcode->Text(), u"00-838");
    EXPECT_EQ(fm1210->cx_coun->Text(), u"Poland");
    EXPECT_EQ(fm1210->cx_state->Text(), u"-");  // "MZ" is no state of the list
    EXPECT_EQ(fm1210->cx_catg->Text(), u"Colleagues");
    EXPECT_EQ(fm1210->ed_info->Text(), u"Acme, Inc. Research Chief Chemist");
    EXPECT_EQ(fm1210->ed_email->Text(), u"anna.kowalski@acme.example");
    EXPECT_TRUE(fm1210->Changed());
    Testing::Grab(*fm1210, u"card", kTest);
    // A declined question reads nothing; a refused file says why and
    // leaves the fields.
    Answer(u"bt_no");
    Testing::Click(*fm1210, u"bt_import");
    const std::string bad = folder.File("five.vcf");
    // A complete card whose version is the one thing at fault. Binary mode keeps the line ends as
    // written on every platform.
    std::ofstream(bad, std::ios::binary) << "BEGIN:VCARD\r\nVERSION:5.0\r\nN:X;Y\r\nEND:VCARD\r\n";
    seams.dialogs.openAnswers.push_back(platform::Utf8ToUtf16(bad));
    Answer(u"bt_yes");
    Answer(u"bt_ok");
    Testing::Click(*fm1210, u"bt_import");
    EXPECT_EQ(fm1210->ed_last->Text(), u"Kowalska");
    // A cancelled dialog changes nothing either.
    Answer(u"bt_yes");
    // No file name is queued any more, so the dialog counts as cancelled. The question before it
    // is still asked and needs its answer.
    Testing::Click(*fm1210, u"bt_import");
    EXPECT_EQ(fm1210->ed_last->Text(), u"Kowalska");
    Answer(u"bt_yes");
    Testing::Click(*fm1210, u"bt_close");
  });
  fm1210->ShowModal();
  // The import question comes up four times: accepted, declined, accepted with the refusal right
  // after it, and accepted with the dialog cancelled. The last box is the close question, whose
  // code is left open here. The refusal is therefore at index 3.
  EXPECT_THAT(Codes(),
              ::testing::ElementsAre("[M121010]", "[M121010]", "[M121010]", "[M121012]", "[M121010]", ::testing::_));
  EXPECT_THAT(Utf8(boxes[3]), ::testing::EndsWith("."));

  // The modify form keeps what a card holds no field for.
  selected = Tom;
  const std::string ansi = std::string(DOVRA_VCARD_DIR) + "/ansi-2.1.vcf";
  seams.dialogs.openAnswers.push_back(platform::Utf8ToUtf16(ansi));
  boxes.clear();
  seams.driver.OnModal(u"fm1220", [&](vcl::TForm&) {
    Answer(u"bt_yes");
    Testing::Click(*fm1220, u"bt_import");
    // An accented name from the older card format has to arrive as proper characters, so the bytes
    // must be decoded with the right character set on the way in.
    EXPECT_EQ(fm1220->ed_last->Text(), u"Müller");
    EXPECT_EQ(fm1220->ed_first1->Text(), u"Zoë");
    EXPECT_EQ(fm1220->ed_first2->Text(), u"Eva");  // the partner stays
    EXPECT_EQ(fm1220->ed_tel2->Text(), u"");
    EXPECT_EQ(fm1220->ed_website->Text(), u"http://www.example.de/~zoe");
    Answer(u"bt_yes");
    Testing::Click(*fm1220, u"bt_close");
  });
  fm1220->ShowModal();
  // The first box is the import question, which also shows that loading raised nothing about a
  // missing photo. The close question that follows is not compared.
  EXPECT_EQ(Codes().front(), "[M122010]");
}

TEST_F(PeopleForms, TheViewWritesBothCardFilesAndOpensTheAnsiOne) {
  LinkPeopleCards();
  // Tom's photo flag without its picture would be reported on loading.
  ExecuteSql(u"UPDATE hv_peop_hist SET hv_peop_hist_image_yn = false");
  dm->tbhv_peop_hist->Refresh();
  window->vgb_validate_clicks = true;
  std::filesystem::create_directories(folder.File("Export Folder"));
  // The folder name contains a space, so the export must cope with one in the path.
  window->vgs_dir_export = platform::Utf8ToUtf16(folder.File("Export Folder"));
  std::vector<std::u16string> openedFiles;
  // This hook is shared beyond the test and refers to a local list. It records the path and
  // reports success, so no outside program is started.
  OpenPeopleCardFile() = [&](const std::u16string& path) {
    openedFiles.push_back(path);
    return true;
  };
  dve::TDVEQuery* list = dm->quhv_peop_data_recs;
  list->Close();
  list->SetDatabaseName("DBBrevane");
  list->SetSQLText(
      u"select hv_peop_hist_id as ID, hv_peop_hist_reference as Reference from hv_peop_hist order by "
      u"hv_peop_hist_id");
  list->Open();
  window->ListRecordId = [list](const std::u16string&) -> std::optional<int32_t> {
    return list->IsEmpty() ? std::nullopt : std::optional<int32_t>(list->FieldByName(u"ID")->AsInteger());
  };
  // Both names are built from the person's reference and differ in the ending, so a second export
  // of the same person meets the same two files.
  const std::string unicode = folder.File("Export Folder/Dovra - peop_M-00000001_unicode.vcf");
  const std::string old = folder.File("Export Folder/Dovra - peop_M-00000001_old.vcf");
  seams.driver.OnModal(u"fm1290", [&](vcl::TForm&) {
    ASSERT_TRUE(fm1290->bt_export->Enabled());
    Answer(u"bt_no");
    Testing::Click(*fm1290, u"bt_export");
    // The declined export comes first, while neither file exists yet, so a file found here could
    // come from nowhere else.
    EXPECT_FALSE(std::filesystem::exists(unicode));
    Answer(u"bt_yes");
    Testing::Click(*fm1290, u"bt_export");
    Testing::Click(*fm1290, u"bt_close");
  });
  list->First();
  fm1290->ShowModal();
  ASSERT_TRUE(std::filesystem::exists(unicode));
  ASSERT_TRUE(std::filesystem::exists(old));
  // Two files are written but one is opened, the one in the older format.
  EXPECT_EQ(openedFiles, std::vector<std::u16string>{platform::Utf8ToUtf16(old)});
  std::ifstream in(old, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  // The file is read back with the reader used for imports, so writing and reading are checked
  // against each other: name and birth date must survive the round trip.
  const TPeopleCardRead read = PeopleReadCard(bytes.str());
  ASSERT_EQ(read.Refusal, TPeopleCardRefusal::None);
  EXPECT_EQ(read.Fields.Last, std::optional<std::u16string>(u"Miller"));
  EXPECT_EQ(read.Fields.First, std::optional<std::u16string>(u"Tom"));
  ASSERT_TRUE(read.Fields.Born);
  EXPECT_EQ(*read.Fields.Born, (TPeopleCardDate{.Year = 1980, .Month = 3, .Day = 11}));
  // Checked on the raw bytes because the line ends and the place of the identifier count: it is
  // the last property before the end of the card and carries the person's reference.
  EXPECT_THAT(bytes.str(), ::testing::HasSubstr("\r\nUID:HVCOPEOPM-00000001\r\nEND:VCARD\r\n"));
  // Declined again: the files stay as they were.
  const auto written = std::filesystem::last_write_time(old);
  seams.driver.OnModal(u"fm1290", [&](vcl::TForm&) {
    Answer(u"bt_no");
    Testing::Click(*fm1290, u"bt_export");
    Testing::Click(*fm1290, u"bt_close");
  });
  fm1290->ShowModal();
  EXPECT_EQ(std::filesystem::last_write_time(old), written);
  EXPECT_EQ(openedFiles.size(), 1u);
  // The hook captured locals of this test, so it is cleared before they go out of scope and no
  // later test can call into them.
  OpenPeopleCardFile() = nullptr;
}

}  // namespace
}  // namespace dovra::testing
