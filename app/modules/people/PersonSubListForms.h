// The person's sub-lists in their small forms: the editors the person forms
// open (children, social accounts, e-mail or web addresses; one of each
// for the new and one for the modify form) and the read-only views the
// person view and the delete form open. Each holds five slots; the editors
// save pending rows only (PeopleSubLists), the person's save gives them to
// the person.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "app/modules/books/BookDialog.h"
#include "app/modules/calendar/PlanDialog.h"
#include "app/modules/people/PeopleSubLists.h"
#include "platform/pack/MetroForm.h"

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

enum class TSubListKind { Children, Social, Addresses };

// The form's list by its number (1261 ... 1289).
TSubListKind SubListKindOf(int32_t number);
// The widths of the sub-list forms: the children's and social accounts'
// three columns, the addresses' one.
inline constexpr int32_t kSubListWide = 620;
inline constexpr int32_t kSubListNarrow = 475;

// What the editors and views share: the frame, the info line's key and the
// title's parts.
class TSubListFrame : public pack::TMetroForm {
 public:
  TSubListFrame(platform::TComponent* owner, std::u16string_view name, int32_t number);

  pack::TSmoothPanel* AdvSmoothPanel3 = nullptr;
  vcl::TLabel* lb_hvco_progname = nullptr;
  vcl::TLabel* lb_hvco_info = nullptr;
  vcl::TImage* imt_show = nullptr;
  vcl::TPanel* Panel3 = nullptr;
  vcl::TPanel* pn_004 = nullptr;
  vcl::TPanel* pn_peop_key = nullptr;  // pn_peop_child, pn_peop_social or pn_peop_wema
  vcl::TLabel *lb_chname = nullptr, *lb_chbdate = nullptr, *lb_netw = nullptr, *lb_webs = nullptr, *lb_user = nullptr,
              *lb_wemaname = nullptr;
  pack::TMetroTile* bt_question = nullptr;
  pack::TMetroTile* bt_close = nullptr;

  // The e-mail (0) or web (1) rows of the address forms; set by the opener.
  int32_t vgi_wema_mode = 0;
  int32_t FormNumber() const { return FNumber; }
  TSubListKind Kind() const { return FKind; }

  void bt_questionClick(platform::TObject* sender);
  void FormKeyDown(platform::TObject* sender, uint16_t& key, vcl::TShiftState shift);

 protected:
  TMainWindowServices* W() { return MainWindowServices(); }
  // The info line's text of the tag (the address forms' web texts 10 on).
  std::u16string KeyText(int32_t tag);
  // The show's common part: texts, styling, the title of the opener's
  // caption and the command's.
  void ShowFrame(const std::u16string& command);
  // The person of the contacts list's current row (0: none).
  int32_t CurrentPerson();
  // The "[M100020]" note of an address that cannot be opened.
  void NoAddress();
  // Opens a web address the browser or the desktop; false for none.
  bool OpenWeb(const std::u16string& site, bool& inBrowser);
  std::u16string Trimmed(const std::u16string& text);
  platform::TRect SlotBounds(int32_t column, int32_t slot, int32_t span, int32_t less = 0) const;

  int32_t FNumber = 0;
  TSubListKind FKind = TSubListKind::Children;
  TBookDialog FDialog{};
};

class TSubListEditor : public TSubListFrame {
 public:
  // modify: the modify form's copy (its second tile reloads).
  TSubListEditor(platform::TComponent* owner, std::u16string_view name, int32_t number, bool modify);

  std::array<vcl::TEdit*, kSubListSlots> ed_child{}, ed_netw{}, ed_webs{}, ed_user{}, ed_wema{};
  std::array<std::unique_ptr<TPlanDateEditor>, kSubListSlots> dt{};
  std::array<pack::TMetroTile*, kSubListSlots> bt_webs{};
  pack::TMetroTile *bt_save = nullptr, *bt_clear = nullptr;
  bool Changed() const { return FChanged; }

  void FormShow(platform::TObject* sender);
  void LoadMasterData();
  void EditChange(platform::TObject* sender);
  void bt_savexClick(platform::TObject* sender);
  void bt_clearxClick(platform::TObject* sender);
  void bt_closexClick(platform::TObject* sender);
  void bt_webs_click(int32_t slot);
  void FormCloseQuery(platform::TObject* sender, bool& canClose);

 private:
  void Opening();
  void EmptySlots();
  void FocusFirst();
  const char16_t* Letter() const { return AddressType(vgi_wema_mode); }

  bool FModify = false;
  bool FChanged = false;
  bool FLoading = false;
};

class TSubListView : public TSubListFrame {
 public:
  // ofView: opened from the person view (fm1269, fm1279, fm1289), else
  // from the delete form.
  TSubListView(platform::TComponent* owner, std::u16string_view name, int32_t number, bool ofView);

  std::array<vcl::TLabel*, kSubListSlots> pn_child{}, pn_birthdate{}, pn_netw{}, pn_webs{}, pn_user{}, pn_wema{};
  std::array<pack::TMetroTile*, kSubListSlots> bt_webs{}, bt_peop_wema{};

  void FormShow(platform::TObject* sender);
  void LoadMasterData();
  void bt_closexClick(platform::TObject* sender);
  void bt_webs_click(int32_t slot);
  void bt_peop_wema_click(int32_t slot);

 private:
  bool FOfView = false;
  TAddressSlots FAddresses{};
  TSocialSlots FSocial{};
};

}  // namespace dovra
