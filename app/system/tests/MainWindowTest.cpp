// The base itself: the links forms register, the names it finds and the
// list of what later issues have still to build.
#include "app/system/tests/SystemTesting.h"

namespace dovra::testing {
namespace {

// A link is checked when it is registered: its members must be set and must carry the names the
// link expects. It lasts as long as its form, so callers have to ask for it each time and be ready
// for null.
TEST(MainWindowServices, ALinkNamesWhatItLacksAndGoesWithItsForm) {
  TMainWindowServices window(nullptr);
  EXPECT_EQ(MainWindowServices(), &window);
  EXPECT_EQ(window.Name(), u"fm1000");
  auto chooser = std::make_unique<vcl::TForm>(nullptr, u"fm9920");
  try {
    // The progress bar is left null, so the error must name both the form and the missing member.
    window.RegisterLink(TLanguageChooserLink{.Form = chooser.get()});
    ADD_FAILURE() << "no error";
  } catch (const platform::EComponentError& e) {
    EXPECT_STREQ(e.what(), "The link of fm9920 lacks pg_9920");
  }
  auto other = std::make_unique<vcl::TForm>(nullptr, u"fm1234");
  EXPECT_THROW(window.RegisterLink(TLanguageChooserLink{.Form = other.get(),
                                                        .pg_9920 = vcl::Make<vcl::TProgressBar>(u"pg", other.get())}),
               platform::EComponentError);
  // Neither refused link left anything behind.
  EXPECT_EQ(window.Linked<TLanguageChooserLink>(), nullptr);

  window.RegisterLink(
      TLanguageChooserLink{.Form = chooser.get(), .pg_9920 = vcl::Make<vcl::TProgressBar>(u"pg_9920", chooser.get())});
  ASSERT_NE(window.Linked<TLanguageChooserLink>(), nullptr);
  // Being linked is not enough: the form must also be showing.
  EXPECT_FALSE(window.LinkedVisible<TLanguageChooserLink>());
  chooser->Show();
  EXPECT_TRUE(window.LinkedVisible<TLanguageChooserLink>());
  // Destroying the form takes the link with it; otherwise Linked would hand out a pointer to a
  // form that is gone.
  chooser.reset();
  EXPECT_EQ(window.Linked<TLanguageChooserLink>(), nullptr);
  EXPECT_FALSE(window.LinkedVisible<TLanguageChooserLink>());
}

TEST(MainWindowServices, NamesAreFoundAgainAfterARenameAndMissingOnesListed) {
  TMainWindowServices window(nullptr);
  auto* panel = vcl::Make<vcl::TPanel>(u"pn_bott_lang", &window);
  EXPECT_EQ(window.Named(u"pn_bott_lang"), panel);
  EXPECT_EQ(window.Named(u"PN_BOTT_LANG"), panel);  // component names ignore case
  // The panel was already found under its old name, so a remembered result must not survive the
  // rename. The same holds for the deletion below, where it would point to a destroyed panel.
  panel->SetName(u"pn_other");
  EXPECT_EQ(window.Named(u"pn_bott_lang"), nullptr);
  EXPECT_EQ(window.Named(u"pn_other"), panel);
  delete panel;
  EXPECT_EQ(window.Named(u"pn_other"), nullptr);
  // The form does not exist yet, so the form itself is noted as missing. Once it is made, the next
  // look-up notes just the label, as "fm1310.lb_site".
  EXPECT_EQ(window.NamedOn(u"fm1310", u"lb_website"), nullptr);
  vcl::TForm passwords(nullptr, u"fm1310");
  EXPECT_EQ(window.NamedOn(u"fm1310", u"lb_site"), nullptr);

  // Every slot unset, the frame's routines that ran, the names looked for.
  window.show_metro_hint(u"busy", u"");
  EXPECT_FALSE(window.SetDovraMetroFormPos(&passwords));
  // The list joins slots without a handler, routines that were called and names that were looked
  // for in vain. The two panel names are in it because their look-ups failed after the rename and
  // the deletion.
  const std::vector<std::u16string> unset = window.UnsetSlots();
  for (const char16_t* expected :
       {u"slot proc_book_Open_Queries", u"slot proc_medc_Open_Queries", u"slot Show_Web_Info",
        u"slot bts_disc_play_closeClick", u"slot background_export_details", u"slot Move_Grid_Width_And_Back",
        u"routine show_metro_hint", u"routine SetDovraMetroFormPos", u"fm1000.pn_bott_lang", u"fm1000.pn_other",
        u"fm1310", u"fm1310.lb_site"})
    EXPECT_NE(std::find(unset.begin(), unset.end(), expected), unset.end()) << Utf8(expected);
  // A routine nobody called is not listed.
  EXPECT_EQ(std::find(unset.begin(), unset.end(), u"routine New_Color"), unset.end());
  EXPECT_TRUE(std::is_sorted(unset.begin(), unset.end()));
  // The list is built from the present state: a slot set now is gone from the next one.
  window.proc_book_Open_Queries = [](platform::TObject*) {};
  const std::vector<std::u16string> after = window.UnsetSlots();
  EXPECT_EQ(std::find(after.begin(), after.end(), u"slot proc_book_Open_Queries"), after.end());
}

// The window makes these labels itself and keeps them hidden; they carry texts and are not there
// to be seen. The drive list starts with the root folder as its one entry.
TEST(MainWindowServices, TheCarriersAndTheDriveList) {
  TMainWindowServices window(nullptr);
  for (TLabel* carrier :
       {window.lb_msg1, window.lb_msg2, window.lb_dovra_date, window.lb_dovra_day, window.lb_whoami}) {
    ASSERT_NE(carrier, nullptr);
    EXPECT_FALSE(carrier->Visible());
    EXPECT_EQ(carrier->Owner(), &window);
  }
  EXPECT_EQ(window.lbx_drives->Items().Count(), 1);
  EXPECT_EQ(window.lbx_drives->Items().Get(0), u"/");
  EXPECT_EQ(window.vgs_build, u"16.160430");
}

}  // namespace
}  // namespace dovra::testing
