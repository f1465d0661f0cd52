/*
 * Writes the live pair into an uncompressed zip file built by hand, and restores such a file
 * through the zip library. Writing passes over each source twice, first for size and CRC-32 and
 * then to copy it, because the local header with those values precedes the data. The result is
 * built under a temporary name, synced, read back and renamed, with a scope guard deleting it on
 * failure. Restoring unpacks into a private folder, checks what came out, and hands the pair to
 * RestorePair. Both report failure as a reason in the outcome.
 */
#include "app/maintenance/MoveArchive.h"

#include <sys/stat.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/system/FileCopies.h"
#include "platform/os/AtomicFile.h"
#include "platform/os/FileSystem.h"
#include "platform/os/Files.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/zip/ZipArchive.h"

namespace dovra {

namespace {

// Files are copied and checked in pieces of 1 MiB, so memory use does not grow with the database.
constexpr int64_t kChunk = 1 << 20;
// Stored entries without the 64-bit extension: each below 4 GiB.
constexpr int64_t kMaxEntryBytes = 0xFFFFFFFELL;

std::u16string Shown(const std::string& path) {
  return u"\"" + platform::Utf8ToUtf16(path) + u"\"";
}

std::u16string SystemReason() {
  return platform::SystemErrorMessage(platform::FileLastError());
}

// Zip fields are little-endian, so the low byte goes first: 0x0800 is written as 00 08. Put32
// builds on this, low half first.
void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// One file on its way into the archive. Sum is measured before anything is written; HeaderAt is
// filled during the copy for the central directory, and DataAt for the read-back.
struct TEntry {
  std::string Name;
  std::string File;
  TFileSum Sum;
  int64_t HeaderAt = 0;
  int64_t DataAt = 0;
};

// The DOS time and date of a moment.
void DosStamp(platform::TDateTime now, uint16_t& time, uint16_t& date) {
  int y, mo, d, h, mi, s, ms;
  platform::DecodeDate(now, y, mo, d);
  platform::DecodeTime(now, h, mi, s, ms);
  // The year field counts from 1980 and cannot hold anything earlier, so an older date becomes 1
  // January 1980.
  if (y < 1980) y = 1980, mo = 1, d = 1;
  // Seconds are kept in steps of two to fit 5 bits. For 14:30:45 this is 14*2048 + 30*32 + 22 =
  // 29654, which reads back as 14:30:44.
  time = static_cast<uint16_t>((h << 11) | (mi << 5) | (s / 2));
  // For 17 May 2024 this is 44*512 + 5*32 + 17 = 22705.
  date = static_cast<uint16_t>(((y - 1980) << 9) | (mo << 5) | d);
}

// The local header (kind 0) or the central one (kind 1) of an entry.
std::vector<uint8_t> Header(const TEntry& e, bool central, uint16_t time, uint16_t date) {
  std::vector<uint8_t> b;
  Put32(b, central ? 0x02014b50 : 0x04034b50);
  // Only the central header has this field; the fields from here to the name length otherwise run
  // in the same order in both kinds.
  if (central) Put16(b, (3 << 8) | 20);  // made on Unix, zip 2.0
  Put16(b, 20);
  Put16(b, 0x0800);  // names in UTF-8
  Put16(b, 0);       // stored
  Put16(b, time);
  Put16(b, date);
  Put32(b, e.Sum.Crc);
  // Compressed and uncompressed size are the same number, because the entry is stored.
  Put32(b, static_cast<uint32_t>(e.Sum.Size));
  Put32(b, static_cast<uint32_t>(e.Sum.Size));
  Put16(b, static_cast<uint32_t>(e.Name.size()));
  Put16(b, 0);  // extra
  if (central) {
    Put16(b, 0);                 // comment
    Put16(b, 0);                 // disk
    Put16(b, 0);                 // internal attributes
    // The Unix mode sits in the upper 16 bits: octal 0100000 marks a regular file and 0600 gives
    // its owner read and write.
    Put32(b, (0100600u) << 16);  // a regular file, the user's alone
    Put32(b, static_cast<uint32_t>(e.HeaderAt));
  }
  b.insert(b.end(), e.Name.begin(), e.Name.end());
  return b;
}

// The CRC-32 of a range of an open file.
bool RangeCrc(platform::TFile& f, int64_t at, int64_t size, uint32_t& crc) {
  std::vector<char> buffer(static_cast<size_t>(kChunk));
  uLong c = ::crc32(0L, Z_NULL, 0);
  while (size > 0) {
    const int64_t n = f.ReadAt(at, buffer.data(), std::min<int64_t>(size, kChunk));
    // Zero means the file ended before the range did, so a truncated archive fails here just as a
    // read error does.
    if (n <= 0) return false;
    c = ::crc32(c, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(n));
    at += n;
    size -= n;
  }
  crc = static_cast<uint32_t>(c);
  return true;
}

TArchiveOutcome Refused(std::u16string reason) {
  return {.Done = false, .Reason = std::move(reason), .Archive = {}};
}

}  // namespace

std::u16string MoveArchiveStem(const std::u16string& product, platform::TDateTime now) {
  return product + u" - Backup " + BackupStamp(now);
}

TArchiveOutcome WriteMoveArchive(const TLivePair& live, const std::string& folder, const std::u16string& product,
                                 platform::TDateTime now) {
  platform::TFileSystem& fs = platform::ActiveFileSystem();
  if (std::u16string p = LiveProblems(live); !p.empty()) return Refused(p);
  const std::string stem = platform::Utf16ToUtf8(MoveArchiveStem(product, now));
  const std::string archive = (folder.ends_with('/') ? folder : folder + "/") + stem + ".dovra";
  std::vector<TEntry> entries{{.Name = stem + ".adb", .File = live.Database, .Sum = {}, .HeaderAt = 0, .DataAt = 0}};
  if (!live.Container.empty())
    entries.push_back({.Name = stem + ".cfs", .File = live.Container, .Sum = {}, .HeaderAt = 0, .DataAt = 0});
  // An estimate with room for headers: 4096 bytes, plus each file's size and 200 more. Files of
  // 1,000,000 and 500,000 bytes need 1,504,496.
  int64_t needed = 4096;
  for (TEntry& e : entries) {
    const std::optional<TFileSum> sum = SumOfFile(e.File);
    if (!sum) return Refused(Shown(e.File) + u": " + SystemReason());
    if (sum->Size > kMaxEntryBytes) return Refused(Shown(e.File) + u": the file is too large for the archive (4 GB)");
    e.Sum = *sum;
    needed += sum->Size + 200;
  }
  // A negative answer skips this check instead of refusing the archive; a full disk then shows up
  // as a failed write.
  if (const int64_t free = DiskFreeBytes(folder); free >= 0 && free < needed)
    return Refused(Shown(folder) + u": not enough free space for the archive (" +
                   platform::Utf8ToUtf16(std::to_string(needed)) + u" bytes needed)");
  const std::string temp = TemporaryBeside(archive);
  std::unique_ptr<platform::TFile> out = fs.CreateAlways(temp, platform::TFileShare::None);
  if (!out) return Refused(Shown(archive) + u": " + SystemReason());
  // From here each early return closes the temporary file and deletes it. The handle is released
  // first, so the file is no longer open when Delete runs.
  platform::TScopeExit drop([&] {
    out.reset();
    fs.Delete(temp);
  });
  ::chmod(temp.c_str(), 0600);
  uint16_t time = 0, date = 0;
  DosStamp(now, time, date);
  const auto failed = [&](const std::string& file) { return Refused(Shown(file) + u": " + SystemReason()); };
  int64_t pos = 0;
  std::vector<char> buffer(static_cast<size_t>(kChunk));
  for (TEntry& e : entries) {
    // Must be set before the header is written, since the central directory later points back to
    // this offset.
    e.HeaderAt = pos;
    const std::vector<uint8_t> header = Header(e, false, time, date);
    if (!out->WriteAt(pos, header.data(), static_cast<int64_t>(header.size()))) return failed(archive);
    pos += static_cast<int64_t>(header.size());
    e.DataAt = pos;
    std::unique_ptr<platform::TFile> in = fs.OpenExisting(e.File, false, platform::TFileShare::ReadWrite);
    if (!in) return failed(e.File);
    uLong crc = ::crc32(0L, Z_NULL, 0);
    // Reads to the actual end of the file rather than to the size measured earlier, so a file that
    // has grown is noticed by the check below.
    for (int64_t done = 0;;) {
      const int64_t n = in->ReadAt(done, buffer.data(), kChunk);
      if (n < 0) return failed(e.File);
      if (n == 0) break;
      crc = ::crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(n));
      if (!out->WriteAt(pos, buffer.data(), n)) return failed(archive);
      pos += n;
      done += n;
    }
    // The header already written carries the size and CRC-32 of the first pass. If the second pass
    // differs, header and data no longer agree, and the archive is given up.
    if (pos - e.DataAt != e.Sum.Size || static_cast<uint32_t>(crc) != e.Sum.Crc)
      return Refused(Shown(e.File) + u": the file changed while it was read");
  }
  const int64_t centralAt = pos;
  for (const TEntry& e : entries) {
    const std::vector<uint8_t> header = Header(e, true, time, date);
    if (!out->WriteAt(pos, header.data(), static_cast<int64_t>(header.size()))) return failed(archive);
    pos += static_cast<int64_t>(header.size());
  }
  std::vector<uint8_t> end;
  // The end record: signature, two disk numbers, the entry count for this disk and in total, the
  // directory's size and offset, and an empty comment.
  Put32(end, 0x06054b50);
  Put16(end, 0);
  Put16(end, 0);
  Put16(end, static_cast<uint32_t>(entries.size()));
  Put16(end, static_cast<uint32_t>(entries.size()));
  Put32(end, static_cast<uint32_t>(pos - centralAt));
  Put32(end, static_cast<uint32_t>(centralAt));
  Put16(end, 0);
  if (!out->WriteAt(pos, end.data(), static_cast<int64_t>(end.size()))) return failed(archive);
  // The data is synced before the rename below, so the final name is not given to contents still
  // waiting to reach the disk.
  if (!out->Sync() || !out->Close()) return failed(archive);
  out.reset();
  // Read back: every entry's bytes against the CRC-32 of its file.
  {
    std::unique_ptr<platform::TFile> back = fs.OpenExisting(temp, false, platform::TFileShare::ReadWrite);
    if (!back) return failed(archive);
    for (const TEntry& e : entries) {
      uint32_t crc = 0;
      if (!RangeCrc(*back, e.DataAt, e.Sum.Size, crc) || crc != e.Sum.Crc)
        return Refused(Shown(archive) + u": the archive read back differs from " + Shown(e.File));
    }
  }
  if (!fs.Rename(temp, archive) || !fs.SyncFolder(archive)) return failed(archive);
  // Only now is the clean-up called off; a failure of any step before this still runs it.
  drop.Dismiss();
  return {.Done = true, .Reason = {}, .Archive = archive};
}

TRestoreOutcome RestoreMoveArchive(const TRestoreRequest& request) {
  namespace stdfs = std::filesystem;
  const std::string unpack = UnpackFolderOf(request.Live);
  std::error_code ec;
  // Clears what an interrupted restore may have left, which would otherwise be counted among the
  // unpacked files.
  stdfs::remove_all(unpack, ec);
  if (!stdfs::create_directory(unpack, ec))
    return {.Reason = Shown(unpack) + u": " + platform::Utf8ToUtf16(ec.message())};
  ::chmod(unpack.c_str(), 0700);
  // Runs after RestorePair at the end has returned, so the unpacked pair exists for the whole
  // restore and is gone afterwards.
  platform::TScopeExit removeUnpacked([&] {
    std::error_code ignored;
    stdfs::remove_all(unpack, ignored);
  });
  // The free space less what the staging and the safety backup need.
  const int64_t free = DiskFreeBytes(unpack);
  try {
    platform::zip::TZipArchive zip;
    zip.SetFileName(request.Chosen);
    zip.SetBaseDir(unpack);
    zip.SetMaxEntries(2);
    // Half the free space is the limit: with 8 GB free, at most 4 GB may be unpacked. A negative
    // free count sets no limit here.
    if (free >= 0) zip.SetMaxTotalBytes(static_cast<uint64_t>(free / 2));
    zip.OpenArchive(platform::zip::TZipOpenMode::fmOpenRead);
    // Declared after the opening, so the archive is closed when this block ends, also when
    // ExtractFiles throws.
    platform::TScopeExit close([&] { zip.CloseArchive(); });
    zip.ExtractFiles("*");
  } catch (const std::exception& e) {
    return {.Reason = Shown(request.Chosen) + u": " + platform::Utf8ToUtf16(e.what())};
  }
  std::vector<std::string> databases, containers, others;
  // The walk goes into subfolders, so a file is found wherever the archive placed it. If the
  // folder cannot be opened, the walk is empty and the count check below refuses it.
  for (const auto& entry : stdfs::recursive_directory_iterator(unpack, ec)) {
    if (entry.is_directory(ec)) continue;
    const std::string name = entry.path().string();
    std::string lower = entry.path().extension().string();
    // Lower-casing lets "DATA.ADB" count as a database; the cast avoids passing a negative char to
    // tolower.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    (!entry.is_regular_file(ec) ? others
     : lower == ".adb"          ? databases
     : lower == ".cfs"          ? containers
                                : others)
        .push_back(name);
  }
  if (databases.size() != 1 || containers.size() > 1 || !others.empty())
    return {.Reason = Shown(request.Chosen) +
                      u": not an archive of Dovra's data (one database file and at most one picture container)"};
  // The pair under one name, as a backup pair is.
  const std::string database = unpack + "/data.adb";
  stdfs::rename(databases.front(), database, ec);
  if (!ec && !containers.empty()) stdfs::rename(containers.front(), unpack + "/data.cfs", ec);
  if (ec) return {.Reason = Shown(unpack) + u": " + platform::Utf8ToUtf16(ec.message())};
  // A copy keeps the caller's other settings; only Chosen changes, from the archive to the
  // unpacked database.
  TRestoreRequest pair = request;
  pair.Chosen = database;
  return RestorePair(pair);
}

}  // namespace dovra
