// Menus, actions and short-cuts: menu items and actions are components of
// their form, found by their short-cut when a key is pressed in it; Qt
// actions are made only when a menu is shown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/vcl/Controls.h"

namespace platform::vcl {

// A virtual-key code with scShift, scCtrl and scAlt (Ctrl+N is 16462).
using TShortCut = uint16_t;
inline constexpr TShortCut scShift = 0x2000;
inline constexpr TShortCut scCtrl = 0x4000;
inline constexpr TShortCut scAlt = 0x8000;

TShortCut ShortCut(uint16_t key, TShiftState shift);
// "Ctrl+N", "Shift+F2", "Enter", "Esc", "Del"; 0 for a text it does not know.
TShortCut TextToShortCut(std::u16string_view text);

struct TMenuItemProps {
  std::optional<std::u16string> Caption = {};
  std::optional<std::u16string> Hint = {};
  std::optional<TTextRole> TextRole = {};
  std::optional<bool> Checked = {};
  std::optional<bool> Enabled = {};
  std::optional<bool> Visible = {};
  std::optional<TShortCut> ShortCut = {};
  std::optional<bool> AutoCheck = {};
  std::optional<int64_t> Tag = {};
  TNotifyEvent OnClick = {};
};

// Made at a menu (Make<TMenuItem>(u"mi_save", pm_main, {...})) an item goes
// into the menu; made at an item, under it.
class TMenuItem : public TComponent {
 public:
  explicit TMenuItem(TComponent* owner);
  ~TMenuItem() override;

  const std::u16string& Caption() const { return FCaption; }
  void SetCaption(std::u16string caption) { FCaption = std::move(caption); }
  const std::u16string& Hint() const { return FHint; }
  void SetHint(std::u16string hint) { FHint = std::move(hint); }
  bool Checked() const { return FChecked; }
  void SetChecked(bool checked) { FChecked = checked; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool enabled) { FEnabled = enabled; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool visible) { FVisible = visible; }
  TShortCut ShortCut() const { return FShortCut; }
  void SetShortCut(TShortCut shortCut) { FShortCut = shortCut; }
  bool AutoCheck() const { return FAutoCheck; }
  void SetAutoCheck(bool on) { FAutoCheck = on; }
  TTextRole TextRole() const { return FTextRole; }
  void SetTextRole(TTextRole role) { FTextRole = role; }

  // Sub-items, in the order added; not owned (the form owns them).
  void Add(TMenuItem* item);
  void Remove(TMenuItem* item);
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  TMenuItem* Items(int32_t i) const { return FItems.at(static_cast<size_t>(i)); }
  TMenuItem* ParentItem() const { return LParent; }

  // Toggles an auto-check item, then runs OnClick guarded.
  virtual void Click();
  TNotifyEvent OnClick;

  using Props = TMenuItemProps;
  void Apply(const TMenuItemProps& p);
  const char* ClassName() const override { return "TMenuItem"; }

 private:
  std::u16string FCaption;
  std::u16string FHint;
  bool FChecked = false;
  bool FEnabled = true;
  bool FVisible = true;
  bool FAutoCheck = false;
  TShortCut FShortCut = 0;
  TTextRole FTextRole = trTranslated;
  std::vector<TMenuItem*> FItems;  // not owned
  TMenuItem* LParent = nullptr;    // not owned
};

class TMenu : public TComponent {
 public:
  explicit TMenu(TComponent* owner);
  ~TMenu() override;
  // The top item that holds the menu's items (owned by the menu).
  TMenuItem& Items() { return *FItems; }
  const TMenuItem& Items() const { return *FItems; }

 private:
  std::unique_ptr<TMenuItem> FItems;
};

class TMainMenu : public TMenu {
 public:
  using TMenu::TMenu;
  const char* ClassName() const override { return "TMainMenu"; }
};

struct TPopupMenuProps {
  std::optional<int64_t> Tag = {};
  TNotifyEvent OnPopup = {};
};

class TPopupMenu : public TMenu {
 public:
  using TMenu::TMenu;
  // OnPopup, then the menu at a screen position (the modal host shows it)
  // and the chosen item's click.
  void Popup(int32_t x, int32_t y);
  TNotifyEvent OnPopup;
  using Props = TPopupMenuProps;
  void Apply(const TPopupMenuProps& p);
  const char* ClassName() const override { return "TPopupMenu"; }
};

struct TActionProps {
  std::optional<TShortCut> ShortCut = {};
  std::vector<TShortCut> SecondaryShortCuts = {};  // empty: not given
  std::optional<bool> Enabled = {};
  std::optional<int64_t> Tag = {};
  TNotifyEvent OnExecute = {};
};

class TAction : public TComponent {
 public:
  explicit TAction(TComponent* owner);
  TShortCut ShortCut() const { return FShortCut; }
  void SetShortCut(TShortCut shortCut) { FShortCut = shortCut; }
  // Further keys that run the action (the program adds "Enter").
  std::vector<TShortCut>& SecondaryShortCuts() { return FSecondary; }
  const std::vector<TShortCut>& SecondaryShortCuts() const { return FSecondary; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool enabled) { FEnabled = enabled; }
  bool HandlesShortCut(TShortCut shortCut) const;
  // Runs OnExecute guarded; false when it has none or is disabled.
  bool Execute();
  TNotifyEvent OnExecute;
  using Props = TActionProps;
  void Apply(const TActionProps& p);
  const char* ClassName() const override { return "TAction"; }

 private:
  TShortCut FShortCut = 0;
  std::vector<TShortCut> FSecondary;
  bool FEnabled = true;
};

class TActionList : public TComponent {
 public:
  using TComponent::TComponent;
  const char* ClassName() const override { return "TActionList"; }
};

}  // namespace platform::vcl
