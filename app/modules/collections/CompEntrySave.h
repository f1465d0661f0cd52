// What the collection record forms read and write in dm9800: one item with
// its look-ups' texts, the typed texts turned into look-up rows of the
// collection, the reference numbers, and the new item's, the modification's,
// the stock movement's and the delete's writes. Each write is one
// transaction of the user database: on an error nothing of it stays (look-up
// rows, supplier changes, the counter, the movement, the picture in the
// container) and the error reaches the caller.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/system/MainWindowServices.h"
#include "app/system/RecordPictures.h"
#include "engine/components/DVETable.h"
#include "platform/rtl/DateTime.h"

namespace dovra {

namespace comp {
// The next reference of the description's letter in the collection
// ("A-00000001"), from the open counter table; the counter advanced. (The
// books' routine of the same name counts their own table.)
std::u16string proc_CalcReference(dve::TDVETable& counters, const std::u16string& vps_desc,
                                  const std::u16string& vps_compmode);
// The same on dm9800's counter table.
std::u16string proc_CalcReference(const std::u16string& vps_desc, const std::u16string& vps_compmode);
}  // namespace comp

// The new item's number as typed: trimmed, "0" when empty (the form shows
// it back); its value only when it is a whole number above 0.
struct TCompNumber {
  std::u16string Shown;
  std::optional<int32_t> Value;
};
TCompNumber CheckCompNumber(const std::u16string& typed);

// One item as the forms show it (the full-record query's columns); the
// look-ups joined, so an item whose look-up row is missing is not found.
struct TCompRecord {
  int32_t Id = 0;
  platform::TDateTime Registered = 0;
  std::u16string Desc, Year, Color, Size, Address1, Address2, ZipCode, City, State, Country, Category, Type, Class,
      Owner, Supplier, SupplierWeb, Location, Reference, LinkedFile, Size2, Value1, Value2, Value3, Info, Mode;
  int32_t Number = 0;
  bool ImageYn = false;
};
std::optional<TCompRecord> ReadCompRecord(int32_t id);

// The entry as the form holds it; the save trims the texts and stores "-"
// for an empty one ("0" for the values).
struct TCompEntry {
  std::u16string Mode = u"comp";
  std::u16string Desc{}, Category{}, Type{}, Location{}, Class{}, Owner{}, Supplier{};
  std::u16string Year = u"1950";
  std::u16string Size{}, Size2{}, Color{}, Value1{}, Value2{}, Value3{}, Info{};
  std::u16string LinkedFile{};  // the path as chosen (single "&")
  // The supplier's address and web site, which its row keeps for every
  // item of the supplier.
  std::u16string Address1{}, Address2{}, ZipCode{}, City{}, State = u"-", Country{}, Web{};
  platform::TDateTime Saved = 0;  // the save's one time stamp
};

// A value as the items store it: trimmed, "0" when nothing is left.
std::u16string StoredValue(const std::u16string& text);

// The supplier of the name in the collection (exact name), as its row holds
// its address.
struct TCompSupplier {
  std::u16string Address1, Address2, ZipCode, City, State, Country, Web;
};
std::optional<TCompSupplier> FindCompSupplier(const std::u16string& name, const std::u16string& mode);

// Told after each write of a save (a look-up, the counter, the item, the
// supplier's web site, the picture, the movement): a test may fail one.
using TCompSaveStep = std::function<void(int32_t step)>;

struct TCompSaved {
  std::u16string Reference;
  int32_t Id = 0;
};

// A new item of number pieces: its look-ups and supplier, the reference,
// the row, its picture and its first movement.
TCompSaved CompSaveNew(TMainWindowServices& w, const TCompEntry& entry, int32_t number, const TRecordPicture& picture,
                       const TCompSaveStep& step = {});

// The item as loaded by the modify form: its number stays as stored.
struct TCompOpened {
  int32_t Id = 0;
  std::u16string Reference{};
  int32_t Number = 0;
};
void CompSaveChanges(TMainWindowServices& w, const TCompEntry& entry, const TCompOpened& opened,
                     const TRecordPicture& picture, const TCompSaveStep& step = {});

// A stock movement of the signed quantity: its row and the item's new
// number (no lower bound), together. The item's reference.
std::u16string CompSaveMovement(int32_t id, const std::u16string& mode, int32_t quantity, platform::TDateTime at,
                                const TCompSaveStep& step = {});

// One row of an item's movement history, newest first.
struct TCompMovement {
  platform::TDateTime At = 0;
  int32_t Quantity = 0;
};
std::vector<TCompMovement> CompMovements(int32_t id, const std::u16string& mode);

// The item's row and its movements, then its picture in the container and
// both disk files; the rating stays.
void CompDelete(TMainWindowServices& w, int32_t id, const std::u16string& picturePath);

// The picture flag of an item cleared (a picture the container lacks).
void CompClearPictureFlag(int32_t id);

}  // namespace dovra
