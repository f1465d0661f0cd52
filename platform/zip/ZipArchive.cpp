#include "platform/zip/ZipArchive.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <cerrno>

#include "platform/os/AtomicFile.h"

namespace platform::zip {

namespace {

constexpr uint8_t kOpsysUnix = 3;  // ZIP_OPSYS_UNIX

std::string ZipMessage(const std::string& what, ::zip* archive) {
  return what + (archive ? std::string(": ") + zip_strerror(archive) : std::string());
}

// A folder descriptor that closes itself.
class Folder {
 public:
  explicit Folder(int fd = -1) : FFd(fd) {}
  ~Folder() {
    if (FFd >= 0) ::close(FFd);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  void Reset(int fd) {
    if (FFd >= 0) ::close(FFd);
    FFd = fd;
  }
  int Get() const { return FFd; }

 private:
  int FFd;
};

// Enters (making when needed) each step below base without following a
// link, so that a link planted in the target cannot lead outside it.
int OpenFolderBelow(int base, const std::vector<std::string>& steps) {
  Folder at(::dup(base));
  for (const auto& step : steps) {
    if (::mkdirat(at.Get(), step.c_str(), 0755) != 0 && errno != EEXIST) return -1;
    int next = ::openat(at.Get(), step.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) return -1;
    at.Reset(next);
  }
  int fd = ::dup(at.Get());
  return fd;
}

std::vector<std::string> Steps(const std::string& name) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= name.size()) {
    size_t slash = name.find('/', start);
    if (slash == std::string::npos) slash = name.size();
    out.push_back(name.substr(start, slash - start));
    start = slash + 1;
  }
  return out;
}

bool MatchesMask(const std::string& mask, const std::string& fileName) {
  if (mask == "*" || mask == "*.*") return true;
  return ::fnmatch(mask.c_str(), fileName.c_str(), FNM_CASEFOLD) == 0;
}

}  // namespace

bool IsSafeEntryName(const std::string& name) {
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos) return false;
  if (name.size() >= 2 && name[1] == ':') return false;  // "C:" and the like
  std::string trimmed = name.back() == '/' ? name.substr(0, name.size() - 1) : name;
  for (const auto& step : Steps(trimmed)) {
    if (step.empty() || step == "." || step == "..") return false;
    for (unsigned char c : step)
      if (c < 0x20) return false;
  }
  return true;
}

TZipArchive::~TZipArchive() {
  // An archive never closed is dropped unwritten, as an error would leave it.
  if (FArchive) zip_discard(FArchive);
}

void TZipArchive::OpenArchive(TZipOpenMode mode) {
  if (FArchive) throw EZipError("The archive is already open");
  int error = 0;
  int flags = mode == TZipOpenMode::fmCreate ? ZIP_CREATE | ZIP_TRUNCATE : ZIP_RDONLY | ZIP_CHECKCONS;
  FArchive = zip_open(FFileName.c_str(), flags, &error);
  if (!FArchive) {
    zip_error_t e;
    zip_error_init_with_code(&e, error);
    std::string message = "Cannot open the archive " + FFileName + ": " + zip_error_strerror(&e);
    zip_error_fini(&e);
    throw EZipError(message);
  }
  FWriting = mode == TZipOpenMode::fmCreate;
}

int TZipArchive::AddFiles(const std::string& path) {
  if (!FArchive || !FWriting) throw EZipError("The archive is not open for writing");
  std::string full = !path.empty() && path.front() == '/' ? path : FBaseDir + "/" + path;
  auto slash = full.rfind('/');
  std::string folder = full.substr(0, slash == 0 ? 1 : slash);
  std::string mask = full.substr(slash + 1);
  std::vector<std::string> names;
  if (mask.find_first_of("*?[") == std::string::npos) {
    names.push_back(mask);
  } else if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(dir)) {
      std::string n = e->d_name;
      if (n != "." && n != ".." && ::fnmatch(mask.c_str(), n.c_str(), FNM_CASEFOLD) == 0) names.push_back(n);
    }
    ::closedir(dir);
  }
  int added = 0;
  for (const auto& name : names) {
    std::string file = folder + "/" + name;
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      if (names.size() == 1 && mask == name) throw EZipError("Cannot add " + file + ": no such file");
      continue;
    }
    zip_source_t* source = zip_source_file(FArchive, file.c_str(), 0, -1);
    if (!source) throw EZipError(ZipMessage("Cannot add " + file, FArchive));
    if (zip_file_add(FArchive, name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
      zip_source_free(source);
      throw EZipError(ZipMessage("Cannot add " + file, FArchive));
    }
    ++added;
  }
  return added;
}

int TZipArchive::ExtractFiles(const std::string& mask) {
  if (!FArchive) throw EZipError("The archive is not open");
  Folder base(::open(FBaseDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (base.Get() < 0) throw EZipError("Cannot extract into " + FBaseDir);
  zip_int64_t count = zip_get_num_entries(FArchive, 0);
  if (count < 0 || static_cast<uint64_t>(count) > FMaxEntries)
    throw EZipError("Refused archive " + FFileName + ": it holds " + std::to_string(count) +
                    " entries, more than its limit of " + std::to_string(FMaxEntries));
  uint64_t total = 0;
  int extracted = 0;
  std::vector<char> buffer(65536);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(FArchive, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
      throw EZipError(ZipMessage("A damaged entry", FArchive));
    std::string name = st.name;
    if (name.empty() || name.back() == '/') continue;  // folders come with their files
    std::string fileName = name.substr(name.rfind('/') + 1);
    if (!MatchesMask(mask, fileName)) continue;
    if (!IsSafeEntryName(name)) throw EZipError("Refused entry " + name + ": it leaves the target folder");
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(FArchive, static_cast<zip_uint64_t>(i), 0, &opsys, &attributes) == 0 &&
        opsys == kOpsysUnix) {
      mode_t type = static_cast<mode_t>(attributes >> 16) & S_IFMT;
      if (type != 0 && type != S_IFREG) throw EZipError("Refused entry " + name + ": not a plain file");
    }
    uint64_t declared = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    uint64_t packed = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;

    std::vector<std::string> steps = Steps(name);
    steps.pop_back();
    Folder folder(OpenFolderBelow(base.Get(), steps));
    if (folder.Get() < 0) throw EZipError("Cannot make the folders of " + name);
    AtomicFileWriter out(folder.Get(), fileName, 0644);
    if (!out.IsOpen()) throw EZipError("Cannot write " + name);
    zip_file_t* in = zip_fopen_index(FArchive, static_cast<zip_uint64_t>(i), 0);
    std::string failure = in ? std::string() : ZipMessage("Cannot read " + name, FArchive);
    uint64_t written = 0;
    while (failure.empty()) {
      zip_int64_t n = zip_fread(in, buffer.data(), buffer.size());
      if (n < 0) {
        failure = "Cannot read " + name + ": " + zip_file_strerror(in);
        break;
      }
      if (n == 0) break;
      written += static_cast<uint64_t>(n);
      total += static_cast<uint64_t>(n);
      if (written > declared)
        failure = "Refused entry " + name + ": larger than it says";
      else if (written > kRatioFloorBytes && written > kMaxRatio * packed)
        failure = "Refused entry " + name + ": inflates too far";
      else if (total > FMaxTotalBytes)
        failure = "Refused entry " + name + ": the extracted files pass their limit";
      else if (!out.Write(buffer.data(), static_cast<size_t>(n)))
        failure = "Cannot write " + name;
    }
    if (in) zip_fclose(in);
    if (failure.empty() && written != declared) failure = "Cannot read " + name + ": shorter than it says";
    if (failure.empty() && !out.Commit()) failure = "Cannot write " + name;
    if (!failure.empty()) throw EZipError(failure);
    ++extracted;
  }
  return extracted;
}

void TZipArchive::CloseArchive() {
  if (!FArchive) return;
  ::zip* archive = FArchive;
  FArchive = nullptr;
  if (!FWriting) {
    zip_discard(archive);
    return;
  }
  if (zip_close(archive) != 0) {
    std::string message = ZipMessage("Cannot write the archive " + FFileName, archive);
    zip_discard(archive);
    throw EZipError(message);
  }
}

}  // namespace platform::zip
