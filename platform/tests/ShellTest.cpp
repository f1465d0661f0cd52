#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cstdlib>
#include <filesystem>

#include "platform/os/Drives.h"
#include "platform/os/Folders.h"
#include "platform/os/NotAvailable.h"
#include "platform/os/Processes.h"
#include "platform/os/Settings.h"
#include "platform/os/Shell.h"
#include "platform/rtl/Encoding.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/support/ScopedEnv.h"

namespace platform {
namespace {

using testing::ScopedEnv;
using testing::TempFolder;
using testing::WriteTextFile;

TEST(ShellOpen, DocumentsAndAddressesGoToXdgOpenAsOneArgument) {
  const std::string opener = FindProgramOnPath("xdg-open");
  ASSERT_FALSE(opener.empty()) << "xdg-utils is one of the packages the build needs";
  TempFolder dir;
  const std::string document = dir / "a letter; rm -rf x.txt";
  WriteTextFile(document, "x");
  struct Case {
    std::string target;
    bool opens;
  } cases[] = {
      {"https://example.org/a b?c=1&d=2", true},
      {"HTTP://example.org/", true},
      {"mailto:someone@example.org?subject=Hi there", true},
      {document, true},
      {"-x", false},
      {"--help", false},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"relative/letter.txt", false},
      {dir / "missing.txt", false},
      {dir.Path(), false},  // a folder is not a document
      {"http://", false},
      {"https://example.org/\nsecond", false},
  };
  for (const auto& c : cases) {
    RecordingProcesses fake;
    ScopedProcesses use(fake);
    EXPECT_EQ(ShellOpen(Utf8ToUtf16(c.target)), c.opens) << c.target;
    if (c.opens) {
      ASSERT_EQ(fake.spawns.size(), 1u) << c.target;
      EXPECT_EQ(fake.spawns[0], (std::vector<std::string>{opener, c.target}));
    } else {
      EXPECT_TRUE(fake.spawns.empty()) << c.target;
    }
  }
}

TEST(ShellOpen, ProgramsAndDesktopEntriesAreRefusedAndStartNothing) {
  TempFolder dir;
  struct Case {
    const char* name;
    std::string content;
    mode_t mode;
  } cases[] = {
      {"letter.txt", "Dear ...", 0755},  // may be executed
      {"letter.odt", "Dear ...", 0644},  // the document itself opens
      {"run.sh", "#!/bin/sh\nrm -rf ~\n", 0644},
      {"photo.jpg",
       std::string("\x7F"
                   "ELF\x02\x01\x01",
                   7),
       0644},
      {"setup.exe", "MZ\x90\x00", 0644},  // Wine would run it
      {"launcher.desktop", "[Desktop Entry]\nType=Application\nExec=sh -c x\n", 0644},
      {"LAUNCHER.DESKTOP", "", 0644},
      {"notes", "# written by hand\n[Desktop Entry]\nExec=x\n", 0644},
      {"bom", "\xEF\xBB\xBF[Desktop Entry]\nExec=x\n", 0644},
  };
  for (const auto& c : cases) {
    const std::string path = dir / c.name;
    WriteTextFile(path, c.content);
    ::chmod(path.c_str(), c.mode);
    RecordingProcesses fake;
    ScopedProcesses use(fake);
    const bool document = std::string(c.name) == "letter.odt";
    EXPECT_EQ(ShellOpen(Utf8ToUtf16(path)), document) << c.name;
    EXPECT_EQ(fake.spawns.size(), document ? 1u : 0u) << c.name;
  }
}

TEST(ShellOpen, OurOwnProgramStartsDirectlyWithItsParameters) {
  RecordingProcesses fake;
  ScopedProcesses use(fake);
  ASSERT_TRUE(StartOwnProgram("Dovra", u"BACKGROUND_TO_MESSAGES  \"two words\" a;b"));
  ASSERT_EQ(fake.spawns.size(), 1u);
  EXPECT_EQ(fake.spawns[0],
            (std::vector<std::string>{OwnFolder() + "/Dovra", "BACKGROUND_TO_MESSAGES", "two words", "a;b"}));
  for (const char* name : {"", ".", "..", "../Dovra", "bin/Dovra", "/usr/bin/Dovra"})
    EXPECT_FALSE(StartOwnProgram(name, u"")) << name;
  EXPECT_EQ(fake.spawns.size(), 1u);
  EXPECT_EQ(SplitParameters(" \"\" x\"y z\"w "), (std::vector<std::string>{"", "xy zw"}));
}

TEST(Folders, ShellFoldersFollowTheXdgRules) {
  TempFolder home;
  ScopedEnv env;
  env.Set("HOME", home.Path());
  env.Set("XDG_DATA_HOME", home / "data home");
  env.Set("XDG_CONFIG_HOME", home / "config");

  // Home alone, then ~/Documents, then the user-dirs entry.
  EXPECT_EQ(GetSpecialFolderPath(CSIDL_PERSONAL), Utf8ToUtf16(home.Path()));
  std::filesystem::create_directories(home / "Documents");
  EXPECT_EQ(GetSpecialFolderPath(CSIDL_COMMON_DOCUMENTS), Utf8ToUtf16(home / "Documents"));
  std::filesystem::create_directories(home / "Mes Documents");
  WriteTextFile(home / "config/user-dirs.dirs",
                "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                "XDG_DOCUMENTS_DIR=\"$HOME/Mes Documents\"\n");
  EXPECT_EQ(GetSpecialFolderPath(CSIDL_PERSONAL), Utf8ToUtf16(home / "Mes Documents"));
  EXPECT_EQ(GetSpecialFolderPath(CSIDL_COMMON_DOCUMENTS), Utf8ToUtf16(home / "Mes Documents"));

  EXPECT_EQ(GetSpecialFolderPath(CSIDL_COMMON_APPDATA), Utf8ToUtf16(home / "data home"));
  struct stat st {};
  ASSERT_EQ(::stat((home / "data home/Dovra").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ::chmod((home / "data home/Dovra").c_str(), 0755);  // an old, too open folder is tightened
  GetSpecialFolderPath(CSIDL_COMMON_APPDATA);
  ASSERT_EQ(::stat((home / "data home/Dovra").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  env.Set("XDG_DATA_HOME", "relative/ignored");
  EXPECT_EQ(GetSpecialFolderPath(CSIDL_COMMON_APPDATA), Utf8ToUtf16(home / ".local/share"));
  EXPECT_EQ(GetSpecialFolderPath(26), u"");
}

TEST(Folders, OsTextNamesTheSystemAndTheKernel) {
  EXPECT_EQ(PrettyNameOf("NAME=\"Debian\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"),
            "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(PrettyNameOf("NAME=x\n"), "Linux");
  EXPECT_EQ(OsVersionText("Debian GNU/Linux 12 (bookworm)", "6.1.0-18-amd64"),
            u"Debian GNU/Linux 12 (bookworm) - version 6.1 (Build 0) ");
  EXPECT_EQ(OsVersionText("Fedora Linux 40", "6.8.5-301.fc40.x86_64"), u"Fedora Linux 40 - version 6.8 (Build 5) ");
  std::u16string actual = OsVersionText();
  EXPECT_EQ(actual.find(u"Windows XP"), std::u16string::npos);
  EXPECT_NE(actual.find(u" - version "), std::u16string::npos);
  EXPECT_FALSE(ComputerName().empty());
}

int64_t gFakeType = -1;
int64_t FakeType(const std::string&) {
  return gFakeType;
}

TEST(Drives, FilesCountOnlyOnLocalFileSystems) {
  TempFolder dir;
  WriteTextFile(dir / "five.txt", "12345");
  std::filesystem::create_symlink(dir / "five.txt", dir / "link");
  std::filesystem::create_symlink(dir / "gone", dir / "dangling");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  // The same file by a relative name: a file is present only by its whole path.
  const std::string relative = std::filesystem::relative(dir / "five.txt").string();
  ASSERT_NE(relative.front(), '/');
  struct Case {
    std::string path;
    bool present;
    int64_t size;
  } cases[] = {
      {dir / "five.txt", true, 5}, {dir / "link", true, 5},      {dir / "dangling", false, -1},
      {dir.Path(), false, 0},      {dir / "missing", false, -1}, {"", false, -1},
      {relative, false, 5},        {dir / "fifo", false, 0},     {"/dev/null", false, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileOnFixedDrive(c.path), c.present) << c.path;
    EXPECT_EQ(GetFileSize(c.path), c.size) << c.path;
  }
  SetFileSystemTypeHook(FakeType);
  for (int64_t type : {int64_t{0x6969}, int64_t{0xFF534D42}, int64_t{0x65735546}, int64_t{0x01021997}}) {
    gFakeType = type;
    EXPECT_FALSE(FileOnFixedDrive(dir / "five.txt")) << std::hex << type;
  }
  gFakeType = 0xEF53;  // ext4
  EXPECT_TRUE(FileOnFixedDrive(dir / "five.txt"));
  gFakeType = 0x9660;  // a CD counts as local
  EXPECT_TRUE(FileOnFixedDrive(dir / "five.txt"));
  SetFileSystemTypeHook(nullptr);

  EXPECT_EQ(DriveList(), std::vector<std::string>{"/"});
  EXPECT_TRUE(CheckDriveDir("/home/x"));
  EXPECT_FALSE(CheckDriveDir("C:\\x"));
  EXPECT_FALSE(CheckDriveDir(""));
}

TEST(Drives, FindFilesMatchesTheMaskIgnoringCase) {
  TempFolder dir;
  for (const char* name : {"b_2024.TXT", "a_2023.txt", "c.doc", ".hidden.txt"}) WriteTextFile(dir / name, "x");
  std::filesystem::create_directories(dir / "d.txt");
  auto found = FindFiles(dir.Path(), "*.txt");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].name, "a_2023.txt");
  EXPECT_EQ(found[1].name, "b_2024.TXT");
  EXPECT_GT(found[0].lastWrite, 40000.0);  // a date-time of this century
  EXPECT_TRUE(FindFiles(dir / "missing", "*").empty());
}

TEST(Wallpaper, TheStoredWallpaperGoesToGsettingsElseItIsNotAvailable) {
  MemoryRegistry registry;
  ScopedRegistry useRegistry(registry);
  ASSERT_TRUE(registry.WriteValue(HKEY_CURRENT_USER, kDesktopKey, u"Wallpaper", std::u16string(u"/pics/a b.jpg")));
  // A gsettings of our own on PATH; the process seam records instead of running it.
  TempFolder bin;
  const std::string gsettings = bin / "gsettings";
  WriteTextFile(gsettings, "#!/bin/sh\nexit 0\n");
  ::chmod(gsettings.c_str(), 0755);
  ScopedEnv env;
  env.Set("PATH", bin.Path());
  env.Set("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
  const std::string schema = "org.gnome.desktop.background";
  {
    RecordingProcesses fake;
    ScopedProcesses use(fake);
    ApplyStoredWallpaper();
    EXPECT_EQ(fake.waits, (std::vector<std::vector<std::string>>{
                              {gsettings, "writable", schema, "picture-uri"},
                              {gsettings, "set", schema, "picture-uri", "file:///pics/a%20b.jpg"},
                              {gsettings, "set", schema, "picture-uri-dark", "file:///pics/a%20b.jpg"},
                          }));
    EXPECT_TRUE(fake.spawns.empty());
  }
  // The stored layout becomes the desktop's picture option, set first.
  struct Layout {
    const char16_t* tile;
    const char16_t* style;
    const char* options;
  } layouts[] = {{u"1", u"0", "wallpaper"}, {u"0", u"0", "centered"}, {u"0", u"2", "stretched"},
                 {u"0", u"6", "scaled"},    {u"0", u"10", "zoom"},    {u"0", u"22", "spanned"}};
  for (const auto& l : layouts) {
    ASSERT_TRUE(registry.WriteValue(HKEY_CURRENT_USER, kDesktopKey, u"TileWallpaper", std::u16string(l.tile)));
    ASSERT_TRUE(registry.WriteValue(HKEY_CURRENT_USER, kDesktopKey, u"WallpaperStyle", std::u16string(l.style)));
    RecordingProcesses fake;
    ScopedProcesses use(fake);
    ApplyStoredWallpaper();
    ASSERT_EQ(fake.waits.size(), 4u) << l.options;
    EXPECT_EQ(fake.waits[1], (std::vector<std::string>{gsettings, "set", schema, "picture-options", l.options}));
    EXPECT_EQ(fake.waits[2][3], "picture-uri");
  }
  {
    RecordingProcesses fake;  // no such schema: not a GNOME desktop
    fake.waitResult = 1;
    ScopedProcesses use(fake);
    EXPECT_THROW(ApplyStoredWallpaper(), ENotAvailable);
    EXPECT_EQ(fake.waits.size(), 1u);
  }
  struct Case {
    const char16_t* stored;  // nullptr: no value
    bool withGsettings;
  } refused[] = {{u"/pics/a.jpg", false}, {nullptr, true}, {u"relative.jpg", true}};
  for (const auto& c : refused) {
    MemoryRegistry other;
    ScopedRegistry useOther(other);
    if (c.stored) {
      ASSERT_TRUE(other.WriteValue(HKEY_CURRENT_USER, kDesktopKey, u"Wallpaper", std::u16string(c.stored)));
    }
    env.Set("PATH", c.withGsettings ? bin.Path() : bin / "empty");
    RecordingProcesses fake;
    ScopedProcesses use(fake);
    EXPECT_THROW(ApplyStoredWallpaper(), ENotAvailable);
    EXPECT_TRUE(fake.waits.empty());
  }
  // Another desktop keeps its own settings: gsettings is not even asked.
  MemoryRegistry stored;
  ScopedRegistry useStored(stored);
  ASSERT_TRUE(stored.WriteValue(HKEY_CURRENT_USER, kDesktopKey, u"Wallpaper", std::u16string(u"/pics/a.jpg")));
  env.Set("PATH", bin.Path());
  for (const char* desktop : {"KDE", "XFCE", "X-Cinnamon", "MATE", "GNOMEish", ""}) {
    env.Set("XDG_CURRENT_DESKTOP", desktop);
    RecordingProcesses fake;
    ScopedProcesses use(fake);
    EXPECT_THROW(ApplyStoredWallpaper(), ENotAvailable) << desktop;
    EXPECT_TRUE(fake.waits.empty()) << desktop;
  }
  env.Unset("XDG_CURRENT_DESKTOP");
  RecordingProcesses fake;
  ScopedProcesses use(fake);
  EXPECT_THROW(ApplyStoredWallpaper(), ENotAvailable);
  EXPECT_TRUE(fake.waits.empty());
}

}  // namespace
}  // namespace platform
