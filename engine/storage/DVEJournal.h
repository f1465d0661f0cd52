// The rollback journal of a disk database file: before a commit overwrites
// bytes the file held when the commit began, the journal keeps them, so that
// a commit cut short (a write error, a kill, a power loss) can be put back.
//
// The journal is the database file's path followed by "-journal", held
// under an exclusive flock while the database is open read-write. Layout:
// DVEJournalFormat.h. The journal is kept between commits: zeroing its
// header is the commit point. Its header names the file it belongs to (an
// identity of the file's header areas and the file's length when it
// began) and how far its last sync before an overwrite reached: a record
// that fails below that point is damage, past it a torn tail that no
// overwrite depended on.
//
// Sync points, when syncing is on: the journal (and its folder, until that
// has been synced once) before the first overwrite and before overwrites
// that follow records added since, except records of bytes that a crash
// restores without them (beyond the journal's first length, or kept already
// by a commit kept in it); the journal when a commit is kept; the database
// file before the header is zeroed. After each sync before an overwrite the
// header is written again with how far the sync reached (made durable by a
// later sync, or never: then less is known, nothing is wrong).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/FileSystem.h"

namespace dve {

// Engine setting: commits sync the journal and the database file. Off, a
// kill still loses nothing; a power loss may.
inline std::atomic<bool> DVESyncCommits{true};

// The commits of the database file at databasePath sync nothing while it
// is marked: a file made to take another's place whole, synced once before
// it does (TDVEReplacementFile), needs no sync per commit, as a crash
// before its rename leaves only a file no one opens. Journals made while
// the mark stands keep it.
void DVEMarkCommitsUnsynced(const std::string& databasePath, bool unsynced);

class TDVEJournal {
 public:
  // fs opens the journal (not owned); databasePath is the path of the
  // database file (for a database appended to a program, the program's);
  // shownName is how messages show the database file.
  TDVEJournal(platform::TFileSystem& fs, const std::string& databasePath, std::u16string shownName);
  ~TDVEJournal();
  TDVEJournal(const TDVEJournal&) = delete;
  TDVEJournal& operator=(const TDVEJournal&) = delete;

  static std::string PathOf(const std::string& databasePath);
  const std::string& Path() const { return FPath; }

  // Where the database file's header areas lie: a journal begun from now on
  // names the file by them (its identity). Until told, it names none.
  void SetIdentityRegion(int64_t offset, uint32_t size);
  // A commit of the database file db begins; the journal is made or taken
  // up at its first write.
  void Begin(platform::TFile& db);
  bool Active() const { return FDatabase != nullptr; }
  // True once the commit has written to the database file.
  bool Started() const { return FStarted; }
  // True once the journal's life (the commits it keeps until one ends it)
  // holds a record: a crash now restores what it kept.
  bool HeaderWritten() const { return FHeaderWritten; }
  // The commits before this one kept their records in the journal.
  bool Kept() const { return FKept; }

  // Keeps what [pos, pos + count) holds inside the commit's first length,
  // where not kept already; nothing is synced. What a crash restore puts
  // back without it (beyond the journal's first length, or kept by a
  // commit kept in it) is kept in memory, for this commit's undo in the
  // process; what lies beyond the journal's first length and no commit of
  // the journal wrote is not kept at all: it holds what an extension of
  // the file put there, which no page counted reads. A failed journal
  // write raises errorCode, the code of the write it comes before.
  void Record(int64_t pos, int64_t count, int32_t errorCode);
  // Before [pos, pos + count) is written: records it. True when records
  // wait for a sync (SyncBeforeWrites) that must come before the write
  // reaches the file; false when it may be written now.
  bool BeforeWrite(int64_t pos, int64_t count, int32_t errorCode);
  // Syncs what was recorded since the last sync: the writes held for it may
  // reach the file after it.
  void SyncBeforeWrites() { SyncPending(); }
  // Before the file is cut or extended to size bytes. beyondData: what a
  // cut takes off lies beyond the pages the file counts, which no restore
  // needs back unless commits kept in the journal counted more.
  void BeforeSetSize(int64_t size, int32_t errorCode, bool beyondData = false);

  // The commit point: the file is synced, the header zeroed; the commits
  // kept before it end with it. A journal that grew past 1 MiB is cut back
  // to nothing.
  void Commit();
  // Ends the commit without a commit point: the journal stays valid and the
  // next commit goes on in it (its records after this one's). A process
  // killed before a later Commit leaves the file as it was before all of
  // them. For commits nothing depends on yet (free-space operations).
  void Defer();
  // The commit point of commits kept, outside any commit.
  void Finish(platform::TFile& db);
  bool HasKept() const { return FKept; }
  // Puts the file back as it was when the commit began (the commits kept
  // before it stay); raises 50035 when it cannot (the journal stays for the
  // next read-write open).
  void Rollback();
  // Leaves the commit without touching either file (a commit that wrote
  // nothing, or a file given up).
  void Forget();

  enum class TFound { None, Locked, Unfinished };
  // What is at the journal path: nothing (or a journal whose commit ended),
  // a journal another process holds locked, or a journal to be dealt with
  // by a read-write open (an unfinished commit, or a damaged journal).
  static TFound Probe(platform::TFileSystem& fs, const std::string& databasePath);
  // At a read-write open, before anything of the file is read: a journal
  // held by a live process is left alone; an empty one, or one whose
  // commit ended, removed; an unfinished commit written back, the file cut
  // to its first length and synced, and the journal removed (50035 when
  // that fails, the journal kept for the next open). A journal that is
  // damaged (a header neither valid nor ended, a record that fails in the
  // part a sync covered, a length the file cannot have had) is renamed
  // beside the file and the open refused with 50035; one that belongs to
  // another file is renamed likewise and the open refused with 50036. The
  // file is not touched in either case; the message names the kept
  // journal, which holds the bytes the file had before the commit.
  static void Recover(platform::TFileSystem& fs, platform::TFile& db, const std::string& databasePath,
                      const std::u16string& shownName);
  // Removes a journal left at the path of a database file being made anew.
  static void RemoveStale(platform::TFileSystem& fs, const std::string& databasePath);

 private:
  struct TRange {
    int64_t Begin;
    int64_t End;
  };
  // Bytes kept in memory only, to undo this commit in the process.
  struct TUndo {
    int64_t Pos;
    std::vector<uint8_t> Bytes;
  };
  void Start(int32_t errorCode);
  void WriteHeader(int32_t errorCode);
  void Append(const void* bytes, int64_t count, int32_t errorCode);
  void SyncPending();
  [[noreturn]] void Fail(int32_t code, const std::u16string& what) const;
  bool Syncs() const { return FSyncs && DVESyncCommits.load(); }
  static bool Covered(const std::vector<TRange>& ranges, int64_t& pos, int64_t end);
  static std::vector<TRange>::const_iterator FirstEndingAfter(const std::vector<TRange>& ranges, int64_t pos);
  static void MarkCovered(std::vector<TRange>& ranges, int64_t begin, int64_t end);
  // True when a restore after a crash puts [begin, end) back without this
  // commit's records.
  bool RestoredAfterACrash(int64_t begin, int64_t end) const;

  platform::TFileSystem& FFileSystem;
  std::string FPath;
  std::u16string FShownName;
  std::unique_ptr<platform::TFile> FFile;
  platform::TFile* FDatabase = nullptr;
  bool FSyncs;  // not marked unsynced when made
  bool FStarted = false;
  bool FHeaderWritten = false;
  bool FKept = false;     // commits ended by Defer are in the journal
  bool FMade = false;     // made, and its folder entry not synced yet
  bool FPending = false;  // records since the last sync that a crash restore needs
  uint32_t FSalt = 0;
  int64_t FLength = 0;          // the database file's length when the journal began
  int64_t FCommitLength = 0;    // and when this commit began
  int64_t FCommitStart = 0;     // where this commit's records begin
  int64_t FEnd = 0;             // where the next record goes
  int64_t FSynced = 0;          // where the journal stood at its last sync
  int64_t FIdentityOffset = 0;  // the database file's header areas
  uint32_t FIdentitySize = 0;
  uint32_t FIdentity = 0;            // their CRC as the journal began
  std::vector<TRange> FCovered;      // sorted, disjoint
  std::vector<TRange> FKeptCovered;  // the same of the commits kept, synced
  // Beyond the journal's first length: what its commits wrote there (the
  // rest holds only what an extension of the file put there).
  std::vector<TRange> FWrittenBeyond;
  std::vector<TUndo> FUndo;      // this commit's records a crash needs none of
  std::vector<uint8_t> FRecord;  // the record being written
};

}  // namespace dve
