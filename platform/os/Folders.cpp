/*
 * Finds the user's folders, the program's own path and arguments, and the system's names, from
 * environment variables, the password database, /proc and small text files. Most lookups try a
 * preferred source and fall back to a fixed default, with HomeDir beneath the folder ones. Paths
 * are handled as UTF-8 and converted to UTF-16 only in the functions that return u16string.
 * GetSpecialFolderPath can also create folders and change permissions, so it is more than a query.
 */
#include "platform/os/Folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/rtl/Encoding.h"

namespace platform {

namespace {

bool IsFolder(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A relative value would depend on the current folder, so it is treated like an unset one: the
// result is empty and the caller falls back.
std::string AbsoluteEnv(const char* name) {
  const char* v = std::getenv(name);
  return v && v[0] == '/' ? std::string(v) : std::string();
}

std::string ReadText(const std::string& path, size_t limit) {
  std::ifstream in(path, std::ios::binary);
  std::string text;
  char buffer[4096];
  // Reads to the end instead of asking for the size, which /proc files report as 0. The limit is
  // tested between blocks, so a limit of 5000 can return 8192 bytes. A file that cannot be opened
  // gives an empty string.
  while (in && text.size() < limit) {
    in.read(buffer, sizeof buffer);
    text.append(buffer, static_cast<size_t>(in.gcount()));
  }
  return text;
}

// The value of a shell-style assignment: quotes removed, "$HOME" expanded
// at the start, backslash escapes taken literally.
std::string ShellValue(std::string_view v) {
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  std::string out;
  if (v.starts_with("$HOME")) {
    out = HomeDir();
    v.remove_prefix(5);
  }
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '\\' && i + 1 < v.size()) ++i;
    out += v[i];
  }
  return out;
}

}  // namespace

std::string HomeDir() {
  std::string home = AbsoluteEnv("HOME");
  if (!home.empty()) return home;
  struct passwd pw {};
  struct passwd* found = nullptr;
  char buffer[4096];
  // The call can return 0 and still find no entry, hence the test of found. pw_dir points into
  // buffer, and the returned string copies it before buffer goes away.
  if (::getpwuid_r(::getuid(), &pw, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir) return found->pw_dir;
  return "/";
}

std::string XdgConfigHome() {
  std::string dir = AbsoluteEnv("XDG_CONFIG_HOME");
  return dir.empty() ? HomeDir() + "/.config" : dir;
}

std::string XdgDataHome() {
  std::string dir = AbsoluteEnv("XDG_DATA_HOME");
  return dir.empty() ? HomeDir() + "/.local/share" : dir;
}

std::string DocumentsDir() {
  std::istringstream lines(ReadText(XdgConfigHome() + "/user-dirs.dirs", 65536));
  std::string line;
  while (std::getline(lines, line)) {
    constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=";
    if (!line.starts_with(kKey)) continue;
    std::string dir = ShellValue(std::string_view(line).substr(kKey.size()));
    // An entry that names no existing folder is passed over, and the search continues with later
    // lines before trying Documents under the home folder.
    if (IsFolder(dir)) return dir;
  }
  std::string documents = HomeDir() + "/Documents";
  return IsFolder(documents) ? documents : HomeDir();
}

std::u16string GetSpecialFolderPath(int folder) {
  switch (folder) {
    case CSIDL_COMMON_APPDATA: {
      std::string data = XdgDataHome();
      // The data home may not exist yet on a fresh account.
      for (size_t at = 1; at <= data.size(); ++at) {
        // For "/home/u/.local/share" this tries "/home", "/home/u", "/home/u/.local" and then the
        // whole path; starting at 1 skips the root. Folders already there make mkdir fail without
        // being changed, so the result is ignored.
        if (at == data.size() || data[at] == '/') ::mkdir(data.substr(0, at).c_str(), 0700);
      }
      std::string ours = data + "/Dovra";
      // The mode given to mkdir affects only a new folder, so one that already exists is set to
      // owner-only access here. The path returned below is still the parent, data.
      if (::mkdir(ours.c_str(), 0700) != 0 && IsFolder(ours)) ::chmod(ours.c_str(), 0700);
      return Utf8ToUtf16(data);
    }
    case CSIDL_PERSONAL:
    case CSIDL_COMMON_DOCUMENTS:
      return Utf8ToUtf16(DocumentsDir());
    default:
      return {};
  }
}

std::string OwnExecutable() {
  char buffer[4096];
  // readlink adds no terminating zero, so the string is built from the returned length.
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

std::string OwnFolder() {
  std::string exe = OwnExecutable();
  // Keeps the final slash: "/opt/app/run" gives "/opt/app/". With no slash, npos + 1 wraps to 0
  // and the result is empty.
  return exe.substr(0, exe.rfind('/') + 1);
}

std::vector<std::string> CommandLineArguments() {
  std::string text = ReadText("/proc/self/cmdline", 1 << 20);
  std::vector<std::string> args;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Each argument ends in a zero byte, so an empty one is kept: "a", zero, zero, "b", zero gives
    // "a", "" and "b".
    if (text[i] == '\0') {
      args.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return args;
}

std::string PrettyNameOf(const std::string& osRelease) {
  std::istringstream lines(osRelease);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.starts_with("PRETTY_NAME=")) {
      std::string v = ShellValue(std::string_view(line).substr(12));
      if (!v.empty()) return v;
    }
  }
  return "Linux";
}

std::u16string OsVersionText(const std::string& prettyName, const std::string& kernelRelease) {
  int major = 0, minor = 0, build = 0;
  // Parsing stops at the first mismatch and the rest stay 0: "6.8.0-45-generic" gives 6, 8 and 0,
  // and "6.8" leaves build at 0.
  std::sscanf(kernelRelease.c_str(), "%d.%d.%d", &major, &minor, &build);
  char version[96];
  std::snprintf(version, sizeof version, " - version %d.%d (Build %d) ", major, minor, build);
  return Utf8ToUtf16(prettyName + version);
}

std::u16string OsVersionText() {
  std::string release = ReadText("/etc/os-release", 65536);
  if (release.empty()) release = ReadText("/usr/lib/os-release", 65536);
  struct utsname u {};
  ::uname(&u);
  return OsVersionText(PrettyNameOf(release), u.release);
}

std::u16string ComputerName() {
  char name[256] = {};
  // The last byte of the zeroed buffer is held back, so the name is terminated even if it was cut
  // short.
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return Utf8ToUtf16(name);
}

}  // namespace platform
