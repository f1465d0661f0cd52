// How the tag writers change a file: whole or not at all. The new file is
// written beside it from new bytes and ranges of the old file, made
// durable, and renamed over it; any failure removes the new file and
// leaves the old one byte for byte. Through the active file system, so
// that tests can fail any step.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dovra::mediatags {

struct TFilePiece {
  std::string Bytes;  // written as they are, or
  int64_t From = 0;   // a range of the old file, when Bytes is empty
  int64_t Count = 0;
};

inline TFilePiece NewBytes(std::string bytes) {
  return {.Bytes = std::move(bytes), .From = 0, .Count = 0};
}
inline TFilePiece OldRange(int64_t from, int64_t count) {
  return {.Bytes = {}, .From = from, .Count = count};
}

bool ReplaceFile(const std::string& path, const std::vector<TFilePiece>& pieces);

// Writes bytes over the file's first bytes in place, and makes them
// durable; the file keeps its length.
bool WriteFileStart(const std::string& path, const std::string& bytes);

}  // namespace dovra::mediatags
