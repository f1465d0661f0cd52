// The delete form fm1350 on the fixture's records, in both modes: what it
// shows (the login code masked, nowhere else in the form), its layout per
// mode, the delete with its question, report and list rerun, and a
// declined question that deletes nothing. Its screens are saved.
#include <gmock/gmock.h>

#include "app/modules/documents/DocsListRules.h"
#include "app/modules/documents/hv1310.h"
#include "app/modules/documents/hv1320.h"
#include "app/modules/documents/hv1350.h"
#include "app/modules/documents/hv1390.h"
#include "app/modules/documents/tests/DocsTesting.h"
#include "app/shell/ModuleList.h"
#include "app/system/ComponentOps.h"
#include "platform/rtl/Encoding.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/testing/Testing.h"

namespace dovra::testing {
namespace {

namespace Testing = platform::vcl::Testing;
// Handed to each Grab call together with the screen's own name.
constexpr const char* kTest = "DocsFormsTest";
// Tells FindLayout which columns of the layout table hold the number, type, query text and hidden
// columns.
constexpr TLayoutColumns kLayoutColumns{.Number = u"hv_docs_query_numb",
                                        .Type = u"hv_docs_query_type",
                                        .Query = u"hv_docs_query_query",
                                        .NonVisible = u"hv_docs_query_non_visio"};

// Shares one window, data module and set of forms within a test. What happens while a form is
// modal is gathered in opened, boxes and reruns, so that a test can check it once ShowModal has
// returned.
struct DocsForms : DocsFixture {
  DocsForms() {
    AddFixtureRows();
    forms.MessageWindow();
    // The forms' headings are later expected to contain these words, as in "Documents - Delete"
    // and "Passwords - Delete".
    const std::pair<const char16_t*, const char16_t*> captions[] = {
        {u"mm_view_docs", u"Documents"}, {u"lb_view_pass_HM", u"Passwords"}, {u"mm_docs_deta_del", u"Delete"},
        {u"bts_docs_del", u"Delete"},    {u"asp_10015b", u"Help"},
    };
    for (const auto& [name, caption] : captions)
      if (platform::TComponent* c = window->FindComponent(name)) {
        // A caption the window already has is kept; this just fills an empty one.
        if (ops::Caption(c).empty()) ops::SetCaption(c, caption);
      } else {
        // A name the window lacks gets a hidden label, so that looking it up still finds a
        // caption.
        vcl::Make<vcl::TLabel>(name, window.get(), {.Caption = caption, .TextRole = vcl::trByCode, .Visible = false});
      }
    // The twelve month texts have tags 101 to 112 and go to indexes 0 to 11, so tag 101 fills the
    // first entry and 112 the last.
    for (int32_t tag = 101; tag <= 112; ++tag)
      window->vga_months[static_cast<size_t>(tag - 101)] =
          window->proc_search_one_multi_text(u"lb_dovra_date", 1000, tag, window.get(), window->lb_dovra_date);
    system->tbhv_syst_master->Open();
    window->vgb_validate_clicks = true;
    window->SetBounds(0, 0, 1190, 670);
    // The forms ask for a new list through this hook. It counts the calls and really runs the
    // list, so tests can check both the number of reruns and the row the list ends on.
    window->proc_docs_data_exec_query = [this](platform::TObject*) {
      ++reruns;
      RunList();
    };
    // The forms get no owner, so the unique pointers alone free them. They are made after the
    // window's captions, months and hook are in place.
    del = std::make_unique<Tfm1350>(nullptr);
    view = std::make_unique<Tfm1390>(nullptr);
    mod = std::make_unique<Tfm1320>(nullptr);
    add = std::make_unique<Tfm1310>(nullptr);
    // Records the target instead of launching anything; returning true tells the form that it was
    // opened.
    view->OpenTarget = [this](std::u16string_view target) {
      opened.emplace_back(target);
      return true;
    };
    window->vgs_dir_export = platform::Utf8ToUtf16(folder.File(""));
  }
  // The forms go first, while the window and data module of the base fixture still exist. The hook
  // is then cleared because it captures this fixture, which ends before the window does.
  ~DocsForms() override {
    add.reset();
    mod.reset();
    view.reset();
    del.reset();
    window->proc_docs_data_exec_query = nullptr;
  }
  // The panel's list of the mode's first layout, on the record.
  void RunList() {
    // The number 0 picks the first layout of the current mode, so vgs_docsmode must be set before
    // the list is run.
    const std::optional<TLayout> layout =
        FindLayout(*dm->tbhv_docs_data_query, kLayoutColumns, docs::LayoutBase(window->vgs_docsmode), 0);
    // A failed assertion leaves RunList alone; the calling test carries on with the list as it
    // was.
    ASSERT_TRUE(layout);
    statement.Forget();
    statement.Run(*dm->quhv_docs_data_recs, 0, layout->Query);
  }
  // Sets the mode first, since RunList chooses its layout by it, then puts the list on the record
  // the form is to show. An id that is not in that mode's list fails here and not later in the
  // form.
  void Select(const std::u16string& mode, int32_t id) {
    window->vgs_docsmode = mode;
    RunList();
    ASSERT_TRUE(dm->quhv_docs_data_recs->Locate(u"ID", platform::Variant(id), 0));
  }
  // Prepares the reply to one message window. Calls are made before the form is shown and in the
  // order in which the questions will come.
  void Answer(const char16_t* button) {
    seams.driver.OnModal(u"fm9910", [this, button](vcl::TForm& f) {
      // A missing control reads as an empty text, so a changed message window fails the text check
      // rather than crashing the test.
      const auto caption = [&f](const char16_t* name) {
        auto* c = dynamic_cast<vcl::TControl*>(f.FindComponent(name));
        return c ? c->Caption() : std::u16string();
      };
      // The text is saved before the click, because the click ends the message window.
      boxes.push_back(caption(u"lb_form2_caption") + caption(u"lb_text"));
      Testing::Click(f, button);
    });
  }
  // Every text a component of the form shows or tells: captions, hints,
  // accessible names and descriptions, the window's title; the code's own
  // control's caption left out when asked.
  std::vector<std::u16string> ShownTexts(vcl::TForm& form, const vcl::TControl* except = nullptr) {
    // Takes captions and not the contents of edit fields, so a masked edit may hold the login code
    // without appearing in this list.
    std::vector<std::u16string> texts{form.Caption()};
    for (int32_t i = 0; i < form.ComponentCount(); ++i) {
      platform::TComponent* c = form.Components(i);
      // The excepted control loses just its caption here; its hint and accessible texts are still
      // collected and checked.
      if (c != except) texts.push_back(ops::Caption(c));
      texts.push_back(ops::Hint(c));
      if (auto* control = dynamic_cast<vcl::TControl*>(c)) {
        texts.push_back(control->AccessibleName());
        texts.push_back(control->AccessibleDescription());
      }
    }
    return texts;
  }
  // Moves the test clock and then lets due timers run, so waiting 30 seconds takes no real time.
  void Tick(uint32_t ms) {
    seams.clock.Advance(ms);
    ops::ProcessMessages();
  }
  TListStatement statement;
  std::unique_ptr<Tfm1350> del;
  std::unique_ptr<Tfm1390> view;
  std::unique_ptr<Tfm1320> mod;
  std::unique_ptr<Tfm1310> add;
  std::vector<std::u16string> opened;
  std::vector<std::u16string> boxes;
  int reruns = 0;
};

// Takes a document through the whole delete: shown, confirmed, removed with its calendar row,
// reported, and the list run again once.
TEST_F(DocsForms, TheDeleteFormShowsADocumentAndDeletesItWithItsAlertRows) {
  Select(kDocumentMode, Passport.Id);
  // The form is given no mode in this call, so Select has to come before it.
  del->docspass_settings(nullptr);
  // ShowModal does not return until the form closes, so the replies and the checks have to be
  // registered beforehand. The first reply is for the question, the second for the report.
  Answer(u"bt_yes");
  Answer(u"bt_ok");
  seams.driver.OnModal(u"fm1350", [&](vcl::TForm&) {
    EXPECT_EQ(del->ClientWidth(), 845);
    EXPECT_EQ(del->ClientHeight(), 495);
    EXPECT_EQ(del->bt_close->Top(), 358);
    EXPECT_EQ(ops::Caption(del->View->Value(u"pn_docdesc")), u"Passport");
    EXPECT_EQ(ops::Caption(del->View->Value(u"pn_instname")), u"City Hall");
    EXPECT_EQ(ops::Caption(del->View->Value(u"pn_city")), u"Paris");
    EXPECT_EQ(ops::Caption(del->View->Value(u"pn_alertyesno")), u"Yes");
    EXPECT_EQ(del->View->Value(u"pn_docfile")->Width(), 650);
    EXPECT_TRUE(del->View->Value(u"pn_docdate")->Visible());
    EXPECT_FALSE(del->View->Value(u"pn_pass_website")->Visible());
    EXPECT_EQ(del->View->Label(u"lb_docdesc")->Caption(), u"Description");
    // Only the end with the reference is compared; the words before it are left open.
    EXPECT_THAT(Utf8(del->Dialog.Header.lb_hvco_info->Caption()), ::testing::EndsWith(" P-00000001)"));
    EXPECT_EQ(del->Dialog.Header.lb_hvco_progname->Caption(), u"Documents - Delete");
    Testing::Grab(*del, u"docs", kTest);
    Testing::Click(*del, u"bt_delete");
  });
  del->ShowModal();
  EXPECT_EQ(Count(u"hv_docs_hist", u"hv_docs_hist_id = " + Id(Passport.Id)), 0);
  // Passport's alert had put a row in the calendar, and the delete must not leave it behind.
  EXPECT_EQ(Count(u"hv_plan_hist"), 0);
  EXPECT_EQ(reruns, 1);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_THAT(Utf8(boxes[0]), ::testing::StartsWith("[M135001] "));
  EXPECT_THAT(Utf8(boxes[1]), ::testing::StartsWith("[M135002] "));
  EXPECT_THAT(Utf8(boxes[1]), ::testing::HasSubstr(" P-00000001 "));
  // The busy flag must be down again once the delete is over.
  EXPECT_FALSE(window->vgb_busy);
}

// The password layout is smaller, and the code must stay masked while the form is up.
TEST_F(DocsForms, APasswordEntryShowsItsCodeMaskedAndADeclinedQuestionKeepsIt) {
  Select(kPasswordMode, Bank.Id);
  del->docspass_settings(nullptr);
  Answer(u"bt_no");
  seams.driver.OnModal(u"fm1350", [&](vcl::TForm&) {
    EXPECT_EQ(del->ClientWidth(), 620);
    EXPECT_EQ(del->ClientHeight(), 335);
    // The close button keeps its distance from the bottom edge: 335 less 198 is 137, the same as
    // 495 less 358 in the document layout.
    EXPECT_EQ(del->bt_close->Top(), 198);
    EXPECT_EQ(del->bt_question->Top(), 172);
    EXPECT_EQ(ops::Caption(del->View->Value(u"pn_loginname")), u"anna");
    EXPECT_EQ(ops::Caption(del->View->Value(u"pn_loginpassword")), kDocsCodeMask);
    EXPECT_EQ(ops::Caption(del->View->Value(u"pn_pass_website")), u"https://bank.example");
    // These belong to documents alone and must be hidden, not just empty.
    for (const char16_t* hidden : {u"pn_docdate", u"pn_docfile", u"pn_instname", u"pn_alertyesno", u"pn_website"})
      EXPECT_FALSE(del->View->Value(hidden)->Visible()) << Utf8(hidden);
    EXPECT_EQ(del->View->Value(u"pn_info")->Width(), 425);
    EXPECT_EQ(del->View->Label(u"lb_website")->Left(), 235);
    EXPECT_EQ(del->Dialog.Header.lb_hvco_progname->Caption(), u"Passwords - Delete");
    // Searches the form's captions, hints and accessible texts, since a code masked on screen
    // could still be told by a hint or to a screen reader.
    for (const std::u16string& text : ShownTexts(*del))
      EXPECT_EQ(text.find(u"s3cret!"), std::u16string::npos) << Utf8(text);
    Testing::Grab(*del, u"pass", kTest);
    // The declined question leaves the form open, so the second click is needed to end ShowModal.
    Testing::Click(*del, u"bt_delete");
    Testing::Click(*del, u"bt_close");
  });
  del->ShowModal();
  EXPECT_EQ(Count(u"hv_docs_hist", u"hv_docs_hist_id = " + Id(Bank.Id)), 1);
  // No rerun is expected, because nothing in the list has changed.
  EXPECT_EQ(reruns, 0);
  ASSERT_EQ(boxes.size(), 1u);
}

TEST_F(DocsForms, ValuesShowLiterallyAndAnEmptyListDeletesNothing) {
  // Changed before Select, so that the list and the form read the new text.
  ExecuteSql(u"UPDATE hv_docs_hist SET hv_docs_hist_docdesc = 'Tom & Jerry' WHERE hv_docs_hist_id = " +
             Id(Insurance.Id));
  Select(kDocumentMode, Insurance.Id);
  seams.driver.OnModal(u"fm1350", [&](vcl::TForm&) {
    // In a caption a single ampersand marks the next letter as a shortcut. Doubling it makes the
    // form show "Tom & Jerry" as stored.
    EXPECT_EQ(ops::Caption(del->View->Value(u"pn_docdesc")), u"Tom && Jerry");
    EXPECT_EQ(ops::Caption(del->View->Value(u"pn_alertyesno")), u"No");
    Testing::Click(*del, u"bt_close");
  });
  del->ShowModal();
  // Running the list again after the delete leaves it open but without a row, which is the case
  // the second showing needs.
  ExecuteSql(u"DELETE FROM hv_docs_hist");
  RunList();
  seams.driver.OnModal(u"fm1350", [&](vcl::TForm&) {
    // Without a record the delete asks nothing and leaves the form open.
    Testing::Click(*del, u"bt_delete");
    EXPECT_TRUE(del->Visible());
    Testing::Click(*del, u"bt_close");
  });
  del->ShowModal();
}

// Covers the information overlay, the calendar export and one step back through a list of two
// documents.
TEST_F(DocsForms, TheViewOfADocumentStepsThroughTheListAndWritesItsAlert) {
  // The text is meant to be too long for its panel and has an ampersand, so the overlay's height
  // and its literal text can both be checked.
  ExecuteSql(
      u"UPDATE hv_docs_hist SET hv_docs_hist_info = 'Renew at the town hall, bring two photos & the old one'"
      u" WHERE hv_docs_hist_id = " +
      Id(Passport.Id));
  Select(kDocumentMode, Passport.Id);
  view->docspass_settings(nullptr);
  // One reply is enough: only the export asks anything in this test.
  Answer(u"bt_yes");
  seams.driver.OnModal(u"fm1390", [&](vcl::TForm&) {
    EXPECT_EQ(view->ClientWidth(), 845);
    EXPECT_EQ(view->Dialog.Header.lb_hvco_progname->Caption(), u"Documents - View");
    EXPECT_THAT(Utf8(view->Dialog.Header.lb_hvco_info->Caption()), ::testing::EndsWith(" P-00000001)"));
    // Passport is the list's last row: first and previous only.
    EXPECT_TRUE(view->bt_nav_leftmax->Enabled());
    EXPECT_FALSE(view->bt_nav_rightone->Enabled());
    EXPECT_TRUE(view->bt_export->Enabled());
    EXPECT_TRUE(view->bt_docs_mail->Visible());
    EXPECT_EQ(ops::Caption(view->View->Value(u"pn_loginpassword")), kDocsCodeMask);
    // The value is looked up as pn_loginpassword, but the control itself is named
    // re_loginpassword, so a search by component name has to use the latter.
    EXPECT_EQ(view->View->Value(u"pn_loginpassword")->Name(), u"re_loginpassword");
    Testing::Grab(*view, u"docs", kTest);
    // The information read whole over its panel; its selection copied.
    view->pn_infoMouseMove(nullptr);
    EXPECT_TRUE(view->re_readinfo->Visible());
    EXPECT_EQ(view->re_readinfo->Height(), 61);
    // The overlay's text is no caption, so the ampersand stays single here.
    EXPECT_EQ(view->re_readinfo->Text(), u"Renew at the town hall, bring two photos & the old one");
    Testing::Grab(*view, u"overlay", kTest);
    view->re_readinfo->SetSelStart(0);
    view->re_readinfo->SetSelLength(5);
    // Leaving the overlay copies the selection and hides it; the first five characters are
    // "Renew".
    view->re_readinfoMouseLeave(nullptr);
    EXPECT_FALSE(view->re_readinfo->Visible());
    EXPECT_EQ(vcl::Clipboard().AsText(), u"Renew");
    Testing::Click(*view, u"bt_export");
    // The export folder was set in the fixture. Of the files written, only the ANSI vCalendar one
    // is handed to the opener.
    EXPECT_EQ(
        opened,
        (std::vector<std::u16string>{platform::Utf8ToUtf16(folder.File("Dovra - docs_P-00000001_ansi_vcal.vcs"))}));
    // A step back: Insurance, no alert, no export; the first row.
    Testing::Click(*view, u"bt_nav_leftone");
    EXPECT_EQ(ops::Caption(view->View->Value(u"pn_docdesc")), u"Insurance");
    EXPECT_EQ(ops::Caption(view->View->Value(u"pn_alertyesno")), u"No");
    // The export button follows the record shown, so stepping to a document without an alert has
    // to disable it.
    EXPECT_FALSE(view->bt_export->Enabled());
    EXPECT_FALSE(view->bt_nav_leftmax->Enabled());
    EXPECT_TRUE(view->bt_nav_rightmax->Enabled());
    Testing::Click(*view, u"bt_close");
  });
  view->ShowModal();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_THAT(Utf8(boxes[0]), ::testing::StartsWith("[M139010] "));
}

// Follows the login code through the view: masked, revealed, masked again on loading, and copied
// for a limited time.
TEST_F(DocsForms, TheViewOfAPasswordEntryKeepsItsCodeSecret) {
  Select(kPasswordMode, Bank.Id);
  view->docspass_settings(nullptr);
  seams.driver.OnModal(u"fm1390", [&](vcl::TForm&) {
    EXPECT_EQ(view->ClientWidth(), 620);
    EXPECT_EQ(view->ClientHeight(), 335);
    // A password entry has no file, address or alert to act on, so the tiles for these must not be
    // offered.
    for (platform::pack::TMetroTile* t :
         {view->bt_export, view->bt_googlemap, view->bts_docs_view_meteo, view->bts_docs_mail, view->bts_docs_webs,
          view->bt_docs_mail, view->bt_docfile})
      EXPECT_FALSE(t->Visible()) << Utf8(t->Name());
    // A one-row list: no step.
    for (platform::pack::TMetroTile* t :
         {view->bt_nav_leftmax, view->bt_nav_leftone, view->bt_nav_rightone, view->bt_nav_rightmax})
      EXPECT_FALSE(t->Enabled()) << Utf8(t->Name());
    vcl::TControl* code = view->View->Value(u"pn_loginpassword");
    EXPECT_EQ(ops::Caption(code), kDocsCodeMask);
    // Checked before the code is revealed, so here no control is excepted.
    for (const std::u16string& text : ShownTexts(*view)) EXPECT_EQ(text.find(u"s3cret!"), std::u16string::npos);
    Testing::Grab(*view, u"pass", kTest);
    // Revealed: only the code's own caption holds it, its accessible name
    // is its label's.
    Testing::Click(*view, u"bt_show_password");
    EXPECT_EQ(ops::Caption(code), u"s3cret!");
    EXPECT_EQ(code->AccessibleName(), view->View->Label(u"lb_loginpassword")->Caption());
    for (const std::u16string& text : ShownTexts(*view, code)) EXPECT_EQ(text.find(u"s3cret!"), std::u16string::npos);
    // Loading a record masks the code again, so a revealed code does not carry over to the next
    // record shown.
    view->LoadMasterData();
    EXPECT_EQ(ops::Caption(code), kDocsCodeMask);

    // The name as plain text; the code cleared after 30 s of the clock.
    Testing::Click(*view, u"bt_docs_name_copy");
    EXPECT_EQ(vcl::Clipboard().AsText(), u"anna");
    Testing::Click(*view, u"bt_docs_password_copy");
    EXPECT_EQ(vcl::Clipboard().AsText(), u"s3cret!");
    // At 29 seconds the code is still there. Another 1.5 seconds make 30.5, just past the limit,
    // and the clipboard is empty.
    Tick(29000);
    EXPECT_EQ(vcl::Clipboard().AsText(), u"s3cret!");
    Tick(1500);
    EXPECT_EQ(vcl::Clipboard().AsText(), u"");
    // Something else copied meanwhile stays.
    Testing::Click(*view, u"bt_docs_password_copy");
    // The timer may clear only the code it was started for; by 31 seconds it has run and must have
    // left the newer text alone.
    vcl::Clipboard().SetAsText(u"other");
    Tick(31000);
    EXPECT_EQ(vcl::Clipboard().AsText(), u"other");
    // The web site through the desktop.
    Testing::Click(*view, u"bt_docs_webs");
    EXPECT_EQ(opened, (std::vector<std::u16string>{u"https://bank.example"}));
    Testing::Click(*view, u"bt_close");
  });
  view->ShowModal();
}

// Covers two values that are present but unusable: a name of blanks and a site that cannot be
// opened.
TEST_F(DocsForms, ANameOfBlanksCopiesNothingAndAnUnopenableSiteIsTold) {
  ExecuteSql(
      u"UPDATE hv_docs_hist SET hv_docs_hist_login_name = '   ', hv_docs_hist_pass_website = 'WWW.BANK'"
      u" WHERE hv_docs_hist_id = " +
      Id(Bank.Id));
  Select(kPasswordMode, Bank.Id);
  // A known text in the clipboard shows whether the copy button overwrote it.
  vcl::Clipboard().SetAsText(u"before");
  Answer(u"bt_ok");
  seams.driver.OnModal(u"fm1390", [&](vcl::TForm&) {
    Testing::Click(*view, u"bt_docs_name_copy");
    EXPECT_EQ(vcl::Clipboard().AsText(), u"before");
    Testing::Click(*view, u"bt_docs_webs");
    // The opener was not even called; the user gets the message checked below instead.
    EXPECT_TRUE(opened.empty());
    Testing::Click(*view, u"bt_close");
  });
  view->ShowModal();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_THAT(Utf8(boxes[0]), ::testing::StartsWith("[M100020] "));
}

// The view closes and passes its record on to the modify or the new form.
TEST_F(DocsForms, TheViewHandsModifyAndCopyToTheRecordForms) {
  Select(kDocumentMode, Passport.Id);
  // Replies are matched by form name, so the one for fm1320 can be registered first although the
  // view is shown before it.
  seams.driver.OnModal(u"fm1320", [&](vcl::TForm&) {
    EXPECT_EQ(mod->ed_docdesc->Text(), u"Passport");
    Testing::Click(*mod, u"bt_close");
  });
  seams.driver.OnModal(u"fm1390", [&](vcl::TForm&) {
    EXPECT_TRUE(view->bts_docs_new->Enabled());
    Testing::Click(*view, u"bts_docs_mod");
  });
  view->ShowModal();
  EXPECT_FALSE(view->Visible());
  seams.driver.OnModal(u"fm1310", [&](vcl::TForm&) {
    EXPECT_EQ(add->ed_docdesc->Text(), u"Passport");
    // A copy takes over the description but not the alert date: Passport's is 20 March 2016, while
    // the copy starts at 5 January 2016, as a new document does.
    EXPECT_EQ(add->dt1->Date(), Day(2016, 1, 5));
    Testing::Click(*add, u"bt_close");
  });
  seams.driver.OnModal(u"fm1390", [&](vcl::TForm&) { Testing::Click(*view, u"bts_docs_copy"); });
  view->ShowModal();
  // The new form serves both new records and copies, and this action tells it which one is wanted.
  EXPECT_EQ(window->vgs_action, u"docscopy");
  // From a search hit: no new, copy, modify or delete.
  window->vgb_view_only = true;
  seams.driver.OnModal(u"fm1390", [&](vcl::TForm&) {
    for (platform::pack::TMetroTile* t :
         {view->bts_docs_new, view->bts_docs_copy, view->bts_docs_mod, view->bts_docs_del})
      EXPECT_FALSE(t->Enabled()) << Utf8(t->Name());
    Testing::Click(*view, u"bt_close");
  });
  view->ShowModal();
}

// The two message replies belong to the delete form, which the view opens from its own delete
// tile.
TEST_F(DocsForms, TheViewHandsTheDeleteToItsForm) {
  Select(kDocumentMode, Insurance.Id);
  Answer(u"bt_yes");
  Answer(u"bt_ok");
  seams.driver.OnModal(u"fm1350", [&](vcl::TForm&) {
    EXPECT_EQ(ops::Caption(del->View->Value(u"pn_docdesc")), u"Insurance");
    Testing::Click(*del, u"bt_delete");
  });
  seams.driver.OnModal(u"fm1390", [&](vcl::TForm&) { Testing::Click(*view, u"bts_docs_del"); });
  view->ShowModal();
  EXPECT_EQ(Count(u"hv_docs_hist", u"hv_docs_hist_id = " + Id(Insurance.Id)), 0);
  // The view must not stay open on a record that no longer exists.
  EXPECT_FALSE(view->Visible());
}

// Changes the date alone and checks that all else about the document, its file path and calendar
// row included, stays as it was.
TEST_F(DocsForms, TheModifyFormSavesAChangedDateAndKeepsItsAlertRow) {
  Select(kDocumentMode, Passport.Id);
  mod->docspass_settings(nullptr);
  // Read before the save, to show afterwards that the calendar row was kept and did not get a new
  // reference.
  const std::u16string before = One(u"SELECT hv_plan_hist_reference FROM hv_plan_hist");
  Answer(u"bt_yes");
  Answer(u"bt_ok");
  seams.driver.OnModal(u"fm1320", [&](vcl::TForm&) {
    EXPECT_EQ(mod->ClientWidth(), 845);
    EXPECT_EQ(mod->ed_docdesc->Text(), u"Passport");
    EXPECT_EQ(mod->cx_inst->Text(), u"City Hall");
    EXPECT_EQ(mod->ed_city->Text(), u"Paris");
    EXPECT_EQ(mod->cx_alertyesno->ItemIndex(), 0);
    EXPECT_EQ(mod->pn_reference->Caption(), u"P-00000001");
    // Filling the fields from the record must not count as a change, or closing an untouched form
    // would ask.
    EXPECT_FALSE(mod->Changed());
    Testing::Grab(*mod, u"docs", kTest);
    // Only the year is edited, so 20 March 2016 has to be saved as 20170320.
    mod->dt1->YearEdit->SetText(u"2017");
    EXPECT_TRUE(mod->Changed());
    EXPECT_THAT(Utf8(mod->Dialog.Header.lb_hvco_info->Caption()), ::testing::EndsWith("(changed)"));
    Testing::Click(*mod, u"bt_save");
  });
  mod->ShowModal();
  EXPECT_EQ(One(u"SELECT TOSTRING(hv_docs_hist_alert_date, 'YYYYMMDD') FROM hv_docs_hist WHERE hv_docs_hist_id = " +
                Id(Passport.Id)),
            u"20170320");
  EXPECT_EQ(One(u"SELECT hv_plan_hist_reference FROM hv_plan_hist"), before);
  EXPECT_EQ(One(u"SELECT hv_docs_hist_docfile FROM hv_docs_hist WHERE hv_docs_hist_id = " + Id(Passport.Id)),
            platform::Utf8ToUtf16(folder.File("Scans/Passport.PDF")));
  EXPECT_EQ(reruns, 1);
  // The rerun has to bring the list back to the saved record and not leave it on the first row.
  EXPECT_EQ(dm->quhv_docs_data_recs->FieldByName(u"ID")->AsInteger(), Passport.Id);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_THAT(Utf8(boxes[1]), ::testing::HasSubstr(" P-00000001 "));
}

// The contact is stored with the institution and not with the document, so it could easily be
// missed when looking for changes.
TEST_F(DocsForms, ChangingTheContactAloneAsksBeforeClosing) {
  Select(kDocumentMode, Insurance.Id);
  // The first reply goes to the direct FormCloseQuery call and keeps the form open; the second
  // goes to the close button and lets it close unsaved.
  Answer(u"bt_no");
  Answer(u"bt_yes");
  seams.driver.OnModal(u"fm1320", [&](vcl::TForm&) {
    mod->ed_contact->SetText(u"Mr Smith");
    EXPECT_TRUE(mod->Changed());
    bool canClose = true;
    mod->FormCloseQuery(nullptr, canClose);
    EXPECT_FALSE(canClose);  // declined: it stays open
    Testing::Click(*mod, u"bt_close");
  });
  mod->ShowModal();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_THAT(Utf8(boxes[0]), ::testing::StartsWith("[M132004] "));
  // The typed "Mr Smith" was dropped on closing, so the institution still has its dash.
  EXPECT_EQ(One(u"SELECT hv_docs_inst_contact FROM hv_docs_inst WHERE hv_docs_inst_desc = 'Acme'"), u"-");
}

TEST_F(DocsForms, AKnownInstitutionFillsTheAddressAndAPasswordEntryMasksItsCode) {
  Select(kDocumentMode, Insurance.Id);
  seams.driver.OnModal(u"fm1320", [&](vcl::TForm&) {
    mod->cx_inst->SetText(u"City Hall");
    // Setting the text from code does not move the focus, so the exit handler that fills the
    // address is called directly.
    mod->cx_instExit(nullptr);
    EXPECT_EQ(mod->ed_address1->Text(), u"1 Rue Bleue");
    EXPECT_EQ(mod->cx_coun->Text(), u"France");
    EXPECT_EQ(mod->ed_website->Text(), u"www.cityhall.example");
    // Ends the form with the cancel result, without pressing the close button.
    mod->SetModalResult(2);
  });
  // Turned off so that the changed form closes without a question, for which no reply is prepared.
  // It has to be done before ShowModal and undone before the next showing.
  window->vgb_validate_clicks = false;
  mod->ShowModal();
  window->vgb_validate_clicks = true;
  Select(kPasswordMode, Bank.Id);
  mod->docspass_settings(nullptr);
  seams.driver.OnModal(u"fm1320", [&](vcl::TForm&) {
    EXPECT_EQ(mod->ClientWidth(), 620);
    EXPECT_FALSE(mod->cx_inst->Visible());
    EXPECT_TRUE(mod->ed_pass_website->Visible());
    // The edit holds the real code and just draws it masked, so saving an untouched form keeps the
    // code.
    EXPECT_EQ(mod->ed_loginpassword->Text(), u"s3cret!");
    EXPECT_NE(mod->ed_loginpassword->PasswordChar(), u'\0');
    EXPECT_EQ(mod->ed_loginpassword->AccessibleName(), u"Password");
    for (const std::u16string& text : ShownTexts(*mod)) EXPECT_EQ(text.find(u"s3cret!"), std::u16string::npos);
    Testing::Grab(*mod, u"pass", kTest);
    Testing::Click(*mod, u"bt_show_password");
    EXPECT_EQ(mod->ed_loginpassword->PasswordChar(), u'\0');
    Testing::Click(*mod, u"bt_close");
  });
  mod->ShowModal();
  // Revealing lasts for one showing: the mask is back after closing, so the next entry does not
  // open in the clear.
  EXPECT_NE(mod->ed_loginpassword->PasswordChar(), u'\0');
}

// Enters a document from empty fields to the saved rows and ends with the list on the new record.
TEST_F(DocsForms, ANewDocumentStartsDueTodayAndSavesWithItsAlertRow) {
  Select(kDocumentMode, Passport.Id);
  // The action decides that the form starts empty, although the list stands on Passport.
  window->vgs_action = u"docsnew";
  add->docspass_settings(nullptr);
  Answer(u"bt_yes");
  Answer(u"bt_ok");
  seams.driver.OnModal(u"fm1310", [&](vcl::TForm&) {
    EXPECT_EQ(add->ed_docdesc->Text(), u"");
    EXPECT_EQ(add->cx_alertyesno->ItemIndex(), 0);
    EXPECT_EQ(add->dt1->Date(), Day(2016, 1, 5));
    EXPECT_EQ(add->dt2->Date(), Day(2016, 1, 5));
    // The reference is given on saving, so there is none to show yet.
    EXPECT_FALSE(add->pn_reference->Visible());
    EXPECT_EQ(add->Dialog.Header.lb_hvco_progname->Caption(), u"Documents - New");
    Testing::Grab(*add, u"docs", kTest);
    // The chosen file as chosen, and a dropped one handed over alike.
    seams.dialogs.openAnswers.push_back(platform::Utf8ToUtf16(folder.File("Scans/Permit.PDF")));
    Testing::Click(*add, u"bt_docfile");
    EXPECT_EQ(add->DocFile(), platform::Utf8ToUtf16(folder.File("Scans/Permit.PDF")));
    EXPECT_TRUE(add->Changed());
    add->ed_docdesc->SetText(u"Permit");
    add->cx_type->SetText(u"Permit");
    add->cx_inst->SetText(u"City Hall");
    // As when a user leaves the field: the known institution brings its address, here the city
    // Paris.
    add->cx_instExit(nullptr);
    EXPECT_EQ(add->ed_city->Text(), u"Paris");
    Testing::Click(*add, u"bt_save");
  });
  add->ShowModal();
  // One joins the columns with a bar. The fixture's documents have references 1 and 2, so this one
  // gets 3; D marks a document.
  EXPECT_EQ(One(u"SELECT hv_docs_hist_reference, hv_docs_hist_docspass_info, hv_docs_hist_alertyesno FROM"
                u" hv_docs_hist WHERE hv_docs_hist_docdesc = 'Permit'"),
            u"P-00000003|D|True");
  // The alert was left on, so the save must add exactly one calendar row.
  EXPECT_EQ(Count(u"hv_plan_hist", u"hv_plan_hist_desc = 'Permit'"), 1);
  EXPECT_EQ(One(u"SELECT hv_docs_hist_docfile FROM hv_docs_hist WHERE hv_docs_hist_docdesc = 'Permit'"),
            platform::Utf8ToUtf16(folder.File("Scans/Permit.PDF")));
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_THAT(Utf8(boxes[0]), ::testing::StartsWith("[M131002] "));
  EXPECT_THAT(Utf8(boxes[1]), ::testing::StartsWith("[M131003] "));
  EXPECT_THAT(Utf8(boxes[1]), ::testing::EndsWith(" P-00000003."));
  // The rerun list must stand on the record just added.
  EXPECT_EQ(dm->quhv_docs_data_recs->FieldByName(u"reference")->AsWideString(), u"P-00000003");
}

// Two showings: an untouched copy closes silently, while a new entry with typed text asks first.
TEST_F(DocsForms, ACopyOfAPasswordEntryAndANewOneClosedUnsaved) {
  Select(kPasswordMode, Bank.Id);
  window->vgs_action = u"docscopy";
  add->docspass_settings(nullptr);
  seams.driver.OnModal(u"fm1310", [&](vcl::TForm&) {
    EXPECT_EQ(add->ClientWidth(), 620);
    EXPECT_EQ(add->ed_docdesc->Text(), u"Bank login");
    EXPECT_EQ(add->ed_loginname->Text(), u"anna");
    EXPECT_EQ(add->ed_pass_website->Text(), u"https://bank.example");
    EXPECT_EQ(add->cx_inst->Text(), u"");
    // A copied password entry keeps its own date, 1 January 2016, whereas a new document starts at
    // 5 January.
    EXPECT_EQ(add->dt2->Date(), Day(2016, 1, 1));
    Testing::Grab(*add, u"copy", kTest);
    Testing::Click(*add, u"bt_close");
  });
  add->ShowModal();
  window->vgs_action = u"docsnew";
  Answer(u"bt_yes");
  seams.driver.OnModal(u"fm1310", [&](vcl::TForm&) {
    Testing::Grab(*add, u"pass", kTest);
    add->ed_loginpassword->SetText(u" s3cret! ");
    EXPECT_TRUE(add->Changed());
    Testing::Click(*add, u"bt_close");
  });
  add->ShowModal();
  // The single box belongs to the second showing. Had the copied values counted as a change, there
  // would have been one more.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_THAT(Utf8(boxes[0]), ::testing::StartsWith("[M131004] "));
  // Still Passport, Insurance and Bank: neither showing saved anything.
  EXPECT_EQ(Count(u"hv_docs_hist"), 3);
}

// The result tells whether a record was turned, but the list is run again in both cases, so the
// count reaches 2 even after the unknown id 9999.
TEST_F(DocsForms, DocsToPassTurnsADocumentAndRerunsTheList) {
  EXPECT_TRUE(add->Docs_To_Pass(Passport.Id));
  EXPECT_EQ(reruns, 1);
  EXPECT_FALSE(add->Docs_To_Pass(9999));
  EXPECT_EQ(reruns, 2);
  // The record keeps its id; its mode letter changes from D to Q, which moves it to the password
  // list.
  EXPECT_EQ(One(u"SELECT hv_docs_hist_docspass_info FROM hv_docs_hist WHERE hv_docs_hist_id = " + Id(Passport.Id)),
            u"Q");
}

}  // namespace
}  // namespace dovra::testing
