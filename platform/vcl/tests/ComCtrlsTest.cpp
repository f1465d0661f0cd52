#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>

#include "platform/os/Clock.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Timers.h"
#include "platform/vcl/testing/Testing.h"

namespace platform::vcl {
namespace {

class ComCtrlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FForm.SetClientWidth(520);
    FForm.SetClientHeight(300);
  }
  void TearDown() override {
    FForm.Hide();
    Screen().SetActiveForm(nullptr);
    ProcessMessages();
  }

  TestClock FClock;
  ScopedClock FUseClock{FClock};
  ClockTimerService FTimers{FClock};
  ScopedTimerService FUseTimers{FTimers};
  Testing::RecordingDialogs FDialogs;
  TForm FForm{nullptr, u"fm1310"};
};

// The day field of a date editor: an edit of two characters with its spin.
TEST_F(ComCtrlsTest, AnUpDownStepsFromTheNumberItsEditShowsWithinItsRange) {
  auto* day = Make<TEdit>(u"dt1_dayedit", &FForm);
  day->SetBounds(460, 65, 22, 21);
  day->SetMaxLength(2);
  std::vector<std::u16string> changes;
  day->OnChange = [&](TObject*) { changes.push_back(day->Text()); };
  auto* spin = Make<TUpDown>(u"dt1_dayspin", &FForm);
  spin->SetMin(1);
  spin->SetMax(31);
  spin->SetAssociate(day);
  EXPECT_EQ(spin->Left(), 482);
  EXPECT_EQ(spin->Height(), 21);
  EXPECT_EQ(day->Text(), u"1");  // the position, raised to Min
  int clicks = 0;
  spin->OnClick = [&](TObject*) { ++clicks; };

  struct Case {
    const char16_t* typed;
    TUDBtnType button;
    const char16_t* shown;
  };
  const Case cases[] = {
      {u"1", btNext, u"2"},    // up one
      {u"30", btNext, u"31"},  // up to Max
      {u"31", btNext, u"31"},  // held at Max
      {u"1", btPrev, u"1"},    // held at Min
      {u"15", btPrev, u"14"},  // from what was typed since
      {u"xx", btNext, u"15"},  // no number: from the last position
      {u"45", btPrev, u"31"},  // beyond Max: held
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed)));
    day->SetText(c.typed);
    spin->Step(c.button);
    EXPECT_EQ(day->Text(), c.shown);
  }
  EXPECT_EQ(clicks, 7);
  EXPECT_EQ(spin->Position(), 31);
  spin->SetPosition(2026);  // held to the range
  EXPECT_EQ(spin->Position(), 31);
  spin->SetMax(20);
  EXPECT_EQ(spin->Position(), 20);
  EXPECT_EQ(day->Text(), u"20");
  EXPECT_EQ(changes.back(), u"20");

  // The buttons of the widget step as Step does; a freed edit is let go.
  FForm.AfterConstruction();
  FForm.Show();
  auto buttons = spin->Widget()->findChildren<QToolButton*>();
  ASSERT_EQ(buttons.size(), 2);
  buttons[1]->click();
  EXPECT_EQ(spin->Position(), 19);
  EXPECT_EQ(day->Text(), u"19");
  buttons[0]->click();
  EXPECT_EQ(day->Text(), u"20");
  delete day;
  EXPECT_EQ(spin->Associate(), nullptr);
  buttons[1]->click();
  EXPECT_EQ(spin->Position(), 19);
}

TEST_F(ComCtrlsTest, ARichEditKeepsLinesSelectsAndCopiesPlainAndRich) {
  auto* memo = Make<TRichEdit>(u"re_readinfo", &FForm);
  memo->SetReadOnly(true);
  memo->Lines().Add(u"Bank: Caisse d'épargne");
  memo->Lines().Add(u"IBAN FR76 3000");
  EXPECT_EQ(memo->Text(), u"Bank: Caisse d'épargne\r\nIBAN FR76 3000");
  EXPECT_EQ(memo->Widget(), nullptr);

  memo->SetSelStart(6);
  memo->SetSelLength(100);  // held to the text
  EXPECT_EQ(memo->SelText(), u"Caisse d'épargne\r\nIBAN FR76 3000");
  memo->SetSelStart(24);
  memo->SetSelLength(4);
  EXPECT_EQ(memo->SelText(), u"IBAN");

  // Shown, the widget has the text and the selection; a line break is one
  // character there and two in the model.
  FForm.AfterConstruction();
  FForm.Show();
  auto* edit = static_cast<QTextEdit*>(memo->Widget());
  EXPECT_EQ(edit->toPlainText(), QString::fromUtf16(u"Bank: Caisse d'épargne\nIBAN FR76 3000"));
  EXPECT_EQ(edit->textCursor().selectedText(), QStringLiteral("IBAN"));
  EXPECT_EQ(memo->SelStart(), 24);
  EXPECT_EQ(memo->SelText(), u"IBAN");
  EXPECT_TRUE(edit->isReadOnly());

  memo->CopyToClipboard();
  EXPECT_EQ(Clipboard().AsText(), u"IBAN");
  const QMimeData* data = QApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->hasHtml());
  EXPECT_TRUE(data->html().contains(QStringLiteral("IBAN")));

  // Typing reaches the lines and OnChange; Enter stays in the edit.
  int changes = 0;
  memo->OnChange = [&](TObject*) { ++changes; };
  auto* ok = Make<TButton>(u"bt_ok", &FForm);
  ok->SetDefault(true);
  int okClicks = 0;
  ok->OnClick = [&](TObject*) { ++okClicks; };
  edit->setPlainText(QStringLiteral("one\ntwo\nthree"));
  EXPECT_EQ(memo->Lines().Count(), 3);
  EXPECT_EQ(memo->Lines().Get(2), u"three");
  EXPECT_GE(changes, 1);
  memo->PerformKeyDown(13);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  QApplication::sendEvent(edit, &enter);
  EXPECT_EQ(okClicks, 0);
}

// The favourites tree: folders as top nodes, sites under the last folder.
TEST_F(ComCtrlsTest, ATreeViewHoldsNodesInTreeOrderAndFollowsItsWidget) {
  auto* tree = Make<TTreeView>(u"tw_inet_favo", &FForm);
  tree->SetReadOnly(true);
  TTreeNodes& nodes = tree->Items();
  nodes.BeginUpdate();
  TTreeNode* root = nodes.Add(nullptr, u"Favourites");
  TTreeNode* news = nodes.Add(root, u"News");
  TTreeNode* site1 = nodes.AddChild(root, u"Dovra");
  TTreeNode* site2 = nodes.AddChild(news, u"Paper");
  TTreeNode* site3 = nodes.AddChild(news, u"Radio");
  site3->SetImageIndex(1);
  site3->SetSelectedIndex(2);
  nodes.EndUpdate();

  ASSERT_EQ(nodes.Count(), 5);
  const std::vector<TTreeNode*> order = {root, site1, news, site2, site3};
  for (int32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(nodes.Item(i), order[static_cast<size_t>(i)]);
    EXPECT_EQ(order[static_cast<size_t>(i)]->AbsoluteIndex(), i);
  }
  EXPECT_EQ(nodes.Item(5), nullptr);
  EXPECT_EQ(nodes.GetFirstNode(), root);
  EXPECT_EQ(site2->Level(), 1);
  EXPECT_EQ(news->Level(), 0);
  EXPECT_EQ(site3->Index(), 1);
  EXPECT_EQ(site3->Parent(), news);

  std::vector<TTreeNode*> changes;
  tree->OnChange = [&](TObject*, TTreeNode* node) { changes.push_back(node); };
  tree->SetSelected(site2);
  tree->FullExpand();
  EXPECT_TRUE(news->Expanded());
  EXPECT_FALSE(site2->Expanded());  // a leaf has nothing to expand

  FForm.AfterConstruction();
  FForm.Show();
  auto* widget = static_cast<QTreeWidget*>(tree->Widget());
  ASSERT_EQ(widget->topLevelItemCount(), 2);
  EXPECT_EQ(widget->topLevelItem(1)->text(0), QStringLiteral("News"));
  EXPECT_TRUE(widget->topLevelItem(1)->isExpanded());
  EXPECT_EQ(widget->currentItem()->text(0), QStringLiteral("Paper"));

  // The user collapses a folder and picks a site.
  widget->topLevelItem(1)->setExpanded(false);
  EXPECT_FALSE(news->Expanded());
  const QPoint at = widget->visualItemRect(widget->topLevelItem(0)->child(0)).center();
  Testing::UserClick(widget->viewport(), at.x(), at.y());
  EXPECT_EQ(tree->Selected(), site1);
  EXPECT_TRUE(site1->Selected());
  EXPECT_EQ(changes, (std::vector<TTreeNode*>{site2, site1}));

  // Deleting the selected node clears the selection; Clear empties all.
  site1->Delete();
  EXPECT_EQ(tree->Selected(), nullptr);
  EXPECT_EQ(changes.back(), nullptr);
  EXPECT_EQ(nodes.Count(), 4);
  EXPECT_EQ(widget->topLevelItem(0)->childCount(), 0);
  tree->FullCollapse();
  EXPECT_FALSE(news->Expanded());
  nodes.Clear();
  EXPECT_EQ(nodes.Count(), 0);
  EXPECT_EQ(widget->topLevelItemCount(), 0);
}

// The classic tool bar of the main window: large icons with captions wrap.
TEST_F(ComCtrlsTest, AToolBarLaysOutItsButtonsInRowsAndChecksItsCheckButtons) {
  auto* panel = Make<TPanel>(u"pn_toolbar_main", &FForm);
  panel->SetAlign(alTop);
  panel->SetHeight(85);  // as for two rows
  auto* bar = Make<TToolBar>(u"tb_main", &FForm);
  bar->SetParent(panel);
  bar->SetHeight(72);
  bar->SetButtonWidth(36);
  bar->SetButtonHeight(36);
  bar->SetShowCaptions(true);
  std::vector<TToolButton*> buttons;
  for (int i = 0; i < 10; ++i) {
    auto* b = Make<TToolButton>(u"tb_" + std::u16string(1, static_cast<char16_t>(u'a' + i)), &FForm);
    b->SetParent(bar);
    b->SetCaption(u"Cmd");
    buttons.push_back(b);
  }
  buttons[3]->SetStyle(tbsSeparator);
  buttons[3]->SetWidth(8);
  EXPECT_EQ(bar->Width(), 520);  // aligned to the top of its panel
  EXPECT_EQ(bar->RowCount(), 1);
  EXPECT_EQ(buttons[2]->BoundsRect(), Bounds(72, 0, 36, 36));
  EXPECT_EQ(buttons[4]->BoundsRect(), Bounds(116, 0, 36, 36));  // after the 8-pixel separator

  FForm.SetClientWidth(200);  // the bar narrows with the form and wraps
  EXPECT_EQ(bar->Width(), 200);
  EXPECT_EQ(bar->RowCount(), 2);
  EXPECT_EQ(buttons[5]->BoundsRect(), Bounds(152, 0, 36, 36));
  EXPECT_EQ(buttons[6]->BoundsRect(), Bounds(0, 36, 36, 36));
  buttons[1]->SetVisible(false);
  EXPECT_EQ(buttons[2]->Left(), 36);

  int clicks = 0;
  buttons[0]->SetStyle(tbsCheck);
  buttons[0]->OnClick = [&](TObject*) { ++clicks; };
  buttons[0]->Click();
  EXPECT_TRUE(buttons[0]->Down());
  buttons[0]->Click();
  EXPECT_FALSE(buttons[0]->Down());
  buttons[3]->OnClick = [&](TObject*) { ++clicks; };
  buttons[3]->Click();  // a separator does nothing
  buttons[4]->SetEnabled(false);
  buttons[4]->OnClick = [&](TObject*) { ++clicks; };
  buttons[4]->Click();
  EXPECT_EQ(clicks, 2);

  FForm.AfterConstruction();
  FForm.Show();
  ASSERT_NE(buttons[7]->Widget(), nullptr);
  EXPECT_EQ(buttons[7]->Widget()->geometry(), QRect(0, 36, 36, 36));
  const std::string file = Testing::Grab(FForm, u"toolbar", "ComCtrlsTest");
  EXPECT_FALSE(file.empty());
}

}  // namespace
}  // namespace platform::vcl
