// The upgrade form fm9940: a frameless form over the splash with three bars
// (tables, records of the current table, index statements) while the
// user's data are poured into a copy of a newly delivered master database,
// which then takes the user database's place. It also carries the
// databases' encryption step, the start's built-in texts and the taking
// over of the former product's data. Files: hv9940.cpp (the form, texts),
// hv9940_security.cpp, hv9940_upgrade.cpp, hv9940_convert.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

namespace dve {
class TDVEDatabase;
}

namespace dovra {

namespace vcl = platform::vcl;
class TMainWindowServices;
class Tfm9941;

// Why an upgrade did not happen: the message's code (M100092, M100095)
// and its reason.
struct TUpgradeRefusal {
  std::u16string Code;
  std::u16string Reason;
};

class Tfm9940 : public vcl::TForm {
 public:
  // 323 x 65, hidden; links itself with the main window when there is one.
  // The overlay is fm9941, which "Set" shows (not owned; may be nullptr).
  explicit Tfm9940(platform::TComponent* owner, Tfm9941* overlay = nullptr);
  const char* ClassName() const override { return "Tfm9940"; }

  vcl::TPanel* pn_all = nullptr;
  vcl::TPanel* pn_move = nullptr;
  vcl::TPanel* pn_upgrade = nullptr;
  vcl::TLabel* lb01 = nullptr;
  vcl::TLabel* lb02 = nullptr;
  vcl::TLabel* lb03 = nullptr;
  vcl::TProgressBar* pb9940_01 = nullptr;  // tables
  vcl::TProgressBar* pb9940_02 = nullptr;  // records of the current table
  vcl::TProgressBar* pb9940_03 = nullptr;  // index statements
  vcl::TLabel* lb_upgrade_table = nullptr;
  vcl::TLabel* lb_upgrade_record = nullptr;
  vcl::TListBox* lbx_filedir = nullptr;
  vcl::TTimer* tm9940_2 = nullptr;  // repaints while it shows

  // The encryption caption of the user's language (form 9941).
  std::u16string vgs_encrypt_caption;

  // ---- Encryption (hv9940_security.cpp) ----
  // "Get": the parameters on the component when its file is encrypted
  // (the household's key, or the default for a file that key does not
  // open); "Set": a plain file encrypted in place under fm9941's bars, and
  // a file under the default key moved to the household's. -1 always; an
  // engine error is raised with the overlay hidden.
  int32_t Security_GetSetV5(dve::TDVEDatabase& MydbV5, const std::u16string& MyGetSet);

  // ---- Upgrade (hv9940_upgrade.cpp) ----
  // Step A: the master's checks (an engine file the key opens, the
  // program's versions, a build not below the database's) and its texts in
  // the user's language. False with the refusal (M100095).
  bool proc_update_dovra1();
  // Step B: the backup pair, the master copied to a work file beside
  // Dovra.adb, every table poured into it, its indexes, and the work file
  // renamed over Dovra.adb; DvMaster.adb then goes. False with the refusal
  // (M100092), both files as they were.
  bool proc_update_dovra3();
  // The index list of the open user database applied to it.
  void Proc_Index_Create_Modify();
  const TUpgradeRefusal& Refusal() const { return FRefusal; }

  // ---- Data migrations (hv9940_migrate.cpp) ----
  // At every start: the storage places and the look-ups of borrowers,
  // document types and institutions, each once its table is empty; then
  // the 2014 group (one transaction with its flag) and the 2016 flags.
  void RunMigrations();
  void Proc_Update_Dovra_2009();
  void Proc_Update_Dovra_2010SP1();
  void DocsPass_Check();
  void PostWine_2014_Update();
  void Todo_2014_Update_Plan();
  void Plan_2014_Update_Whoami();
  void Plan_2014_Update_Alerts();

  // ---- Built-in texts (hv9940.cpp) ----
  std::u16string SearchTexts(const std::u16string& vps_lang, const std::u16string& vps_type, int32_t vpi_leng);

  // ---- Before any database: the screen warning, the former data (hv9940_convert.cpp) ----
  // The language ("F.") of the newest start-data file old enough in the
  // folder's "background", of this program or of the former one; nothing
  // is deleted.
  std::u16string ReadDovraStrtFile(const std::u16string& vps_dir);
  std::u16string ReadHvcoStrtFile(const std::u16string& vps_dir);
  // The warning that no monitor is large enough, in the last run's
  // language; the splash is hidden, then closed.
  void Screen_Dovra_Size_Not_Ok(const std::u16string& vps_dir);
  // The question whether to take the former data over; true on yes, which
  // sets vgb_converted.
  bool AskIfCopyFromBrevane(const std::u16string& vps_dir);
  // Appends the names of the folder's files (with InDir, of its
  // sub-folders' too) to lbx_filedir.
  void MyFileDirSearch(const std::u16string& PathName, const std::u16string& FileName, bool InDir);
  // On a start without a user database, when the former product's is there
  // and the user agrees: it becomes Dovra.adb and the former folders are
  // copied in under this program's names. False when the database could
  // not be copied (M100096 shown, nothing made): the start stops.
  bool Convert_From_Brevane_To_Dovra2012();

 private:
  void FormShow(platform::TObject* sender);
  void Refuse(const std::u16string& code, const std::u16string& reason);
  // The master's text (form, code) in the language, else English, else
  // the design text.
  std::u16string MasterText(const std::u16string& form, const std::u16string& code, const std::u16string& lang,
                            const std::u16string& design);
  void PourTables();

  Tfm9941* FOverlay;
  TUpgradeRefusal FRefusal;
  std::u16string FLanguage;  // the user database's
};

// The work file an upgrade builds beside the user database.
inline constexpr char16_t kUpgradeWorkFile[] = u"Dovra.adb.upgrade";

}  // namespace dovra
