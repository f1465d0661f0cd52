#include "engine/foundation/DVECrypCipherFramework.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/crypto/BlockModes.h"
#include "platform/rtl/Format.h"

namespace dve {

namespace modes = crypto::modes;

TCrypCipher::TCrypCipher(const TCipherContext& context) {
  FBufferSize = std::max(context.BufferSize, 1);
  FBlockSize = std::max(context.BlockSize, 1);
  FUserSize = std::max(context.UserSize, 0);
  FDataSize = 3 * FBufferSize + FUserSize + (context.UserSave ? FUserSize : 0);
  FData.resize(static_cast<size_t>(FDataSize));
  FVector = FData.data();
  FFeedback = FVector + FBufferSize;
  FBuffer = FFeedback + FBufferSize;
  FUser = FBuffer + FBufferSize;
  FUserSave = context.UserSave ? FUser + FUserSize : nullptr;
  Protect();
}

TCrypCipher::~TCrypCipher() {
  Protect();
  FVector = FFeedback = FBuffer = FUser = FUserSave = nullptr;
}

void TCrypCipher::Protect() {
  FState = csNew;
  // A new message must not continue a half-used block of an earlier one.
  FBufferIndex = 0;
  FMacPending = false;
  WipeBuffer(FData.data(), FDataSize);
}

void TCrypCipher::Init(const void* key, int32_t keySize, const void* iv, int32_t ivSize, uint8_t filler) {
  Protect();
  if (!key) keySize = 0;
  SetupKey(static_cast<const uint8_t*>(key), std::max(keySize, 0));
  if (FUserSave) std::memcpy(FUserSave, FUser, static_cast<size_t>(FUserSize));
  std::memset(FVector, filler, static_cast<size_t>(FBufferSize));
  if (!iv || ivSize <= 0) {
    EncodeBlock(FVector, FVector, FBufferSize);
    if (FUserSave) std::memcpy(FUser, FUserSave, static_cast<size_t>(FUserSize));
  } else {
    std::memcpy(FVector, iv, static_cast<size_t>(std::min(ivSize, FBufferSize)));
  }
  std::memcpy(FFeedback, FVector, static_cast<size_t>(FBufferSize));
  FState = csInitialized;
}

void TCrypCipher::Init(std::string_view key, std::string_view iv, uint8_t filler) {
  Init(key.data(), static_cast<int32_t>(key.size()), iv.data(), static_cast<int32_t>(iv.size()), filler);
}

void TCrypCipher::Done() {
  // A new or protected object has no key to finish a message with; it
  // stays unusable until Init.
  if (FState == csDone || FState == csNew) return;
  FState = csDone;
  FBufferIndex = 0;
  // The MAC, the encryption of the feedback reached, is only read by
  // CalcMAC: it is made there, unless the key schedule changes as it is used
  // and is restored below.
  if (FUserSave) {
    EncodeBlock(FFeedback, FBuffer, FBufferSize);
  } else {
    std::memcpy(FBuffer, FFeedback, static_cast<size_t>(FBufferSize));
    FMacPending = true;
  }
  std::memcpy(FFeedback, FVector, static_cast<size_t>(FBufferSize));
  if (FUserSave) std::memcpy(FUser, FUserSave, static_cast<size_t>(FUserSize));
}

void TCrypCipher::SetMode(TCipherMode mode) {
  if (mode == FMode) return;
  if (FState == csEncode || FState == csDecode || FState == csPadded) Done();
  FMode = mode;
}

void TCrypCipher::CheckState(TCipherState allowed) const {
  if (FState == csInitialized || FState == allowed || FState == csDone) return;
  if (FState == csPadded) throw ECrypException("Cipher has already been padded, cannot process message");
  throw ECrypException("Cipher is not in valid state for this action");
}

void TCrypCipher::Encode(const void* source, void* dest, int32_t dataSize) {
  CheckState(csEncode);
  RunMode(Direction::Encode, static_cast<const uint8_t*>(source), static_cast<uint8_t*>(dest),
          source && dest && dataSize > 0 ? static_cast<size_t>(dataSize) : 0);
}

void TCrypCipher::Decode(const void* source, void* dest, int32_t dataSize) {
  CheckState(csDecode);
  RunMode(Direction::Decode, static_cast<const uint8_t*>(source), static_cast<uint8_t*>(dest),
          source && dest && dataSize > 0 ? static_cast<size_t>(dataSize) : 0);
}

void TCrypCipher::EncryptFeedback(const uint8_t* in, uint8_t* out) {
  EncodeBlock(in, out, FBufferSize);
}

void TCrypCipher::RunMode(Direction direction, const uint8_t* source, uint8_t* dest, size_t size) {
  const bool encoding = direction == Direction::Encode;
  FState = encoding ? csEncode : csDecode;
  FMacPending = false;
  const size_t B = static_cast<size_t>(FBufferSize);
  auto encrypt = [this](const uint8_t* in, uint8_t* out) { EncryptFeedback(in, out); };
  switch (FMode) {
    case cmECBx:
      Ecb(direction, source, dest, size);
      return;
    case cmCBCx:
    case cmCTSx: {
      const size_t blocks = size / B, whole = blocks * B;
      const bool cts = FMode == cmCTSx;
      if (encoding && cts)
        modes::CtsEncryptBlocks(encrypt, B, FFeedback, source, dest, blocks);
      else if (encoding)
        modes::CbcEncryptBlocks(encrypt, B, FFeedback, source, dest, blocks);
      else
        ChainDecrypt(cts, source, dest, blocks);
      if (whole < size) {
        // The tail goes byte by byte in 8-bit feedback, and nothing may
        // follow it until the message is done.
        const size_t rest = size - whole;
        if (cts)
          Cfs8(direction, source + whole, dest + whole, rest);
        else if (encoding)
          modes::Cfb8Encrypt(encrypt, B, FFeedback, FBuffer, source + whole, dest + whole, rest);
        else
          modes::Cfb8Decrypt(encrypt, B, FFeedback, FBuffer, source + whole, dest + whole, rest);
        FState = csPadded;
      }
      return;
    }
    case cmCFB8:
      if (encoding)
        modes::Cfb8Encrypt(encrypt, B, FFeedback, FBuffer, source, dest, size);
      else
        modes::Cfb8Decrypt(encrypt, B, FFeedback, FBuffer, source, dest, size);
      return;
    case cmOFB8:
      modes::Ofb8Crypt(encrypt, B, FFeedback, FBuffer, source, dest, size);
      return;
    case cmCFS8:
      Cfs8(direction, source, dest, size);
      return;
    case cmCFBx:
      CipherFeedbackx(direction, false, source, dest, size);
      return;
    case cmOFBx:
      Ofbx(source, dest, size);
      return;
    case cmCFSx:
      CipherFeedbackx(direction, true, source, dest, size);
      return;
  }
}

void TCrypCipher::DecodeBlocks(const uint8_t* source, uint8_t* dest, size_t count) {
  const size_t B = static_cast<size_t>(FBufferSize);
  for (size_t n = 0; n < count; ++n) DecodeBlock(source + n * B, dest + n * B, FBufferSize);
}

void TCrypCipher::ChainDecrypt(bool cts, const uint8_t* source, uint8_t* dest, size_t blocks) {
  modes::ChainDecryptManyBlocks([this](const uint8_t* in, uint8_t* out, size_t count) { DecodeBlocks(in, out, count); },
                                cts, static_cast<size_t>(FBufferSize), FFeedback, FBuffer, source, dest, blocks);
}

void TCrypCipher::Ecb(Direction direction, const uint8_t* source, uint8_t* dest, size_t size) {
  const bool encoding = direction == Direction::Encode;
  if (FBlockSize == 1) {
    if (size == 0) return;
    if (encoding)
      EncodeBlock(source, dest, static_cast<int32_t>(size));
    else
      DecodeBlock(source, dest, static_cast<int32_t>(size));
    return;
  }
  const size_t B = static_cast<size_t>(FBufferSize);
  const size_t blocks = size / B;
  if (encoding)
    modes::EcbBlocks([this](const uint8_t* in, uint8_t* out) { EncodeBlock(in, out, FBufferSize); }, B, source, dest,
                     blocks);
  else
    DecodeBlocks(source, dest, blocks);
  if (size % static_cast<size_t>(FBlockSize) != 0) {
    FState = csPadded;
    throw ECrypException(platform::Format(u"Message length for %s must be a multiple of %d bytes",
                                          {std::to_string(static_cast<int>(cmECBx)), FBlockSize}));
  }
}

// CFS8, per byte: X = E(F); F moves one byte to the front and its last byte
// becomes the old last byte xor the ciphertext byte.
void TCrypCipher::Cfs8(Direction direction, const uint8_t* source, uint8_t* dest, size_t size) {
  const size_t B = static_cast<size_t>(FBufferSize);
  const bool encoding = direction == Direction::Encode;
  for (size_t i = 0; i < size; ++i) {
    EncryptFeedback(FFeedback, FBuffer);
    const uint8_t in = source[i];
    const uint8_t out = in ^ FBuffer[0];
    const uint8_t c = encoding ? out : in;
    modes::ShiftIn(FFeedback, B, static_cast<uint8_t>(FFeedback[B - 1] ^ c));
    dest[i] = out;
  }
}

namespace {

// The bookkeeping the full-block feedback modes share, continuous across
// calls: `index` is the position in the current block of B bytes. A block
// begun by an earlier call is finished first; then each new block starts
// with newBlock() and run(from, count, at) handles `count` bytes of the data
// from `from` at block position `at`. A last block of 1 to B bytes leaves
// the index at its end (B included).
template <class NewBlock, class Run>
void FullBlockFeedback(int32_t& index, size_t B, size_t size, NewBlock&& newBlock, Run&& run) {
  size_t i = static_cast<size_t>(index), pos = 0;
  if (i > 0) {
    const size_t n = std::min(B - i, size);
    run(0, n, i);
    i += n;
    pos = n;
    if (i < B) {
      index = static_cast<int32_t>(i);
      return;
    }
    i = 0;
  }
  while (size - pos > B) {
    newBlock();
    run(pos, B, 0);
    pos += B;
  }
  if (size > pos) {
    newBlock();
    run(pos, size - pos, 0);
    i = size - pos;
  }
  index = static_cast<int32_t>(i);
}

}  // namespace

// Full-block CFB and CFS: X = E(F), out = in xor X; the ciphertext then
// replaces the bytes of F it was made with (CFB) or is xored into them
// (CFS). CFB equals standard CFB with a B-byte segment over the whole
// message.
void TCrypCipher::CipherFeedbackx(Direction direction, bool xorIntoFeedback, const uint8_t* source, uint8_t* dest,
                                  size_t size) {
  const bool encoding = direction == Direction::Encode;
  FullBlockFeedback(
      FBufferIndex, static_cast<size_t>(FBufferSize), size, [this] { EncryptFeedback(FFeedback, FBuffer); },
      [&](size_t from, size_t count, size_t at) {
        for (size_t k = 0; k < count; ++k) {
          const uint8_t in = source[from + k];
          const uint8_t out = in ^ FBuffer[at + k];
          const uint8_t cipher = encoding ? out : in;
          FFeedback[at + k] = xorIntoFeedback ? FFeedback[at + k] ^ cipher : cipher;
          dest[from + k] = out;
        }
      });
}

// Full-block OFB: the key stream is F = E(F).
void TCrypCipher::Ofbx(const uint8_t* source, uint8_t* dest, size_t size) {
  FullBlockFeedback(
      FBufferIndex, static_cast<size_t>(FBufferSize), size, [this] { EncryptFeedback(FFeedback, FFeedback); },
      [&](size_t from, size_t count, size_t at) {
        for (size_t k = 0; k < count; ++k) dest[from + k] = source[from + k] ^ FFeedback[at + k];
      });
}

std::string TCrypCipher::EncodeBinary(std::string_view source, const TCrypFormat* format) {
  std::string out(source.size(), '\0');
  Encode(source.data(), out.data(), static_cast<int32_t>(source.size()));
  std::string text = CrypFormatOrCopy(format).Encode(out);
  WipeString(out);
  return text;
}

std::string TCrypCipher::DecodeBinary(std::string_view source, const TCrypFormat* format) {
  std::string data = CrypFormatOrCopy(format).Decode(source);
  Decode(data.data(), data.data(), static_cast<int32_t>(data.size()));
  return data;
}

void TCrypCipher::RunStream(Direction direction, platform::TStream& source, platform::TStream& dest, int64_t dataSize,
                            ICrypProgress* progress) {
  const int64_t start = source.Position();
  if (dataSize < 0) dataSize = std::max<int64_t>(source.Size() - start, 0);
  const int64_t end = start + dataSize;
  TCrypStreamBuffer buffer(FBlockSize, start, end, progress);
  int64_t done = 0;
  while (done < dataSize) {
    buffer.Report(start + done);
    const auto piece = static_cast<int32_t>(std::min<int64_t>(buffer.size(), dataSize - done));
    source.ReadBuffer(buffer.data(), piece);
    if (direction == Direction::Encode)
      Encode(buffer.data(), buffer.data(), piece);
    else
      Decode(buffer.data(), buffer.data(), piece);
    dest.WriteBuffer(buffer.data(), piece);
    done += piece;
  }
}

void TCrypCipher::EncodeStream(platform::TStream& source, platform::TStream& dest, int64_t dataSize,
                               ICrypProgress* progress) {
  RunStream(Direction::Encode, source, dest, dataSize, progress);
}

void TCrypCipher::DecodeStream(platform::TStream& source, platform::TStream& dest, int64_t dataSize,
                               ICrypProgress* progress) {
  RunStream(Direction::Decode, source, dest, dataSize, progress);
}

void TCrypCipher::RunFile(Direction direction, const std::string& source, const std::string& dest,
                          ICrypProgress* progress) {
  platform::TFileStream in(source, platform::fmOpenRead | platform::fmShareDenyNone);
  platform::TFileStream out(dest, platform::fmCreate);
  RunStream(direction, in, out, in.Size(), progress);
}

void TCrypCipher::EncodeFile(const std::string& source, const std::string& dest, ICrypProgress* progress) {
  RunFile(Direction::Encode, source, dest, progress);
}

void TCrypCipher::DecodeFile(const std::string& source, const std::string& dest, ICrypProgress* progress) {
  RunFile(Direction::Decode, source, dest, progress);
}

std::string TCrypCipher::CalcMAC(const TCrypFormat* format) {
  Done();
  if (FMacPending) {
    EncodeBlock(FBuffer, FBuffer, FBufferSize);
    FMacPending = false;
  }
  if (FMode == cmECBx) throw ECrypException("Invalid Cipher mode to compute MAC");
  return CrypFormatOrCopy(format).Encode(FBuffer, FBufferSize);
}

}  // namespace dve
