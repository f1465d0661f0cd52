/*
 * Hashes the start password for storing and checks a typed one against the stored value. Both ways
 * pass the typed text through the same trimming, so blanks around it make no difference. The form
 * of the stored value decides whether the check runs Argon2id or compares plain text.
 */
#include "app/system/StartPassword.h"

#include <argon2.h>
#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Exceptions.h"

namespace dovra {

namespace {

// These costs and the prefix below state the same values and have to change together, or IsOurHash
// would refuse newly made hashes.
constexpr uint32_t kPasses = 2;
constexpr uint32_t kMemoryKiB = 19456;
constexpr uint32_t kLanes = 1;
constexpr size_t kSaltBytes = 16;
constexpr size_t kHashBytes = 32;
constexpr std::u16string_view kPrefix = u"$argon2id$v=19$m=19456,t=2,p=1$";
// The prefix, 22 characters of salt, "$", 43 of hash.
constexpr size_t kEncodedLength = 97;

// The UTF-8 of the trimmed text, wiped when it goes.
class SecretBytes {
 public:
  explicit SecretBytes(const std::u16string& text) : FBytes(platform::Utf16ToUtf8(platform::Trim(text))) {}
  // explicit_bzero is used because a plain memset just before the memory is released may be
  // optimised away.
  ~SecretBytes() { explicit_bzero(FBytes.data(), FBytes.size()); }
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  const char* data() const { return FBytes.data(); }
  size_t size() const { return FBytes.size(); }

 private:
  std::string FBytes;
};

void RandomBytes(uint8_t* out, size_t count) {
  size_t done = 0;
  // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop goes
  // on from what is already filled.
  while (done < count) {
    const ssize_t n = getrandom(out + done, count - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw platform::Exception(std::string_view("The system gives no random bytes for the password's salt"));
    }
    done += static_cast<size_t>(n);
  }
}

// Only what our hashes look like goes to the library: a damaged value with
// other costs could make it work for minutes or take gigabytes.
bool IsOurHash(const std::u16string& stored) {
  if (stored.size() != kEncodedLength || stored.compare(0, kPrefix.size(), kPrefix) != 0) return false;
  for (char16_t c : std::u16string_view(stored).substr(kPrefix.size())) {
    const bool base64 = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'+' ||
                        c == u'/' || c == u'$';
    if (!base64) return false;
  }
  return true;
}

}  // namespace

std::u16string HashStartPassword(const std::u16string& text) {
  const SecretBytes secret(text);
  std::array<uint8_t, kSaltBytes> salt{};
  RandomBytes(salt.data(), salt.size());
  // One character more than the hash, for the terminating zero the library writes.
  std::array<char, kEncodedLength + 1> encoded{};
  const int rc = argon2id_hash_encoded(kPasses, kMemoryKiB, kLanes, secret.data(), secret.size(), salt.data(),
                                       salt.size(), kHashBytes, encoded.data(), encoded.size());
  if (rc != ARGON2_OK)
    throw platform::Exception(std::string("The password's hash cannot be made: ") + argon2_error_message(rc));
  return platform::Utf8ToUtf16(encoded.data());
}

TStartPasswordCheck VerifyStartPassword(const std::u16string& typed, const std::u16string& stored) {
  if (stored.starts_with(u"$argon2")) {
    // The empty result has both flags false: a damaged hash is a failed check, not a plain
    // password to be replaced.
    if (!IsOurHash(stored)) return {};
    const SecretBytes secret(typed);
    const std::string encoded = platform::Utf16ToUtf8(stored);
    return {.Right = argon2id_verify(encoded.c_str(), secret.data(), secret.size()) == ARGON2_OK};
  }
  // The stored text is not trimmed, so one kept with outer blanks matches nothing typed.
  // StoredPlain is set for a wrong password too and says nothing about the match.
  return {.Right = platform::Trim(typed) == stored, .StoredPlain = true};
}

}  // namespace dovra
