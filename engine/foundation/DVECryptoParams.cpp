/*
 * Holds encryption settings while they are edited and converts them to and from the record that
 * the encryption routines take. Password and raw key compete, and a password wins when the cipher
 * is made, so each setter of the raw key wipes the password to let the key take effect. Setting an
 * initial vector, whole or by the byte, also switches its use on. A new editor starts with the
 * process-wide default password, which is read and replaced under a mutex.
 */
#include "engine/foundation/DVECryptoParams.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "engine/foundation/DVECrypUtil.h"
#include "engine/foundation/DVEExcept.h"

namespace dve {
namespace {

constexpr const char16_t* kKeySizeText = u"Error setting Key, invalid KeySize = %d. KeySize should be >= 0 and < %d";
constexpr const char16_t* kKeyIndexText = u"Error setting Key, invalid index = %d. Index should be >= 0 and < %d";
constexpr const char16_t* kVectorText = u"Error setting InitVector, invalid index = %d. Index should be >= 0 and < %d";

struct DefaultPassword {
  std::mutex mutex;
  crypto::SecretBytes value{std::string_view("QXMlimbered")};
};

DefaultPassword& TheDefaultPassword() {
  static DefaultPassword* setting = new DefaultPassword;  // lives to the end: editors may outlive statics
  return *setting;
}

// Accepts 0 to 56. Callers pass their own error code and call this before changing anything, so a
// refused size leaves the editor as it was.
void CheckKeySize(int32_t code, int32_t size) {
  if (size < 0 || size > kDVEMaxCryptoKeySize) throw EDVEException(code, kKeySizeText, {size, kDVEMaxCryptoKeySize});
}

}  // namespace

crypto::SecretBytes DVEDefaultCryptoPassword() {
  DefaultPassword& d = TheDefaultPassword();
  std::lock_guard lock(d.mutex);
  // The copy is made while the lock is held, so a concurrent change cannot be seen half done.
  return d.value;
}

void DVESetDefaultCryptoPassword(std::string_view ansiPassword) {
  DefaultPassword& d = TheDefaultPassword();
  std::lock_guard lock(d.mutex);
  WipeString(d.value);
  d.value.assign(ansiPassword.data(), ansiPassword.size());
}

TDVECryptoParamsEditor::TDVECryptoParamsEditor() : FPassword(DVEDefaultCryptoPassword()) {
  FKeyInfo.KeySize = kDVEMaxCryptoKeySize;
}

TDVECryptoParamsEditor::~TDVECryptoParamsEditor() {
  crypto::SecureZero(FInitVector, sizeof FInitVector);
  WipePassword();
}

void TDVECryptoParamsEditor::WipePassword() {
  // Overwrites the characters before clear, which is not relied on to erase them.
  FPassword.Fill(0xFF);
  FPassword.clear();
}

void TDVECryptoParamsEditor::SetPassword(std::string_view ansiPassword) {
  // The old password is destroyed before the new one is read, so ansiPassword must not be a view
  // into FPassword.
  WipePassword();
  FPassword.assign(ansiPassword.data(), ansiPassword.size());
}

void TDVECryptoParamsEditor::SetKeySize(int32_t value) {
  CheckKeySize(10720, value);
  // Changes only the count of valid bytes. Growing from 16 to 32 brings bytes 16 to 31 into the
  // key with whatever they held.
  FKeyInfo.KeySize = static_cast<uint16_t>(value);
  WipePassword();
}

uint8_t TDVECryptoParamsEditor::GetKeyValue(int32_t index) const {
  // The limit is the current key size, not the capacity: with a 16-byte key, index 16 raises
  // although the array goes on.
  if (index < 0 || index >= FKeyInfo.KeySize)
    throw EDVEException(10721, kKeyIndexText, {index, int32_t{FKeyInfo.KeySize}});
  return FKeyInfo.Key[index];
}

void TDVECryptoParamsEditor::SetKeyValue(int32_t index, uint8_t value) {
  if (index < 0 || index >= FKeyInfo.KeySize)
    throw EDVEException(10722, kKeyIndexText, {index, int32_t{FKeyInfo.KeySize}});
  FKeyInfo.Key[index] = value;
  WipePassword();
}

void TDVECryptoParamsEditor::SetKey(const void* key, int32_t keySize) {
  CheckKeySize(10719, keySize);
  // Size 0 is valid, even with a null pointer, and leaves an empty key.
  if (keySize > 0) {
    if (!key) throw platform::ERangeError();
    std::memcpy(FKeyInfo.Key, key, static_cast<size_t>(keySize));
  }
  FKeyInfo.KeySize = static_cast<uint16_t>(keySize);
  WipePassword();
}

void TDVECryptoParamsEditor::MakeRandomKey(int32_t keySize) {
  CheckKeySize(10723, keySize);
  // If the random source fails, this raises before the size is changed and the password wiped.
  DVEFillRandomBuffer(FKeyInfo.Key, keySize);
  FKeyInfo.KeySize = static_cast<uint16_t>(keySize);
  WipePassword();
}

uint8_t TDVECryptoParamsEditor::GetInitVectorValue(int32_t index) const {
  if (index < 0 || index >= kDVEMaxInitVectorSize)
    throw EDVEException(10717, kVectorText, {index, kDVEMaxInitVectorSize});
  return FInitVector[index];
}

void TDVECryptoParamsEditor::SetInitVectorValue(int32_t index, uint8_t value) {
  if (index < 0 || index >= kDVEMaxInitVectorSize)
    throw EDVEException(10718, kVectorText, {index, kDVEMaxInitVectorSize});
  FInitVector[index] = value;
  // The size only grows here: with 4 valid bytes, setting index 7 makes it 8 and brings in bytes 4
  // to 6 as they stand, while setting index 2 leaves it at 4.
  if (index >= FInitVectorSize) FInitVectorSize = static_cast<uint16_t>(index + 1);
  FUseInitVector = true;
}

void TDVECryptoParamsEditor::SetInitVector(const void* vector, uint16_t vectorSize) {
  if (vectorSize > kDVEMaxInitVectorSize)
    throw EDVEException(11985, kVectorText, {int32_t{vectorSize}, kDVEMaxInitVectorSize});
  if (vectorSize > 0) {
    if (!vector) throw platform::ERangeError();
    std::memcpy(FInitVector, vector, vectorSize);
  }
  FInitVectorSize = vectorSize;
  FUseInitVector = true;
}

void TDVECryptoParamsEditor::MakeRandomInitVector() {
  MakeRandomInitVector(kDVEMaxInitVectorSize);
}

void TDVECryptoParamsEditor::MakeRandomInitVector(uint16_t vectorSize) {
  if (vectorSize > kDVEMaxInitVectorSize)
    throw EDVEException(11984, kVectorText, {int32_t{vectorSize}, kDVEMaxInitVectorSize});
  DVEFillRandomBuffer(FInitVector, vectorSize);
  FInitVectorSize = vectorSize;
  FUseInitVector = true;
}

void TDVECryptoParamsEditor::SetCryptoParams(const TDVECryptoInfo& params) {
  FUseInitVector = params.UseInitVector;
  std::memcpy(FKeyInfo.Key, params.KeyInfo.Key, sizeof FKeyInfo.Key);
  // The key bytes end at 56; a larger size would let the key accessors
  // read past them.
  FKeyInfo.KeySize = std::min<uint16_t>(params.KeyInfo.KeySize, kDVEMaxCryptoKeySize);
  std::memcpy(FInitVector, params.InitVector, sizeof FInitVector);
  WipePassword();
  FPassword = params.Password;
  // An out-of-range value raises nothing; the editor keeps its previous choice. Algorithms go up
  // to 12 and modes up to 8, so an algorithm of 13 is ignored.
  if (params.CryptoAlgorithm <= kDVEMaxCryptoAlgorithm)
    FCryptoAlgorithm = static_cast<TDVECryptoAlgorithm>(params.CryptoAlgorithm);
  if (params.CryptoMode <= kDVEMaxCryptoMode) FCryptoMode = static_cast<TDVECryptoMode>(params.CryptoMode);
}

TDVECryptoInfo TDVECryptoParamsEditor::GetCryptoParams() const {
  TDVECryptoInfo info;
  info.UseInitVector = FUseInitVector;
  info.KeyInfo = FKeyInfo;
  std::memcpy(info.InitVector, FInitVector, sizeof info.InitVector);
  // A size of 0 makes MakeCipher pass an empty vector even when UseInitVector is set. Passing the
  // real size would change the encrypted bytes.
  info.InitVectorSize = 0;  // stored databases rely on the derived vector
  info.Password = FPassword;
  info.CryptoAlgorithm = FCryptoAlgorithm;
  info.CryptoMode = FCryptoMode;
  return info;
}

void TDVECryptoParamsEditor::Assign(const platform::TPersistent* source) {
  const auto* other = dynamic_cast<const TDVECryptoParamsEditor*>(source);
  // A null source or one of another class is ignored. Assigning an editor to itself must stop
  // here, because the wipe below would destroy the password before it is copied.
  if (!other || other == this) return;
  WipePassword();
  FKeyInfo = other->FKeyInfo;
  std::memcpy(FInitVector, other->FInitVector, sizeof FInitVector);
  FPassword = other->FPassword;
  FCryptoAlgorithm = other->FCryptoAlgorithm;
  FCryptoMode = other->FCryptoMode;
  FUseInitVector = other->FUseInitVector;
}

}  // namespace dve
