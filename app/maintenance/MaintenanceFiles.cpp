#include "app/maintenance/MaintenanceFiles.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <vector>

#include "app/system/FileCopies.h"
#include "container/CFSCheck.h"
#include "container/ContainerFileSystem.h"
#include "engine/components/DVEDatabase.h"
#include "engine/components/DVEQuery.h"
#include "engine/components/DVESessionList.h"
#include "engine/storage/DVEDatabaseCheck.h"
#include "engine/storage/DVEDiskDatabase.h"
#include "engine/storage/DVEJournal.h"
#include "platform/db/Fields.h"
#include "platform/os/AtomicFile.h"
#include "platform/os/FileSystem.h"
#include "platform/os/Files.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ScopeGuard.h"

namespace dovra {

namespace {

constexpr int64_t kChunk = 1 << 20;
// A check file or swap record longer than this is not ours.
constexpr int64_t kMaxRecordBytes = 4096;
constexpr const char* kSumHeader = "dovra backup pair 1";
constexpr const char* kSwapHeader = "dovra swap 1";

std::u16string Wide(const std::string& s) {
  return platform::Utf8ToUtf16(s);
}

std::u16string SystemReason() {
  return platform::SystemErrorMessage(platform::FileLastError());
}

std::u16string Shown(const std::string& path) {
  return u"\"" + Wide(path) + u"\"";
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool ReadSmallFile(const std::string& path, std::string& text) {
  std::unique_ptr<platform::TFile> f =
      platform::ActiveFileSystem().OpenExisting(path, false, platform::TFileShare::ReadWrite);
  if (!f) return false;
  const int64_t size = f->Size();
  if (size < 0 || size > kMaxRecordBytes) return false;
  text.assign(static_cast<size_t>(size), '\0');
  return size == 0 || f->ReadAt(0, text.data(), size) == size;
}

// A small file made whole through the seam: a temporary beside it, synced,
// renamed, the folder synced.
bool WriteSmallFileWhole(const std::string& path, const std::string& text, std::u16string& reason) {
  platform::TFileSystem& fs = platform::ActiveFileSystem();
  const std::string temp = TemporaryBeside(path);
  std::unique_ptr<platform::TFile> out = fs.CreateAlways(temp, platform::TFileShare::None);
  if (!out) return reason = SystemReason(), false;
  ::chmod(temp.c_str(), 0600);
  bool ok = out->WriteAt(0, text.data(), static_cast<int64_t>(text.size())) && out->Sync() && out->Close();
  out.reset();
  ok = ok && fs.Rename(temp, path) && fs.SyncFolder(path);
  if (!ok) {
    reason = SystemReason();
    fs.Delete(temp);
  }
  return ok;
}

std::string Hex(uint32_t v) {
  char buffer[9];
  std::snprintf(buffer, sizeof buffer, "%08x", v);
  return buffer;
}

// The copy of from beside to under a temporary name, with its CRC-32 taken
// from what was read, synced and read back against it. The temporary file
// is left for the caller to rename; on failure it is gone.
bool CopyVerified(const std::string& from, const std::string& to, std::string& temp, TFileSum& sum,
                  std::u16string& reason) {
  platform::TFileSystem& fs = platform::ActiveFileSystem();
  std::unique_ptr<platform::TFile> in = fs.OpenExisting(from, false, platform::TFileShare::ReadWrite);
  if (!in) return reason = Shown(from) + u": " + SystemReason(), false;
  temp = TemporaryBeside(to);
  std::unique_ptr<platform::TFile> out = fs.CreateAlways(temp, platform::TFileShare::None);
  if (!out) return reason = Shown(to) + u": " + SystemReason(), false;
  platform::TScopeExit drop([&] {
    out.reset();
    fs.Delete(temp);
    temp.clear();
  });
  ::chmod(temp.c_str(), 0600);
  std::vector<char> buffer(static_cast<size_t>(kChunk));
  uLong crc = ::crc32(0L, Z_NULL, 0);
  int64_t pos = 0;
  for (;;) {
    const int64_t n = in->ReadAt(pos, buffer.data(), kChunk);
    if (n < 0) return reason = Shown(from) + u": " + SystemReason(), false;
    if (n == 0) break;
    crc = ::crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(n));
    if (!out->WriteAt(pos, buffer.data(), n)) return reason = Shown(to) + u": " + SystemReason(), false;
    pos += n;
  }
  if (!out->Sync() || !out->Close()) return reason = Shown(to) + u": " + SystemReason(), false;
  out.reset();
  sum = {.Size = pos, .Crc = static_cast<uint32_t>(crc)};
  const std::optional<TFileSum> back = SumOfFile(temp);
  if (!back || back->Size != sum.Size || back->Crc != sum.Crc)
    return reason = Shown(to) + u": the copy read back differs from the original", false;
  drop.Dismiss();
  return true;
}

std::string SumText(const TFileSum& db, const std::optional<TFileSum>& container, platform::TDateTime now) {
  std::string text = std::string(kSumHeader) + "\n";
  text += "adb " + std::to_string(db.Size) + " " + Hex(db.Crc) + "\n";
  if (container) text += "cfs " + std::to_string(container->Size) + " " + Hex(container->Crc) + "\n";
  text += "time " + platform::Utf16ToUtf8(BackupStamp(now)) + "\n";
  return text;
}

struct TPairSums {
  TFileSum Database;
  std::optional<TFileSum> Container;
};

// The check file's sums; nullopt when it is not one of ours, whole.
std::optional<TPairSums> ReadSums(const std::string& path) {
  std::string text;
  if (!ReadSmallFile(path, text)) return std::nullopt;
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kSumHeader) return std::nullopt;
  TPairSums sums;
  bool database = false, time = false;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string kind, size, crc;
    words >> kind;
    if (kind == "time") {
      time = true;
      continue;
    }
    if (!(words >> size >> crc) || size.empty() || size.size() > 18 || crc.size() != 8 ||
        size.find_first_not_of("0123456789") != std::string::npos ||
        crc.find_first_not_of("0123456789abcdef") != std::string::npos)
      return std::nullopt;
    const TFileSum sum{.Size = std::stoll(size), .Crc = static_cast<uint32_t>(std::stoul(crc, nullptr, 16))};
    if (kind == "adb" && !database) {
      sums.Database = sum;
      database = true;
    } else if (kind == "cfs" && !sums.Container) {
      sums.Container = sum;
    } else {
      return std::nullopt;
    }
  }
  if (!database || !time) return std::nullopt;
  return sums;
}

std::string ReplaceExtension(const std::string& path, const char* extension) {
  const std::string base = platform::BaseNameOf(path);
  const size_t dot = base.rfind('.');
  const std::string stem = dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
  return platform::FolderOf(path) + "/" + stem + extension;
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec);
}

}  // namespace

std::u16string LiveProblems(const TLivePair& live) {
  // A journal whose commit ended may stay; one that is not is the open's
  // to put back, or another process holds the file.
  if (dve::TDVEJournal::Probe(platform::ActiveFileSystem(), live.Database) != dve::TDVEJournal::TFound::None)
    return Shown(live.Database) + u": a commit cut short is still waiting to be put back, or the file is in use";
  if (!Exists(live.Database)) return Shown(live.Database) + u": the file is missing";
  if (std::u16string p = DatabaseProblems(live.Database, live.PutKey); !p.empty()) return p;
  if (!live.Container.empty()) {
    if (!Exists(live.Container)) return Shown(live.Container) + u": the file is missing";
    if (std::u16string p = ContainerProblems(live.Container, live.ContainerPassword); !p.empty()) return p;
  }
  return {};
}

namespace {

std::atomic<int> gCheckCounter{0};

// A slot in change: the record beside it, written whole before the first of
// its files stands aside, names the files the slot held; each stands aside
// as ".<name>.<ext>.previous" until the new pair is whole.
constexpr const char* kReplacingHeader = "dovra slot in change 1";

struct TSlotFile {
  const char* Kind;
  std::string Current, Previous;
};
struct TSlotFiles {
  std::string Record;
  std::vector<TSlotFile> Files;  // the check file first
};

TSlotFiles SlotFilesOf(const TBackupFiles& target) {
  const auto previous = [](const std::string& file) {
    return platform::FolderOf(file) + "/." + platform::BaseNameOf(file) + ".previous";
  };
  const std::string base = platform::BaseNameOf(target.Database);
  return {.Record = platform::FolderOf(target.Database) + "/." + base.substr(0, base.size() - 4) + ".replacing",
          .Files = {{"sum", target.Sum, previous(target.Sum)},
                    {"adb", target.Database, previous(target.Database)},
                    {"cfs", target.Container, previous(target.Container)}}};
}

// The kinds the slot's record names; nullopt when it is not one of ours.
std::optional<std::vector<std::string>> ReadReplacing(const std::string& record) {
  std::string text;
  if (!ReadSmallFile(record, text)) return std::nullopt;
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kReplacingHeader) return std::nullopt;
  std::vector<std::string> kinds;
  while (std::getline(in, line)) kinds.push_back(line);
  return kinds;
}

// The slot's earlier files back in their places: a file the slot held comes
// back from where it stood aside (or never left), one it did not hold goes;
// the check file last, so that the pair is whole again only when all is
// back. False when a step failed (the record stays for the next try).
bool PutBackPrevious(const TSlotFiles& slot) {
  platform::TFileSystem& fs = platform::ActiveFileSystem();
  const std::optional<std::vector<std::string>> held = ReadReplacing(slot.Record);
  const auto wasHeld = [&](const TSlotFile& file) {
    // A record not ours is taken as naming every file: nothing is deleted
    // on its word.
    return !held || std::find(held->begin(), held->end(), file.Kind) != held->end();
  };
  bool ok = true;
  const TSlotFile& sum = slot.Files.front();
  if (Exists(sum.Current) && (!wasHeld(sum) || Exists(sum.Previous)))
    ok = fs.Delete(sum.Current) && fs.SyncFolder(sum.Current);
  for (size_t i = 1; ok && i < slot.Files.size(); ++i) {
    const TSlotFile& file = slot.Files[i];
    if (Exists(file.Previous))
      ok = fs.Rename(file.Previous, file.Current);
    else if (!wasHeld(file) && Exists(file.Current))
      ok = fs.Delete(file.Current);
  }
  ok = ok && fs.SyncFolder(slot.Record);
  if (ok && Exists(sum.Previous)) ok = fs.Rename(sum.Previous, sum.Current) && fs.SyncFolder(sum.Current);
  return ok && (!Exists(slot.Record) || (fs.Delete(slot.Record) && fs.SyncFolder(slot.Record)));
}

// The new pair is whole: what stood aside goes, then the record.
bool DropPrevious(const TSlotFiles& slot) {
  platform::TFileSystem& fs = platform::ActiveFileSystem();
  bool ok = true;
  for (const TSlotFile& file : slot.Files)
    if (Exists(file.Previous)) ok = fs.Delete(file.Previous) && ok;
  return ok && fs.SyncFolder(slot.Record) &&
         (!Exists(slot.Record) || (fs.Delete(slot.Record) && fs.SyncFolder(slot.Record)));
}

// What a backup cut short left of a slot in change: the new pair when it
// is whole (what stood aside goes), else the earlier files put back.
bool SettleSlot(const TBackupFiles& target);

}  // namespace

// ---- Names ----

std::u16string BackupStamp(platform::TDateTime now) {
  int y, mo, d, h, mi, s, ms;
  platform::DecodeDate(now, y, mo, d);
  platform::DecodeTime(now, h, mi, s, ms);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d %02d%02d%02d", y, mo, d, h, mi, s);
  return Wide(stamp);
}

std::u16string ManualBackupName(const std::u16string& product, platform::TDateTime now) {
  return product + u" - Backup Manual " + BackupStamp(now);
}

std::u16string AutoBackupName(const std::u16string& product, int32_t slot) {
  return product + u" - Backup Auto 0" + Wide(std::to_string(BackupSlot(slot)));
}

int32_t BackupSlot(int32_t stored) {
  return stored < 1 || stored > 5 ? 1 : stored;
}

int32_t NextBackupSlot(int32_t slot) {
  return BackupSlot(slot) % 5 + 1;
}

TBackupFiles BackupFilesOf(const std::string& folder, const std::u16string& name) {
  const std::string base = folder + "/" + platform::Utf16ToUtf8(name);
  return {.Database = base + ".adb", .Container = base + ".cfs", .Sum = base + ".sum"};
}

TBackupFiles BackupFilesOfDatabase(const std::string& database) {
  return {
      .Database = database, .Container = ReplaceExtension(database, ".cfs"), .Sum = ReplaceExtension(database, ".sum")};
}

// ---- Checks ----

std::u16string DatabaseProblems(const std::string& file, const std::function<void(dve::TDVEDatabase&)>& putKey) {
  const std::string id = std::to_string(++gCheckCounter);
  dve::TDVESession session(nullptr);
  session.SetSessionName("MaintenanceCheck" + id);
  dve::TDVEDatabase db(nullptr);
  db.SetSession(&session);
  db.SetDatabaseName("MaintenanceCheck" + id);
  db.SetDatabaseFileName(Wide(file));
  db.SetReadOnly(true);
  // Held alone: no other writer can change the file under the walk, and
  // the engine need not read the free-space header again for every row.
  db.SetExclusive(true);
  if (putKey) putKey(db);
  std::vector<std::string> problems;
  try {
    db.Open();
    auto* data = dynamic_cast<dve::TDVEDiskDatabaseData*>(db.Handle()->GetDatabaseData());
    if (!data) return Shown(file) + u": not a database file";
    problems = dve::DVECheckDiskDatabase(*data, db.Handle()->SessionID);
  } catch (const std::exception& e) {
    problems = {e.what()};
  }
  try {
    db.Close();
  } catch (const std::exception&) {
    // Read-only: nothing to put back.
  }
  if (problems.empty()) return {};
  std::u16string found = Shown(file) + u": ";
  for (size_t i = 0; i < problems.size() && i < 3; ++i)
    found += (i == 0 ? u"" : u"; ") + platform::AnsiToWide(problems[i]);
  if (problems.size() > 3) found += u"; ...";
  return found;
}

std::optional<TDatabaseVersions> DatabaseVersions(const std::string& file,
                                                  const std::function<void(dve::TDVEDatabase&)>& putKey) {
  const std::string id = std::to_string(++gCheckCounter);
  dve::TDVESession session(nullptr);
  session.SetSessionName("MaintenanceVersions" + id);
  dve::TDVEDatabase db(nullptr);
  db.SetSession(&session);
  db.SetDatabaseName("MaintenanceVersions" + id);
  db.SetDatabaseFileName(Wide(file));
  db.SetReadOnly(true);
  db.SetExclusive(false);
  if (putKey) putKey(db);
  std::optional<TDatabaseVersions> found;
  try {
    db.Open();
    dve::TDVEQuery q(nullptr);
    q.SetSessionName(session.SessionName());
    q.SetDatabaseName(db.DatabaseName());
    q.SetSQLText(u"SELECT TOP 1 hv_syst_master_minimum_version, hv_syst_master_version FROM hv_syst_master");
    q.Open();
    if (!q.Eof())
      found = TDatabaseVersions{.Release = q.Fields(0)->AsWideString(), .Build = q.Fields(1)->AsWideString()};
    q.Close();
  } catch (const std::exception&) {
    found.reset();
  }
  try {
    db.Close();
  } catch (const std::exception&) {
    // Read-only: nothing to put back.
  }
  return found;
}

std::u16string ContainerProblems(const std::string& file, const std::string& password) {
  std::vector<std::string> problems;
  try {
    if (!cfs::TContainerFileSystem::PasswordOpens(file, password))
      return Shown(file) + u": the password does not open the picture container";
    cfs::TContainerFileSystem container(file, 0, password, "", "", cfs::cfsNone);
    container.OnPassword = [](void*, const std::string&, std::string&, bool& skip) { skip = true; };
    problems = cfs::CFSCheckContainer(container);
  } catch (const std::exception& e) {
    problems = {e.what()};
  }
  if (problems.empty()) return {};
  std::u16string found = Shown(file) + u": ";
  for (size_t i = 0; i < problems.size() && i < 3; ++i)
    found += (i == 0 ? u"" : u"; ") + platform::AnsiToWide(problems[i]);
  if (problems.size() > 3) found += u"; ...";
  return found;
}

std::optional<TFileSum> SumOfFile(const std::string& file) {
  std::unique_ptr<platform::TFile> f =
      platform::ActiveFileSystem().OpenExisting(file, false, platform::TFileShare::ReadWrite);
  if (!f) return std::nullopt;
  std::vector<char> buffer(static_cast<size_t>(kChunk));
  uLong crc = ::crc32(0L, Z_NULL, 0);
  int64_t pos = 0;
  for (;;) {
    const int64_t n = f->ReadAt(pos, buffer.data(), kChunk);
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    crc = ::crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(n));
    pos += n;
  }
  return TFileSum{.Size = pos, .Crc = static_cast<uint32_t>(crc)};
}

// ---- Backup ----

TFileOutcome BackupPair(const TLivePair& live, const std::string& folder, const std::u16string& name,
                        platform::TDateTime now) {
  platform::TFileSystem& fs = platform::ActiveFileSystem();
  if (std::u16string p = LiveProblems(live); !p.empty()) return {.Reason = p};
  const TBackupFiles target = BackupFilesOf(folder, name);
  const bool container = !live.Container.empty();
  const int64_t needed = FileBytes(live.Database) + (container ? FileBytes(live.Container) : 0);
  if (const int64_t free = DiskFreeBytes(folder); free >= 0 && free < needed + kMaxRecordBytes)
    return {.Reason = Shown(folder) + u": not enough free space for the backup (" + Wide(std::to_string(needed)) +
                      u" bytes needed, " + Wide(std::to_string(free)) + u" free)"};
  std::u16string reason;
  std::string dbTemp, cfsTemp;
  TFileSum dbSum;
  std::optional<TFileSum> cfsSum;
  // What an earlier backup into this slot left half done is settled first.
  if (!SettleSlot(target)) return {.Reason = Shown(target.Database) + u": " + SystemReason()};
  if (!CopyVerified(live.Database, target.Database, dbTemp, dbSum, reason)) return {.Reason = reason};
  platform::TScopeExit dropTemps([&] {
    if (!dbTemp.empty()) fs.Delete(dbTemp);
    if (!cfsTemp.empty()) fs.Delete(cfsTemp);
  });
  if (container) {
    TFileSum sum;
    if (!CopyVerified(live.Container, target.Container, cfsTemp, sum, reason)) return {.Reason = reason};
    cfsSum = sum;
  }
  // From here the slot is in change: its earlier files stand aside under
  // names of their own until the new pair is whole, and a failure puts them
  // back (the recovery does after a kill).
  const TSlotFiles slot = SlotFilesOf(target);
  const auto replace = [&]() -> bool {
    const auto failed = [&](const std::string& file, const std::u16string& why) {
      reason = Shown(file) + u": " + why;
      return false;
    };
    std::string record = std::string(kReplacingHeader) + "\n";
    for (const TSlotFile& file : slot.Files)
      if (Exists(file.Current)) record += std::string(file.Kind) + "\n";
    std::u16string why;
    if (!WriteSmallFileWhole(slot.Record, record, why)) return failed(slot.Record, why);
    for (const TSlotFile& file : slot.Files)
      if (Exists(file.Current) && !fs.Rename(file.Current, file.Previous)) return failed(file.Current, SystemReason());
    if (!fs.SyncFolder(target.Database)) return failed(folder, SystemReason());
    if (!fs.Rename(dbTemp, target.Database)) return failed(target.Database, SystemReason());
    dbTemp.clear();
    if (container) {
      if (!fs.Rename(cfsTemp, target.Container)) return failed(target.Container, SystemReason());
      cfsTemp.clear();
    }
    if (!fs.SyncFolder(target.Database)) return failed(folder, SystemReason());
    if (!WriteSmallFileWhole(target.Sum, SumText(dbSum, cfsSum, now), why)) return failed(target.Sum, why);
    return true;
  };
  if (!replace()) {
    if (!PutBackPrevious(slot)) reason += u" (the earlier backup is put back when the program starts next)";
    return {.Reason = reason};
  }
  // What stood aside goes (or at the next opening, which finds the record).
  DropPrevious(slot);
  return {.Done = true, .Reason = {}};
}

std::u16string PairProblems(const TBackupFiles& pair) {
  if (!Exists(pair.Sum)) return Shown(pair.Sum) + u": the check file is missing";
  const std::optional<TPairSums> sums = ReadSums(pair.Sum);
  if (!sums) return Shown(pair.Sum) + u": not a check file of a backup";
  const auto compare = [](const std::string& file, const TFileSum& expected) -> std::u16string {
    const std::optional<TFileSum> found = SumOfFile(file);
    if (!found) return Shown(file) + u": " + SystemReason();
    if (found->Size != expected.Size || found->Crc != expected.Crc)
      return Shown(file) + u": the file differs from its backup's check file";
    return {};
  };
  if (std::u16string p = compare(pair.Database, sums->Database); !p.empty()) return p;
  if (sums->Container) return compare(pair.Container, *sums->Container);
  if (Exists(pair.Container)) return Shown(pair.Container) + u": the check file lists no picture container";
  return {};
}

namespace {

bool SettleSlot(const TBackupFiles& target) {
  const TSlotFiles slot = SlotFilesOf(target);
  if (!Exists(slot.Record)) return true;
  return PairProblems(target).empty() ? DropPrevious(slot) : PutBackPrevious(slot);
}

}  // namespace

// ---- Restore ----

std::string StagedPathOf(const std::string& live) {
  return platform::FolderOf(live) + "/." + platform::BaseNameOf(live) + ".restore";
}

std::string SwapRecordPathOf(const TLivePair& live) {
  return platform::FolderOf(live.Database) + "/.Dovra.swap";
}

std::string UnpackFolderOf(const TLivePair& live) {
  return platform::FolderOf(live.Database) + "/.Dovra.unpack";
}

namespace {

// The staged copy of a file, its sum taken as it was read.
bool Stage(const std::string& from, const std::string& live, TFileSum& sum, std::u16string& reason) {
  std::string temp;
  if (!CopyVerified(from, live, temp, sum, reason)) return false;
  const std::string staged = StagedPathOf(live);
  if (!platform::ActiveFileSystem().Rename(temp, staged) || !platform::ActiveFileSystem().SyncFolder(staged)) {
    reason = Shown(staged) + u": " + SystemReason();
    platform::ActiveFileSystem().Delete(temp);
    return false;
  }
  return true;
}

// The renames a whole swap record names; false with the record kept when
// one fails (the next opening tries again).
bool FinishSwap(const TLivePair& live, const std::string& record) {
  platform::TFileSystem& fs = platform::ActiveFileSystem();
  std::string text;
  if (!ReadSmallFile(record, text)) return false;
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kSwapHeader) {
    // Not one of ours, whole: nothing is renamed on its word.
    fs.Delete(record);
    return false;
  }
  bool ok = true;
  while (std::getline(in, line)) {
    const std::string* target = line == "adb" ? &live.Database : line == "cfs" ? &live.Container : nullptr;
    if (!target || target->empty()) continue;
    const std::string staged = StagedPathOf(*target);
    if (Exists(staged)) ok = fs.Rename(staged, *target) && fs.SyncFolder(*target) && ok;
  }
  if (ok) ok = fs.Delete(record) && fs.SyncFolder(record);
  return ok;
}

// The temporary files of a copy, a staging or a small file's write cut
// short beside path: ".<name>.<digits>".
void DeleteTemporariesOf(const std::string& path) {
  const std::string prefix = "." + platform::BaseNameOf(path) + ".";
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(platform::FolderOf(path), ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > prefix.size() && name.starts_with(prefix) &&
        name.find_first_not_of("0123456789", prefix.size()) == std::string::npos)
      platform::ActiveFileSystem().Delete(entry.path().string());
  }
}

void DeleteLeftovers(const std::string& live) {
  if (live.empty()) return;
  platform::TFileSystem& fs = platform::ActiveFileSystem();
  const std::string staged = StagedPathOf(live);
  fs.Delete(staged);
  // The engine's journal of a work copy that was opened, and what a
  // container's repair of one left: its rebuilt file and the old one moved
  // aside.
  fs.Delete(staged + "-journal");
  fs.Delete(staged + "_new");
  for (int i = 0; i < 10; ++i) fs.Delete(staged + std::to_string(i));
  DeleteTemporariesOf(live);
}

}  // namespace

TRestoreOutcome RestorePair(const TRestoreRequest& request) {
  platform::TFileSystem& fs = platform::ActiveFileSystem();
  const TLivePair& live = request.Live;
  const TBackupFiles chosen = BackupFilesOfDatabase(request.Chosen);
  const bool container = !live.Container.empty() && Exists(chosen.Container);
  std::u16string reason;
  const auto unstage = [&] {
    fs.Delete(StagedPathOf(live.Database));
    if (!live.Container.empty()) fs.Delete(StagedPathOf(live.Container));
  };
  platform::TScopeExit staging(unstage);
  // 1. Staged and verified before anything is touched.
  if (!Exists(chosen.Database)) return {.Reason = Shown(chosen.Database) + u": the file is missing"};
  // The check file is read before anything is staged; the files are held
  // against it as they are staged, each read once.
  std::optional<TPairSums> sums;
  if (Exists(chosen.Sum)) {
    sums = ReadSums(chosen.Sum);
    if (!sums) return {.Reason = Shown(chosen.Sum) + u": not a check file of a backup"};
    if (sums->Container && !Exists(chosen.Container))
      return {.Reason = Shown(chosen.Container) + u": the file is missing"};
    if (!sums->Container && Exists(chosen.Container))
      return {.Reason = Shown(chosen.Container) + u": the check file lists no picture container"};
  }
  const auto vouched = [](const TFileSum& staged, const TFileSum& expected) {
    return staged.Size == expected.Size && staged.Crc == expected.Crc;
  };
  const std::u16string differs = u": the file differs from its backup's check file";
  TFileSum dbSum, cfsSum;
  if (!Stage(chosen.Database, live.Database, dbSum, reason)) return {.Reason = reason};
  if (sums && !vouched(dbSum, sums->Database)) return {.Reason = Shown(chosen.Database) + differs};
  if (container && !Stage(chosen.Container, live.Container, cfsSum, reason)) return {.Reason = reason};
  if (container && sums && !vouched(cfsSum, *sums->Container)) return {.Reason = Shown(chosen.Container) + differs};
  if (std::u16string p = DatabaseProblems(StagedPathOf(live.Database), live.PutKey); !p.empty())
    return {.Reason = Shown(chosen.Database) + u": " + p};
  if (container) {
    if (std::u16string p = ContainerProblems(StagedPathOf(live.Container), live.ContainerPassword); !p.empty())
      return {.Reason = Shown(chosen.Container) + u": " + p};
  }
  if (request.CheckStaged) {
    if (std::u16string p = request.CheckStaged(StagedPathOf(live.Database)); !p.empty())
      return {.Reason = Shown(chosen.Database) + u": " + p};
  }
  // 2. The safety backup: into the current slot, or the next one when the
  // chosen file is the current slot's.
  int32_t slot = BackupSlot(request.Slot);
  if (SameFile(chosen.Database, BackupFilesOf(request.BackupFolder, AutoBackupName(request.Product, slot)).Database))
    slot = NextBackupSlot(slot);
  const TFileOutcome safety =
      BackupPair(live, request.BackupFolder, AutoBackupName(request.Product, slot), request.Now);
  if (!safety.Done) return {.Reason = safety.Reason};
  // 3. The swap.
  staging.Dismiss();
  const TFileOutcome swapped = SwapInStaged(live, container);
  return {.Done = swapped.Done, .Reason = swapped.Reason, .SafetySlot = slot};
}

bool StageFile(const std::string& from, const std::string& live, std::u16string& reason) {
  TFileSum sum;
  return Stage(from, live, sum, reason);
}

TFileOutcome RepairContainerFile(const TLivePair& live) {
  platform::TFileSystem& fs = platform::ActiveFileSystem();
  if (live.Container.empty()) return {.Done = true, .Reason = {}};
  const std::string staged = StagedPathOf(live.Container);
  const auto drop = [&] { DeleteLeftovers(live.Container); };
  std::u16string reason;
  if (!StageFile(live.Container, live.Container, reason)) return {.Reason = reason};
  std::string log;
  bool repaired = false;
  try {
    cfs::TContainerFileSystem container(staged, platform::fmOpenReadWrite, live.ContainerPassword, "", "",
                                        cfs::cfsNone);
    container.OnPassword = [](void*, const std::string&, std::string&, bool& skip) { skip = true; };
    repaired = container.Repair(log, true);
  } catch (const std::exception& e) {
    log += std::string("\n") + e.what();
  }
  if (!repaired) {
    drop();
    // The log's last line says why.
    while (!log.empty() && (log.back() == '\n' || log.back() == '\r')) log.pop_back();
    const size_t at = log.find_last_of("\r\n");
    const std::string last = at == std::string::npos ? log : log.substr(at + 1);
    return {.Reason = Shown(live.Container) + u": " +
                      (last.empty() ? u"the picture container could not be repaired" : platform::AnsiToWide(last))};
  }
  if (std::u16string p = ContainerProblems(staged, live.ContainerPassword); !p.empty()) {
    drop();
    return {.Reason = p};
  }
  ::chmod(staged.c_str(), 0600);
  if (!fs.SyncFolder(staged)) {
    drop();
    return {.Reason = Shown(staged) + u": " + SystemReason()};
  }
  return SwapInStaged(live, true, false);
}

TFileOutcome SwapInStaged(const TLivePair& live, bool container, bool database) {
  platform::TFileSystem& fs = platform::ActiveFileSystem();
  const std::string record = SwapRecordPathOf(live);
  std::u16string reason;
  if (!WriteSmallFileWhole(
          record, std::string(kSwapHeader) + "\n" + (database ? "adb\n" : "") + (container ? "cfs\n" : ""), reason)) {
    fs.Delete(StagedPathOf(live.Database));
    if (!live.Container.empty()) fs.Delete(StagedPathOf(live.Container));
    return {.Reason = Shown(record) + u": " + reason};
  }
  if (!FinishSwap(live, record))
    return {.Reason = Shown(live.Database) + u": " + SystemReason() +
                      u" (the change is finished when the program starts next)"};
  return {.Done = true, .Reason = {}};
}

void RecoverMaintenanceFiles(const TLivePair& live, const std::string& backupFolder) {
  const std::string record = SwapRecordPathOf(live);
  // A record whose renames cannot be finished now keeps what it names.
  if (Exists(record) && !FinishSwap(live, record) && Exists(record)) return;
  // A record whose writing was cut short named nothing yet.
  DeleteTemporariesOf(record);
  DeleteLeftovers(live.Database);
  DeleteLeftovers(live.Container);
  std::error_code unpacked;
  std::filesystem::remove_all(UnpackFolderOf(live), unpacked);
  if (backupFolder.empty()) return;
  // A slot in change: its new pair when whole, else its earlier files.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(backupFolder, ec)) {
    const std::string name = entry.path().filename().string();
    constexpr std::string_view kSuffix = ".replacing";
    if (name.size() > kSuffix.size() + 1 && name.starts_with(".") && name.ends_with(kSuffix))
      SettleSlot(BackupFilesOf(backupFolder, Wide(name.substr(1, name.size() - 1 - kSuffix.size()))));
  }
  // ".<name>.adb.<digits>" (".cfs", ".sum"): a copy that never got its
  // name; "..<name>.replacing.<digits>": a slot's record cut short while it
  // was written, before any file of the slot moved.
  for (const auto& entry : std::filesystem::directory_iterator(backupFolder, ec)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(".")) continue;
    const size_t dot = name.rfind('.');
    if (dot < 5 || dot + 1 >= name.size() || name.find_first_not_of("0123456789", dot + 1) != std::string::npos)
      continue;
    const std::string kind = name.substr(dot - 4, 4);
    const bool record = name.starts_with("..") && std::string_view(name).substr(0, dot).ends_with(".replacing");
    if (kind == ".adb" || kind == ".cfs" || kind == ".sum" || record)
      platform::ActiveFileSystem().Delete(entry.path().string());
  }
}

}  // namespace dovra
