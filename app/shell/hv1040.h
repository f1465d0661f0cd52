// The rating dialog fm1040: one to five stars and a note for the selected
// record of the module whose panel shows (a medicine by its description,
// a book, music or film, a collection item), one row of hv_syst_like per
// record; the module's rating tile shows the mark after a save.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/pack/MetroForm.h"
#include "platform/pack/MetroTile.h"
#include "platform/pack/PictureView.h"
#include "platform/pack/SmoothPanel.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

// The rating tile's caption for a mark: the digit over the word.
std::u16string RatingTileCaption(int32_t stars, const std::u16string& word);
// The store's face of a mark (1 sad ... 5 smile), 128 or 32 pixels.
std::u16string RatingFace(int32_t stars, bool small);
// The stars of a record of the module (its hv_syst_like_link), 0 without a
// rating row.
int32_t RecordStars(const std::u16string& link, int32_t id);

class Tfm1040 : public pack::TMetroForm {
 public:
  // Hidden, the dialog table's width.
  explicit Tfm1040(platform::TComponent* owner);
  const char* ClassName() const override { return "Tfm1040"; }

  pack::TSmoothPanel* AdvSmoothPanel3 = nullptr;
  vcl::TLabel* lb_hvco_progname = nullptr;
  vcl::TLabel* lb_hvco_info = nullptr;
  pack::TSmoothPanel* asp_001 = nullptr;
  pack::TSmoothPanel* asp_002 = nullptr;
  pack::TSmoothPanel* asp_003 = nullptr;
  vcl::TPanel* pn_004 = nullptr;
  vcl::TPanel* Panel7 = nullptr;  // behind the facts
  vcl::TPanel* Panel2 = nullptr;  // behind the stars
  vcl::TPanel* Panel4 = nullptr;  // the body under the header
  vcl::TPanel* Panel6 = nullptr;  // behind the note
  vcl::TLabel* lb_desc = nullptr;
  vcl::TPanel* pn_desc = nullptr;
  vcl::TLabel* lb_desc2 = nullptr;
  vcl::TPanel* pn_desc2 = nullptr;
  vcl::TGroupBox* GroupBox1 = nullptr;
  vcl::TRadioButton* RadioButton[5] = {};
  pack::TPictureView* im_like = nullptr;
  vcl::TLabel* lb_info = nullptr;
  vcl::TEdit* ed_info = nullptr;
  pack::TMetroTile* bt_save = nullptr;
  pack::TMetroTile* bt_clear = nullptr;
  pack::TMetroTile* bt_close = nullptr;
  pack::TMetroTile* bt_question = nullptr;
  vcl::TButton* bt_closex = nullptr;
  // Hidden texts and state.
  vcl::TLabel* lb_like = nullptr;
  vcl::TLabel* lb_likemedc = nullptr;
  vcl::TLabel* lb_stars = nullptr;
  vcl::TLabel* lb_stars1 = nullptr;
  vcl::TLabel* lb_stars2 = nullptr;
  vcl::TLabel* lb_top = nullptr;        // the header line's start
  vcl::TLabel* lb_likeid = nullptr;     // the rated id, as text
  vcl::TLabel* lb_likefound = nullptr;  // "T" rated, "F" not yet, "" no record

  std::u16string vgs_rating_header;
  bool vgb_rating_changed = false;

  void FormShow(platform::TObject* sender);
  void ClearFields();
  void LoadMasterData();
  void RadioButtonClick(int32_t stars);
  void ed_infoChange(platform::TObject* sender);
  void bt_saveClick(platform::TObject* sender);
  void bt_clearClick(platform::TObject* sender);
  void AdvMetroFormCloseQuery(platform::TObject* sender, bool& canClose);
  void FormKeyDown(platform::TObject* sender, uint16_t& key, vcl::TShiftState shift);
  // The mark checked, 1 to 5 (3 while none is).
  int32_t Stars() const;

 private:
  struct TRated {
    std::u16string Link, ListQuery, HelpNumber, Tile, RecordForm, Cloud;
  };
  // The module by the visible panel: medication, books, collections.
  std::optional<TRated> RatedModule();
  bool FLoading = false;
};

}  // namespace dovra
