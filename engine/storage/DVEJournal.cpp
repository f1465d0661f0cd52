#include "engine/storage/DVEJournal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "engine/foundation/DVECrypto.h"
#include "engine/foundation/DVEExcept.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/Encoding.h"

namespace dve {
namespace {

constexpr char kSignature[8] = {'D', 'V', 'J', 'R', 'N', 'L', 0, 0};
constexpr uint32_t kVersion = 1;
constexpr int64_t kHeaderSize = 32;
constexpr int64_t kRecordHeadSize = 12;
constexpr int64_t kRecordTailSize = 4;
// Bytes read back from the file per step of a restore.
constexpr int64_t kMaxRecordSize = int64_t{1} << 30;
// The record buffer a journal keeps between records at most.
constexpr size_t kKeptRecordCapacity = size_t{1} << 20;

struct THeader {
  uint32_t Salt = 0;
  int64_t Length = 0;
};

void EncodeHeader(uint8_t (&bytes)[kHeaderSize], const THeader& h) {
  std::memset(bytes, 0, sizeof bytes);
  std::memcpy(bytes, kSignature, sizeof kSignature);
  platform::PutU32(bytes + 8, kVersion);
  platform::PutU32(bytes + 12, h.Salt);
  platform::PutI64(bytes + 16, h.Length);
  platform::PutU32(bytes + 28, DVECalcBufferCRC32(0, bytes, 28));
}

bool DecodeHeader(const uint8_t* bytes, int64_t count, THeader& h) {
  if (count < kHeaderSize || std::memcmp(bytes, kSignature, sizeof kSignature) != 0) return false;
  if (platform::GetU32(bytes + 8) != kVersion) return false;
  if (platform::GetU32(bytes + 28) != DVECalcBufferCRC32(0, bytes, 28)) return false;
  h.Salt = platform::GetU32(bytes + 12);
  h.Length = platform::GetI64(bytes + 16);
  return h.Length >= 0;
}

uint32_t RecordCRC(uint32_t salt, const uint8_t* head, const uint8_t* data, int64_t count) {
  uint8_t saltBytes[4];
  platform::PutU32(saltBytes, salt);
  uint32_t crc = DVECalcBufferCRC32(0, saltBytes, 4);
  crc = DVECalcBufferCRC32(crc, head, static_cast<int32_t>(kRecordHeadSize));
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

// The journal's valid records under header from pos on, in the order
// written.
void ReadRecords(platform::TFile& journal, const THeader& header, int64_t pos, std::vector<TRecord>& records) {
  const int64_t size = journal.Size();
  if (size < 0) throw std::runtime_error("size");
  while (pos + kRecordHeadSize + kRecordTailSize <= size) {
    uint8_t head[kRecordHeadSize];
    if (!ReadExactly(journal, pos, head, kRecordHeadSize)) break;
    const int64_t at = platform::GetI64(head);
    const int64_t count = platform::GetU32(head + 8);
    // A record longer than the journal is torn. One beyond the first
    // length (pages a kept commit appended) is cut off again after it.
    if (at < 0 || count <= 0 || count > kMaxRecordSize || pos + kRecordHeadSize + count + kRecordTailSize > size) break;
    TRecord record{at, std::vector<uint8_t>(static_cast<size_t>(count))};
    uint8_t tail[kRecordTailSize];
    if (!ReadExactly(journal, pos + kRecordHeadSize, record.Bytes.data(), count) ||
        !ReadExactly(journal, pos + kRecordHeadSize + count, tail, kRecordTailSize))
      break;
    if (platform::GetU32(tail) != RecordCRC(header.Salt, head, record.Bytes.data(), count)) break;
    records.push_back(std::move(record));
    pos += kRecordHeadSize + count + kRecordTailSize;
  }
}

// The same from the journal's own header; false with the header invalid.
bool ReadJournal(platform::TFile& journal, THeader& header, std::vector<TRecord>& records) {
  uint8_t bytes[kHeaderSize];
  const int64_t read = journal.ReadAt(0, bytes, kHeaderSize);
  if (read < 0) throw std::runtime_error("read");
  if (!DecodeHeader(bytes, read, header)) return false;
  ReadRecords(journal, header, kHeaderSize, records);
  return true;
}

// Writes the records back, last first, cuts the file and syncs it; the
// system's text of the failure, or empty.
std::u16string Restore(platform::TFile& db, const THeader& header, const std::vector<TRecord>& records) {
  for (auto r = records.rbegin(); r != records.rend(); ++r)
    if (!db.WriteAt(r->Pos, r->Bytes.data(), static_cast<int64_t>(r->Bytes.size()))) return LastError();
  if (db.Size() != header.Length && !db.Truncate(header.Length)) return LastError();
  if (!db.Sync()) return LastError();
  return {};
}

EDVEException RestoreError(const std::u16string& shownName, const std::string& journalPath,
                           const std::u16string& reason) {
  return EDVEException(50035, u"Error - cannot restore database file '%s' from journal '%s': %s",
                       {shownName, Wide(journalPath), reason});
}

}  // namespace

TDVEJournal::TDVEJournal(platform::TFileSystem& fs, const std::string& databasePath, std::u16string shownName)
    : FFileSystem(fs), FPath(PathOf(databasePath)), FShownName(std::move(shownName)) {}

TDVEJournal::~TDVEJournal() = default;

std::string TDVEJournal::PathOf(const std::string& databasePath) {
  return databasePath + "-journal";
}

void TDVEJournal::Fail(int32_t code, const std::u16string& what) const {
  throw EDVEException(code, u"Error - journal '%s' of database file '%s': %s failed. ErrorMessage: %s",
                      {Wide(FPath), FShownName, what, LastError()});
}

void TDVEJournal::Begin(platform::TFile& db) {
  FDatabase = &db;
  FStarted = false;
  FPending = false;
  FCovered.clear();
}

void TDVEJournal::Forget() {
  FDatabase = nullptr;
  FStarted = false;
  FPending = false;
  FCovered.clear();
  FKeptCovered.clear();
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
  FMade = false;
  if (!FFile) {
    FFile = FFileSystem.CreateAlways(FPath, platform::TFileShare::None);
    if (!FFile)
      throw EDVEException(30361, u"Cannot create file: '%s' Error code: %d. ErrorMessage: %s",
                          {Wide(FPath), static_cast<int32_t>(platform::FileLastError()), LastError()});
    FMade = true;
  }
  FLength = length;
  do {
    DVEFillRandomBuffer(&FSalt, sizeof FSalt);
  } while (FSalt == 0);
  FEnd = kHeaderSize;
  FCommitStart = FEnd;
  FStarted = true;
  FHeaderWritten = false;
  FPending = false;
}

void TDVEJournal::WriteHeader(int32_t errorCode) {
  // Written with the first record and synced with it: a commit that only
  // appends needs no journal (what lies beyond the pages the free-space
  // header counts is cut off at the next open).
  uint8_t header[kHeaderSize];
  EncodeHeader(header, THeader{FSalt, FLength});
  if (!FFile->WriteAt(0, header, kHeaderSize)) Fail(errorCode, u"writing the header");
  FHeaderWritten = true;
}

bool TDVEJournal::Covered(const std::vector<TRange>& ranges, int64_t& pos, int64_t end) {
  // Moves pos past the ranges; true when [pos, end) lies all inside them.
  for (const TRange& r : ranges) {
    if (r.End <= pos) continue;
    if (r.Begin > pos) break;
    pos = r.End;
  }
  return pos >= end;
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
}

void TDVEJournal::Record(int64_t pos, int64_t count, int32_t errorCode) {
  if (!Active() || count <= 0) return;
  if (!FStarted) Start(errorCode);
  const int64_t end = std::min(pos + count, FCommitLength);
  int64_t at = std::max<int64_t>(pos, 0);
  while (at < end) {
    if (Covered(FCovered, at, end)) break;
    // The next piece not kept: up to the next kept range.
    int64_t stop = end;
    for (const TRange& r : FCovered)
      if (r.Begin > at) {
        stop = std::min(stop, r.Begin);
        break;
      }
    const int64_t n = std::min(stop - at, kMaxRecordSize);
    // One buffer for every record: most are a page each, many a commit.
    std::vector<uint8_t>& record = FRecord;
    record.resize(static_cast<size_t>(kRecordHeadSize + n + kRecordTailSize));
    platform::PutI64(record.data(), at);
    platform::PutU32(record.data() + 8, static_cast<uint32_t>(n));
    const int64_t got = FDatabase->ReadAt(at, record.data() + kRecordHeadSize, n);
    if (got < 0) Fail(errorCode, u"reading the database file");
    // What the file does not hold (it is shorter now) is not kept.
    if (got < n) {
      if (got == 0) break;
      platform::PutU32(record.data() + 8, static_cast<uint32_t>(got));
      record.resize(static_cast<size_t>(kRecordHeadSize + got + kRecordTailSize));
    }
    platform::PutU32(record.data() + kRecordHeadSize + got,
                     RecordCRC(FSalt, record.data(), record.data() + kRecordHeadSize, got));
    if (!FHeaderWritten) WriteHeader(errorCode);
    Append(record.data(), static_cast<int64_t>(record.size()), errorCode);
    // A cut of a large file kept is not memory to hold on to.
    if (record.capacity() > kKeptRecordCapacity) std::vector<uint8_t>().swap(record);
    MarkCovered(FCovered, at, at + got);
    // Needed only to undo this commit in the process: a crash restores
    // those bytes without it, so the overwrite need not wait for a sync.
    if (!RestoredAfterACrash(at, at + got)) FPending = true;
    at += got;
  }
}

void TDVEJournal::SyncPending() {
  if (!FPending) return;
  if (DVESyncCommits.load()) {
    if (!FFile->Sync()) Fail(30379, u"syncing");
    if (FMade && !FFileSystem.SyncFolder(FPath)) Fail(30379, u"syncing the folder");
  }
  FMade = false;
  FPending = false;
}

void TDVEJournal::BeforeWrite(int64_t pos, int64_t count, int32_t errorCode) {
  if (!Active()) return;
  if (!FStarted) Start(errorCode);
  // Bytes beyond the first length need no record: the restore cuts them.
  Record(pos, count, errorCode);
  SyncPending();
}

void TDVEJournal::BeforeSetSize(int64_t size, int32_t errorCode) {
  if (!Active()) return;
  if (!FStarted) Start(errorCode);
  const int64_t now = FDatabase->Size();
  if (size < now) Record(size, now - size, errorCode);
  SyncPending();
}

void TDVEJournal::Commit() {
  if (!FStarted && !FKept) {
    Forget();
    return;
  }
  const bool sync = DVESyncCommits.load();
  if (sync && !FDatabase->Sync())
    throw EDVEException(30379, u"Cannot flush file buffers for file: '%s'. ErrorCode:%d. ErrorMessage: %s",
                        {FShownName, static_cast<int32_t>(platform::FileLastError()), LastError()});
  if (!FHeaderWritten) {
    Forget();
    return;
  }
  const uint8_t zeros[kHeaderSize] = {};
  if (!FFile->WriteAt(0, zeros, kHeaderSize)) Fail(30379, u"ending the commit");
  if (sync && !FFile->Sync()) Fail(30379, u"syncing the end of the commit");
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
    const THeader header{FSalt, FCommitLength};
    std::vector<TRecord> records;
    ReadRecords(*FFile, header, FCommitStart, records);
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
    uint8_t bytes[kHeaderSize];
    EncodeHeader(bytes, THeader{FSalt, FLength});
    if (FHeaderWritten && (!FFile->WriteAt(0, bytes, kHeaderSize) || (DVESyncCommits.load() && !FFile->Sync()))) {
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
  const uint8_t zeros[kHeaderSize] = {};
  const bool ended =
      !FHeaderWritten || (FFile->WriteAt(0, zeros, kHeaderSize) && (!DVESyncCommits.load() || FFile->Sync()));
  Forget();
  // The file is whole again; a journal left valid restores it once more.
  if (!ended) FFile.reset();
}

TDVEJournal::TFound TDVEJournal::Probe(platform::TFileSystem& fs, const std::string& databasePath) {
  const std::string path = PathOf(databasePath);
  if (!platform::FileExists(path)) return TFound::None;
  std::unique_ptr<platform::TFile> file = fs.OpenExisting(path, false, platform::TFileShare::ReadWrite);
  if (!file) return platform::FileLastError() == EWOULDBLOCK ? TFound::Locked : TFound::Unfinished;
  uint8_t bytes[kHeaderSize];
  THeader header;
  const int64_t read = file->ReadAt(0, bytes, kHeaderSize);
  return DecodeHeader(bytes, read, header) ? TFound::Unfinished : TFound::None;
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
  THeader header;
  std::vector<TRecord> records;
  bool valid = false;
  try {
    valid = ReadJournal(*journal, header, records);
  } catch (const std::runtime_error&) {
    throw RestoreError(shownName, path, LastError());
  }
  if (valid) {
    const std::u16string reason = Restore(db, header, records);
    if (!reason.empty()) throw RestoreError(shownName, path, reason);
  }
  journal.reset();
  // Once the file is whole the journal has no more use; a removal that
  // fails leaves one that restores the same bytes again.
  if (!fs.Delete(path) && valid) throw RestoreError(shownName, path, LastError());
}

void TDVEJournal::RemoveStale(platform::TFileSystem& fs, const std::string& databasePath) {
  const std::string path = PathOf(databasePath);
  if (platform::FileExists(path)) fs.Delete(path);  // a journal held by another stays; its file is emptied anyway
}

}  // namespace dve
