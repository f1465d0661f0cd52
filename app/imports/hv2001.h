// The music and film scan fm2001: finds the music files (mode "disc") or
// the film files (mode "film") on the drives or in one folder tree,
// compares them with the records of the mode, hands the files no record
// names to the book import form fm1115 as its rows and reports the run
// with the records whose file is gone. The book forms borrow its media
// player and its minute and second words.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/imports/ScanRows.h"
#include "app/shell/DialogParts.h"
#include "platform/pack/MetroForm.h"
#include "platform/pack/MetroTile.h"
#include "platform/pack/ProgressBars.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/MediaPlayer.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra {

class TMainWindowServices;

class Tfm2001 : public platform::pack::TMetroForm {
 public:
  explicit Tfm2001(platform::TComponent* owner);
  ~Tfm2001() override;
  const char* ClassName() const override { return "Tfm2001"; }

  // ---- Controls ----
  TDialogHeader Header;
  TDialogFrame Body;
  platform::vcl::TImage* imt_show = nullptr;
  platform::vcl::TImage* im_disc_sync = nullptr;
  platform::vcl::TImage* im_film_sync = nullptr;
  platform::vcl::TRadioGroup* rg_select = nullptr;
  platform::vcl::TComboBox* cbx_drive = nullptr;
  platform::vcl::TPanel* pn_diry_sync = nullptr;
  platform::vcl::TPanel* pn_01 = nullptr;
  platform::pack::TMetroTile* bt_diry_sync = nullptr;
  platform::vcl::TButton* bt_diry_syncx = nullptr;
  platform::vcl::TLabel* lb_filetype = nullptr;
  platform::vcl::TComboBox* cbx_types = nullptr;
  platform::vcl::TLabel* lb_user = nullptr;
  platform::vcl::TComboBox* cbx_owner = nullptr;
  platform::vcl::TLabel* lb_act_type = nullptr;
  platform::vcl::TPanel* pn_drive = nullptr;
  platform::vcl::TPanel* pn_filetype = nullptr;
  platform::vcl::TLabel* lb_act_num = nullptr;
  platform::vcl::TPanel* pn_treated_number = nullptr;
  platform::vcl::TLabel* lb_progress = nullptr;
  platform::pack::TMetroProgressBar* pg_step = nullptr;
  platform::pack::TMetroProgressBar* pg_progress = nullptr;
  platform::pack::TMetroTile* bt_sync = nullptr;
  platform::vcl::TButton* bt_syncx = nullptr;
  platform::pack::TMetroTile* bt_cancelload = nullptr;
  platform::vcl::TButton* bt_cancelx = nullptr;
  platform::pack::TMetroTile* bt_close = nullptr;
  platform::vcl::TButton* bt_closex = nullptr;
  platform::pack::TMetroTile* bt_question = nullptr;
  platform::vcl::TListBox* lbx_files = nullptr;
  platform::vcl::TListBox* lbx_files2 = nullptr;
  platform::vcl::TStringGrid* gr_filedetails = nullptr;
  platform::vcl::TMediaPlayer* medplay2001 = nullptr;
  platform::vcl::TLabel* lb_info = nullptr;
  platform::vcl::TLabel* lb_error = nullptr;
  platform::vcl::TLabel* lb_minute = nullptr;
  platform::vcl::TLabel* lb_second = nullptr;
  platform::vcl::TLabel* lb_select = nullptr;
  platform::vcl::TLabel* lb_drives = nullptr;
  platform::vcl::TLabel* lb_diry = nullptr;
  platform::vcl::TLabel* pn_book_sync = nullptr;
  // The tag fields of the file read last (model only).
  platform::vcl::TEdit* TagExistsValue = nullptr;
  platform::vcl::TEdit* TagVersionValue = nullptr;
  platform::vcl::TEdit* TitleEdit = nullptr;
  platform::vcl::TEdit* ArtistEdit = nullptr;
  platform::vcl::TEdit* AlbumEdit = nullptr;
  platform::vcl::TEdit* TrackEdit = nullptr;
  platform::vcl::TEdit* YearEdit = nullptr;
  platform::vcl::TEdit* GenreEdit = nullptr;
  platform::vcl::TEdit* CommentEdit = nullptr;
  platform::vcl::TEdit* ComposerEdit = nullptr;
  platform::vcl::TEdit* DurationText = nullptr;

  // ---- State ----
  // Set while no run goes: the loops end when it is set, and the form can
  // be closed only while it is.
  bool vgb_stop = true;
  // The length words as the rows write them (" min ", " s ").
  std::u16string vgs_minute, vgs_second;
  // The result rows of the last run, which fm1115 reads (row 1 to n, cell
  // 1 to 22, as gr_filedetails shows them).
  TScanRows Rows;
  // Told at each phase of a run (100 to 400) and search step (the phase
  // then 100 again): what watches the run, as the screenshots do.
  std::function<void(int32_t phase)> OnRunStep;

  // ---- Handlers ----
  void FormShow(platform::TObject* sender);
  void AdvMetroFormActivate(platform::TObject* sender);
  void FormKeyDown(platform::TObject* sender, uint16_t& key, platform::vcl::TShiftState shift);
  void FormCloseQuery(platform::TObject* sender, bool& canClose);
  void rg_selectClick(platform::TObject* sender);
  void Add_Drives();
  void Add_Types();
  void Add_Owner();
  void bt_diry_syncxClick(platform::TObject* sender);
  void bt_syncxClick(platform::TObject* sender);
  void bt_cancelxClick(platform::TObject* sender);
  void bt_closexClick(platform::TObject* sender);
  void bt_questionClick(platform::TObject* sender);
  void MyStepBy(int32_t vpi_step);
  void ClearDbRepoSync();
  void ClearAll();
  void MakeReport();

 private:
  TMainWindowServices* W();
  void Reset();
  void ShowRows();
  void HandOver(TMainWindowServices& w);
  void SetRunning(bool running);
  std::u16string Mode();

  bool FFreshShow = false;  // shown, not yet activated
};

// The form while it exists (not owned), else nullptr.
extern Tfm2001* fm2001;

}  // namespace dovra
