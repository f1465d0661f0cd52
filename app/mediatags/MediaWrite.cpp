/*
 * Builds a replacement piece by piece in a neighbouring file and swaps it in by rename, or
 * overwrites the opening bytes in place. The first route copies the whole file, so a tag may
 * change length; the second is for tags that fit where they stand. Both report a failed step as
 * false.
 */
#include "app/mediatags/MediaWrite.h"

#include <algorithm>
#include <memory>

#include "platform/os/FileSystem.h"
#include "platform/rtl/ScopeGuard.h"

namespace dovra::mediatags {

bool ReplaceFile(const std::string& path, const std::vector<TFilePiece>& pieces) {
  platform::TFileSystem& fs = platform::ActiveFileSystem();
  const std::unique_ptr<platform::TFile> old = fs.OpenExisting(path, false, platform::TFileShare::ReadWrite);
  if (!old) return false;
  const int64_t oldSize = old->Size();
  if (oldSize < 0) return false;
  const std::string temporary = path + "~";
  std::unique_ptr<platform::TFile> made = fs.CreateAlways(temporary, platform::TFileShare::None);
  if (!made) return false;
  bool renamed = false;
  // Runs on each later return. The new file is closed before it is deleted, because it was opened
  // without sharing.
  const platform::TScopeExit removeTemporary([&] {
    if (renamed) return;
    made.reset();
    fs.Delete(temporary);
  });
  int64_t at = 0;
  std::vector<char> buffer(64 * 1024);
  for (const TFilePiece& piece : pieces) {
    if (!piece.Bytes.empty()) {
      if (!made->WriteAt(at, piece.Bytes.data(), static_cast<int64_t>(piece.Bytes.size()))) return false;
      at += static_cast<int64_t>(piece.Bytes.size());
      continue;
    }
    // Subtracting keeps the sum from overflowing: with oldSize 100 and From 90, Count 10 passes
    // and 11 is refused.
    if (piece.From < 0 || piece.Count < 0 || piece.From > oldSize || piece.Count > oldSize - piece.From) return false;
    for (int64_t done = 0; done < piece.Count;) {
      const int64_t n = std::min<int64_t>(static_cast<int64_t>(buffer.size()), piece.Count - done);
      if (old->ReadAt(piece.From + done, buffer.data(), n) != n) return false;
      if (!made->WriteAt(at, buffer.data(), n)) return false;
      at += n;
      done += n;
    }
  }
  // The contents must be durable before the rename gives them the old name.
  if (!made->Sync() || !made->Close()) return false;
  if (!fs.Rename(temporary, path)) return false;
  renamed = true;
  fs.SyncFolder(path);
  return true;
}

bool WriteFileStart(const std::string& path, const std::string& bytes) {
  platform::TFileSystem& fs = platform::ActiveFileSystem();
  const std::unique_ptr<platform::TFile> file = fs.OpenExisting(path, true, platform::TFileShare::None);
  if (!file) return false;
  const int64_t size = file->Size();
  // Longer input would extend the file, so it is refused before any write.
  if (size < static_cast<int64_t>(bytes.size())) return false;
  return file->WriteAt(0, bytes.data(), static_cast<int64_t>(bytes.size())) && file->Sync() && file->Close();
}

}  // namespace dovra::mediatags
