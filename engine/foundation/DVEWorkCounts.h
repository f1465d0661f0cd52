// Counts of the engine's own work, for the tests and benchmarks that check
// how much work a statement takes (statements parsed, table structures
// loaded, index entries and rows read, temporary tables committed, bytes
// journaled). No
// count changes what a statement does; they only grow, and are read as the
// difference over a piece of work.
#pragma once

#include <atomic>
#include <cstdint>

namespace dve {

struct TDVEWorkCounts {
  // SQL commands parsed from their text.
  std::atomic<uint64_t> CommandsParsed{0};
  // Operator trees built for a query's run (not those a prepared query kept
  // from its last run).
  std::atomic<uint64_t> QueryTreesBuilt{0};
  // Opens of a disk table that read its definitions and page map from the
  // file (not those that found them kept from an earlier open).
  std::atomic<uint64_t> TableStructuresLoaded{0};
  // Copies of a stored table's field and constraint definitions made for
  // its cursors (not the opens that share the copies an earlier open made;
  // a statement's temporary tables not counted).
  std::atomic<uint64_t> DefinitionsCopied{0};
  // Opens of a dataset that took the fields and definitions its last open
  // made (a statement's own table run again, its definitions unchanged).
  std::atomic<uint64_t> FieldsKeptOpens{0};
  // Index entries a search walked over.
  std::atomic<uint64_t> IndexEntriesRead{0};
  // Rows a search loaded to test its conditions.
  std::atomic<uint64_t> RowsRead{0};
  // Rows a read through the record bitmap took from its reader's kept rows
  // instead of loading them (a join's look-up row met again).
  std::atomic<uint64_t> RowsTakenKept{0};
  // Rows of a join's scanned side whose matches came from the other side's
  // index held in memory.
  std::atomic<uint64_t> JoinRowsProbedInMemory{0};
  // Rows a join read in place from the join of its preserved side, without
  // that join's result table.
  std::atomic<uint64_t> JoinRowsReadInPlace{0};
  // Rows a query's root join handed to the query's reader as it read them
  // (a unidirectional query), without the join's result table.
  std::atomic<uint64_t> RowsHandedForward{0};
  // Values a result table's fill copied as bytes from the field they come
  // from, not read and written one by one.
  std::atomic<uint64_t> ResultColumnsCopied{0};
  // Commits of temporary tables' changes.
  std::atomic<uint64_t> TemporaryCommits{0};
  // Temporary tables whose rows were put in order in memory, without the
  // index of that order, rows of equal keys as they came.
  std::atomic<uint64_t> RowsOrderedInMemory{0};
  // The same, where rows of equal keys took the order an index built row by
  // row would give them, worked out by playing its inserts.
  std::atomic<uint64_t> RowsOrderedByReplay{0};
  // Rows a grouping gathered into its groups by a hash of their values,
  // without a sorted copy of its child (not those of an attempt given up).
  std::atomic<uint64_t> RowsGroupedByHash{0};
  // Bytes written to the journals of database files.
  std::atomic<uint64_t> JournalBytes{0};
  // Reads of a database file's bytes from the system (not those answered
  // from bytes kept in memory).
  std::atomic<uint64_t> DatabaseFileReads{0};
  // Texts of disk rows read from their item pages.
  std::atomic<uint64_t> TextsRead{0};
  // Changed pages the commits of the caches wrote to their stores (each page
  // once per commit).
  std::atomic<uint64_t> PagesCommitted{0};
  // Pages of a database file read and decrypted whole, and the bytes
  // decrypted of the file's pages (whole pages and the internal files'
  // pieces).
  std::atomic<uint64_t> PagesDecrypted{0};
  std::atomic<uint64_t> BytesDecrypted{0};
};

// The process's counts.
inline TDVEWorkCounts& DVEWorkCounts() {
  static TDVEWorkCounts counts;
  return counts;
}

inline void DVECountWork(std::atomic<uint64_t>& count, uint64_t n = 1) {
  count.fetch_add(n, std::memory_order_relaxed);
}

inline void DVECountDecrypted(uint64_t bytes, bool wholePage) {
  if (wholePage) DVECountWork(DVEWorkCounts().PagesDecrypted);
  DVECountWork(DVEWorkCounts().BytesDecrypted, bytes);
}

}  // namespace dve
