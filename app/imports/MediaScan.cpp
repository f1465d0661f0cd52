/*
 * Walks folder trees and collects the regular files whose names match a mask, then compares paths
 * with record texts in both directions: files that no record names, and records whose file is
 * gone. Search prepares one walk and Walk recurses from it; the file list grows from search to
 * search, while the visited set lasts for one. A stop makes each step return what it has so far,
 * so a caller has to ask the stop test again before it takes a result as complete.
 */
#include "app/imports/MediaScan.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <unordered_set>

#include "platform/os/Drives.h"
#include "platform/rtl/Encoding.h"

namespace dovra {

void TMediaSearch::Clear() {
  FFiles.clear();
  FVisited.clear();
}

int64_t TMediaSearch::Search(const std::string& folder, const std::string& mask) {
  // The list may hold files of earlier searches, so the growth is the count: 40 before and 52
  // after give 12.
  const size_t before = FFiles.size();
  // Each search visits its folders once; the same folder is searched again
  // for the next mask.
  FVisited.clear();
  std::string start = folder;
  while (start.size() > 1 && start.back() == '/') start.pop_back();
  // "/music//" arrives here as "/music", while "/" keeps its slash. An empty folder searches
  // nothing and counts 0.
  if (!start.empty()) Walk(start, mask, 0, true);
  return static_cast<int64_t>(FFiles.size() - before);
}

void TMediaSearch::Walk(const std::string& folder, const std::string& mask, dev_t parent, bool first) {
  if (FStopped && FStopped()) return;
  struct stat st {};
  // The folder chosen may be a link; below it no link is followed.
  if ((first ? ::stat(folder.c_str(), &st) : ::lstat(folder.c_str(), &st)) != 0 || !S_ISDIR(st.st_mode)) return;
  // A folder on its parent's device passes untested; the file system type is asked only where the
  // device changes, at a mount point.
  if (!first && st.st_dev != parent && !platform::IsDiskFileSystem(platform::FileSystemType(folder))) return;
  // Device and inode name a folder whatever path leads to it, so a tree mounted in two places is
  // walked once.
  if (!FVisited.insert({st.st_dev, st.st_ino}).second) return;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  // The names are read and the handle closed before any recursion, so a deep tree does not hold
  // one open directory per level.
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  const std::string base = folder == "/" ? folder : folder + "/";
  // Subfolders wait until this folder's own files are listed, so its files come before those
  // further down.
  std::vector<std::string> folders;
  for (const std::string& name : names) {
    const std::string path = base + name;
    struct stat entry {};
    if (::lstat(path.c_str(), &entry) != 0) continue;
    if (S_ISDIR(entry.st_mode)) {
      if (name[0] != '.') folders.push_back(path);
      continue;
    }
    // A link to a file counts as the file; a link to a folder is passed.
    if (S_ISLNK(entry.st_mode) && (::stat(path.c_str(), &entry) != 0 || !S_ISREG(entry.st_mode))) continue;
    if (!S_ISREG(entry.st_mode)) continue;
    if (::fnmatch(mask.c_str(), name.c_str(), FNM_CASEFOLD) != 0) continue;
    if (FStopped && FStopped()) return;
    FFiles.push_back(path);
  }
  for (const std::string& sub : folders) {
    if (FStopped && FStopped()) return;
    Walk(sub, mask, st.st_dev, false);
  }
}

std::u16string DriveSummaryText(const std::string& drive, const std::string& mask, int64_t count) {
  return platform::Utf8ToUtf16(drive + " " + mask + " : " + std::to_string(count));
}

std::u16string FolderSummaryText(const std::string& folder, const std::string& mask, int64_t count) {
  const std::string base = !folder.empty() && folder.back() == '/' ? folder : folder + "/";
  return platform::Utf8ToUtf16(base + mask + " : " + std::to_string(count));
}

std::vector<std::string> NewFiles(const std::vector<std::string>& files, const std::vector<TScanRecord>& records,
                                  const TScanStopTest& stopped) {
  // The paths are converted to UTF-16 for the comparison, as the records hold their texts that
  // way.
  std::unordered_set<std::u16string> known;
  known.reserve(records.size());
  for (const TScanRecord& record : records) known.insert(record.FileText);
  std::vector<std::string> out;
  for (const std::string& path : files) {
    if (stopped && stopped()) break;
    if (!known.contains(platform::Utf8ToUtf16(path))) out.push_back(path);
  }
  return out;
}

std::vector<TScanRecord> MissingFiles(const std::vector<TScanRecord>& records, const TScanStopTest& stopped) {
  std::vector<TScanRecord> out;
  for (const TScanRecord& record : records) {
    if (stopped && stopped()) break;
    if (!platform::FileOnFixedDrive(platform::Utf16ToUtf8(record.FileText))) out.push_back(record);
  }
  return out;
}

}  // namespace dovra
