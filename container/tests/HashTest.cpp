// MD4, RIPEMD-128 and RIPEMD-256 as the container's hash objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "container/CFSHash.h"
#include "container/CFSUtil.h"
#include "engine/foundation/crypto/RipeMD.h"
#include "platform/rtl/ByteOrder.h"

namespace cfs {
namespace {

// The letters repeat after 'z', so any length can be made, and n = 0 gives the empty message.
// Alphabet(28) ends in "ab", for example.
std::string Alphabet(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + i % 26));
  return s;
}

// Works on its own copy of the text. The cast to unsigned char is needed because std::tolower is
// undefined for negative values other than EOF, which a signed char can hold.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

TEST(Hash, KnownAnswers) {
  struct Case {
    const THashClass& cls;
    std::string message;
    const char* digest;
    const char* source;
  };
  const THashClass& md4 = THash_MD4::ClassRef();
  const THashClass& r128 = THash_RipeMD128::ClassRef();
  const THashClass& r256 = THash_RipeMD256::ClassRef();
  // Padding takes at least 9 bytes, 0x80 and an 8-byte length, and the Alphabet sizes sit on that
  // edge. 55 + 9 = 64 just fills one block, while 56 needs a second. In the same way 119 + 9 = 128
  // fills two blocks and 120 needs a third.
  const Case cases[] = {
      {md4, "", "31d6cfe0d16ae931b73c59d7e0c089c0", "RFC 1320 A.5"},
      {md4, "a", "bde52cb31de33e46245e05fbdbd6fb24", "RFC 1320 A.5"},
      {md4, "abc", "a448017aaf21d8525fc10ae87aa6729d", "RFC 1320 A.5"},
      {md4, "message digest", "d9130a8164549fe818874806e1c7014b", "RFC 1320 A.5"},
      {md4, "abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9", "RFC 1320 A.5"},
      {md4, Alphabet(55), "dd3d4546abbd95d12059090017f36605", "OpenSSL MD4"},
      {md4, Alphabet(56), "e72e93b48028e33f5cf0fa49017436c5", "OpenSSL MD4"},
      {md4, Alphabet(64), "0e15e9469255749a626ab50d260ca5de", "OpenSSL MD4"},
      {md4, Alphabet(119), "1ac68952bb71cb863e7fab2ba18e0298", "OpenSSL MD4"},
      {md4, Alphabet(120), "e787de409d1ad1c3094d67f980811c53", "OpenSSL MD4"},
      {r128, "", "cdf26213a150dc3ecb610f18f6b38b46", "RIPEMD-128 test vectors"},
      {r128, "a", "86be7afa339d0fc7cfc785e72f578d33", "RIPEMD-128 test vectors"},
      {r128, "abc", "c14a12199c66e4ba84636b0f69144c77", "RIPEMD-128 test vectors"},
      {r128, "message digest", "9e327b3d6e523062afc1132d7df9d1b8", "RIPEMD-128 test vectors"},
      {r256, "", "02ba4c4e5f8ecd1877fc52d64d30e37a2d9774fb1e5d026380ae0168e3c5522d", "RIPEMD-256 test vectors"},
      {r256, "a", "f9333e45d857f5d90a91bab70a1eba0cfb1be4b0783c9acfcd883a9134692925", "RIPEMD-256 test vectors"},
      {r256, "abc", "afbd6e228b9d8cbbcef5ca2d03e6dba10ac0bc7dcbe4680e1e42d2e975459b65", "RIPEMD-256 test vectors"},
      {r256, "message digest", "87e971759a1ce47a514d5c914c392c9018c7c46bc14465554afcdf54a5070c0e",
       "RIPEMD-256 test vectors"},
  };
  // fmtHEX gives upper-case digits and the table holds lower-case ones, so the result is folded
  // before the comparison.
  for (const Case& c : cases)
    EXPECT_EQ(Lower(THash::CalcAnsiString(c.cls, c.message, nullptr, fmtHEX)), c.digest)
        << c.cls.className << " of " << c.message.size() << " bytes (" << c.source << ")";
  // As the text formats give them.
  EXPECT_EQ(THash::CalcAnsiString(md4, "abc", nullptr, fmtHEX), "A448017AAF21D8525FC10AE87AA6729D");
  // fmtCOPY returns the raw digest bytes, 16 for MD4, where fmtHEX needs 32 characters.
  EXPECT_EQ(THash::CalcAnsiString(md4, "abc", nullptr, fmtCOPY).size(), 16u);
}

// Counts the blocks the compression sees.
class CountingMD4 : public THash_MD4 {
 public:
  int blocks = 0;

 protected:
  // Must pass the block on to the base class: counting alone would leave the hash state unchanged.
  void ProcessBlock(const uint8_t* block) override {
    ++blocks;
    THash_MD4::ProcessBlock(block);
  }
};

TEST(Hash, FinalBlocksAndPieces) {
  // The second number is how many blocks Done itself compresses. 63 bytes need 63 + 1 + 8 = 72, so
  // two blocks. For 64 bytes the full block must already have gone through in Calc, which leaves
  // one block of pure padding for Done.
  for (auto [size, finals] : {std::pair{55, 1}, {56, 2}, {63, 2}, {64, 1}, {0, 1}}) {
    CountingMD4 h;
    h.Init();
    const std::string m = Alphabet(static_cast<size_t>(size));
    h.Calc(m.data(), size);
    // Taken between Calc and Done, so that the difference below holds only the padding blocks.
    const int whole = h.blocks;
    h.Done();
    EXPECT_EQ(h.blocks - whole, finals) << size;
  }
  // Feeding in pieces equals one call, for every cut of a 200-byte message.
  const std::string m = Alphabet(200);
  for (const THashClass* cls : {&THash_MD4::ClassRef(), &THash_RipeMD128::ClassRef(), &THash_RipeMD256::ClassRef()}) {
    const std::string whole = THash::CalcAnsiString(*cls, m, nullptr, fmtCOPY);
    // The cuts run 0, 7, 14 up to 196. At 0 the first piece is empty, and from 140 on cut2 is
    // capped at 200 and the last piece is empty, so Calc is also tried with a length of zero.
    for (size_t cut = 0; cut <= m.size(); cut += 7) {
      // Three pieces: up to cut, 61 bytes (across a block edge), the rest.
      const size_t cut2 = std::min(cut + 61, m.size());
      auto h = cls->create(nullptr);
      h->Init();
      h->Calc(m.data(), static_cast<int32_t>(cut));
      h->Calc(m.data() + cut, static_cast<int32_t>(cut2 - cut));
      h->Calc(m.data() + cut2, static_cast<int32_t>(m.size() - cut2));
      h->Done();
      // The digest is binary and may hold zero bytes, so the string is built with an explicit
      // length and compared with the fmtCOPY result.
      ASSERT_EQ(std::string(reinterpret_cast<const char*>(h->DigestKey()), cls->digestKeySize), whole)
          << cls->className << " cut " << cut;
    }
  }
}

TEST(Hash, CalcAfterDoneContinuesFromTheDigest) {
  THash_RipeMD128 h;
  h.Init();
  h.Calc("abc", 3);
  h.Done();
  uint32_t state[4];
  // Turns the 16 digest bytes back into the four chaining words, the form in which the compression
  // function takes its starting state.
  for (int i = 0; i < 4; ++i) state[i] = platform::GetU32(h.DigestKey() + 4 * i);
  h.Calc("d", 1);
  h.Done();
  // The old count stays (3, now 4): 'd' lands at position 3 of an empty
  // block, and the length field says 32 bits.
  uint8_t block[64] = {};
  // The block is built by hand as the second Done should see it: three zero bytes where "abc"
  // stood, the new byte, the 0x80 marker, then the bit count from offset 56. Four bytes make 4 * 8
  // = 32 bits.
  block[3] = 'd';
  block[4] = 0x80;
  block[56] = 32;
  // Updates state in place, so afterwards it holds the expected digest words.
  crypto::RipeMD128Compress(state, block);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(platform::GetU32(h.DigestKey() + 4 * i), state[i]);
}

TEST(Hash, StreamsFilesAndSelfTest) {
  const THashClass& r256 = THash_RipeMD256::ClassRef();
  const std::string data = Alphabet(10000);
  platform::TMemoryStream s;
  s.WriteBuffer(data.data(), static_cast<int32_t>(data.size()));
  // At its end, -1 still hashes the whole stream.
  EXPECT_EQ(THash::CalcStream(r256, s, -1, nullptr, fmtHEX), THash::CalcAnsiString(r256, data, nullptr, fmtHEX));
  // A positive count starts at the current position instead of the beginning: this hashes bytes
  // 100 to 149.
  s.SetPosition(100);
  EXPECT_EQ(THash::CalcStream(r256, s, 50, nullptr, fmtHEX),
            THash::CalcAnsiString(r256, data.substr(100, 50), nullptr, fmtHEX));
  const std::string file = testing::TempDir() + "/cfs_hash_test.bin";
  s.SaveToFile(file);
  EXPECT_EQ(THash::CalcFile(r256, file, nullptr, fmtHEX), THash::CalcAnsiString(r256, data, nullptr, fmtHEX));
  std::remove(file.c_str());
  for (const THashClass* cls : {&THash_MD4::ClassRef(), &THash_RipeMD128::ClassRef(), &THash_RipeMD256::ClassRef()})
    EXPECT_TRUE(THash::SelfTest(*cls)) << cls->className;
  // Compares addresses, because a hash class is identified by its one class object.
  EXPECT_EQ(&StandardHashClass(), &r256);
}

TEST(Hash, DestroyLeavesNoDigest) {
  // The test owns the memory, so its bytes can still be examined after the destructor has run.
  // Placement new needs the alignment given here.
  alignas(THash_RipeMD256) unsigned char storage[sizeof(THash_RipeMD256)];
  auto* h = new (storage) THash_RipeMD256();
  h->Init();
  h->Calc("secret", 6);
  h->Done();
  uint8_t digest[32];
  std::memcpy(digest, h->DigestKey(), 32);
  h->~THash_RipeMD256();
  // Slides an 8-byte window over every offset of the old object and looks for the first 8 digest
  // bytes. The bound i + 8 keeps the last window inside the storage.
  for (size_t i = 0; i + 8 <= sizeof(storage); ++i) ASSERT_NE(std::memcmp(storage + i, digest, 8), 0) << i;
}

TEST(Hash, AsProtection) {
  const THashClass& r128 = THash_RipeMD128::ClassRef();
  std::string data = Alphabet(100);
  // paCalc hashes the data and leaves it.
  auto h = std::make_shared<THash_RipeMD128>();
  h->CodeBuffer(data.data(), 100, paCalc);
  EXPECT_EQ(data, Alphabet(100));
  EXPECT_EQ(h->DigestStr(fmtHEX), THash::CalcAnsiString(r128, data, nullptr, fmtHEX));
  // paEncode and paDecode: a key stream of digests, the same both ways.
  std::string coded = data;
  h->CodeBuffer(coded.data(), 100, paEncode);
  EXPECT_NE(coded, data);
  h->CodeBuffer(coded.data(), 100, paDecode);
  EXPECT_EQ(coded, data);
  // paScramble: each 16-byte piece becomes the digest of itself.
  std::string piece = data.substr(0, 16);
  // The piece is exactly as long as a RIPEMD-128 digest, so the result fits in place.
  h->CodeBuffer(piece.data(), 16, paScramble);
  EXPECT_EQ(piece, THash::CalcAnsiString(r128, data.substr(0, 16), nullptr, fmtCOPY));
  // An action outside Actions leaves the data.
  h->SetActions(ActionBit(paCalc));
  // coded equals data again after the decoding above, so an encoding that still ran would show up
  // as a difference.
  h->CodeBuffer(coded.data(), 100, paEncode);
  EXPECT_EQ(coded, data);
}

TEST(Hash, Registry) {
  const auto& r = HashRegistry();
  ASSERT_GE(r.size(), 3u);
  EXPECT_EQ(r[0].line, "Message Digest 4=Hash");
  EXPECT_EQ(r[1].line, "Ripe Message Digest 256=Hash");
  EXPECT_EQ(r[2].line, "Ripe Message Digest 128=Hash");
  // A blank name falls back to "MD4", and registering a class again replaces its entry in place:
  // index 0 changes.
  RegisterHashClass(THash_MD4::ClassRef(), "  ", "Hash");
  EXPECT_EQ(HashRegistry()[0].line, "MD4=Hash");
  // The registry outlives this test, so the first name is put back for whatever reads it next.
  RegisterHashClass(THash_MD4::ClassRef(), "Message Digest 4", "Hash");
  // The identity is the complement of a CRC16 over the 15 characters of the class name, started at
  // 0x1234. The cast is needed because ~ works on a promoted int and would set the upper bits.
  EXPECT_EQ(THash_RipeMD128().Identity(), static_cast<uint16_t>(~CRC16Update(0x1234, "THash_RipeMD128", 15)));
}

}  // namespace
}  // namespace cfs
