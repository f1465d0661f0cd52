/*
 * Finds pictures on disk that the catalogue lacks and feeds them in. A pass walks the folder tree,
 * compares each folder's time with the directory table, lists the new pictures of changed folders
 * and removes folders that are gone; the loader then takes the pictures found. The check column of
 * hv_imag_directory carries the state between steps and passes: 0 settled, 1 found unchanged, 2
 * scanned but not yet loaded, 3 to scan now. CheckNewPictures runs a pass and stores the count
 * without loading, while Synchronise empties the directory table and runs pass, load and clean-up
 * together.
 */
#include "app/modules/pictures/PictureFolders.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ctime>
#include <map>
#include <optional>
#include <set>

#include "app/modules/pictures/PictureCatalogue.h"
#include "app/system/MainWindowServices.h"
#include "app/system/Transactions.h"
#include "app/system/hv9000.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"

namespace dovra {

namespace {

// The walk stops at this number and DirSearch accepts only fewer, so 999 folders, the root
// included, are the most a pass handles.
constexpr size_t kMaxFolders = 1000;
constexpr size_t kPathColumn = 250;

using platform::Utf16ToUtf8;
using platform::Utf8ToUtf16;

std::u16string Two(int value) {
  std::u16string text = platform::IntToStr(value);
  return text.size() < 2 ? u"0" + text : text;
}

// Fourteen digits of local time, year first, so that comparing two stamps as text compares their
// times. Time 0 or a failed conversion gives the zero day of TDateTime, which StampTime turns back
// into 0.
std::u16string StampText(time_t t) {
  struct tm local {};
  if (t == 0 || !::localtime_r(&t, &local)) return u"18991230000000";
  std::u16string year = platform::IntToStr(local.tm_year + 1900);
  while (year.size() < 4) year = u"0" + year;
  return year + Two(local.tm_mon + 1) + Two(local.tm_mday) + Two(local.tm_hour) + Two(local.tm_min) +
         Two(local.tm_sec < 60 ? local.tm_sec : 59);
}

// Reads digits by position without checking them, so it takes only stamps made by StampText or
// StampOf. An impossible date gives 0, an impossible time gives midnight of that date.
platform::TDateTime StampTime(const std::u16string& stamp) {
  auto part = [&](size_t at, size_t length) {
    int value = 0;
    for (size_t i = at; i < at + length && i < stamp.size(); ++i) value = value * 10 + (stamp[i] - u'0');
    return value;
  };
  platform::TDateTime date = 0, time = 0;
  if (!platform::TryEncodeDate(part(0, 4), part(4, 2), part(6, 2), date)) return 0;
  if (!platform::TryEncodeTime(part(8, 2), part(10, 2), part(12, 2), 0, time)) return date;
  return date + time;
}

std::u16string StampOf(platform::TDateTime when) {
  int y = 0, m = 0, d = 0;
  platform::DecodeDate(when, y, m, d);
  // The time is a fraction of a day, so a whole second may come back slightly too small: 10:00:05
  // as 36004.9999 seconds. Rounding gives 36005 and the text 100005; cutting would give 100004,
  // and an unchanged folder would look newer than its record.
  const double seconds = std::round((when - std::floor(when)) * 86400.0);
  const int total = static_cast<int>(seconds);
  std::u16string year = platform::IntToStr(y);
  while (year.size() < 4) year = u"0" + year;
  return year + Two(m) + Two(d) + Two(total / 3600) + Two(total / 60 % 60) + Two(total % 60);
}

bool IsPictureName(const std::string& name) {
  auto ends = [&](const char* ext) {
    const size_t n = std::char_traits<char>::length(ext);
    if (name.size() <= n) return false;
    for (size_t i = 0; i < n; ++i)
      if (std::tolower(static_cast<unsigned char>(name[name.size() - n + i])) != ext[i]) return false;
    return true;
  };
  return ends(".jpg") || ends(".jpeg");
}

// Walks depth first and lists a folder before its subfolders. Each path must end in "/", because
// names are appended to it directly. Seam and Out are references and must outlive the walker.
struct TWalker {
  const TListingSeam& Seam;
  TFolderWalk& Out;
  std::set<std::pair<dev_t, ino_t>> Seen;

  void Walk(const std::string& folder) {
    if (Out.Folders.size() >= kMaxFolders) return;
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return;
    // A folder met again through a link is not entered: a loop ends here.
    if (!Seen.insert({status.st_dev, status.st_ino}).second) return;
    if (folder.find("iPod Photo Cache") != std::string::npos) return;
    // Recorded before the listing is tried, so a folder that exists but cannot be read still
    // counts as found and appears in Unlisted as well.
    Out.Folders.push_back({Utf8ToUtf16(folder), StampText(status.st_mtime)});
    if (Seam && !Seam(folder)) {
      Out.Unlisted.push_back(Utf8ToUtf16(folder));
      return;
    }
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
      Out.Unlisted.push_back(Utf8ToUtf16(folder));
      return;
    }
    // Names are gathered and the handle closed before going deeper, so the walk holds one
    // directory open at a time, however deep the tree.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.empty() || name[0] == '.') continue;
      struct stat sub {};
      if (::stat((folder + name).c_str(), &sub) == 0 && S_ISDIR(sub.st_mode)) names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      if (Out.Folders.size() >= kMaxFolders) break;
      Walk(folder + name + "/");
    }
  }
};

// Gives folder paths one spelling, so that map look-ups and prefix tests match: "/a", "/a/" and
// "/a//" all become "/a/". Empty text becomes "/".
std::u16string Slashed(std::u16string folder) {
  while (!folder.empty() && folder.back() == u'/') folder.pop_back();
  return folder + u"/";
}

struct TKnownFolder {
  int32_t Id = 0;
  int32_t Check = 0;
  std::u16string Stamp;
};

void Exec(dve::TDVEQuery& q, const std::u16string& sql, const std::function<void(dve::TDVEQuery&)>& bind = {}) {
  q.Close();
  q.SetSQLText(sql);
  if (bind) bind(q);
  q.ExecSQL();
}

int32_t CountOf(dve::TDVEQuery& q, const std::u16string& sql) {
  q.Close();
  q.SetSQLText(sql);
  q.Open();
  const int32_t n = q.Eof() ? 0 : q.Fields().Fields(0)->AsInteger();
  q.Close();
  return n;
}

// Needed after picture records were added or removed, as the albums hold stored counts and covers.
// The category clean-up can delete "-" rows, which is why DashId may have to create them again.
void RebuildAndClean(Tdm9010& dm, const TPassOptions& options) {
  Imag_By_Year_And_Month(dm, options.AllCaption, options.OtherCaption);
  Imag_By_Directory(dm, options.AllCaption);
  Imag_Type_Clean(dm);
}

// Finds the group's "-" row or creates it: the first round inserts, the second reads the id the
// database assigned. 0 means it was not found even then.
int32_t DashId(Tdm9010& dm, int32_t group) {
  dve::TDVEQuery& q = *dm.quhv_imag_diry;
  for (int attempt = 0; attempt < 2; ++attempt) {
    q.Close();
    q.SetSQLText(u"SELECT hv_imag_type_id FROM hv_imag_type WHERE hv_imag_type_desc = '-' AND hv_imag_type_group = " +
                 platform::IntToStr(group));
    q.Open();
    const int32_t id = q.Eof() ? 0 : q.Fields().Fields(0)->AsInteger();
    q.Close();
    if (id != 0) return id;
    Exec(q, u"INSERT INTO hv_imag_type (hv_imag_type_desc, hv_imag_type_group) VALUES ('-', " +
                platform::IntToStr(group) + u")");
  }
  return 0;
}

}  // namespace

// A root that is missing or not a folder gives an empty walk that still counts as accepted, so
// callers must test the root themselves.
TFolderWalk DirSearch(const std::u16string& root, const TListingSeam& seam) {
  TFolderWalk out;
  TWalker walker{seam, out, {}};
  walker.Walk(Utf16ToUtf8(Slashed(root)));
  out.Accepted = out.Folders.size() < kMaxFolders;
  return out;
}

// Takes regular files directly in the folder, so a folder named like a picture is left out. An
// unreadable folder gives an empty list. skipped is added to, not reset, so one counter can run
// over many folders.
std::vector<std::u16string> PictureFiles(const std::u16string& folder, int32_t* skipped) {
  std::vector<std::u16string> out;
  const std::string path = Utf16ToUtf8(Slashed(folder));
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return out;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || !IsPictureName(name)) continue;
    struct stat status {};
    if (::stat((path + name).c_str(), &status) == 0 && S_ISREG(status.st_mode)) names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    // A name that does not survive the round trip would never be found again under its path.
    if (const std::optional<std::u16string> wide = platform::Utf8ToUtf16Strict(name)) {
      out.push_back(*wide);
    } else if (skipped) {
      ++*skipped;
    }
  }
  return out;
}

// Marks each folder, lists the new pictures, removes what vanished, then settles the marks. A
// changed folder goes 0, 3, 2, an unchanged one 0, 1, 0, and one still waiting for its load 2, 3,
// 2. The root must exist, as an empty walk would make the known folders look vanished. Type 0
// allows the extra file check near the end; Synchronise passes 1 and runs that check itself.
TPassResult Imag_Search_Number_Of_files(TMainWindowServices& window, Tdm9010& dm, int32_t type,
                                        const TPassOptions& options) {
  TPassResult result;
  dve::TDVETable& main = *dm.tbhv_imag_main;
  if (!main.Active()) main.Open();
  main.First();
  const std::u16string root = Slashed(main.FieldByName(u"hv_imag_main_directory")->AsString());
  const TFolderWalk walk = DirSearch(root, options.Seam);
  // The directory table is left untouched here, since a walk cut short would make the remaining
  // folders look vanished. The -1 tells this case from a pass that found nothing.
  if (!walk.Accepted) {
    main.Edit();
    main.FieldByName(u"hv_imag_main_auto_update")->SetAsBoolean(false);
    main.Post();
    result.NewPictures = -1;
    return result;
  }

  dve::TDVEQuery& q = *dm.quhv_imag_diry;
  std::map<std::u16string, TKnownFolder> known;
  q.Close();
  q.SetSQLText(
      u"SELECT hv_imag_directory_id, hv_imag_directory_name, hv_imag_directory_check, hv_imag_directory_lastdate "
      u"FROM hv_imag_directory");
  q.Open();
  for (q.First(); !q.Eof(); q.Next())
    known[Slashed(q.Fields().Fields(1)->AsString())] = {q.Fields().Fields(0)->AsInteger(),
                                                        q.Fields().Fields(2)->AsInteger(),
                                                        StampOf(q.Fields().Fields(3)->AsDateTime())};
  q.Close();

  // Known folders under a folder whose listing failed count as found unchanged: unreadable is not
  // vanished.
  std::vector<TWalkedFolder> found = walk.Folders;
  std::set<std::u16string> walked;
  for (const TWalkedFolder& f : found) walked.insert(f.Path);
  // Paths end in "/", so "/a/b/" covers "/a/b/c/" but not "/a/bc/". Folders already walked are
  // left out, or they would be handled twice.
  for (const std::u16string& unlisted : walk.Unlisted)
    for (const auto& [path, folder] : known)
      if (path.rfind(unlisted, 0) == 0 && !walked.contains(path)) found.push_back({path, folder.Stamp});

  // Set when a found folder was still waiting for its load from an earlier pass; the file check
  // near the end depends on it.
  bool pendingSeen = false;
  RunInTransaction(*dm9000->DovraDataBase, [&] {
    for (const TWalkedFolder& f : found) {
      const auto it = known.find(f.Path);
      if (it == known.end()) {
        Exec(q,
             u"INSERT INTO hv_imag_directory (hv_imag_directory_name, hv_imag_directory_check, "
             u"hv_imag_directory_lastdate) VALUES (:name, 3, :stamp)",
             [&](dve::TDVEQuery& s) {
               s.ParamByName(u"name")->SetAsString(f.Path);
               s.ParamByName(u"stamp")->SetAsDateTime(StampTime(f.Stamp));
             });
      } else if (it->second.Check == 2) {
        pendingSeen = true;
        // Scanned again whatever its time says, because its pictures may not have been loaded yet.
        Exec(q, u"UPDATE hv_imag_directory SET hv_imag_directory_check = 3 WHERE hv_imag_directory_id = :id",
             [&](dve::TDVEQuery& s) { s.ParamByName(u"id")->SetAsInteger(it->second.Id); });
      } else if (f.Stamp > it->second.Stamp) {
        // A folder's time moves when an entry is added, removed or renamed, so a later stamp, such
        // as 20150310100000 after 20150309235959, means listing its files again.
        Exec(q,
             u"UPDATE hv_imag_directory SET hv_imag_directory_check = 3, hv_imag_directory_lastdate = :stamp "
             u"WHERE hv_imag_directory_id = :id",
             [&](dve::TDVEQuery& s) {
               s.ParamByName(u"stamp")->SetAsDateTime(StampTime(f.Stamp));
               s.ParamByName(u"id")->SetAsInteger(it->second.Id);
             });
      } else {
        // The condition on 0 spares a folder that an unfinished pass left at 3, so it is still
        // scanned.
        Exec(q,
             u"UPDATE hv_imag_directory SET hv_imag_directory_check = 1 "
             u"WHERE hv_imag_directory_id = :id AND hv_imag_directory_check = 0",
             [&](dve::TDVEQuery& s) { s.ParamByName(u"id")->SetAsInteger(it->second.Id); });
      }
    }
  });

  result.FoldersToScan = CountOf(
      q, u"SELECT count(hv_imag_directory_id) AS mycount FROM hv_imag_directory WHERE hv_imag_directory_check = 3");
  // The folders to scan, by path; each picture not catalogued under its full path is new.
  std::vector<std::u16string> toScan;
  q.Close();
  q.SetSQLText(
      u"SELECT hv_imag_directory_name FROM hv_imag_directory WHERE hv_imag_directory_check = 3 "
      u"ORDER BY hv_imag_directory_name");
  q.Open();
  for (q.First(); !q.Eof(); q.Next()) toScan.push_back(Slashed(q.Fields().Fields(0)->AsString()));
  q.Close();
  dve::TDVEQuery& look = *dm.quhv_imag_count;
  for (const std::u16string& folder : toScan) {
    for (const std::u16string& name : PictureFiles(folder, &result.BadNames)) {
      const std::u16string full = folder + name;
      std::u16string dir = folder;
      dir.pop_back();
      if (full.size() > kPathColumn || dir.size() > kPathColumn) {
        ++result.TooLong;
        continue;
      }
      look.Close();
      look.SetSQLText(u"SELECT COUNT(*) FROM hv_imag_hist WHERE hv_imag_hist_filename_full = :full");
      look.ParamByName(u"full")->SetAsString(full);
      look.Open();
      const bool catalogued = look.Fields().Fields(0)->AsInteger() > 0;
      look.Close();
      if (!catalogued) result.Pictures.push_back({folder, name});
    }
    result.Scanned.push_back(folder);
  }
  look.SetSQLText(u"");

  // Vanished folders: those still in state 0 or 2 were not found.
  std::vector<std::u16string> vanished;
  // Relies on the marking above, after which a found folder stands at 1 or 3. The names are read
  // out first, so the query is closed before the deletions start.
  q.Close();
  q.SetSQLText(
      u"SELECT hv_imag_directory_name FROM hv_imag_directory WHERE hv_imag_directory_check = 0 OR "
      u"hv_imag_directory_check = 2");
  q.Open();
  for (q.First(); !q.Eof(); q.Next()) vanished.push_back(q.Fields().Fields(0)->AsString());
  q.Close();
  if (!vanished.empty()) {
    for (std::u16string path : vanished) {
      while (!path.empty() && path.back() == u'/') path.pop_back();
      Delete_Directory_and_Small_File(window, dm, path, false);
    }
    if (CountOf(q, u"SELECT COUNT(*) FROM hv_imag_hist") == 0) {
      main.Refresh();
      main.First();
      main.Edit();
      main.FieldByName(u"hv_imag_main_last_order_imag")->SetAsInteger(1);
      main.FieldByName(u"hv_imag_main_totals_new")->SetAsInteger(0);
      main.Post();
    }
    RebuildAndClean(dm, options);
  }
  if (type == 0 && main.FieldByName(u"hv_imag_main_cleanup_yn")->AsBoolean() && pendingSeen) {
    Check_Non_Existing_Files(window, dm);
    RebuildAndClean(dm, options);
  }
  // Must come after the search for vanished folders: until then 0 and 2 mean not found, and
  // settling earlier would get found folders deleted. A folder left at 2 is scanned again by the
  // next pass unless Imag_Load_Files has cleared it.
  RunInTransaction(*dm9000->DovraDataBase, [&] {
    Exec(q, u"UPDATE hv_imag_directory SET hv_imag_directory_check = 0 WHERE hv_imag_directory_check = 1");
    Exec(q, u"UPDATE hv_imag_directory SET hv_imag_directory_check = 2 WHERE hv_imag_directory_check = 3");
  });
  q.SetSQLText(u"");
  if (dm.tbhv_imag_directory->Active()) dm.tbhv_imag_directory->Refresh();
  result.NewPictures = static_cast<int32_t>(result.Pictures.size());
  return result;
}

// Hands over the pictures of one pass under the three "-" categories. Their ids are fetched first,
// since an earlier clean-up may have deleted those rows. Returns how many pictures were handed
// over.
int32_t Imag_Load_Files(TMainWindowServices& window, Tdm9010& dm, const TPassResult& pass, const TLoadSteps& steps) {
  const int32_t people = DashId(dm, 1), place = DashId(dm, 2), event = DashId(dm, 3);
  if (dm.tbhv_imag_type->Active()) dm.tbhv_imag_type->Refresh();
  const TCopyNumbers numbers = steps.Numbers ? steps.Numbers : DefaultCopyNumbers();
  const int32_t total = static_cast<int32_t>(pass.Pictures.size());
  int32_t done = 0;
  bool stopped = false;
  for (const TNewPicture& picture : pass.Pictures) {
    if (steps.Stopped && steps.Stopped()) {
      stopped = true;
      break;
    }
    JPG_CopyDir_Into_Smaller_Files(window, dm, picture.Name, picture.Folder, window.vgs_dir_images + u"/", people,
                                   place, event, numbers);
    ++done;
    if (steps.Progress) steps.Progress(done, total);
  }
  if (!stopped) {
    // Cleared only after a full run. After a stop the folders stay at 2, so the next pass lists
    // them again and offers just the pictures not yet catalogued.
    Exec(*dm.quhv_imag_diry, u"UPDATE hv_imag_directory SET hv_imag_directory_check = 0");
    dm.quhv_imag_diry->SetSQLText(u"");
    if (dm.tbhv_imag_directory->Active()) dm.tbhv_imag_directory->Refresh();
  }
  return done;
}

}  // namespace dovra

namespace dovra {

// Returns -1 when the pass met too many folders, though the stored counter is then 0. It is also 0
// when either flag is off and no pass runs.
int32_t CheckNewPictures(TMainWindowServices& window, Tdm9010& dm, const std::u16string& picturesFolder,
                         platform::TDateTime now, const TPassOptions& options) {
  Imag_Initialize(dm, picturesFolder, now);
  dve::TDVETable& main = *dm.tbhv_imag_main;
  auto flag = [&](const char16_t* field) { return main.FieldByName(field)->AsBoolean(); };
  int32_t count = 0;
  if (flag(u"hv_imag_main_auto_update") && flag(u"hv_imag_main_init")) {
    struct stat status {};
    const std::string root = Utf16ToUtf8(main.FieldByName(u"hv_imag_main_directory")->AsString());
    if (::stat(root.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
      count = Imag_Search_Number_Of_files(window, dm, 0, options).NewPictures;
    } else {
      // A root that is away, for example on an unmounted disk, switches the automatic search off;
      // a pass would take its folders for vanished.
      main.Edit();
      main.FieldByName(u"hv_imag_main_auto_update")->SetAsBoolean(false);
      main.Post();
    }
  }
  main.Refresh();
  main.First();
  // Read again because the pass may have switched auto_update off.
  const bool on = flag(u"hv_imag_main_auto_update") && flag(u"hv_imag_main_init");
  main.Edit();
  main.FieldByName(u"hv_imag_main_totals_new")->SetAsInteger(on && count > 0 ? count : 0);
  main.Post();
  return count;
}

TSyncEnd Synchronise(TMainWindowServices& window, Tdm9010& dm, platform::TDateTime start, const TPassOptions& options,
                     const TLoadSteps& steps, int32_t* loaded) {
  if (loaded) *loaded = 0;
  dve::TDVETable& main = *dm.tbhv_imag_main;
  if (!main.Active()) main.Open();
  main.First();
  struct stat status {};
  const std::string root = Utf16ToUtf8(main.FieldByName(u"hv_imag_main_directory")->AsString());
  if (::stat(root.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return TSyncEnd::MissingRoot;
  // Emptying the table makes each folder new, so all are scanned whatever their time. It also
  // leaves the pass no vanished folder to find. A missing root returns before this, with nothing
  // changed.
  Exec(*dm.quhv_imag_exec, u"DELETE FROM hv_imag_directory");
  dm.quhv_imag_exec->SetSQLText(u"");
  const TPassResult pass = Imag_Search_Number_Of_files(window, dm, 1, options);
  if (pass.NewPictures > 0) {
    const int32_t n = Imag_Load_Files(window, dm, pass, steps);
    if (loaded) *loaded = n;
  }
  // Runs after a stopped load or a refused walk as well, as do the rebuild and the stored time
  // below.
  Check_Non_Existing_Files(window, dm);
  RebuildAndClean(dm, options);
  main.Refresh();
  main.First();
  main.Edit();
  main.FieldByName(u"hv_imag_main_last_update")->SetAsDateTime(start);
  main.Post();
  return pass.NewPictures < 0 ? TSyncEnd::TooManyFolders : TSyncEnd::Done;
}

}  // namespace dovra
