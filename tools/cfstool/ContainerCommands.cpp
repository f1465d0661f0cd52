// cfstool create, put, get, ls, rm and check: the picture container's files
// in its root folder. Names and passwords arrive as UTF-8 and are used in
// the container's 8-bit code page.
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "container/CFSCheck.h"
#include "container/CFSDisk.h"
#include "container/CFSLayout.h"
#include "container/CFSUtil.h"
#include "container/ContainerFileSystem.h"
#include "platform/rtl/Encoding.h"
#include "tools/cfstool/CfsTool.h"

namespace cfstool {
namespace {

using cfs::TContainerFileSystem;

std::string Ansi(const std::string& utf8, const char* what) {
  const auto wide = platform::Utf8ToUtf16Strict(utf8);
  if (!wide) throw UsageError(std::string(what) + " is not UTF-8");
  const auto ansi = platform::WideToAnsiStrict(*wide);
  if (!ansi) throw UsageError(std::string(what) + " has characters outside the container's code page");
  return *ansi;
}

std::string Utf8(const std::string& ansi) {
  return platform::Utf16ToUtf8(platform::AnsiToWide(ansi));
}

std::string Password(const Context& c) {
  const std::string* p = c.Option("password");
  return p ? Ansi(*p, "the password") : std::string();
}

// A file name of the root folder: one plain name that the container stores
// as it is.
std::string RootName(const Context& c) {
  const std::string name = Ansi(c.Arg(1), "NAME");
  if (name.empty() || name == "." || name == ".." || name.find('\\') != std::string::npos ||
      name.find('/') != std::string::npos)
    throw UsageError("NAME must be a file name without a folder");
  if (name.size() > 259) throw UsageError("NAME is longer than 259 characters");
  return "\\" + name;
}

std::unique_ptr<TContainerFileSystem> Open(Context& c, bool readOnly) {
  auto cfs = std::make_unique<TContainerFileSystem>(Ansi(c.Arg(0), "FILE"), readOnly ? 0 : 2, Password(c), "", "",
                                                    cfs::cfsNone);
  // Nobody is asked for a password: a file that needs another one is skipped.
  cfs->OnPassword = [](void*, const std::string&, std::string&, bool& skip) { skip = true; };
  return cfs;
}

// Writes go only to a container whose part chain holds together, and never
// change a file that shares a page with another owner.
void RefuseDamagedChain(Context& c, TContainerFileSystem& cfs) {
  if (cfs.PageFile().CFSFile().ChainDamaged())
    throw Failure(c.Arg(0) + ": the container's part files do not form one chain; nothing is written (error " +
                  std::to_string(cfs::kErrPartChain) + ")");
}

std::string Quoted(const std::string& ansiPath) {
  // Built by appending: GCC 12 sees a false overlap in a literal prepended
  // to a temporary string (-Wrestrict).
  std::string quoted(1, '"');
  quoted.append(Utf8(ansiPath)).push_back('"');
  return quoted;
}

// The size get would write: a file in the block format is longer than it
// is stored. A file that cannot be opened here (its own password, damage)
// is listed with its stored size.
int64_t ContentSize(TContainerFileSystem& cfs, const std::string& name, int64_t storedSize) {
  if (storedSize < cfs::layout::kStreamHeaderSize) return storedSize;
  try {
    cfs::TCFSAdvancedFileStream stream(&cfs, name, 0, "", "", "", cfs::cfsNone);
    return stream.Size();
  } catch (const std::exception&) {
    return storedSize;
  }
}

void Create(Context& c) {
  const std::string file = Ansi(c.Arg(0), "FILE");
  struct stat st;
  if (::lstat(c.Arg(0).c_str(), &st) == 0) throw Failure(c.Arg(0) + " already exists");
  TContainerFileSystem cfs(file, cfs::kModeCreate, Password(c), "", "", cfs::cfsNone);
}

void RefuseSharedPages(TContainerFileSystem& cfs, const std::string& name, const char* action) {
  const int32_t item = cfs.Directory().FindByName(name);
  if (item >= 0 && !cfs.OwnsItsPages(item))
    throw Failure("cannot " + std::string(action) + " " + Quoted(name) +
                  ": it shares pages with another owner; nothing is written (error " + std::to_string(cfs.LastError()) +
                  ")");
}

void Put(Context& c) {
  auto cfs = Open(c, false);
  RefuseDamagedChain(c, *cfs);
  const std::string name = RootName(c);
  if (cfs->DirectoryExists(name)) throw Failure(Quoted(name) + " is a folder");
  RefuseSharedPages(*cfs, name, "replace");
  const std::string& input = c.Input();
  // Stored raw, content that begins like a block-format header would be
  // read back as one: such content is stored in the block format instead.
  const bool looksCompressed = input.size() >= static_cast<size_t>(cfs::layout::kStreamHeaderSize) &&
                               input.compare(0, 4, cfs::layout::kStreamSignature) == 0;
  const cfs::TCFSCompressionLevel level =
      looksCompressed && cfs->DefaultCompressionLevel() == cfs::cfsNone ? cfs::zlibFastest : cfs::cfsNone;
  cfs::TCFSFileStream stream(cfs.get(), name, cfs::kModeCreate, "", "", "", level);
  const auto size = static_cast<int32_t>(input.size());
  if (size > 0 && stream.Write(input.data(), size) != size)
    throw Failure("cannot write " + Quoted(name) + ": error " + std::to_string(cfs->LastError()));
}

void Get(Context& c) {
  auto cfs = Open(c, true);
  const std::string name = RootName(c);
  if (!cfs->FileExists(name)) throw Failure(Quoted(name) + " not found");
  cfs::TCFSFileStream stream(cfs.get(), name, 0, "", "", "", cfs::cfsNone);
  std::string data(static_cast<size_t>(stream.Size()), '\0');
  const auto size = static_cast<int32_t>(data.size());
  // A page that fails its check ends the command: no output at all rather
  // than a shortened file.
  if (size > 0 && stream.Read(data.data(), size) != size)
    throw Failure("cannot read " + Quoted(name) + ": page error " + std::to_string(cfs->LastError()));
  c.Out() = std::move(data);
}

void Ls(Context& c) {
  auto cfs = Open(c, true);
  std::vector<std::pair<std::string, int64_t>> files;
  cfs::TSearchRec f;
  for (int32_t r = cfs->FindFirst("\\*.*", cfs::faAnyFile, f); r == 0; r = cfs->FindNext(f))
    if (!(f.Attr & cfs::faDirectory)) files.emplace_back(f.Name, f.Size);
  cfs->FindClose(f);
  for (auto& [name, size] : files) size = ContentSize(*cfs, "\\" + name, size);
  std::stable_sort(files.begin(), files.end(),
                   [](const auto& a, const auto& b) { return cfs::CFSStrIComp(a.first.c_str(), b.first.c_str()) < 0; });
  for (const auto& [name, size] : files) c.Print(Utf8(name) + "\t" + std::to_string(size));
}

void Rm(Context& c) {
  auto cfs = Open(c, false);
  RefuseDamagedChain(c, *cfs);
  const std::string name = RootName(c);
  if (!cfs->FileExists(name)) throw Failure(Quoted(name) + " not found");
  RefuseSharedPages(*cfs, name, "delete");
  if (!cfs->DeleteFile(name)) throw Failure(Quoted(name) + " cannot be deleted");
}

void Check(Context& c) {
  std::vector<std::string> problems;
  std::unique_ptr<TContainerFileSystem> cfs;
  try {
    cfs = Open(c, true);
  } catch (const UsageError&) {
    throw;
  } catch (const std::exception& e) {
    // A missing file or a refused password is the caller's error, not damage
    // the check found.
    const std::string file = Ansi(c.Arg(0), "FILE");
    bool refused = !cfs::DiskFileExists(file);
    try {
      refused = refused || !TContainerFileSystem::PasswordOpens(file, Password(c));
    } catch (const std::exception&) {
      // Unreadable even for the password test: the check's own error says why.
    }
    if (refused) throw;
    problems.push_back(Utf8(platform::WideToAnsi(platform::ExceptionMessage(e))));
  }
  if (cfs)
    for (const std::string& p : cfs::CFSCheckContainer(*cfs)) problems.push_back(Utf8(p));
  for (const std::string& p : problems) c.Print("problem: " + p);
  if (!problems.empty()) throw ReportedFailure("problems found");
  c.Print("ok");
}

void Help(Context& c) {
  toolframe::PrintHelp(c, "cfstool", "cfstool: the Dovra picture container's workbench", 48);
}

void Version(Context& c) {
  c.Print("cfstool " DOVRA_VERSION);
}

const Registration kHelp({"help", "help", "lists the subcommands", 0, 0, {}, &Help});
const Registration kVersion({"version", "version", "prints the version", 0, 0, {}, &Version});
const Registration kCreate(
    {"create", "create FILE [--password P]", "makes a new, empty container", 1, 1, {"password"}, &Create});
const Registration kPut(
    {"put", "put FILE NAME [--password P]", "stores standard input as NAME in the root", 2, 2, {"password"}, &Put});
const Registration kGet(
    {"get", "get FILE NAME [--password P]", "writes the file NAME to standard output", 2, 2, {"password"}, &Get});
const Registration kLs(
    {"ls", "ls FILE [--password P]", "lists the root's files with their sizes", 1, 1, {"password"}, &Ls});
const Registration kRm({"rm", "rm FILE NAME [--password P]", "deletes the file NAME", 2, 2, {"password"}, &Rm});
const Registration kCheck({"check",
                           "check FILE [--password P]",
                           "reads every page of every file, repairs nothing",
                           1,
                           1,
                           {"password"},
                           &Check});

}  // namespace
}  // namespace cfstool
