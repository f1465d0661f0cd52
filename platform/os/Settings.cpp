#include "platform/os/Settings.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>

#include "platform/os/AtomicFile.h"
#include "platform/os/Autostart.h"
#include "platform/os/Folders.h"
#include "platform/rtl/Encoding.h"

namespace platform {

namespace {

constexpr std::string_view kHeader = "# Dovra settings 1";
constexpr std::string_view kEnd = "# end";
// Larger settings are not ours; reading stops there instead of filling memory.
constexpr off_t kMaxSettingsBytes = 16 << 20;

SettingsWriteHook gWriteHook = nullptr;
IRegistry* gRegistry = nullptr;

bool SameName(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && UpperCaseWide(a) == UpperCaseWide(b);
}

void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  out += '"';
}

// Reads a quoted text at pos; advances pos past it.
std::optional<std::string> ParseQuoted(std::string_view line, size_t& pos) {
  if (pos >= line.size() || line[pos] != '"') return std::nullopt;
  std::string out;
  for (++pos; pos < line.size(); ++pos) {
    char c = line[pos];
    if (c == '"') {
      ++pos;
      return out;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++pos >= line.size()) return std::nullopt;
    switch (line[pos]) {
      case '\\':
        out += '\\';
        break;
      case '"':
        out += '"';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      default:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

bool Expect(std::string_view line, size_t& pos, std::string_view text) {
  if (line.substr(pos, text.size()) != text) return false;
  pos += text.size();
  return true;
}

std::optional<int32_t> ParseInt(std::string_view text) {
  if (text.empty() || text.size() > 11) return std::nullopt;
  size_t i = text[0] == '-' ? 1 : 0;
  if (i == text.size()) return std::nullopt;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    v = v * 10 + (text[i] - '0');
  }
  if (text[0] == '-') v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(v);
}

SettingsKey* FindKey(SettingsData& data, const std::u16string& key) {
  for (auto& k : data)
    if (SameName(k.name, key)) return &k;
  return nullptr;
}

TRegValue* FindValue(SettingsKey& key, const std::u16string& name) {
  for (auto& [n, v] : key.values)
    if (SameName(n, name)) return &v;
  return nullptr;
}

bool IsRunKey(TRootKey root, const std::u16string& key) {
  return root == TRootKey::CurrentUser && SameName(NormalizeRegistryKey(key), kRunKey);
}

// Serialises the writers of the main and the background program.
class SettingsLock {
 public:
  explicit SettingsLock(const std::string& dir) {
    FFd = ::open((dir + "/settings.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (FFd >= 0) FLocked = ::flock(FFd, LOCK_EX) == 0;
  }
  ~SettingsLock() {
    if (FFd >= 0) ::close(FFd);
  }
  SettingsLock(const SettingsLock&) = delete;
  SettingsLock& operator=(const SettingsLock&) = delete;
  [[nodiscard]] bool Locked() const { return FLocked; }

 private:
  int FFd = -1;
  bool FLocked = false;
};

bool MakeFolder(const std::string& dir) {
  if (dir.empty()) return false;
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  MakeFolder(FolderOf(dir));
  return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

std::u16string NormalizeRegistryKey(std::u16string_view key) {
  while (!key.empty() && key.front() == u'\\') key.remove_prefix(1);
  while (!key.empty() && key.back() == u'\\') key.remove_suffix(1);
  return std::u16string(key);
}

std::string EncodeSettings(const SettingsData& data) {
  std::string out(kHeader);
  out += '\n';
  for (const auto& key : data) {
    out += '[';
    AppendQuoted(out, Utf16ToUtf8(key.name));
    out += "]\n";
    for (const auto& [name, value] : key.values) {
      AppendQuoted(out, Utf16ToUtf8(name));
      if (const auto* s = std::get_if<std::u16string>(&value)) {
        out += " = s ";
        AppendQuoted(out, Utf16ToUtf8(*s));
      } else {
        out += " = i " + std::to_string(std::get<int32_t>(value));
      }
      out += '\n';
    }
  }
  out += kEnd;
  out += '\n';
  return out;
}

std::optional<SettingsData> DecodeSettings(std::string_view text) {
  SettingsData data;
  bool ended = false;
  size_t lineNo = 0;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    if (nl == std::string_view::npos) return std::nullopt;  // every line ends
    std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl + 1);
    if (ended) return std::nullopt;
    if (lineNo++ == 0) {
      if (line != kHeader) return std::nullopt;
      continue;
    }
    if (line == kEnd) {
      ended = true;
      continue;
    }
    size_t pos = 0;
    if (line.starts_with('[')) {
      pos = 1;
      auto name = ParseQuoted(line, pos);
      if (!name || !Expect(line, pos, "]") || pos != line.size()) return std::nullopt;
      auto key = Utf8ToUtf16Strict(*name);
      if (!key || FindKey(data, *key)) return std::nullopt;
      data.push_back({*key, {}});
      continue;
    }
    if (data.empty()) return std::nullopt;
    auto name8 = ParseQuoted(line, pos);
    if (!name8) return std::nullopt;
    auto name = Utf8ToUtf16Strict(*name8);
    if (!name || FindValue(data.back(), *name)) return std::nullopt;
    if (Expect(line, pos, " = s ")) {
      auto value8 = ParseQuoted(line, pos);
      if (!value8 || pos != line.size()) return std::nullopt;
      auto value = Utf8ToUtf16Strict(*value8);
      if (!value) return std::nullopt;
      data.back().values.emplace_back(*name, *value);
    } else if (Expect(line, pos, " = i ")) {
      auto value = ParseInt(line.substr(pos));
      if (!value) return std::nullopt;
      data.back().values.emplace_back(*name, *value);
    } else {
      return std::nullopt;
    }
  }
  if (!ended) return std::nullopt;
  return data;
}

void SetSettingsWriteHook(SettingsWriteHook hook) {
  gWriteHook = hook;
}

bool SaveSettingsFile(const std::string& path, const SettingsData& data) {
  return WriteFileAtomically(path, EncodeSettings(data), 0600, gWriteHook);
}

SettingsData LoadSettingsFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  struct stat st {};
  bool tooLarge = ::fstat(fd, &st) != 0 || st.st_size > kMaxSettingsBytes;
  if (!tooLarge) {
    char buffer[8192];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  auto data = tooLarge ? std::nullopt : DecodeSettings(text);
  if (data) return *data;
  // Kept for the user to look at; the next save writes a sound file.
  (void)::rename(path.c_str(), (FolderOf(path) + "/settings.bad").c_str());
  return {};
}

// ---- FileRegistry

FileRegistry::FileRegistry(std::string configDir, std::string autostartDir)
    : FConfigDir(configDir.empty() ? XdgConfigHome() + "/Dovra" : std::move(configDir)),
      FSettingsPath(FConfigDir + "/settings"),
      FAutostartDir(autostartDir.empty() ? DefaultAutostartDir() : std::move(autostartDir)) {}

bool FileRegistry::KeyExists(TRootKey root, const std::u16string& key) {
  if (root != TRootKey::CurrentUser) return false;
  if (IsRunKey(root, key)) return true;
  auto data = LoadSettingsFile(FSettingsPath);
  return FindKey(data, NormalizeRegistryKey(key)) != nullptr;
}

bool FileRegistry::CreateKey(TRootKey root, const std::u16string& key) {
  if (root != TRootKey::CurrentUser) return false;
  if (IsRunKey(root, key)) return true;
  if (!MakeFolder(FConfigDir)) return false;
  SettingsLock lock(FConfigDir);
  if (!lock.Locked()) return false;
  auto data = LoadSettingsFile(FSettingsPath);
  std::u16string name = NormalizeRegistryKey(key);
  if (FindKey(data, name)) return true;
  data.push_back({name, {}});
  return SaveSettingsFile(FSettingsPath, data);
}

std::optional<TRegValue> FileRegistry::ReadValue(TRootKey root, const std::u16string& key, const std::u16string& name) {
  if (root != TRootKey::CurrentUser) return std::nullopt;
  if (IsRunKey(root, key)) {
    auto path = ReadAutostartValue(FAutostartDir, name);
    if (!path) return std::nullopt;
    return TRegValue(*path);
  }
  auto data = LoadSettingsFile(FSettingsPath);
  SettingsKey* k = FindKey(data, NormalizeRegistryKey(key));
  if (!k) return std::nullopt;
  TRegValue* v = FindValue(*k, name);
  if (!v) return std::nullopt;
  return *v;
}

bool FileRegistry::WriteValue(TRootKey root, const std::u16string& key, const std::u16string& name,
                              const TRegValue& value) {
  if (root != TRootKey::CurrentUser) return false;
  if (IsRunKey(root, key)) {
    const auto* path = std::get_if<std::u16string>(&value);
    return path && WriteAutostartValue(FAutostartDir, name, *path);
  }
  if (!MakeFolder(FConfigDir)) return false;
  SettingsLock lock(FConfigDir);
  if (!lock.Locked()) return false;
  auto data = LoadSettingsFile(FSettingsPath);
  std::u16string keyName = NormalizeRegistryKey(key);
  SettingsKey* k = FindKey(data, keyName);
  if (!k) {
    data.push_back({keyName, {}});
    k = &data.back();
  }
  if (TRegValue* v = FindValue(*k, name))
    *v = value;
  else
    k->values.emplace_back(name, value);
  return SaveSettingsFile(FSettingsPath, data);
}

bool FileRegistry::DeleteValue(TRootKey root, const std::u16string& key, const std::u16string& name) {
  if (root != TRootKey::CurrentUser) return false;
  if (IsRunKey(root, key)) return DeleteAutostartValue(FAutostartDir, name);
  SettingsLock lock(FConfigDir);
  if (!lock.Locked()) return false;
  auto data = LoadSettingsFile(FSettingsPath);
  SettingsKey* k = FindKey(data, NormalizeRegistryKey(key));
  if (!k) return false;
  for (auto it = k->values.begin(); it != k->values.end(); ++it) {
    if (SameName(it->first, name)) {
      k->values.erase(it);
      return SaveSettingsFile(FSettingsPath, data);
    }
  }
  return false;
}

// ---- MemoryRegistry

bool MemoryRegistry::KeyExists(TRootKey root, const std::u16string& key) {
  return (root == TRootKey::CurrentUser || machineKeys) &&
         FKeys.count({root, UpperCaseWide(NormalizeRegistryKey(key))}) != 0;
}

bool MemoryRegistry::CreateKey(TRootKey root, const std::u16string& key) {
  calls.push_back({"create", root, NormalizeRegistryKey(key), {}, std::nullopt});
  if (root != TRootKey::CurrentUser && !machineKeys) return false;
  auto& k = FKeys[{root, UpperCaseWide(NormalizeRegistryKey(key))}];
  if (k.name.empty()) k.name = NormalizeRegistryKey(key);
  return true;
}

std::optional<TRegValue> MemoryRegistry::ReadValue(TRootKey root, const std::u16string& key,
                                                   const std::u16string& name) {
  auto it = FKeys.find({root, UpperCaseWide(NormalizeRegistryKey(key))});
  if (it == FKeys.end() || (root != TRootKey::CurrentUser && !machineKeys)) return std::nullopt;
  if (TRegValue* v = FindValue(it->second, name)) return *v;
  return std::nullopt;
}

bool MemoryRegistry::WriteValue(TRootKey root, const std::u16string& key, const std::u16string& name,
                                const TRegValue& value) {
  calls.push_back({"write", root, NormalizeRegistryKey(key), name, value});
  if (root != TRootKey::CurrentUser && !machineKeys) return false;
  auto& k = FKeys[{root, UpperCaseWide(NormalizeRegistryKey(key))}];
  if (k.name.empty()) k.name = NormalizeRegistryKey(key);
  if (TRegValue* v = FindValue(k, name))
    *v = value;
  else
    k.values.emplace_back(name, value);
  return true;
}

bool MemoryRegistry::DeleteValue(TRootKey root, const std::u16string& key, const std::u16string& name) {
  calls.push_back({"delete", root, NormalizeRegistryKey(key), name, std::nullopt});
  auto it = FKeys.find({root, UpperCaseWide(NormalizeRegistryKey(key))});
  if (it == FKeys.end()) return false;
  auto& values = it->second.values;
  for (auto v = values.begin(); v != values.end(); ++v) {
    if (SameName(v->first, name)) {
      values.erase(v);
      return true;
    }
  }
  return false;
}

IRegistry& Registry() {
  if (gRegistry) return *gRegistry;
  static FileRegistry fileRegistry;
  return fileRegistry;
}

void SetRegistry(IRegistry* registry) {
  gRegistry = registry;
}

// ---- TRegistry

namespace {
std::u16string QuotedName(const std::u16string& name) {
  return u"'" + name + u"'";
}
}  // namespace

void TRegistry::SetRootKey(TRootKey root) {
  CloseKey();
  FRoot = root;
}

bool TRegistry::OpenKey(const std::u16string& key, bool canCreate) {
  CloseKey();
  IRegistry& r = Registry();
  bool ok = r.KeyExists(FRoot, key) || (canCreate && r.CreateKey(FRoot, key));
  if (ok) {
    FKey = NormalizeRegistryKey(key);
    FReadOnly = false;
  }
  return ok;
}

bool TRegistry::OpenKeyReadOnly(const std::u16string& key) {
  CloseKey();
  if (!Registry().KeyExists(FRoot, key)) return false;
  FKey = NormalizeRegistryKey(key);
  FReadOnly = true;
  return true;
}

void TRegistry::CloseKey() {
  FKey.reset();
  FReadOnly = false;
}

bool TRegistry::KeyExists(const std::u16string& key) {
  return Registry().KeyExists(FRoot, key);
}

bool TRegistry::ValueExists(const std::u16string& name) {
  return FKey && Registry().ReadValue(FRoot, *FKey, name).has_value();
}

std::u16string TRegistry::ReadString(const std::u16string& name) {
  if (!FKey) return {};
  auto v = Registry().ReadValue(FRoot, *FKey, name);
  if (!v) return {};
  if (const auto* s = std::get_if<std::u16string>(&*v)) return *s;
  throw ERegistryException(u"Invalid data type for " + QuotedName(name));
}

int32_t TRegistry::ReadInteger(const std::u16string& name) {
  std::optional<TRegValue> v;
  if (FKey) v = Registry().ReadValue(FRoot, *FKey, name);
  if (v)
    if (const auto* i = std::get_if<int32_t>(&*v)) return *i;
  throw ERegistryException(u"Invalid data type for " + QuotedName(name));
}

void TRegistry::Write(const std::u16string& name, const TRegValue& value) {
  if (!FKey || FReadOnly || !Registry().WriteValue(FRoot, *FKey, name, value))
    throw ERegistryException(u"Failed to set data for " + QuotedName(name));
}

void TRegistry::WriteString(const std::u16string& name, const std::u16string& value) {
  Write(name, value);
}

void TRegistry::WriteInteger(const std::u16string& name, int32_t value) {
  Write(name, value);
}

bool TRegistry::DeleteValue(const std::u16string& name) {
  return FKey && !FReadOnly && Registry().DeleteValue(FRoot, *FKey, name);
}

}  // namespace platform
