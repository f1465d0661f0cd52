// Known answers of the shared block ciphers and hashes, each from the
// published source named in its row.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/crypto/Blowfish.h"
#include "engine/foundation/crypto/Crc32.h"
#include "engine/foundation/crypto/Des.h"
#include "engine/foundation/crypto/Rijndael.h"
#include "engine/foundation/crypto/RipeMD.h"
#include "engine/foundation/crypto/Square.h"
#include "engine/foundation/crypto/Twofish.h"

namespace {

std::string Hex(const uint8_t* p, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

std::string Bytes(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

enum class Algo { AES, DES, Blowfish, Twofish, Square };

struct CipherCase {
  Algo algo;
  const char* key;
  const char* plain;
  const char* cipher;
  const char* source;
};

const CipherCase kCipherCases[] = {
    {Algo::AES, "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
     "69c4e0d86a7b0430d8cdb78070b4c55a", "FIPS 197 appendix C.1 (AES-128)"},
    {Algo::AES, "000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
     "dda97ca4864cdfe06eaf70a0ec0d7191", "FIPS 197 appendix C.2 (AES-192)"},
    {Algo::AES, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "00112233445566778899aabbccddeeff",
     "8ea2b7ca516745bfeafc49904b496089", "FIPS 197 appendix C.3 (AES-256)"},
    {Algo::DES, "133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405",
     "Grabbe, The DES Algorithm Illustrated (worked example)"},
    {Algo::DES, "0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815", "FIPS 81 appendix B, ECB of \"Now is t\""},
    {Algo::Blowfish, "0000000000000000", "0000000000000000", "4EF997456198DD78",
     "Schneier's Blowfish test vectors (E. Young), row 1"},
    {Algo::Blowfish, "FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A",
     "Schneier's Blowfish test vectors (E. Young), row 2"},
    {Algo::Blowfish, "3000000000000000", "1000000000000001", "7D856F9A613063F2",
     "Schneier's Blowfish test vectors (E. Young), row 3"},
    {Algo::Twofish, "00000000000000000000000000000000", "00000000000000000000000000000000",
     "9F589F5CF6122C32B6BFEC2F2AE8C35A", "Twofish paper, ECB_TBL.TXT 128-bit I=1"},
    {Algo::Twofish, "0123456789ABCDEFFEDCBA98765432100011223344556677", "00000000000000000000000000000000",
     "CFD1D2E5A9BE9CDF501F13B892BD2248", "Twofish paper, appendix test vectors (192-bit key)"},
    {Algo::Twofish, "0123456789ABCDEFFEDCBA987654321000112233445566778899AABBCCDDEEFF",
     "00000000000000000000000000000000", "37527BE0052334B89F0CFCCAE87CFA20",
     "Twofish paper, appendix test vectors (256-bit key)"},
    {Algo::Square, "00000000000000000000000000000000", "00000000000000000000000000000000",
     "3C00428F8ABBC0B84F057CC19C26F8CF", "Crypto++ TestData/squareva.dat, row 1"},
    {Algo::Square, "000102030405060708090A0B0C0D0E0F", "000102030405060708090A0B0C0D0E0F",
     "7C3491D94994E70F0EC2E7A5CCB5A14F", "Crypto++ TestData/squareva.dat, row 3"},
    {Algo::Square, "915F4619BE41B2516355A50110A9CE91", "21A5DBEE154B8F6D6FF33B98F448E95A",
     "3388801F66E7FCC0BCE522A23A4F0C7F", "Crypto++ TestData/squareva.dat, row 5"},
};

// Encrypts and decrypts one block; returns the ciphertext, and the
// decryption of it in `back`.
std::string EncryptBlock(Algo algo, const std::string& key, const std::string& plain, std::string& back) {
  const auto* k = reinterpret_cast<const uint8_t*>(key.data());
  std::string out(plain.size(), '\0'), dec(plain.size(), '\0');
  const auto* in = reinterpret_cast<const uint8_t*>(plain.data());
  auto* o = reinterpret_cast<uint8_t*>(out.data());
  auto* d = reinterpret_cast<uint8_t*>(dec.data());
  switch (algo) {
    case Algo::AES: {
      crypto::RijndaelKey rk;
      const int rounds = crypto::RijndaelSetupKey(rk, k, key.size());
      crypto::RijndaelEncryptBlock(rk, rounds, in, o);
      crypto::RijndaelDecryptBlock(rk, rounds, o, d);
      break;
    }
    case Algo::DES: {
      crypto::DesKey e, dk;
      crypto::DesSetupKey(e, k, false);
      crypto::DesSetupKey(dk, k, true);
      crypto::DesCryptBlock(e, in, o);
      crypto::DesCryptBlock(dk, o, d);
      break;
    }
    case Algo::Blowfish: {
      auto bk = std::make_unique<crypto::BlowfishKey>();
      crypto::BlowfishSetupKey(*bk, k, key.size());
      crypto::BlowfishEncryptBlock(*bk, in, o);
      crypto::BlowfishDecryptBlock(*bk, o, d);
      break;
    }
    case Algo::Twofish: {
      auto tk = std::make_unique<crypto::TwofishKey>();
      crypto::TwofishSetupKey(*tk, k, key.size());
      crypto::TwofishEncryptBlock(*tk, in, o);
      crypto::TwofishDecryptBlock(*tk, o, d);
      break;
    }
    case Algo::Square: {
      crypto::SquareKey sk;
      crypto::SquareSetupKey(sk, k);
      crypto::SquareEncryptBlock(sk, in, o);
      crypto::SquareDecryptBlock(sk, o, d);
      break;
    }
  }
  back = dec;
  return out;
}

TEST(KnownAnswers, BlockCiphers) {
  for (const auto& c : kCipherCases) {
    SCOPED_TRACE(c.source);
    const std::string plain = Bytes(c.plain);
    std::string back;
    const std::string out = EncryptBlock(c.algo, Bytes(c.key), plain, back);
    EXPECT_EQ(Hex(reinterpret_cast<const uint8_t*>(out.data()), out.size()), Lower(c.cipher));
    EXPECT_EQ(back, plain);
  }
}

// Rivest's chain through sixteen keys: X(i+1) is X(i) encrypted (i even) or
// decrypted (i odd) under X(i) itself; from 9474B8E8C73BCA7D it reaches
// 1B1A2DDB4C642438 ("Testing implementations of DES", 1985).
TEST(KnownAnswers, DesThroughSixteenKeys) {
  std::string x = Bytes("9474B8E8C73BCA7D");
  for (int i = 0; i < 16; ++i) {
    auto* p = reinterpret_cast<uint8_t*>(x.data());
    crypto::DesKey key;
    crypto::DesSetupKey(key, p, i % 2 == 1);
    crypto::DesCryptBlock(key, p, p);
  }
  EXPECT_EQ(Hex(reinterpret_cast<const uint8_t*>(x.data()), x.size()), "1b1a2ddb4c642438");
}

// Several blocks at once give each block's own answer, in place and into
// another buffer, for every count around the routine's groups of three.
TEST(KnownAnswers, DesBlocksAreSingleBlocks) {
  crypto::DesKey key;
  const std::string k = Bytes("133457799BBCDFF1");
  crypto::DesSetupKey(key, reinterpret_cast<const uint8_t*>(k.data()), false);
  for (size_t count : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u}) {
    SCOPED_TRACE(count);
    std::vector<uint8_t> in(8 * count + 1), expected(in.size(), 0xAA), out(in.size(), 0xAA);
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i * 37 + 11);
    for (size_t n = 0; n < count; ++n) crypto::DesCryptBlock(key, in.data() + 8 * n, expected.data() + 8 * n);
    crypto::DesCryptBlocks(key, in.data(), out.data(), count);
    EXPECT_EQ(out, expected);  // the byte after the blocks is left alone
    expected.back() = in.back();
    crypto::DesCryptBlocks(key, in.data(), in.data(), count);
    EXPECT_EQ(in, expected);
  }
}

struct HashCase {
  int bits;
  std::string message;
  const char* digest;
  const char* source;
};

std::string Repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

TEST(KnownAnswers, RipeMD) {
  const HashCase cases[] = {
      {128, "", "cdf26213a150dc3ecb610f18f6b38b46", "RIPEMD home page (Bosselaers), RIPEMD-128"},
      {128, "a", "86be7afa339d0fc7cfc785e72f578d33", "RIPEMD home page, RIPEMD-128"},
      {128, "abc", "c14a12199c66e4ba84636b0f69144c77", "RIPEMD home page, RIPEMD-128"},
      {128, "message digest", "9e327b3d6e523062afc1132d7df9d1b8", "RIPEMD home page, RIPEMD-128"},
      {128, "abcdefghijklmnopqrstuvwxyz", "fd2aa607f71dc8f510714922b371834e", "RIPEMD home page, RIPEMD-128"},
      // 56 bytes: the padding takes a second block.
      {128, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "a1aa0689d0fafa2ddc22e88b49133a06",
       "RIPEMD home page, RIPEMD-128"},
      {128, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d1e959eb179c911faea4624c60c5c702",
       "RIPEMD home page, RIPEMD-128"},
      {256, "abc", "afbd6e228b9d8cbbcef5ca2d03e6dba10ac0bc7dcbe4680e1e42d2e975459b65", "RIPEMD home page, RIPEMD-256"},
      {256, "", "02ba4c4e5f8ecd1877fc52d64d30e37a2d9774fb1e5d026380ae0168e3c5522d", "RIPEMD home page, RIPEMD-256"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source + std::string(": \"") + c.message + "\"");
    uint8_t digest[32];
    if (c.bits == 128) {
      crypto::RipeMD128(c.message.data(), c.message.size(), digest);
      EXPECT_EQ(Hex(digest, 16), c.digest);
    } else {
      crypto::RipeMD256(c.message.data(), c.message.size(), digest);
      EXPECT_EQ(Hex(digest, 32), c.digest);
    }
  }
  uint8_t digest[16];
  const std::string digits = Repeat("1234567890", 8);
  crypto::RipeMD128(digits.data(), digits.size(), digest);
  EXPECT_EQ(Hex(digest, 16), "3f45ef194732c2dbb2c4a2c769795fa3") << "RIPEMD home page, 8 times 1234567890";
}

TEST(KnownAnswers, Crc32IsTheRawRegister) {
  // The zip CRC-32 of "123456789" is CBF43926 (inversion at both ends).
  EXPECT_EQ(~crypto::Crc32Update(0xFFFFFFFFu, "123456789", 9), 0xCBF43926u);
  // Continuing a checksum over a split buffer gives the same register.
  EXPECT_EQ(crypto::Crc32Update(crypto::Crc32Update(0, "1234", 4), "56789", 5), crypto::Crc32Update(0, "123456789", 9));
}

// The register one bit at a time, straight from the polynomial.
uint32_t BitwiseCrc32(uint32_t crc, const unsigned char* p, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return crc;
}

TEST(KnownAnswers, Crc32OfEveryLengthAndStartAgreesWithThePolynomial) {
  // Bytes that set every bit position somewhere; the buffer is read from
  // every start within a word and over every length around the 8-byte step.
  std::vector<unsigned char> bytes(80);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 167 + 13);
  for (size_t start = 0; start < 8; ++start) {
    for (size_t size = 0; start + size <= bytes.size(); ++size) {
      for (const uint32_t seed : {0u, 0xFFFFFFFFu, 0x12345678u}) {
        ASSERT_EQ(crypto::Crc32Update(seed, bytes.data() + start, size), BitwiseCrc32(seed, bytes.data() + start, size))
            << "start " << start << ", " << size << " bytes, seed " << seed;
      }
    }
  }
  // A register continued over every split point is the whole buffer's.
  const uint32_t whole = crypto::Crc32Update(0xFFFFFFFFu, bytes.data(), bytes.size());
  for (size_t cut = 0; cut <= bytes.size(); ++cut)
    EXPECT_EQ(crypto::Crc32Update(crypto::Crc32Update(0xFFFFFFFFu, bytes.data(), cut), bytes.data() + cut,
                                  bytes.size() - cut),
              whole)
        << "cut at " << cut;
}

}  // namespace
