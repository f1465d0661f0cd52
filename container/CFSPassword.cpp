#include "container/CFSPassword.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "container/CFSCipher.h"
#include "container/CFSExcept.h"
#include "container/CFSRandom.h"
#include "container/CFSUtil.h"
#include "platform/rtl/ByteOrder.h"

namespace cfs {
namespace {

namespace ph = password_header;

std::mutex gQuestionKeyMutex;
std::string gQuestionKey(kDefaultQuestionKey);

// One buffer coded in place by a cipher made from a key string.
void Encipher(std::string_view keyString, uint8_t* data, size_t size) {
  TCipher_Rijndael::Create(keyString)->EncodeBuffer(data, data, static_cast<int32_t>(size));
}
void Decipher(std::string_view keyString, uint8_t* data, size_t size) {
  TCipher_Rijndael::Create(keyString)->DecodeBuffer(data, data, static_cast<int32_t>(size));
}

uint32_t Crc16Of(const uint8_t* data, size_t size) {
  return CalcCRC(data, static_cast<uint32_t>(size), kCrcTypeCRC16);
}

size_t UpToZero(const uint8_t* p, size_t max) {
  const void* z = std::memchr(p, 0, max);
  return z ? static_cast<size_t>(static_cast<const uint8_t*>(z) - p) : max;
}

// Wipes a header-sized work area on every way out.
struct WipedHeader {
  TPasswordHeader bytes{};
  ~WipedHeader() { crypto::SecureZero(bytes.data(), bytes.size()); }
};

}  // namespace

std::string QuestionKey() {
  std::lock_guard lock(gQuestionKeyMutex);
  return gQuestionKey;
}

void SetQuestionKey(std::string_view key) {
  std::lock_guard lock(gQuestionKeyMutex);
  gQuestionKey.assign(key);
}

void MakePasswordHeader(TPasswordHeader& header, std::string_view password, std::string_view question,
                        std::string_view answer) {
  if (password.size() > ph::kMaxPassword)
    throw EProtection("Password length should be shorter then " + std::to_string(ph::kMaxPassword));
  if (question.size() > ph::kMaxQuestion)
    throw EProtection("Question length should be shorter then " + std::to_string(ph::kMaxQuestion));
  crypto::SecretBytes key(ph::kKeySize);
  FillRandom(key.data(), static_cast<int32_t>(key.size()));

  WipedHeader work;
  uint8_t* h = work.bytes.data();
  platform::PutU32(h + ph::kKeyCRCOffset, Crc16Of(key.data(), ph::kKeySize));
  std::memcpy(h + ph::kKeyOffset, key.data(), ph::kKeySize);
  Encipher(password, h + ph::kKeyOffset, ph::kKeySize);
  if (!question.empty() && !answer.empty()) {
    std::memcpy(h + ph::kQuestionOffset, question.data(), question.size());
    std::memcpy(h + ph::kPassOffset, password.data(), password.size());
    Encipher(QuestionKey(), h + ph::kQuestionOffset, ph::kQuestionSize);
    platform::PutU32(h + ph::kPassCRCOffset, Crc16Of(h + ph::kPassOffset, ph::kPassSize));
    Encipher(answer, h + ph::kPassOffset, ph::kPassSize);
  }
  header = work.bytes;
}

bool CheckPassword(const TPasswordHeader& header, std::string_view password, crypto::SecretBytes& key) {
  if (password.empty()) return false;
  crypto::SecretBytes plain(header.data() + ph::kKeyOffset, ph::kKeySize);
  Decipher(password, plain.data(), ph::kKeySize);
  const bool ok = Crc16Of(plain.data(), ph::kKeySize) == platform::GetU32(header.data() + ph::kKeyCRCOffset);
  plain.resize(ph::kContainerKeySize, 0);
  key = std::move(plain);
  return ok;
}

bool RecoverPassword(const TPasswordHeader& header, std::string_view answer, crypto::SecretBytes& password) {
  if (answer.empty()) return false;
  crypto::SecretBytes plain(header.data() + ph::kPassOffset, ph::kPassSize);
  Decipher(answer, plain.data(), ph::kPassSize);
  const bool ok = Crc16Of(plain.data(), ph::kPassSize) == platform::GetU32(header.data() + ph::kPassCRCOffset);
  plain.resize(UpToZero(plain.data(), ph::kPassSize));
  password = std::move(plain);
  return ok;
}

std::string ReadQuestion(const TPasswordHeader& header) {
  uint8_t q[ph::kQuestionSize];
  std::memcpy(q, header.data() + ph::kQuestionOffset, ph::kQuestionSize);
  Decipher(QuestionKey(), q, ph::kQuestionSize);
  return std::string(reinterpret_cast<const char*>(q), UpToZero(q, ph::kQuestionSize));
}

}  // namespace cfs
