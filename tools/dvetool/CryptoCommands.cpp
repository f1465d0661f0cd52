// dvetool digest, cipher, encrypt and decrypt: the engine's hashes, its
// cipher framework and its buffer encryption over standard input.
#include <string>
#include <utility>

#include "engine/foundation/DVEComMain.h"
#include "engine/foundation/DVECrypCipher.h"
#include "engine/foundation/DVECrypHash.h"
#include "platform/rtl/Encoding.h"
#include "tools/dvetool/Dvetool.h"

namespace dvetool {
namespace {

void Digest(Context& c) {
  const std::string& algorithm = c.Arg(0);
  if (algorithm != "ripemd128" && algorithm != "ripemd256") throw UsageError("unknown digest " + algorithm);
  const std::string& input = c.Input();
  // The name check above leaves two possible words, so whatever is not ripemd128 here is
  // ripemd256. A third digest needs both places changed.
  const std::string digest = algorithm == "ripemd128"
                                 ? dve::THash_RipeMD128::CalcBuffer(input.data(), InputSize(input))
                                 : dve::THash_RipeMD256::CalcBuffer(input.data(), InputSize(input));
  c.Print(ToHexLower(digest));
}

using CipherMaker = std::unique_ptr<dve::TCrypCipher> (*)();
// One instantiation for each cipher class. Returning the base pointer gives them all the
// CipherMaker signature, so that one table can hold them.
template <class T>
std::unique_ptr<dve::TCrypCipher> Make() {
  return std::make_unique<T>();
}

// The table holds functions, not ciphers: a cipher object is built only when Cipher calls the
// entry it looked up.
const Named<CipherMaker> kCiphers[] = {
    {"Rijndael", &Make<dve::TCipher_Rijndael>}, {"Blowfish", &Make<dve::TCipher_Blowfish>},
    {"Twofish", &Make<dve::TCipher_Twofish>},   {"Square", &Make<dve::TCipher_Square>},
    {"1DES", &Make<dve::TCipher_1DES>},         {"2DES", &Make<dve::TCipher_2DES>},
    {"3DES", &Make<dve::TCipher_3DES>},         {"2DDES", &Make<dve::TCipher_2DDES>},
    {"3DDES", &Make<dve::TCipher_3DDES>},       {"3TDES", &Make<dve::TCipher_3TDES>},
};

const Named<dve::TCipherMode> kCipherModes[] = {
    {"CTSx", dve::cmCTSx}, {"CBCx", dve::cmCBCx}, {"CFB8", dve::cmCFB8}, {"CFBx", dve::cmCFBx}, {"OFB8", dve::cmOFB8},
    {"OFBx", dve::cmOFBx}, {"CFS8", dve::cmCFS8}, {"CFSx", dve::cmCFSx}, {"ECBx", dve::cmECBx},
};

// True stands for encoding. The word is matched exactly, so a misspelt direction is a usage error
// and not silently taken as decoding.
bool Direction(const std::string& word) {
  if (word == "enc") return true;
  if (word == "dec") return false;
  throw UsageError("expected enc or dec, not " + word);
}

// Every argument is looked up or parsed before the cipher is made, so a usage error ends the
// command before any data is transformed. The cipher gets its mode, then key and IV, then the data
// in one call.
void Cipher(Context& c) {
  const CipherMaker make = Lookup(kCiphers, c.Arg(0), "cipher");
  const dve::TCipherMode mode = Lookup(kCipherModes, c.Arg(1), "mode");
  const bool encode = Direction(c.Arg(2));
  // ParseHex accepts an empty text and returns no bytes for it, so the empty key has to be refused
  // here.
  if (c.Arg(3).empty()) throw UsageError("KEYHEX must not be empty");
  std::string keyBytes = ParseHex(c.Arg(3), "KEYHEX");
  const crypto::SecretBytes key(keyBytes);
  // The key has to be built before this line: the plain string is wiped at once, and from here on
  // only the SecretBytes object supplies the key.
  dve::WipeString(keyBytes);
  // The IV is the optional fifth argument. Without it the cipher is initialised with an IV of
  // length 0.
  const std::string iv = c.Args().size() > 4 ? ParseHex(c.Arg(4), "IVHEX") : std::string();

  auto cipher = make();
  cipher->SetMode(mode);
  cipher->Init(key.data(), static_cast<int32_t>(key.size()), iv.data(), static_cast<int32_t>(iv.size()), 0xFF);
  // A working copy, because source and destination of the call below are the same buffer. The
  // string is never resized, so the output has exactly as many bytes as the input.
  std::string data = c.Input();
  if (encode)
    cipher->Encode(data.data(), data.data(), InputSize(data));
  else
    cipher->Decode(data.data(), data.data(), InputSize(data));
  c.Out() = std::move(data);
}

// Shared by Encrypt and Decrypt, so the same ALGORITHM MODE PASSWORD words give both directions
// the same settings.
dve::TDVECryptoInfo InfoFromArgs(Context& c) {
  return CryptoInfoFromNames(c.Arg(0), c.Arg(1), c.Arg(2));
}

void Encrypt(Context& c) {
  const dve::TDVECryptoInfo info = InfoFromArgs(c);
  std::string data = c.Input();
  // The engine gets a bare pointer and a length and so works in place; it cannot lengthen the
  // data, and the output is as long as the input.
  dve::DVEEncryptBuffer(info, data.data(), InputSize(data));
  c.Out() = std::move(data);
}

void Decrypt(Context& c) {
  const dve::TDVECryptoInfo info = InfoFromArgs(c);
  std::string data = c.Input();
  dve::DVEDecryptBuffer(info, data.data(), InputSize(data));
  c.Out() = std::move(data);
}

const Registration kDigest(
    {"digest", "digest ripemd128|ripemd256", "digest of standard input in lower-case hexadecimal", 1, 1, {}, &Digest});
// 4 and 5 are the fewest and the most positional arguments; the fifth is IVHEX, which is why
// Cipher tests the argument count before reading it.
const Registration kCipher({"cipher",
                            "cipher NAME MODE enc|dec KEYHEX [IVHEX]",
                            "a cipher of the framework over standard input",
                            4,
                            5,
                            {},
                            &Cipher});
const Registration kEncrypt(
    {"encrypt", "encrypt ALGORITHM MODE PASSWORD", "database encryption of standard input", 3, 3, {}, &Encrypt});
const Registration kDecrypt(
    {"decrypt", "decrypt ALGORITHM MODE PASSWORD", "database decryption of standard input", 3, 3, {}, &Decrypt});

}  // namespace

}  // namespace dvetool
