// Every control held to the event rule at its declaration: focus fires
// nothing, a change made in code fires what the class library fires for
// it, and the user's change (real mouse and key events) fires its events
// once. A handler that ran for focus or for Qt's own changes wrote through
// a frame that was gone in optimised builds, so the log outlives the form.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QTabBar>
#include <QToolButton>
#include <QTreeWidget>
#include <functional>
#include <string>
#include <vector>

#include "platform/os/Clock.h"
#include "platform/rtl/Encoding.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/QtBridge.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/Timers.h"
#include "platform/vcl/testing/Testing.h"
#include "platform/vcl/tests/VclTesting.h"

namespace platform::vcl {
namespace {

using Log = std::vector<std::string>;

// One row of the table. The callbacks run in the order make, inCode, byUser on the same control,
// so each step starts from the state the one before it left. The two Log fields give the exact
// lines expected, in order; an empty one asks for silence.
struct Rule {
  const char* control;
  // Makes the control on the form with every event it has written to log.
  std::function<TControl*(TForm& form, Log& log)> make;
  std::function<void(TControl& c)> inCode;
  Log inCodeFires;
  // Real input at the control's widget.
  std::function<void(TControl& c)> byUser;
  // Counts on what inCode left behind: the TEdit row holds "x" from code, so typing "ab" logs
  // "change xa" and then "change xab".
  Log byUserFires;
};

// GoogleTest finds this by argument-dependent lookup and prints the control's name with a failed
// row instead of the raw bytes of the struct.
void PrintTo(const Rule& rule, std::ostream* out) {
  *out << rule.control;
}

// An unchecked downcast: T must be the type that the same row's make created, since nothing tests
// it at run time.
template <class T>
T& As(TControl& c) {
  return static_cast<T&>(c);
}

// The point is in the coordinates of the list's viewport, so a click has to go to list->viewport()
// and not to the list. The row must exist, as item(row) is null past the end.
QPoint RowCentre(QListWidget* list, int row) {
  return list->visualItemRect(list->item(row)).center();
}

void ClickAt(QWidget* w, QPoint at) {
  Testing::UserClick(w, at.x(), at.y());
}

// The makers that capture by [=] take their own copy of threeLines, which is gone by the time a
// test runs them. The handlers hold log by reference and the control as a plain pointer, so the
// log must live at least as long as the control.
std::vector<Rule> Rules() {
  auto threeLines = [](TStrings& items) {
    for (const char16_t* line : {u"zero", u"one", u"two"}) items.Add(line);
  };
  return {
      {"TListBox",
       [=](TForm& f, Log& log) {
         auto* c = Make<TListBox>(u"lbx_lines", &f, {.Bounds = {10, 40, 120, 80}});
         threeLines(c->Items());
         c->OnClick = [&log, c](TObject*) { log.push_back("click " + std::to_string(c->ItemIndex())); };
         return c;
       },
       [](TControl& c) { As<TListBox>(c).SetItemIndex(1); },
       {},
       [](TControl& c) {
         // Code left row 1 chosen, so row 2 is a real change and the index logged tells the two
         // apart.
         auto* list = static_cast<QListWidget*>(c.Widget());
         ClickAt(list->viewport(), RowCentre(list, 2));
       },
       {"click 2"}},
      {"TTreeView",
       [](TForm& f, Log& log) {
         auto* c = Make<TTreeView>(u"tw_nodes", &f, {.Bounds = {10, 40, 120, 80}});
         for (const char16_t* text : {u"zero", u"one", u"two"}) c->Items().Add(nullptr, text);
         // A null node is logged as "none". No row expects that line, so a selection that is
         // cleared on the way to the new one fails the comparison.
         c->OnChange = [&log](TObject*, TTreeNode* node) {
           log.push_back("change " + (node != nullptr ? Utf16ToUtf8(node->Text()) : std::string("none")));
         };
         return c;
       },
       [](TControl& c) { As<TTreeView>(c).SetSelected(As<TTreeView>(c).Items().Item(1)); },
       {"change one"},
       [](TControl& c) {
         auto* tree = static_cast<QTreeWidget*>(c.Widget());
         ClickAt(tree->viewport(), tree->visualItemRect(tree->topLevelItem(2)).center());
       },
       {"change two"}},
      {"TComboBox csDropDownList",
       [=](TForm& f, Log& log) {
         auto* c = Make<TComboBox>(u"cx_pick", &f, {.Bounds = {10, 40, 120, 21}, .Style = csDropDownList});
         threeLines(c->Items());
         // Each handler writes a word of its own, so the comparison holds the order click, select,
         // change as well as the count. End then moves from item 1, set in code, to the last item,
         // 2.
         c->OnClick = [&log, c](TObject*) { log.push_back("click " + std::to_string(c->ItemIndex())); };
         c->OnSelect = [&log](TObject*) { log.push_back("select"); };
         c->OnChange = [&log, c](TObject*) { log.push_back("change " + Utf16ToUtf8(c->Text())); };
         return c;
       },
       [](TControl& c) { As<TComboBox>(c).SetItemIndex(1); },
       {},
       [](TControl& c) { Testing::UserKey(c.Widget(), Qt::Key_End); },
       {"click 2", "select", "change two"}},
      {"TComboBox csDropDown",
       [=](TForm& f, Log& log) {
         auto* c = Make<TComboBox>(u"cx_typed", &f, {.Bounds = {10, 40, 120, 21}});
         threeLines(c->Items());
         c->OnChange = [&log, c](TObject*) { log.push_back("change " + Utf16ToUtf8(c->Text())); };
         return c;
       },
       [](TControl& c) {
         // Both ways to change the text in code are tried, by text and by index; neither may reach
         // OnChange.
         As<TComboBox>(c).SetText(u"one");
         As<TComboBox>(c).SetItemIndex(2);
       },
       {},
       [](TControl& c) {
         // Typing would otherwise join the "two" that SetItemIndex(2) left. Setting the text in
         // code is silent for this control, so emptying it adds no line to the user's log.
         As<TComboBox>(c).SetText(u"");
         Testing::UserType(static_cast<QComboBox*>(c.Widget())->lineEdit(), u"ab");
       },
       {"change a", "change ab"}},
      {"TEdit",
       [](TForm& f, Log& log) {
         auto* c = Make<TEdit>(u"ed_text", &f, {.Bounds = {10, 40, 120, 21}});
         c->OnChange = [&log, c](TObject*) { log.push_back("change " + Utf16ToUtf8(c->Text())); };
         return c;
       },
       [](TControl& c) { As<TEdit>(c).SetText(u"x"); },
       {"change x"},
       [](TControl& c) { Testing::UserType(c.Widget(), u"ab"); },
       {"change xa", "change xab"}},
      {"TMemo",
       [](TForm& f, Log& log) {
         auto* c = Make<TMemo>(u"me_text", &f, {.Bounds = {10, 40, 120, 60}});
         c->OnChange = [&log](TObject*) { log.push_back("change"); };
         return c;
       },
       [](TControl& c) { As<TMemo>(c).Lines().Add(u"line"); },
       {"change"},
       [](TControl& c) { Testing::UserType(c.Widget(), u"a"); },
       {"change"}},
      {"TRichEdit",
       [](TForm& f, Log& log) {
         auto* c = Make<TRichEdit>(u"re_text", &f, {.Bounds = {10, 40, 120, 60}});
         c->OnChange = [&log](TObject*) { log.push_back("change"); };
         return c;
       },
       [](TControl& c) { As<TRichEdit>(c).SetText(u"text"); },
       {"change"},
       [](TControl& c) { Testing::UserType(c.Widget(), u"a"); },
       {"change"}},
      {"TCheckBox",
       [](TForm& f, Log& log) {
         auto* c = Make<TCheckBox>(u"ck_done", &f, {.Bounds = {10, 40, 120, 17}, .Caption = u"Done"});
         c->OnClick = [&log, c](TObject*) { log.push_back(c->Checked() ? "click on" : "click off"); };
         return c;
       },
       [](TControl& c) {
         // Both directions fire here, unlike the radio button below. The pair also leaves the box
         // off, so the user's single click turns it on.
         As<TCheckBox>(c).SetChecked(true);
         As<TCheckBox>(c).SetChecked(false);
       },
       {"click on", "click off"},
       [](TControl& c) { Testing::UserClick(c.Widget(), 6, 8); },
       {"click on"}},
      {"TRadioButton",
       [](TForm& f, Log& log) {
         auto* c = Make<TRadioButton>(u"rb_day", &f, {.Bounds = {10, 40, 120, 17}, .Caption = u"Day"});
         c->OnClick = [&log, c](TObject*) { log.push_back(c->Checked() ? "click on" : "click off"); };
         return c;
       },
       [](TControl& c) {
         // Only the choice fires: clearing the button in code adds no line, hence the single
         // "click on". It ends cleared, ready for the user's click to choose it.
         As<TRadioButton>(c).SetChecked(true);
         As<TRadioButton>(c).SetChecked(false);
       },
       {"click on"},
       [](TControl& c) { Testing::UserClick(c.Widget(), 6, 8); },
       {"click on"}},
      {"TPageControl",
       [](TForm& f, Log& log) {
         auto* c = Make<TPageControl>(u"pc_pages", &f, {.Bounds = {10, 40, 200, 100}});
         for (const char16_t* name : {u"ts_one", u"ts_two"}) {
           auto* sheet = Make<TTabSheet>(name, &f, {.Caption = name});
           sheet->SetPageControl(c);
         }
         // The handlers are set once both sheets are in place, so the log starts after the pages
         // were added. The bool is left as it came, which lets the change go on to OnChange.
         c->OnChanging = [&log](TObject*, bool&) { log.push_back("changing"); };
         c->OnChange = [&log, c](TObject*) { log.push_back("change " + std::to_string(c->ActivePageIndex())); };
         return c;
       },
       [](TControl& c) { As<TPageControl>(c).SetActivePageIndex(1); },
       {},
       [](TControl& c) {
         // The tab bar is a child of the page control's widget, and tabRect is in the bar's own
         // coordinates. Code left page 1 active, so tab 0 is a change.
         auto* tabs = c.Widget()->findChild<QTabBar*>();
         ClickAt(tabs, tabs->tabRect(0).center());
       },
       {"changing", "change 0"}},
      {"TUpDown",
       [](TForm& f, Log& log) {
         auto* c = Make<TUpDown>(u"ud_count", &f, {.Bounds = {10, 40, 17, 21}});
         c->OnClick = [&log, c](TObject*) { log.push_back("click " + std::to_string(c->Position())); };
         return c;
       },
       [](TControl& c) { As<TUpDown>(c).SetPosition(5); },
       {},
       [](TControl& c) {
         // The button is found by its arrow and not by its place among the children. One click
         // takes the 5 set in code to 6; were no up arrow found, the log would stay empty and the
         // row would fail.
         for (QToolButton* b : c.Widget()->findChildren<QToolButton*>()) {
           if (b->arrowType() == Qt::UpArrow) ClickAt(b, b->rect().center());
         }
       },
       {"click 6"}},
      {"TButton",
       [](TForm& f, Log& log) {
         auto* c = Make<TButton>(u"bt_save", &f, {.Bounds = {10, 40, 75, 25}, .Caption = u"&Save"});
         c->OnClick = [&log](TObject*) { log.push_back("click"); };
         return c;
       },
       [](TControl& c) { c.SetCaption(u"Save"); },
       {},
       [](TControl& c) { ClickAt(c.Widget(), c.Widget()->rect().center()); },
       {"click"}},
      {"TSpeedButton",
       [](TForm& f, Log& log) {
         auto* c = Make<TSpeedButton>(u"sb_bold", &f, {.Bounds = {10, 40, 23, 22}});
         c->OnClick = [&log](TObject*) { log.push_back("click"); };
         return c;
       },
       [](TControl& c) { As<TSpeedButton>(c).SetDown(true); },
       {},
       [](TControl& c) { ClickAt(c.Widget(), c.Widget()->rect().center()); },
       {"click"}},
      {"TStringGrid",
       [](TForm& f, Log& log) {
         auto* c = Make<TStringGrid>(u"sg_cells", &f, {.Bounds = {10, 40, 200, 100}});
         // Column comes before row, so "select 2,1" is column 2 in row 1. The bool is left alone,
         // which lets the selection stand.
         c->OnSelectCell = [&log](TObject*, int32_t col, int32_t row, bool&) {
           log.push_back("select " + std::to_string(col) + "," + std::to_string(row));
         };
         return c;
       },
       [](TControl& c) { As<TStringGrid>(c).SelectCell(2, 1); },
       {"select 2,1"},
       [](TControl& c) {
         auto& grid = As<TStringGrid>(c);
         // Cell (1,2) mirrors the (2,1) chosen in code, so swapped coordinates would show in the
         // log. Three pixels in from the corner keeps the click off the cell's edge.
         const TRect r = grid.CellRect(1, 2);
         Testing::UserClick(static_cast<QAbstractScrollArea*>(c.Widget())->viewport(), r.Left + 3, r.Top + 3);
       },
       {"select 1,2"}},
  };
}

// GoogleTest makes a new fixture for each row of the table, so no control sees another's form or
// log.
class EventRulesTest : public ::testing::TestWithParam<Rule> {
 protected:
  void TearDown() override {
    // A test that ran to its end has already freed the form, and reset() on an empty pointer does
    // nothing. This one serves a test that left early.
    FForm.reset();
    Screen().SetActiveForm(nullptr);
    ProcessMessages();
  }

  testing::FormSeams FSeams;
  Log FLog;  // declared before the form: it outlives every handler
  std::unique_ptr<TForm> FForm = std::make_unique<TForm>(nullptr, u"fm0990");
};

TEST_P(EventRulesTest, FocusFiresNothingCodeFiresItsRuleAndTheUserFiresOnce) {
  const Rule& rule = GetParam();
  TForm& form = *FForm;
  form.SetBounds(0, 0, 320, 200);
  // A second place for the focus to be, first in the tab order so that Tab leads from it to the
  // control. It has no handlers and cannot write to the log.
  auto* before = Make<TEdit>(u"ed_before", &form, {.Bounds = {10, 10, 120, 21}, .TabOrder = 0});
  TControl* control = rule.make(form, FLog);
  form.AfterConstruction();
  form.Show();
  form.Widget()->activateWindow();
  ProcessMessages();

  // Into the control by Tab, out and back in code: nothing fires.
  if (auto* windowed = dynamic_cast<TWinControl*>(control); windowed != nullptr && windowed->TabStop()) {
    before->SetFocus();
    Testing::UserKey(before->Widget(), Qt::Key_Tab);
    ProcessMessages();
    before->SetFocus();
    windowed->SetFocus();
    ProcessMessages();
  }
  // The log has not been cleared since make, so this also catches events fired while the form was
  // built and shown, even for controls that skipped the focus steps.
  EXPECT_EQ(FLog, Log{}) << "focus";

  // An EXPECT that failed does not stop the test, so the log is emptied before each step to keep
  // one step's lines out of the next. ProcessMessages before each comparison brings in the events
  // still queued.
  FLog.clear();
  rule.inCode(*control);
  ProcessMessages();
  EXPECT_EQ(FLog, rule.inCodeFires) << "change in code";

  FLog.clear();
  rule.byUser(*control);
  ProcessMessages();
  EXPECT_EQ(FLog, rule.byUserFires) << "user's change";

  // Hiding and freeing the form fires nothing more.
  FLog.clear();
  form.Hide();
  // From here control, before and form dangle; only the log may still be read.
  FForm.reset();
  ProcessMessages();
  EXPECT_EQ(FLog, Log{}) << "hide and free";
}

// GoogleTest takes no spaces in test names, so "TComboBox csDropDown" becomes
// "TComboBoxcsDropDown". The names must stay different without their spaces.
INSTANTIATE_TEST_SUITE_P(EveryControl, EventRulesTest, ::testing::ValuesIn(Rules()), [](const auto& info) {
  std::string name = info.param.control;
  std::erase_if(name, [](char c) { return c == ' '; });
  return name;
});

}  // namespace
}  // namespace platform::vcl
