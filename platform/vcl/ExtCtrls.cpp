/*
 * Shows a list of items as radio buttons in a Qt group box, with the items and the chosen index
 * kept in the model and the buttons only mirroring them. A change of the items rebuilds the
 * buttons; a choice by the user arrives in Chosen, one by code in SetItemIndex, and both store the
 * index, push it to the buttons and then click. Without a widget only the model changes, and
 * ApplyToWidget builds the buttons from it.
 */
#include "platform/vcl/ExtCtrls.h"

#include <QGroupBox>
#include <QRadioButton>
#include <algorithm>

#include "platform/vcl/ControlEvents.h"
#include "platform/vcl/QtBridge.h"

namespace platform::vcl {

namespace {

// The caption line above the buttons and the frame's margins.
constexpr int32_t kCaptionHeight = 15;
constexpr int32_t kMargin = 8;

// Qt lists children in the order they were added, so the button at position n stands for item n.
// Anything that reorders the children would break this match.
std::vector<QRadioButton*> Buttons(QWidget* group) {
  std::vector<QRadioButton*> out;
  for (QObject* child : group->children())
    if (auto* b = qobject_cast<QRadioButton*>(child)) out.push_back(b);
  return out;
}

}  // namespace

TRadioGroup::TRadioGroup(TComponent* owner) : TWinControl(owner) {
  SetBounds(0, 0, 185, 105);
  // The list is a member of the group, so capturing this is enough for its callback.
  FItems.OnChange = [this](TObject*) { ItemsChanged(); };
}

void TRadioGroup::SetItemIndex(int32_t index) {
  if (index < -1 || index >= FItems.Count()) index = -1;
  if (index == FItemIndex) return;
  FItemIndex = index;
  // The index and the buttons are settled before Click, so a handler reads the new choice.
  PushChecked();
  // Choosing an item in code clicks as the user's choice does.
  if (FItemIndex >= 0) Click();
}

void TRadioGroup::SetColumns(int32_t columns) {
  columns = std::max(columns, 1);
  if (columns == FColumns) return;
  FColumns = columns;
  if (FWidget != nullptr) PlaceButtons();
}

// Rows are rounded up. In a group 185 by 105 with 5 items in 2 columns there are (5 + 1) / 2 = 3
// rows, each cell is 84 by 28, and item 4 lies in column 1, row 1, at left 92 and top 43.
TRect TRadioGroup::ItemRect(int32_t index) const {
  const int32_t count = FItems.Count();
  if (index < 0 || index >= count) return Rect(0, 0, 0, 0);
  const int32_t rows = (count + FColumns - 1) / FColumns;
  const int32_t width = std::max((Width() - 2 * kMargin) / FColumns, 0);
  const int32_t height = std::max((Height() - kCaptionHeight - 4) / rows, 0);
  const int32_t left = kMargin + (index / rows) * width;
  const int32_t top = kCaptionHeight + (index % rows) * height;
  return Rect(left, top, left + width, top + height);
}

QWidget* TRadioGroup::MakeWidget(QWidget* parent) {
  return new QGroupBox(parent);
}

void TRadioGroup::MakeButtons() {
  // The buttons there are keep their place; those beyond the items go
  // later, as a handler of one of their clicks may be changing the items.
  std::vector<QRadioButton*> buttons = Buttons(FWidget);
  for (size_t i = static_cast<size_t>(FItems.Count()); i < buttons.size(); ++i) {
    buttons[i]->hide();
    // Detached at once, as the deletion waits for the event loop and Buttons would still count it
    // until then.
    buttons[i]->setParent(nullptr);
    buttons[i]->deleteLater();
  }
  for (int32_t i = 0; i < FItems.Count(); ++i) {
    QRadioButton* b = static_cast<size_t>(i) < buttons.size() ? buttons[static_cast<size_t>(i)] : nullptr;
    if (b == nullptr) {
      b = new QRadioButton(FWidget);
      // The model keeps the one choice; a click on the chosen item keeps it.
      b->setAutoExclusive(false);
      // The captured index stays right because buttons are added and removed only at the end.
      QObject::connect(b, &QRadioButton::clicked, Slots(), [this, i](bool) { Chosen(i); });
      b->show();
    }
    b->setText(ToQString(StripAccelChars(FItems.Strings(i))));
  }
  PlaceButtons();
  PushChecked();
}

void TRadioGroup::PlaceButtons() {
  const std::vector<QRadioButton*> buttons = Buttons(FWidget);
  for (size_t i = 0; i < buttons.size(); ++i) buttons[i]->setGeometry(ToQRect(ItemRect(static_cast<int32_t>(i))));
}

void TRadioGroup::PushChecked() {
  if (FWidget == nullptr) return;
  // Chosen returns at once while this is set, so checking buttons from code does not count as a
  // choice.
  FPushing = true;
  const std::vector<QRadioButton*> buttons = Buttons(FWidget);
  for (size_t i = 0; i < buttons.size(); ++i) buttons[i]->setChecked(static_cast<int32_t>(i) == FItemIndex);
  FPushing = false;
}

void TRadioGroup::Chosen(int32_t index) {
  if (FPushing) return;
  if (index == FItemIndex) {
    PushChecked();  // unchecked by the click: checked again, nothing runs
    return;
  }
  FItemIndex = index;
  // With auto-exclusion off, Qt leaves the former button checked; this unchecks it before the
  // handlers run.
  PushChecked();
  Click();
}

void TRadioGroup::ApplyToWidget() {
  auto* g = static_cast<QGroupBox*>(FWidget);
  QPalette palette = g->palette();
  palette.setColor(QPalette::Window, ToQColor(Color()));
  g->setPalette(palette);
  g->setAutoFillBackground(true);
  TWinControl::ApplyToWidget();
  MakeButtons();
}

void TRadioGroup::BoundsChanged(bool resized) {
  TWinControl::BoundsChanged(resized);
  // The buttons lie relative to the group box, so a mere move leaves them right.
  if (FWidget != nullptr && resized) PlaceButtons();
}

void TRadioGroup::CaptionChanged() {
  static_cast<QGroupBox*>(FWidget)->setTitle(ToQString(StripAccelChars(Caption())));
}

void TRadioGroup::ItemsChanged() {
  // The index is kept by number, not by text: with item 2 chosen, cutting the list to two items
  // gives -1, and no click runs.
  if (FItemIndex >= FItems.Count()) FItemIndex = -1;
  if (FWidget != nullptr) MakeButtons();
}

void TRadioGroup::Apply(const TRadioGroupProps& p) {
  ApplyPlacement(*this, p);
  if (p.Columns) SetColumns(*p.Columns);
  // The items go in before the index, as SetItemIndex turns an index beyond the list into -1.
  for (const std::u16string& item : p.Items) FItems.Add(item);
  if (p.ItemIndex) SetItemIndex(*p.ItemIndex);  // before OnClick is set: no click
  ApplyControlProps(*this, p);
}

}  // namespace platform::vcl
