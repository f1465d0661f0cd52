// The shift-register generator, its saved state, and the source of new keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "container/CFSRandom.h"
#include "container/CFSStringFormats.h"
#include "container/CFSUtil.h"
#include "platform/rtl/ByteOrder.h"

namespace cfs {
namespace {

std::vector<uint8_t> Take(TRandom& r, int32_t n) {
  std::vector<uint8_t> v(static_cast<size_t>(n));
  r.Buffer(v.data(), n);
  return v;
}

std::shared_ptr<TRandom_LFSR> Clone(TRandom_LFSR& r) {
  auto c = std::make_shared<TRandom_LFSR>();
  c->SetState(r.State());
  return c;
}

TEST(LFSR, RegisterSizes) {
  const std::pair<int32_t, int32_t> cases[] = {{2032, 2032}, {2000, 1232}, {5000, 2032}, {20, 128},
                                               {0, 128},     {-5, 128},    {32, 32},     {33, 32}};
  for (auto [asked, got] : cases) {
    auto r = TRandom_LFSR::Create("x", asked, false);
    EXPECT_EQ(r->Size(), got) << asked;
  }
  TRandom base;
  base.SetSize(2032);
  EXPECT_EQ(base.Size(), 32);
}

// The feedback step worked out by hand for the 32-bit register (feedback F5,
// used bit-reversed as AF): each output byte b leaves the low byte of b*AF
// (carry-less) in its place and xors the high byte into the byte before it.
uint16_t ClMul(uint8_t a, uint8_t b) {
  uint16_t r = 0;
  for (int bit = 7; bit >= 0; --bit) {
    r = static_cast<uint16_t>(r << 1);
    if (a & (1 << bit)) r ^= b;
  }
  return r;
}

TEST(LFSR, StepOfTheSmallestRegister) {
  auto r = TRandom_LFSR::Create("seed text", 32, false);
  const std::string state = TextToBinary(r->State(), fmtMIME64);
  ASSERT_EQ(state.size(), 282u);
  uint8_t R[4];
  for (int i = 0; i < 4; ++i) R[i] = static_cast<uint8_t>(state[6 + i]);
  std::vector<uint8_t> expect(8);
  int p = 0;
  for (int i = 0; i < 8; ++i) {
    const uint8_t b = R[p];
    expect[i] = b;
    const uint16_t t = ClMul(b, 0xAF);
    R[p] = static_cast<uint8_t>(t);
    R[(p + 3) % 4] ^= static_cast<uint8_t>(t >> 8);
    p = (p + 1) % 4;
  }
  // The first output byte lands in the last byte of the buffer.
  const std::vector<uint8_t> got = Take(*r, 8);
  EXPECT_EQ(std::vector<uint8_t>(got.rbegin(), got.rend()), expect);
}

TEST(LFSR, SeedingDecidesTheSequence) {
  auto a = TRandom_LFSR::Create("same text", 2032, false);
  auto b = TRandom_LFSR::Create("same text", 2032, false);
  EXPECT_EQ(Take(*a, 600), Take(*b, 600));
  EXPECT_EQ(a->Count(), 600);
  a->Seed(nullptr, -1);
  b->Seed(nullptr, -1);
  EXPECT_NE(Take(*a, 64), Take(*b, 64));  // the clock and the count differ
  // Seeding from nothing goes back to the basic seed.
  a->Seed(nullptr, 0);
  b->Seed(nullptr, 0);
  EXPECT_EQ(Take(*a, 64), Take(*b, 64));
}

TEST(LFSR, SavedStateContinuesTheSequence) {
  auto a = TRandom_LFSR::Create("state text", 2032, false);
  Take(*a, 1000);
  const std::string text = a->State();
  EXPECT_EQ(text.size(), 376u);
  auto b = std::make_shared<TRandom_LFSR>();
  b->SetState(text);
  EXPECT_EQ(b->Size(), 2032);
  EXPECT_EQ(b->Count(), 1000);
  EXPECT_EQ(Take(*a, 777), Take(*b, 777));
  // Through a stream, in the saved-text layout.
  platform::TMemoryStream s;
  a->SaveToStream(s);
  const std::string saved(reinterpret_cast<const char*>(s.Bytes().data()), s.Bytes().size());
  EXPECT_EQ(saved.substr(0, 4), "LFSR");
  EXPECT_EQ(saved.substr(4, 6), "0182\r\n");  // 376 characters and 6 line breaks
  s.SetPosition(0);
  auto c = std::make_shared<TRandom_LFSR>();
  c->LoadFromStream(s);
  EXPECT_EQ(Take(*a, 50), Take(*c, 50));
  // Another class's saved state aborts silently.
  s.SetPosition(0);
  TRandom base;
  EXPECT_THROW(base.LoadFromStream(s), platform::EAbort);
}

void ExpectRefused(TRandom& r, const std::string& text, const char* message) {
  try {
    r.SetState(text);
    FAIL() << "accepted";
  } catch (const ERandom& e) {
    EXPECT_STREQ(e.what(), message);
  }
}

// The state bytes with a new check value and flags, as text.
std::string Reseal(std::string bytes, uint16_t flags = 256) {
  bytes.resize(bytes.size() - 4);
  const uint16_t check = static_cast<uint16_t>(~CRC16Update(0xFFFF, bytes.data(), static_cast<uint32_t>(bytes.size())));
  bytes.push_back(static_cast<char>(check & 0xFF));
  bytes.push_back(static_cast<char>(check >> 8));
  bytes.push_back(static_cast<char>(flags & 0xFF));
  bytes.push_back(static_cast<char>(flags >> 8));
  return BinaryToText(bytes, fmtMIME64);
}

TEST(LFSR, DamagedStatesAreRefused) {
  auto a = TRandom_LFSR::Create("state text", 2032, false);
  const std::string text = a->State();
  auto b = TRandom_LFSR::Create("other", 128, false);
  const std::vector<uint8_t> before = Take(*Clone(*b), 16);

  std::string tampered = text;
  tampered[100] = tampered[100] == 'A' ? 'B' : 'A';
  ExpectRefused(*b, tampered, "Invalid Random Data detected.");

  const std::string bytes = TextToBinary(text, fmtMIME64);
  ExpectRefused(*b, Reseal(bytes, 255), "Invalid Random Data detected.");
  ExpectRefused(*b, Reseal(bytes, 512), "Invalid Random Data detected.");
  ExpectRefused(*b, Reseal(bytes, 257), "Random Data are protected.");
  ExpectRefused(*b, Reseal(bytes.substr(0, 200)), "Invalid Random Data detected.");
  // A correct check value does not let a register position outside the
  // register through, nor a size the generator does not have.
  std::string badPtr = bytes;
  badPtr[6 + 256 + 8] = static_cast<char>(254);
  ExpectRefused(*b, Reseal(badPtr), "Invalid Random Data detected.");
  std::string badSize = bytes;
  badSize[2] = 33;
  badSize[3] = 0;
  ExpectRefused(*b, Reseal(badSize), "Invalid Random Data detected.");
  EXPECT_THROW(b->SetState("not~mime"), EStringFormat);
  // The generator is left as it was.
  EXPECT_EQ(b->Size(), 128);
  EXPECT_EQ(Take(*b, 16), before);
}

TEST(LFSR, ProtectedState) {
  auto key = TRandom_LFSR::Create("protection", 128, false);
  auto a = TRandom_LFSR::Create("state text", 2032, false, key);
  const std::string text = a->State();
  const std::string bytes = TextToBinary(text, fmtMIME64);
  EXPECT_EQ(bytes[bytes.size() - 2], 1);  // flags 257
  auto plain = std::make_shared<TRandom_LFSR>();
  ExpectRefused(*plain, text, "Random Data are protected.");
  auto b = std::make_shared<TRandom_LFSR>(TRandom_LFSR::Create("protection", 128, false));
  b->SetState(text);
  EXPECT_EQ(b->Count(), a->Count());
  auto wrong = std::make_shared<TRandom_LFSR>(TRandom_LFSR::Create("another key", 128, false));
  EXPECT_THROW(wrong->SetState(text), ERandom);
}

TEST(LFSR, IntRanges) {
  auto r = TRandom_LFSR::Create("ints", 2032, false);
  bool sawNegative = false;
  for (int i = 0; i < 2000; ++i) {
    const int32_t a = r->Int(10);
    ASSERT_GE(a, 0);
    ASSERT_LE(a, 10);
    const int32_t b = r->Int(-10);
    ASSERT_GE(b, -10);
    ASSERT_LE(b, 10);
    sawNegative |= b < 0;
    const int32_t c = r->Int(INT32_MAX);
    ASSERT_GE(c, 0);
    const int32_t d = r->Int(INT32_MIN);
    (void)d;
  }
  EXPECT_TRUE(sawNegative);
  // Int(0) is the raw little-endian value of the next four bytes.
  auto c = Clone(*r);
  const std::vector<uint8_t> b = Take(*c, 4);
  const uint32_t raw = platform::GetU32(b.data());
  EXPECT_EQ(static_cast<uint32_t>(r->Int(0)), raw);
}

TEST(LFSR, AsProtectionCodesAndDecodes) {
  auto r = TRandom_LFSR::Create("stream key", 2032, false);
  std::string data(10000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i % 251);
  std::string coded = data;
  r->CodeBuffer(coded.data(), static_cast<int32_t>(coded.size()), paEncode);
  EXPECT_NE(coded, data);
  // Every run starts again from the text.
  r->CodeBuffer(coded.data(), static_cast<int32_t>(coded.size()), paDecode);
  EXPECT_EQ(coded, data);
}

class CountingSource : public IRandomSource {
 public:
  void Fill(void* buffer, size_t size) override {
    auto* p = static_cast<uint8_t*>(buffer);
    for (size_t i = 0; i < size; ++i) p[i] = next++;
  }
  uint8_t next = 0;
};

TEST(RandomBytes, FillRandomDrawsFromTheSource) {
  CountingSource source;
  {
    ScopedRandomSource scope(source);
    uint8_t b[4] = {};
    FillRandom(b, 4);
    EXPECT_EQ(b[3], 3);
  }
  uint8_t x[32] = {}, y[32] = {};
  FillRandom(x, 32);
  FillRandom(y, 32);
  EXPECT_NE(std::vector<uint8_t>(x, x + 32), std::vector<uint8_t>(y, y + 32));
  EXPECT_EQ(source.next, 4);  // the system source is back

  const std::string s = MakeRandomString(100);
  EXPECT_EQ(s.size(), 100u);
  EXPECT_EQ(s.find('\0'), std::string::npos);
}

}  // namespace
}  // namespace cfs
