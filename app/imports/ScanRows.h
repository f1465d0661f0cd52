// The result rows of a music and film scan: one row of 22 texts per new
// file, in the disc and film layout of the book import, which reads them.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "app/mediatags/MediaTags.h"

namespace dovra {

inline constexpr int kScanCells = 22;
using TScanRow = std::array<std::u16string, kScanCells>;  // cells 1 to 22 at 0 to 21

class TScanRows {
 public:
  void Clear() { FRows.clear(); }
  void Append(TScanRow row) { FRows.push_back(std::move(row)); }
  size_t Count() const { return FRows.size(); }
  // Cell 1 to 22 of row 1 to Count().
  const std::u16string& Cell(size_t row, int cell) const { return FRows.at(row - 1).at(static_cast<size_t>(cell - 1)); }
  const std::vector<TScanRow>& Rows() const { return FRows; }

 private:
  std::vector<TScanRow> FRows;
};

// A new file's row: the tags read, the owner, today as "dd/mm/yyyy" with
// the user's separator, and the length text (empty for none).
TScanRow ScanRowOf(const std::string& path, const mediatags::TMediaTags& tags, const std::u16string& owner,
                   const std::u16string& today, const std::u16string& lengthText);

}  // namespace dovra
