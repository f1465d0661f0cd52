// What the services read and write on a component whatever its class.
// Captions and hints are the desktop layer's (every control and menu item
// has them); which classes the text walk translates is the texts' own list
// (data/FormTexts.h), so that the texts check and the walk agree. Bars,
// pictures, panel borders and data grids differ by class: the desktop
// layer's and the data grid are known here, a library with controls of its
// own (the component pack) adds its classes with RegisterControlKind, and
// tests add stand-ins the same way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Types.h"
#include "platform/vcl/Graphics.h"

namespace platform {
class TDataSource;
}

namespace dovra {

// One class of component. Each operation is null where the class has none.
struct TControlKind {
  const char* Name = "";  // the class, for messages
  bool (*Is)(const platform::TComponent&) = nullptr;
  // A progress bar: maximum and position as numbers (a smooth bar keeps
  // fractions, a plain one rounds them).
  double (*Position)(const platform::TComponent&) = nullptr;
  void (*SetPosition)(platform::TComponent&, double) = nullptr;
  double (*Maximum)(const platform::TComponent&) = nullptr;
  void (*SetMaximum)(platform::TComponent&, double) = nullptr;
  void (*SetMinimum)(platform::TComponent&, double) = nullptr;
  // A picture: takes a copy of the picture another component shows (a
  // picture of the desktop layer's, or one of its own kind); false when it
  // cannot read that component's picture.
  bool (*CopyPicture)(const platform::TComponent& from, platform::TComponent& to) = nullptr;
  // A panel drawn with a border of its own colour.
  void (*SetBorderColor)(platform::TComponent&, platform::vcl::TColor) = nullptr;
  // A data grid: its source, and its columns' titles and widths.
  platform::TDataSource* (*DataSource)(const platform::TComponent&) = nullptr;
  int32_t (*ColumnCount)(const platform::TComponent&) = nullptr;
  void (*SetColumnTitle)(platform::TComponent&, int32_t column, const std::u16string&) = nullptr;
  void (*SetColumnWidth)(platform::TComponent&, int32_t column, int32_t width) = nullptr;
};

// Adds a class; a later registration is asked before earlier ones and
// before the built-in classes, so a derived class registers after its base.
void RegisterControlKind(const TControlKind& kind);
// Takes the registrations made since the mark away again (tests).
size_t ControlKindMark();
void RemoveControlKindsAfter(size_t mark);

// The kind of a component: the last registered or built-in class it is
// (dynamic type, so derived classes count), or nullptr.
const TControlKind* KindOf(const platform::TComponent& component);

// Texts: a control's or menu item's; nothing for any other component.
std::optional<std::u16string> CaptionOf(const platform::TComponent& c);
std::optional<std::u16string> HintOf(const platform::TComponent& c);
bool SetCaptionOf(platform::TComponent& c, const std::u16string& text);
bool SetHintOf(platform::TComponent& c, const std::u16string& text);
// The text walk's lists: the class (by name, exactly) takes its caption
// from rows of tag 0, its hint from rows of tag 1; no tag else.
bool InTranslationList(const platform::TComponent& c, int32_t tag);
// Sets the caption (tag 0) or hint (tag 1) when the class is in that tag's
// list; false otherwise.
bool TranslateComponent(platform::TComponent& c, int32_t tag, const std::u16string& text);

// The other operations through the kind; a component whose kind lacks one
// is left as it is (and reads 0, false or nullptr).
bool IsBar(const platform::TComponent& c);
double BarPosition(const platform::TComponent& c);
double BarMaximum(const platform::TComponent& c);
void SetBarPosition(platform::TComponent& c, double position);
void SetBarMaximum(platform::TComponent& c, double maximum);
void SetBarMinimum(platform::TComponent& c, double minimum);
bool CopyPicture(const platform::TComponent& from, platform::TComponent& to);
bool SetBorderColor(platform::TComponent& c, platform::vcl::TColor color);
bool IsDataGrid(const platform::TComponent& c);
platform::TDataSource* GridDataSource(const platform::TComponent& c);
int32_t GridColumnCount(const platform::TComponent& c);
void SetGridColumnTitle(platform::TComponent& c, int32_t column, const std::u16string& title);
void SetGridColumnWidth(platform::TComponent& c, int32_t column, int32_t width);

}  // namespace dovra
