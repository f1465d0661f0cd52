// The DES family's many-block decryption against the block-by-block path it
// replaces, in every mode, over lengths around the bitsliced word widths and
// the chained decryption's pieces, on both word widths, in place and not.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/DVECrypCipher.h"
#include "engine/foundation/crypto/DesBitslice.h"

namespace dve {
namespace {

// The class as it decoded before: its DecodeBlocks is the framework's
// block-by-block default, so each block goes through DecodeBlock alone.
template <class Cipher>
class BlockByBlock : public Cipher {
 protected:
  void DecodeBlocks(const uint8_t* source, uint8_t* dest, size_t count) override {
    TCrypCipher::DecodeBlocks(source, dest, count);  // NOLINT(bugprone-parent-virtual-call)
  }
};

struct CipherPair {
  const char* name;
  std::unique_ptr<TCrypCipher> batched, reference;
};

template <class Cipher>
CipherPair Pair(const char* name) {
  return {name, std::make_unique<Cipher>(), std::make_unique<BlockByBlock<Cipher>>()};
}

std::vector<CipherPair> DesFamily() {
  std::vector<CipherPair> v;
  v.push_back(Pair<TCipher_1DES>("1DES"));
  v.push_back(Pair<TCipher_2DES>("2DES"));
  v.push_back(Pair<TCipher_3DES>("3DES"));
  v.push_back(Pair<TCipher_2DDES>("2DDES"));
  v.push_back(Pair<TCipher_3DDES>("3DDES"));
  v.push_back(Pair<TCipher_3TDES>("3TDES"));
  return v;
}

const TCipherMode kAllModes[] = {cmCTSx, cmCBCx, cmCFB8, cmCFBx, cmOFB8, cmOFBx, cmCFS8, cmCFSx, cmECBx};

// Blocks: around 64 and 256 (the word widths) and over 4096 bytes (the
// chained decryption's piece) for every block size.
const size_t kBlockCounts[] = {0, 1, 7, 8, 63, 64, 65, 255, 256, 257, 600};

std::string RandomBytes(std::mt19937& rng, size_t n) {
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

std::string Code(TCrypCipher& c, bool encode, const std::string& in, bool inPlace) {
  std::string out = inPlace ? in : std::string(in.size(), '\0');
  const char* source = inPlace ? out.data() : in.data();
  if (encode)
    c.Encode(source, out.data(), static_cast<int32_t>(in.size()));
  else
    c.Decode(source, out.data(), static_cast<int32_t>(in.size()));
  return out;
}

class WordWidth {
 public:
  explicit WordWidth(bool narrow) { crypto::des_bitslice::ForceNarrowWords(narrow); }
  ~WordWidth() { crypto::des_bitslice::ForceNarrowWords(false); }
  WordWidth(const WordWidth&) = delete;
  WordWidth& operator=(const WordWidth&) = delete;
};

class DesManyBlocks : public ::testing::TestWithParam<bool> {
 protected:
  WordWidth FWidth{GetParam()};
};

TEST_P(DesManyBlocks, DecodeAsBlockByBlockInEveryMode) {
  std::mt19937 rng(GetParam() ? 64 : 256);
  for (CipherPair& pair : DesFamily()) {
    const size_t B = static_cast<size_t>(pair.batched->Context().BlockSize);
    for (TCipherMode mode : kAllModes) {
      pair.batched->SetMode(mode);
      pair.reference->SetMode(mode);
      // The byte-wise modes run the cipher once per byte and batch nothing:
      // a few lengths do for them.
      const bool byteWise = mode == cmCFB8 || mode == cmOFB8 || mode == cmCFS8;
      for (size_t blocks : kBlockCounts)
        for (size_t tail : {size_t{0}, size_t{1}, B - 1}) {
          if (mode == cmECBx && tail > 0) continue;  // ECB refuses tails
          if (byteWise && blocks > 65) continue;
          SCOPED_TRACE(std::string(pair.name) + " mode " + std::to_string(mode) + ", " + std::to_string(blocks) +
                       " blocks and " + std::to_string(tail) + " bytes");
          const std::string key = RandomBytes(rng, 24), iv = blocks % 2 ? RandomBytes(rng, B) : std::string();
          const std::string plain = RandomBytes(rng, blocks * B + tail);
          const auto init = [&](TCrypCipher& c) { c.Init(key, iv, 0xFF); };

          init(*pair.reference);
          const std::string cipher = Code(*pair.reference, true, plain, false);
          init(*pair.batched);
          ASSERT_EQ(Code(*pair.batched, true, plain, false), cipher);

          init(*pair.reference);
          ASSERT_EQ(Code(*pair.reference, false, cipher, false), plain);
          const std::string referenceMac = mode == cmECBx ? std::string() : pair.reference->CalcMAC();
          for (bool inPlace : {false, true}) {
            init(*pair.batched);
            ASSERT_EQ(Code(*pair.batched, false, cipher, inPlace), plain) << (inPlace ? "in place" : "into a copy");
            // The feedback after the data is the same too.
            if (mode != cmECBx) {
              ASSERT_EQ(pair.batched->CalcMAC(), referenceMac);
            }
          }
        }
    }
  }
}

// A message decoded in several calls continues the chain across them, each
// call's piece batched on its own.
TEST_P(DesManyBlocks, DecodeContinuesAcrossCalls) {
  std::mt19937 rng(7);
  for (CipherPair& pair : DesFamily()) {
    const size_t B = static_cast<size_t>(pair.batched->Context().BlockSize);
    for (TCipherMode mode : {cmCTSx, cmCBCx, cmECBx}) {
      SCOPED_TRACE(std::string(pair.name) + " mode " + std::to_string(mode));
      pair.batched->SetMode(mode);
      pair.reference->SetMode(mode);
      const std::string key = RandomBytes(rng, 24), plain = RandomBytes(rng, 700 * B);
      pair.reference->Init(key, {}, 0xFF);
      const std::string cipher = Code(*pair.reference, true, plain, false);
      pair.batched->Init(key, {}, 0xFF);
      std::string data = cipher;
      size_t at = 0;
      for (size_t blocks : {size_t{65}, size_t{1}, size_t{300}, size_t{334}}) {
        pair.batched->Decode(data.data() + at, data.data() + at, static_cast<int32_t>(blocks * B));
        at += blocks * B;
      }
      ASSERT_EQ(data, plain);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, DesManyBlocks, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "NarrowWords" : "WidestWords";
                         });

}  // namespace
}  // namespace dve
