// The cipher framework: formats, the cipher state machine, the nine modes
// over every cipher class, and the classes' own key handling.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/DVECrypCipher.h"
#include "engine/foundation/DVECrypFmt.h"
#include "engine/foundation/crypto/Des.h"

namespace dve {
namespace {

std::string Hex(std::string_view bytes) {
  return TFormat_HEX::Instance().Encode(bytes);
}
std::string Unhex(std::string_view text) {
  return TFormat_HEX::Instance().Decode(text);
}

std::string RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

template <class F>
std::string MessageOf(F&& f) {
  try {
    f();
  } catch (const ECrypException& e) {
    return e.what();
  }
  return "no exception";
}

// ---- formats

TEST(CrypFormats, HexEncodeDecodeAndQuirks) {
  const auto& hex = TFormat_HEX::Instance();
  EXPECT_EQ(hex.Encode(std::string("\x00\xAB", 2)), "00AB");
  EXPECT_EQ(hex.Encode(""), "");
  struct Case {
    const char* text;
    std::string bytes;
  } cases[] = {
      {"00ab", std::string("\x00\xAB", 2)},
      {"00AB", std::string("\x00\xAB", 2)},
      {"0X1F", "\x1F"},  // the first mark drops what came before
      {"$1F", "\x1F"},
      {"ABX12$34", "\x12\x34"},  // later marks are ignored
      {"ABC", "\xAB"},           // an odd last digit is dropped
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(hex.Decode(c.text), c.bytes) << c.text;
  for (const char* bad : {"A B", "0x1F", "AB-CD", "G0"})
    EXPECT_EQ(MessageOf([&] { hex.Decode(bad); }), "Input is not an valid HEX format.") << bad;
  EXPECT_TRUE(hex.IsValid("$00 ab-cd\r\n"));
  EXPECT_FALSE(hex.IsValid("00G"));
}

TEST(CrypFormats, Mime64) {
  const auto& mime = TFormat_MIME64::Instance();
  EXPECT_EQ(mime.Encode("abc"), "YWJj");
  EXPECT_EQ(mime.Encode("ab"), "YWI=");
  EXPECT_EQ(mime.Encode("a"), "YQ==");
  EXPECT_EQ(mime.Decode("YWJj"), "abc");
  EXPECT_EQ(mime.Decode("YW\r\nJj"), "abc");  // separators are skipped
  EXPECT_EQ(mime.Decode("YWI=YWJj"), "ab");   // the first "=" ends the input
  EXPECT_EQ(mime.Decode("YWJjY"), "abc");     // a lone last character is dropped
  EXPECT_EQ(mime.Decode("!YW*Jj"), "abc");    // characters outside the table too
  const std::string all = RandomBytes(300, 7);
  EXPECT_EQ(mime.Decode(mime.Encode(all)), all);
  EXPECT_TRUE(mime.IsValid("YWJj\r\n=="));
  EXPECT_FALSE(mime.IsValid("YW!j"));
  EXPECT_EQ(ShortClassName(mime.ClassName()), "MIME64");
  EXPECT_EQ(CrypFormatOrCopy(nullptr).Encode("xyz"), "xyz");
}

// ---- the cipher classes

using CipherFactory = std::function<std::unique_ptr<TCrypCipher>()>;

struct NamedCipher {
  const char* name;
  CipherFactory make;
};

const std::vector<NamedCipher>& AllCiphers() {
  static const std::vector<NamedCipher> all = {
      {"Blowfish", [] { return std::make_unique<TCipher_Blowfish>(); }},
      {"Twofish", [] { return std::make_unique<TCipher_Twofish>(); }},
      {"Rijndael", [] { return std::make_unique<TCipher_Rijndael>(); }},
      {"Square", [] { return std::make_unique<TCipher_Square>(); }},
      {"1DES", [] { return std::make_unique<TCipher_1DES>(); }},
      {"2DES", [] { return std::make_unique<TCipher_2DES>(); }},
      {"3DES", [] { return std::make_unique<TCipher_3DES>(); }},
      {"2DDES", [] { return std::make_unique<TCipher_2DDES>(); }},
      {"3DDES", [] { return std::make_unique<TCipher_3DDES>(); }},
      {"3TDES", [] { return std::make_unique<TCipher_3TDES>(); }},
  };
  return all;
}

const TCipherMode kAllModes[] = {cmCTSx, cmCBCx, cmCFB8, cmCFBx, cmOFB8, cmOFBx, cmCFS8, cmCFSx, cmECBx};

std::string Crypt(TCrypCipher& c, bool encode, const std::string& in) {
  std::string out(in.size(), '\0');
  if (encode)
    c.Encode(in.data(), out.data(), static_cast<int32_t>(in.size()));
  else
    c.Decode(in.data(), out.data(), static_cast<int32_t>(in.size()));
  return out;
}

// Encodes or decodes `in` in pieces of the given sizes (the last piece
// takes the rest), in place.
std::string CryptInPieces(TCrypCipher& c, bool encode, std::string data, const std::vector<size_t>& pieces) {
  size_t at = 0;
  for (size_t i = 0; at < data.size(); ++i) {
    const size_t n = i < pieces.size() ? std::min(pieces[i], data.size() - at) : data.size() - at;
    if (encode)
      c.Encode(data.data() + at, data.data() + at, static_cast<int32_t>(n));
    else
      c.Decode(data.data() + at, data.data() + at, static_cast<int32_t>(n));
    at += n;
  }
  return data;
}

TEST(CipherClasses, ContextsAsDeclared) {
  struct Expect {
    int keySize, blockSize, userSize;
  } expected[] = {{56, 8, 4168}, {32, 16, 4256}, {32, 16, 480}, {16, 16, 288}, {8, 8, 256},
                  {16, 8, 512},  {24, 8, 768},   {16, 16, 512}, {24, 16, 768}, {24, 24, 768}};
  size_t i = 0;
  for (const auto& nc : AllCiphers()) {
    const auto ctx = nc.make()->Context();
    EXPECT_EQ(ctx.KeySize, expected[i].keySize) << nc.name;
    EXPECT_EQ(ctx.BlockSize, expected[i].blockSize) << nc.name;
    EXPECT_EQ(ctx.BufferSize, expected[i].blockSize) << nc.name;
    EXPECT_EQ(ctx.UserSize, expected[i].userSize) << nc.name;
    EXPECT_FALSE(ctx.UserSave) << nc.name;
    ++i;
  }
}

// Every mode but ECB decodes what it encodes, for lengths up to three
// blocks plus tails, in one call and in several.
TEST(CipherModes, RoundTripEveryCipherAndMode) {
  const std::string key = RandomBytes(56, 1);
  for (const auto& nc : AllCiphers()) {
    auto enc = nc.make(), dec = nc.make();
    const size_t B = static_cast<size_t>(enc->Context().BlockSize);
    for (TCipherMode mode : kAllModes) {
      if (mode == cmECBx) continue;
      for (size_t len : {size_t{0}, size_t{1}, B - 1, B, B + 1, 2 * B, 2 * B + 3, 3 * B, 3 * B + B - 1}) {
        SCOPED_TRACE(std::string(nc.name) + " mode " + std::to_string(mode) + " length " + std::to_string(len));
        const std::string plain = RandomBytes(len, static_cast<uint32_t>(len + 100 * mode));
        enc->SetMode(mode);
        dec->SetMode(mode);
        enc->Init(key, {}, 0xFF);
        dec->Init(key, {}, 0xFF);
        const std::string cipher = Crypt(*enc, true, plain);
        EXPECT_EQ(Crypt(*dec, false, cipher), plain);
        if (len >= B) {
          EXPECT_NE(cipher, plain);
        }

        // Several calls: whole blocks first where a tail would pad.
        const bool padsTail = mode == cmCBCx || mode == cmCTSx;
        const std::vector<size_t> pieces =
            padsTail ? std::vector<size_t>{B, 2 * B} : std::vector<size_t>{1, B - 1, 3, B + 2};
        enc->Init(key, {}, 0xFF);
        EXPECT_EQ(CryptInPieces(*enc, true, plain, pieces), cipher);
        dec->Init(key, {}, 0xFF);
        const std::vector<size_t> other = padsTail ? std::vector<size_t>{2 * B} : std::vector<size_t>{B + 1, 2};
        EXPECT_EQ(CryptInPieces(*dec, false, cipher, other), plain);
      }
    }
  }
}

TEST(CipherModes, EcbRefusesTails) {
  const std::string key = "0123456789abcdef";
  for (const auto& nc : AllCiphers()) {
    auto c = nc.make();
    const int B = c->Context().BlockSize;
    c->SetMode(cmECBx);
    c->Init(key, {}, 0xFF);
    const std::string plain = RandomBytes(static_cast<size_t>(3 * B), 3);
    const std::string cipher = Crypt(*c, true, plain);
    c->Init(key, {}, 0xFF);
    EXPECT_EQ(Crypt(*c, false, cipher), plain) << nc.name;

    c->Init(key, {}, 0xFF);
    std::string data = plain.substr(0, static_cast<size_t>(B)) + "tail";
    const std::string original = data;
    EXPECT_EQ(MessageOf([&] { c->Encode(data.data(), data.data(), B + 4); }),
              "Message length for 8 must be a multiple of " + std::to_string(B) + " bytes")
        << nc.name;
    EXPECT_EQ(c->State(), csPadded);
    // The whole block before the tail was encoded; the tail was not.
    EXPECT_EQ(data.substr(0, static_cast<size_t>(B)), cipher.substr(0, static_cast<size_t>(B))) << nc.name;
    EXPECT_EQ(data.substr(static_cast<size_t>(B)), original.substr(static_cast<size_t>(B))) << nc.name;
  }
}

TEST(CipherStates, PaddingAndInvalidStates) {
  TCipher_Blowfish c;
  std::string buf(32, 'x');
  EXPECT_EQ(MessageOf([&] { c.Encode(buf.data(), buf.data(), 8); }), "Cipher is not in valid state for this action");
  c.Done();  // nothing to finish without a key
  EXPECT_EQ(MessageOf([&] { c.Encode(buf.data(), buf.data(), 8); }), "Cipher is not in valid state for this action");

  c.SetMode(cmCBCx);
  c.Init("key", {}, 0xFF);
  EXPECT_EQ(c.State(), csInitialized);
  c.Encode(buf.data(), buf.data(), 19);  // two blocks and a 3-byte tail
  EXPECT_EQ(c.State(), csPadded);
  EXPECT_EQ(MessageOf([&] { c.Encode(buf.data(), buf.data(), 8); }),
            "Cipher has already been padded, cannot process message");
  EXPECT_EQ(MessageOf([&] { c.Decode(buf.data(), buf.data(), 8); }),
            "Cipher has already been padded, cannot process message");
  c.Done();
  EXPECT_EQ(c.State(), csDone);
  c.Encode(buf.data(), buf.data(), 8);
  EXPECT_EQ(c.State(), csEncode);
  EXPECT_EQ(MessageOf([&] { c.Decode(buf.data(), buf.data(), 8); }), "Cipher is not in valid state for this action");
  c.Protect();
  EXPECT_EQ(c.State(), csNew);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.InitVector()), 8), std::string(8, '\0'));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.Feedback()), 8), std::string(8, '\0'));
}

TEST(CrypUtil, WipingLeavesZerosAndEmptyStrings) {
  std::string buffer(100, 'x');
  WipeBuffer(buffer.data(), 100);
  EXPECT_EQ(buffer, std::string(100, '\0'));
  std::string s = "a password";
  WipeString(s);
  EXPECT_TRUE(s.empty());
  crypto::SecretBytes secret(std::string_view("secret"));
  crypto::SecretBytes copy = secret;
  WipeString(secret);
  EXPECT_TRUE(secret.empty());
  EXPECT_EQ(copy.view(), "secret");  // copies are separate storage
  XorBytes("ab", "\x03\x03", 2, buffer.data());
  EXPECT_EQ(buffer.substr(0, 2), "ba");
  EXPECT_EQ(ByteSwap32(0x11223344), 0x44332211u);
  EXPECT_EQ(ShortClassName("TFormat_HEX"), "HEX");
  EXPECT_EQ(ShortClassName(nullptr), "");
}

TEST(CipherStates, DoneRestartsFromTheVectorAndModeChangeEndsTheMessage) {
  for (TCipherMode mode : {cmCBCx, cmCFBx, cmOFB8, cmCFSx}) {
    TCipher_Rijndael c;
    c.SetMode(mode);
    c.Init("some key", {}, 0xFF);
    const std::string plain = RandomBytes(40, 5);
    const std::string first = Crypt(c, true, plain);
    c.Done();
    EXPECT_EQ(Crypt(c, true, plain), first) << mode;
    // A mode change in the middle of a message ends it first.
    c.SetMode(cmECBx);
    c.SetMode(mode);
    EXPECT_EQ(c.State(), csDone);
    EXPECT_EQ(Crypt(c, true, plain), first) << mode;
  }
}

TEST(CipherStates, InitStartsAFreshMessage) {
  // Re-initialising in the middle of a full-block feedback block starts at
  // the block's beginning again, as a new object would.
  TCipher_Rijndael used, fresh;
  for (auto* c : {&used, &fresh}) c->SetMode(cmCFBx);
  used.Init("k", {}, 0xFF);
  Crypt(used, true, "abc");
  used.Init("k", {}, 0xFF);
  fresh.Init("k", {}, 0xFF);
  const std::string plain = RandomBytes(20, 6);
  EXPECT_EQ(Crypt(used, true, plain), Crypt(fresh, true, plain));
}

TEST(CipherInit, VectorIsTheEncryptedFillerOrTheGivenBytes) {
  for (const auto& nc : AllCiphers()) {
    auto c = nc.make(), ecb = nc.make();
    const size_t B = static_cast<size_t>(c->Context().BlockSize);
    c->Init("a key", {}, 0xFF);
    ecb->SetMode(cmECBx);
    ecb->Init("a key", {}, 0xFF);
    const std::string filled(B, '\xFF');
    const std::string expected = Crypt(*ecb, true, filled);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(c->InitVector()), B), expected) << nc.name;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(c->Feedback()), B), expected) << nc.name;

    c->Init("a key", "\x01\x02\x03", 0xFF);  // short vector: the rest keeps the filler
    std::string given = filled;
    given.replace(0, 3, "\x01\x02\x03");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(c->InitVector()), B), given) << nc.name;
    c->Init("a key", std::string(2 * B, 'v'), 0xFF);  // at most one buffer is taken
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(c->InitVector()), B), std::string(B, 'v')) << nc.name;
  }
}

// The full-block modes and whole-block CBC equal the standard modes; the
// vectors are those of NIST SP 800-38A for AES-128.
TEST(CipherModes, StandardModeKnownAnswers) {
  const std::string key = Unhex("2b7e151628aed2a6abf7158809cf4f3c");
  const std::string iv = Unhex("000102030405060708090a0b0c0d0e0f");
  const std::string plain = Unhex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
  struct Case {
    TCipherMode mode;
    const char* cipher;
    const char* source;
  } cases[] = {
      {cmCBCx, "7649ABAC8119B246CEE98E9B12E9197D5086CB9B507219EE95DB113A917678B2", "SP 800-38A F.2.1 CBC-AES128"},
      {cmCFBx, "3B3FD92EB72DAD20333449F8E83CFB4AC8A64537A0B3A93FCDE3CDAD9F1CE58B", "SP 800-38A F.3.13 CFB128-AES128"},
      {cmOFBx, "3B3FD92EB72DAD20333449F8E83CFB4A7789508D16918F03F53C52DAC54ED825", "SP 800-38A F.4.1 OFB-AES128"},
  };
  for (const auto& c : cases) {
    TCipher_Rijndael cipher;
    cipher.SetMode(c.mode);
    cipher.Init(key, iv, 0xFF);
    EXPECT_EQ(Hex(Crypt(cipher, true, plain)), c.cipher) << c.source;
  }
  TCipher_Rijndael cfb8;
  cfb8.SetMode(cmCFB8);
  cfb8.Init(key, iv, 0xFF);
  EXPECT_EQ(Hex(Crypt(cfb8, true, plain.substr(0, 18))), "3B79424C9C0DD436BACE9E0ED4586A4F32B9")
      << "SP 800-38A F.3.7 CFB8-AES128";
}

TEST(CipherModes, CfbxAcrossCallsEqualsOneCall) {
  TCipher_Blowfish a, b;
  a.SetMode(cmCFBx);
  b.SetMode(cmCFBx);
  a.Init("k", {}, 0xFF);
  b.Init("k", {}, 0xFF);
  const std::string plain = "0123456789";
  EXPECT_EQ(CryptInPieces(b, true, plain, {3, 7}), Crypt(a, true, plain));
}

// The library's own modes, written out by their definitions over the
// cipher's single-block routine (taken from ECB of the same key).
TEST(CipherModes, OwnModesFollowTheirDefinitions) {
  const std::string key = "own modes key";
  TCipher_Twofish ecb;
  ecb.SetMode(cmECBx);
  auto E = [&](const std::string& block) {
    ecb.Init(key, {}, 0xFF);
    return Crypt(ecb, true, block);
  };
  auto Xor = [](std::string a, const std::string& b) {
    for (size_t i = 0; i < a.size(); ++i) a[i] ^= b[i];
    return a;
  };
  const size_t B = 16;
  const std::string iv = E(std::string(B, '\xFF'));
  const std::string plain = RandomBytes(2 * B + 5, 9);

  // CTS: C = E(P xor F), F = F xor C; the tail by the CFS8 rule.
  std::string expected, F = iv;
  for (size_t at = 0; at + B <= 2 * B; at += B) {
    const std::string c = E(Xor(plain.substr(at, B), F));
    F = Xor(F, c);
    expected += c;
  }
  std::string cfs8Feedback = F;
  for (size_t at = 2 * B; at < plain.size(); ++at) {
    const std::string x = E(cfs8Feedback);
    const char c = static_cast<char>(plain[at] ^ x[0]);
    const char last = static_cast<char>(cfs8Feedback[B - 1] ^ c);
    cfs8Feedback = cfs8Feedback.substr(1) + last;
    expected += c;
  }
  TCipher_Twofish cts;
  cts.SetMode(cmCTSx);
  cts.Init(key, {}, 0xFF);
  EXPECT_EQ(Hex(Crypt(cts, true, plain)), Hex(expected));
  EXPECT_EQ(cts.State(), csPadded);

  // CFSx: X = E(F), C = P xor X, F = F xor C, continuing over a partial block.
  expected.clear();
  F = iv;
  for (size_t at = 0; at < plain.size(); at += B) {
    const std::string x = E(F);
    const std::string p = plain.substr(at, B);
    const std::string c = Xor(p, x.substr(0, p.size()));
    for (size_t i = 0; i < c.size(); ++i) F[i] ^= c[i];
    expected += c;
  }
  TCipher_Twofish cfsx;
  cfsx.SetMode(cmCFSx);
  cfsx.Init(key, {}, 0xFF);
  EXPECT_EQ(Hex(CryptInPieces(cfsx, true, plain, {5, 20})), Hex(expected));
}

TEST(CipherMac, IsTheEncryptedFeedbackAfterTheData) {
  TCipher_Rijndael c, ecb;
  c.SetMode(cmCBCx);
  c.Init("mac key", {}, 0xFF);
  const std::string cipher = Crypt(c, true, std::string(32, 'm'));
  ecb.SetMode(cmECBx);
  ecb.Init("mac key", {}, 0xFF);
  EXPECT_EQ(c.CalcMAC(), Crypt(ecb, true, cipher.substr(16)));  // F is the last ciphertext block
  EXPECT_EQ(c.CalcMAC(&TFormat_HEX::Instance()).size(), 32u);
  ecb.Init("mac key", {}, 0xFF);
  EXPECT_EQ(MessageOf([&] { ecb.CalcMAC(); }), "Invalid Cipher mode to compute MAC");
}

TEST(CipherBinaryAndStreams, EncodeBinaryAndStreamsMatchEncode) {
  const std::string plain = RandomBytes(20000, 11);
  TCipher_Square a, b;
  a.SetMode(cmCFB8);
  b.SetMode(cmCFB8);
  a.Init("stream key", {}, 0xFF);
  const std::string direct = Crypt(a, true, plain);
  a.Init("stream key", {}, 0xFF);
  const std::string hex = a.EncodeBinary(plain, &TFormat_HEX::Instance());
  EXPECT_EQ(hex, Hex(direct));
  b.Init("stream key", {}, 0xFF);
  EXPECT_EQ(b.DecodeBinary(hex, &TFormat_HEX::Instance()), plain);

  struct Progress : ICrypProgress {
    std::vector<int64_t> positions;
    void ReportProgress(int64_t min, int64_t max, int64_t pos) override {
      EXPECT_EQ(min, 100);
      EXPECT_EQ(max, 20000);
      positions.push_back(pos);
    }
  } progress;
  platform::TMemoryStream source, dest;
  source.WriteBuffer(plain.data(), static_cast<int32_t>(plain.size()));
  source.SetPosition(100);
  a.Init("stream key", {}, 0xFF);
  a.EncodeStream(source, dest, -1, &progress);
  a.Init("stream key", {}, 0xFF);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(dest.Memory()), static_cast<size_t>(dest.Size())),
            Crypt(a, true, plain.substr(100)));
  // 8192-byte pieces from position 100, then the final report.
  EXPECT_EQ(progress.positions, (std::vector<int64_t>{100, 8292, 16484, 20000}));
}

TEST(CipherKeys, KeyHandlingOfTheClasses) {
  auto encodeEcb = [](TCrypCipher& c, std::string_view key, const std::string& block) {
    c.SetMode(cmECBx);
    c.Init(key, {}, 0xFF);
    return Crypt(c, true, block);
  };
  const std::string block16 = RandomBytes(16, 21), block8 = block16.substr(0, 8);
  const std::string key20 = RandomBytes(20, 22);

  TCipher_Rijndael r20, r24, r16, r0;
  EXPECT_EQ(encodeEcb(r20, key20, block16), encodeEcb(r24, key20 + std::string(4, '\0'), block16));
  EXPECT_EQ(r20.Rounds(), 12);
  encodeEcb(r16, key20.substr(0, 16), block16);
  EXPECT_EQ(r16.Rounds(), 10);
  encodeEcb(r0, std::string(40, 'k'), block16);
  EXPECT_EQ(r0.Rounds(), 14);  // bytes beyond 32 are ignored

  TCipher_1DES d5, d8;
  EXPECT_EQ(encodeEcb(d5, "abcde", block8), encodeEcb(d8, std::string("abcde\0\0\0", 8), block8));
  TCipher_Twofish t10, t16;
  EXPECT_EQ(encodeEcb(t10, "0123456789", block16), encodeEcb(t16, std::string("0123456789\0\0\0\0\0\0", 16), block16));
  TCipher_Square s20, s16;
  EXPECT_EQ(encodeEcb(s20, key20, block16), encodeEcb(s16, key20.substr(0, 16), block16));
  TCipher_Blowfish b60, b56;
  EXPECT_EQ(encodeEcb(b60, std::string(60, 'q') + "zzzz", block8), encodeEcb(b56, std::string(56, 'q'), block8));
}

// The DES variants against compositions of the DES primitive.
TEST(CipherKeys, DesVariantsAreCompositionsOfDes) {
  const std::string k1 = "\x13\x34\x57\x79\x9B\xBC\xDF\xF1", k2 = "k2k2k2k2", k3 = "K3k3K3k3";
  auto des = [](const std::string& key, bool decrypt, std::string block) {
    crypto::DesKey schedule;
    crypto::DesSetupKey(schedule, reinterpret_cast<const uint8_t*>(key.data()), decrypt);
    for (size_t at = 0; at < block.size(); at += 8) {
      auto* p = reinterpret_cast<uint8_t*>(block.data() + at);
      crypto::DesCryptBlock(schedule, p, p);
    }
    return block;
  };
  auto swap = [](std::string b) {
    for (size_t at = 4; at + 8 <= b.size(); at += 8) {
      const std::string t = b.substr(at, 4);
      b.replace(at, 4, b.substr(at + 4, 4));
      b.replace(at + 4, 4, t);
    }
    return b;
  };
  auto ecb = [](TCrypCipher& c, const std::string& key, const std::string& block, bool encode) {
    c.SetMode(cmECBx);
    c.Init(key, {}, 0xFF);
    return Crypt(c, encode, block);
  };
  const std::string b8 = RandomBytes(8, 31), b16 = RandomBytes(16, 32), b24 = RandomBytes(24, 33);

  TCipher_1DES one;
  EXPECT_EQ(Hex(ecb(one, Unhex("133457799BBCDFF1"), Unhex("0123456789ABCDEF"), true)), "85E813540F0AB405");
  TCipher_2DES two, twoSame;
  EXPECT_EQ(ecb(twoSame, k1 + k1, b8, true), ecb(one, k1, b8, true)) << "2DES with K1 = K2 is DES";
  EXPECT_EQ(ecb(two, k1 + k2, b8, true), des(k1, false, des(k2, true, des(k1, false, b8))));
  TCipher_3DES three;
  EXPECT_EQ(ecb(three, k1 + k2 + k3, b8, true), des(k3, false, des(k2, true, des(k1, false, b8))));

  TCipher_2DDES twoWide;
  const std::string e2 = des(k1, false, swap(des(k2, true, swap(des(k1, false, b16)))));
  EXPECT_EQ(ecb(twoWide, k1 + k2, b16, true), e2);
  EXPECT_EQ(ecb(twoWide, k1 + k2, e2, false), b16);
  TCipher_3DDES threeWide;
  const std::string e3 = des(k3, false, swap(des(k2, true, swap(des(k1, false, b16)))));
  EXPECT_EQ(ecb(threeWide, k1 + k2 + k3, b16, true), e3);
  EXPECT_EQ(ecb(threeWide, k1 + k2 + k3, e3, false), b16);
  TCipher_3TDES threeTriple;
  const std::string e24 = des(k3, false, swap(des(k2, true, swap(des(k1, false, b24)))));
  EXPECT_EQ(ecb(threeTriple, k1 + k2 + k3, b24, true), e24);
  EXPECT_EQ(ecb(threeTriple, k1 + k2 + k3, e24, false), b24);

  // The exchange mixes the halves: equal halves do not stay equal.
  const std::string halves = b8 + b8;
  const std::string mixed = ecb(twoWide, k1 + k2, halves, true);
  EXPECT_NE(mixed.substr(0, 8), mixed.substr(8));
}

}  // namespace
}  // namespace dve
