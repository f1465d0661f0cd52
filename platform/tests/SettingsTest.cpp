/*
 * Tests a registry-style interface that keeps its values in files: ordinary keys in one settings
 * file, and the Run key as desktop files in an autostart folder. Each test that touches the disk
 * works in a temporary folder of its own, and most reach the store through a TRegistry while a
 * ScopedRegistry is in place. Others call the encoding, saving and quoting functions directly. The
 * crash test forks a child that is killed in the middle of a save and then checks the file from
 * the parent.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <filesystem>
#include <random>

#include "platform/os/Autostart.h"
#include "platform/os/Settings.h"
#include "platform/tests/TempFolder.h"

namespace platform {
namespace {

using testing::ReadTextFile;
using testing::TempFolder;
using testing::WriteTextFile;

TEST(Settings, ValuesReadBackAfterReopeningAndTheFileIsPrivate) {
  TempFolder dir;
  {
    // This store lives only inside the block, so what the second store below reads has to come
    // from the file.
    FileRegistry store(dir / "Dovra", dir / "autostart");
    ScopedRegistry use(store);
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(u"\\Software\\Dovra\\", true));
    reg.WriteString(u"Language", u"Fran\u00e7ais \"quoted\"\nsecond line\\");
    reg.WriteInteger(u"Monitor", -7);
    reg.WriteString(u"Empty", u"");
    reg.WriteInteger(u"monitor", 2);  // names ignore case: the same value
  }
  FileRegistry store(dir / "Dovra", dir / "autostart");
  ScopedRegistry use(store);
  TRegistry reg;
  EXPECT_FALSE(reg.OpenKeyReadOnly(u"Software\\Other"));
  ASSERT_TRUE(reg.OpenKeyReadOnly(u"SOFTWARE\\dovra"));
  EXPECT_EQ(reg.ReadString(u"language"), u"Fran\u00e7ais \"quoted\"\nsecond line\\");
  EXPECT_EQ(reg.ReadInteger(u"Monitor"), 2);
  EXPECT_TRUE(reg.ValueExists(u"Empty"));
  EXPECT_FALSE(reg.ValueExists(u"Missing"));
  // A missing string reads as empty, while a missing integer throws, as does reading a value as
  // the wrong type.
  EXPECT_EQ(reg.ReadString(u"Missing"), u"");
  EXPECT_THROW(reg.ReadInteger(u"Missing"), ERegistryException);
  EXPECT_THROW(reg.ReadString(u"Monitor"), ERegistryException);
  EXPECT_THROW(reg.WriteString(u"Language", u"x"), ERegistryException);  // read only
  struct stat st {};
  ASSERT_EQ(::stat(store.SettingsPath().c_str(), &st), 0);
  // The mask drops the file type bits; what remains must be read and write for the owner and
  // nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The key was opened read-only above, so it is opened again for writing before the deletes. The
  // false argument fits because the key already exists.
  ASSERT_TRUE(reg.OpenKey(u"Software\\Dovra", false));
  EXPECT_TRUE(reg.DeleteValue(u"LANGUAGE"));
  EXPECT_FALSE(reg.DeleteValue(u"Language"));
  EXPECT_FALSE(reg.ValueExists(u"Language"));
}

TEST(Settings, DamagedTextsReadAsEmpty) {
  // The sound text proves the format itself is accepted, so the refusals below come from the
  // damage in each text.
  const std::string ok = "# Dovra settings 1\n[\"K\"]\n\"a\" = s \"x\"\n\"b\" = i 5\n# end\n";
  ASSERT_TRUE(DecodeSettings(ok).has_value());
  const char* damaged[] = {
      "",                                                                // not even the header
      "# Dovra settings 1\n[\"K\"]\n\"a\" = s \"x\"\n",                  // cut before the end line
      "# Dovra settings 1\n[\"K\"]\n\"a\" = s \"x\n# end\n",             // open quote
      "# Dovra settings 1\n[\"K\"]\n\"a\" = s \"\\q\"\n# end\n",         // unknown escape
      "# Dovra settings 1\n\"a\" = i 1\n# end\n",                        // value outside a key
      "# Dovra settings 1\n[\"K\"]\n\"a\" = i 1\n\"A\" = i 2\n# end\n",  // the same name twice
      "# Dovra settings 1\n[\"K\"]\n\"a\" = i 2147483648\n# end\n",      // beyond 32 bits
      "# Dovra settings 1\n[\"K\"]\n\"a\" = i 1x\n# end\n",
      "# Dovra settings 1\n[\"K\"]\n\"a\" = x 1\n# end\n",
      "# Dovra settings 1\n# end\n[\"K\"]\n",                      // text after the end
      "# Dovra settings 1\n[\"K\"]\n\"a\" = s \"\xff\"\n# end\n",  // not UTF-8
      "# Dovra settings 1\n# end",                                 // last line unterminated
  };
  for (const char* text : damaged) EXPECT_FALSE(DecodeSettings(text).has_value()) << text;

  TempFolder dir;
  // The cut text still holds a readable key K, yet the store must not show it: a damaged file is
  // refused as a whole. Its bytes are kept in settings.bad, and the store then takes new values as
  // usual.
  WriteTextFile(dir / "Dovra/settings", damaged[1]);
  FileRegistry store(dir / "Dovra", dir / "autostart");
  EXPECT_FALSE(store.KeyExists(HKEY_CURRENT_USER, u"K"));
  EXPECT_EQ(ReadTextFile(dir / "Dovra/settings.bad"), damaged[1]);
  EXPECT_TRUE(store.WriteValue(HKEY_CURRENT_USER, u"K", u"a", TRegValue(int32_t{1})));
  EXPECT_EQ(store.ReadValue(HKEY_CURRENT_USER, u"K", u"a"), TRegValue(int32_t{1}));
}

int gKillAtStep = 0;
// SIGKILL cannot be caught, so the process ends at this step with no destructor or cleanup run, as
// in a real crash.
void KillAtStep(int step) {
  if (step == gKillAtStep) ::raise(SIGKILL);
}

// Builds one key with count values of distinct names: the letter cycles through A to Z and each
// full cycle adds an x. Index 0 gives valueAx, 25 gives valueZx and 26 gives valueAxx.
SettingsData Filled(const std::u16string& text, int count) {
  SettingsData data{{u"Software\\Dovra", {}}};
  for (int i = 0; i < count; ++i)
    data[0].values.emplace_back(u"value" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                                    std::u16string(static_cast<size_t>(i / 26) + 1, u'x'),
                                text);
  return data;
}

TEST(Settings, AWriterKilledAnywhereLeavesTheOldOrTheNewWholeFile) {
  TempFolder dir;
  const std::string path = dir / "settings";
  const std::string before = EncodeSettings(Filled(u"old", 300));
  const SettingsData next = Filled(u"a new and rather longer value", 600);  // several write chunks
  const std::string after = EncodeSettings(next);
  // The fixed seed makes a failing sequence of steps repeatable.
  std::mt19937 random(20261217);
  int sawOld = 0, sawNew = 0;
  for (int run = 0; run < 50; ++run) {
    ASSERT_TRUE(SaveSettingsFile(path, Filled(u"old", 300)));
    // Set before the fork, so the child inherits the step at which it is to die.
    gKillAtStep = std::uniform_int_distribution<int>(1, 14)(random);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The hook is installed in the child alone; the parent's own saves at the start of each run
      // must not be killed. The child leaves by _exit so that it does not run the test program's
      // exit handlers.
      SetSettingsWriteHook(KillAtStep);
      ::_exit(SaveSettingsFile(path, next) ? 0 : 1);
    }
    int status = 0;
    // The status is not checked, since both a kill and a completed save are allowed. Waiting
    // ensures the child is gone before the file is read.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    std::string found = ReadTextFile(path);
    ASSERT_TRUE(found == before || found == after) << "run " << run << " step " << gKillAtStep;
    (found == before ? sawOld : sawNew)++;
  }
  // Both outcomes must occur, or the test would pass without a kill ever falling on each side of
  // the moment the new file takes over.
  EXPECT_GT(sawOld, 0);
  EXPECT_GT(sawNew, 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "settings.bad"));
}

TEST(Autostart, RunValuesAreMarkedDesktopFiles) {
  TempFolder dir;
  FileRegistry store(dir / "Dovra", dir / "autostart");
  ScopedRegistry use(store);
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(u"\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", false));
  const std::u16string path = u"/opt/My $HOME \"dir\"/100%/Dovra_bg";
  reg.WriteString(u"Dovra Background", path);
  // The file name comes from the value name in lower case with a hyphen for the space, after a
  // dovra- prefix.
  const std::string file = dir / "autostart/dovra-dovra-background.desktop";
  std::string text = ReadTextFile(file);
  EXPECT_NE(text.find("X-Dovra-Run=Dovra Background\n"), std::string::npos);
  // Two layers of escaping meet here: quoting puts a backslash before $ and ", and the desktop
  // file's string rules double that backslash. A percent sign is doubled, so 100% becomes 100%%.
  EXPECT_NE(text.find("Exec=\"/opt/My \\\\$HOME \\\\\"dir\\\\\"/100%%/Dovra_bg\"\n"), std::string::npos) << text;
  EXPECT_EQ(reg.ReadString(u"Dovra Background"), path);

  // A file of the same name that is not ours stays.
  WriteTextFile(dir / "autostart/dovra-brevane-background.desktop", "[Desktop Entry]\nExec=\"/x\"\n");
  // This value name maps to the file just written, but that file lacks the X-Dovra-Run line, so it
  // counts as no value and is not deleted.
  EXPECT_FALSE(reg.DeleteValue(u"Brevane Background"));
  EXPECT_FALSE(reg.ValueExists(u"Brevane Background"));
  EXPECT_TRUE(std::filesystem::exists(dir / "autostart/dovra-brevane-background.desktop"));

  EXPECT_TRUE(reg.DeleteValue(u"Dovra Background"));
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_FALSE(reg.ValueExists(u"Dovra Background"));
}

TEST(Autostart, ExecQuotingRoundTrips) {
  for (std::string p : {"/plain", "/a b", "/q\"q", "/back\\slash", "/`tick`", "/$x", "/50%", "/\xc3\xa9"}) {
    auto back = UnquoteExecArgument(QuoteExecArgument(p));
    ASSERT_TRUE(back.has_value()) << p;
    EXPECT_EQ(*back, p);
  }
  // In turn: no quotes, a second argument, a bare $, a single % and a backslash before a character
  // that needs none.
  for (std::string bad : {"/plain", "\"/a\" \"b\"", "\"/a$b\"", "\"/a%b\"", "\"/a\\b\""})
    EXPECT_FALSE(UnquoteExecArgument(bad).has_value()) << bad;
}

TEST(Settings, MachineKeysAreAbsent) {
  TempFolder dir;
  FileRegistry store(dir / "Dovra", dir / "autostart");
  ScopedRegistry use(store);
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  // Even with the create argument set, a key under the machine root does not open, and the last
  // check shows that the attempts left no settings file behind.
  EXPECT_FALSE(reg.OpenKey(u"Software\\Microsoft\\Windows\\CurrentVersion", true));
  EXPECT_FALSE(reg.OpenKeyReadOnly(u"Software\\Microsoft\\Windows NT\\CurrentVersion"));
  EXPECT_FALSE(reg.KeyExists(u"Software"));
  EXPECT_THROW(reg.WriteString(u"x", u"y"), ERegistryException);
  EXPECT_FALSE(std::filesystem::exists(dir / "Dovra/settings"));
}

}  // namespace
}  // namespace platform
