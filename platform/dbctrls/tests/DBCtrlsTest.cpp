// The navigator's buttons and clicks, the bound memo's lines, the bound
// text's safe drawing, and the classes the text walk must leave alone.
#include <gtest/gtest.h>

#include <QApplication>
#include <array>
#include <vector>

#include "data/FormTexts.h"
#include "data/Languages.h"
#include "data/TextTable.h"
#include "platform/dbctrls/DBCtrlGrid.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/dbctrls/tests/DBCtrlsFixture.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/StdCtrls.h"

namespace platform::vcl::dbtest {
namespace {

// PEOPLE with person 1's field set to text, and a form with a source on it.
struct FirstPersonWith {
  // The edit is posted before any source is attached, so controls made later meet only the
  // finished value. The constructor leaves AfterConstruction to the test, which calls it once its
  // own controls are on the form. Members go in reverse order: the form, with the source it owns,
  // is destroyed while the dataset still exists.
  FirstPersonWith(const char16_t* field, const char16_t* text, const char16_t* formName)
      : people(OpenPeople()), form(nullptr, formName) {
    people->Edit();
    people->FieldByName(field)->SetAsString(text);
    people->Post();
    form.SetBounds(0, 0, 400, 200);
    source = Make<TDataSource>(u"ds_people", &form);
    source->SetDataSet(people.get());
  }
  testing::FormSeams seams;
  std::unique_ptr<CountingTable> people;
  TForm form;
  TDataSource* source = nullptr;
};

// In the order first, prior, next, last: {false, false, true, true} is a dataset at its beginning,
// {true, true, false, false} one at its end.
std::array<bool, 4> EnabledButtons(const TDBNavigator& n) {
  return {n.Buttons(nbFirst)->Enabled(), n.Buttons(nbPrior)->Enabled(), n.Buttons(nbNext)->Enabled(),
          n.Buttons(nbLast)->Enabled()};
}

// A navigator over PEOPLE on a form not yet shown, with its clicks logged. The handler captures
// this, so the struct must stay where it was built.
struct NavigatorForm {
  NavigatorForm() : people(OpenPeople()), form(nullptr, u"fm0994") {
    form.SetBounds(0, 0, 300, 100);
    source = Make<TDataSource>(u"ds_people", &form);
    source->SetDataSet(people.get());
    navigator = Make<TDBNavigator>(
        u"dn_people", &form,
        {.Bounds = {10, 10, 240, 25}, .DataSource = source, .OnClick = [this](TObject* sender, TNavigateBtn button) {
           EXPECT_EQ(sender, navigator);
           // RecNo is read inside the handler, so the log tells whether the move came first: Next
           // from record 1 must log 2, not 1.
           clicks.emplace_back(button, people->RecNo());
         }});
    form.AfterConstruction();
  }
  testing::FormSeams seams;
  std::unique_ptr<CountingTable> people;
  TForm form;
  TDataSource* source = nullptr;
  TDBNavigator* navigator = nullptr;
  std::vector<std::pair<TNavigateBtn, int32_t>> clicks;  // button, RecNo in the handler
};

TEST(DBNavigator, ButtonsFollowTheDatasetsEndsAndAClickMovesBeforeItsHandler) {
  NavigatorForm f;
  EXPECT_EQ(EnabledButtons(*f.navigator), (std::array<bool, 4>{false, false, true, true}));
  // Hidden: BtnClick moves and runs OnClick all the same.
  f.navigator->BtnClick(nbNext);
  EXPECT_EQ(f.people->RecNo(), 2);
  EXPECT_EQ(f.clicks, (std::vector<std::pair<TNavigateBtn, int32_t>>{{nbNext, 2}}));
  EXPECT_EQ(EnabledButtons(*f.navigator), (std::array<bool, 4>{true, true, true, true}));
  f.navigator->BtnClick(nbLast);
  EXPECT_EQ(EnabledButtons(*f.navigator), (std::array<bool, 4>{true, true, false, false}));

  // The user's click on a button.
  f.form.Show();
  ProcessMessages();
  QWidget* first = f.navigator->Buttons(nbFirst)->Widget();
  // Stops the test here, since the click below needs a real widget.
  ASSERT_NE(first, nullptr);
  Testing::UserClick(first, 5, 5);
  EXPECT_EQ(f.people->RecNo(), 1);
  EXPECT_EQ(f.clicks.back(), (std::pair<TNavigateBtn, int32_t>{nbFirst, 1}));
  // A disabled button does nothing.
  Testing::UserClick(f.navigator->Buttons(nbPrior)->Widget(), 5, 5);
  // Next, Last and First make three; a click let through on Prior would make a fourth.
  EXPECT_EQ(f.clicks.size(), 3u);

  // The buttons share the width, in order.
  EXPECT_EQ(f.navigator->Buttons(nbFirst)->BoundsRect(), Bounds(0, 0, 60, 25));
  // Bounds are relative to the navigator, not the form: 240 / 4 = 60 wide, so the last button
  // starts at 3 * 60 = 180.
  EXPECT_EQ(f.navigator->Buttons(nbLast)->BoundsRect(), Bounds(180, 0, 60, 25));
}

TEST(DBNavigator, HintsGoOnePerButtonAndASwitchedOrClosedSourceReenables) {
  NavigatorForm f;
  // With no hints given, the button has a text of its own; the list filled below replaces it by
  // position.
  EXPECT_EQ(f.navigator->Buttons(nbNext)->Hint(), u"Next record");
  for (const char16_t* h : {u"First", u"Prior", u"Next", u"Last"}) f.navigator->Hints().Add(h);
  EXPECT_EQ(f.navigator->Buttons(nbFirst)->Hint(), u"First");
  EXPECT_EQ(f.navigator->Buttons(nbPrior)->Hint(), u"Prior");
  EXPECT_EQ(f.navigator->Buttons(nbNext)->Hint(), u"Next");
  EXPECT_EQ(f.navigator->Buttons(nbLast)->Hint(), u"Last");

  // Another source whose dataset stands on its last record.
  auto other = Db().NewQuery(u"SELECT NAME FROM PEOPLE WHERE ID > 25");
  other->Open();
  // Last sets Eof and leaves Bof clear, the opposite of PEOPLE on its first record. The switch
  // below must therefore read the new dataset's state; keeping the old one would give {false,
  // false, true, true}.
  other->Last();
  auto* otherSource = Make<TDataSource>(u"ds_other", &f.form);
  otherSource->SetDataSet(other.get());
  f.navigator->SetDataSource(otherSource);
  EXPECT_EQ(EnabledButtons(*f.navigator), (std::array<bool, 4>{true, true, false, false}));
  other->Close();
  EXPECT_EQ(EnabledButtons(*f.navigator), (std::array<bool, 4>{false, false, false, false}));
  f.navigator->BtnClick(nbNext);  // nothing to move; the handler runs
  // This test's first click, so the log holds one entry. Its RecNo is that of PEOPLE, whichever
  // dataset the navigator is on.
  EXPECT_EQ(f.clicks.size(), 1u);

  // Over one row: the first move fails, sets Eof and keeps Bof.
  auto one = Db().NewQuery(u"SELECT NAME FROM PEOPLE WHERE ID = 1");
  otherSource->SetDataSet(one.get());
  // Opened after it was attached, so the buttons have to follow the opening itself. Bof is set but
  // Eof is not yet, although the only row is also the last.
  one->Open();
  EXPECT_EQ(EnabledButtons(*f.navigator), (std::array<bool, 4>{false, false, true, true}));
  f.navigator->BtnClick(nbNext);
  EXPECT_EQ(EnabledButtons(*f.navigator), (std::array<bool, 4>{false, false, false, false}));
  f.navigator->SetEnabled(false);
  // PEOPLE would allow Next and Last, but a disabled navigator must not enable buttons when its
  // source changes.
  f.navigator->SetDataSource(f.source);
  EXPECT_EQ(EnabledButtons(*f.navigator), (std::array<bool, 4>{false, false, false, false}));
  f.navigator->SetEnabled(true);
  // Enabling works the states out from the dataset again: PEOPLE was never moved here, so First
  // and Prior stay disabled.
  EXPECT_EQ(EnabledButtons(*f.navigator), (std::array<bool, 4>{false, false, true, true}));
}

TEST(DBMemo, TheLinesAreTheFieldsHardLinesAtAnyWidthAlsoWhileHidden) {
  // One break is CR LF and the other a bare LF; both must count, which makes three lines.
  FirstPersonWith f(u"NOTES", u"select *\r\nfrom x\nwhere y", u"fm0995");
  auto& people = f.people;
  TForm& form = f.form;
  TDataSource* source = f.source;
  auto* memo = Make<TDBMemo>(u"mo_query", &form,
                             {.Bounds = {0, 0, 40, 100},
                              .DataSource = source,
                              .DataField = u"NOTES",
                              .WordWrap = true,
                              .ScrollBars = ssVertical,
                              .Visible = false});
  form.AfterConstruction();
  EXPECT_TRUE(memo->ReadOnly());
  // No widget exists yet, so the lines checked next cannot come from one.
  EXPECT_EQ(memo->Widget(), nullptr);
  EXPECT_EQ(memo->Lines().Count(), 3);
  EXPECT_EQ(memo->Lines().Strings(1), u"from x");
  people->Next();
  EXPECT_EQ(memo->Lines().Count(), 1);
  EXPECT_EQ(memo->Lines().Strings(0), u"Notes of 02");
  // Back to the three-line value before the widget is made.
  people->Prior();
  form.Show();
  // The memo was made with Visible false, so showing the form is not enough.
  memo->Show();
  ProcessMessages();
  for (int width : {40, 400}) {
    memo->SetWidth(width);
    ProcessMessages();
    // At 40 pixels the text can wrap on screen; wrapped rows must not be counted as lines.
    EXPECT_EQ(memo->Lines().Count(), 3) << width;
  }
  people->Close();
  // A closed dataset leaves no lines at all, not one empty line.
  EXPECT_EQ(memo->Lines().Count(), 0);
}

TEST(DBText, AValueIsOneLineOfPlainText) {
  // The tab, the CR and the LF each become one space, hence two before "more"; the tags stay as
  // characters.
  EXPECT_EQ(SingleLine(u"<b>bold</b>\tand\r\nmore"), u"<b>bold</b> and  more");
  FirstPersonWith f(u"NAME", u"<b>Ann</b>\nSmith", u"fm0996");
  auto& people = f.people;
  TForm& form = f.form;
  TDataSource* source = f.source;
  // The field name is given in lower case and still has to find NAME.
  auto* text =
      Make<TDBText>(u"dt_name", &form, {.Bounds = {0, 0, 150, 17}, .DataSource = source, .DataField = u"name"});
  form.AfterConstruction();
  EXPECT_EQ(text->FieldText(), u"<b>Ann</b> Smith");
  people->Next();
  EXPECT_EQ(text->FieldText(), u"Person 02");
  // An unknown name is no error: the control has no field and an empty text.
  text->SetDataField(u"MISSING");
  EXPECT_EQ(text->Field(), nullptr);
  EXPECT_EQ(text->FieldText(), u"");
}

TEST(DataControls, AreNoLabelsGridsOrPanelsAndTheTextWalkLeavesTheirDataAlone) {
  PeopleGrid f(u"fm0990");
  auto* text =
      Make<TDBText>(u"dt_name", &f.form, {.Bounds = {0, 310, 150, 17}, .DataSource = f.source, .DataField = u"NAME"});
  auto* panels = Make<TDBCtrlGrid>(u"cg_people", &f.form, {.Bounds = {0, 0, 100, 100}, .DataSource = f.source});
  auto* memo = Make<TDBMemo>(u"mo_notes", &f.form,
                             {.Bounds = {200, 305, 100, 40}, .DataSource = f.source, .DataField = u"NOTES"});
  // Base pointers make the casts below ask the object's run-time class, as code walking a form's
  // controls would.
  TControl* asControl = text;
  TWinControl* gridControl = f.grid;
  TWinControl* panelsControl = panels;
  EXPECT_EQ(dynamic_cast<TLabel*>(asControl), nullptr);
  EXPECT_EQ(dynamic_cast<TStringGrid*>(gridControl), nullptr);
  EXPECT_EQ(dynamic_cast<TPanel*>(panelsControl), nullptr);
  EXPECT_NE(dynamic_cast<TCustomGrid*>(gridControl), nullptr);

  // A table with a caption and a hint for each of them.
  dovra::texts::CatalogueCheck catalogues;
  dovra::texts::Catalogue de;
  de.language = dovra::texts::LanguageByCode("DE");
  de.path = "memory/de.po";
  de.read = true;
  for (const char* component : {"dt_name", "gr_people", "cg_people", "mo_notes"}) {
    for (const char* tag : {"0", "1"}) {
      dovra::texts::PoEntry entry;
      // The key joins the digits of the form's name, the component's name and a tag, as in
      // "0990|dt_name|0"; four components with two tags make eight entries.
      entry.context = std::string("0990|") + component + "|" + tag;
      entry.str = "Übersetzt";
      de.po.entries.push_back(entry);
    }
  }
  // The catalogue is copied in, so its entries must be complete by now.
  catalogues.catalogues.push_back(de);
  dovra::texts::ApplyFormTexts(f.form, dovra::texts::TextTable(catalogues), "DE");

  // All entries carry the same translated word, so it would show up here wherever the walk had
  // written over data.
  EXPECT_EQ(text->FieldText(), u"Person 01");
  EXPECT_EQ(memo->Lines().Text(), u"Notes of 01\r\n");
  EXPECT_EQ(panels->Caption(), u"");
  f.Show();
  f.Paint();
  EXPECT_EQ(f.Column(0).at(0).text, u"Person 01");
  // The title still shows the field's name, so the walk has left the columns alone too.
  EXPECT_EQ(f.grid->Columns()[0]->Title().Caption(), u"NAME");
}

}  // namespace
}  // namespace platform::vcl::dbtest
