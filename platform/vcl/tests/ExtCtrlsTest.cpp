// The radio group as the forms set it up: its choice in the model before
// and after the widget, the user's clicks coming back, and the layout of
// its items in columns.
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QRadioButton>

#include "platform/vcl/EventLoop.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/QtBridge.h"

namespace platform::vcl {
namespace {

class RadioGroupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FForm.SetBounds(0, 0, 520, 300);
    FGroup = Make<TRadioGroup>(u"rg_select", &FForm, {.Bounds = {10, 10, 300, 60}, .Caption = u" Search "});
    FGroup->OnClick = [this](TObject*) { FClicks.push_back(FGroup->ItemIndex()); };
  }
  void TearDown() override {
    if (FForm.Visible()) FForm.Hide();
    Screen().SetActiveForm(nullptr);
    ProcessMessages();
  }
  void Show() {
    FForm.AfterConstruction();
    FForm.Show();
  }
  std::vector<QRadioButton*> Buttons() const {
    std::vector<QRadioButton*> out;
    for (QObject* child : FGroup->Widget()->children())
      if (auto* b = qobject_cast<QRadioButton*>(child)) out.push_back(b);
    return out;
  }
  std::vector<bool> Shown() const {
    std::vector<bool> out;
    for (QRadioButton* b : Buttons()) out.push_back(b->isChecked());
    return out;
  }

  TForm FForm{nullptr, u"fm2001"};
  TRadioGroup* FGroup = nullptr;
  std::vector<int32_t> FClicks;
};

TEST_F(RadioGroupTest, TheChoiceInCodeClicksOnlyWhenItNamesAnotherItem) {
  FGroup->Items().Add(u"Disk drives");
  FGroup->Items().Add(u"One folder");
  FGroup->Items().Add(u"Elsewhere");
  EXPECT_EQ(FGroup->ItemIndex(), -1);
  struct Case {
    int32_t set;
    int32_t held;
  };
  const Case cases[] = {
      {1, 1},    // an item: chosen, clicks
      {1, 1},    // the same item: no click
      {0, 0},    // another: clicks
      {-1, -1},  // none: no click
      {3, -1},   // past the items: none
      {-7, -1},  // below: none
      {2, 2},
  };
  for (const Case& c : cases) {
    FGroup->SetItemIndex(c.set);
    EXPECT_EQ(FGroup->ItemIndex(), c.held) << c.set;
  }
  EXPECT_EQ(FClicks, (std::vector<int32_t>{1, 0, 2}));
  // Fewer items keep the choice while it still names one.
  FGroup->Items().Delete(0);
  EXPECT_EQ(FGroup->ItemIndex(), -1);
  FGroup->SetItemIndex(1);
  FGroup->Items().Add(u"Another");
  EXPECT_EQ(FGroup->ItemIndex(), 1);
  FGroup->Items().Clear();
  EXPECT_EQ(FGroup->ItemIndex(), -1);
  EXPECT_EQ(FGroup->Widget(), nullptr);  // nothing shown, no widget made
}

TEST_F(RadioGroupTest, ItemsFillTheColumnsTopToBottomUnderTheCaption) {
  for (const char16_t* item : {u"a", u"b", u"c", u"d", u"e"}) FGroup->Items().Add(item);
  FGroup->SetBounds(0, 0, 216, 79);  // 200 wide inside, 60 high under the caption
  struct Case {
    int32_t columns, index;
    TRect at;
  };
  const Case cases[] = {
      {1, 0, Rect(8, 15, 208, 27)},    // five rows of 12
      {1, 4, Rect(8, 63, 208, 75)},    //
      {2, 2, Rect(8, 55, 108, 75)},    // three rows of 20: the third in the first column
      {2, 3, Rect(108, 15, 208, 35)},  // the fourth heads the second
      {3, 4, Rect(140, 15, 206, 45)},  // two rows of 30, columns of 66
      {0, 4, Rect(8, 63, 208, 75)},    // fewer than one column is one
      {1, 5, Rect(0, 0, 0, 0)},        // no such item
      {1, -1, Rect(0, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    FGroup->SetColumns(c.columns);
    EXPECT_EQ(FGroup->ItemRect(c.index), c.at) << c.columns << " " << c.index;
  }
  EXPECT_EQ(FGroup->Columns(), 1);
}

TEST_F(RadioGroupTest, TheWidgetShowsTheModelAndTheUsersClicksComeBack) {
  FGroup->Items().Add(u"&Disk drives");
  FGroup->Items().Add(u"One folder");
  FGroup->SetItemIndex(1);
  FGroup->SetColumns(2);
  FClicks.clear();
  Show();
  auto* box = qobject_cast<QGroupBox*>(FGroup->Widget());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->title(), QStringLiteral(" Search "));
  ASSERT_EQ(Buttons().size(), 2u);
  EXPECT_EQ(Buttons()[0]->text(), QStringLiteral("Disk drives"));
  EXPECT_EQ(Shown(), (std::vector<bool>{false, true}));
  EXPECT_EQ(Buttons()[1]->geometry(), ToQRect(FGroup->ItemRect(1)));

  // The user's click on the other item, then on the chosen one.
  Buttons()[0]->click();
  EXPECT_EQ(FGroup->ItemIndex(), 0);
  EXPECT_EQ(Shown(), (std::vector<bool>{true, false}));
  Buttons()[0]->click();
  EXPECT_EQ(Shown(), (std::vector<bool>{true, false}));
  EXPECT_EQ(FClicks, (std::vector<int32_t>{0}));

  // Set in code after the show, and new items, reach the widget.
  FGroup->SetItemIndex(1);
  EXPECT_EQ(Shown(), (std::vector<bool>{false, true}));
  FGroup->Items().Add(u"Third");
  ASSERT_EQ(Buttons().size(), 3u);
  EXPECT_EQ(Shown(), (std::vector<bool>{false, true, false}));
  FGroup->SetBounds(10, 10, 400, 90);
  EXPECT_EQ(Buttons()[2]->geometry(), ToQRect(FGroup->ItemRect(2)));
  FGroup->SetCaption(u" Suche ");
  EXPECT_EQ(box->title(), QStringLiteral(" Suche "));
  EXPECT_EQ(FClicks, (std::vector<int32_t>{0, 1}));

  // A click whose handler takes items away, its own among them: the group
  // shows what is left, and the clicked button goes after the handler.
  FGroup->OnClick = [this](TObject*) {
    FClicks.push_back(FGroup->ItemIndex());
    FGroup->Items().Delete(2);
    FGroup->Items().Delete(0);
  };
  QRadioButton* third = Buttons()[2];
  third->click();
  ASSERT_EQ(Buttons().size(), 1u);
  EXPECT_EQ(Buttons()[0]->text(), QStringLiteral("One folder"));
  EXPECT_EQ(FGroup->ItemIndex(), -1);
  EXPECT_EQ(FClicks, (std::vector<int32_t>{0, 1, 2}));
  ProcessMessages();
}

}  // namespace
}  // namespace platform::vcl
