// dvetool digest, cipher, encrypt and decrypt.
#include <gtest/gtest.h>

#include <iterator>

#include "RunTool.h"

namespace {

tooltest::Result Dvetool(const std::vector<std::string>& args, const std::string& input = {}) {
  return tooltest::Run(DVETOOL_PATH, args, input);
}

std::string Bytes(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

TEST(DvetoolCrypto, Digest) {
  struct Case {
    const char* algorithm;
    std::string input, line;
  } cases[] = {
      {"ripemd128", "abc", "c14a12199c66e4ba84636b0f69144c77\n"},
      {"ripemd128", "", "cdf26213a150dc3ecb610f18f6b38b46\n"},
      {"ripemd256", "abc", "afbd6e228b9d8cbbcef5ca2d03e6dba10ac0bc7dcbe4680e1e42d2e975459b65\n"},
  };
  for (const auto& c : cases) {
    const auto r = Dvetool({"digest", c.algorithm}, c.input);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, c.line);
  }
  EXPECT_EQ(Dvetool({"digest", "md5"}, "abc").code, 2);
}

TEST(DvetoolCrypto, CipherKnownAnswersAndRoundTrips) {
  // FIPS 197 C.1 in ECB, and SP 800-38A F.2.1 in CBC with its vector.
  auto r = Dvetool({"cipher", "Rijndael", "ECBx", "enc", "000102030405060708090a0b0c0d0e0f"},
                   Bytes("00112233445566778899aabbccddeeff"));
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, Bytes("69c4e0d86a7b0430d8cdb78070b4c55a"));
  r = Dvetool(
      {"cipher", "Rijndael", "CBCx", "enc", "2b7e151628aed2a6abf7158809cf4f3c", "000102030405060708090a0b0c0d0e0f"},
      Bytes("6bc1bee22e409f96e93d7e117393172a"));
  EXPECT_EQ(r.out, Bytes("7649abac8119b246cee98e9b12e9197d"));

  // Every name and every mode once: the combinations are the unit tests'.
  const std::string plain = "a message of fifty-one bytes, not a block multiple";
  const char* names[] = {"Rijndael", "Blowfish", "Twofish", "Square", "1DES",
                         "2DES",     "3DES",     "2DDES",   "3DDES",  "3TDES"};
  const char* modes[] = {"CTSx", "CBCx", "CFB8", "CFBx", "OFB8", "OFBx", "CFS8", "CFSx"};
  for (size_t i = 0; i < std::size(names); ++i) {
    const char* mode = modes[i % std::size(modes)];
    SCOPED_TRACE(std::string(names[i]) + " " + mode);
    const std::string key = "00112233445566778899aabbccddeeff0011223344556677";
    const auto enc = Dvetool({"cipher", names[i], mode, "enc", key}, plain);
    ASSERT_EQ(enc.code, 0) << enc.err;
    EXPECT_EQ(enc.out.size(), plain.size());
    EXPECT_NE(enc.out, plain);
    EXPECT_EQ(Dvetool({"cipher", names[i], mode, "dec", key}, enc.out).out, plain);
  }
  // With a vector the result differs from the derived vector's.
  EXPECT_NE(Dvetool({"cipher", "Blowfish", "CBCx", "enc", "01", "0102030405060708"}, plain).out,
            Dvetool({"cipher", "Blowfish", "CBCx", "enc", "01"}, plain).out);
}

TEST(DvetoolCrypto, CipherErrors) {
  auto r = Dvetool({"cipher", "Rijndael", "ECBx", "enc", "00"}, std::string(20, 'x'));
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Message length for 8 must be a multiple of 16 bytes\n");
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"cipher", "AES", "CBCx", "enc", "00"},
           {"cipher", "Rijndael", "cmCBCx", "enc", "00"},
           {"cipher", "Rijndael", "CBCx", "encrypt", "00"},
           {"cipher", "Rijndael", "CBCx", "enc", ""},
           {"cipher", "Rijndael", "CBCx", "enc", "0"},
           {"cipher", "Rijndael", "CBCx", "enc", "zz"},
           {"cipher", "Rijndael", "CBCx", "enc", "00", "0g"},
           {"cipher", "Rijndael", "CBCx", "enc"},
       }) {
    r = Dvetool(args, "data");
    EXPECT_EQ(r.code, 2) << args[1] << " " << args[2] << " " << args[3];
    EXPECT_EQ(r.out, "");
  }
}

TEST(DvetoolCrypto, EncryptAndDecrypt) {
  const std::string plain(100, 'p');
  const auto enc = Dvetool({"encrypt", "craRijndael_128", "acmCBC", "p\xC3\xA4ssword"}, plain);
  ASSERT_EQ(enc.code, 0) << enc.err;
  EXPECT_NE(enc.out, plain);
  EXPECT_EQ(Dvetool({"decrypt", "craRijndael_128", "acmCBC", "p\xC3\xA4ssword"}, enc.out).out, plain);

  // The key is the RIPEMD-128 digest of the Windows-1252 bytes, the vector
  // the derived one: the same as the framework with that key.
  const std::string key = Dvetool({"digest", "ripemd128"}, "p\xE4ssword").out;
  const auto direct = Dvetool({"cipher", "Rijndael", "CBCx", "enc", key.substr(0, 32)}, plain);
  EXPECT_EQ(direct.out, enc.out);
  // acmCFS8 is 8-bit output feedback.
  EXPECT_EQ(Dvetool({"encrypt", "craBlowfish", "acmCFS8", "pw"}, plain).out,
            Dvetool({"encrypt", "craBlowfish", "acmOFB8", "pw"}, plain).out);
  EXPECT_EQ(Dvetool({"encrypt", "craSquare", "acmCTS", "\xE2\x82\xAC"}, plain).code, 0);  // the euro sign is in 1252

  const auto ecb = Dvetool({"encrypt", "craTwofish_256", "acmECB", "pw"}, std::string(10, 'x'));
  EXPECT_EQ(ecb.code, 1);
  EXPECT_EQ(ecb.out, "");
  EXPECT_EQ(ecb.err, "Message length for 8 must be a multiple of 16 bytes\n");

  for (const auto& args : std::vector<std::vector<std::string>>{
           {"encrypt", "craNone", "acmCBC", "pw"},
           {"encrypt", "craRijndael_128", "acmCBC", ""},
           {"decrypt", "craRijndael_128", "acmCBC", "\xCE\xA9"},  // omega is not in 1252
           {"decrypt", "craRijndael_128", "acmCBC", "\xFF"},
           {"encrypt", "Rijndael", "acmCBC", "pw"},
           {"encrypt", "craRijndael_128", "CBC", "pw"},
       }) {
    const auto r = Dvetool(args, plain);
    EXPECT_EQ(r.code, 2) << args[1] << " " << args[2];
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
