/*
 * Produces pseudo-random byte sequences and uses them as a cipher: a generator is seeded from a
 * password or the clock, CodeBlock combines its output with the data by exclusive-or, and its
 * state can be saved as text and restored. TRandom holds the common flow around a 32-bit register;
 * TRandom_LFSR replaces the size, seeding, output and state fields with a ring of bytes stepped
 * through a table. An attached protection also codes the seeded register and the output.
 * RandomSource and FillRandom are separate from these generators and draw from the operating
 * system or from a source set in its place.
 */
#include "container/CFSRandom.h"

#include <sys/random.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "container/CFSStringFormats.h"
#include "container/CFSUtil.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Random.h"
#include "platform/rtl/ScopeGuard.h"

namespace cfs {

// Ascending order matters, because LFSRSizeFor keeps the last entry that is not above the request.
// The bit counts are multiples of 8, and the largest, 2032, takes 254 bytes, which fits the
// 256-byte FRegister.
const TLFSRSize kLFSRSizes[34] = {{32, 0xF5},  {40, 0x9C},   {48, 0xED},   {56, 0xA9},  {64, 0xD8},  {72, 0xFA},
                                  {80, 0xF5},  {96, 0xBB},   {120, 0xE7},  {128, 0xE1}, {144, 0xA9}, {152, 0xB2},
                                  {160, 0xB4}, {176, 0xBD},  {200, 0xB4},  {216, 0xD1}, {304, 0xFC}, {320, 0xD8},
                                  {336, 0xC9}, {352, 0xBD},  {400, 0xB4},  {408, 0xFA}, {440, 0xD8}, {480, 0xBB},
                                  {488, 0xD8}, {504, 0xFA},  {536, 0x95},  {672, 0xF6}, {712, 0x9C}, {728, 0xB8},
                                  {824, 0xFC}, {1128, 0xD1}, {1232, 0xF3}, {2032, 0xA3}};

namespace {

constexpr int32_t kPieceSize = 4096;
constexpr uint16_t kStateFlags = 256;
constexpr uint16_t kStateProtected = 1;
constexpr int32_t kBaseRegisterBits = 32;
constexpr int32_t kDefaultLFSRBits = 128;

const char kInvalidState[] = "Invalid Random Data detected.";

void AppendI32(std::string& s, int32_t v) {
  uint8_t b[4];
  platform::PutI32(b, v);
  s.append(reinterpret_cast<const char*>(b), 4);
}
void AppendU16(std::string& s, uint16_t v) {
  uint8_t b[2];
  platform::PutU16(b, v);
  s.append(reinterpret_cast<const char*>(b), 2);
}

uint8_t ReverseBits(uint8_t b) {
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i)
    if (b & (1u << i)) r = static_cast<uint8_t>(r | (0x80u >> i));
  return r;
}

// The size the register takes for a requested size.
int32_t LFSRSizeFor(int32_t value) {
  if (value < 1) value = kDefaultLFSRBits;
  // Too small a request gets the default and not the smallest size: 20 gives 128, while 100 gives
  // 96 and 5000 gives 2032.
  if (value < kLFSRSizes[0].bits) return kDefaultLFSRBits;
  int32_t chosen = kLFSRSizes[0].bits;
  for (const TLFSRSize& s : kLFSRSizes)
    if (s.bits <= value) chosen = s.bits;
  return chosen;
}

const TLFSRSize* FindLFSRSize(int32_t bits) {
  for (const TLFSRSize& s : kLFSRSizes)
    if (s.bits == bits) return &s;
  return nullptr;
}

// Codes bytes in place through a protection's stream coding.
void CodeThroughStream(TProtection& protection, std::string& bytes, TPAction action) {
  platform::TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  stream.SetPosition(0);
  protection.CodeStream(&stream, &stream, static_cast<int32_t>(bytes.size()), action);
  if (stream.Bytes().size() != bytes.size()) throw ERandom(kInvalidState);
  std::memcpy(bytes.data(), stream.Bytes().data(), bytes.size());
  crypto::SecureZero(stream.Memory(), bytes.size());
}

std::atomic<IRandomSource*> gRandomSource{nullptr};

}  // namespace

// ---- TRandom

TRandom::TRandom(std::shared_ptr<TProtection> protection) : TProtection(std::move(protection)) {}

TRandom::~TRandom() {
  // The register goes back to nothing secret before the memory is freed.
  crypto::SecureZero(&FRegister, sizeof(FRegister));
}

std::shared_ptr<TRandom> TRandom::Create(std::string_view password, int32_t size, bool randomize,
                                         std::shared_ptr<TProtection> protection) {
  auto r = std::make_shared<TRandom>(std::move(protection));
  r->Initialize(password, size, randomize);
  return r;
}

// Runs after the constructor, so that the virtual SetSize and Seed reach the derived class. The
// size of -1 equals no real size, so TRandom_LFSR::SetSize cannot return early. With size 0 or
// below the password is kept but not used yet; a later BeginCoding seeds from it unless the action
// is paWipe.
void TRandom::Initialize(std::string_view password, int32_t size, bool randomize) {
  FBasicSeed = kRandomBasicSeed;
  FSize = -1;
  FPassword.assign(password.data(), password.size());
  SetSize(size);
  if (size > 0) {
    if (randomize)
      Seed(nullptr, -1);
    else
      ReseedFromText();
  }
}

void TRandom::ReseedFromText() {
  Seed(FPassword.data(), static_cast<int32_t>(FPassword.size()));
}

void TRandom::SetSize(int32_t) {
  FSize = kBaseRegisterBits;
}

void TRandom::Seed(const void* buffer, int32_t size) {
  if (buffer && size > 0) {
    uint8_t r[4] = {0, 0, 0, 0};
    const auto* p = static_cast<const uint8_t*>(buffer);
    // Folds text of any length into four bytes, each sum wrapping at 256: for "abcde" the first
    // byte is 97 + 101 = 198 and the others are 98, 99 and 100.
    for (int32_t k = 0; k < size; ++k) r[k % 4] = static_cast<uint8_t>(r[k % 4] + p[k]);
    FRegister = platform::GetI32(r);
  } else if (size < 0) {
    // Unsigned arithmetic lets the sum wrap without signed overflow. The count is included so that
    // a reseeding at the same clock value still differs once bytes have been drawn.
    FRegister = static_cast<int32_t>(static_cast<uint32_t>(TimeSeed()) + static_cast<uint32_t>(FCount) + 1u);
  } else {
    FRegister = FBasicSeed;
  }
  if (Protection()) Protection()->CodeBuffer(&FRegister, 4, paScramble);
}

void TRandom::Buffer(void* buffer, int32_t size) {
  if (!buffer || size < 1) return;
  std::memset(buffer, 0, static_cast<size_t>(size));
  FRegister = ScrambleBytes(FRegister, buffer, size);
  AddCount(size);
  if (Protection()) Protection()->CodeBuffer(buffer, size, paScramble);
}

int32_t TRandom::Int(int32_t range) {
  uint8_t b[4];
  Buffer(b, 4);
  const int32_t raw = platform::GetI32(b);
  if (range == 0 || raw == 0) return raw;
  // In 64 bits, so that the most negative values have a magnitude.
  int64_t v = raw;
  int64_t r = range;
  // For a positive range the value is made non-negative; for a negative range it keeps its sign,
  // and so does the remainder. With raw -7, range 4 gives 7 % 5 = 2 and range -4 gives -7 % 5 =
  // -2.
  if (r >= 0 && v < 0) v = -v;
  if (r < 0) r = -r;
  AddCount(4);
  return static_cast<int32_t>(v % (r + 1));
}

std::string TRandom::StateFields() const {
  std::string s;
  AppendI32(s, FBasicSeed);
  AppendI32(s, FCount);
  AppendI32(s, FRegister);
  return s;
}

bool TRandom::StateFieldsValid(const uint8_t*, int32_t storedSize) const {
  return storedSize == kBaseRegisterBits;
}

void TRandom::RestoreStateFields(const uint8_t* p) {
  FBasicSeed = platform::GetI32(p);
  FCount = platform::GetI32(p + 4);
  FRegister = platform::GetI32(p + 8);
}

std::string TRandom::State() {
  std::string bytes(2, '\0');
  ScrambleBytes(TimeSeed(), bytes.data(), 2);
  AppendI32(bytes, FSize);
  {
    std::string fields = StateFields();
    bytes += fields;
    crypto::SecureZero(fields.data(), fields.size());
  }
  AppendU16(bytes, static_cast<uint16_t>(~CRC16Update(0xFFFF, bytes.data(), static_cast<uint32_t>(bytes.size()))));
  uint16_t flags = kStateFlags;
  if (Protection()) {
    CodeThroughStream(*Protection(), bytes, paEncode);
    flags |= kStateProtected;
  }
  // The flags follow outside the coded part, so that SetState can see whether decoding is needed
  // before it decodes.
  AppendU16(bytes, flags);
  std::string text = BinaryToText(bytes, fmtMIME64);
  crypto::SecureZero(bytes.data(), bytes.size());
  return text;
}

void TRandom::SetState(std::string_view text) {
  std::string bytes = TextToBinary(text, fmtMIME64);
  platform::TScopeExit wipe([&s = bytes] { crypto::SecureZero(s.data(), s.size()); });
  // random(2) size(4) fields check(2) flags(2)
  if (bytes.size() < 2) throw ERandom(kInvalidState);
  const uint16_t flags = platform::GetU16(reinterpret_cast<const uint8_t*>(bytes.data()) + bytes.size() - 2);
  if (flags < 256 || flags > 511) throw ERandom(kInvalidState);
  std::string body = bytes.substr(0, bytes.size() - 2);
  platform::TScopeExit wipeBody([&s = body] { crypto::SecureZero(s.data(), s.size()); });
  if (flags & kStateProtected) {
    if (!Protection()) throw ERandom("Random Data are protected.");
    CodeThroughStream(*Protection(), body, paDecode);
  }
  // The exact length is required before a field is read: 20 bytes for TRandom (2 + 4 + 12 + 2) and
  // 280 for TRandom_LFSR (2 + 4 + 272 + 2).
  if (body.size() != 2 + 4 + StateFieldsSize() + 2) throw ERandom(kInvalidState);
  const auto* p = reinterpret_cast<const uint8_t*>(body.data());
  const size_t checked = body.size() - 2;
  if (platform::GetU16(p + checked) != static_cast<uint16_t>(~CRC16Update(0xFFFF, p, static_cast<uint32_t>(checked))))
    throw ERandom(kInvalidState);
  const int32_t storedSize = platform::GetI32(p + 2);
  // The check value is no seal: fields that would put the generator outside
  // its register are refused as well.
  if (!StateFieldsValid(p + 6, storedSize)) throw ERandom(kInvalidState);
  // The size goes first: in TRandom_LFSR a changed size rebuilds the table and reseeds, which
  // would overwrite a register restored earlier. The checks above come before the first change to
  // the generator.
  SetSize(storedSize);
  RestoreStateFields(p + 6);
}

void TRandom::SaveToStream(platform::TStream& stream) {
  const std::string text = BreakLines(State(), 64);
  char length[16];
  std::snprintf(length, sizeof(length), "%04X", static_cast<unsigned>(text.size()));
  const std::string out = ShortClassName(ClassName()) + length + "\r\n" + text;
  stream.WriteBuffer(out.data(), static_cast<int32_t>(out.size()));
}

void TRandom::LoadFromStream(platform::TStream& stream) {
  const std::string name = ShortClassName(ClassName());
  std::string read(name.size(), '\0');
  stream.ReadBuffer(read.data(), static_cast<int32_t>(read.size()));
  if (read != name) throw platform::EAbort();
  char lengthField[6];
  // Four digits and the line break, whose two bytes are read but not compared. Four digits bound
  // the length at 65535; "01A0" gives 416.
  stream.ReadBuffer(lengthField, 6);
  int32_t length = 0;
  for (int i = 0; i < 4; ++i) {
    const char c = lengthField[i];
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else
      throw ERandom(kInvalidState);
    length = length * 16 + digit;
  }
  std::string text(static_cast<size_t>(length), '\0');
  stream.ReadBuffer(text.data(), length);
  SetState(RemoveLineBreaks(text));
}

void TRandom::SaveToFile(const std::string& fileName) {
  platform::TFileStream file(fileName, platform::fmCreate);
  SaveToStream(file);
}

void TRandom::LoadFromFile(const std::string& fileName) {
  platform::TFileStream file(fileName, platform::fmOpenRead | platform::fmShareDenyNone);
  LoadFromStream(file);
}

// Reseeding on both sides makes a run start from the same register, whatever was drawn before, so
// decoding meets the bytes that encoding used. Wiping takes the clock instead, so its bytes do not
// follow from the password.
void TRandom::BeginCoding(TPAction action) {
  if (action == paWipe)
    Seed(nullptr, -1);
  else
    ReseedFromText();
  TProtection::BeginCoding(action);
}

void TRandom::EndCoding(TPAction action) {
  TProtection::EndCoding(action);
  if (action == paWipe)
    Seed(nullptr, -1);
  else
    ReseedFromText();
}

// Encoding runs the attached protection first and the exclusive-or last, and decoding undoes them
// in reverse order. An action that is switched off skips the exclusive-or and does not advance the
// generator, but is still passed on.
void TRandom::CodeBlock(void* buffer, int32_t size, TPAction action) {
  if (action != paDecode) TProtection::CodeBlock(buffer, size, action);
  if (HasAction(action) && buffer && size > 0) {
    std::vector<uint8_t> random(static_cast<size_t>(std::min(size, kPieceSize)));
    auto* p = static_cast<uint8_t*>(buffer);
    for (int32_t done = 0; done < size;) {
      const int32_t n = std::min(size - done, kPieceSize);
      // TRandom_LFSR fills each piece from its end, so the split into pieces is part of the
      // result: 100 bytes coded in one call meet other generator bytes than the same data coded as
      // two calls of 50. Encoding and decoding must cut the data alike.
      Buffer(random.data(), n);
      if (action != paCalc) XorBytes(p + done, random.data(), static_cast<size_t>(n), p + done);
      done += n;
    }
    crypto::SecureZero(random.data(), random.size());
  }
  if (action == paDecode) TProtection::CodeBlock(buffer, size, action);
}

// ---- TRandom_LFSR

TRandom_LFSR::TRandom_LFSR(std::shared_ptr<TProtection> protection) : TRandom(std::move(protection)) {
  // A usable register from the start; Create sets the size asked for.
  SetSize(kDefaultLFSRBits);
}

TRandom_LFSR::~TRandom_LFSR() {
  crypto::SecureZero(FRegister, sizeof(FRegister));
  crypto::SecureZero(&FPtr, sizeof(FPtr));
}

std::shared_ptr<TRandom_LFSR> TRandom_LFSR::Create(std::string_view password, int32_t size, bool randomize,
                                                   std::shared_ptr<TProtection> protection) {
  auto r = std::make_shared<TRandom_LFSR>(std::move(protection));
  r->Initialize(password, size, randomize);
  return r;
}

void TRandom_LFSR::SetSize(int32_t value) {
  if (value < 1) value = kDefaultLFSRBits;
  if (value == FSize) return;
  const int32_t bits = LFSRSizeFor(value);
  const uint8_t feedback = ReverseBits(FindLFSRSize(bits)->feedback);
  FSize = bits;
  FLast = bits / 8 - 1;
  // Builds the carry-less product of i and the feedback byte, at most 15 bits, so that Buffer can
  // advance by a whole byte with one lookup. With feedback 0xAF, entry 1 is 0xAF, entry 2 is 0x15E
  // and entry 3 is 0x1F1.
  for (int i = 0; i < 256; ++i) {
    uint16_t t = 0;
    for (int bit = 7; bit >= 0; --bit) {
      t = static_cast<uint16_t>(t << 1);
      if (i & (1 << bit)) t ^= feedback;
    }
    FTable[i] = t;
  }
  Seed(nullptr, 0);
}

void TRandom_LFSR::Seed(const void* buffer, int32_t size) {
  FPtr = 0;
  if (buffer && size > 0) {
    std::memset(FRegister, 0, sizeof(FRegister));
    const int32_t n = FSize / 8;
    const auto* p = static_cast<const uint8_t*>(buffer);
    for (int32_t k = 0; k < size; ++k) FRegister[k % n] = static_cast<uint8_t>(FRegister[k % n] + p[k]);
  } else if (size < 0) {
    ScrambleBytes(static_cast<int32_t>(static_cast<uint32_t>(TimeSeed()) + static_cast<uint32_t>(Count()) + 1u),
                  FRegister, sizeof(FRegister));
  } else {
    std::memset(FRegister, 0, sizeof(FRegister));
  }
  // A register of zeros would give zeros without end, because FTable[0] is 0, so the basic seed is
  // mixed in after each of the three branches.
  ScrambleBytes(BasicSeed(), FRegister, sizeof(FRegister));
  if (Protection()) Protection()->CodeBuffer(FRegister, sizeof(FRegister), paScramble);
}

void TRandom_LFSR::Buffer(void* buffer, int32_t size) {
  if (!buffer || size <= 0) return;
  auto* out = static_cast<uint8_t*>(buffer);
  const int32_t n = FLast + 1;
  int32_t p = FPtr;
  // One step outputs the byte at p, replaces it with the low half of its table entry and mixes the
  // high half into the byte before it, which for p = 0 is the last one of the ring.
  for (int32_t i = size - 1; i >= 0; --i) {
    const uint8_t b = FRegister[p];
    out[i] = b;
    const uint16_t t = FTable[b];
    FRegister[p] = static_cast<uint8_t>(t & 0xFF);
    FRegister[p == 0 ? FLast : p - 1] ^= static_cast<uint8_t>(t >> 8);
    p = (p + 1) % n;
  }
  FPtr = p;
  if (Protection()) Protection()->CodeBuffer(buffer, size, paScramble);
  AddCount(size);
}

std::string TRandom_LFSR::StateFields() const {
  std::string s(reinterpret_cast<const char*>(FRegister), sizeof(FRegister));
  AppendI32(s, BasicSeed());
  AppendI32(s, Count());
  AppendI32(s, FPtr);
  AppendI32(s, FLast);
  return s;
}

bool TRandom_LFSR::StateFieldsValid(const uint8_t* p, int32_t storedSize) const {
  // These bounds protect Buffer, which indexes FRegister with both values: for 128 bits last must
  // be 15 and ptr must be 0 to 15.
  if (!FindLFSRSize(storedSize)) return false;
  const int32_t ptr = platform::GetI32(p + 256 + 8);
  const int32_t last = platform::GetI32(p + 256 + 12);
  return last == storedSize / 8 - 1 && ptr >= 0 && ptr <= last;
}

void TRandom_LFSR::RestoreStateFields(const uint8_t* p) {
  std::memcpy(FRegister, p, sizeof(FRegister));
  SetBasicSeed(platform::GetI32(p + 256));
  SetCount(platform::GetI32(p + 260));
  FPtr = platform::GetI32(p + 264);
  FLast = platform::GetI32(p + 268);
}

// ---- sources of random bytes

std::string MakeRandomString(int32_t count) {
  std::u16string wide;
  for (int32_t i = 0; i < count; ++i) wide.push_back(static_cast<char16_t>(platform::Random(2147483647) % 255 + 1));
  return platform::WideToAnsi(wide);
}

void SystemRandomSource::Fill(void* buffer, size_t size) {
  auto* p = static_cast<uint8_t*>(buffer);
  while (size > 0) {
    // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop goes
    // on from where it stopped until the count is reached.
    const ssize_t n = ::getrandom(p, size, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw ERandom(std::string("The system's random source failed: ") + std::strerror(errno));
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
}

// The release store and this acquire load make a source that was built before SetRandomSource
// visible to other threads in full. The pointer is not owned, so the source must live until it has
// been replaced and no caller still uses it.
IRandomSource& RandomSource() {
  static SystemRandomSource system;
  IRandomSource* s = gRandomSource.load(std::memory_order_acquire);
  return s ? *s : system;
}

void SetRandomSource(IRandomSource* source) {
  gRandomSource.store(source, std::memory_order_release);
}

void FillRandom(void* buffer, int32_t size) {
  if (!buffer || size <= 0) return;
  RandomSource().Fill(buffer, static_cast<size_t>(size));
}

}  // namespace cfs
