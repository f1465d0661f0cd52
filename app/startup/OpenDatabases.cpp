/*
 * Brings the data folder from whatever state it is in to an open user database and picture
 * container. proc_Global_Open_Dovra_DB runs the steps in a fixed order: lock the folder, recover
 * interrupted work, make or upgrade the database from a master, open it, then settle the stored
 * folders and pictures. Its helpers refuse by throwing TOpenStop, which is turned into one message
 * and a false result in a single place. PlaceShippedMaster supplies the master that the opening
 * uses up, and Dovra_Version_Check reads the versions from the open database. The folder lock is
 * held until ReleaseDataFolder.
 */
#include "app/startup/OpenDatabases.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "app/maintenance/MaintenanceFiles.h"
#include "app/startup/DamagedDatabase.h"
#include "app/startup/DatabaseSettings.h"
#include "app/startup/StartFiles.h"
#include "app/startup/StartMessages.h"
#include "app/startup/hv9940.h"
#include "app/system/ComponentOps.h"
#include "app/system/MainWindowServices.h"
#include "app/system/Pictures.h"
#include "app/system/hv9000.h"
#include "container/ContainerFileSystem.h"
#include "data/Product.h"
#include "engine/foundation/DVEExcept.h"
#include "platform/os/FileSystem.h"
#include "platform/os/Files.h"
#include "platform/os/Folders.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"

namespace dovra {

namespace fs = std::filesystem;
using platform::Utf16ToUtf8;
using platform::Utf8ToUtf16;

namespace {

// Descriptor of the locked file, or -1 while no lock is held. It stays open on purpose: the lock
// lasts only as long as the descriptor.
int gLockFd = -1;

// A refusal that stops the start: its message, or a damaged user database
// with the engine's message.
struct TOpenStop {
  std::u16string Message;
  // Chooses how the stop is told: when true, TellDamagedDatabase gets EngineMessage and Message is
  // not shown.
  bool Damaged = false;
  std::u16string EngineMessage = {};
};

void Warn(TMainWindowServices& w, const std::u16string& message) {
  w.Hvco_Click(message, platform::vcl::mtWarning, platform::vcl::mbOK, 99998);
}

// create_directories also returns false for a folder that exists already, so the answer comes from
// is_directory instead. The error code overloads keep a failure from throwing.
bool MakeFolder(const std::u16string& folder) {
  std::error_code ec;
  fs::create_directories(Utf16ToUtf8(folder), ec);
  return fs::is_directory(Utf16ToUtf8(folder), ec);
}

bool TakeDataFolder(const std::u16string& dataDir) {
  // A second call in the same process must stop here: flock belongs to the opened file, so a fresh
  // descriptor would be refused by the program's own lock.
  if (gLockFd >= 0) return true;
  const std::string lock = Utf16ToUtf8(dataDir + u"dovra.lock");
  // O_CLOEXEC keeps a started child program from inheriting the lock and holding it after this one
  // ends; O_NOFOLLOW refuses a symbolic link in the file's place.
  const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  // LOCK_NB makes a folder in use by another process fail at once instead of waiting for it.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  gLockFd = fd;
  return true;
}

// Opens the user database exclusively under its key; M100091 when it
// cannot be.
void OpenUserDatabase(TMainWindowServices& w, Tfm9940& fm9940, const std::u16string& path) {
  dve::TDVEDatabase& db = *dm9000->DovraDataBase;
  try {
    // Closed first, so that Exclusive and the key are set on a closed database whatever state the
    // last step left it in.
    db.Close();
    db.SetExclusive(true);
    fm9940.Security_GetSetV5(db, u"Get");
    if (db.IsDatabaseEncrypted() && !db.IsCryptoParamsValid())
      throw TOpenStop{StartMessage(u"M100091", {path, kReasonKeyDoesNotOpen}, w.vgs_progname)};
    db.Open();
  } catch (const TOpenStop&) {
    // TOpenStop is not a std::exception, so the refusal above passes through here with its own
    // message and skips the damage test below.
    db.SetExclusive(false);
    throw;
  } catch (const std::exception& e) {
    db.Close();
    db.SetExclusive(false);
    // The key passes the header's check: the file is damaged, whatever the
    // open said (a file cut short fails as if under another key).
    const bool damaged = KeyOpensDatabaseHeader(platform::Utf16ToUtf8(path));
    throw TOpenStop{StartMessage(u"M100091", {path, ErrorReason(e)}, w.vgs_progname), damaged, ErrorReason(e)};
  }
}

// Needs the user database open. The table is closed again, and a table without rows gives an empty
// language.
std::u16string ReadLanguage() {
  dve::TDVETable& t = *dm9000->tbhv_syst_master;
  t.Open();
  t.First();
  const std::u16string lang = t.IsEmpty() ? u"" : t.FieldByName(u"hv_syst_master_lang_code")->AsString();
  t.Close();
  return lang;
}

// The master was applied before a stop that came after the rename: it is
// the copy the upgrade kept, and the database carries its versions.
bool MasterAlreadyApplied(TMainWindowServices& w, Tfm9940& fm9940, const std::string& master, const std::string& done,
                          const std::u16string& userPath) {
  // The byte comparison comes first because it settles the usual case of a new master without
  // opening the database.
  if (!SameFileBytes(master, done)) return false;
  dve::TDVEDatabase& db = *dm9000->DovraDataBase;
  OpenUserDatabase(w, fm9940, userPath);
  dve::TDVETable& t = *dm9000->tbhv_syst_master;
  t.Open();
  t.First();
  const bool current = !t.IsEmpty() && t.FieldByName(u"hv_syst_master_version")->AsString() == ProductBuild() &&
                       t.FieldByName(u"hv_syst_master_minimum_version")->AsString() == ProductRelease();
  t.Close();
  // Left closed and not exclusive, so the upgrade or the next open starts from the same state as
  // if this check had not run.
  db.Close();
  db.SetExclusive(false);
  return current;
}

// The four stored folders: each initialised once, kept when it lies on a
// drive, is not the program's own folder and can be made; else the default
// takes its place (stored when the folder was not usable).
void RepairStoredFolders(TMainWindowServices& w) {
  dve::TDVETable& t = *dm9000->tbhv_syst_directory;
  t.Open();
  t.First();
  if (t.IsEmpty()) {
    t.Close();
    return;
  }
  // Folders are compared in lower case, so a stored path that differs only in case still counts as
  // the program's own folder.
  const std::u16string programFolder = platform::LowerCaseWide(w.vgs_exedir);
  struct Kind {
    const char16_t* field;
    std::u16string* global;
    std::u16string fallback;
    std::u16string forbidden;
  };
  const std::u16string backupDefault = w.vgs_dir_backup;
  // A backup folder that cannot be used falls back to the one the opening has just settled, the
  // other three to the documents folder.
  Kind kinds[] = {
      {u"hv_syst_directory_backup", &w.vgs_dir_backup, backupDefault, programFolder + u"backup"},
      {u"hv_syst_directory_import", &w.vgs_dir_import, w.vgs_mydocsdir, programFolder + u"inout"},
      {u"hv_syst_directory_export", &w.vgs_dir_export, w.vgs_mydocsdir, programFolder + u"inout"},
      {u"hv_syst_directory_report", &w.vgs_dir_report, w.vgs_mydocsdir, programFolder + u"inout"},
  };
  for (Kind& k : kinds) {
    const std::u16string field = k.field;
    platform::TField* folder = t.FieldByName(field);
    platform::TField* initialised = t.FieldByName(field + u"_mod");
    // The "_mod" field, such as hv_syst_directory_backup_mod, records that the folder was set
    // once. Until then the value already in the global is stored, and from then on the stored
    // value replaces the global.
    if (!initialised->AsBoolean()) {
      t.Edit();
      initialised->SetAsBoolean(true);
      folder->SetAsString(*k.global);
      t.Post();
    }
    *k.global = folder->AsString();
    if (w.CheckDriveDir(*k.global) && platform::LowerCaseWide(*k.global) != k.forbidden) {
      // Here the fallback serves this run only. The stored path stays, so a later start tries the
      // same folder again.
      if (!MakeFolder(*k.global)) *k.global = k.fallback;
    } else {
      *k.global = k.fallback;
      t.Edit();
      folder->SetAsString(k.fallback);
      initialised->SetAsBoolean(true);
      t.Post();
    }
  }
  t.Close();
}

// The picture container: opened when there, else made with the loose
// pictures moved in. A failure shows M100093 and the start goes on.
void OpenPictureContainer(TMainWindowServices& w) {
  w.vgo_cfs.reset();
  w.vgb_cfs_open = false;
  const std::string file = Utf16ToUtf8(w.vgs_cfsfile);
  const std::string password = platform::WideToAnsi(w.vgs_cfspassword);
  if (w.my_widefile_exist(w.vgs_cfsfile)) {
    try {
      w.vgo_cfs =
          std::make_unique<cfs::TContainerFileSystem>(file, platform::fmOpenReadWrite, password, "", "", cfs::cfsNone);
      w.vgb_cfs_open = true;
    } catch (const std::exception& e) {
      w.vgo_cfs.reset();
      Warn(w, StartMessage(u"M100093", {w.vgs_cfsfile, ErrorReason(e)}, w.vgs_progname));
    }
    return;
  }
  platform::TComponent* bar = w.NamedOn(u"fm0000", u"pg_cfs");
  const bool splash = w.LinkedVisible<TSplashLink>();
  try {
    // The temporary object creates the empty file and is destroyed at the end of the statement, so
    // the file is closed before the next line opens it for reading and writing.
    cfs::TContainerFileSystem(file, platform::fmCreate, password, "", "", cfs::cfsNone);
    w.vgo_cfs =
        std::make_unique<cfs::TContainerFileSystem>(file, platform::fmOpenReadWrite, password, "", "", cfs::cfsNone);
    w.vgb_cfs_open = true;
    if (splash && bar) {
      SetBarMinimum(*bar, 0);
      SetBarMaximum(*bar, 100);
      SetBarPosition(*bar, 0);
      ops::SetVisible(bar, true);
      // The callback keeps a plain pointer to the bar and is removed after the import, so later
      // container work does not move the splash's bar.
      w.vgo_cfs->OnProgress = [bar](void*, double percent, bool&) {
        SetBarPosition(*bar, std::nearbyint(percent));
        ops::Repaint(bar);
      };
    }
    const std::u16string images = w.vgs_dir_images + u"/";
    Delete_Files(images, u"all", u"org");
    // The loose pictures are deleted only after the import has returned, and only when it took in
    // at least one.
    if (w.vgo_cfs->ImportFiles(Utf16ToUtf8(images) + "*.jpg", "", 511, false, cfs::omAlways, false) > 0)
      DeleteImportedPictures(*w.vgo_cfs, images);
    w.vgo_cfs->OnProgress = nullptr;
  } catch (const std::exception& e) {
    w.vgo_cfs.reset();
    w.vgb_cfs_open = false;
    // The unfinished container is removed so that the next start finds no file and comes back to
    // this branch, instead of trying to open a partial one.
    platform::ActiveFileSystem().Delete(file);
    Warn(w, StartMessage(u"M100093", {w.vgs_cfsfile, ErrorReason(e)}, w.vgs_progname));
  }
  if (splash && bar) ops::SetVisible(bar, false);
}

}  // namespace

// Closing the descriptor drops the lock, while the lock file itself stays in the folder. The -1
// lets TakeDataFolder lock again and makes a repeated release harmless.
void ReleaseDataFolder() {
  if (gLockFd >= 0) ::close(gLockFd);
  gLockFd = -1;
}

bool PlaceShippedMaster(TMainWindowServices& w, const fs::path& programFile) {
  const std::string shipped = ShippedMasterPath(programFile).string();
  const std::u16string masters = w.vgs_datadir + u"master";
  const std::string done = Utf16ToUtf8(masters + u"/DvMasterDone.adb");
  // The shipped master equals the copy kept after the last one was applied, so there is nothing to
  // place and that counts as success.
  if (SameFileBytes(shipped, done)) return true;
  if (!platform::FileExists(shipped)) return false;
  return CopyFileWhole(shipped, Utf16ToUtf8(w.vgs_datadir + u"DvMaster.adb"));
}

bool proc_Global_Open_Dovra_DB(TMainWindowServices& w, Tfm9940& fm9940) {
  Tdm9000& dm = *dm9000;
  // 1. The paths.
  std::u16string exe = Utf8ToUtf16(platform::OwnFolder());
  if (!exe.ends_with(u'/')) exe += u'/';
  w.vgs_exedir = exe;
  w.vgs_dbdir = w.vgs_datadir;
  const std::u16string data = w.vgs_datadir;
  const std::u16string userPath = data + u"Dovra.adb", masterPath = data + u"DvMaster.adb";
  const std::string user = Utf16ToUtf8(userPath), master = Utf16ToUtf8(masterPath);
  w.vgs_dir_export = w.vgs_mydocsdir;
  w.vgs_dir_backup = data + u"backup";
  w.vgs_dir_images = data + u"images";
  w.vgs_dir_repfr3 = data + u"repfr3";
  w.vgs_cfsfile = w.vgs_dir_images + u"/Dovra_img.cfs";
  w.vgs_cfspassword = ContainerPasswordSetting();
  w.vgb_upgraded = false;
  try {
    // The lock comes before every step that writes, so two running programs cannot recover,
    // upgrade or create files in the same folder.
    if (!TakeDataFolder(data)) throw TOpenStop{StartMessage(u"M100097", {}, w.vgs_progname)};
    TDatabaseKeySetting::Read();  // a bad setting stops here, before anything changes
    // A work copy left by an upgrade that did not end goes.
    DeleteDatabaseFile(Utf16ToUtf8(data + kUpgradeWorkFile));

    // 3. The folders.
    if (!MakeFolder(w.vgs_dir_repfr3)) w.vgs_dir_repfr3 = data;
    // Without a documents folder the export path moves to the data folder; import and report copy
    // it on the next line, so the three start out equal.
    if (!MakeFolder(w.vgs_mydocsdir)) w.vgs_dir_export = data;
    w.vgs_dir_import = w.vgs_dir_report = w.vgs_dir_export;
    if (!MakeFolder(w.vgs_dir_backup)) w.vgs_dir_backup = data;
    if (!MakeFolder(w.vgs_dir_images)) w.vgs_dir_images = data;
    const std::u16string masters = MakeFolder(data + u"master") ? data + u"master/" : data;
    // Set again because the images folder may just have fallen back to the data folder.
    w.vgs_cfsfile = w.vgs_dir_images + u"/Dovra_img.cfs";
    const std::string done = Utf16ToUtf8(masters + u"DvMasterDone.adb");
    // A restore killed between its renames is finished; what a killed
    // backup or restore staged beside the live files goes.
    RecoverMaintenanceFiles(
        {.Database = user, .Container = Utf16ToUtf8(w.vgs_cfsfile), .PutKey = {}, .ContainerPassword = {}},
        Utf16ToUtf8(w.vgs_dir_backup));

    // 4. The first run: the user database made from the master.
    if (!w.my_widefile_exist(userPath)) {
      if (!w.my_widefile_exist(masterPath)) throw TOpenStop{StartMessage(u"M100090", {userPath}, w.vgs_progname)};
      std::u16string error;
      // The new database is built under the work name and renamed only when it is keyed, so
      // Dovra.adb never appears half made. A stop before the rename leaves a work file, which the
      // next start deletes.
      if (!CopyFileWhole(master, Utf16ToUtf8(data + kUpgradeWorkFile), &error))
        throw TOpenStop{StartMessage(u"M100091", {userPath, error}, w.vgs_progname)};
      dve::TDVEDatabase& db = *dm.DovraDataBase;
      db.SetDatabaseFileName(data + kUpgradeWorkFile);
      fm9940.Security_GetSetV5(db, u"Set");  // a household's own key
      // The master's copy is kept before the rename. If the program stops after the rename but
      // before the master is deleted, the next start can compare the two files and see that this
      // master was applied.
      if (!CopyFileWhole(master, done, &error) || !RenameWhole(Utf16ToUtf8(data + kUpgradeWorkFile), user)) {
        DeleteDatabaseFile(Utf16ToUtf8(data + kUpgradeWorkFile));
        throw TOpenStop{StartMessage(u"M100091", {userPath, error}, w.vgs_progname)};
      }
      platform::ActiveFileSystem().Delete(master);
      w.vgb_first_run = true;
    }

    // 6. Only an engine file.
    dm.DovraDataBase->SetDatabaseFileName(userPath);
    dm.DovraMasterDataBase->SetDatabaseFileName(masterPath);
    // Asked before any open, so a foreign file gets its own reason instead of a key or engine
    // error.
    if (!dm.DovraDataBase->IsVivadozudDatabaseFile())
      throw TOpenStop{StartMessage(u"M100091", {userPath, kReasonNotADatabase}, w.vgs_progname)};

    // 7. A new master: the upgrade, unless this master was applied already.
    if (w.my_widefile_exist(masterPath) && MasterAlreadyApplied(w, fm9940, master, done, userPath))
      platform::ActiveFileSystem().Delete(master);
    // Looked up again because the line above may have deleted the master; only one that still
    // needs applying leads to the upgrade.
    if (w.my_widefile_exist(masterPath)) {
      if (!fm9940.proc_update_dovra1())
        throw TOpenStop{StartMessage(fm9940.Refusal().Code, {masterPath, fm9940.Refusal().Reason}, w.vgs_progname)};
      w.vgb_upgraded = true;
      w.SetDovraMetroFormPos(&fm9940);
      fm9940.SetColor(w.vgc_frame);
      // Show does not wait, and processing the messages lets the form appear before
      // proc_update_dovra3 starts its work.
      fm9940.Show();
      ops::ProcessMessages();
      if (!fm9940.proc_update_dovra3())
        throw TOpenStop{StartMessage(fm9940.Refusal().Code, {fm9940.Refusal().Reason}, w.vgs_progname)};
      SetSplashText(w, u"Data processing ...");
    } else {
      // 8. The language of the database.
      OpenUserDatabase(w, fm9940, userPath);
      w.vgs_db_lang = ReadLanguage();
      // Both branches meet at the final open below, which sets Exclusive and the key afresh.
      dm.DovraDataBase->Close();
    }

    // 9. Open for the run.
    OpenUserDatabase(w, fm9940, userPath);
  } catch (const TOpenStop& stop) {
    if (stop.Damaged) {
      TellDamagedDatabase(w, userPath, stop.EngineMessage);
    } else {
      Warn(w, stop.Message);
    }
    return false;
  } catch (const EDatabaseKeySetting& e) {
    Warn(w, StartMessage(u"M100091", {userPath, e.Message()}, w.vgs_progname));
    return false;
  }

  // 10. The stored folders; 11. the pictures.
  try {
    RepairStoredFolders(w);
  } catch (const std::exception& e) {
    // A write of the open database that fails stops the start: the engine
    // has put the file back.
    const std::u16string reason = ErrorReason(e);
    try {
      dm.DovraDataBase->Close();
    } catch (const std::exception&) {
      // Closed as far as it goes; the start stops with the first error.
    }
    dm.DovraDataBase->SetExclusive(false);
    // Damage is reported only when the error is of that kind and the key still opens the header;
    // any other failure gets the general message with its reason.
    if (IsDamageError(e) && KeyOpensDatabaseHeader(platform::Utf16ToUtf8(userPath))) {
      TellDamagedDatabase(w, userPath, reason);
    } else {
      Warn(w, StartMessage(u"M100091", {userPath, reason}, w.vgs_progname));
    }
    return false;
  }
  OpenPictureContainer(w);
  return true;
}

bool Dovra_Version_Check(TMainWindowServices& w, const std::u16string& vps_type) {
  // Build used by the previous call, kept for the whole run. A "restore" check compares with it,
  // so a restored file is measured against the same build as the check before it.
  static std::u16string lastBuild;
  std::u16string release = w.vgs_release.empty() ? ProductRelease() : w.vgs_release;
  std::u16string build = vps_type == u"restore" && !lastBuild.empty() ? lastBuild : ProductBuild();
  // At the start the splash's labels replace both values chosen above, so the check uses the
  // versions shown there.
  if (vps_type == u"start" && w.FindForm(u"fm0000")) {
    release = ops::Caption(w.NamedOn(u"fm0000", u"pn_hv_0000_release"));
    build = ops::Caption(w.NamedOn(u"fm0000", u"pn_hv_0000_build"));
  }
  lastBuild = build;
  w.SetCaption(w.vgs_progname);
  dve::TDVETable& t = *dm9000->tbhv_syst_master;
  if (!t.Active()) t.Open();
  t.First();
  const std::u16string dbBuild = t.IsEmpty() ? u"" : t.FieldByName(u"hv_syst_master_version")->AsString();
  const std::u16string dbRelease = t.IsEmpty() ? u"" : t.FieldByName(u"hv_syst_master_minimum_version")->AsString();
  // Both strings must be equal, so a database newer than the program fails just as an older one
  // does. A table without rows reads as two empty versions.
  if (dbBuild == build && dbRelease == release) return true;
  if (platform::vcl::TForm* splash = w.FindForm(u"fm0000"); splash && splash->Visible()) splash->Hide();
  Warn(w, StartMessage(u"M100099", {dbRelease + u" - " + dbBuild, release + u" - " + build}, w.vgs_progname));
  return false;
}

}  // namespace dovra
