// Database encryption (the algorithm and mode tables, keys from passwords,
// the crypto header), the crypto-parameter editor and the hash classes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/DVEComMain.h"
#include "engine/foundation/DVECrypCipher.h"
#include "engine/foundation/DVECrypHash.h"
#include "engine/foundation/DVEEncryptionInUse.h"
#include "engine/foundation/crypto/RipeMD.h"
#include "platform/rtl/Classes.h"
#include "support/ExpectDVEError.h"

namespace dve {
namespace {

// Repeatable despite its name: the seed alone determines the bytes, so a failing case can be run
// again with the same data.
std::string RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

// The buffer routines work in place, so the data is taken by value: the caller's string stays as
// it was and can be compared with the result.
std::string Encrypt(const TDVECryptoInfo& info, std::string data) {
  DVEEncryptBuffer(info, data.data(), static_cast<int32_t>(data.size()));
  return data;
}
std::string Decrypt(const TDVECryptoInfo& info, std::string data) {
  DVEDecryptBuffer(info, data.data(), static_cast<int32_t>(data.size()));
  return data;
}

// Neither number is checked here, which lets tests pass values out of range, such as algorithm 13
// or mode 9, through to the routines that must refuse them.
TDVECryptoInfo WithPassword(uint8_t algorithm, uint8_t mode, std::string_view password) {
  TDVECryptoInfo info;
  info.CryptoAlgorithm = algorithm;
  info.CryptoMode = mode;
  info.Password.assign(password.data(), password.size());
  return info;
}

// Leaves the password empty, because a password takes precedence over a raw key. The key must fit
// the record's key array, as the copy takes its full length; the tests pass 16, 24 or 32 bytes.
TDVECryptoInfo WithKey(uint8_t algorithm, uint8_t mode, std::string_view key) {
  TDVECryptoInfo info;
  info.CryptoAlgorithm = algorithm;
  info.CryptoMode = mode;
  std::memcpy(info.KeyInfo.Key, key.data(), key.size());
  info.KeyInfo.KeySize = static_cast<uint16_t>(key.size());
  return info;
}

// ---- hashes

TEST(CrypHash, ClassOperationsAndStreaming) {
  // Fixed digests for a known input catch a mistake that the streaming comparison below could not,
  // should both of its sides share it.
  EXPECT_EQ(THash_RipeMD128::CalcBinary("abc", &TFormat_HEX::Instance()), "C14A12199C66E4BA84636B0F69144C77");
  EXPECT_EQ(THash_RipeMD256::CalcBinary("abc", &TFormat_HEX::Instance()),
            "AFBD6E228B9D8CBBCEF5CA2D03E6DBA10AC0BC7DCBE4680E1E42D2E975459B65");
  // The engine's buffering against the whole-message digest, around the
  // one-or-two final blocks boundary and in uneven pieces.
  for (size_t len : {55u, 56u, 63u, 64u, 65u, 200u}) {
    // Padding adds at least 9 bytes, a marker and an 8-byte length, to fill 64-byte blocks: 55 + 9
    // = 64 still fits one block, while 56 + 9 = 65 needs a second.
    const std::string msg = RandomBytes(len, static_cast<uint32_t>(len));
    uint8_t expected[16];
    crypto::RipeMD128(msg.data(), msg.size(), expected);
    THash_RipeMD128 h;
    h.Init();
    size_t at = 0;
    // The pieces add up to 130 bytes. A message of 200 leaves 70 for the last call, whereas one of
    // 55 is used up after the second piece, so the remaining calls pass a length of zero and must
    // change nothing.
    for (size_t piece : {1u, 62u, 64u, 3u}) {
      const size_t n = std::min(piece, msg.size() - at);
      h.Calc(msg.data() + at, static_cast<int32_t>(n));
      at += n;
    }
    h.Calc(msg.data() + at, static_cast<int32_t>(msg.size() - at));
    h.Done();
    EXPECT_EQ(std::memcmp(h.Digest(), expected, 16), 0) << len;
  }
}

TEST(CrypHash, Errors) {
  THash_RipeMD256 h;
  // Caught by hand instead of with EXPECT_THROW because the message text is checked too.
  try {
    h.Calc("x", 1);
    FAIL() << "no exception";
  } catch (const ECrypException& e) {
    EXPECT_STREQ(e.what(), "Hash must be initialized");
  }
  // One full cycle returns the object to its uninitialized state; hashing again takes another
  // Init.
  h.Init();
  h.Calc("x", 1);
  h.Done();
  EXPECT_THROW(h.Calc("x", 1), ECrypException);  // Done released the buffer
}

TEST(CrypHash, PaddingByteAndDerivations) {
  THash_RipeMD128 h;
  h.SetPaddingByte(0x01);
  h.Init();
  h.Calc("abc", 3);
  h.Done();
  // The padding byte goes into the last block, so the same three bytes must give a digest other
  // than the default one.
  EXPECT_NE(std::string(reinterpret_cast<const char*>(h.Digest()), 16), THash_RipeMD128::CalcBinary("abc"));

  // KDF2: Digest(data, 4-byte big-endian counter from 0, seed), cut.
  const std::string mask = THash_RipeMD128::KDF2("data", "seed", 20);
  // The explicit length of 12 (4 data, 4 counter, 4 seed) is needed because the literal contains
  // zero bytes, at which a plain conversion would stop.
  const std::string d0 = THash_RipeMD128::CalcBinary(std::string("data\0\0\0\0seed", 12));
  const std::string d1 = THash_RipeMD128::CalcBinary(std::string("data\0\0\0\x01seed", 12));
  // A digest has 16 bytes, so 20 requested bytes take all of the first and 4 of the second.
  EXPECT_EQ(mask, d0 + d1.substr(0, 4));
  // MGF1 is the same derivation with an empty seed.
  EXPECT_EQ(THash_RipeMD128::MGF1("data", 7), THash_RipeMD128::KDF2("data", "", 7));
  EXPECT_EQ(THash_RipeMD128::KDF2("data", "seed", 0), "");

  // KDFx: byte i is the XOR of the digest of (i, the bytes so far, index,
  // seed length, seed, data length, data), all numbers big-endian.
  auto xorOf = [](const std::string& d) {
    // Folds a whole digest into one byte, so KDFx runs one complete hash for each byte of output.
    char x = 0;
    for (char c : d) x ^= c;
    return x;
  };
  // Holds the part common to all rounds: index 5, seed length 2, "sd", data length 1, "D", in all
  // 4 + 4 + 2 + 4 + 1 = 15 bytes. The literal is split before the D because D is a hex digit and
  // would otherwise be read as part of the escape \x01.
  const std::string tail = std::string(
      "\0\0\0\x05\0\0\0\x02sd\0\0\0\x01"
      "D",
      15);
  const char b0 = xorOf(THash_RipeMD256::CalcBinary(std::string("\0\0\0\0", 4) + tail));
  // From the second byte on, the output so far sits between the counter and the tail, so b1
  // depends on b0 and the bytes can only be made in order.
  const char b1 = xorOf(THash_RipeMD256::CalcBinary(std::string("\0\0\0\x01", 4) + b0 + tail));
  // The last argument is the index, the same 5 that opens the tail above.
  EXPECT_EQ(THash_RipeMD256::KDFx("D", "sd", 2, nullptr, 5), std::string({b0, b1}));
  EXPECT_THROW(THash_RipeMD256::KDFx("D", "sd", -1), platform::ERangeError);
}

TEST(CrypHash, StreamFromStartWhenSizeIsNegative) {
  platform::TMemoryStream s;
  const std::string data = RandomBytes(10000, 3);
  s.WriteBuffer(data.data(), static_cast<int32_t>(data.size()));
  // Starting in the middle tells the two cases apart: a negative size must go back to the start
  // and hash all 10000 bytes, ignoring this position.
  s.SetPosition(500);
  EXPECT_EQ(THash_RipeMD256::CalcStream(s, -1), THash_RipeMD256::CalcBinary(data));
  // The position is set again because the call above has moved it. A size of 100 now covers bytes
  // 500 to 599, counted from the current position.
  s.SetPosition(500);
  EXPECT_EQ(THash_RipeMD256::CalcStream(s, 100), THash_RipeMD256::CalcBinary(data.substr(500, 100)));
}

// ---- buffer encryption

// The cipher class and mode of each algorithm and mode value, and the
// digest that makes a password's key: every combination must equal the
// framework used directly with that class, mode and key.
TEST(DVECrypto, AlgorithmAndModeTables) {
  struct Algorithm {
    uint8_t value;
    // A factory, not an object, so that each combination starts with a fresh cipher and no state
    // from the previous mode.
    std::function<std::unique_ptr<TCrypCipher>()> make;
    int digestBits;
  } algorithms[] = {
      {craRijndael_128, [] { return std::make_unique<TCipher_Rijndael>(); }, 128},
      {craRijndael_256, [] { return std::make_unique<TCipher_Rijndael>(); }, 256},
      {craBlowfish, [] { return std::make_unique<TCipher_Blowfish>(); }, 256},
      {craTwofish_128, [] { return std::make_unique<TCipher_Twofish>(); }, 128},
      {craTwofish_256, [] { return std::make_unique<TCipher_Twofish>(); }, 256},
      {craSquare, [] { return std::make_unique<TCipher_Square>(); }, 256},
      {craDES_Single_8, [] { return std::make_unique<TCipher_1DES>(); }, 256},
      {craDES_Double_8, [] { return std::make_unique<TCipher_2DES>(); }, 256},
      {craDES_Double_16, [] { return std::make_unique<TCipher_2DDES>(); }, 256},
      {craDES_Triple_8, [] { return std::make_unique<TCipher_3DES>(); }, 256},
      {craDES_Triple_16, [] { return std::make_unique<TCipher_3DDES>(); }, 256},
      {craDES_Triple_24, [] { return std::make_unique<TCipher_3TDES>(); }, 256},
  };
  // Indexed by the mode value, 0 to 8. The last two entries are the same, so modes 7 and 8 must
  // produce identical bytes.
  const TCipherMode modes[] = {cmCTSx, cmCBCx, cmCFBx, cmOFBx, cmCFSx, cmECBx, cmCFB8, cmOFB8, cmOFB8};
  const std::string password = "p\xE4ssword";     // ANSI bytes, taken whole
  const std::string plain = RandomBytes(240, 1);  // a multiple of 8, 16 and 24
  for (const auto& a : algorithms) {
    // Only the two _128 algorithms derive their key from the 16-byte digest; the others, the DES
    // family included, use the 32-byte one whatever key length their name suggests.
    const std::string key =
        a.digestBits == 128 ? THash_RipeMD128::CalcBinary(password) : THash_RipeMD256::CalcBinary(password);
    for (uint8_t m = 0; m <= 8; ++m) {
      SCOPED_TRACE("algorithm " + std::to_string(a.value) + " mode " + std::to_string(m));
      const TDVECryptoInfo info = WithPassword(a.value, m, password);
      const std::string cipher = Encrypt(info, plain);
      auto direct = a.make();
      direct->SetMode(modes[m]);
      // The empty second argument leaves the init vector to the cipher, which derives one; the
      // buffer routines must do the same when the record supplies none.
      direct->Init(key, {}, 0xFF);
      std::string expected = plain;
      direct->Encode(expected.data(), expected.data(), static_cast<int32_t>(expected.size()));
      EXPECT_EQ(cipher, expected);
      EXPECT_EQ(Decrypt(info, cipher), plain);
      // A raw key equal to the digest gives the same bytes.
      EXPECT_EQ(Encrypt(WithKey(a.value, m, key), plain), cipher);
    }
  }
}

TEST(DVECrypto, PropertiesOfTheTables) {
  const std::string plain = RandomBytes(100, 2);
  // The password is the same, but the two variants hash it to digests of different length, so the
  // ciphertexts must differ.
  EXPECT_NE(Encrypt(WithPassword(craRijndael_128, acmCBC, "pw"), plain),
            Encrypt(WithPassword(craRijndael_256, acmCBC, "pw"), plain));
  // Both values select the same cipher mode, as the last two entries of the mode table in the test
  // above show.
  EXPECT_EQ(Encrypt(WithPassword(craBlowfish, acmOFB8, "pw"), plain),
            Encrypt(WithPassword(craBlowfish, acmCFS8, "pw"), plain));
  // Each buffer on its own: equal contents, equal ciphertext.
  EXPECT_EQ(Encrypt(WithPassword(craSquare, acmCTS, "pw"), plain),
            Encrypt(WithPassword(craSquare, acmCTS, "pw"), plain));
  // A partial final block in CBC: 12 blocks of 8 and 4 bytes of 8-bit feedback.
  const TDVECryptoInfo cbc = WithPassword(craDES_Single_8, acmCBC, "pw");
  EXPECT_EQ(Decrypt(cbc, Encrypt(cbc, plain)), plain);
}

TEST(DVECrypto, InitVectorOnlyWhenUsedAndSized) {
  const std::string plain = RandomBytes(64, 3);
  TDVECryptoInfo plainInfo = WithPassword(craTwofish_256, acmCBC, "iv test");
  TDVECryptoInfo used = plainInfo;
  // The flag alone has no effect: while the size is 0 the filled vector is ignored and the
  // ciphertext stays that of the plain record.
  used.UseInitVector = true;
  std::memset(used.InitVector, 0x42, sizeof used.InitVector);
  EXPECT_EQ(Encrypt(used, plain), Encrypt(plainInfo, plain)) << "InitVectorSize 0 means the derived vector";
  used.InitVectorSize = 40;  // more than a block: one block is taken
  TCipher_Twofish direct;
  direct.SetMode(cmCBCx);
  // Twofish has 16-byte blocks, so of the 40 bytes announced just 16 count, and the direct cipher
  // is given exactly those.
  direct.Init(THash_RipeMD256::CalcBinary("iv test"), std::string(16, '\x42'), 0xFF);
  std::string expected = plain;
  direct.Encode(expected.data(), expected.data(), 64);
  EXPECT_EQ(Encrypt(used, plain), expected);
  // Decrypts the bytes made by the direct cipher, so decryption is checked against the framework
  // and not merely against its own encryption.
  EXPECT_EQ(Decrypt(used, expected), plain);
}

TEST(DVECrypto, NoneErrorsAndTheFlag) {
  std::string data = "untouched";
  // The flag is shared by the whole process and earlier tests may have set it, so it has to be
  // cleared before it can prove anything.
  DVESetEncryptionInUse(false);
  // Without an algorithm the mode is not looked at: 99 raises no error, the data passes through
  // unchanged and the flag stays off.
  TDVECryptoInfo none = WithPassword(craNone, 99, "ignored");
  EXPECT_EQ(Encrypt(none, data), data);
  EXPECT_FALSE(DVEIsEncryptionInUse());

  EXPECT_DVE_ERROR(DVEEncryptBuffer(WithPassword(13, acmCBC, "pw"), data.data(), 9), 10027,
                   "Error - unknown crypto algorithm = 13 - Native error: 10027");
  EXPECT_DVE_ERROR(DVEDecryptBuffer(WithPassword(craBlowfish, 9, "pw"), data.data(), 9), 10028,
                   "Error - unknown crypto mode = 9 - Native error: 10028");
  // Both bad values are refused before the first byte of the buffer changes.
  EXPECT_EQ(data, "untouched");
  // The two refused calls are enough to raise the flag, so it records that encryption was asked
  // for, not that it succeeded.
  EXPECT_TRUE(DVEIsEncryptionInUse());

  // 20 bytes are one block of 16 and 4 left over, which ECB cannot handle. This error comes from
  // the cipher framework as ECrypException, without an engine error code.
  std::string tail(20, 't');
  try {
    DVEEncryptBuffer(WithPassword(craRijndael_256, acmECB, "pw"), tail.data(), 20);
    FAIL() << "no exception";
  } catch (const ECrypException& e) {
    EXPECT_STREQ(e.what(), "Message length for 8 must be a multiple of 16 bytes");
  }
}

// One cipher used for buffer after buffer gives the bytes of the one-off
// functions: every algorithm and mode, sizes with and without a partial
// block, encrypting and decrypting in turn, the settings changed between
// buffers (another password, a raw key, a vector), and an error midway.
TEST(DVECrypto, ABufferCipherUsedAgainGivesTheOneOffBytes) {
  // A single object serves all the settings below, so any key, mode or vector it keeps from one
  // buffer to the next must be renewed as soon as the settings differ.
  TDVEBufferCipher cipher;
  std::vector<TDVECryptoInfo> settings;
  for (uint8_t algorithm = craRijndael_128; algorithm <= kDVEMaxCryptoAlgorithm; ++algorithm)
    for (uint8_t mode = acmCTS; mode <= kDVEMaxCryptoMode; ++mode) {
      // The two entries differ in nothing but the password and are used one after the other, so a
      // cipher that noticed only changes of algorithm or mode would go on with the old key.
      settings.push_back(WithPassword(algorithm, mode, "page key"));
      settings.push_back(WithPassword(algorithm, mode, "other key"));
    }
  settings.push_back(WithKey(craDES_Triple_24, acmCTS, "raw key of twenty-four b"));
  // Uses a password seen before and adds a vector, so the vector has to count as a change of
  // settings too.
  TDVECryptoInfo withVector = WithPassword(craDES_Triple_24, acmCTS, "page key");
  withVector.UseInitVector = true;
  withVector.InitVectorSize = 24;
  std::memset(withVector.InitVector, 0x5A, sizeof withVector.InitVector);
  settings.push_back(withVector);
  uint32_t seed = 10;
  for (const TDVECryptoInfo& info : settings) {
    SCOPED_TRACE(::testing::Message() << "algorithm " << int{info.CryptoAlgorithm} << ", mode "
                                      << int{info.CryptoMode});
    // ECB takes whole blocks only (96 bytes hold whole blocks of every
    // cipher); the others a partial block too.
    const std::vector<size_t> sizes =
        info.CryptoMode == acmECB ? std::vector<size_t>{3840, 3840, 96} : std::vector<size_t>{4096, 4096, 96, 100, 1};
    // Sizes that repeat take the path with unchanged settings, and the shorter ones after them
    // must not pick up anything from the longer buffers. ECB gets 3840 instead of 4096 because
    // 4096 is not a multiple of 24.
    for (const size_t size : sizes) {
      // The seed moves on with each buffer, so no two share their contents and leftovers from the
      // previous one would show.
      const std::string plain = RandomBytes(size, ++seed);
      std::string data = plain;
      cipher.Encrypt(info, data.data(), static_cast<int32_t>(data.size()));
      // The one-off function is the reference. Decrypting next with the same object makes it
      // change direction after every buffer.
      EXPECT_EQ(data, Encrypt(info, plain));
      cipher.Decrypt(info, data.data(), static_cast<int32_t>(data.size()));
      EXPECT_EQ(data, plain);
    }
  }
  // An error midway leaves nothing behind for the next buffer.
  std::string tail(20, 't');
  // The call that follows has the same algorithm and password and differs only in its mode, so
  // state left by the failed one would be most likely to be reused there.
  EXPECT_THROW(cipher.Encrypt(WithPassword(craRijndael_256, acmECB, "pw"), tail.data(), 20), ECrypException);
  const TDVECryptoInfo cts = WithPassword(craRijndael_256, acmCTS, "pw");
  const std::string plain = RandomBytes(100, 99);
  std::string data = plain;
  cipher.Encrypt(cts, data.data(), static_cast<int32_t>(data.size()));
  EXPECT_EQ(data, Encrypt(cts, plain));
}

TEST(DVECrypto, RandomSources) {
  std::string a(64, '\0'), b(64, '\0');
  DVEFillRandomBuffer(a.data(), 64);
  DVEFillRandomBuffer(b.data(), 64);
  // Two independent draws of 64 bytes coincide with a probability of 2^-512, so equal buffers mean
  // that the source repeats itself.
  EXPECT_NE(a, b);
  // A null buffer is allowed as long as the count is zero.
  DVEFillRandomBuffer(nullptr, 0);
  const std::string seed = DVEMakeRandomSeedString(100);
  EXPECT_EQ(seed.size(), 100u);
  // The seed string must be free of zero bytes over its full length.
  EXPECT_EQ(seed.find('\0'), std::string::npos);
}

// ---- crypto header

TEST(DVECryptoHeader, MakeAndCheck) {
  const TDVECryptoInfo info = WithPassword(craRijndael_256, acmCBC, "right");
  TDVECryptoHeader header{};
  DVEMakeCryptoHeader(info, header);
  EXPECT_EQ(header.CryptoAlgorithm, craRijndael_256);
  EXPECT_EQ(header.CryptoMode, acmCBC);
  EXPECT_EQ(header.CryptoAskPassword, 1);
  // Checking means decrypting the control block, and that must happen on a copy: a header changed
  // by the first check would fail the next one. The comparison below covers the whole struct.
  const TDVECryptoHeader stored = header;
  EXPECT_TRUE(DVECheckCryptoHeader(header, info));
  // A wrong password gives no error code; it decrypts the control block to other bytes, their CRC
  // does not match, and the result is false.
  EXPECT_FALSE(DVECheckCryptoHeader(header, WithPassword(craRijndael_256, acmCBC, "wrong")));
  EXPECT_EQ(std::memcmp(&stored, &header, sizeof header), 0) << "the check leaves the header alone";

  // The stored control block is the encryption of bytes whose CRC is kept.
  TDVECryptoControlBlock plain = header.ControlBlock;
  // Works on the copied block, since decryption overwrites its input.
  DVEDecryptBuffer(info, plain.Data, 256);
  EXPECT_EQ(DVECalcBufferCRC32(0, plain.Data, 256), header.ControlBlockCRC);

  TDVECryptoHeader raw{};
  const TDVECryptoInfo keyInfo = WithKey(craBlowfish, acmCTS, THash_RipeMD256::CalcBinary("right"));
  DVEMakeCryptoHeader(keyInfo, raw);
  // The field records how the header was made: 1 for a password, 0 for a raw key.
  EXPECT_EQ(raw.CryptoAskPassword, 0);
  EXPECT_TRUE(DVECheckCryptoHeader(raw, keyInfo));
  // The check depends on the resulting key and not on its origin: the raw key is the digest of
  // this password, so the password opens the header as well.
  EXPECT_TRUE(DVECheckCryptoHeader(raw, WithPassword(craBlowfish, acmCTS, "right")));
}

TEST(DVECryptoHeader, NoneWritesOnlyTheAlgorithmByte) {
  TDVECryptoHeader header;
  // The fill value marks untouched bytes: where it is still found afterwards, the function has
  // written nothing.
  std::memset(&header, 0x5A, sizeof header);
  DVEMakeCryptoHeader(WithPassword(craNone, acmCBC, "pw"), header);
  EXPECT_EQ(header.CryptoAlgorithm, 0);
  EXPECT_EQ(header.CryptoMode, 0x5A);
  EXPECT_EQ(header.ControlBlock.Data[0], 0x5A);
  // With no algorithm there is nothing to verify, so any password is accepted.
  EXPECT_TRUE(DVECheckCryptoHeader(header, WithPassword(craNone, acmCBC, "anything")));
}

TEST(DVECryptoHeader, ByteLayout) {
  TDVECryptoHeader h{};
  // Each byte holds its own index, so a shifted or reordered block would show at once.
  for (int i = 0; i < 256; ++i) h.ControlBlock.Data[i] = static_cast<uint8_t>(i);
  h.ControlBlockCRC = 0x11223344;
  h.CryptoAlgorithm = 12;
  h.CryptoMode = 8;
  h.CryptoAskPassword = 1;
  uint8_t bytes[crypto_header::kSize];
  // The stored form is the 256-byte control block, the CRC with its low byte first (0x44 before
  // 0x11), then algorithm, mode and password flag at 260, 261 and 262. Existing files depend on
  // these offsets.
  h.ToBytes(bytes);
  EXPECT_EQ(bytes[255], 255);
  EXPECT_EQ(bytes[crypto_header::kControlBlockCRCOffset], 0x44);
  EXPECT_EQ(bytes[crypto_header::kControlBlockCRCOffset + 3], 0x11);
  EXPECT_EQ(bytes[260], 12);
  EXPECT_EQ(bytes[261], 8);
  EXPECT_EQ(bytes[262], 1);
  const TDVECryptoHeader back = TDVECryptoHeader::FromBytes(bytes);
  EXPECT_EQ(std::memcmp(&back, &h, sizeof h), 0);
}

// ---- crypto parameters

TEST(DVECryptoParams, DefaultsAndTheDefaultPasswordSetting) {
  {
    // A new editor starts with the default password, an all-zero key at the full 56 bytes and no
    // algorithm, so it encrypts nothing until one is chosen.
    TDVECryptoParamsEditor e;
    EXPECT_EQ(e.Password().view(), "QXMlimbered");
    EXPECT_EQ(e.KeySize(), 56);
    EXPECT_EQ(e.GetKey()[0], 0);
    EXPECT_EQ(e.CryptoAlgorithm(), craNone);
    EXPECT_EQ(e.CryptoMode(), acmCTS);
    EXPECT_FALSE(e.UseInitVector());
    EXPECT_EQ(e.InitVectorSize(), 0);
    EXPECT_EQ(e.MaxKeySize(), 56);
    EXPECT_EQ(e.MaxInitVectorSize(), 32);
  }
  // The default belongs to the process and is read when an editor is constructed. It has to be put
  // back at the end, or later tests would start from the changed value.
  DVESetDefaultCryptoPassword("another");
  EXPECT_EQ(TDVECryptoParamsEditor().Password().view(), "another");
  DVESetDefaultCryptoPassword("QXMlimbered");
}

TEST(DVECryptoParams, KeyAndPasswordExcludeEachOther) {
  TDVECryptoParamsEditor e;
  e.SetCryptoAlgorithm(craTwofish_128);
  const std::string key = RandomBytes(47, 4);
  e.SetKey(key.data(), 47);
  // Setting a key clears the password, since one left in place would win over the key in the
  // encryption routines.
  EXPECT_TRUE(e.Password().empty());
  EXPECT_EQ(e.KeySize(), 47);
  TDVECryptoInfo info = e.GetCryptoParams();
  EXPECT_TRUE(info.Password.empty());
  EXPECT_EQ(info.KeyInfo.KeySize, 47);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(info.KeyInfo.Key), 47), key);
  EXPECT_EQ(e.GetKeyValue(46), static_cast<uint8_t>(key[46]));

  // A password set afterwards wins in the encryption routines.
  e.SetPassword("pw");
  info = e.GetCryptoParams();
  // The exclusion works one way only: setting a password leaves the key in the record, and the
  // comparison below shows that the password is the one used.
  EXPECT_EQ(info.KeyInfo.KeySize, 47);
  const std::string plain = RandomBytes(32, 5);
  EXPECT_EQ(Encrypt(info, plain), Encrypt(WithPassword(craTwofish_128, acmCTS, "pw"), plain));

  // Three more calls change the key, and each must clear the password. It is set again before each
  // of them, so that each is tested by itself.
  e.SetKeyValue(0, 7);
  EXPECT_TRUE(e.Password().empty());
  e.SetPassword("pw");
  e.SetKeySize(56);
  EXPECT_TRUE(e.Password().empty());
  e.SetPassword("pw");
  e.MakeRandomKey(16);
  EXPECT_TRUE(e.Password().empty());
  EXPECT_EQ(e.KeySize(), 16);
}

TEST(DVECryptoParams, InitVectorAndRecordConversion) {
  TDVECryptoParamsEditor e;
  // Writing index 5 extends the vector to 6 bytes and switches its use on, without a separate call
  // for either.
  e.SetInitVectorValue(5, 0x99);
  EXPECT_EQ(e.InitVectorSize(), 6);
  EXPECT_TRUE(e.UseInitVector());
  EXPECT_EQ(e.GetInitVectorValue(5), 0x99);
  // The string is a temporary that ends with this statement, so the editor must have copied the
  // bytes by then.
  e.SetInitVector(std::string(32, 'v').data(), 32);
  EXPECT_EQ(e.InitVectorSize(), 32);
  EXPECT_EQ(e.GetCryptoParams().InitVectorSize, 0) << "the size is not carried into the record";
  e.MakeRandomInitVector(4);
  EXPECT_EQ(e.InitVectorSize(), 4);

  TDVECryptoParamsEditor other;
  other.SetInitVectorSize(16);
  other.SetCryptoAlgorithm(craSquare);
  other.SetCryptoMode(acmOFB);
  other.SetPassword("theirs");
  e.Assign(&other);
  // Assign takes over algorithm, mode and password but not the vector size: it stays at 4,
  // although the other editor has 16.
  EXPECT_EQ(e.InitVectorSize(), 4);
  EXPECT_EQ(e.CryptoAlgorithm(), craSquare);
  EXPECT_EQ(e.CryptoMode(), acmOFB);
  EXPECT_EQ(e.Password().view(), "theirs");
  e.Assign(nullptr);
  platform::TStringList notAnEditor;
  e.Assign(&notAnEditor);  // other classes are ignored
  EXPECT_EQ(e.Password().view(), "theirs");

  // Algorithm 20 and mode 9 are both out of range. They are skipped one by one without an error,
  // while the password and key size of the same record are still taken.
  TDVECryptoInfo params = WithPassword(20, 9, "from record");
  params.KeyInfo.KeySize = 8;
  e.SetCryptoParams(params);
  EXPECT_EQ(e.CryptoAlgorithm(), craSquare) << "an algorithm out of range keeps the current one";
  EXPECT_EQ(e.CryptoMode(), acmOFB);
  EXPECT_EQ(e.Password().view(), "from record");
  EXPECT_EQ(e.KeySize(), 8);
  EXPECT_EQ(e.InitVectorSize(), 4);
  params.CryptoAlgorithm = craDES_Triple_24;
  params.CryptoMode = acmCFS8;
  e.SetCryptoParams(params);
  EXPECT_EQ(e.CryptoAlgorithm(), craDES_Triple_24);
  EXPECT_EQ(e.CryptoMode(), acmCFS8);
  // A record's key size beyond the 56 key bytes is cut to them.
  params.KeyInfo.KeySize = 300;
  e.SetCryptoParams(params);
  EXPECT_EQ(e.KeySize(), 56);
  EXPECT_EQ(e.GetCryptoParams().KeyInfo.KeySize, 56);
  // After the cut the last valid index is 55, so 56 is the first to be refused.
  EXPECT_DVE_ERROR(e.GetKeyValue(56), 10721);
}

TEST(DVECryptoParams, CodedErrors) {
  TDVECryptoParamsEditor e;
  // Larger than both limits, so the refused lengths 57 and 33 still lie inside the buffer.
  uint8_t buf[64] = {};
  EXPECT_DVE_ERROR(e.SetKeySize(57), 10720,
                   "Error setting Key, invalid KeySize = 57. KeySize should be >= 0 and < 56 - Native error: 10720");
  // With the size at 0 there is no valid index left, not even 0; the message names the current key
  // size as the upper bound.
  e.SetKeySize(0);
  EXPECT_DVE_ERROR(e.GetKeyValue(0), 10721,
                   "Error setting Key, invalid index = 0. Index should be >= 0 and < 0 - Native error: 10721");
  EXPECT_DVE_ERROR(e.SetKeyValue(-1, 1), 10722);
  EXPECT_DVE_ERROR(e.SetKey(buf, 57), 10719);
  EXPECT_DVE_ERROR(e.MakeRandomKey(-1), 10723);
  // Unlike the key, the vector is bounded by its capacity of 32 and not by its current size, which
  // is still 0 here.
  EXPECT_DVE_ERROR(e.GetInitVectorValue(32), 10717,
                   "Error setting InitVector, invalid index = 32. Index should be >= 0 and < 32 - Native error: 10717");
  EXPECT_DVE_ERROR(e.SetInitVectorValue(-1, 0), 10718);
  EXPECT_DVE_ERROR(e.SetInitVector(buf, 33), 11985);
  EXPECT_DVE_ERROR(e.MakeRandomInitVector(33), 11984);
  EXPECT_EQ(e.InitVectorSize(), 0) << "a failing call changes nothing";
  EXPECT_EQ(e.KeySize(), 0);
}

}  // namespace
}  // namespace dve
