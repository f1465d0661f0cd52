// The container's password header: make, check, recover, read the question.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "container/CFSCipher.h"
#include "container/CFSPassword.h"
#include "container/CFSRandom.h"
#include "container/CFSUtil.h"
#include "platform/rtl/ByteOrder.h"

namespace cfs {
namespace {

namespace ph = password_header;

// Key bytes 0, 1, 2, ... on every draw: headers become reproducible.
class FixedSource : public IRandomSource {
 public:
  // The bytes depend on the index alone, so every call starts again at 0 and a 32-byte draw is 0
  // to 31, whatever was drawn before.
  void Fill(void* buffer, size_t size) override {
    auto* p = static_cast<uint8_t*>(buffer);
    for (size_t i = 0; i < size; ++i) p[i] = static_cast<uint8_t>(i);
  }
};

std::string View(const crypto::SecretBytes& b) {
  return std::string(b.view());
}

// Taking the length explicitly keeps zero bytes in the result, so comparisons cover the padding as
// well as the text.
std::string Field(const TPasswordHeader& h, size_t offset, size_t size) {
  return std::string(reinterpret_cast<const char*>(h.data()) + offset, size);
}

// The data comes in by value and is enciphered in place. A new cipher on each call means no
// chaining state carries over from an earlier field.
std::string Enciphered(std::string_view keyString, std::string data) {
  TCipher_Rijndael::Create(keyString)->EncodeBuffer(data.data(), data.data(), static_cast<int32_t>(data.size()));
  return data;
}

TEST(PasswordHeader, LayoutFieldByField) {
  FixedSource source;
  ScopedRandomSource scope(source);
  TPasswordHeader h;
  MakePasswordHeader(h, "secret", "Pet's name?", "Rex");
  std::string key(32, '\0');
  // Rebuilds the key that FixedSource hands out: 32 bytes counting 0 to 31.
  for (int i = 0; i < 32; ++i) key[i] = static_cast<char>(i);
  EXPECT_EQ(Field(h, ph::kKeyOffset, 32), Enciphered("secret", key));
  // The checksum is that of the plain key, not of its enciphered form. A 16-bit CRC stored in a
  // 32-bit field leaves the upper half zero.
  EXPECT_EQ(platform::GetU32(h.data() + ph::kKeyCRCOffset), CalcCRC(key.data(), 32, kCrcTypeCRC16));
  // Six characters and 26 zeros fill the 32-byte field. The password is enciphered under the
  // answer, which is what lets the answer bring it back.
  const std::string pass = std::string("secret") + std::string(26, '\0');
  EXPECT_EQ(Field(h, ph::kPassOffset, 32), Enciphered("Rex", pass));
  EXPECT_EQ(platform::GetU32(h.data() + ph::kPassCRCOffset), CalcCRC(pass.data(), 32, kCrcTypeCRC16));
  // Eleven characters and 89 zeros fill the 100 bytes. The key here is the default question key,
  // so reading the question takes neither password nor answer.
  const std::string question = std::string("Pet's name?") + std::string(89, '\0');
  EXPECT_EQ(Field(h, ph::kQuestionOffset, 100), Enciphered("Vw7%Lk!eR3;pZ+u8y", question));
  EXPECT_EQ(kDefaultQuestionKey, "Vw7%Lk!eR3;pZ+u8y");
}

TEST(PasswordHeader, MakeCheckRecover) {
  TPasswordHeader h;
  MakePasswordHeader(h, "secret", "Pet's name?", "Rex");
  crypto::SecretBytes key;
  EXPECT_TRUE(CheckPassword(h, "secret", key));
  // The recovered key is 32 bytes followed by a zero byte that belongs to the size but not to the
  // checksum.
  ASSERT_EQ(key.size(), 33u);
  EXPECT_EQ(key[32], 0);
  EXPECT_EQ(CalcCRC(key.data(), 32, kCrcTypeCRC16), platform::GetU32(h.data() + ph::kKeyCRCOffset));
  crypto::SecretBytes password;
  EXPECT_TRUE(RecoverPassword(h, "Rex", password));
  EXPECT_EQ(View(password), "secret");
  EXPECT_EQ(ReadQuestion(h), "Pet's name?");
  // Each header draws its own key.
  TPasswordHeader h2;
  MakePasswordHeader(h2, "secret", "", "");
  crypto::SecretBytes key2;
  EXPECT_TRUE(CheckPassword(h2, "secret", key2));
  EXPECT_NE(View(key), View(key2));
  EXPECT_NE(Field(h, 0, 32), Field(h2, 0, 32));
}

TEST(PasswordHeader, WrongPasswordAndAnswerAreRefused) {
  FixedSource source;
  ScopedRandomSource scope(source);
  TPasswordHeader h;
  MakePasswordHeader(h, "secret", "Pet's name?", "Rex");
  crypto::SecretBytes key(std::string_view("unchanged"));
  // An empty password is turned down before the output is written, unlike a wrong one.
  EXPECT_FALSE(CheckPassword(h, "", key));
  EXPECT_EQ(View(key), "unchanged");
  // A wrong password still overwrites the key with 33 bytes, so callers must go by the result and
  // not by whether the key is filled.
  EXPECT_FALSE(CheckPassword(h, "Secret", key));
  EXPECT_EQ(key.size(), 33u);  // set also when wrong
  crypto::SecretBytes password(std::string_view("unchanged"));
  EXPECT_FALSE(RecoverPassword(h, "", password));
  EXPECT_EQ(View(password), "unchanged");
  // The answer is a cipher key and therefore case-sensitive: "rex" does not stand in for "Rex".
  EXPECT_FALSE(RecoverPassword(h, "rex", password));
  EXPECT_NE(View(password), "secret");
}

TEST(PasswordHeader, Limits) {
  TPasswordHeader h{};
  // A marker in the first byte shows whether a refused call wrote to the header before it threw.
  h[0] = 0x77;
  const auto expectRefused = [&](std::string_view password, std::string_view question, const char* message) {
    try {
      MakePasswordHeader(h, password, question, "answer");
      FAIL() << message;
    } catch (const EProtection& e) {
      EXPECT_STREQ(e.what(), message);
    }
    EXPECT_EQ(h[0], 0x77);  // untouched
  };
  expectRefused(std::string(33, 'p'), "q", "Password length should be shorter then 32");
  expectRefused("p", std::string(101, 'q'), "Question length should be shorter then 100");
  // An empty password makes a cipher without a key.
  try {
    // The length checks let an empty password through; the refusal comes from the cipher as an
    // exception, again before the header is written.
    MakePasswordHeader(h, "", "", "");
    FAIL();
  } catch (const ECipherException& e) {
    EXPECT_EQ(e.ErrorCode, 3);
  }
  EXPECT_EQ(h[0], 0x77);

  // 32 bytes of password and 100 of question fit, the question without a
  // terminating zero.
  const std::string password(32, 'p');
  std::string question(100, 'q');
  question[99] = '?';
  MakePasswordHeader(h, password, question, "answer");
  crypto::SecretBytes key, back;
  EXPECT_TRUE(CheckPassword(h, password, key));
  EXPECT_TRUE(RecoverPassword(h, "answer", back));
  EXPECT_EQ(View(back), password);
  EXPECT_EQ(ReadQuestion(h), question);
}

TEST(PasswordHeader, QuestionNeedsAnAnswer) {
  TPasswordHeader h;
  // Without an answer there is no key for the password copy, so that field, its checksum and the
  // question all stay zero. The password check still works.
  MakePasswordHeader(h, "secret", "Pet's name?", "");
  EXPECT_EQ(Field(h, ph::kPassOffset, 32), std::string(32, '\0'));
  EXPECT_EQ(platform::GetU32(h.data() + ph::kPassCRCOffset), 0u);
  EXPECT_EQ(Field(h, ph::kQuestionOffset, 100), std::string(100, '\0'));
  crypto::SecretBytes key;
  EXPECT_TRUE(CheckPassword(h, "secret", key));
}

TEST(PasswordHeader, ZeroByteInsideThePassword) {
  FixedSource source;
  ScopedRandomSource scope(source);
  // The explicit length 5 is needed, since a plain C string would end at the zero byte and give
  // "ab".
  const std::string password("ab\0cd", 5);
  TPasswordHeader h;
  MakePasswordHeader(h, password, "q", "a");
  crypto::SecretBytes key, back;
  EXPECT_TRUE(CheckPassword(h, password, key));  // every byte counts
  EXPECT_FALSE(CheckPassword(h, "ab", key));
  // Padding is made of zero bytes too, so recovery takes the first zero as the end of the
  // password.
  EXPECT_TRUE(RecoverPassword(h, "a", back));
  EXPECT_EQ(View(back), "ab");  // cut at the zero byte
}

TEST(PasswordHeader, QuestionKeyIsASetting) {
  TPasswordHeader h;
  MakePasswordHeader(h, "secret", "Where?", "Here");
  // The question key is shared state outside the header, so the default must be put back before
  // the test ends or later tests would read questions with the wrong key.
  SetQuestionKey("another question key");
  EXPECT_NE(ReadQuestion(h), "Where?");
  SetQuestionKey(kDefaultQuestionKey);
  EXPECT_EQ(ReadQuestion(h), "Where?");
}

}  // namespace
}  // namespace cfs
