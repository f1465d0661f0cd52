/*
 * Lets callers work on a component without knowing its class, through a table of function pointers
 * per class. KindOf picks the entry by asking the registered kinds from newest to oldest and then
 * the built-in ones, and the bar, picture, border and grid functions call through that entry or do
 * nothing. Captions and hints do not use the table; they cast straight to a control or a menu
 * item. The registered list is shared and guarded by gLock, but the entry KindOf returns is used
 * after the lock is released.
 */
#include "app/system/ControlKinds.h"

#include <cmath>
#include <mutex>
#include <vector>

#include "app/system/ComponentOps.h"
#include "data/FormTexts.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra {

using platform::TComponent;
namespace vcl = platform::vcl;

namespace {

// The pointer form of the cast yields null on a mismatch instead of throwing, and it accepts
// derived classes.
template <class T>
bool IsA(const TComponent& c) {
  return dynamic_cast<const T*>(&c) != nullptr;
}

// The cast is unchecked: it relies on the entry's Is test having matched before any of its
// operations is called. The Grid helpers rely on the same.
const vcl::TProgressBar& Bar(const TComponent& c) {
  return static_cast<const vcl::TProgressBar&>(c);
}
vcl::TProgressBar& Bar(TComponent& c) {
  return static_cast<vcl::TProgressBar&>(c);
}
int32_t Whole(double v) {
  return static_cast<int32_t>(std::nearbyint(v));
}

// The source can be any component and is therefore tested, while the target was already matched as
// an image when KindOf chose this entry.
bool CopyImage(const TComponent& from, TComponent& to) {
  auto* source = dynamic_cast<const vcl::TImage*>(&from);
  if (!source) return false;
  static_cast<vcl::TImage&>(to).Picture().Assign(const_cast<vcl::TImage*>(source)->Picture().Graphic());
  return true;
}

const vcl::TDBGrid& Grid(const TComponent& c) {
  return static_cast<const vcl::TDBGrid&>(c);
}
vcl::TDBGrid& Grid(TComponent& c) {
  return static_cast<vcl::TDBGrid&>(c);
}

// The desktop layer's bar and picture, and the data grid.
const std::vector<TControlKind>& BuiltInKinds() {
  static const std::vector<TControlKind> kinds = {
      {.Name = "TProgressBar",
       .Is = IsA<vcl::TProgressBar>,
       .Position = [](const TComponent& c) -> double { return Bar(c).Position(); },
       .SetPosition = [](TComponent& c, double v) { Bar(c).SetPosition(Whole(v)); },
       .Maximum = [](const TComponent& c) -> double { return Bar(c).Max(); },
       .SetMaximum = [](TComponent& c, double v) { Bar(c).SetMax(Whole(v)); },
       .SetMinimum = [](TComponent& c, double v) { Bar(c).SetMin(Whole(v)); }},
      {.Name = "TImage", .Is = IsA<vcl::TImage>, .CopyPicture = CopyImage},
      {.Name = "TDBGrid",
       .Is = IsA<vcl::TDBGrid>,
       .DataSource = [](const TComponent& c) { return Grid(c).DataSource(); },
       .ColumnCount = [](const TComponent& c) { return Grid(c).Columns().Count(); },
       .SetColumnTitle = [](TComponent& c, int32_t i,
                            const std::u16string& t) { Grid(c).Columns().Items(i)->Title().SetCaption(t); },
       .SetColumnWidth = [](TComponent& c, int32_t i, int32_t w) { Grid(c).Columns().Items(i)->SetWidth(w); }},
  };
  return kinds;
}

// Registrations happen on the main thread while the program starts; the
// lock only keeps a test's registrations apart from a reader.
std::mutex gLock;
// Being local to the function, the list is constructed on first use, so even a registration made
// during static initialization finds it ready. Callers hold gLock.
std::vector<TControlKind>& Registered() {
  static std::vector<TControlKind> kinds;
  return kinds;
}

}  // namespace

void RegisterControlKind(const TControlKind& kind) {
  std::lock_guard<std::mutex> guard(gLock);
  Registered().push_back(kind);
}

size_t ControlKindMark() {
  std::lock_guard<std::mutex> guard(gLock);
  return Registered().size();
}

// Cuts the list back from its end: with mark 2 and five entries, the last three go. A mark at or
// beyond the size changes nothing, so the list never grows with empty entries.
void RemoveControlKindsAfter(size_t mark) {
  std::lock_guard<std::mutex> guard(gLock);
  if (Registered().size() > mark) Registered().resize(mark);
}

// The first match decides alone. A registered class derived from the progress bar that leaves
// Position null is no bar, because the search does not go on to the built-in entry. The pointer
// refers into the list itself, so a later registration or removal can invalidate it and it should
// not be kept.
const TControlKind* KindOf(const TComponent& component) {
  {
    std::lock_guard<std::mutex> guard(gLock);
    const std::vector<TControlKind>& kinds = Registered();
    for (auto it = kinds.rbegin(); it != kinds.rend(); ++it)
      if (it->Is(component)) return &*it;
  }
  // This list no longer changes once built, so it is read without the lock.
  for (const TControlKind& kind : BuiltInKinds())
    if (kind.Is(component)) return &kind;
  return nullptr;
}

// ---- Texts ----

std::optional<std::u16string> CaptionOf(const TComponent& c) {
  if (auto* control = dynamic_cast<const vcl::TControl*>(&c)) return control->Caption();
  if (auto* item = dynamic_cast<const vcl::TMenuItem*>(&c)) return item->Caption();
  return std::nullopt;
}

std::optional<std::u16string> HintOf(const TComponent& c) {
  if (auto* control = dynamic_cast<const vcl::TControl*>(&c)) return control->Hint();
  if (auto* item = dynamic_cast<const vcl::TMenuItem*>(&c)) return item->Hint();
  return std::nullopt;
}

bool SetCaptionOf(TComponent& c, const std::u16string& text) {
  if (auto* control = dynamic_cast<vcl::TControl*>(&c)) {
    control->SetCaption(text);
    return true;
  }
  if (auto* item = dynamic_cast<vcl::TMenuItem*>(&c)) {
    item->SetCaption(text);
    return true;
  }
  return false;
}

bool SetHintOf(TComponent& c, const std::u16string& text) {
  if (auto* control = dynamic_cast<vcl::TControl*>(&c)) {
    control->SetHint(text);
    return true;
  }
  if (auto* item = dynamic_cast<vcl::TMenuItem*>(&c)) {
    item->SetHint(text);
    return true;
  }
  return false;
}

bool InTranslationList(const TComponent& c, int32_t tag) {
  if (tag != 0 && tag != 1) return false;
  const std::optional<texts::ClassTexts> kinds = texts::TextsOfClass(c.ClassName());
  if (!kinds) return false;
  return tag == 0 ? kinds->caption : kinds->hint;
}

// The list is asked before the setter, so a control that has a caption but whose class is not
// listed keeps its text.
bool TranslateComponent(TComponent& c, int32_t tag, const std::u16string& text) {
  if (!InTranslationList(c, tag)) return false;
  return tag == 0 ? SetCaptionOf(c, text) : SetHintOf(c, text);
}

// ---- Bars, pictures, borders, grids ----

bool IsBar(const TComponent& c) {
  // All five operations are required together, which lets the functions below call any of them
  // without a null test of their own.
  const TControlKind* k = KindOf(c);
  return k && k->Position && k->SetPosition && k->Maximum && k->SetMaximum && k->SetMinimum;
}

double BarPosition(const TComponent& c) {
  return IsBar(c) ? KindOf(c)->Position(c) : 0;
}

double BarMaximum(const TComponent& c) {
  return IsBar(c) ? KindOf(c)->Maximum(c) : 0;
}

void SetBarPosition(TComponent& c, double position) {
  if (IsBar(c)) KindOf(c)->SetPosition(c, position);
}

void SetBarMaximum(TComponent& c, double maximum) {
  if (IsBar(c)) KindOf(c)->SetMaximum(c, maximum);
}

void SetBarMinimum(TComponent& c, double minimum) {
  if (IsBar(c)) KindOf(c)->SetMinimum(c, minimum);
}

// The target's kind does the copying and decides which sources it can read; the source's kind is
// not looked up.
bool CopyPicture(const TComponent& from, TComponent& to) {
  const TControlKind* target = KindOf(to);
  return target && target->CopyPicture && target->CopyPicture(from, to);
}

bool SetBorderColor(TComponent& c, platform::vcl::TColor color) {
  const TControlKind* k = KindOf(c);
  if (!k || !k->SetBorderColor) return false;
  k->SetBorderColor(c, color);
  return true;
}

// As with bars, a kind counts only when it has all four operations, so the grid functions need no
// further null tests.
bool IsDataGrid(const TComponent& c) {
  const TControlKind* k = KindOf(c);
  return k && k->DataSource && k->ColumnCount && k->SetColumnTitle && k->SetColumnWidth;
}

platform::TDataSource* GridDataSource(const TComponent& c) {
  return IsDataGrid(c) ? KindOf(c)->DataSource(c) : nullptr;
}

int32_t GridColumnCount(const TComponent& c) {
  return IsDataGrid(c) ? KindOf(c)->ColumnCount(c) : 0;
}

// Columns count from 0. In a grid of four, 0 to 3 are accepted, while -1 and 4 are ignored before
// the grid is asked for a column that does not exist.
void SetGridColumnTitle(TComponent& c, int32_t column, const std::u16string& title) {
  if (IsDataGrid(c) && column >= 0 && column < KindOf(c)->ColumnCount(c)) KindOf(c)->SetColumnTitle(c, column, title);
}

void SetGridColumnWidth(TComponent& c, int32_t column, int32_t width) {
  if (IsDataGrid(c) && column >= 0 && column < KindOf(c)->ColumnCount(c)) KindOf(c)->SetColumnWidth(c, column, width);
}

namespace ops {

// Pending messages run their handlers inside this call, so the state a caller read beforehand may
// have changed when it returns.
void ProcessMessages() {
  if (platform::vcl::TApplication* app = platform::vcl::Application()) app->ProcessMessages();
}

}  // namespace ops

}  // namespace dovra
