// The cipher framework of the engine's cryptography library: a cipher
// object is initialised with a key and an initial vector and then encodes
// or decodes in one of nine modes of operation built here on the cipher's
// one-block routines. The modes are this library's own definitions; data
// written with them must keep decoding with them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/foundation/DVECrypFmt.h"
#include "engine/foundation/DVECrypUtil.h"
#include "engine/foundation/crypto/SecureMemory.h"
#include "platform/rtl/Streams.h"

namespace dve {

// What a cipher class reports about itself.
struct TCipherContext {
  int32_t KeySize;     // largest key in bytes
  int32_t BlockSize;   // block size in bytes (1 would be a stream cipher)
  int32_t BufferSize;  // size of the vector, feedback and scratch buffers
  int32_t UserSize;    // bytes of cipher-specific state (the key schedule)
  bool UserSave;       // the schedule is saved after key setup, restored by Done
};

enum TCipherState : uint8_t { csNew, csInitialized, csEncode, csDecode, csPadded, csDone };

enum TCipherMode : uint8_t { cmCTSx, cmCBCx, cmCFB8, cmCFBx, cmOFB8, cmOFBx, cmCFS8, cmCFSx, cmECBx };

class TCrypCipher : public TCrypObject {
 public:
  ~TCrypCipher() override;

  const char* ClassName() const override { return "TCrypCipher"; }
  // The class's context; each cipher class answers its own.
  virtual TCipherContext Context() const = 0;

  // Protects, sets up the key schedule, and makes the initial vector: the
  // first ivSize bytes of iv (at most one buffer; the rest stays `filler`),
  // or with no vector a buffer of `filler` bytes encrypted once.
  void Init(const void* key, int32_t keySize, const void* iv, int32_t ivSize, uint8_t filler);
  void Init(std::string_view key, std::string_view iv, uint8_t filler);
  // Ends the message: the next one starts again from the initial vector
  // under the same key.
  void Done();
  // Back to csNew with all state (key schedule included) wiped.
  void Protect();

  // Source and dest may be the same memory.
  void Encode(const void* source, void* dest, int32_t dataSize);
  void Decode(const void* source, void* dest, int32_t dataSize);
  std::string EncodeBinary(std::string_view source, const TCrypFormat* format = nullptr);
  std::string DecodeBinary(std::string_view source, const TCrypFormat* format = nullptr);
  // From the source's position; a negative dataSize means to its end.
  void EncodeStream(platform::TStream& source, platform::TStream& dest, int64_t dataSize,
                    ICrypProgress* progress = nullptr);
  void DecodeStream(platform::TStream& source, platform::TStream& dest, int64_t dataSize,
                    ICrypProgress* progress = nullptr);
  void EncodeFile(const std::string& source, const std::string& dest, ICrypProgress* progress = nullptr);
  void DecodeFile(const std::string& source, const std::string& dest, ICrypProgress* progress = nullptr);
  // Done, then the encryption of the feedback register as it stood after
  // the last data, through format.
  std::string CalcMAC(const TCrypFormat* format = nullptr);

  TCipherMode Mode() const { return FMode; }
  void SetMode(TCipherMode mode);
  TCipherState State() const { return FState; }
  const uint8_t* InitVector() const { return FVector; }
  int32_t InitVectorSize() const { return FBufferSize; }
  const uint8_t* Feedback() const { return FFeedback; }

 protected:
  explicit TCrypCipher(const TCipherContext& context);

  virtual void SetupKey(const uint8_t* key, int32_t size) = 0;
  virtual void EncodeBlock(const uint8_t* source, uint8_t* dest, int32_t size) = 0;
  virtual void DecodeBlock(const uint8_t* source, uint8_t* dest, int32_t size) = 0;
  // `count` whole blocks, each decoded on its own as DecodeBlock does (the
  // CBC, CTS and ECB decryptions chain nothing through the block cipher);
  // source and dest may be the same. This default goes block by block; a
  // cipher that runs many blocks faster than one overrides it.
  virtual void DecodeBlocks(const uint8_t* source, uint8_t* dest, size_t count);
  int32_t BlockSize() const { return FBlockSize; }

  // The key schedule lives in the user area of the state block, so that
  // Protect wipes it with everything else: `count` plain records of type T
  // at its start.
  template <class T>
  T* CreateUser(size_t count = 1) {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    static_assert(alignof(T) <= alignof(uint64_t));
    if (count * sizeof(T) > static_cast<size_t>(FUserSize)) throw std::logic_error("key schedule too large");
    T* first = nullptr;
    for (size_t i = 0; i < count; ++i) {
      T* p = new (FUser + i * sizeof(T)) T;
      if (i == 0) first = p;
    }
    return first;
  }
  int32_t UserSize() const { return FUserSize; }

 private:
  enum class Direction { Encode, Decode };
  void CheckState(TCipherState allowed) const;
  void RunMode(Direction direction, const uint8_t* source, uint8_t* dest, size_t size);
  void Ecb(Direction direction, const uint8_t* source, uint8_t* dest, size_t size);
  void ChainDecrypt(bool cts, const uint8_t* source, uint8_t* dest, size_t blocks);
  void Cfs8(Direction direction, const uint8_t* source, uint8_t* dest, size_t size);
  // CFBx, and CFSx with xorIntoFeedback.
  void CipherFeedbackx(Direction direction, bool xorIntoFeedback, const uint8_t* source, uint8_t* dest, size_t size);
  void Ofbx(const uint8_t* source, uint8_t* dest, size_t size);
  void RunStream(Direction direction, platform::TStream& source, platform::TStream& dest, int64_t dataSize,
                 ICrypProgress* progress);
  void RunFile(Direction direction, const std::string& source, const std::string& dest, ICrypProgress* progress);
  void EncryptFeedback(const uint8_t* in, uint8_t* out);

  TCipherState FState = csNew;
  TCipherMode FMode = cmCTSx;
  // Vector, feedback, scratch, key schedule and saved key schedule, in
  // that order; the pointers below are views into it.
  crypto::SecretBytes FData;
  int32_t FDataSize = 0;
  int32_t FBufferSize = 0;
  int32_t FBufferIndex = 0;
  // Done left the feedback reached in the scratch block; CalcMAC encrypts it.
  bool FMacPending = false;
  int32_t FUserSize = 0;
  int32_t FBlockSize = 0;
  uint8_t* FVector = nullptr;
  uint8_t* FFeedback = nullptr;
  uint8_t* FBuffer = nullptr;
  uint8_t* FUser = nullptr;
  uint8_t* FUserSave = nullptr;
};

}  // namespace dve
