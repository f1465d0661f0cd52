/*
 * Packs short-cuts into 16 bits, keeps menu items as trees and runs the handlers of items and
 * actions. A popup menu calls OnPopup, lets the modal host show the tree and then clicks the item
 * the host returns. The links between items are bare pointers in both directions, so Add, Remove
 * and the destructor must keep the two sides in step.
 */
#include "platform/vcl/Menus.h"

#include <algorithm>

#include "platform/rtl/Encoding.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/ModalHost.h"
#include "platform/vcl/QtBridge.h"

namespace platform::vcl {

// The key takes the low byte and the modifiers the top bits: Shift+F2 is 113 + 0x2000 = 8305.
// Higher bits of the key are cut off, so they cannot pass for modifiers.
TShortCut ShortCut(uint16_t key, TShiftState shift) {
  TShortCut sc = key & 0xFF;
  if (shift & ssShift) sc |= scShift;
  if (shift & ssCtrl) sc |= scCtrl;
  if (shift & ssAlt) sc |= scAlt;
  return sc;
}

// Case does not matter, and the modifiers may come in any order. "Ctrl+F5" leaves "F5", whose key
// is 111 + 5 = 116, and gives 16384 + 116 = 16500.
TShortCut TextToShortCut(std::u16string_view text) {
  TShortCut mods = 0;
  std::u16string rest = UpperCaseWide(text);
  for (;;) {
    if (rest.starts_with(u"CTRL+")) {
      mods |= scCtrl, rest.erase(0, 5);
    } else if (rest.starts_with(u"SHIFT+")) {
      mods |= scShift, rest.erase(0, 6);
    } else if (rest.starts_with(u"ALT+")) {
      mods |= scAlt, rest.erase(0, 4);
    } else {
      break;
    }
  }
  static constexpr struct {
    const char16_t* name;
    uint16_t key;
  } kNames[] = {{u"ENTER", 13}, {u"ESC", 27},  {u"SPACE", 32}, {u"PGUP", 33}, {u"PGDN", 34},
                {u"END", 35},   {u"HOME", 36}, {u"LEFT", 37},  {u"UP", 38},   {u"RIGHT", 39},
                {u"DOWN", 40},  {u"INS", 45},  {u"DEL", 46},   {u"BKSP", 8},  {u"TAB", 9}};
  uint16_t key = 0;
  // Letters and digits are their own key codes. A lone "F" is caught here, before the function
  // keys.
  if (rest.size() == 1 && ((rest[0] >= u'A' && rest[0] <= u'Z') || (rest[0] >= u'0' && rest[0] <= u'9'))) {
    key = rest[0];
  } else if (rest.size() >= 2 && rest[0] == u'F' &&
             std::all_of(rest.begin() + 1, rest.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; })) {
    const int n = std::stoi(Utf16ToUtf8(rest.substr(1)));
    // F1 to F24 become 112 to 135; F0 or F25 leaves the key at 0, the unknown text.
    if (n >= 1 && n <= 24) key = static_cast<uint16_t>(111 + n);
  } else {
    for (const auto& k : kNames) {
      if (rest == k.name) key = k.key;
    }
  }
  // Modifiers without a known key give 0, not a short-cut of modifiers alone.
  return key == 0 ? 0 : static_cast<TShortCut>(key | mods);
}

// --- TMenuItem

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner) {}

// Parent and sub-items may be destroyed in either order: each side removes itself from the other.
// Sub-items lose their parent but are not deleted.
TMenuItem::~TMenuItem() {
  if (LParent != nullptr) std::erase(LParent->FItems, this);
  for (TMenuItem* item : FItems) item->LParent = nullptr;
}

void TMenuItem::Add(TMenuItem* item) {
  // An item has one parent at a time. Adding it again to the same parent moves it to the end.
  if (item->LParent != nullptr) item->LParent->Remove(item);
  FItems.push_back(item);
  item->LParent = this;
}

void TMenuItem::Remove(TMenuItem* item) {
  std::erase(FItems, item);
  if (item->LParent == this) item->LParent = nullptr;
}

void TMenuItem::Click() {
  if (!FEnabled) return;
  // Toggled before the handler runs, so OnClick sees the new state.
  if (FAutoCheck) FChecked = !FChecked;
  if (OnClick) Guarded([&] { OnClick(this); });
}

TMenu::TMenu(TComponent* owner) : TComponent(owner), FItems(std::make_unique<TMenuItem>(nullptr)) {}
TMenu::~TMenu() = default;

void TPopupMenu::Popup(int32_t x, int32_t y) {
  // Runs before the host reads the items, so the handler can still change what will be shown.
  if (OnPopup) Guarded([&] { OnPopup(this); });
  if (TMenuItem* item = ModalHost().Popup(*this, TPoint{x, y})) item->Click();
}

void TMenuItem::Apply(const TMenuItemProps& p) {
  if (p.Caption) SetCaption(*p.Caption);
  if (p.Hint) SetHint(*p.Hint);
  if (p.TextRole) SetTextRole(*p.TextRole);
  if (p.Checked) SetChecked(*p.Checked);
  if (p.Enabled) SetEnabled(*p.Enabled);
  if (p.Visible) SetVisible(*p.Visible);
  if (p.ShortCut) SetShortCut(*p.ShortCut);
  if (p.AutoCheck) SetAutoCheck(*p.AutoCheck);
  if (p.Tag) SetTag(*p.Tag);
  SetHandler(OnClick, p.OnClick);
}

void TPopupMenu::Apply(const TPopupMenuProps& p) {
  if (p.Tag) SetTag(*p.Tag);
  SetHandler(OnPopup, p.OnPopup);
}

// --- TAction

TAction::TAction(TComponent* owner) : TComponent(owner) {}

bool TAction::HandlesShortCut(TShortCut shortCut) const {
  // 0 stands for no short-cut; without this test it would match an action that has none.
  if (shortCut == 0 || !FEnabled) return false;
  return FShortCut == shortCut || std::find(FSecondary.begin(), FSecondary.end(), shortCut) != FSecondary.end();
}

void TAction::Apply(const TActionProps& p) {
  if (p.ShortCut) SetShortCut(*p.ShortCut);
  // An empty list leaves the present keys alone; to clear them, use SecondaryShortCuts().
  if (!p.SecondaryShortCuts.empty()) FSecondary = p.SecondaryShortCuts;
  if (p.Enabled) SetEnabled(*p.Enabled);
  if (p.Tag) SetTag(*p.Tag);
  SetHandler(OnExecute, p.OnExecute);
}

bool TAction::Execute() {
  if (!FEnabled || !OnExecute) return false;
  Guarded([&] { OnExecute(this); });
  return true;
}

}  // namespace platform::vcl
