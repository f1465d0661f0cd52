#include "container/CFSPPMd.h"

#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include "platform/rtl/ByteOrder.h"

namespace cfs {
namespace {

// ---- range coder (32-bit, carry-less)

constexpr uint32_t kTop = 1u << 24;
constexpr uint32_t kBot = 1u << 15;
constexpr size_t kOutputStep = 102400;

class RangeEncoder {
 public:
  explicit RangeEncoder(std::vector<uint8_t>& out) : LOut(out) {}

  void Encode(uint32_t cum, uint32_t freq, uint32_t total) {
    FRange /= total;
    FLow += cum * FRange;
    FRange *= freq;
    while (true) {
      if ((FLow ^ (FLow + FRange)) >= kTop) {
        if (FRange >= kBot) break;
        FRange = (0u - FLow) & (kBot - 1);
      }
      Put(FLow >> 24);
      FLow <<= 8;
      FRange <<= 8;
    }
  }

  void Flush() {
    for (int i = 0; i < 4; ++i) {
      Put(FLow >> 24);
      FLow <<= 8;
    }
  }

 private:
  void Put(uint32_t b) {
    if (LOut.size() == LOut.capacity()) LOut.reserve(LOut.capacity() + kOutputStep);
    LOut.push_back(static_cast<uint8_t>(b));
  }

  std::vector<uint8_t>& LOut;
  uint32_t FLow = 0;
  uint32_t FRange = 0xFFFFFFFFu;
};

class RangeDecoder {
 public:
  RangeDecoder(const uint8_t* in, size_t size) : LIn(in), FSize(size) {
    for (int i = 0; i < 4; ++i) FCode = (FCode << 8) | Next();
  }

  // The count of the next symbol; at least total means damaged data.
  uint32_t GetFreq(uint32_t total) {
    FRange /= total;
    return (FCode - FLow) / FRange;
  }

  void Decode(uint32_t cum, uint32_t freq) {
    FLow += cum * FRange;
    FRange *= freq;
    while (true) {
      if ((FLow ^ (FLow + FRange)) >= kTop) {
        if (FRange >= kBot) break;
        FRange = (0u - FLow) & (kBot - 1);
      }
      FCode = (FCode << 8) | Next();
      FLow <<= 8;
      FRange <<= 8;
    }
  }

  // Bytes asked for beyond the end of the input; a whole stream needs none.
  size_t Overrun() const { return FOverrun; }

 private:
  uint32_t Next() {
    if (FPos < FSize) return LIn[FPos++];
    ++FOverrun;
    return 0xFF;
  }

  const uint8_t* LIn;
  size_t FSize;
  size_t FPos = 0;
  size_t FOverrun = 0;
  uint32_t FLow = 0;
  uint32_t FRange = 0xFFFFFFFFu;
  uint32_t FCode = 0;
};

// ---- model

constexpr int kEndOfData = 256;
constexpr uint32_t kNewFreq = 2;    // a new symbol: 2c - 1 with c = 1, scaled by 2
constexpr uint32_t kFreqStep = 4;   // each further occurrence
constexpr uint32_t kMaxFreq = 124;  // a state above this halves its context
// The totals stay below the 2^15 that the range coder can divide.
constexpr uint32_t kMaxSumFreq = 30000;

// The model memory is an array of 8-byte units addressed by index (0 is
// none). A context takes two units:
//   [c].a   state count (bits 0-15), order (bits 16-23)
//   [c].b   total frequency of its states
//   [c+1].a first unit of its state array
//   [c+1].b suffix context (one order lower; none for the root)
// A state takes one unit: a = symbol (bits 0-7) and frequency (bits 8-31),
// b = successor context (the context one order higher after this symbol;
// made when first needed). A state array holds a power of two of units.
struct Unit {
  uint32_t a;
  uint32_t b;
};

constexpr int kClasses = 9;  // arrays of 1, 2, 4, ..., 256 states

int ClassFor(uint32_t states) {
  int cls = 0;
  while ((1u << cls) < states) ++cls;
  return cls;
}

class Model {
 public:
  Model(int32_t order, int32_t method, Unit* pool, uint32_t units)
      : FMaxOrder(order), FMethod(method), LU(pool), FUnits(units) {
    Restart();
  }

  void Encode(RangeEncoder& rc, int symbol) {
    NewMask();
    uint32_t found = 0, foundState = 0;
    for (uint32_t ctx = FMaxCtx; ctx; ctx = Suffix(ctx)) {
      const uint32_t n = NumStats(ctx);
      uint32_t sum = 0, distinct = 0, cum = 0, freq = 0, hit = 0;
      for (uint32_t i = 0; i < n; ++i) {
        const uint32_t s = Stats(ctx) + i;
        const int sym = Sym(s);
        if (Masked(sym)) continue;
        if (sym == symbol) cum = sum, freq = Freq(s), hit = s;
        sum += Freq(s);
        ++distinct;
      }
      if (distinct == 0) continue;  // every symbol here was refused above
      const uint32_t esc = EscapeFreq(distinct);
      if (hit) {
        rc.Encode(cum, freq, sum + esc);
        found = ctx, foundState = hit;
        break;
      }
      rc.Encode(sum, esc, sum + esc);
      MaskAll(ctx);
    }
    if (!found) {
      uint32_t below = 0;
      for (int s = 0; s < symbol; ++s)
        if (!Masked(s)) ++below;
      rc.Encode(below, 1, 257 - FMaskedCount);
    }
    if (symbol != kEndOfData) Update(found, foundState, symbol);
  }

  // The symbol, kEndOfData, or -1 for damaged data.
  int Decode(RangeDecoder& rc) {
    NewMask();
    uint32_t found = 0, foundState = 0;
    int symbol = -1;
    for (uint32_t ctx = FMaxCtx; ctx; ctx = Suffix(ctx)) {
      const uint32_t n = NumStats(ctx);
      uint32_t sum = 0, distinct = 0;
      for (uint32_t i = 0; i < n; ++i) {
        const uint32_t s = Stats(ctx) + i;
        if (Masked(Sym(s))) continue;
        sum += Freq(s);
        ++distinct;
      }
      if (distinct == 0) continue;
      const uint32_t esc = EscapeFreq(distinct);
      const uint32_t count = rc.GetFreq(sum + esc);
      if (count >= sum + esc) return -1;
      if (count < sum) {
        uint32_t cum = 0;
        for (uint32_t i = 0; i < n; ++i) {
          const uint32_t s = Stats(ctx) + i;
          if (Masked(Sym(s))) continue;
          if (count < cum + Freq(s)) {
            rc.Decode(cum, Freq(s));
            found = ctx, foundState = s, symbol = Sym(s);
            break;
          }
          cum += Freq(s);
        }
        break;
      }
      rc.Decode(sum, esc);
      MaskAll(ctx);
    }
    if (!found) {
      const uint32_t total = 257 - FMaskedCount;
      const uint32_t count = rc.GetFreq(total);
      if (count >= total) return -1;
      uint32_t seen = 0;
      for (int s = 0; s <= kEndOfData; ++s) {
        if (Masked(s)) continue;
        if (seen == count) {
          symbol = s;
          break;
        }
        ++seen;
      }
      if (symbol < 0) return -1;
      rc.Decode(count, 1);
    }
    if (symbol != kEndOfData) Update(found, foundState, symbol);
    return symbol;
  }

 private:
  // ---- unit access
  uint32_t NumStats(uint32_t c) const { return LU[c].a & 0xFFFF; }
  uint32_t Order(uint32_t c) const { return (LU[c].a >> 16) & 0xFF; }
  uint32_t SumFreq(uint32_t c) const { return LU[c].b; }
  uint32_t Stats(uint32_t c) const { return LU[c + 1].a; }
  uint32_t Suffix(uint32_t c) const { return LU[c + 1].b; }
  int Sym(uint32_t s) const { return static_cast<int>(LU[s].a & 0xFF); }
  uint32_t Freq(uint32_t s) const { return LU[s].a >> 8; }
  uint32_t Successor(uint32_t s) const { return LU[s].b; }
  void SetFreq(uint32_t s, uint32_t f) { LU[s].a = (LU[s].a & 0xFF) | (f << 8); }

  static uint32_t EscapeFreq(uint32_t distinct) { return 2 * distinct; }

  // ---- masks of the symbols refused in higher contexts
  void NewMask() {
    if (++FStamp == 0) {
      std::memset(FMask, 0, sizeof(FMask));
      FStamp = 1;
    }
    FMaskedCount = 0;
  }
  bool Masked(int sym) const { return sym < 256 && FMask[sym] == FStamp; }
  void MaskAll(uint32_t ctx) {
    for (uint32_t i = 0; i < NumStats(ctx); ++i) {
      const int sym = Sym(Stats(ctx) + i);
      if (FMask[sym] != FStamp) {
        FMask[sym] = FStamp;
        ++FMaskedCount;
      }
    }
  }

  // ---- memory
  uint32_t Alloc(uint32_t count, int cls) {
    if (cls >= 0 && FFreeList[cls]) {
      const uint32_t b = FFreeList[cls];
      FFreeList[cls] = LU[b].a;
      return b;
    }
    if (FUnits - FNext < count) return 0;
    const uint32_t b = FNext;
    FNext += count;
    return b;
  }
  void Free(uint32_t block, int cls) {
    LU[block].a = FFreeList[cls];
    FFreeList[cls] = block;
  }

  uint32_t NewContext(uint32_t order, uint32_t suffix) {
    const uint32_t c = Alloc(2, -1);
    if (!c) return 0;
    LU[c] = {order << 16, 0};
    LU[c + 1] = {0, suffix};
    return c;
  }

  void Restart() {
    FNext = 1;
    std::memset(FFreeList, 0, sizeof(FFreeList));
    FFrozen = false;
    FRoot = NewContext(0, 0);
    FMaxCtx = FRoot;
  }

  // Memory ran out: the model starts again, or stops growing.
  void OutOfMemory() {
    if (FMethod == kPPMdRestart)
      Restart();
    else
      FFrozen = true;
  }

  // ---- model update
  uint32_t FindState(uint32_t ctx, int sym) const {
    for (uint32_t i = 0; i < NumStats(ctx); ++i)
      if (Sym(Stats(ctx) + i) == sym) return Stats(ctx) + i;
    return 0;
  }

  void Rescale(uint32_t ctx) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < NumStats(ctx); ++i) {
      const uint32_t s = Stats(ctx) + i;
      const uint32_t f = (Freq(s) + 1) / 2;
      SetFreq(s, f);
      sum += f;
    }
    LU[ctx].b = sum;
  }

  bool AddState(uint32_t ctx, int sym) {
    const uint32_t n = NumStats(ctx);
    if (n >= 256) return true;  // cannot happen: the symbol was missing
    const bool full = n == 0 || (n & (n - 1)) == 0;
    if (full) {
      const int cls = ClassFor(n + 1);
      const uint32_t fresh = Alloc(1u << cls, cls);
      if (!fresh) return false;
      if (n) {
        std::memcpy(&LU[fresh], &LU[Stats(ctx)], n * sizeof(Unit));
        Free(Stats(ctx), ClassFor(n));
      }
      LU[ctx + 1].a = fresh;
    }
    LU[Stats(ctx) + n] = {static_cast<uint32_t>(sym) | (kNewFreq << 8), 0};
    LU[ctx].a = (LU[ctx].a & 0xFFFF0000u) | (n + 1);
    LU[ctx].b += kNewFreq;
    if (SumFreq(ctx) > kMaxSumFreq) Rescale(ctx);
    return true;
  }

  // The context one order above ctx after sym, made when missing; 0 when it
  // cannot be had.
  uint32_t SuccessorOf(uint32_t ctx, int sym) {
    const uint32_t s = FindState(ctx, sym);
    if (!s) return 0;
    if (Successor(s)) return Successor(s);
    if (FFrozen) return 0;
    const uint32_t suffix = ctx == FRoot ? FRoot : SuccessorOf(Suffix(ctx), sym);
    if (!suffix) return 0;
    const uint32_t made = NewContext(Order(ctx) + 1, suffix);
    if (!made) return 0;
    // Making contexts moves no state array: s is still the state.
    LU[s].b = made;
    return made;
  }

  void Update(uint32_t found, uint32_t foundState, int sym) {
    if (found) {
      SetFreq(foundState, Freq(foundState) + kFreqStep);
      LU[found].b += kFreqStep;
      // Frequent symbols move forward, so that the searches stay short.
      if (foundState > Stats(found) && Freq(foundState) > Freq(foundState - 1)) {
        std::swap(LU[foundState], LU[foundState - 1]);
        --foundState;
      }
      if (Freq(foundState) > kMaxFreq || SumFreq(found) > kMaxSumFreq) Rescale(found);
    }
    // The symbol joins every context it escaped from, lowest first, so that
    // a context never knows a symbol its suffix does not.
    uint32_t chain[kPPMdMaxOrder + 2];
    int depth = 0;
    for (uint32_t c = FMaxCtx; c && c != found; c = Suffix(c)) chain[depth++] = c;
    if (!FFrozen) {
      for (int i = depth - 1; i >= 0; --i)
        if (!AddState(chain[i], sym)) {
          OutOfMemory();
          if (!FFrozen) return;  // restarted
          break;
        }
    }
    uint32_t base = found ? found : FRoot;
    if (Order(base) == static_cast<uint32_t>(FMaxOrder)) base = Suffix(base);
    uint32_t next = SuccessorOf(base, sym);
    if (!next && !FFrozen) {
      OutOfMemory();
      if (!FFrozen) return;
    }
    if (!next) {
      // Frozen: the deepest context that already exists.
      for (uint32_t c = base; c && !next; c = Suffix(c)) {
        const uint32_t s = FindState(c, sym);
        if (s) next = Successor(s);
      }
      if (!next) next = FRoot;
    }
    FMaxCtx = next;
  }

  const int32_t FMaxOrder;
  const int32_t FMethod;
  Unit* LU;
  const uint32_t FUnits;
  uint32_t FNext = 1;
  uint32_t FFreeList[kClasses] = {};
  bool FFrozen = false;
  uint32_t FRoot = 0;
  uint32_t FMaxCtx = 0;
  uint32_t FMask[256] = {};
  uint32_t FStamp = 0;
  uint32_t FMaskedCount = 0;
};

// At least the root context and one array of every class fit.
constexpr uint32_t kMinUnits = 1024;

std::unique_ptr<Unit[]> TakeModelMemory(int32_t memoryMiB, uint32_t& units) {
  units = static_cast<uint32_t>(static_cast<uint64_t>(memoryMiB) * 1048576u / sizeof(Unit));
  if (units < kMinUnits) return nullptr;
  return std::unique_ptr<Unit[]>(new (std::nothrow) Unit[units]);
}

}  // namespace

uint16_t PPMdParameterWord(int32_t order, int32_t memoryMiB, int32_t method) {
  return static_cast<uint16_t>((order - 1) + 16 * (memoryMiB - 1) + 4096 * method);
}

bool PPMdEncodeBuffer(const void* source, int32_t size, std::vector<uint8_t>& dest, int32_t order, int32_t memoryMiB,
                      int32_t method) {
  dest.clear();
  if (!source || size < 1) return false;
  if (order < kPPMdMinOrder || order > kPPMdMaxOrder || memoryMiB < kPPMdMinMemoryMiB ||
      memoryMiB > kPPMdMaxMemoryMiB || method < kPPMdRestart || method > kPPMdFreeze)
    return false;
  uint32_t units = 0;
  const std::unique_ptr<Unit[]> pool = TakeModelMemory(memoryMiB, units);
  if (!pool) return false;
  dest.reserve(kOutputStep);
  const uint16_t word = PPMdParameterWord(order, memoryMiB, method);
  dest.resize(2);
  platform::PutU16(dest.data(), word);
  Model model(order, method, pool.get(), units);
  RangeEncoder rc(dest);
  const auto* p = static_cast<const uint8_t*>(source);
  for (int32_t i = 0; i < size; ++i) model.Encode(rc, p[i]);
  model.Encode(rc, kEndOfData);
  rc.Flush();
  dest.shrink_to_fit();
  return true;
}

bool PPMdDecodeBuffer(const void* source, int32_t size, std::vector<uint8_t>& dest, int32_t maxOutput) {
  dest.clear();
  if (!source || size < 2 + 4) return false;
  const auto* p = static_cast<const uint8_t*>(source);
  const uint16_t word = platform::GetU16(p);
  const int32_t order = (word & 15) + 1;
  const int32_t memoryMiB = ((word >> 4) & 255) + 1;
  const int32_t method = word >> 12;
  if (order < kPPMdMinOrder || method > kPPMdFreeze) return false;
  uint32_t units = 0;
  const std::unique_ptr<Unit[]> pool = TakeModelMemory(memoryMiB, units);
  if (!pool) return false;
  Model model(order, method, pool.get(), units);
  RangeDecoder rc(p + 2, static_cast<size_t>(size) - 2);
  dest.reserve(kOutputStep);
  while (true) {
    const int symbol = model.Decode(rc);
    if (symbol < 0 || rc.Overrun() > 0) return false;
    if (symbol == kEndOfData) break;
    if (dest.size() >= static_cast<size_t>(maxOutput)) return false;
    if (dest.size() == dest.capacity()) dest.reserve(dest.capacity() + kOutputStep);
    dest.push_back(static_cast<uint8_t>(symbol));
  }
  dest.shrink_to_fit();
  return true;
}

}  // namespace cfs
