#include "container/CFSCheck.h"

#include <map>

#include "container/ContainerFileSystem.h"

namespace cfs {

namespace {

std::string Quoted(const std::string& path) {
  std::string quoted(1, '"');
  quoted.append(path).push_back('"');
  return quoted;
}

}  // namespace

std::vector<std::string> CFSCheckContainer(TContainerFileSystem& cfs) {
  std::vector<std::string> problems;
  if (cfs.PageFile().CFSFile().ChainDamaged())
    problems.push_back("the part files do not form one chain: only the first " +
                       std::to_string(cfs.PageFile().CFSFile().PartCount()) + " can be read");
  TDIRManager& dir = cfs.Directory();
  std::map<int32_t, std::string> owner;
  for (int32_t p : dir.DIRPageMap().Items) owner[p] = "the directory";
  for (int32_t i = 0; i < dir.ItemCount(); ++i) {
    TDirectoryElement e;
    dir.ReadItem(i, e);
    if (e.IsDeleted) continue;
    const std::string path = dir.GetFullFilePath(i);
    bool parentOk = e.ParentID == -1;
    if (e.ParentID >= 0 && e.ParentID < dir.ItemCount()) {
      TDirectoryElement parent;
      dir.ReadItem(e.ParentID, parent);
      parentOk = !parent.IsDeleted && parent.IsFolder;
    }
    if (!parentOk) problems.push_back(Quoted(path) + ": its parent is not a folder");
    if (e.FileName.empty() || e.FileName == "." || e.FileName == ".." ||
        e.FileName.find_first_of("\\/") != std::string::npos)
      problems.push_back(Quoted(path) + ": the name is not a file name");
    if (e.IsFolder) continue;
    std::vector<std::string> fileProblems;
    std::vector<int32_t> pages;
    cfs.CheckFile(i, fileProblems, pages);
    for (const std::string& p : fileProblems) problems.push_back(Quoted(path) + ": " + p);
    for (int32_t p : pages) {
      auto [it, fresh] = owner.emplace(p, path);
      if (!fresh)
        problems.push_back("page " + std::to_string(p) + " belongs to " +
                           (it->second == "the directory" ? it->second : Quoted(it->second)) + " and to " +
                           Quoted(path));
    }
  }
  TFreeSpaceManager& fsm = cfs.FreeSpace();
  fsm.CheckMaps(problems);
  // Claims are counted in memory only: the container stays as it is.
  cfs.ClaimPages();
  const int32_t total = cfs.PageFile().FHeader.TOTALPageCount;
  for (int32_t p = 1; p < total; ++p)
    if (fsm.IsPageInUse(p) && fsm.Claims(p) == 0)
      problems.push_back("page " + std::to_string(p) + " is marked in use, but no file, folder or map owns it");
  return problems;
}

}  // namespace cfs
