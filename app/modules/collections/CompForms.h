// What the collection record forms read alike from the main window and the
// data: the item the panel's list stands on, the collection's name, the year
// label's caption by the panel's layout, the fourth collection's names, the
// rating face and the help number, and the list rerun after a save.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/system/MainWindowServices.h"

namespace dovra {

// The key of the panel list's current item (its ID), none without one.
std::optional<int32_t> CurrentCompItem(TMainWindowServices& w);

// The fourth collection's names as its settings row keeps them: capital
// and lower-case, plural and singular.
struct TCompFreeNames {
  bool Active = false;
  int32_t Number = 0;
  std::u16string CP, CS, LP, LS;
};
TCompFreeNames CompFreeNames();

// The collection's name: the main window's lb_view_comp, lb_view_wine or
// lb_view_post, the fourth collection's capital plural name for "free".
std::u16string CompCollectionCaption(TMainWindowServices& w, const std::u16string& mode);

// The year label's caption: the title of the collection grid's column that
// the panel's layout gives (CompYearColumn), else the caption as it is.
std::u16string CompYearCaption(TMainWindowServices& w, const std::u16string& current);

// The picture store's 32-pixel face of an item's rating (neutral without
// one).
std::u16string CompRatingFace(const std::u16string& mode, int32_t id);

// "%.0n": the number with its thousands separators, no decimals.
std::u16string CompNumberText(TMainWindowServices& w, int64_t number);

// The list rerun and placed on the item by its key, through the panel's
// links.
void RerunCompListOn(platform::TObject* sender, int32_t id);

// Opens a record form of the collections as their commands do: "fm1810"
// (vgs_action "compnew" or "compcopy" set first), "fm1820", "fm1850",
// "fm1890" or "fm1825": caption, width (815 with the current item's
// picture when withPicture), the collection's field set, placement and a
// modal show, unless it shows already. The modal result, -1 when it was not
// shown.
int32_t ShowCompRecordForm(TMainWindowServices& w, std::u16string_view name, bool withPicture);

}  // namespace dovra
