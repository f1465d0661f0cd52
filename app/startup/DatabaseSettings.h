// The settings the opening of the user's data reads: the databases' key
// and the picture container's password, under "Software\Dovra\Database"
// in the settings file (0600). Both default to the program's built-in
// values, which every database and container the program made opens with.
#pragma once

#include <string>

#include "data/DatabaseKey.h"
#include "engine/foundation/crypto/SecureMemory.h"
#include "platform/rtl/Exceptions.h"

namespace dve {
class TDVECryptoParamsEditor;
}

namespace dovra {

inline constexpr char16_t kDatabaseSettingsKey[] = u"Software\\Dovra\\Database";
inline constexpr char16_t kDatabaseKeyValue[] = u"Key";
inline constexpr char16_t kContainerPasswordValue[] = u"ContainerPassword";
inline constexpr char16_t kDefaultContainerPassword[] = u"tmw_qorlen_tmw";

// A "Key" setting that is not 94 hexadecimal digits.
class EDatabaseKeySetting : public platform::Exception {
 public:
  using Exception::Exception;
};

// The key the databases are opened and encrypted with: the household's
// own (the setting) or the default. Kept in wiped memory, never shown.
class TDatabaseKeySetting {
 public:
  // Reads the setting; raises EDatabaseKeySetting for a bad one.
  static TDatabaseKeySetting Read();
  // The default alone (masters open with it).
  static TDatabaseKeySetting Default();
  // A household key differs from the default.
  bool Own() const { return FOwn; }
  // Puts the encryption parameters with this key on the editor.
  void PutOn(dve::TDVECryptoParamsEditor& params) const;

 private:
  crypto::SecretBytes FKey;
  bool FOwn = false;
};

// The picture container's password: the setting or the built-in value.
std::u16string ContainerPasswordSetting();

}  // namespace dovra
