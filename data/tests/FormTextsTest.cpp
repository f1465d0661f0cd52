// The texts held against forms, on a small test form over the catalogue
// fixture: a caption and hint of its own, a caption under the family key,
// components filled by code or fixed, a panel that only holds others.
#include "data/FormTexts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "data/tests/CatalogueFixture.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra::texts {
namespace {

using namespace platform::vcl;
using platform::testing::ReadTextFile;
using platform::testing::TempFolder;
using platform::testing::WriteTextFile;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class TfmTest : public TForm {
 public:
  explicit TfmTest(std::u16string_view name) : TForm(nullptr, std::u16string(name)) {
    Apply({.ClientWidth = 320, .ClientHeight = 200, .Caption = u"Dovra", .TextRole = trFixed});
    pn_body = Make<TPanel>(u"pn_body", this, {.Bounds = {0, 0, 320, 160}});
    bts_over = Make<TSpeedButton>(
        u"bts_over", pn_body,
        {.Bounds = {8, 8, 120, 22}, .Caption = u"Overview", .Hint = u"Overview|Messages, totals and search results"});
    lb_title =
        Make<TLabel>(u"lb_title", pn_body, {.Bounds = {8, 40, 100, 14}, .AutoSize = false, .Caption = u"Settings"});
    lb_hvco_lang =
        Make<TLabel>(u"lb_hvco_lang", pn_body, {.Bounds = {8, 60}, .Caption = u"Dovra", .TextRole = trFixed});
    lb_msg1 = Make<TLabel>(u"lb_msg1", this, {.TextRole = trByCode, .Visible = false});
    lb_count = Make<TLabel>(u"lb_count", pn_body, {.Bounds = {8, 80}, .Caption = u"0 entries", .TextRole = trByCode});
    gr_todo_data = Make<TStringGrid>(u"gr_todo_data", pn_body, {.Bounds = {140, 40, 170, 100}});
  }
  TPanel* pn_body;
  TSpeedButton* bts_over;
  TLabel* lb_title;
  TLabel* lb_hvco_lang;
  TLabel* lb_msg1;
  TLabel* lb_count;
  TStringGrid* gr_todo_data;
};

// A kind of control the check has not been told about.
class TTestTile : public TSpeedButton {
 public:
  using TSpeedButton::TSpeedButton;
  const char* ClassName() const override { return "TTestTile"; }
};

std::vector<WalkedForm> Walked(const std::vector<const TForm*>& forms) {
  std::vector<WalkedForm> walked;
  for (const TForm* form : forms) walked.push_back({FormNumber(form->Name()), WalkComponents(*form)});
  return walked;
}

std::string Po(const TempFolder& folder, std::string_view file) {
  return folder / (std::string(file) + ".po");
}

// Removes the entry of context from one catalogue.
void DropEntry(const TempFolder& folder, std::string_view file, const std::string& context) {
  std::string text = ReadTextFile(Po(folder, file));
  size_t at = text.find("#. a test entry\nmsgctxt \"" + context + "\"");
  ASSERT_NE(at, std::string::npos);
  size_t end = text.find("\n\n", at);
  text.erase(at, end == std::string::npos ? std::string::npos : end + 2 - at);
  WriteTextFile(Po(folder, file), text);
}

void SetText(const TempFolder& folder, std::string_view file, const std::string& from, const std::string& to) {
  std::string text = ReadTextFile(Po(folder, file));
  size_t at = text.find("msgstr \"" + from + "\"");
  ASSERT_NE(at, std::string::npos) << from;
  WriteTextFile(Po(folder, file), text.replace(at, from.size() + 9, "msgstr \"" + to + "\""));
}

TEST(FormTextsTest, EveryTranslatedCaptionAndHintNeedsItsRowInEveryLanguage) {
  TfmTest form(u"fm1000");
  TfmTest exempt(u"fm1092");  // the language form shows its names as they are
  exempt.lb_title->SetCaption(u"Français");
  TempFolder folder;
  testing::WriteCatalogues(folder.Path());
  EXPECT_THAT(CheckFormCompleteness(CheckCatalogues(folder.Path()), Walked({&form, &exempt})), IsEmpty());

  // The Dutch caption of the overview tile deleted: named with its file,
  // form, component and tag, though the family and the hint still hold.
  DropEntry(folder, "nl", "1000|bts_over|0");
  EXPECT_THAT(CheckFormCompleteness(CheckCatalogues(folder.Path()), Walked({&form})),
              ElementsAre(folder.Path() + "/nl.po: fm1000 bts_over: no text for tag 0 (1000|bts_over|0 or "
                                          "10xx|bts_over|0), so its caption stays \"Overview\""));

  // A new kind of control, and a group box whose caption no translation sets.
  TempFolder whole;
  testing::WriteCatalogues(whole.Path());
  Make<TTestTile>(u"tile_news", form.pn_body, {.Bounds = {8, 100, 60, 60}, .Caption = u"News"});
  Make<TGroupBox>(u"gb_when", form.pn_body, {.Bounds = {8, 100, 100, 50}, .Caption = u"When"});
  const std::vector<std::string> errors = CheckFormCompleteness(CheckCatalogues(whole.Path()), Walked({&form}));
  EXPECT_THAT(errors, ElementsAre(HasSubstr("fm1000 tile_news: the texts check does not know the class TTestTile"),
                                  HasSubstr("fm1000 gb_when: a TGroupBox takes no caption from the texts table")));
}

TEST(FormTextsTest, EveryEntryNamesAComponentOfItsFormOrAFormStillToCome) {
  TfmTest form(u"fm1000");
  TForm settings(nullptr, u"fm1090");  // declared with nothing of the entries
  TempFolder folder;
  std::vector<testing::FixtureEntry> entries = testing::FixtureEntries();
  entries.push_back({"1090|lb_gone|0", "Gone"});         // no such component on the declared form
  entries.push_back({"1000|lb_panel|0", "Panel"});       // the main window's panels come with their modules
  entries.push_back({"2222|lb_name|0", "Name"});         // no such form in the program
  entries.push_back({"1610|lb_desc|0", "Description"});  // a form declared later
  entries.push_back({"16xx|lb_owner|0", "Owner"});       // a family with forms to come
  entries.push_back({"1000|lb_msg2|100058", "More"});    // messages are held to the code instead
  testing::WriteCatalogues(folder.Path(), entries);
  const std::vector<std::string> errors =
      CheckFormCompleteness(CheckCatalogues(folder.Path()), Walked({&form, &settings}));
  ASSERT_EQ(errors.size(), 2u) << ::testing::PrintToString(errors);
  EXPECT_THAT(errors[0],
              AllOf(HasSubstr("/en.po:"), HasSubstr(": 1090|lb_gone|0: the form fm1090 has no component lb_gone")));
  EXPECT_THAT(errors[1], HasSubstr(": 2222|lb_name|0: the program has no form 2222"));
}

TEST(FormTextsTest, EachLanguagesTextFitsItsControlOrIsNamedWithThePixels) {
  TfmTest form(u"fm1000");
  Make<TLabel>(u"lb_wrap", form.pn_body,
               {.Bounds = {8, 100, 110, 14}, .AutoSize = false, .WordWrap = true, .Caption = u"Two words"});
  Make<TButton>(u"bt_save", form.pn_body, {.Bounds = {8, 130, 60, 25}, .Caption = u"Save"});
  Make<TLabel>(u"lb_free", form.pn_body, {.Bounds = {200, 150}, .Caption = u"Free"});  // sizes itself
  TempFolder folder;
  std::vector<testing::FixtureEntry> entries = testing::FixtureEntries();
  entries.push_back({"1000|lb_wrap|0", "Two words"});
  entries.push_back({"1000|bt_save|0", "Save"});
  entries.push_back({"1000|lb_free|0", "Free"});
  testing::WriteCatalogues(folder.Path(), entries);
  SetText(folder, "de", "Settings (de)", "Einstellungen des ganzen Programms");
  SetText(folder, "de", "Save (de)", "Speichern und schließen");
  SetText(folder, "hu", "Two words (hu)", "Két szó, és még sok más szó is");
  SetText(folder, "pl", "Free (pl)", "Wolne miejsce na bardzo długi tekst");
  const TextTable table(CheckCatalogues(folder.Path()));

  const std::vector<std::string> errors = CheckFormFit(form, table);
  ASSERT_EQ(errors.size(), 3u) << ::testing::PrintToString(errors);
  EXPECT_THAT(errors, Contains(AllOf(HasSubstr("de: fm1000 lb_title \"Einstellungen des ganzen Programms\": needs "),
                                     HasSubstr(" px wide, has 100"))));
  EXPECT_THAT(errors, Contains(AllOf(HasSubstr("de: fm1000 bt_save \"Speichern und schließen\": needs "),
                                     HasSubstr(" px wide, has 52"))));
  EXPECT_THAT(errors, Contains(AllOf(HasSubstr("hu: fm1000 lb_wrap \"Két szó, és még sok más szó is\": needs "),
                                     HasSubstr(" px high in 2 lines, has 14"))));
}

TEST(FormTextsTest, APreviewPutsALanguagesTextsOnTheFormAsTheTranslationWould) {
  TfmTest form(u"fm1000");
  TempFolder folder;
  testing::WriteCatalogues(folder.Path());
  ApplyFormTexts(form, TextTable(CheckCatalogues(folder.Path())), "DE");
  EXPECT_EQ(form.bts_over->Caption(), u"Overview (de)");
  EXPECT_EQ(form.bts_over->Hint(), u"Overview (de)|Messages, totals and search results (de)");
  EXPECT_EQ(form.lb_title->Caption(), u"Settings (de)");  // by the family key 10xx
  EXPECT_EQ(form.lb_count->Caption(), u"0 entries");      // no row: as it was
}

}  // namespace
}  // namespace dovra::texts
