#include "engine/storage/DVEJournal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <stdexcept>

#include "engine/foundation/DVECrypto.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEWorkCounts.h"
#include "engine/storage/DVEDiskFormat.h"
#include "engine/storage/DVEJournalFormat.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Format.h"

namespace dve {
namespace {

namespace jf = journalformat;

// Bytes of the file per record: a page of the largest size. Journals made
// before held records of up to 1 GiB (a cut of the file kept whole); one
// that long is read only where the file could have held its bytes.
constexpr int64_t kMaxRecordSize = int64_t{1} << 16;
constexpr int64_t kMaxEarlierRecordSize = int64_t{1} << 30;
// Past this no file lies (2^31 pages of 64 KiB and its header): a record
// beyond it is damage, whatever its CRC says.
constexpr int64_t kMaxFileEnd = int64_t{1} << 48;
// The record buffer a journal keeps between records at most.
constexpr size_t kKeptRecordCapacity = size_t{1} << 20;
// A journal that grew past this in a commit is cut back at its end.
constexpr int64_t kCutBackSize = int64_t{1} << 20;
// The shortest file a version 1 journal can have begun on: a database
// header.
constexpr int64_t kVersion1MinLength = diskformat::kDBHeaderSize;
// Every file made has them: the free-space maps' first pages and the
// system directory.
constexpr int32_t kFixedPages = diskformat::kSystemDirectoryPage + 1;

struct THeader {
  uint32_t Version = jf::kVersion;
  uint32_t Salt = 0;
  int64_t Length = 0;
  int64_t Synced = 0;
  int64_t IdentityOffset = 0;
  uint32_t IdentitySize = 0;
  uint32_t Identity = 0;
  int64_t Size() const { return Version == jf::kVersion1 ? jf::kHeaderSize1 : jf::kHeaderSize; }
};

THeader HeaderOf(uint32_t salt, int64_t length, int64_t synced, int64_t identityOffset, uint32_t identitySize,
                 uint32_t identity) {
  THeader h;
  h.Salt = salt;
  h.Length = length;
  h.Synced = synced;
  h.IdentityOffset = identityOffset;
  h.IdentitySize = identitySize;
  h.Identity = identity;
  return h;
}

void EncodeHeader(uint8_t (&bytes)[jf::kHeaderSize], const THeader& h) {
  std::memset(bytes, 0, sizeof bytes);
  std::memcpy(bytes + jf::kSignatureOffset, jf::kSignature, sizeof jf::kSignature);
  platform::PutU32(bytes + jf::kVersionOffset, jf::kVersion);
  platform::PutU32(bytes + jf::kSaltOffset, h.Salt);
  platform::PutI64(bytes + jf::kLengthOffset, h.Length);
  platform::PutI64(bytes + jf::kSyncedOffset, h.Synced);
  platform::PutI64(bytes + jf::kIdentityOffsetOffset, h.IdentityOffset);
  platform::PutU32(bytes + jf::kIdentitySizeOffset, h.IdentitySize);
  platform::PutU32(bytes + jf::kIdentityOffset, h.Identity);
  platform::PutU32(bytes + jf::kHeaderCRCOffset, DVECalcBufferCRC32(0, bytes, jf::kHeaderCRCOffset));
}

enum class THeaderKind { Ended, Valid, Invalid };

// The first bytes of a journal: ended (empty, or the commit point's
// zeroes), a valid header of either version, or neither.
THeaderKind DecodeHeader(const uint8_t* bytes, int64_t count, THeader& h) {
  const int64_t ended = std::min<int64_t>(count, jf::kEndedSize);
  if (std::all_of(bytes, bytes + ended, [](uint8_t b) { return b == 0; })) return THeaderKind::Ended;
  if (count < jf::kHeaderSize1 || std::memcmp(bytes, jf::kSignature, sizeof jf::kSignature) != 0)
    return THeaderKind::Invalid;
  h.Version = platform::GetU32(bytes + jf::kVersionOffset);
  h.Salt = platform::GetU32(bytes + jf::kSaltOffset);
  h.Length = platform::GetI64(bytes + jf::kLengthOffset);
  if (h.Version == jf::kVersion1) {
    if (platform::GetU32(bytes + jf::kHeaderCRCOffset1) != DVECalcBufferCRC32(0, bytes, jf::kHeaderCRCOffset1))
      return THeaderKind::Invalid;
    h.Synced = 0;
    h.IdentityOffset = 0;
    h.IdentitySize = 0;
    h.Identity = 0;
  } else if (h.Version == jf::kVersion && count >= jf::kHeaderSize) {
    if (platform::GetU32(bytes + jf::kHeaderCRCOffset) != DVECalcBufferCRC32(0, bytes, jf::kHeaderCRCOffset))
      return THeaderKind::Invalid;
    h.Synced = platform::GetI64(bytes + jf::kSyncedOffset);
    h.IdentityOffset = platform::GetI64(bytes + jf::kIdentityOffsetOffset);
    h.IdentitySize = platform::GetU32(bytes + jf::kIdentitySizeOffset);
    h.Identity = platform::GetU32(bytes + jf::kIdentityOffset);
    if (h.Synced < 0 || h.IdentityOffset < 0 || h.IdentitySize > jf::kMaxIdentitySize) return THeaderKind::Invalid;
  } else {
    return THeaderKind::Invalid;
  }
  return h.Length >= 0 ? THeaderKind::Valid : THeaderKind::Invalid;
}

uint32_t RecordCRC(uint32_t salt, const uint8_t* head, const uint8_t* data, int64_t count) {
  uint8_t saltBytes[4];
  platform::PutU32(saltBytes, salt);
  uint32_t crc = DVECalcBufferCRC32(0, saltBytes, 4);
  crc = DVECalcBufferCRC32(crc, head, static_cast<int32_t>(jf::kRecordHeadSize));
  return DVECalcBufferCRC32(crc, data, static_cast<int32_t>(count));
}

std::u16string Wide(const std::string& path) {
  return platform::Utf8ToUtf16(path);
}

std::u16string LastError() {
  const uint32_t err = platform::FileLastError();
  return platform::SystemErrorMessage(err);
}

struct TRecord {
  int64_t Pos;
  std::vector<uint8_t> Bytes;
};

// Reads exactly count bytes at pos.
bool ReadExactly(platform::TFile& file, int64_t pos, void* buffer, int64_t count) {
  return file.ReadAt(pos, buffer, count) == count;
}

// How a run of records ends.
struct TRecordsEnd {
  int64_t At = -1;          // where the first record that fails begins; -1: at the journal's end
  bool Impossible = false;  // that record is whole (its CRC holds) but names bytes no file holds
};

// The journal's valid records under header from pos on, in the order
// written, up to the first that fails. fileSize: the most the file can have
// held, against which a record longer than a page is checked before it is
// read.
TRecordsEnd ReadRecords(platform::TFile& journal, const THeader& header, int64_t pos, int64_t fileSize,
                        std::vector<TRecord>& records) {
  const int64_t size = journal.Size();
  if (size < 0) throw std::runtime_error("size");
  while (pos < size) {
    uint8_t head[jf::kRecordHeadSize];
    if (size - pos < jf::kRecordHeadSize + jf::kRecordTailSize || !ReadExactly(journal, pos, head, jf::kRecordHeadSize))
      return {pos};
    const int64_t at = platform::GetI64(head + jf::kRecordOffsetOffset);
    const int64_t count = platform::GetU32(head + jf::kRecordLengthOffset);
    // A record longer than the journal is torn; one longer than a page is
    // one of an earlier journal only where the file held its bytes.
    if (count <= 0 || count > size - pos - jf::kRecordHeadSize - jf::kRecordTailSize) return {pos};
    if (count > kMaxRecordSize &&
        (count > kMaxEarlierRecordSize || at < 0 || at > std::max<int64_t>(fileSize, 0) - count))
      return {pos};
    TRecord record{at, std::vector<uint8_t>(static_cast<size_t>(count))};
    uint8_t tail[jf::kRecordTailSize];
    if (!ReadExactly(journal, pos + jf::kRecordHeadSize, record.Bytes.data(), count) ||
        !ReadExactly(journal, pos + jf::kRecordHeadSize + count, tail, jf::kRecordTailSize))
      return {pos};
    if (platform::GetU32(tail) != RecordCRC(header.Salt, head, record.Bytes.data(), count)) return {pos};
    if (at < 0 || at > kMaxFileEnd - count) return {pos, true};
    records.push_back(std::move(record));
    pos += jf::kRecordHeadSize + count + jf::kRecordTailSize;
  }
  return {};
}

// The file's bytes in [offset, offset + size) as the records put them back
// (bytes beyond the end count as zeros).
std::vector<uint8_t> RestoredBytes(platform::TFile& db, int64_t offset, uint32_t size,
                                   const std::vector<TRecord>& records) {
  std::vector<uint8_t> bytes(size, 0);
  const int64_t read = db.ReadAt(offset, bytes.data(), size);
  if (read < 0) throw std::runtime_error("read");
  const int64_t end = offset + size;
  // Last first, as the restore writes them: the oldest bytes win.
  for (auto r = records.rbegin(); r != records.rend(); ++r) {
    const int64_t from = std::max(offset, r->Pos);
    const int64_t to = std::min(end, r->Pos + static_cast<int64_t>(r->Bytes.size()));
    if (from < to)
      std::memcpy(bytes.data() + (from - offset), r->Bytes.data() + (from - r->Pos), static_cast<size_t>(to - from));
  }
  return bytes;
}

// Where the pages of the file whose database header is at offset begin, and
// their size, as the restored header states them; false when no sound
// header is there.
bool PagesOf(platform::TFile& db, int64_t offset, const std::vector<TRecord>& records, int64_t& first,
             int32_t& pageSize) {
  if (offset < 0 || offset > kMaxFileEnd) return false;
  const std::vector<uint8_t> bytes = RestoredBytes(db, offset, diskformat::kDBHeaderSize, records);
  const TDVEDBHeader h = TDVEDBHeader::Decode(bytes.data());
  if (!h.HasSignature() || !h.IsVersionValid() || h.PageSize == 0 || h.HeaderSize < diskformat::kDBHeaderSize)
    return false;
  const int64_t sfm = h.Version < diskformat::kStoredFunctionsVersion ? 0 : diskformat::kSFMHeaderSize;
  first = offset + h.HeaderSize + h.FSMHeaderSize + h.TLHeaderSize + sfm + h.LockedBytesCount + int64_t{h.ReservedSize};
  pageSize = h.PageSize;
  return true;
}

// What a read-write open makes of a journal.
struct TExamined {
  enum TVerdict { Ended, Restore, Foreign, Stale, Damaged } Verdict = Ended;
  THeader Header;
  std::vector<TRecord> Records;
  std::u16string Damage;  // what is wrong, for a damaged journal
};

TExamined Examine(platform::TFile& journal, platform::TFile& db) {
  TExamined e;
  const int64_t size = journal.Size();
  if (size < 0) throw std::runtime_error("size");
  uint8_t bytes[jf::kHeaderSize];
  const int64_t read = journal.ReadAt(0, bytes, std::min<int64_t>(size, jf::kHeaderSize));
  if (read < 0) throw std::runtime_error("read");
  switch (DecodeHeader(bytes, read, e.Header)) {
    case THeaderKind::Ended:
      return e;
    case THeaderKind::Invalid:
      e.Verdict = TExamined::Damaged;
      e.Damage = u"its header is neither valid nor ended";
      return e;
    case THeaderKind::Valid:
      break;
  }
  const THeader& h = e.Header;
  e.Verdict = TExamined::Damaged;
  if (h.Synced > size) {
    e.Damage = platform::Format(u"it is shorter (%d bytes) than its last sync reached (%d)", {size, h.Synced});
    return e;
  }
  const int64_t dbSize = db.Size();
  if (dbSize < 0) throw std::runtime_error("size");
  // Past the last sync a power loss may have kept any of the writes, in
  // any order: the first record that fails ends what is restored, and no
  // overwrite of the file depended on what follows. Below it, a failing
  // record was changed after it was made durable.
  const TRecordsEnd bad = ReadRecords(journal, h, h.Size(), std::max(dbSize, h.Length), e.Records);
  if (bad.Impossible) {
    e.Damage = platform::Format(u"its record at offset %d names bytes no file holds", {bad.At});
    return e;
  }
  if (bad.At >= 0 && bad.At < h.Synced) {
    e.Damage = platform::Format(u"its record at offset %d fails inside the part that was synced (%d bytes)",
                                {bad.At, h.Synced});
    return e;
  }
  int64_t reach = dbSize;
  for (const TRecord& r : e.Records) reach = std::max(reach, r.Pos + static_cast<int64_t>(r.Bytes.size()));
  // The length must be one the file's own header allows: its fixed pages at
  // least, in whole pages. A first version journal whose file has no header
  // at its start (a database appended to a program) is held to the header.
  const int64_t headerAt = h.Version == jf::kVersion1 ? 0 : h.IdentityOffset;
  int64_t first = 0;
  int32_t pageSize = 0;
  const bool paged = PagesOf(db, headerAt, e.Records, first, pageSize);
  if (!paged && h.Version != jf::kVersion1) {
    e.Verdict = TExamined::Foreign;
    return e;
  }
  const int64_t least = paged ? first + int64_t{kFixedPages} * pageSize : kVersion1MinLength;
  if (h.Length < least || h.Length > reach || (paged && (h.Length - first) % pageSize != 0)) {
    e.Damage = platform::Format(u"it states a length of %d bytes, where the file and the records allow %d to %d",
                                {h.Length, least, reach});
    return e;
  }
  // Every journal of the second version names its file.
  if (h.Version == jf::kVersion && h.IdentitySize == 0) {
    e.Damage = u"its header names no file";
    return e;
  }
  if (h.IdentitySize > 0) {
    const std::vector<uint8_t> identity = RestoredBytes(db, h.IdentityOffset, h.IdentitySize, e.Records);
    if (DVECalcBufferCRC32(0, identity.data(), static_cast<int32_t>(identity.size())) != h.Identity) {
      e.Verdict = TExamined::Foreign;
      return e;
    }
    // The file's change mark as the journal began and as the file holds it
    // now: the journal's own life raised it by one at most.
    if (h.IdentitySize > static_cast<uint32_t>(diskformat::kChangeMarkOffset)) {
      const uint8_t began = identity[diskformat::kChangeMarkOffset];
      uint8_t now = began;
      if (db.ReadAt(h.IdentityOffset + diskformat::kChangeMarkOffset, &now, 1) != 1) now = began;
      if (now != began && now != static_cast<uint8_t>(began + 1)) {
        e.Verdict = TExamined::Stale;
        return e;
      }
    }
  }
  e.Verdict = TExamined::Restore;
  return e;
}

// Writes the records back, last first, cuts the file and syncs it; the
// system's text of the failure, or empty.
std::u16string Restore(platform::TFile& db, const THeader& header, const std::vector<TRecord>& records) {
  // What lies beyond the length is cut off after: it is not written.
  for (auto r = records.rbegin(); r != records.rend(); ++r) {
    if (r->Pos >= header.Length) continue;
    const int64_t count = std::min(static_cast<int64_t>(r->Bytes.size()), header.Length - r->Pos);
    if (!db.WriteAt(r->Pos, r->Bytes.data(), count)) return LastError();
  }
  if (db.Size() != header.Length && !db.Truncate(header.Length)) return LastError();
  if (!db.Sync()) return LastError();
  return {};
}

EDVEException RestoreError(const std::u16string& shownName, const std::string& journalPath,
                           const std::u16string& reason) {
  return EDVEException(50035, u"Error - cannot restore database file '%s' from journal '%s': %s",
                       {shownName, Wide(journalPath), reason});
}

// Moves the journal out of the way under a name of its own beside it; the
// new path, or empty when no rename succeeded.
std::string KeepAside(platform::TFileSystem& fs, const std::string& path) {
  for (int n = 1; n <= 100; ++n) {
    const std::string kept = path + (n == 1 ? std::string(".kept") : ".kept" + std::to_string(n));
    if (platform::FileExists(kept)) continue;
    if (!fs.Rename(path, kept)) return {};
    // Neither name may come back after a power loss.
    fs.SyncFolder(kept);
    return kept;
  }
  return {};
}

}  // namespace

namespace {

std::mutex gUnsyncedSync;
std::set<std::string> gUnsynced;

bool MarkedUnsynced(const std::string& databasePath) {
  std::scoped_lock lock(gUnsyncedSync);
  return gUnsynced.contains(databasePath);
}

}  // namespace

void DVEMarkCommitsUnsynced(const std::string& databasePath, bool unsynced) {
  std::scoped_lock lock(gUnsyncedSync);
  if (unsynced) {
    gUnsynced.insert(databasePath);
  } else {
    gUnsynced.erase(databasePath);
  }
}

TDVEJournal::TDVEJournal(platform::TFileSystem& fs, const std::string& databasePath, std::u16string shownName)
    : FFileSystem(fs),
      FPath(PathOf(databasePath)),
      FShownName(std::move(shownName)),
      FSyncs(!MarkedUnsynced(databasePath)) {}

TDVEJournal::~TDVEJournal() = default;

std::string TDVEJournal::PathOf(const std::string& databasePath) {
  return databasePath + "-journal";
}

void TDVEJournal::Fail(int32_t code, const std::u16string& what) const {
  throw EDVEException(code, u"Error - journal '%s' of database file '%s': %s failed. ErrorMessage: %s",
                      {Wide(FPath), FShownName, what, LastError()});
}

void TDVEJournal::SetIdentityRegion(int64_t offset, uint32_t size) {
  FIdentityOffset = offset;
  FIdentitySize = std::min(size, jf::kMaxIdentitySize);
}

void TDVEJournal::Begin(platform::TFile& db) {
  FDatabase = &db;
  FStarted = false;
  FPending = false;
  FCovered.clear();
  FUndo.clear();
}

void TDVEJournal::Forget() {
  FDatabase = nullptr;
  FStarted = false;
  FPending = false;
  FCovered.clear();
  FUndo.clear();
  FKeptCovered.clear();
  FWrittenBeyond.clear();
  FKept = false;
  FHeaderWritten = false;
}

void TDVEJournal::Start(int32_t errorCode) {
  const int64_t length = FDatabase->Size();
  if (length < 0) Fail(errorCode, u"measuring the database file");
  FCommitLength = length;
  if (FKept) {
    // The journal goes on after the commits kept in it; this one's records
    // follow theirs.
    FCommitStart = FEnd;
    FStarted = true;
    FPending = false;
    return;
  }
  // Another process's open removes a journal it finds invalid: the name
  // must still lead to the file held.
  if (FFile && !FFile->IsAt(FPath)) FFile.reset();
  if (!FFile) {
    FFile = FFileSystem.CreateAlways(FPath, platform::TFileShare::None);
    if (!FFile)
      throw EDVEException(30361, u"Cannot create file: '%s' Error code: %d. ErrorMessage: %s",
                          {Wide(FPath), static_cast<int32_t>(platform::FileLastError()), LastError()});
    FMade = true;
  }
  FLength = length;
  FWrittenBeyond.clear();
  do {
    DVEFillRandomBuffer(&FSalt, sizeof FSalt);
  } while (FSalt == 0);
  // The file this journal belongs to, as it is before anything changes it.
  std::vector<uint8_t> identity(FIdentitySize, 0);
  if (FIdentitySize > 0 && FDatabase->ReadAt(FIdentityOffset, identity.data(), FIdentitySize) < 0)
    Fail(errorCode, u"reading the database file");
  FIdentity = DVECalcBufferCRC32(0, identity.data(), static_cast<int32_t>(FIdentitySize));
  FSynced = 0;
  FEnd = jf::kHeaderSize;
  FCommitStart = FEnd;
  FStarted = true;
  FHeaderWritten = false;
  FPending = false;
}

void TDVEJournal::WriteHeader(int32_t errorCode) {
  // Written with the first record and synced with it: a commit that only
  // appends needs no journal (what lies beyond the pages the free-space
  // header counts is cut off at the next open).
  uint8_t header[jf::kHeaderSize];
  EncodeHeader(header, HeaderOf(FSalt, FLength, FSynced, FIdentityOffset, FIdentitySize, FIdentity));
  if (!FFile->WriteAt(0, header, jf::kHeaderSize)) Fail(errorCode, u"writing the header");
  FHeaderWritten = true;
}

bool TDVEJournal::Covered(const std::vector<TRange>& ranges, int64_t& pos, int64_t end) {
  // Moves pos past the ranges; true when [pos, end) lies all inside them.
  // The ranges are sorted and disjoint: the search starts at the first that
  // ends after pos (a large commit keeps many).
  for (auto it = FirstEndingAfter(ranges, pos); it != ranges.end(); ++it) {
    if (it->Begin > pos) break;
    pos = it->End;
  }
  return pos >= end;
}

std::vector<TDVEJournal::TRange>::const_iterator TDVEJournal::FirstEndingAfter(const std::vector<TRange>& ranges,
                                                                               int64_t pos) {
  return std::upper_bound(ranges.begin(), ranges.end(), pos,
                          [](int64_t value, const TRange& r) { return value < r.End; });
}

void TDVEJournal::MarkCovered(std::vector<TRange>& ranges, int64_t begin, int64_t end) {
  auto it = std::lower_bound(ranges.begin(), ranges.end(), begin,
                             [](const TRange& r, int64_t value) { return r.End < value; });
  TRange merged{begin, end};
  auto last = it;
  while (last != ranges.end() && last->Begin <= end) {
    merged.Begin = std::min(merged.Begin, last->Begin);
    merged.End = std::max(merged.End, last->End);
    ++last;
  }
  it = ranges.erase(it, last);
  ranges.insert(it, merged);
}

bool TDVEJournal::RestoredAfterACrash(int64_t begin, int64_t end) const {
  // A crash puts back every commit in the journal: the file is cut to the
  // journal's first length, and the commits kept hold, synced, what they
  // overwrote as it was then, which the restore writes last.
  if (begin >= FLength) return true;
  int64_t at = begin;
  return Covered(FKeptCovered, at, std::min(end, FLength));
}

void TDVEJournal::Append(const void* bytes, int64_t count, int32_t errorCode) {
  if (!FFile->WriteAt(FEnd, bytes, count)) Fail(errorCode, u"writing a record");
  FEnd += count;
  DVECountWork(DVEWorkCounts().JournalBytes, static_cast<uint64_t>(count));
}

void TDVEJournal::Record(int64_t pos, int64_t count, int32_t errorCode) {
  if (!Active() || count <= 0) return;
  if (!FStarted) Start(errorCode);
  const int64_t end = std::min(pos + count, FCommitLength);
  int64_t at = std::max<int64_t>(pos, 0);
  while (at < end) {
    if (Covered(FCovered, at, end)) break;
    // The next piece not kept: up to the next kept range, and on one side
    // of the journal's first length.
    int64_t stop = end;
    // Covered left at in no range: the first range ending after it begins
    // after it.
    if (const auto next = FirstEndingAfter(FCovered, at); next != FCovered.end()) stop = std::min(stop, next->Begin);
    if (at < FLength) {
      stop = std::min(stop, FLength);
    } else {
      // Beyond it, the stretches no commit of this journal wrote hold what
      // the file's extension put there: nothing reads them back, and the
      // restore after a crash cuts them. (A fill of a file journals only
      // what lay in it when the journal began.)
      const auto it = std::upper_bound(FWrittenBeyond.begin(), FWrittenBeyond.end(), at,
                                       [](int64_t value, const TRange& r) { return value < r.End; });
      if (it != FWrittenBeyond.end() && it->Begin <= at) {
        stop = std::min(stop, it->End);
      } else {
        if (it != FWrittenBeyond.end()) stop = std::min(stop, it->Begin);
        MarkCovered(FCovered, at, stop);
        at = stop;
        continue;
      }
    }
    const int64_t n = std::min(stop - at, kMaxRecordSize);
    // Needed only to undo this commit in the process when a crash restores
    // those bytes without it: kept in memory, and the overwrite need not
    // wait for a sync.
    if (RestoredAfterACrash(at, at + n)) {
      TUndo undo{at, std::vector<uint8_t>(static_cast<size_t>(n))};
      const int64_t got = FDatabase->ReadAt(at, undo.Bytes.data(), n);
      if (got < 0) Fail(errorCode, u"reading the database file");
      if (got == 0) break;
      undo.Bytes.resize(static_cast<size_t>(got));
      FUndo.push_back(std::move(undo));
      MarkCovered(FCovered, at, at + got);
      at += got;
      continue;
    }
    // One buffer for every record: most are a page each, many a commit.
    std::vector<uint8_t>& record = FRecord;
    record.resize(static_cast<size_t>(jf::kRecordHeadSize + n + jf::kRecordTailSize));
    platform::PutI64(record.data() + jf::kRecordOffsetOffset, at);
    platform::PutU32(record.data() + jf::kRecordLengthOffset, static_cast<uint32_t>(n));
    const int64_t got = FDatabase->ReadAt(at, record.data() + jf::kRecordHeadSize, n);
    if (got < 0) Fail(errorCode, u"reading the database file");
    // What the file does not hold (it is shorter now) is not kept.
    if (got < n) {
      if (got == 0) break;
      platform::PutU32(record.data() + jf::kRecordLengthOffset, static_cast<uint32_t>(got));
      record.resize(static_cast<size_t>(jf::kRecordHeadSize + got + jf::kRecordTailSize));
    }
    platform::PutU32(record.data() + jf::kRecordHeadSize + got,
                     RecordCRC(FSalt, record.data(), record.data() + jf::kRecordHeadSize, got));
    if (!FHeaderWritten) WriteHeader(errorCode);
    Append(record.data(), static_cast<int64_t>(record.size()), errorCode);
    // A cut of a large file kept is not memory to hold on to.
    if (record.capacity() > kKeptRecordCapacity) std::vector<uint8_t>().swap(record);
    MarkCovered(FCovered, at, at + got);
    FPending = true;
    at += got;
  }
}

void TDVEJournal::SyncPending() {
  if (!FPending) return;
  if (Syncs()) {
    if (!FFile->Sync()) Fail(30379, u"syncing");
    // Made by a commit that needed no sync, its name is synced now.
    if (FMade && !FFileSystem.SyncFolder(FPath)) Fail(30379, u"syncing the folder");
    FMade = false;
    // What was synced is known from now on: a record that fails below it
    // is damage. The header is made durable by a later sync, or never.
    FSynced = FEnd;
    uint8_t header[jf::kHeaderSize];
    EncodeHeader(header, HeaderOf(FSalt, FLength, FSynced, FIdentityOffset, FIdentitySize, FIdentity));
    if (!FFile->WriteAt(0, header, jf::kHeaderSize)) Fail(30379, u"writing the header");
  }
  FPending = false;
}

bool TDVEJournal::BeforeWrite(int64_t pos, int64_t count, int32_t errorCode) {
  if (!Active()) return false;
  if (!FStarted) Start(errorCode);
  // Bytes beyond the first length need no record: the restore cuts them.
  Record(pos, count, errorCode);
  if (pos + count > FLength) MarkCovered(FWrittenBeyond, std::max(pos, FLength), pos + count);
  // Without syncs there is nothing to wait for.
  if (FPending && !Syncs()) SyncPending();
  return FPending;
}

void TDVEJournal::BeforeSetSize(int64_t size, int32_t errorCode, bool beyondData) {
  if (!Active()) return;
  if (!FStarted) Start(errorCode);
  const int64_t now = FDatabase->Size();
  // Bytes beyond the pages the file counts are no data: a restore needs
  // them back only when a commit kept in the journal counted more pages.
  if (size < now && (!beyondData || FKept)) Record(size, now - size, errorCode);
  // A cut takes bytes the records may keep; an extension overwrites none.
  if (size < now) SyncPending();
}

void TDVEJournal::Commit() {
  if (!FStarted && !FKept) {
    Forget();
    return;
  }
  const bool sync = Syncs();
  if (sync && !FDatabase->Sync())
    throw EDVEException(30379, u"Cannot flush file buffers for file: '%s'. ErrorCode:%d. ErrorMessage: %s",
                        {FShownName, static_cast<int32_t>(platform::FileLastError()), LastError()});
  if (!FHeaderWritten) {
    Forget();
    return;
  }
  const uint8_t zeros[jf::kHeaderSize] = {};
  if (!FFile->WriteAt(0, zeros, jf::kHeaderSize)) Fail(30379, u"ending the commit");
  if (sync && !FFile->Sync()) Fail(30379, u"syncing the end of the commit");
  // A large commit's records are no disk space to keep: the ended journal
  // is cut back. An empty journal is an ended one, so a cut lost in a crash
  // or one that fails leaves nothing to restore either way.
  if (FEnd > kCutBackSize) (void)FFile->Truncate(0);
  Forget();
}

void TDVEJournal::Defer() {
  if (!FHeaderWritten) {
    // Nothing of it needs undoing (it only appended, or wrote nothing).
    if (!FKept) Forget();
    FDatabase = nullptr;
    FStarted = false;
    return;
  }
  // What the later commits count on to be restored after a crash must be
  // on the disk.
  SyncPending();
  FKept = true;
  for (const TRange& r : FCovered) MarkCovered(FKeptCovered, r.Begin, r.End);
  FDatabase = nullptr;
  FStarted = false;
  FPending = false;
  FCovered.clear();
  FUndo.clear();
}

void TDVEJournal::Finish(platform::TFile& db) {
  if (!FKept || Active()) return;
  Begin(db);
  Commit();
}

void TDVEJournal::Rollback() {
  if (!FStarted) {
    if (FKept) {
      FDatabase = nullptr;
    } else {
      Forget();
    }
    return;
  }
  platform::TFile& db = *FDatabase;
  std::u16string reason;
  try {
    // This commit's records, after those of the commits kept before it;
    // the header in memory, as the one in the file may be zeroed already
    // (a failure at the commit point).
    THeader header = HeaderOf(FSalt, FLength, FSynced, FIdentityOffset, FIdentitySize, FIdentity);
    header.Length = FCommitLength;
    std::vector<TRecord> records;
    if (FHeaderWritten) ReadRecords(*FFile, header, FCommitStart, kMaxFileEnd, records);
    for (TUndo& undo : FUndo) records.push_back({undo.Pos, std::move(undo.Bytes)});
    FUndo.clear();
    reason = Restore(db, header, records);
  } catch (const std::runtime_error&) {
    reason = LastError();
  }
  if (!reason.empty()) {
    Forget();
    throw RestoreError(FShownName, FPath, reason);
  }
  if (FKept) {
    // The commits before it stay kept, and their records with them. A
    // failure at the commit point may have zeroed the header already: it
    // is written again, or the kept commits could no longer be undone.
    // The records of the commit undone are written over by the next one:
    // no sync reached past them any more.
    FSynced = std::min(FSynced, FCommitStart);
    uint8_t bytes[jf::kHeaderSize];
    EncodeHeader(bytes, HeaderOf(FSalt, FLength, FSynced, FIdentityOffset, FIdentitySize, FIdentity));
    if (FHeaderWritten && (!FFile->WriteAt(0, bytes, jf::kHeaderSize) || (Syncs() && !FFile->Sync()))) {
      const std::u16string failed = LastError();
      Forget();
      throw RestoreError(FShownName, FPath, failed);
    }
    FEnd = FCommitStart;
    FDatabase = nullptr;
    FStarted = false;
    FCovered.clear();
    return;
  }
  const uint8_t zeros[jf::kHeaderSize] = {};
  const bool ended = !FHeaderWritten || (FFile->WriteAt(0, zeros, jf::kHeaderSize) && (!Syncs() || FFile->Sync()));
  Forget();
  // The file is whole again; a journal left valid restores it once more.
  if (!ended) FFile.reset();
}

TDVEJournal::TFound TDVEJournal::Probe(platform::TFileSystem& fs, const std::string& databasePath) {
  const std::string path = PathOf(databasePath);
  if (!platform::FileExists(path)) return TFound::None;
  std::unique_ptr<platform::TFile> file = fs.OpenExisting(path, false, platform::TFileShare::ReadWrite);
  if (!file) return platform::FileLastError() == EWOULDBLOCK ? TFound::Locked : TFound::Unfinished;
  uint8_t bytes[jf::kHeaderSize];
  THeader header;
  const int64_t read = file->ReadAt(0, bytes, jf::kHeaderSize);
  // A damaged journal is the read-write open's to keep aside.
  return read >= 0 && DecodeHeader(bytes, read, header) == THeaderKind::Ended ? TFound::None : TFound::Unfinished;
}

void TDVEJournal::Recover(platform::TFileSystem& fs, platform::TFile& db, const std::string& databasePath,
                          const std::u16string& shownName) {
  const std::string path = PathOf(databasePath);
  if (!platform::FileExists(path)) return;
  std::unique_ptr<platform::TFile> journal = fs.OpenExisting(path, true, platform::TFileShare::None);
  if (!journal) {
    // A live process's commit is its own to finish.
    if (platform::FileLastError() == EWOULDBLOCK) return;
    throw RestoreError(shownName, path, LastError());
  }
  TExamined e;
  try {
    e = Examine(*journal, db);
  } catch (const std::runtime_error&) {
    throw RestoreError(shownName, path, LastError());
  }
  if (e.Verdict == TExamined::Foreign || e.Verdict == TExamined::Stale || e.Verdict == TExamined::Damaged) {
    // Neither is written to the file: the journal goes aside, whole, with
    // the bytes it holds, and the open stops.
    journal.reset();
    const std::string kept = KeepAside(fs, path);
    if (kept.empty()) throw RestoreError(shownName, path, u"the journal cannot be kept aside: " + LastError());
    if (e.Verdict == TExamined::Foreign)
      throw EDVEException(50036,
                          u"Error - database file '%s' has an unfinished commit of another file: its journal does not "
                          u"belong to it and was kept as '%s'; the file was not changed",
                          {shownName, Wide(kept)});
    if (e.Verdict == TExamined::Stale)
      throw EDVEException(50036,
                          u"Error - database file '%s' lies beside the journal of an earlier state of it: commits "
                          u"followed the one the journal would undo, so it was kept as '%s'; the file was not changed",
                          {shownName, Wide(kept)});
    throw RestoreError(shownName, path,
                       e.Damage + u"; it was kept as '" + Wide(kept) +
                           u"', with the bytes the file held before its unfinished commit, and the file was not "
                           u"changed");
  }
  if (e.Verdict == TExamined::Restore) {
    const std::u16string reason = Restore(db, e.Header, e.Records);
    if (!reason.empty()) throw RestoreError(shownName, path, reason);
  }
  journal.reset();
  // Once the file is whole the journal has no more use; a removal that
  // fails leaves one that restores the same bytes again.
  if (!fs.Delete(path) && e.Verdict == TExamined::Restore) throw RestoreError(shownName, path, LastError());
}

void TDVEJournal::RemoveStale(platform::TFileSystem& fs, const std::string& databasePath) {
  const std::string path = PathOf(databasePath);
  if (platform::FileExists(path)) fs.Delete(path);  // a journal held by another stays; its file is emptied anyway
}

}  // namespace dve
