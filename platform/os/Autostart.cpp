/*
 * Keeps each value in a small desktop entry. Writing turns the path into UTF-8, quotes it and
 * replaces the file atomically; reading finds the Exec and mark lines, undoes the quoting and
 * converts back to UTF-16. The mark carries the exact name because different names can share one
 * file: "My App" and "my-app" both map to dovra-my-app.desktop.
 */
#include "platform/os/Autostart.h"

#include <sys/stat.h>
#include <unistd.h>
#include <fstream>
#include <sstream>

#include "platform/os/AtomicFile.h"
#include "platform/os/Folders.h"
#include "platform/rtl/Encoding.h"

namespace platform {

namespace {

constexpr std::string_view kMark = "X-Dovra-Run=";
constexpr std::string_view kExec = "Exec=";

// Desktop files keep values on one line; a name with a line break or a
// control character cannot be a mark.
bool IsPlainLine(std::string_view text) {
  // Taken as unsigned, so the bytes of non-ASCII UTF-8 characters are not negative and pass.
  for (unsigned char c : text)
    if (c < 0x20) return false;
  return true;
}

std::optional<std::string> ReadSmallFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  std::string s = text.str();
  if (s.size() > 65536) return std::nullopt;
  return s;
}

// The Exec argument of path's entry when the entry is marked with name.
std::optional<std::string> MarkedExec(const std::string& path, std::string_view name) {
  auto text = ReadSmallFile(path);
  if (!text) return std::nullopt;
  std::optional<std::string> exec;
  bool marked = false;
  std::istringstream lines(*text);
  std::string line;
  while (std::getline(lines, line)) {
    // Compares the whole rest of the line, so a mark for "AppTwo" does not match "App". The two
    // lines may come in either order, and the last Exec line counts.
    if (line.starts_with(kMark) && std::string_view(line).substr(kMark.size()) == name) marked = true;
    if (line.starts_with(kExec)) exec = line.substr(kExec.size());
  }
  if (!marked || !exec) return std::nullopt;
  return exec;
}

}  // namespace

std::string DefaultAutostartDir() {
  return XdgConfigHome() + "/autostart";
}

std::string AutostartFileName(std::u16string_view name) {
  std::string out = "dovra-";
  // Goes by UTF-16 units, so a character outside the basic plane becomes two hyphens.
  for (char16_t c : name) {
    if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
      out += static_cast<char>(c);
    else if (c >= u'A' && c <= u'Z')
      out += static_cast<char>(c - u'A' + u'a');
    else
      out += '-';
  }
  return out + ".desktop";
}

std::string QuoteExecArgument(std::string_view argument) {
  std::string exec = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') exec += '\\';
    if (c == '%') exec += '%';
    exec += c;
  }
  exec += '"';
  // The second pass doubles the backslashes the first one added as well: a$b becomes "a\$b" and
  // then "a\\$b", while one backslash in the argument ends up as four.
  std::string out;
  for (char c : exec) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::optional<std::string> UnquoteExecArgument(std::string_view quoted) {
  // First the file's string escapes, then the Exec quoting.
  std::string exec;
  for (size_t i = 0; i < quoted.size(); ++i) {
    if (quoted[i] != '\\') {
      exec += quoted[i];
      continue;
    }
    // The writer leaves backslashes only in pairs, so a lone one, or an escape such as \n, is
    // refused.
    if (++i >= quoted.size() || quoted[i] != '\\') return std::nullopt;
    exec += '\\';
  }
  if (exec.size() < 2 || exec.front() != '"' || exec.back() != '"') return std::nullopt;
  std::string out;
  for (size_t i = 1; i + 1 < exec.size(); ++i) {
    char c = exec[i];
    if (c == '\\') {
      // The character after the backslash must not be the closing quote. For "a\" the size is 4
      // and i is 2, so the text is refused.
      if (i + 2 >= exec.size()) return std::nullopt;
      c = exec[++i];
      if (c != '"' && c != '`' && c != '$' && c != '\\') return std::nullopt;
    } else if (c == '%') {
      // A single % would start a field code such as %f, which is not a plain path.
      if (i + 2 >= exec.size() || exec[i + 1] != '%') return std::nullopt;
      ++i;
    } else if (c == '"' || c == '`' || c == '$') {
      // A bare quote would end the argument early, so text like "a" "b" is refused.
      return std::nullopt;
    }
    out += c;
  }
  return out;
}

bool WriteAutostartValue(const std::string& dir, std::u16string_view name, std::u16string_view path) {
  std::string name8 = Utf16ToUtf8(name);
  std::string path8 = Utf16ToUtf8(path);
  // A line break in either value would add lines of its own to the entry.
  if (!IsPlainLine(name8) || !IsPlainLine(path8) || name8.empty()) return false;
  ::mkdir(FolderOf(dir).c_str(), 0700);
  ::mkdir(dir.c_str(), 0700);
  std::string entry = "[Desktop Entry]\nType=Application\nName=" + name8 + "\n" + std::string(kExec) +
                      QuoteExecArgument(path8) + "\nX-GNOME-Autostart-enabled=true\n" + std::string(kMark) + name8 +
                      "\n";
  // The mkdir results are ignored because the folders usually exist; if dir is still missing, this
  // write fails and reports it.
  return WriteFileAtomically(dir + "/" + AutostartFileName(name), entry, 0600);
}

std::optional<std::u16string> ReadAutostartValue(const std::string& dir, std::u16string_view name) {
  auto exec = MarkedExec(dir + "/" + AutostartFileName(name), Utf16ToUtf8(name));
  if (!exec) return std::nullopt;
  auto path = UnquoteExecArgument(*exec);
  if (!path) return std::nullopt;
  return Utf8ToUtf16(*path);
}

bool DeleteAutostartValue(const std::string& dir, std::u16string_view name) {
  std::string path = dir + "/" + AutostartFileName(name);
  // An entry under the same file name but marked for another name is left in place.
  if (!MarkedExec(path, Utf16ToUtf8(name))) return false;
  return ::unlink(path.c_str()) == 0;
}

}  // namespace platform
