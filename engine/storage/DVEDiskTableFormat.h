// Byte layout of a disk table's own pages, shared by their readers, writers
// and tests: page-map (PFS) pages, row pages, item pages and item chains.
// All integers are little-endian; offsets are within a page's data area
// (after the 21-byte page header of DVEDiskFormat.h).
//
//   PFS page      N slot values (16 bits: rows of a row page, free bytes of
//                 an item page, 0xFFFF = not the table's), then N kinds of
//                 2 bits (slot k in byte k div 4, bits 2(k mod 4) upwards);
//                 N = page data size * 8 div 18.
//   row page      slot map of ceil(R / 8) bytes (bit set = slot free), then
//                 R slots of one disk row each. A large row is a chain of
//                 row pages holding the row's bytes, no slot map.
//   item page     items packed from offset 0 in directory order, each a
//                 20-byte item header and its data; the directory of 4-byte
//                 entries (item id, item size) ends 2 bytes before the end,
//                 where the 16-bit item count sits.
//   item chain    first page: item header and the first data bytes; later
//                 pages: the next data bytes from offset 0.
#pragma once

#include <cstdint>

namespace dve::disktable {

// Page header types of table pages.
inline constexpr uint16_t kPageTypeItems = 10;
inline constexpr uint16_t kPageTypeItemChain = 11;
inline constexpr uint16_t kPageTypeRows = 12;
inline constexpr uint16_t kPageTypePFS = 13;

// Page map.
inline constexpr uint16_t kEmptySlot = 0xFFFF;
inline constexpr int kPFSBitsPerSlot = 18;
inline constexpr int kPFSValueSize = 2;
inline constexpr int kPFSMapItemSize = 8;  // PageNo, PageRecordCount

inline constexpr int32_t PFSItemsPerPage(int32_t pageDataSize) {
  return pageDataSize * 8 / kPFSBitsPerSlot;
}

// Item header.
inline constexpr int kItemHeaderSize = 20;
inline constexpr int kItemNumBlocksOffset = 0;
inline constexpr int kItemUncompressedSizeOffset = 4;
inline constexpr int kItemCompressedSizeOffset = 12;
inline constexpr int32_t kVarcharNumBlocks = -1;

// Item page directory.
inline constexpr int kDataItemSize = 4;  // ItemID, DataSize
inline constexpr int kItemCountSize = 2;
// Room an item page keeps besides its items: the count and one entry.
inline constexpr int kItemPageOverhead = kItemCountSize + kDataItemSize;

// Row pages.
inline constexpr int32_t SlotMapSize(int32_t recordsPerPage) {
  return (recordsPerPage + 7) / 8;
}

}  // namespace dve::disktable
