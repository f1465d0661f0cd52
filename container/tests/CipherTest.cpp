// The container's block ciphers and chaining modes.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "container/CFSCipher.h"
#include "container/CFSStringFormats.h"
#include "container/CFSUtil.h"
#include "engine/foundation/crypto/Des.h"
#include "engine/foundation/crypto/RipeMD.h"

namespace cfs {
namespace {

// Two hex digits make one byte, so the 32 digits of a 16-byte block come back as a 16-character
// string that may contain zero bytes.
std::string Bytes(std::string_view hex) {
  return TextToBinary(hex, fmtHEX);
}
std::string Hex(const void* p, size_t n) {
  return BinaryToText(p, static_cast<int32_t>(n), fmtHEX);
}
std::string Hex(const std::string& s) {
  return Hex(s.data(), s.size());
}

// The block comes in by value, so the in-place call changes a copy and the caller's string stays
// as it was. No length is passed on, so the string must hold at least one whole block of the
// cipher in use.
std::string Encrypted(TCipher& c, std::string block) {
  c.EncryptBlock(reinterpret_cast<uint8_t*>(block.data()));
  return block;
}
std::string Decrypted(TCipher& c, std::string block) {
  c.DecryptBlock(reinterpret_cast<uint8_t*>(block.data()));
  return block;
}

// Upper case matters here: the tests compare this text directly with the output of Hex, which is
// upper case as well.
const char kPlain[] = "00112233445566778899AABBCCDDEEFF";

TEST(Rijndael, KnownAnswers) {
  struct Case {
    const char* key;
    const char* cipher;
    int32_t rounds;
    const char* source;
  };
  const Case cases[] = {
      {"000102030405060708090A0B0C0D0E0F", "69C4E0D86A7B0430D8CDB78070B4C55A", 10, "FIPS-197 C.1"},
      {"000102030405060708090A0B0C0D0E0F1011121314151617", "DDA97CA4864CDFE06EAF70A0EC0D7191", 12, "FIPS-197 C.2"},
      // The container's own expansion for 32-byte keys (AES-256 gives
      // 8EA2B7CA516745BFEAFC49904B496089).
      {"000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F", "7DB8CA4EBC1555CD9B4E8C321B572299", 14,
       "container key expansion"},
  };
  for (const Case& c : cases) {
    auto r = TCipher_Rijndael::Create();
    const std::string key = Bytes(c.key);
    r->Init(key.data(), static_cast<int32_t>(key.size()), nullptr);
    EXPECT_EQ(r->Rounds(), c.rounds) << c.source;
    EXPECT_EQ(Hex(Encrypted(*r, Bytes(kPlain))), c.cipher) << c.source;
    // Decrypting starts from the published text and not from the result above. Two errors that
    // cancel each other out therefore cannot pass.
    EXPECT_EQ(Hex(Decrypted(*r, Bytes(c.cipher))), kPlain) << c.source;
  }
}

TEST(Rijndael, RoundKeysOfTheContainerExpansion) {
  auto r = TCipher_Rijndael::Create();
  const std::string key = Bytes("000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F");
  r->Init(key.data(), 32, nullptr);
  const auto rk = [&](int i) { return Hex(r->RoundKey(i).data(), 16); };
  // Round keys 0 to 2 are those of AES-256 (FIPS-197 A.3); from 3 on they
  // differ (AES-256 has 1651A8CD0244BEDA1A5DA4C10640BADE).
  EXPECT_EQ(rk(0), "000102030405060708090A0B0C0D0E0F");
  EXPECT_EQ(rk(1), "101112131415161718191A1B1C1D1E1F");
  // The first word can be followed by hand. The last word of key 1, 1C1D1E1F, is rotated to
  // 1D1E1F1C, goes through the S-box to A472C09C and takes the round constant 01 to become
  // A572C09C. Xor with the first word of key 0, 00010203, gives A573C29F.
  EXPECT_EQ(rk(2), "A573C29FA176C498A97FCE93A572C09C");
  EXPECT_EQ(rk(3), "B32368511255ACC9AB3A724A0E48B2D6");
}

TEST(Rijndael, KeyLengthsChooseTheSchedule) {
  const std::string key32 = Bytes("000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F");
  // Uses the first keySize bytes of key32 as the key and also reports the number of rounds the
  // cipher chose for that length.
  const auto encrypt = [&](size_t keySize, int32_t* rounds) {
    auto r = TCipher_Rijndael::Create();
    r->Init(key32.data(), static_cast<int32_t>(keySize), nullptr);
    *rounds = r->Rounds();
    return Encrypted(*r, Bytes(kPlain));
  };
  // Builds the same short key with the zero bytes already written out up to the length "to". If
  // both ciphers agree, Init itself fills a short key with zeros up to the next schedule size.
  const auto padded = [&](size_t keySize, size_t to) {
    std::string k = key32.substr(0, keySize) + std::string(to - keySize, '\0');
    auto r = TCipher_Rijndael::Create();
    r->Init(k.data(), static_cast<int32_t>(to), nullptr);
    return Encrypted(*r, Bytes(kPlain));
  };
  int32_t rounds = 0;
  // 20 bytes: filled to 24 and 12 rounds, as the key table gives it.
  EXPECT_EQ(encrypt(20, &rounds), padded(20, 24));
  EXPECT_EQ(rounds, 12);
  // 25 bytes is one more than the 24-byte schedule holds, so the key moves up to 32 bytes and 14
  // rounds. 5 bytes move up to 16 and 10 rounds.
  EXPECT_EQ(encrypt(25, &rounds), padded(25, 32));
  EXPECT_EQ(rounds, 14);
  EXPECT_EQ(encrypt(5, &rounds), padded(5, 16));
  EXPECT_EQ(rounds, 10);
  // Length 0 is accepted too and acts as a key of sixteen zero bytes.
  EXPECT_EQ(encrypt(0, &rounds), padded(0, 16));
  // A key longer than the largest is cut.
  std::string key40 = key32 + "ABCDEFGH";
  auto r = TCipher_Rijndael::Create();
  r->Init(key40.data(), 40, nullptr);
  // This is the known answer for the 32-byte key, so the eight extra characters at positions 32 to
  // 39 had no effect.
  EXPECT_EQ(Hex(Encrypted(*r, Bytes(kPlain))), "7DB8CA4EBC1555CD9B4E8C321B572299");
}

TEST(Ciphers, PrimitivesThroughTheClasses) {
  struct Case {
    std::shared_ptr<TCipher> cipher;
    const char* key;
    const char* plain;
    const char* expect;
    const char* source;
  };
  const Case cases[] = {
      {TCipher_1DES::Create(), "133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405", "FIPS 46 worked example"},
      {TCipher_Blowfish::Create(), "0000000000000000", "0000000000000000", "4EF997456198DD78", "Schneier's vectors"},
      {TCipher_Twofish::Create(), "00000000000000000000000000000000", "00000000000000000000000000000000",
       "9F589F5CF6122C32B6BFEC2F2AE8C35A", "Twofish paper, 128-bit key"},
      // Two- and three-key triple DES with equal keys are single DES.
      {TCipher_2DES::Create(), "133457799BBCDFF1133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405", "K1 = K2"},
      {TCipher_3DES::Create(), "133457799BBCDFF1133457799BBCDFF1133457799BBCDFF1", "0123456789ABCDEF",
       "85E813540F0AB405", "K1 = K2 = K3"},
  };
  for (const Case& c : cases) {
    const std::string key = Bytes(c.key);
    // The key length follows from the table's hex text: 16 digits are 8 bytes for single DES, 48
    // digits are 24 bytes for triple DES.
    c.cipher->Init(key.data(), static_cast<int32_t>(key.size()), nullptr);
    EXPECT_EQ(Hex(Encrypted(*c.cipher, Bytes(c.plain))), c.expect) << c.source;
    EXPECT_EQ(Hex(Decrypted(*c.cipher, Bytes(c.expect))), c.plain) << c.source;
  }
}

TEST(Ciphers, WideDESBlocksExchangeOnlyWordsOneAndTwo) {
  const std::string key = Bytes("0123456789ABCDEF23456789ABCDEF01456789ABCDEF0123");
  // The 24 key bytes are cut into three 8-byte DES keys. e holds the schedules for enciphering and
  // d those for deciphering, which the last argument of the setup call selects.
  crypto::DesKey e[3], d[3];
  for (int i = 0; i < 3; ++i) {
    crypto::DesSetupKey(e[i], reinterpret_cast<const uint8_t*>(key.data()) + 8 * i, false);
    crypto::DesSetupKey(d[i], reinterpret_cast<const uint8_t*>(key.data()) + 8 * i, true);
  }
  // Three passes E1, D2, E3 over every 8-byte part, words 1 and 2 exchanged
  // between passes.
  const auto reference = [&](std::string block) {
    auto* b = reinterpret_cast<uint8_t*>(block.data());
    const crypto::DesKey* passes[3] = {&e[0], &d[1], &e[2]};
    for (int pass = 0; pass < 3; ++pass) {
      // The exchange happens before the second and the third pass, not after the last. Bytes 4 to
      // 7 change places with bytes 8 to 11: 00112233 44556677 8899AABB CCDDEEFF becomes 00112233
      // 8899AABB 44556677 CCDDEEFF. Bytes from 16 on are never moved, and a block must have at
      // least 16 bytes.
      if (pass) {
        uint8_t t[4];
        std::memcpy(t, b + 4, 4), std::memcpy(b + 4, b + 8, 4), std::memcpy(b + 8, t, 4);
      }
      // Each 8-byte part is processed in place with the same schedule: two parts for a 16-byte
      // block, three for a 24-byte one.
      for (size_t p = 0; p < block.size() / 8; ++p) crypto::DesCryptBlock(*passes[pass], b + 8 * p, b + 8 * p);
    }
    return block;
  };
  const std::string plain16 = Bytes("00112233445566778899AABBCCDDEEFF");
  const std::string plain24 = plain16 + Bytes("0011223344556677");
  auto dd = TCipher_3DDES::Create();
  dd->Init(key.data(), 24, nullptr);
  EXPECT_EQ(Encrypted(*dd, plain16), reference(plain16));
  EXPECT_EQ(Decrypted(*dd, Encrypted(*dd, plain16)), plain16);
  auto td = TCipher_3TDES::Create();
  td->Init(key.data(), 24, nullptr);
  const std::string c24 = Encrypted(*td, plain24);
  EXPECT_EQ(c24, reference(plain24));
  EXPECT_EQ(Decrypted(*td, c24), plain24);
  // The third part takes no part in the mixing: it is plain triple DES.
  auto t3 = TCipher_3DES::Create();
  t3->Init(key.data(), 24, nullptr);
  // Bytes 16 to 23 go through E1, D2, E3 with the same three keys but without any exchange, which
  // is what the 8-byte cipher does with them.
  EXPECT_EQ(c24.substr(16), Encrypted(*t3, plain24.substr(16)));
  // Two halves that are equal do not stay equal.
  auto d2 = TCipher_2DDES::Create();
  d2->Init(key.data(), 16, nullptr);
  // With equal halves the first pass gives the words a b a b. The exchange turns them into a a b
  // b, so the two halves differ from the second pass on as long as a and b differ.
  const std::string same = Bytes("0011223344556677") + Bytes("0011223344556677");
  const std::string c16 = Encrypted(*d2, same);
  EXPECT_NE(c16.substr(0, 8), c16.substr(8));
  EXPECT_EQ(Decrypted(*d2, c16), same);
}

// A Rijndael cipher keyed with key bytes 0..31 and the default vector.
std::shared_ptr<TCipher_Rijndael> Keyed(TCipherMode mode) {
  auto r = TCipher_Rijndael::Create();
  uint8_t key[32];
  for (int i = 0; i < 32; ++i) key[i] = static_cast<uint8_t>(i);
  // No vector is given, so the cipher sets its own. Objects made here with the same mode start in
  // the same state, and many tests rely on this when they compare the output of two of them.
  r->Init(key, 32, nullptr);
  r->SetMode(mode);
  return r;
}

// Byte i is i * 29 + 7 modulo 256, so the message starts 7, 36, 65. As 29 is odd, no value repeats
// within 256 bytes, and neighbouring blocks are different.
std::string Message(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(i * 29 + 7));
  return s;
}

TEST(CipherModes, CTSAcrossCallsAndTails) {
  // 20 bytes are one whole block and a tail of four.
  const std::string m = Message(20);
  auto one = Keyed(cmCTS);
  const std::string whole = one->EncodeString(m);
  auto two = Keyed(cmCTS);
  // The cut lies on a block boundary. Cut elsewhere, the first call would code its short end as a
  // tail, and the pieces would no longer add up to the whole.
  std::string pieces = two->EncodeString(m.substr(0, 16));
  pieces += two->EncodeString(m.substr(16));  // F carries over without Done
  EXPECT_EQ(pieces, whole);
  // Done puts the feedback back to its start. Without it, decoding would go on from the state that
  // encoding left behind.
  one->Done();
  EXPECT_EQ(one->DecodeString(whole), m);

  // Five bytes: the bytes xor E(V), and F = E(V) xor V.
  auto c = Keyed(cmCTS);
  std::string ev(reinterpret_cast<const char*>(c->Vector()), 16);
  // E(V) is worked out with the bare block call, which leaves the feedback alone, so the encoding
  // below still starts from V.
  ev = Encrypted(*c, ev);
  const std::string five = c->EncodeString(m.substr(0, 5));
  std::string expect = m.substr(0, 5);
  XorBytes(expect.data(), ev.data(), 5, expect.data());
  EXPECT_EQ(five, expect);
  // Only five bytes of E(V) were used on the data, yet the feedback takes in all sixteen. The next
  // call therefore depends on the whole block.
  std::string f = ev;
  XorBytes(f.data(), c->Vector(), 16, f.data());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(c->Feedback()), 16), f);
}

TEST(CipherModes, KeyStringRecipe) {
  // From a key string: the 14-round cipher keyed with the RIPEMD-256 digest,
  // V = E(FF...FF); 16 zero bytes encode to E(E(FF...FF)).
  auto c = TCipher_Rijndael::Create("picture password");
  EXPECT_TRUE(c->HasHashKey());
  EXPECT_EQ(c->Rounds(), 14);
  uint8_t digest[32];
  crypto::RipeMD256("picture password", 16, digest);
  auto raw = TCipher_Rijndael::Create();
  raw->Init(digest, 32, nullptr);
  // With a zero block, p xor F is F itself, and F starts as V. The encoded block is thus E(V),
  // which the raw cipher can reproduce by enciphering sixteen FF bytes twice.
  const std::string eeff = Encrypted(*raw, Encrypted(*raw, std::string(16, '\xFF')));
  std::string zeros(16, '\0');
  c->EncodeBuffer(zeros.data(), zeros.data(), 16);
  EXPECT_EQ(zeros, eeff);
  // Goes back to the starting feedback, so that the block just encoded decodes to zeros again.
  c->Done();
  c->DecodeBuffer(zeros.data(), zeros.data(), 16);
  EXPECT_EQ(zeros, std::string(16, '\0'));
  // The hash object holds no plain digest afterwards.
  EXPECT_NE(std::memcmp(c->Hash().DigestKey(), digest, 32), 0);
}

TEST(CipherModes, EveryModeDecodesWhatItEncodes) {
  for (TCipherMode mode : {cmCTS, cmCBC, cmCFB, cmOFB, cmECB})
    for (size_t n : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{100}}) {
      // The sizes cover the empty message, tails without a block (1 and 15), one exact block (16),
      // a block with one byte over (17), and six blocks with a tail of four (100).
      const std::string m = Message(n);
      auto c = Keyed(mode);
      const std::string coded = c->EncodeString(m);
      // No mode pads: the coded text is exactly as long as the message, also when it is shorter
      // than a block.
      ASSERT_EQ(coded.size(), n);
      // An empty message necessarily codes to itself, and a single byte can do so by chance, so a
      // difference is demanded only from one full block on.
      if (n >= 16) {
        EXPECT_NE(coded, m) << int(mode);
      }
      c->Done();
      EXPECT_EQ(c->DecodeString(coded), m) << "mode " << int(mode) << " size " << n;
    }
}

TEST(CipherModes, BlockModesByHand) {
  // 40 bytes are two whole blocks and a tail of eight.
  const std::string m = Message(40);
  auto c = Keyed(cmCBC);
  const std::string coded = c->EncodeString(m);
  // This second object serves as the bare block cipher with the same key and supplies the starting
  // vector.
  auto k = Keyed(cmECB);
  std::string f(reinterpret_cast<const char*>(k->Vector()), 16);
  // CBC: c = E(p xor F), F = c; the tail: xor E(F).
  for (int b = 0; b < 2; ++b) {
    std::string x = m.substr(16 * b, 16);
    XorBytes(x.data(), f.data(), 16, x.data());
    // f is both the expected cipher block and the feedback for the next round, so one variable is
    // enough.
    f = Encrypted(*k, x);
    EXPECT_EQ(coded.substr(16 * b, 16), f);
  }
  std::string tail = m.substr(32);
  // After the loop f is the second cipher block. Enciphering it again gives sixteen bytes, of
  // which the tail uses the first eight.
  const std::string w = Encrypted(*k, f);
  XorBytes(tail.data(), w.data(), 8, tail.data());
  EXPECT_EQ(coded.substr(32), tail);
  // ECB: whole blocks on their own.
  EXPECT_EQ(k->EncodeString(m.substr(0, 16)), Encrypted(*k, m.substr(0, 16)));
  // 8-bit feedback: the first byte is p xor E(V)[0].
  auto cfb = Keyed(cmCFB);
  const std::string ev = Encrypted(*k, std::string(reinterpret_cast<const char*>(k->Vector()), 16));
  // Plain char may be signed and xor widens it to int. The casts bring both sides to the same 0 to
  // 255 range before they are compared.
  EXPECT_EQ(static_cast<uint8_t>(cfb->EncodeString(m)[0]), static_cast<uint8_t>(m[0] ^ ev[0]));
  auto ofb = Keyed(cmOFB);
  const std::string o = ofb->EncodeString(m);
  EXPECT_EQ(static_cast<uint8_t>(o[0]), static_cast<uint8_t>(m[0] ^ ev[0]));
  ofb->Done();
  // The key stream does not depend on the data, so encoding a second time from the same start
  // applies the same xor again and removes it.
  EXPECT_EQ(ofb->EncodeString(o), m);  // the same both ways
}

// The DES classes decipher a run of blocks at once (bitsliced from 64 DES
// blocks on): CTS, CBC and ECB decoding must give what deciphering block by
// block gives, for runs around 64 and 256 blocks and over the 4096-byte
// pieces of the chained decoding, in place and into another buffer.
TEST(CipherModes, DESRunsDecodeAsBlockByBlock) {
  const std::vector<std::shared_ptr<TCipher>> ciphers = {TCipher_1DES::Create(),  TCipher_2DES::Create(),
                                                         TCipher_3DES::Create(),  TCipher_2DDES::Create(),
                                                         TCipher_3DDES::Create(), TCipher_3TDES::Create()};
  // The fixed seed makes each run draw the same keys, vectors and data, so a failure can be
  // repeated.
  uint32_t seed = 11;
  const auto random = [&](size_t n) {
    std::string r(n, '\0');
    // Bits 16 to 23 of the state are used because the low bits of such a generator repeat after
    // short periods.
    for (char& ch : r) ch = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 16);
    return r;
  };
  for (const auto& c : ciphers) {
    const size_t B = static_cast<size_t>(c->BufSize());
    // The largest count passes a 4096-byte piece even for the smallest block: 600 blocks of 8
    // bytes are 4800 bytes. 257 such blocks are only 2056.
    for (TCipherMode mode : {cmCTS, cmCBC, cmECB})
      for (size_t blocks : {size_t{1}, size_t{63}, size_t{64}, size_t{65}, size_t{256}, size_t{257}, size_t{600}}) {
        SCOPED_TRACE(c->ClassName() + " mode " + std::to_string(int(mode)) + ", " + std::to_string(blocks) + " blocks");
        c->SetMode(mode);
        // The longest key and the longest block here are both 24 bytes, so 24 random bytes are
        // enough for each class. The temporary strings live until Init returns. The language
        // leaves open which of the two is drawn first, and nothing below depends on it.
        c->Init(random(24).data(), c->KeySize(), random(24).data());
        const std::string plain = random(blocks * B);
        const std::string coded = c->EncodeString(plain);
        // By hand: p = D(c) xor F, F = c (CBC) or F xor c (CTS), nothing in ECB.
        std::string f(reinterpret_cast<const char*>(c->Vector()), B), byHand;
        for (size_t b = 0; b < blocks; ++b) {
          const std::string block = coded.substr(b * B, B);
          std::string p = Decrypted(*c, block);
          if (mode != cmECB) {
            // The old F must be applied before it moves on. After two blocks, F is c2 in CBC but V
            // xor c1 xor c2 in CTS.
            XorBytes(p.data(), f.data(), B, p.data());
            if (mode == cmCBC)
              f = block;
            else
              XorBytes(f.data(), block.data(), B, f.data());
          }
          byHand += p;
        }
        // The reference is checked first. A failure here points to the encoding or the
        // single-block call, a failure further down to the decoding of runs.
        ASSERT_EQ(byHand, plain);
        c->Done();
        std::string out(coded.size(), '\0');
        c->DecodeBuffer(coded.data(), out.data(), static_cast<int32_t>(coded.size()));
        ASSERT_EQ(out, plain) << "into another buffer";
        c->Done();
        // In place, each cipher block is overwritten by its plain text although it is still needed
        // as feedback for the next one, so the decoder has to keep it aside.
        std::string data = coded;
        c->DecodeBuffer(data.data(), data.data(), static_cast<int32_t>(data.size()));
        ASSERT_EQ(data, plain) << "in place";
      }
  }
}

TEST(CipherModes, MACModes) {
  const std::string m = Message(37);
  const std::pair<TCipherMode, TCipherMode> pairs[] = {{cmCTS, cmCTSMAC}, {cmCBC, cmCBCMAC}, {cmCFB, cmCFBMAC}};
  for (auto [chain, mac] : pairs) {
    auto a = Keyed(chain);
    // The coded text is dropped: the MAC is taken from the state that encoding leaves in the
    // object.
    a->EncodeString(m);
    auto b = Keyed(mac);
    std::string untouched(37, 'x');
    // A MAC mode takes the data in but writes nothing out, so the 37 characters of the target must
    // stay as they are.
    b->EncodeBuffer(m.data(), untouched.data(), 37);
    EXPECT_EQ(untouched, std::string(37, 'x'));
    EXPECT_EQ(b->EncodeString(m.substr(0, 3)), "");
    // A new object is needed, because b has meanwhile taken in three more bytes and its MAC would
    // cover those too.
    auto c = Keyed(mac);
    c->EncodeBuffer(m.data(), untouched.data(), 37);
    // The MAC of the chaining mode and of its MAC mode agree.
    EXPECT_EQ(a->CalcMAC(fmtHEX), c->CalcMAC(fmtHEX)) << int(chain);
    // A MAC over the full 16-byte block is 32 hex digits.
    EXPECT_EQ(a->CalcMAC(fmtHEX).size(), 32u);
  }
  auto ofb = Keyed(cmOFB);
  try {
    ofb->CalcMAC(fmtHEX);
    // Reached only if no exception came. A plain EXPECT_THROW would not do here, since the error
    // code and the text are checked as well.
    FAIL();
  } catch (const ECipherException& e) {
    EXPECT_EQ(e.ErrorCode, 4);
    EXPECT_STREQ(e.what(),
                 "Invalid Ciphermode selected to produce a MAC.\r\nPlease use Modes cmCBC, cmCTS, cmCFB, cmCBCMAC, "
                 "cmCFBMAC or cmCTSMAC for CalcMAC.");
  }
  EXPECT_THROW(Keyed(cmECB)->CalcMAC(fmtHEX), ECipherException);
}

TEST(CipherModes, UninitializedAndProtected) {
  auto c = TCipher_Rijndael::Create("");
  uint8_t b[16] = {};
  try {
    c->EncodeBuffer(b, b, 16);
    FAIL();
  } catch (const ECipherException& e) {
    EXPECT_EQ(e.ErrorCode, 3);
    EXPECT_STREQ(e.what(), "TCipher_Rijndael is not initialized call Init() or InitKey() before.");
  }
  auto k = Keyed(cmCTS);
  EXPECT_TRUE(k->Initialized());
  // Encoding a block first moves the feedback away from its start, so the check after Protect sees
  // a value that really was overwritten.
  k->EncodeBuffer(b, b, 16);
  k->Protect();
  EXPECT_FALSE(k->Initialized());
  // Sixteen bytes of FF print as 32 letters F.
  EXPECT_EQ(Hex(k->Vector(), 16), std::string(32, 'F'));
  EXPECT_EQ(Hex(k->Feedback(), 16), std::string(32, 'F'));
  EXPECT_THROW(k->DecodeBuffer(b, b, 16), ECipherException);
  EXPECT_THROW(k->CodeBuffer(b, 16, paEncode), ECipherException);
}

TEST(CipherModes, StreamsAndFilesInPieces) {
  const std::string m = Message(10000);
  const std::string expect = Keyed(cmCTS)->EncodeString(m);
  platform::TMemoryStream s;
  s.WriteBuffer(m.data(), static_cast<int32_t>(m.size()));
  auto c = Keyed(cmCTS);
  // A size of -1 takes in the whole stream, as the comparison with all 10000 coded bytes shows.
  c->EncodeStream(&s, nullptr, -1);  // in place, from position 0
  EXPECT_EQ(std::string(s.Bytes().begin(), s.Bytes().end()), expect);
  const std::string in = testing::TempDir() + "/cfs_cipher_in.bin";
  const std::string out = testing::TempDir() + "/cfs_cipher_out.bin";
  s.SaveToFile(in);
  // A new object starts from the vector, so no Done is needed before decoding.
  auto d = Keyed(cmCTS);
  d->DecodeFile(in, out);
  platform::TMemoryStream back;
  back.LoadFromFile(out);
  EXPECT_EQ(std::string(back.Bytes().begin(), back.Bytes().end()), m);
  // The checks above are EXPECT and not ASSERT, so the test goes on after a mismatch and still
  // removes both files.
  std::remove(in.c_str());
  std::remove(out.c_str());
}

TEST(Ciphers, AsProtection) {
  auto c = Keyed(cmCBC);
  std::string data = Message(50);
  c->CodeBuffer(data.data(), 50, paEncode);
  EXPECT_EQ(data, Keyed(cmCBC)->EncodeString(Message(50)));
  // There is no Done between the two calls. The data comes back only because CodeBuffer starts
  // from the vector by itself each time.
  c->CodeBuffer(data.data(), 50, paDecode);
  EXPECT_EQ(data, Message(50));
}

TEST(Ciphers, SelfTestAndRegistry) {
  for (const TCipherClass* cls : CipherClasses()) EXPECT_TRUE(TCipher::SelfTest(*cls)) << cls->className;
  const char* lines[] = {
      "Blowfish=",          "Square=",           "Twofish=",           "DES Single 8byte=",  "DES Double 8byte=",
      "DES Double 16byte=", "DES Triple 8byte=", "DES Triple 16byte=", "DES Triple 24byte=", "Rijndael="};
  const auto& r = CipherRegistry();
  // ASSERT stops the test before the loop can index past the end. More than ten entries are
  // allowed, but the first ten must keep this order.
  ASSERT_GE(r.size(), 10u);
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(r[i].line, lines[i]);
  // The three numbers are the block size, the key size and the size of the key-dependent data, in
  // bytes. For the DES classes the last one grows by 256 for each key: 256, 512, 768.
  const std::pair<const TCipherClass*, std::array<int32_t, 3>> sizes[] = {
      {&TCipher_Blowfish::ClassRef(), {8, 56, 4168}}, {&TCipher_Twofish::ClassRef(), {16, 32, 4256}},
      {&TCipher_Square::ClassRef(), {16, 16, 288}},   {&TCipher_Rijndael::ClassRef(), {16, 32, 480}},
      {&TCipher_1DES::ClassRef(), {8, 8, 256}},       {&TCipher_2DES::ClassRef(), {8, 16, 512}},
      {&TCipher_3DES::ClassRef(), {8, 24, 768}},      {&TCipher_2DDES::ClassRef(), {16, 16, 512}},
      {&TCipher_3DDES::ClassRef(), {16, 24, 768}},    {&TCipher_3TDES::ClassRef(), {24, 24, 768}}};
  for (auto [cls, s] : sizes) {
    EXPECT_EQ(cls->bufSize, s[0]) << cls->className;
    EXPECT_EQ(cls->keySize, s[1]) << cls->className;
    EXPECT_EQ(cls->userSize, s[2]) << cls->className;
  }
}

}  // namespace
}  // namespace cfs
