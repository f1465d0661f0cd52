// The new-item form fm1810 and the modify form fm1820 on the fixture's
// items: each collection's field set, the year and the owner's place of a
// new item, the supplier's address brought by its name, the copy, the
// number check and the save, the modify form's picture rules and its save,
// and the close question after a cancelled file choice. Each form's screens
// are saved.
#include <gmock/gmock.h>

#include <QImage>

#include "app/modules/collections/hv1810.h"
#include "app/modules/collections/hv1820.h"
#include "app/modules/collections/tests/CompRecordsTesting.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"

namespace dovra::testing {
namespace {

namespace Testing = platform::vcl::Testing;
using platform::IntToStr;
// Handed to Grab with each screen, beside the screen's own name.
constexpr const char* kTest = "CompEntryFormsTest";

// Keeps one new-item form and one modify form per test. Their scripts run while the form is modal,
// and each ends by closing or saving the form, so that ShowModal can return.
struct CompEntryForms : CompFormsFixture {
  CompEntryForms() {
    fresh = std::make_unique<Tfm1810>(nullptr);
    modify = std::make_unique<Tfm1820>(nullptr);
  }
  // Releases the forms in reverse order of their making, before the base fixture takes down the
  // window and the data they work on.
  ~CompEntryForms() override {
    modify.reset();
    fresh.reset();
  }
  // The new form opened on the collection as the panel's commands open it.
  void OpenNew(const std::u16string& mode, const std::u16string& action, const std::function<void()>& script) {
    // The mode and the action must stand in the window before screen_settings runs, since they
    // decide which fields, titles and values the form shows.
    window->vgs_compmode = mode;
    window->vgs_action = action;
    fresh->screen_settings(nullptr);
    // Registered before ShowModal, which does not return until the form is closed. The script is
    // captured by reference; that holds because it is used only during this call.
    seams.driver.OnModal(u"fm1810", [&script](vcl::TForm&) { script(); });
    fresh->ShowModal();
  }
  void OpenModify(const std::u16string& mode, int32_t id, const std::function<void()>& script) {
    window->vgs_compmode = mode;
    // The modify form works on the selected item, so the selection comes before screen_settings.
    Select(id);
    modify->screen_settings(nullptr);
    seams.driver.OnModal(u"fm1820", [&script](vcl::TForm&) { script(); });
    modify->ShowModal();
  }
  // Looks up the expected wording by component, form and tag, so the tests compare with the stored
  // texts instead of repeating them.
  std::u16string Text(const char16_t* component, int32_t form, int32_t tag) {
    return window->TextByKey(component, form, tag);
  }
  // Reads one column of one item straight from the table, as text: a flag comes back as "True" or
  // "False", a number as "1000".
  std::u16string Field(int32_t id, const std::u16string& field) {
    return One(u"select " + field + u" from hv_comp_hist where hv_comp_hist_id = " + IntToStr(id));
  }
  std::unique_ptr<Tfm1810> fresh;
  std::unique_ptr<Tfm1820> modify;
};

TEST_F(CompEntryForms, EachCollectionsFieldSetAndTitles) {
  const struct {
    const char16_t* Mode;
    bool Second;
    // Size and Info are the expected widths of the two edits. SizeTag picks the text of the size
    // label and Title that of the untouched form's title; the title after a change is at Title +
    // 1, so 31 for "post".
    int32_t Size, Info, SizeTag, Title;
  } cases[] = {
      {u"post", true, 95, 200, 20, 30}, {u"wine", false, 200, 425, 10, 20}, {u"comp", false, 200, 425, 10, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.Mode));
    OpenNew(c.Mode, u"compnew", [&] {
      // The second size and the further values belong to "post"; for the other collections the
      // same five controls must be hidden.
      for (vcl::TControl* f : std::initializer_list<vcl::TControl*>{fresh->ed_size2, fresh->ed_value2, fresh->ed_value3,
                                                                    fresh->lb_size2, fresh->lb_value2})
        EXPECT_EQ(f->Visible(), c.Second) << Utf8(f->Name());
      EXPECT_EQ(fresh->ed_size->Width(), c.Size);
      EXPECT_EQ(fresh->ed_info->Width(), c.Info);
      EXPECT_EQ(fresh->lb_size->Caption(), Text(u"lb_size", 1810, c.SizeTag));
      EXPECT_EQ(fresh->lb_hvco_info->Caption(), Text(u"pn_comp_recnew", 1810, c.Title));
      EXPECT_EQ(fresh->ClientWidth(), 620);
      // Mode is a plain character pointer. Without the string on the other side, == would compare
      // addresses and not the text.
      if (c.Mode == std::u16string(u"post")) {
        EXPECT_EQ(fresh->lb_size2->Caption(), Text(u"lb_size2", 1810, 0));
      }
      if (c.Mode != std::u16string(u"wine")) Testing::Grab(*fresh, std::u16string(c.Mode) + u"-new", kTest);
      // One character is enough to count as a change, which moves the title to its second wording
      // and makes the close below ask.
      fresh->ed_desc->SetText(u"x");
      EXPECT_EQ(fresh->lb_hvco_info->Caption(), Text(u"pn_comp_recnew", 1810, c.Title + 1));
      EXPECT_TRUE(fresh->Changed());
      // Closing with a change asks first.
      Answer(u"bt_yes");
      // The answer is queued before the click because the question comes up inside it. The box
      // itself is checked after the form has closed.
      Testing::Click(*fresh, u"bt_close");
    });
    EXPECT_THAT(Utf8(boxes.back()), ::testing::HasSubstr("[M181004] "));
  }
}

TEST_F(CompEntryForms, TheFourthCollectionsTitlesUseItsNames) {
  // Emptied first so that the row inserted next is the only source of the collection's names.
  Exec(u"delete from hv_free_sett");
  Exec(
      u"insert into hv_free_sett (hv_free_sett_active, hv_free_sett_lang, hv_free_sett_number, hv_free_sett_text_CP, "
      u"hv_free_sett_text_CS, hv_free_sett_text_LP, hv_free_sett_text_LS) values (true, 'EN', 12, 'Minerals', "
      u"'Mineral', 'minerals', 'mineral')");
  const std::u16string add = u"Add";  // the favourites' "Add..." without its dots
  OpenNew(u"free", u"compnew", [&] {
    // The title takes the small singular, "Add: mineral", and the program name below takes the
    // capital plural, "Minerals - ". Four different texts in the row make a mix-up visible.
    EXPECT_EQ(fresh->lb_hvco_info->Caption(), add + u": mineral");
    EXPECT_THAT(Utf8(fresh->lb_hvco_progname->Caption()), ::testing::StartsWith("Minerals - "));
    Testing::Grab(*fresh, u"free-new", kTest);
    fresh->ed_desc->SetText(u"Quartz");
    // After a change the colon goes and the modified text follows in brackets, in contrast to the
    // other collections, whose changed title is a stored text of its own.
    EXPECT_EQ(fresh->lb_hvco_info->Caption(), add + u" mineral (" + Text(u"lb_free_mod", 3001, 0) + u")");
    Answer(u"bt_yes");
    Testing::Click(*fresh, u"bt_close");
  });
}

TEST_F(CompEntryForms, ANewItemsYearAndPlace) {
  OpenNew(u"comp", u"compnew", [&] {
    EXPECT_EQ(fresh->cx_year->Text(), u"2016");
    EXPECT_EQ(fresh->cx_year->Items().Count(), 76);
    EXPECT_EQ(fresh->cx_state->Text(), u"-");
    EXPECT_EQ(fresh->cx_coun->Text(), u"BE - Belgium");
    EXPECT_EQ(fresh->cx_coun->Items().Count(), 244);
    EXPECT_EQ(fresh->ed_number->Text(), u"1");
    EXPECT_FALSE(fresh->bt_imagedel->Enabled());
    EXPECT_FALSE(fresh->bt_googlemap->Enabled());
    // The collection's own look-ups only; owners of every module.
    EXPECT_GE(fresh->cx_catg->Items().IndexOf(u"Computers"), 0);
    // IndexOf gives a negative result for a missing entry, so this proves that another
    // collection's category is kept out.
    EXPECT_LT(fresh->cx_catg->Items().IndexOf(u"Red"), 0);
    EXPECT_GE(fresh->cx_owner->Items().IndexOf(u"Anna"), 0);
    // The prefilled year, country and number do not count as changes, so the close that follows
    // asks nothing and no answer is queued for it.
    EXPECT_FALSE(fresh->Changed());
    Testing::Click(*fresh, u"bt_close");
  });
  // Moved before the form is opened again. A list of 76 years that starts at 1950 ends at 2025, so
  // 2030 is not in it and the year falls back to 1950.
  seams.clock.SetNow(platform::EncodeDate(2030, 1, 15));
  OpenNew(u"comp", u"compnew", [&] {
    EXPECT_EQ(fresh->cx_year->Text(), u"1950");
    Testing::Click(*fresh, u"bt_close");
  });
}

TEST_F(CompEntryForms, TheSupplierBringsItsAddressByItsName) {
  OpenNew(u"wine", u"compnew", [&] {
    fresh->cx_supp->SetText(u"Vins Martin");
    // The change handler is called directly with the combo as its sender, after the new text is in
    // place, because it looks the supplier up by that text.
    fresh->cx_suppChange(fresh->cx_supp);
    EXPECT_EQ(fresh->ed_address1->Text(), u"12 rue Haute");
    EXPECT_EQ(fresh->ed_zipcode->Text(), u"75001");
    EXPECT_EQ(fresh->ed_city->Text(), u"Paris Cedex 01");
    EXPECT_EQ(fresh->cx_coun->Text(), u"FR - France");
    EXPECT_EQ(fresh->ed_supp_web->Text(), u"https://vins-martin.example/");
    // Typing on past the name empties them again.
    fresh->cx_supp->SetText(u"Vins Martinez");
    fresh->cx_suppChange(fresh->cx_supp);
    EXPECT_EQ(fresh->ed_address1->Text(), u"");
    EXPECT_EQ(fresh->ed_supp_web->Text(), u"");
    EXPECT_EQ(fresh->cx_coun->Text(), u"BE - Belgium");
    Answer(u"bt_yes");
    Testing::Click(*fresh, u"bt_close");
  });
  // The modify form keeps its fields on a name it does not know.
  OpenModify(u"wine", Bordeaux, [&] {
    EXPECT_EQ(modify->ed_city->Text(), u"Paris Cedex 01");
    // Here an unknown name leaves the address as it was. The new form clears it, so the two
    // handlers must not be merged without keeping this difference.
    modify->cx_supp->SetText(u"Vins");
    modify->cx_suppChange(modify->cx_supp);
    EXPECT_EQ(modify->ed_city->Text(), u"Paris Cedex 01");
    EXPECT_EQ(modify->ed_supp_web->Text(), u"https://vins-martin.example/");
    Answer(u"bt_yes");
    Testing::Click(*modify, u"bt_close");
  });
}

TEST_F(CompEntryForms, ACopyStartsWithNumberOneAndNoPicture) {
  // The copy is taken from the selected item, and OpenNew does not select one itself.
  Select(Laptop);
  OpenNew(u"comp", u"compcopy", [&] {
    EXPECT_EQ(fresh->ed_desc->Text(), u"Laptop X1");
    EXPECT_EQ(fresh->cx_catg->Text(), u"Computers");
    // The laptop's own number is 1000 and it has a picture; the copy takes over its description
    // and category but neither of these, and so keeps the narrow width of 620.
    EXPECT_EQ(fresh->ed_number->Text(), u"1");
    EXPECT_FALSE(fresh->HasPicture());
    EXPECT_EQ(fresh->ClientWidth(), 620);
    EXPECT_EQ(fresh->lb_hvco_info->Caption(), Text(u"pn_comp_recnew", 1810, 10));
    EXPECT_EQ(fresh->lb_hvco_info2->Caption(),
              Text(u"lb_comp_copy_text", 1000, 0) + u" Reference L-00000001 (Laptop X1)");
    EXPECT_FALSE(fresh->Changed());
    Testing::Grab(*fresh, u"copy", kTest);
    // The save asks twice: first whether to save, answered with yes, then a message naming the new
    // reference, closed with OK. The answers are queued in that order.
    Answer(u"bt_yes");
    Answer(u"bt_ok");
    Testing::Click(*fresh, u"bt_save");
  });
  EXPECT_THAT(Utf8(boxes.back()), ::testing::HasSubstr("[M181003] "));
  EXPECT_THAT(Utf8(boxes.back()), ::testing::EndsWith(" L-00000002."));
  const int32_t copy =
      platform::StrToInt(One(u"select hv_comp_hist_id from hv_comp_hist where hv_comp_hist_reference = 'L-00000002'"));
  EXPECT_EQ(Field(copy, u"hv_comp_hist_image_yn"), u"False");
  EXPECT_EQ(Field(copy, u"hv_comp_hist_number"), u"1");
  // The order is part of the check: the list is run again first, and then the new item is looked
  // for by its reference within its collection.
  EXPECT_EQ(reruns, (std::vector<std::u16string>{u"rerun", u"reference;mycwp=L-00000002;comp"}));
}

TEST_F(CompEntryForms, TheNumberIsCheckedBeforeAnythingIsWritten) {
  // Taken before the form opens, so that each refusal can be compared with it.
  const int64_t items = Count(u"hv_comp_hist");
  const struct {
    // What is typed and what the edit shows after the refusal. A refused text stays for
    // correction, except the empty one, which becomes "0".
    const char16_t *Typed, *Shown;
  } refused[] = {{u"0", u"0"}, {u"-3", u"-3"}, {u"2.5", u"2.5"}, {u"abc", u"abc"}, {u"", u"0"}};
  OpenNew(u"comp", u"compnew", [&] {
    fresh->ed_desc->SetText(u"Monitor");
    for (const auto& c : refused) {
      fresh->ed_number->SetText(c.Typed);
      // One OK for the refusal's message. The form stays open, so the loop goes on with the same
      // form and the same description.
      Answer(u"bt_ok");
      Testing::Click(*fresh, u"bt_save");
      EXPECT_EQ(fresh->ed_number->Text(), c.Shown);
      EXPECT_THAT(Utf8(boxes.back()), ::testing::HasSubstr("[M181026] "));
      EXPECT_EQ(Count(u"hv_comp_hist"), items);
    }
    fresh->ed_number->SetText(u"5");
    Answer(u"bt_yes");
    Answer(u"bt_ok");
    Testing::Click(*fresh, u"bt_save");
  });
  const int32_t id = IdOf(u"Monitor");
  // Stops here if the item was not found, since the queries below are built from its id.
  ASSERT_NE(id, 0);
  EXPECT_EQ(Field(id, u"hv_comp_hist_number"), u"5");
  EXPECT_EQ(Field(id, u"hv_comp_hist_year"), u"2016");
  // Saving a new item also writes its first movement, with the same number as the item.
  EXPECT_EQ(One(u"select hv_comp_move_number from hv_comp_move where hv_comp_move_hist_id = " + IntToStr(id)), u"5");
}

TEST_F(CompEntryForms, TheKeypadsDecimalKeyTypesTheLocalesSeparator) {
  window->FormatSettings.DecimalSeparator = u',';
  uint16_t key = 110;
  char16_t typed = u'.';
  // The change takes two steps: the key down notes that it was the keypad's decimal key, and the
  // key press then replaces the character through its reference parameter.
  fresh->ed_numberKeyDown(fresh->ed_number, key, 0);
  fresh->ed_numberKeyPress(fresh->ed_number, typed);
  EXPECT_EQ(typed, u',');
  // Only the key press that follows it.
  typed = u'.';
  // The note lasts for one key press. If it stayed set, a full stop typed later on the main
  // keyboard would turn into a comma as well.
  fresh->ed_numberKeyPress(fresh->ed_number, typed);
  EXPECT_EQ(typed, u'.');
  key = 0xBE;  // the main keyboard's full stop
  fresh->ed_numberKeyDown(fresh->ed_number, key, 0);
  fresh->ed_numberKeyPress(fresh->ed_number, typed);
  EXPECT_EQ(typed, u'.');
}

TEST_F(CompEntryForms, TheModifyFormShowsThePictureAndKeepsTheNumber) {
  // Worked out before the form opens, because the same path is checked after the save and then
  // used to delete the picture.
  const std::u16string picture = PicturePath(u"comp", u"L-00000001");
  OpenModify(u"comp", Laptop, [&] {
    EXPECT_TRUE(modify->HasPicture());
    EXPECT_EQ(modify->ClientWidth(), 815);
    EXPECT_TRUE(modify->bt_imagedel->Enabled());
    // The caption groups the thousands while the table holds 1000; the check after the save makes
    // sure the grouped text does not find its way into the number.
    EXPECT_EQ(modify->pn_number->Caption(), u"1,000");
    EXPECT_EQ(modify->pn_reference->Caption(), u"L-00000001");
    EXPECT_EQ(modify->lb_hvco_info->Caption(), Text(u"pn_comp_recmod", 1820, 10) + u" L-00000001)");
    EXPECT_EQ(modify->Face, u"im_emoi_neutral32");
    Testing::Grab(*modify, u"comp-picture", kTest);
    modify->ed_info->SetText(u"16 GB");
    // The title keeps its first part and its reference and gets tag 11 appended, where the new
    // form swaps the whole title.
    EXPECT_EQ(modify->lb_hvco_info->Caption(),
              Text(u"pn_comp_recmod", 1820, 10) + u" L-00000001)" + Text(u"pn_comp_recmod", 1820, 11));
    Answer(u"bt_yes");
    Answer(u"bt_ok");
    Testing::Click(*modify, u"bt_save");
  });
  EXPECT_THAT(Utf8(boxes.back()), ::testing::HasSubstr("[M182003] "));
  EXPECT_EQ(Field(Laptop, u"hv_comp_hist_number"), u"1000");
  EXPECT_EQ(Field(Laptop, u"hv_comp_hist_info"), u"16 GB");
  EXPECT_TRUE(window->cfs_file_exist(picture));
  // A modified item is found again by its id, not by its reference as after a copy.
  EXPECT_EQ(reruns, (std::vector<std::u16string>{u"rerun", u"ID=" + IntToStr(Laptop)}));
  // A flagged picture the container lacks: reported, and the flag is put
  // right without a save.
  window->cfs_file_delete(picture);
  // Queued before the opening, because no step in the script answers the message about the missing
  // picture.
  Answer(u"bt_ok");
  OpenModify(u"comp", Laptop, [&] {
    EXPECT_FALSE(modify->HasPicture());
    EXPECT_EQ(modify->ClientWidth(), 620);
    Testing::Click(*modify, u"bt_close");
  });
  // Still the last box after the close, so putting the flag right did not count as a change and no
  // question followed.
  EXPECT_THAT(Utf8(boxes.back()), ::testing::HasSubstr("[M182090] "));
  EXPECT_EQ(Field(Laptop, u"hv_comp_hist_image_yn"), u"False");
}

TEST_F(CompEntryForms, AWinesPictureIsChosenAndAYearOutsideTheListKept) {
  // Written straight into the table, because the form's year list does not offer 1890. The form
  // has to show such a year and save it unchanged.
  Exec(u"update hv_comp_hist set hv_comp_hist_year = '1890' where hv_comp_hist_id = " + IntToStr(Bordeaux));
  const std::string jpeg = folder.File("bottle.jpg");
  {
    // A real JPEG is written, since the form loads the chosen file; the block ends the image's
    // life once it is on disk.
    QImage image(120, 180, QImage::Format_RGB32);
    image.fill(QColor(120, 20, 40));
    ASSERT_TRUE(image.save(QString::fromStdString(jpeg), "JPEG"));
  }
  // The next open dialog returns this path without showing, so it must be queued before the click
  // on bt_image.
  seams.dialogs.openAnswers.push_back(platform::Utf8ToUtf16(jpeg));
  OpenModify(u"wine", Bordeaux, [&] {
    EXPECT_EQ(modify->cx_year->Text(), u"1890");
    // Choosing the picture brings a question of its own, apart from the two boxes of the save
    // below.
    Answer(u"bt_yes");
    Testing::Click(*modify, u"bt_image");
    EXPECT_TRUE(modify->HasPicture());
    EXPECT_EQ(modify->ClientWidth(), 815);
    Testing::Grab(*modify, u"wine-picture", kTest);
    Answer(u"bt_yes");
    Answer(u"bt_ok");
    Testing::Click(*modify, u"bt_save");
  });
  EXPECT_EQ(Field(Bordeaux, u"hv_comp_hist_year"), u"1890");
  EXPECT_EQ(Field(Bordeaux, u"hv_comp_hist_image_yn"), u"True");
  EXPECT_TRUE(window->cfs_file_exist(PicturePath(u"wine", Field(Bordeaux, u"hv_comp_hist_reference"))));
}

TEST_F(CompEntryForms, ACancelledFileChoiceStillCountsAsAChange) {
  // An empty answer stands for a dialog that the user cancelled.
  seams.dialogs.openAnswers.push_back(std::nullopt);
  OpenNew(u"comp", u"compnew", [&] {
    Testing::Click(*fresh, u"bt_compfile");
    EXPECT_TRUE(fresh->Changed());
    Answer(u"bt_no");
    // Starts as true so that the handler itself has to refuse the close. It is called directly
    // here, which leaves the form open for the second answer.
    bool canClose = true;
    fresh->FormCloseQuery(fresh.get(), canClose);
    EXPECT_FALSE(canClose) << "No keeps it open";
    Answer(u"bt_yes");
    Testing::Click(*fresh, u"bt_close");
  });
  // One box for the refused close and one for the accepted one. The count is asserted first
  // because the next line reads the first entry.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_THAT(Utf8(boxes[0]), ::testing::HasSubstr("[M181004] "));
}

}  // namespace
}  // namespace dovra::testing
