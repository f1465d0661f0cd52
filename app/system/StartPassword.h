// The owner's start password: the one way it is hashed for storing and
// checked when typed. Argon2id (libargon2) over the UTF-8 of the trimmed
// text, 16 random bytes of salt, 19456 KiB, two passes, one lane, kept as
// the 97-character encoded form "$argon2id$v=19$m=19456,t=2,p=1$...".
#pragma once

#include <string>

namespace dovra {

// The encoded hash of the trimmed text, with a new salt each call. Raises
// platform::Exception when the system gives no random bytes or the hash
// cannot be made.
std::u16string HashStartPassword(const std::u16string& text);

struct TStartPasswordCheck {
  bool Right = false;
  // The stored value is not a hash of ours but an earlier version's plain
  // password, compared as it stands: the caller stores its hash instead.
  bool StoredPlain = false;
};

// Whether the typed text, trimmed, is the password stored. A stored value
// that begins as our hashes do is checked only as a hash, so a damaged or
// cut one fails; anything else is a plain password, compared exactly.
// Never raises; keeps no copy of the typed text.
TStartPasswordCheck VerifyStartPassword(const std::u16string& typed, const std::u16string& stored);

}  // namespace dovra
