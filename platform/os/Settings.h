// The registry as the program uses it: keys of typed values (text and
// integer) under the current user and the machine. On Linux the current
// user's keys live in one settings file, $XDG_CONFIG_HOME/Dovra/settings
// (UTF-8, mode 0600, replaced atomically); the Run key's values are
// autostart entries (Autostart.h); the machine's keys do not exist, so every
// open of them fails and callers take their "absent" paths.
//
// Settings file layout, one item a line:
//   # Dovra settings 1
//   ["Software\\Dovra"]
//   "Name" = s "text"
//   "Count" = i -12
//   # end
// Texts are quoted with the escapes \\ \" \n \r \t. A file that does not
// follow this layout exactly (the end line included) is damaged: it reads as
// empty and is kept beside the new one as "settings.bad".
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/rtl/Exceptions.h"

namespace platform {

enum class TRootKey : uint8_t { CurrentUser, LocalMachine };
inline constexpr TRootKey HKEY_CURRENT_USER = TRootKey::CurrentUser;
inline constexpr TRootKey HKEY_LOCAL_MACHINE = TRootKey::LocalMachine;

using TRegValue = std::variant<std::u16string, int32_t>;

// Keys are paths of names joined by "\"; a leading or trailing "\" does not
// count and names compare ignoring case, as the registry's do.
std::u16string NormalizeRegistryKey(std::u16string_view key);

// The store beneath TRegistry. The program uses the settings-file store; a
// test installs a MemoryRegistry to see what was written.
class IRegistry {
 public:
  virtual ~IRegistry() = default;
  virtual bool KeyExists(TRootKey root, const std::u16string& key) = 0;
  // Makes the key when missing; false where keys cannot be made.
  virtual bool CreateKey(TRootKey root, const std::u16string& key) = 0;
  virtual std::optional<TRegValue> ReadValue(TRootKey root, const std::u16string& key, const std::u16string& name) = 0;
  virtual bool WriteValue(TRootKey root, const std::u16string& key, const std::u16string& name,
                          const TRegValue& value) = 0;
  // False when there was no such value.
  virtual bool DeleteValue(TRootKey root, const std::u16string& key, const std::u16string& name) = 0;
};

// The values of one settings file: key -> (value name -> value), names kept
// as first written, looked up ignoring case.
struct SettingsKey {
  std::u16string name;
  std::vector<std::pair<std::u16string, TRegValue>> values;
};
using SettingsData = std::vector<SettingsKey>;

std::string EncodeSettings(const SettingsData& data);
// nullopt for a damaged text.
std::optional<SettingsData> DecodeSettings(std::string_view text);

// Test hook of the settings writer, called before each step of a save
// (step numbers rise; a test may end the process inside it).
using SettingsWriteHook = void (*)(int step);
void SetSettingsWriteHook(SettingsWriteHook hook);

// Writes data as the file path atomically: a temporary file beside it,
// fsync, rename over path, fsync of the folder; mode 0600. False on failure,
// with path untouched.
bool SaveSettingsFile(const std::string& path, const SettingsData& data);
// Reads path; a missing file is empty, a damaged one is empty and renamed to
// path's folder + "settings.bad".
SettingsData LoadSettingsFile(const std::string& path);

// The program's store: HKCU in the settings file under configDir (empty:
// $XDG_CONFIG_HOME/Dovra, default ~/.config/Dovra), the Run key in the
// autostart folder (empty: $XDG_CONFIG_HOME/autostart); HKLM absent. Each
// call reads the file again, so that the main and the background program
// see each other's changes; writers take an advisory lock on "settings.lock".
class FileRegistry final : public IRegistry {
 public:
  explicit FileRegistry(std::string configDir = {}, std::string autostartDir = {});
  bool KeyExists(TRootKey root, const std::u16string& key) override;
  bool CreateKey(TRootKey root, const std::u16string& key) override;
  std::optional<TRegValue> ReadValue(TRootKey root, const std::u16string& key, const std::u16string& name) override;
  bool WriteValue(TRootKey root, const std::u16string& key, const std::u16string& name,
                  const TRegValue& value) override;
  bool DeleteValue(TRootKey root, const std::u16string& key, const std::u16string& name) override;
  const std::string& SettingsPath() const { return FSettingsPath; }

 private:
  std::string FConfigDir;
  std::string FSettingsPath;
  std::string FAutostartDir;
};

// A recording store in memory, for tests of code that uses the registry.
class MemoryRegistry final : public IRegistry {
 public:
  struct Call {
    std::string op;  // "create", "write", "delete"
    TRootKey root;
    std::u16string key;
    std::u16string name;
    std::optional<TRegValue> value;
  };
  bool KeyExists(TRootKey root, const std::u16string& key) override;
  bool CreateKey(TRootKey root, const std::u16string& key) override;
  std::optional<TRegValue> ReadValue(TRootKey root, const std::u16string& key, const std::u16string& name) override;
  bool WriteValue(TRootKey root, const std::u16string& key, const std::u16string& name,
                  const TRegValue& value) override;
  bool DeleteValue(TRootKey root, const std::u16string& key, const std::u16string& name) override;
  // False (as on the system) makes HKLM absent; true lets a test fill it.
  bool machineKeys = false;
  std::vector<Call> calls;

 private:
  std::map<std::pair<TRootKey, std::u16string>, SettingsKey> FKeys;
};

// The store in use (a FileRegistry unless a test installed another).
IRegistry& Registry();
// Installs a store; nullptr restores the file store. The caller keeps
// ownership while it is installed.
void SetRegistry(IRegistry* registry);
// Installs a store for a scope.
class ScopedRegistry {
 public:
  explicit ScopedRegistry(IRegistry& registry) { SetRegistry(&registry); }
  ~ScopedRegistry() { SetRegistry(nullptr); }
  ScopedRegistry(const ScopedRegistry&) = delete;
  ScopedRegistry& operator=(const ScopedRegistry&) = delete;
};

DOVRA_DECLARE_EXCEPTION(ERegistryException, Exception)

// The registry class of the run-time library, over Registry(). A key is
// opened, read and written, then closed; no key open means the root itself.
class TRegistry {
 public:
  TRegistry() = default;
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  TRootKey RootKey() const { return FRoot; }
  void SetRootKey(TRootKey root);
  // Opens key, making it when canCreate; false when it cannot be opened.
  [[nodiscard]] bool OpenKey(const std::u16string& key, bool canCreate);
  [[nodiscard]] bool OpenKeyReadOnly(const std::u16string& key);
  void CloseKey();
  bool KeyExists(const std::u16string& key);
  bool ValueExists(const std::u16string& name);
  // A missing value reads as the empty text; an integer value raises
  // ERegistryException "Invalid data type for '%s'".
  std::u16string ReadString(const std::u16string& name);
  // A missing or text value raises ERegistryException "Invalid data type for '%s'".
  int32_t ReadInteger(const std::u16string& name);
  // ERegistryException "Failed to set data for '%s'" when the key is read
  // only, not open, or the store refuses.
  void WriteString(const std::u16string& name, const std::u16string& value);
  void WriteInteger(const std::u16string& name, int32_t value);
  bool DeleteValue(const std::u16string& name);

 private:
  void Write(const std::u16string& name, const TRegValue& value);

  TRootKey FRoot = TRootKey::CurrentUser;
  std::optional<std::u16string> FKey;  // the open key
  bool FReadOnly = false;
};

// "The key under which the current user's programs start at log-on."
inline constexpr char16_t kRunKey[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// The key of the desktop's wallpaper values ("Wallpaper" holds the file).
inline constexpr char16_t kDesktopKey[] = u"Control Panel\\Desktop";

}  // namespace platform
