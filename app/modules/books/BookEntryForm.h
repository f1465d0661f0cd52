// What the new-record form fm1110 and the modify form fm1120 of a book,
// disc or film are alike: the fields and their look-up lists, the layout
// by mode and by the e-book choice, a record or a copy loaded, the ISBN
// field's check and the on-line look-up, the cover, the media or e-book
// file with its playing time, the changed flag and the close query, and
// the save. The two forms differ in their number, texts and a few tiles.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "app/modules/books/BookDialog.h"
#include "app/modules/books/BookEntrySave.h"
#include "app/modules/books/BookIsbn.h"
#include "platform/pack/MetroForm.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Dialogs.h"

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

class TBookEntryForm : public pack::TMetroForm {
 public:
  // modify: the modify form (fm1120), else the new-record form (fm1110).
  TBookEntryForm(platform::TComponent* owner, std::u16string_view name, bool modify);

  // The header and body.
  pack::TSmoothPanel* AdvSmoothPanel3 = nullptr;
  vcl::TLabel* lb_hvco_progname = nullptr;
  vcl::TLabel* lb_hvco_info = nullptr;
  vcl::TLabel* lb_hvco_info2 = nullptr;  // the copy line
  vcl::TImage* imt_show = nullptr;
  vcl::TImage* im_ebook_top = nullptr;
  vcl::TImage* im_like = nullptr;
  vcl::TImage* im_image = nullptr;
  vcl::TPanel* Panel3 = nullptr;
  vcl::TPanel* pn_004 = nullptr;
  // The fields.
  vcl::TEdit* ed_ISBN = nullptr;
  vcl::TEdit* ed_title = nullptr;
  vcl::TComboBox* cx_author = nullptr;
  vcl::TComboBox* cx_coun = nullptr;
  vcl::TComboBox* cx_bookform = nullptr;
  vcl::TComboBox* cx_content = nullptr;
  vcl::TComboBox* cx_whereis = nullptr;
  vcl::TComboBox* cx_publisher = nullptr;
  vcl::TComboBox* cx_owner = nullptr;
  vcl::TComboBox* cx_lang = nullptr;
  vcl::TComboBox* cx_series = nullptr;
  vcl::TComboBox* cx_issn = nullptr;
  vcl::TEdit* ed_serienum = nullptr;
  vcl::TEdit* ed_pubyear = nullptr;
  vcl::TEdit* ed_pages = nullptr;
  vcl::TEdit* ed_info = nullptr;
  vcl::TComboBox* cx_readyesno = nullptr;
  vcl::TComboBox* cx_electronic = nullptr;
  vcl::TLabel* pn_discfile = nullptr;
  vcl::TPanel* pn_discfilex = nullptr;
  vcl::TLabel* pn_reference = nullptr;   // modify form
  vcl::TLabel* pn_registered = nullptr;  // modify form
  vcl::TLabel* pn_lendyesno = nullptr;   // modify form
  // The labels whose texts change by mode.
  vcl::TLabel *lb_isbn = nullptr, *lb_title = nullptr, *lb_author = nullptr, *lb_country = nullptr,
              *lb_bookform = nullptr, *lb_content = nullptr, *lb_whereis = nullptr, *lb_publisher = nullptr,
              *lb_owner = nullptr, *lb_lang = nullptr, *lb_series = nullptr, *lb_issn = nullptr, *lb_serienum = nullptr,
              *lb_pubyear = nullptr, *lb_pages = nullptr, *lb_info = nullptr, *lb_read = nullptr,
              *lb_electronic = nullptr, *lb_discfile = nullptr, *lb_image = nullptr, *lb_reference = nullptr,
              *lb_registered = nullptr, *lb_lendyesno = nullptr;
  // The tiles.
  pack::TMetroTile *bt_save = nullptr, *bt_clear = nullptr, *bt_image = nullptr, *bt_imagedel = nullptr,
                   *bt_question = nullptr, *bt_close = nullptr, *bt_isbn_lookup = nullptr, *bt_google_show = nullptr,
                   *bt_instdetails = nullptr, *bt_empty = nullptr, *bt_calc_leng = nullptr, *bts_book_lend = nullptr,
                   *bt_like = nullptr, *bt_view = nullptr;
  vcl::TProgressBar* pg_isbn = nullptr;
  // The texts' carriers.
  vcl::TPanel* pn_book_rec = nullptr;  // pn_book_recnew or pn_book_recmod
  vcl::TOpenDialog* OpenDialog1 = nullptr;
  vcl::TOpenDialog* OpenPictureDialog1 = nullptr;

  // The lend tile's picture: "im_lend_info" while the record is lent,
  // else "im_lend".
  std::u16string LendPicture;
  // The form's state.
  bool Changed() const { return FChanged; }
  bool HasPicture() const { return FPicture; }
  const std::u16string& GoogleRef() const { return FGoogleRef; }
  int32_t FormNumber() const { return FModify ? 1120 : 1110; }

  void FormShow(platform::TObject* sender);
  void FormActivate(platform::TObject* sender);
  void LoadMasterData();
  void LoadCopyInfo();
  void ed_titleChange(platform::TObject* sender);
  void cx_authorExit(platform::TObject* sender);
  void cx_bookformChange(platform::TObject* sender);
  void cx_electronicChange(platform::TObject* sender);
  void Colour_ISBN_Field();
  void bt_clearxClick(platform::TObject* sender);
  void bt_closexClick(platform::TObject* sender);
  void bt_questionClick(platform::TObject* sender);
  void bt_emptyxClick(platform::TObject* sender);
  void bt_imagexClick(platform::TObject* sender);
  void bt_imagedelxClick(platform::TObject* sender);
  void bt_instdetailsxClick(platform::TObject* sender);
  void calc_leng();
  void bt_isbn_lookupxClick(platform::TObject* sender);
  void bt_google_showxClick(platform::TObject* sender);
  void bts_book_lendxClick(platform::TObject* sender);
  void bt_likeClick(platform::TObject* sender);
  void proc_SaveEntries(platform::TObject* sender);
  void FormKeyDown(platform::TObject* sender, uint16_t& key, vcl::TShiftState shift);
  void FormCloseQuery(platform::TObject* sender, bool& canClose);
  void AdvMetroFormClose(platform::TObject* sender);

 private:
  TMainWindowServices* W();
  std::u16string Mode();
  std::u16string RecText(int32_t tag);
  std::u16string ChangeText();
  void SetInfo(const std::u16string& text);
  void MarkChanged();
  void PlaceByMode();
  void Layout(bool electronic);
  void ModeLabels();
  void FillLists();
  void ClearFields();
  void SetFields(const TBookRecord& r);
  void SetWidth(int32_t width);
  void FocusFirst();
  void StopPlayer();
  TBookEntry Entry();
  std::u16string EbookText();
  std::u16string YesText();
  std::u16string NoText();
  void ShowLent(bool lent);

  bool FModify = false;
  TBookDialog FDialog{};
  bool FChanged = false;
  bool FPicture = false;
  bool FLoading = false;
  std::u16string FGoogleRef = u"NoRef";
  std::array<TIsbnResult, 3> vga_isbn_result{};
  std::u16string FLoadInfo;  // the modify form's information line of the load
  std::optional<TBookRecord> FRecord;
};

// The form of the program's run (made at the start), or nullptr.
TBookEntryForm* BookEntryFormOf(TMainWindowServices& w, std::u16string_view name);

}  // namespace dovra
