// Random generators of the container's protection library: the base
// congruential generator, the linear feedback shift register generator with
// its table of register sizes and its saved-state text, and FillRandom, the
// container's source of new keys, which draws from the operating system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "container/CFSProtection.h"
#include "engine/foundation/crypto/SecureMemory.h"

namespace cfs {

// The fixed basic seed mixed into every seeding of every generator.
inline constexpr int32_t kRandomBasicSeed = 0x2F4C9A61;

// Use Create (a constructed object has no register size yet).
class TRandom : public TProtection {
 public:
  explicit TRandom(std::shared_ptr<TProtection> protection = nullptr);
  ~TRandom() override;

  // Keeps password as the reseeding text, sets the register size and, when
  // size > 0, seeds from the clock (randomize) or from the password.
  static std::shared_ptr<TRandom> Create(std::string_view password, int32_t size, bool randomize,
                                         std::shared_ptr<TProtection> protection = nullptr);

  int32_t Count() const { return FCount; }
  void SetCount(int32_t count) { FCount = count; }
  int32_t BasicSeed() const { return FBasicSeed; }
  void SetBasicSeed(int32_t seed) { FBasicSeed = seed; }
  int32_t Size() const { return FSize; }
  virtual void SetSize(int32_t value);

  // The state as MIME Base 64 text; restoring raises ERandom "Invalid Random
  // Data detected." for a damaged or foreign state, "Random Data are
  // protected." for a protected state without protection, and leaves the
  // generator as it was.
  virtual std::string State();
  virtual void SetState(std::string_view text);

  // size > 0 with a buffer: from those bytes; size < 0: from the clock;
  // otherwise back to the basic seed.
  virtual void Seed(const void* buffer, int32_t size);
  void Seed(std::string_view text) { Seed(text.data(), static_cast<int32_t>(text.size())); }
  virtual void Buffer(void* buffer, int32_t size);
  // A random integer: range 0 gives the raw value, range > 0 a value in
  // 0..range, range < 0 a value in range..-range.
  virtual int32_t Int(int32_t range);

  // "<short class name><length, 4 hex digits>\r\n<state in lines of 64>".
  virtual void SaveToStream(platform::TStream& stream);
  // Raises platform::EAbort when the stream holds another class's state.
  virtual void LoadFromStream(platform::TStream& stream);
  void SaveToFile(const std::string& fileName);
  void LoadFromFile(const std::string& fileName);

  // As a protection: exclusive-or with the generator's output (paCalc only
  // advances it), reseeding from the text before and after each run.
  void BeginCoding(TPAction action) override;
  void EndCoding(TPAction action) override;
  void CodeBlock(void* buffer, int32_t size, TPAction action) override;

  std::string ClassName() const override { return "TRandom"; }

 protected:
  void Initialize(std::string_view password, int32_t size, bool randomize);
  void AddCount(int32_t n) { FCount = static_cast<int32_t>(static_cast<uint32_t>(FCount) + static_cast<uint32_t>(n)); }
  // The state bytes after the size, and their restoration (which may
  // assume the exact length it wrote, already checked).
  virtual std::string StateFields() const;
  virtual size_t StateFieldsSize() const { return 12; }
  virtual void RestoreStateFields(const uint8_t* p);
  // Whether restored fields describe a usable generator.
  virtual bool StateFieldsValid(const uint8_t* p, int32_t storedSize) const;
  void ReseedFromText();

  int32_t FSize = -1;
  crypto::SecretBytes FPassword;

 private:
  int32_t FRegister = 0;
  int32_t FCount = 0;
  int32_t FBasicSeed = kRandomBasicSeed;
};

class TRandom_LFSR : public TRandom {
 public:
  explicit TRandom_LFSR(std::shared_ptr<TProtection> protection = nullptr);
  ~TRandom_LFSR() override;

  static std::shared_ptr<TRandom_LFSR> Create(std::string_view password, int32_t size, bool randomize,
                                              std::shared_ptr<TProtection> protection = nullptr);

  // The largest size of the table not above value (below 1: 128; below 32:
  // 128); builds the feedback table and resets the register.
  void SetSize(int32_t value) override;
  void Seed(const void* buffer, int32_t size) override;
  using TRandom::Seed;
  // Fills from the buffer's last byte towards its first.
  void Buffer(void* buffer, int32_t size) override;

  std::string ClassName() const override { return "TRandom_LFSR"; }

 protected:
  std::string StateFields() const override;
  size_t StateFieldsSize() const override { return 256 + 16; }
  void RestoreStateFields(const uint8_t* p) override;
  bool StateFieldsValid(const uint8_t* p, int32_t storedSize) const override;

 private:
  int32_t FPtr = 0;
  int32_t FLast = 0;
  uint16_t FTable[256] = {};
  uint8_t FRegister[256] = {};
};

// The register sizes in bits and their feedback bytes as stored (each is
// bit-reversed before use).
struct TLFSRSize {
  int32_t bits;
  uint8_t feedback;
};
extern const TLFSRSize kLFSRSizes[34];

// count characters 1..255 from the run-time library's generator, through
// the 8-bit code page.
std::string MakeRandomString(int32_t count);

// Where new keys come from: the operating system's cryptographic source,
// replaceable in tests.
class IRandomSource {
 public:
  virtual ~IRandomSource() = default;
  // Fills size bytes or raises.
  virtual void Fill(void* buffer, size_t size) = 0;
};

class SystemRandomSource final : public IRandomSource {
 public:
  // getrandom; raises ERandom when the system cannot give the bytes.
  void Fill(void* buffer, size_t size) override;
};

IRandomSource& RandomSource();
// nullptr restores the system source. The caller keeps ownership.
void SetRandomSource(IRandomSource* source);

class ScopedRandomSource {
 public:
  explicit ScopedRandomSource(IRandomSource& source) { SetRandomSource(&source); }
  ~ScopedRandomSource() { SetRandomSource(nullptr); }
  ScopedRandomSource(const ScopedRandomSource&) = delete;
  ScopedRandomSource& operator=(const ScopedRandomSource&) = delete;
};

// The container's random bytes for new keys, from RandomSource(). (The
// shift-register generator is not a cryptographic source.)
void FillRandom(void* buffer, int32_t size);

}  // namespace cfs
