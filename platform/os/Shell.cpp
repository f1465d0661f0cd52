/*
 * Turns requests to open a document, start a program or set the wallpaper into argument lists run
 * through Processes(). Text arrives as UTF-16, is converted to UTF-8, and is checked before a
 * program is looked up or started. The wallpaper path reads its values through TRegistry, maps
 * them to gsettings names and runs gsettings step by step, raising ENotAvailable where a needed
 * step fails. No state is kept between calls.
 */
#include "platform/os/Shell.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>

#include "platform/os/AtomicFile.h"
#include "platform/os/Folders.h"
#include "platform/os/NotAvailable.h"
#include "platform/os/Processes.h"
#include "platform/os/Settings.h"
#include "platform/rtl/Encoding.h"

namespace platform {

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// The bytes are taken as unsigned because UTF-8 bytes from 0x80 up would be negative in a signed
// char and count as below 0x20, refusing "é".
bool HasControlCharacter(std::string_view text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  // The length test comes first: with a shorter text the subtraction would wrap and substr would
  // throw.
  return text.size() >= suffix.size() && StartsWithNoCase(text.substr(text.size() - suffix.size()), suffix);
}

// Whether path is a file a desktop would run rather than show: a program
// or a desktop entry. Its head is read, not its name only, since the
// desktop's own type detection reads it too.
bool IsProgramOrDesktopEntry(const std::string& path, const struct stat& st) {
  // One execute bit of the three is enough: mode 0644 goes on to the next tests, 0744 ends here.
  if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) return true;
  if (EndsWithNoCase(path, ".desktop")) return true;
  // O_NONBLOCK keeps the open from waiting for a writer should the path name a FIFO by now.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return true;  // unreadable: nothing to show
  char buffer[512];
  ssize_t n = ::read(fd, buffer, sizeof buffer);
  ::close(fd);
  std::string_view head(buffer, n > 0 ? static_cast<size_t>(n) : 0);
  // The octal escape ends after three digits; written as \x7F it would take in the E that follows.
  if (head.starts_with("\177ELF") || head.starts_with("#!") || head.starts_with("MZ")) return true;
  for (std::string_view entry : {"[Desktop Entry]", "[KDE Desktop Entry]"}) {
    size_t at = head.find(entry);
    // The header found counts at offset 0, after a newline, or at offset 3 behind a UTF-8 byte
    // order mark. Testing at == 0 first keeps head[at - 1] in range.
    if (at != std::string_view::npos &&
        (at == 0 || head[at - 1] == '\n' || (at == 3 && head.starts_with("\xEF\xBB\xBF"))))
      return true;
  }
  return false;
}

// The desktop whose background settings gsettings writes: GNOME, alone or
// as a part ("ubuntu:GNOME", "GNOME-Flashback:GNOME").
bool IsGnomeDesktop() {
  const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
  std::string_view list = desktops ? desktops : "";
  while (!list.empty()) {
    size_t colon = list.find(':');
    std::string_view one = list.substr(0, colon);
    // The whole name must match: in "GNOME-Flashback:GNOME" the first part has 15 characters and
    // is passed over, the second matches. An unset variable gives an empty list and so false.
    if (one.size() == 5 && StartsWithNoCase(one, "gnome")) return true;
    list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
  }
  return false;
}

bool IsWebOrMailAddress(std::string_view t) {
  return (StartsWithNoCase(t, "http://") && t.size() > 7) || (StartsWithNoCase(t, "https://") && t.size() > 8) ||
         (StartsWithNoCase(t, "mailto:") && t.size() > 7);
}

std::string FileUri(const std::string& path) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : path) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
                 c == '.' || c == '_' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// The desktop's picture option for the stored layout ("TileWallpaper",
// "WallpaperStyle"); empty when none is stored. A placed picture has no
// counterpart and is centred.
std::string PictureOptions(const std::u16string& tile, const std::u16string& style) {
  if (tile.empty() && style.empty()) return {};
  // Tiling wins over the style: tile "1" with style "10" gives "wallpaper", not "zoom".
  if (tile == u"1") return "wallpaper";
  if (style == u"2") return "stretched";
  if (style == u"6") return "scaled";
  if (style == u"10") return "zoom";
  if (style == u"22") return "spanned";
  return "centered";
}

std::u16string ReadText(TRegistry& registry, const std::u16string& name) {
  try {
    return registry.ReadString(name);
  } catch (const ERegistryException&) {
    return {};  // a number where text belongs: as if nothing were stored
  }
}

}  // namespace

std::vector<std::string> SplitParameters(std::string_view parameters) {
  std::vector<std::string> out;
  std::string current;
  // any records that an argument has begun even if it is still empty, so a "" between blanks
  // yields an empty argument while a run of blanks yields none.
  bool quoted = false, any = false;
  for (char c : parameters) {
    if (c == '"') {
      // Quotes may open inside an argument: --f="x y" gives the single argument --f=x y. An
      // unclosed quote runs to the end of the text.
      quoted = !quoted;
      any = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (any) out.push_back(current);
      current.clear();
      any = false;
    } else {
      current += c;
      any = true;
    }
  }
  if (any) out.push_back(current);
  return out;
}

bool ShellOpen(std::u16string_view target) {
  std::string t = Utf16ToUtf8(target);
  // A leading "-" would reach xdg-open as an option instead of a target.
  if (t.empty() || t[0] == '-' || HasControlCharacter(t)) return false;
  struct stat st {};
  bool existingFile = t[0] == '/' && ::stat(t.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  // A folder or missing path is no existing file here, so it has to pass as an address and fails.
  if (existingFile ? IsProgramOrDesktopEntry(t, st) : !IsWebOrMailAddress(t)) return false;
  std::string opener = FindProgramOnPath("xdg-open");
  if (opener.empty()) return false;
  return Processes().SpawnDetached({opener, t});
}

bool StartOwnProgram(std::string_view name, std::u16string_view parameters) {
  // A slash or ".." in name would lead out of OwnFolder() once joined to it.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
      HasControlCharacter(name))
    return false;
  std::vector<std::string> argv{OwnFolder() + "/" + std::string(name)};
  for (auto& p : SplitParameters(Utf16ToUtf8(parameters))) argv.push_back(std::move(p));
  return Processes().SpawnDetached(argv);
}

void ApplyStoredWallpaper() {
  if (!IsGnomeDesktop()) throw ENotAvailable(u"The desktop wallpaper");
  TRegistry registry;
  std::u16string wallpaper;
  std::string pictureOptions;
  if (registry.OpenKeyReadOnly(kDesktopKey)) {
    wallpaper = ReadText(registry, u"Wallpaper");
    pictureOptions = PictureOptions(ReadText(registry, u"TileWallpaper"), ReadText(registry, u"WallpaperStyle"));
  }
  std::string gsettings = FindProgramOnPath("gsettings");
  const std::string schema = "org.gnome.desktop.background";
  constexpr uint32_t kLimitMs = 10000;
  IProcesses& p = Processes();
  // The order matters: wallpaper[0] is read after the empty test, and gsettings runs once its path
  // is known. A key that could not be opened leaves wallpaper empty and ends here too.
  if (gsettings.empty() || wallpaper.empty() || wallpaper[0] != u'/' ||
      p.StartAndWait({gsettings, "writable", schema, "picture-uri"}, kLimitMs) != 0)
    throw ENotAvailable(u"The desktop wallpaper");
  // The layout first, so that the desktop draws the new picture once.
  if (!pictureOptions.empty())
    (void)p.StartAndWait({gsettings, "set", schema, "picture-options", pictureOptions}, kLimitMs);
  std::string uri = FileUri(Utf16ToUtf8(wallpaper));
  if (p.StartAndWait({gsettings, "set", schema, "picture-uri", uri}, kLimitMs) != 0)
    throw ENotAvailable(u"The desktop wallpaper");
  // Older desktops have no dark variant; the light one is what counts.
  (void)p.StartAndWait({gsettings, "set", schema, "picture-uri-dark", uri}, kLimitMs);
}

}  // namespace platform
