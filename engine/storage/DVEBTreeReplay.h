// The order a B-tree gives entries whose keys compare equal depends on the
// tree's shape as it grew: neither the order they came in nor any order of
// their own. A sort that must read as such an index would is told that
// order here, by playing the inserts over small keys in memory instead of
// building the tree's pages.
#pragma once

#include <cstdint>
#include <vector>

namespace dve {

class TDVEBTreeKeyRef;

// Keys ranked for the play, one keyRef.KeySize() key per row in keys.
struct TDVEKeyRanks {
  // The rows in the keys' order (TDVEBTreeKeyRef::CompareKeys), rows of the
  // same key bytes as they came.
  std::vector<int64_t> Order;
  // Per row its key's rank; keys that compare equal share one.
  std::vector<uint32_t> Classes;
  // Whether keys of one rank differ in their bytes.
  bool EqualKeysDiffer = false;
};
// Keys with texts are first put in order by their bytes, so that the
// comparison, a collation's, runs only between keys of different bytes.
TDVEKeyRanks DVERankKeys(const TDVEBTreeKeyRef& keyRef, const std::vector<uint8_t>& keys);

// The entries of an empty TDVEBTree after TDVEBTree::InsertEntry of one key
// per row, rows 0, 1, ... in turn: classes[n] stands for row n's key (equal
// classes for keys that compare equal, a greater class for a greater key),
// the pages hold pageSize bytes and the keys are keySize bytes, leaf
// references leafReferenceSize bytes. The result lists the rows in the
// order of the tree's leaves, first to last. The same splits and shares
// as the tree's pages (DVEBTreeControllers.cpp) decide where each entry
// lands; a change there must come here too (the storage tests hold both
// side by side).
std::vector<int64_t> DVEReplayBTreeInserts(const std::vector<uint32_t>& classes, int32_t pageSize, int32_t keySize,
                                           int32_t leafReferenceSize);

// One page of the played tree, numbered by the order of its making (the
// order the tree takes new pages in; 0 is the root).
struct TDVEPlayedBTreePage {
  bool Leaf = true;
  bool Root = false;
  // The neighbours on the page's level; -1 for none.
  int32_t Left = -1;
  int32_t Right = -1;
  // Per entry the row whose key it holds (-1: the zero key a root puts in
  // its first entry when it splits), and its reference: a row on a leaf,
  // a child page on a node.
  std::vector<int64_t> KeyRows;
  std::vector<int64_t> Refs;
};

// The whole played tree, page by page, as DVEReplayBTreeInserts plays it.
std::vector<TDVEPlayedBTreePage> DVEPlayBTreeInserts(const std::vector<uint32_t>& classes, int32_t pageSize,
                                                     int32_t keySize, int32_t leafReferenceSize);

}  // namespace dve
