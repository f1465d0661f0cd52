// The container's directory: one flat array of 512-byte entries kept in a
// chain of directory pages (type 1), loaded whole when the container opens,
// with a name index and a parent index; the tree is made by each entry
// naming its parent entry (-1 = the root folder).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "container/CFSArrays.h"
#include "container/CFSFreeSpace.h"
#include "container/CFSKeys.h"
#include "container/CFSPageFile.h"

namespace cfs {

// File attribute bits of the platform.
inline constexpr uint32_t faReadOnly = 0x01;
inline constexpr uint32_t faHidden = 0x02;
inline constexpr uint32_t faSysFile = 0x04;
inline constexpr uint32_t faVolumeID = 0x08;
inline constexpr uint32_t faDirectory = 0x10;
inline constexpr uint32_t faArchive = 0x20;
inline constexpr int32_t faAnyFile = 0x1FF;

struct TDirectoryElement {
  int32_t FirstMapPageNo = -1;
  int64_t FileSize = 0;
  uint64_t CreationTime = 0;
  uint64_t LastModifiedTime = 0;
  uint64_t LastAccessTime = 0;
  uint32_t Attributes = 0;
  int32_t ParentID = -1;
  uint32_t FileCRC = 0;
  TPasswordHeaderBytes PasswordHeader{};
  uint8_t IsFolder = 0;
  uint8_t IsDeleted = 0;
  uint8_t EncMethod = 0;
  uint8_t Reserved1 = 0;
  std::string FileName;  // ANSI, at most 259 characters

  void Encode(uint8_t* out) const;
  void Decode(const uint8_t* in);
};

// The platform's search record.
struct TWin32FindData {
  uint32_t dwFileAttributes = 0;
  uint64_t ftCreationTime = 0;
  uint64_t ftLastAccessTime = 0;
  uint64_t ftLastWriteTime = 0;
  uint32_t nFileSizeHigh = 0;
  uint32_t nFileSizeLow = 0;
  std::string cFileName;
};

struct TSearchRec {
  int32_t Time = 0;  // DOS date and time, local
  int64_t Size = 0;
  int32_t Attr = 0;
  std::string Name;
  int32_t ExcludeAttr = 0;
  int32_t FindHandle = -1;
  TWin32FindData FindData;
};

// "\" and "/" both separate the folders of a container path.
inline bool IsPathSeparator(char c) {
  return c == '\\' || c == '/';
}

// The container's wildcard match ("?" one character, "*" any run); with
// ignoreCase two codes are equal when they differ by 32 and both have a bit
// above 64 set, as the directory has always compared them.
bool MaskMatch(const std::string& name, const std::string& mask, bool ignoreCase);
// Splits at the last separator before the last character; false when
// there is none.
bool SplitPath(const std::string& text, std::string& folder, std::string& name);

// The two indexes over a directory's entries.
enum class TDIRIndex { Name, Parent };

class TDIRArray {
 public:
  TDIRArray() = default;

  void SetSize(int32_t newSize);
  void AppendItem(const TDirectoryElement& value);
  void UpdateItem(const TDirectoryElement& value, int32_t position);
  const TDirectoryElement& ReadItem(int32_t position) const;
  int32_t FindPositionForInsert(const TDirectoryElement& value, bool byName, bool first, bool insert) const;
  // Where a new entry goes in the index (any place among its equals).
  int32_t InsertPosition(const TDirectoryElement& value, TDIRIndex index) const;
  // The first entry of the index equal to key; -1 when there is none.
  int32_t FirstPosition(const TDirectoryElement& key, TDIRIndex index) const;
  int32_t FindFileByName(const std::string& fileName, int32_t startDir) const;
  std::string GetFullFilePath(int32_t itemNo) const;
  int32_t FindFirst(const std::string& path, int32_t attr, TSearchRec& f, int32_t currentDir);
  int32_t FindNext(TSearchRec& f);
  void FindClose(TSearchRec& f);
  void PrepareSearchRecord(int32_t itemNo, TSearchRec& f) const;
  void BuildIndexes();

  int32_t ItemCount() const { return static_cast<int32_t>(Items.size()); }
  int32_t IndexElementsCount() const { return NameIndex.ItemCount(); }

  std::vector<TDirectoryElement> Items;
  TIntegerArray NameIndex;
  TIntegerArray ParentIndex;

 private:
  struct Found {
    TIntegerArray items;
    int32_t position = 0;
  };
  int32_t Compare(int32_t indexPosition, const TDirectoryElement& key, bool byName) const;
  int32_t FindIndexPosition(const TIntegerArray& index, const TDirectoryElement& old, int32_t position,
                            bool byName) const;
  std::vector<std::unique_ptr<Found>> FoundItems;
};

class TDIRManager {
 public:
  // pfm and fsm must outlive the manager.
  TDIRManager(TPageFileManager& pfm, TFreeSpaceManager& fsm);
  TDIRManager(const TDIRManager&) = delete;
  TDIRManager& operator=(const TDIRManager&) = delete;

  void Load();
  bool AddItem(const TDirectoryElement& item);
  void ReadItem(int32_t itemNo, TDirectoryElement& item) const { item = FDIR.ReadItem(itemNo); }
  void WriteItem(int32_t itemNo, const TDirectoryElement& item);

  int32_t FindByName(const std::string& fileName) const { return FDIR.FindFileByName(fileName, CurrentDir); }
  std::string GetFullFilePath(int32_t itemNo) const { return FDIR.GetFullFilePath(itemNo); }

  int32_t FileCreate(const std::string& fileName, const std::string& password, const std::string& question,
                     const std::string& answer);
  int32_t FileOpen(const std::string& fileName, const std::string& password, std::string& key);
  // Opens an entry by number, without a password test (repair).
  void FileOpenByNumber(int32_t itemNo);
  void FileClose(int32_t itemNo);
  int32_t GetOpenFiles(int32_t itemNo) const;
  bool RenameFile(const std::string& oldName, const std::string& newName);

  bool CreateDir(const std::string& dir);
  bool ForceDirectories(const std::string& dir);
  bool RemoveDir(const std::string& dir);
  bool DirectoryExists(const std::string& name);
  std::string GetCurrentDir() const { return CurrentPath; }
  bool SetCurrentDir(const std::string& dir);
  int32_t CurrentDirItem() const { return CurrentDir; }

  int32_t FindFirst(const std::string& path, int32_t attr, TSearchRec& f);
  int32_t FindNext(TSearchRec& f) { return FDIR.FindNext(f); }
  void FindClose(TSearchRec& f) { FDIR.FindClose(f); }

  bool IsPasswordValid(const std::string& fileName, const std::string& password) const;
  bool RestorePasswordByControlAnswer(const std::string& fileName, const std::string& answer,
                                      std::string& password) const;
  std::string GetControlQuestion(const std::string& fileName) const;
  bool GetPasswordHeader(const std::string& fileName, TPasswordHeaderBytes& header) const;
  bool SetPasswordHeader(const std::string& fileName, const TPasswordHeaderBytes& header);
  bool IsFileEncrypted(const std::string& fileName) const;

  int32_t ItemCount() const { return FDIR.ItemCount(); }
  int32_t ElementsPerPage() const { return FDIRElementsPerPage; }
  const TIntegerArray& DIRPageMap() const { return FDIRPageMap; }
  int32_t FLastError = 0;

 private:
  void WriteEntryPage(int32_t itemNo, const char* operation);
  // Parent and name of a new entry; false for a name that cannot be one.
  bool ResolveNew(const std::string& path, int32_t& parent, std::string& name) const;
  bool IsInside(int32_t item, int32_t folder) const;

  TPageFileManager& PFMHandle;
  TFreeSpaceManager& FSMHandle;
  TIntegerArray FDIRPageMap;
  int32_t FDIRElementsPerPage;
  int32_t FDIRPageSize;
  TDIRArray FDIR;
  std::vector<int32_t> FOpenedFiles;
  std::string CurrentPath = "\\";
  int32_t CurrentDir = -1;
};

}  // namespace cfs
