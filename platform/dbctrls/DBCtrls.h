// The data-aware text controls and the navigator: a bound text that is no
// label, a bound memo whose lines are the field's, and the four-button
// navigator; with the field link they share.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/DataSet.h"
#include "platform/vcl/CustomControl.h"
#include "platform/vcl/StdCtrls.h"

namespace platform::vcl {

// A field's text as the data controls draw it: one line of plain text, a
// tab or a line break a blank, no markup.
std::u16string SingleLine(std::u16string_view text);

// For the length of a paint that draws each record of a link's window on
// its record (SetActiveRecord): the active record, and the cursor's place
// (which reading a record's number moves), come back however it ends.
class TActiveRecordScope {
 public:
  explicit TActiveRecordScope(TDataLink& link);
  ~TActiveRecordScope();
  TActiveRecordScope(const TActiveRecordScope&) = delete;
  TActiveRecordScope& operator=(const TActiveRecordScope&) = delete;
  // The record active as the scope began: its row or panel is the current one.
  int32_t Active() const { return FActive; }

 private:
  TDataLink& FLink;  // not owned
  int32_t FActive;
};

// A link to one field of a data source's dataset, found by name (letter
// case ignored) whenever the dataset opens or its fields change; Field() is
// nullptr while closed or for a name the dataset does not have.
// OnDataChange: the dataset opened, closed, moved or changed, or this field
// (or the record as a whole) changed.
class TFieldDataLink : public TDataLink {
 public:
  const std::u16string& FieldName() const { return FFieldName; }
  void SetFieldName(std::u16string name);
  TField* Field() const { return LField; }  // not owned: the dataset's

  std::function<void()> OnDataChange;
  const char* ClassName() const override { return "TFieldDataLink"; }

 protected:
  void ActiveChanged() override;
  void LayoutChanged() override;
  void RecordChanged(TField* field) override;

 private:
  void Bind();
  void Changed();
  std::u16string FFieldName;
  TField* LField = nullptr;  // not owned
};

struct TDBTextProps {
  DOVRA_PLACEMENT_PROPS
  TDataSource* DataSource = nullptr;  // not owned
  std::optional<std::u16string> DataField = {};
  std::optional<bool> Transparent = {};
  std::optional<TAlignment> Alignment = {};
  DOVRA_CONTROL_PROPS
  DOVRA_CONTROL_EVENTS
};

// A field's text in one line, painted by the layer: not a TLabel, so that
// the text service's walk over labels leaves it alone. Inside a control
// grid it is painted once per panel, with that panel's record. Transparent
// by default: the layer has no ParentColor, and a text of its parent's
// colour (the original's default) shows what is under it; with Transparent
// off it fills its bounds with Color.
class TDBText : public TGraphicControl {
 public:
  explicit TDBText(TComponent* owner);
  ~TDBText() override;

  TDataSource* DataSource() const;
  void SetDataSource(TDataSource* source);  // not owned
  const std::u16string& DataField() const;
  void SetDataField(std::u16string name);
  TField* Field() const;
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool on);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment alignment);
  // What it shows for the dataset's active record.
  std::u16string FieldText() const;

  void Paint(TCanvas& canvas) override;
  using Props = TDBTextProps;
  void Apply(const TDBTextProps& p);
  const char* ClassName() const override { return "TDBText"; }

 private:
  std::unique_ptr<TFieldDataLink> FLink;
  bool FTransparent = true;
  TAlignment FAlignment = taLeftJustify;
};

struct TDBMemoProps {
  DOVRA_PLACEMENT_PROPS
  TDataSource* DataSource = nullptr;  // not owned
  std::optional<std::u16string> DataField = {};
  std::optional<bool> WordWrap = {};
  std::optional<TScrollStyle> ScrollBars = {};
  DOVRA_WINCONTROL_PROPS
  TNotifyEvent OnChange = {};
  DOVRA_WINCONTROL_EVENTS
};

// A read-only memo whose Lines are the field's hard lines (CR LF or LF),
// whatever the wrapping shows, kept current with the record also while the
// memo is hidden and has no widget.
class TDBMemo : public TMemo {
 public:
  explicit TDBMemo(TComponent* owner);
  ~TDBMemo() override;

  TDataSource* DataSource() const;
  void SetDataSource(TDataSource* source);  // not owned
  const std::u16string& DataField() const;
  void SetDataField(std::u16string name);
  TField* Field() const;

  using Props = TDBMemoProps;
  void Apply(const TDBMemoProps& p);
  const char* ClassName() const override { return "TDBMemo"; }

 private:
  void Load();
  std::unique_ptr<TFieldDataLink> FLink;
};

// The navigator's buttons, in their order from the left.
enum TNavigateBtn : uint8_t { nbFirst, nbPrior, nbNext, nbLast };
inline constexpr int32_t kNavigateButtonCount = 4;

using TNavClickEvent = std::function<void(TObject* sender, TNavigateBtn button)>;

class TDBNavigator;

// How a navigator's button is to be drawn.
struct TNavButtonState {
  bool Enabled = true;
  bool Hot = false;   // the pointer is over it
  bool Down = false;  // pressed and held
};

// One button of a navigator: a child control of it with its own hint and
// enabled state, painted by the navigator's PaintButton.
class TNavButton : public TCustomControl {
 public:
  TNavButton(TDBNavigator& navigator, TNavigateBtn index);
  TNavigateBtn Index() const { return FIndex; }
  // The navigator's BtnClick for this button.
  void Click() override;
  const char* ClassName() const override { return "TNavButton"; }

 protected:
  void Paint(TCanvas& canvas) override;

 private:
  TDBNavigator& LNavigator;
  TNavigateBtn FIndex;
};

struct TDBNavigatorProps {
  DOVRA_PLACEMENT_PROPS
  TDataSource* DataSource = nullptr;  // not owned
  std::vector<std::u16string> Hints = {};
  DOVRA_WINCONTROL_PROPS
  TNavClickEvent OnClick = {};
  TNotifyEvent OnDblClick = {};
  TMouseEvent OnMouseDown = {};
  TMouseEvent OnMouseUp = {};
  TMouseMoveEvent OnMouseMove = {};
  TNotifyEvent OnMouseEnter = {};
  TNotifyEvent OnMouseLeave = {};
  TNotifyEvent OnResize = {};
  TContextPopupEvent OnContextPopup = {};
  TNotifyEvent OnEnter = {};
  TNotifyEvent OnExit = {};
  TKeyEvent OnKeyDown = {};
  TKeyEvent OnKeyUp = {};
  TKeyPressEvent OnKeyPress = {};
};

// First, prior, next and last over a data source. The buttons are enabled
// from the dataset: all off while it is closed (or the navigator is
// disabled), first and prior off at its beginning (Bof), next and last at
// its end (Eof). Hints gives the buttons their hints, one line each in
// button order ("short|long" as any hint); a button without a line keeps
// the default ("First record" ...).
//
// Events: OnClick(sender, button) after BtnClick's move, for the user's
// click on a button and for BtnClick in code, also while the navigator is
// hidden.
//
// For a derived navigator (the component pack's glowing one): override
// PaintButton to draw a button (the base draws a plain face, frame and
// arrow); Buttons(nb) are the children to style, sized evenly across the
// navigator's width; the enabled rule, the hints and BtnClick stay.
class TDBNavigator : public TCustomControl {
 public:
  explicit TDBNavigator(TComponent* owner);
  ~TDBNavigator() override;

  TDataSource* DataSource() const;
  void SetDataSource(TDataSource* source);  // not owned
  TStringList& Hints() { return FHints; }
  TNavButton* Buttons(TNavigateBtn button) const { return FButtons[button]; }
  // Moves the dataset as the button says (nothing while it is closed), then
  // runs OnClick.
  void BtnClick(TNavigateBtn button);
  void SetEnabled(bool enabled) override;

  // Hides the control's OnClick: the navigator's names its button.
  TNavClickEvent OnClick;

  using Props = TDBNavigatorProps;
  void Apply(const TDBNavigatorProps& p);
  const char* ClassName() const override { return "TDBNavigator"; }

 protected:
  friend class TNavButton;
  virtual void PaintButton(TCanvas& canvas, TNavigateBtn button, const TRect& rect, const TNavButtonState& state);
  void BoundsChanged(bool resized) override;

 private:
  class Link;
  void EnableButtons();
  void LayoutButtons();
  void HintsChanged();

  std::unique_ptr<Link> FLink;
  std::array<TNavButton*, kNavigateButtonCount> FButtons{};  // owned by the navigator as its components
  TStringList FHints;
};

}  // namespace platform::vcl
