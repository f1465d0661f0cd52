// The engine-wide flag that says encryption is in use: set by every buffer
// encryption or decryption with a real algorithm and by opening a disk
// database (to whether it is encrypted). While it is set, memory streams
// wipe their buffers before release, texts are wiped, and temporary file
// streams encrypt their blocks.
#pragma once

#include <atomic>

namespace dve {

// An engine-wide decision read and written without a lock: relaxed order
// is enough, no other data is published through it.
inline std::atomic<bool> DVEEncryptionInUse{false};

inline bool DVEIsEncryptionInUse() {
  return DVEEncryptionInUse.load(std::memory_order_relaxed);
}
inline void DVESetEncryptionInUse(bool value) {
  DVEEncryptionInUse.store(value, std::memory_order_relaxed);
}

}  // namespace dve
