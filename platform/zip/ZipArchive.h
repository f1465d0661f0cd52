// Zip archives as the program uses them: the move-to-another-PC archive
// (two files added by bare name, all extracted) and the package document of
// an e-book (one entry extracted by name with its folders). Over libzip.
//
// Extraction treats the archive as hostile: entries whose names hold "..",
// begin with "/" or a drive, contain "\" or empty steps, and entries that
// are links or devices are refused; an entry that inflates past its
// declared size, or past 1000 times its packed size above 1 MiB, or past
// the total limit (1 GiB unless the caller gives another) stops extraction,
// and an archive of more entries than its limit (10,000 unless given) is
// refused before anything is written. Every file is written under a
// temporary name in its folder and renamed when whole, and folders are made
// and entered without following links, so nothing lands outside BaseDir.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/Exceptions.h"

struct zip;

namespace platform::zip {

DOVRA_DECLARE_EXCEPTION(EZipError, Exception)

enum class TZipOpenMode : uint8_t {
  fmCreate,    // a new archive; an existing file of that name is replaced on close
  fmOpenRead,  // an existing archive, to extract from
};

inline constexpr uint64_t kRatioFloorBytes = uint64_t{1} << 20;
inline constexpr uint64_t kMaxRatio = 1000;
inline constexpr uint64_t kDefaultMaxTotalBytes = uint64_t{1} << 30;
inline constexpr uint64_t kDefaultMaxEntries = 10000;

class TZipArchive {
 public:
  TZipArchive() = default;
  ~TZipArchive();
  TZipArchive(const TZipArchive&) = delete;
  TZipArchive& operator=(const TZipArchive&) = delete;

  const std::string& FileName() const { return FFileName; }
  void SetFileName(std::string fileName) { FFileName = std::move(fileName); }
  const std::string& BaseDir() const { return FBaseDir; }
  void SetBaseDir(std::string baseDir) { FBaseDir = std::move(baseDir); }
  // The most bytes one ExtractFiles may write in all.
  uint64_t MaxTotalBytes() const { return FMaxTotalBytes; }
  void SetMaxTotalBytes(uint64_t bytes) { FMaxTotalBytes = bytes; }
  // The most entries an archive may hold for ExtractFiles to take from it.
  uint64_t MaxEntries() const { return FMaxEntries; }
  void SetMaxEntries(uint64_t entries) { FMaxEntries = entries; }

  // EZipError when the archive cannot be opened or made.
  void OpenArchive(TZipOpenMode mode);
  // Adds the files that path names: a file, or a name mask ("*", "?") in
  // its last step; a relative path is taken under BaseDir. Each is stored
  // under its bare name and read when the archive closes. Returns the number
  // added; EZipError when the archive is not open for writing.
  int AddFiles(const std::string& path);
  // Extracts every entry whose file name (its last step) matches mask,
  // ignoring case ("*.*" and "*" match all), under BaseDir with the entry's
  // folders. Returns the number extracted; EZipError at the first entry
  // refused or failed (those before it stay), or before any when the
  // archive holds more entries than MaxEntries.
  int ExtractFiles(const std::string& mask);
  // Writes what was added; EZipError when that fails (the file is then as before).
  void CloseArchive();
  bool Active() const { return FArchive != nullptr; }

 private:
  std::string FFileName;
  std::string FBaseDir;
  uint64_t FMaxTotalBytes = kDefaultMaxTotalBytes;
  uint64_t FMaxEntries = kDefaultMaxEntries;
  ::zip* FArchive = nullptr;  // owned while open
  bool FWriting = false;
};

// Whether an entry name may be extracted: relative, "/"-separated steps
// that are neither empty, "." nor "..", no "\" and no drive.
bool IsSafeEntryName(const std::string& name);

}  // namespace platform::zip
