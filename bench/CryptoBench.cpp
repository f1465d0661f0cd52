#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/foundation/DVECrypCipher.h"
#include "engine/foundation/DVECrypto.h"
#include "engine/foundation/crypto/DesBitslice.h"

// One 4096-byte page through DVEEncryptBuffer: a fresh cipher, the
// password's digest and the key setup every time, as the engine does.
static void BM_EncryptPage(benchmark::State& state) {
  dve::TDVECryptoInfo info;
  info.CryptoAlgorithm = static_cast<uint8_t>(state.range(0));
  info.CryptoMode = dve::acmCBC;
  info.Password.assign("password", 8);
  std::string page(4096, 'p');
  for (auto _ : state) {
    dve::DVEEncryptBuffer(info, page.data(), static_cast<int32_t>(page.size()));
    benchmark::DoNotOptimize(page.data());
  }
  state.SetBytesProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_EncryptPage)->DenseRange(dve::craRijndael_128, dve::craDES_Triple_24);

namespace {

// A class decoding as before the many-block path: block by block, through
// DecodeBlock alone.
template <class Cipher>
class BlockByBlock : public Cipher {
 protected:
  void DecodeBlocks(const uint8_t* source, uint8_t* dest, size_t count) override {
    dve::TCrypCipher::DecodeBlocks(source, dest, count);
  }
};

}  // namespace

// Triple DES in CTS, one 3072-byte page after another, each its own message,
// with the key schedule made once as a page manager does: TCipher_3DES (8-byte
// blocks) and TCipher_3TDES (24-byte blocks, the database's). Argument: 0
// block by block (the former path), 1 many blocks on 64-bit words, 2 many
// blocks on the widest words the processor has.
template <class Cipher>
static void BM_DecryptPageCts(benchmark::State& state) {
  const int path = static_cast<int>(state.range(0));
  std::unique_ptr<dve::TCrypCipher> cipher;
  if (path == 0)
    cipher = std::make_unique<BlockByBlock<Cipher>>();
  else
    cipher = std::make_unique<Cipher>();
  crypto::des_bitslice::ForceNarrowWords(path == 1);
  cipher->SetMode(dve::cmCTSx);
  cipher->Init(std::string_view("a key of twenty-four by"), {}, 0xFF);
  std::string page(3072, 'p');
  for (auto _ : state) {
    cipher->Done();
    cipher->Decode(page.data(), page.data(), static_cast<int32_t>(page.size()));
    benchmark::DoNotOptimize(page.data());
  }
  crypto::des_bitslice::ForceNarrowWords(false);
  state.SetBytesProcessed(state.iterations() * 3072);
  state.SetLabel(path == 2 && !crypto::des_bitslice::UsesWideWords() ? "no AVX2: 64-bit words" : "");
}
BENCHMARK_TEMPLATE(BM_DecryptPageCts, dve::TCipher_3DES)->DenseRange(0, 2);
BENCHMARK_TEMPLATE(BM_DecryptPageCts, dve::TCipher_3TDES)->DenseRange(0, 2);

// The engine's call for an encrypted database's page read: triple DES on
// 24-byte blocks in CTS, 3072 bytes, through the page manager's buffer cipher.
static void BM_BufferCipherDecryptPage(benchmark::State& state) {
  dve::TDVECryptoInfo info;
  info.CryptoAlgorithm = dve::craDES_Triple_24;
  info.CryptoMode = dve::acmCTS;
  info.Password.assign("password", 8);
  dve::TDVEBufferCipher cipher;
  std::string page(3072, 'p');
  for (auto _ : state) {
    cipher.Decrypt(info, page.data(), static_cast<int32_t>(page.size()));
    benchmark::DoNotOptimize(page.data());
  }
  state.SetBytesProcessed(state.iterations() * 3072);
}
BENCHMARK(BM_BufferCipherDecryptPage);
