// What the view form fm1190 and the delete form fm1150 show alike: one
// book, disc or film read-only in its 21 value panels (texts with every
// "&" doubled), its cover, rating face and e-book mark, laid out by mode;
// a cover the record claims and the container lacks is put right in the
// table and told.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/modules/books/BookDialog.h"
#include "app/modules/books/BookEntrySave.h"
#include "platform/pack/MetroForm.h"

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

class TBookRecordForm : public pack::TMetroForm {
 public:
  TBookRecordForm(platform::TComponent* owner, std::u16string_view name, int32_t number);

  pack::TSmoothPanel* AdvSmoothPanel3 = nullptr;
  vcl::TLabel* lb_hvco_progname = nullptr;
  vcl::TLabel* lb_hvco_info = nullptr;
  vcl::TImage* imt_show = nullptr;
  vcl::TImage* im_ebook_top = nullptr;
  vcl::TImage* im_like = nullptr;
  vcl::TImage* im_image = nullptr;
  vcl::TPanel* Panel3 = nullptr;
  vcl::TPanel* pn_004 = nullptr;
  // The value panels.
  vcl::TLabel *pn_title = nullptr, *pn_reference = nullptr, *pn_author = nullptr, *pn_country = nullptr,
              *pn_publisher = nullptr, *pn_whereis = nullptr, *pn_publishyear = nullptr, *pn_bookform = nullptr,
              *pn_content = nullptr, *pn_isbn = nullptr, *pn_issn = nullptr, *pn_series = nullptr,
              *pn_serienumber = nullptr, *pn_language = nullptr, *pn_pages = nullptr, *pn_owner = nullptr,
              *pn_registered = nullptr, *pn_info = nullptr, *pn_discfile = nullptr, *pn_lendyesno = nullptr,
              *pn_readyesno = nullptr, *pn_electronic = nullptr;
  vcl::TLabel *lb_isbn = nullptr, *lb_title = nullptr, *lb_author = nullptr, *lb_bookform = nullptr,
              *lb_whereis = nullptr, *lb_content = nullptr, *lb_series = nullptr, *lb_pages = nullptr,
              *lb_read = nullptr, *lb_serienum = nullptr, *lb_image = nullptr, *lb_publisher = nullptr,
              *lb_issn = nullptr, *lb_discfile = nullptr, *lb_electronic = nullptr, *lb_lendyesno = nullptr;
  pack::TMetroTile* bt_question = nullptr;
  pack::TMetroTile* bt_close = nullptr;
  vcl::TPanel* pn_book_rec = nullptr;  // pn_book_recview or pn_book_recdel

  // The record shown (nullopt: none), and its cover's path.
  const std::optional<TBookRecord>& Record() const { return FRecord; }
  const std::u16string& CoverPath() const { return FCoverPath; }
  bool HasPicture() const { return FPicture; }
  // The rating's face ("im_emoi_neutral32" ...).
  std::u16string Face;

  void ClearFields();
  void bt_closexClick(platform::TObject* sender);
  void bt_questionClick(platform::TObject* sender);

 protected:
  TMainWindowServices* W() { return MainWindowServices(); }
  std::u16string Mode();
  // The show's common part: texts, styling, layout by mode, header.
  void ShowFrame(const std::u16string& commandName);
  // The current record loaded into the panels; false without one.
  bool LoadRecord();
  // The file the record names, as a path.
  std::u16string FilePath();

  int32_t FNumber = 0;
  TBookDialog FDialog{};
  std::optional<TBookRecord> FRecord;
  std::u16string FCoverPath;
  bool FPicture = false;
  bool FCoverMissing = false;

 private:
  void PlaceByMode();
  void SetHeight(int32_t height);
};

}  // namespace dovra
