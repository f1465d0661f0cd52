/*
 * Reads the databases' key and the picture container's password from the current user's settings,
 * with built-in values where nothing is stored. A key is decoded from hexadecimal text into secret
 * memory and later put on an editor of encryption parameters. Malformed key text raises an
 * exception, while an unusable password falls back on the default.
 */
#include "app/startup/DatabaseSettings.h"

#include <algorithm>

#include "platform/os/Settings.h"

namespace dovra {

namespace {

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Nothing stored gives nullopt, which keeps the default; a value of another type gives an empty
// text, which Read refuses for its length.
std::optional<std::u16string> ReadText(const char16_t* value) {
  const std::optional<platform::TRegValue> read =
      platform::Registry().ReadValue(platform::HKEY_CURRENT_USER, kDatabaseSettingsKey, value);
  if (!read) return std::nullopt;
  if (const auto* text = std::get_if<std::u16string>(&*read)) return *text;
  return std::u16string();  // a number where a text belongs
}

}  // namespace

TDatabaseKeySetting TDatabaseKeySetting::Default() {
  TDatabaseKeySetting s;
  s.FKey.assign(kDefaultDatabaseKey.data(), kDefaultDatabaseKey.size());
  return s;
}

TDatabaseKeySetting TDatabaseKeySetting::Read() {
  TDatabaseKeySetting s = Default();
  std::optional<std::u16string> text = ReadText(kDatabaseKeyValue);
  if (!text) return s;
  crypto::SecretBytes key(kDatabaseKeySize);
  // The length is checked first, so the loop's index 2 * i + 1 stays inside the text.
  bool valid = text->size() == 2 * kDatabaseKeySize;
  for (size_t i = 0; valid && i < kDatabaseKeySize; ++i) {
    const int hi = HexDigit((*text)[2 * i]), lo = HexDigit((*text)[2 * i + 1]);
    valid = hi >= 0 && lo >= 0;
    // The digits "a7" give 10 * 16 + 7 = 167.
    if (valid) key[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  std::fill(text->begin(), text->end(), u'\0');
  if (!valid) throw EDatabaseKeySetting(u"the database key setting is not valid");
  // A setting that spells out the default key does not count as the household's own.
  s.FOwn = !std::equal(key.data(), key.data() + key.size(), kDefaultDatabaseKey.begin());
  s.FKey = std::move(key);
  return s;
}

void TDatabaseKeySetting::PutOn(dve::TDVECryptoParamsEditor& params) const {
  TDatabaseKey key;
  std::copy(FKey.data(), FKey.data() + kDatabaseKeySize, key.begin());
  PutDatabaseCryptoParams(params, key);
  crypto::SecureZero(key.data(), key.size());
}

std::u16string ContainerPasswordSetting() {
  std::optional<std::u16string> text = ReadText(kContainerPasswordValue);
  return text && !text->empty() ? *text : std::u16string(kDefaultContainerPassword);
}

}  // namespace dovra
