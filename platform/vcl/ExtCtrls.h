// The radio group: one framed caption over a column or more of radio
// buttons, one item each, of which at most one is chosen. Like every
// control it keeps its state in the model and makes a widget only when
// shown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/StdCtrls.h"

namespace platform::vcl {

struct TRadioGroupProps {
  DOVRA_PLACEMENT_PROPS
  std::vector<std::u16string> Items = {};  // empty: not given
  std::optional<int32_t> ItemIndex = {};
  std::optional<int32_t> Columns = {};
  DOVRA_WINCONTROL_PROPS
  DOVRA_WINCONTROL_EVENTS
};

// Items fill the columns top to bottom, the rows sharing the height under
// the caption. ItemIndex is -1 (none) or an item; changing the items keeps
// it while it still names one.
// Events: OnClick when the user clicks another item, and when ItemIndex is
// set in code to another item; choosing none, or the item already chosen,
// runs none.
class TRadioGroup : public TWinControl {
 public:
  explicit TRadioGroup(TComponent* owner);
  TStringList& Items() { return FItems; }
  int32_t ItemIndex() const { return FItemIndex; }
  void SetItemIndex(int32_t index);
  // At least 1.
  int32_t Columns() const { return FColumns; }
  void SetColumns(int32_t columns);
  // Where an item's button lies in the group's pixels (empty for none).
  TRect ItemRect(int32_t index) const;
  using Props = TRadioGroupProps;
  void Apply(const TRadioGroupProps& p);
  const char* ClassName() const override { return "TRadioGroup"; }

 protected:
  bool ClicksOnRelease() const override { return false; }
  bool ConsumesMouse() const override { return true; }
  QWidget* MakeWidget(QWidget* parent) override;
  void ApplyToWidget() override;
  void BoundsChanged(bool resized) override;
  void CaptionChanged() override;

 private:
  void ItemsChanged();
  void MakeButtons();
  void PlaceButtons();
  void PushChecked();
  void Chosen(int32_t index);
  TStringList FItems;
  int32_t FItemIndex = -1;
  int32_t FColumns = 1;
  bool FPushing = false;
};

}  // namespace platform::vcl
