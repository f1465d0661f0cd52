// The PPM coder: model, sub-allocator, binary and secondary-escape tables,
// rescaling, restart and the carry-less range coder.
//
// The model lives in one pool of 12-byte units addressed by 32-bit byte
// offsets (0 = none; the pool proper starts at offset kBase). A context is
// one unit:
//   0  2  StateCount (0: text context)
//   2  2  FrequencyTotal        | 2 1 inline Symbol, 3 1 inline Frequency,
//   4  4  StateArray            | 4 4 inline Successor  (StateCount <= 1)
//   8  4  Suffix
// A state is 6 bytes: Symbol, Frequency, Successor (4). The overlap of
// FrequencyTotal with the inline symbol and frequency is part of the model:
// reading a binary context's total gives symbol + 256 * frequency.
#include "engine/foundation/DVEPPM.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include "platform/rtl/ByteOrder.h"

namespace dve {
namespace {

constexpr uint32_t kUnitSize = 12;
constexpr uint32_t kStateSize = 6;
constexpr uint32_t kBase = kUnitSize;  // offset 0 stays "none"
constexpr int kIndexCount = 38;
constexpr uint32_t kReserveUnits = 16384;
constexpr int kMaxFreq = 124;
constexpr int kBinTotalBits = 14;
constexpr uint32_t kBinTotal = 1u << kBinTotalBits;
constexpr uint32_t kTop = 1u << 24;
constexpr uint32_t kBottom = 1u << 15;
constexpr int kSeeRows = 43;
constexpr int kSeeColumns = 8;
constexpr int64_t kMinPoolBytes = 262144;

constexpr std::array<uint16_t, 16> kBinaryEscapeSeeds = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3, 0x5FFB, 0x5545,
                                                         0x63D1, 0x5D9D, 0x64A1, 0x5ABC, 0x6632, 0x6051,
                                                         0x68F6, 0x549B, 0x6BCA, 0x3AB0};
constexpr std::array<uint8_t, 16> kEscapeByProbability = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};

struct TTables {
  std::array<uint8_t, kIndexCount> IndexToUnits{};
  std::array<uint8_t, 128> UnitsToIndex{};  // by unit count - 1
  std::array<uint8_t, 256> BinaryColumnByStateCount{};
  std::array<uint8_t, 256> SeeRowByStateCount{};

  constexpr TTables() {
    int i = 0;
    uint8_t k = 1;
    for (; i < 4; ++i, k += 1) IndexToUnits[i] = k;
    for (k += 1; i < 8; ++i, k += 2) IndexToUnits[i] = k;
    for (k += 1; i < 12; ++i, k += 3) IndexToUnits[i] = k;
    for (k += 1; i < kIndexCount; ++i, k += 4) IndexToUnits[i] = k;
    int idx = 0;
    for (int n = 1; n <= 128; ++n) {
      if (IndexToUnits[idx] < n) ++idx;
      UnitsToIndex[n - 1] = static_cast<uint8_t>(idx);
    }
    for (int c = 1; c <= 256; ++c) {
      BinaryColumnByStateCount[c - 1] = static_cast<uint8_t>(c <= 6 ? 2 * (c - 1) : (c <= 50 ? 12 : 14));
    }
    for (int s = 0; s < 256; ++s) {
      int v;
      if (s < 4) {
        v = s;
      } else if (s < 12) {
        v = s / 2 + 2;
      } else if (s < 44) {
        v = s / 4 + 5;
      } else {
        v = (s - 44) / 8 + 16;
      }
      SeeRowByStateCount[s] = static_cast<uint8_t>(v);
    }
  }
};
constexpr TTables kTables;
static_assert(kTables.IndexToUnits[4] == 6 && kTables.IndexToUnits[8] == 15 && kTables.IndexToUnits[12] == 28);
static_assert(kTables.IndexToUnits[kIndexCount - 1] == 128);
static_assert(kTables.UnitsToIndex[4] == 4 && kTables.UnitsToIndex[127] == kIndexCount - 1);
static_assert(kTables.SeeRowByStateCount[255] == 42);

struct TSee {
  uint16_t Sum;
  uint8_t Shift;
  uint8_t Count;
};

// The range coder's registers and its byte source or sink. Every byte read
// past the input and every byte that would not fit the output is caught.
struct TRangeCoder {
  uint32_t Low = 0;
  uint32_t Range = 0xFFFFFFFF;
  uint32_t Code = 0;
  const uint8_t* In = nullptr;
  int64_t InSize = 0;
  int64_t InPos = 0;
  uint8_t* Out = nullptr;
  int64_t OutCapacity = 0;
  int64_t OutPos = 0;
  bool Failed = false;

  void Emit(uint32_t byte) {
    if (OutPos >= OutCapacity) {
      Failed = true;
      return;
    }
    Out[OutPos++] = static_cast<uint8_t>(byte);
  }
  void Fetch() {
    if (InPos < InSize) {
      Code = (Code << 8) | In[InPos++];
    } else {
      Code = 0xFFFFFFFF;
    }
  }
  void StartDecoding() {
    for (int i = 0; i < 4; ++i) Fetch();
  }
  // A zero range cannot come from a sound model; stop rather than spin.
  template <bool Decoding>
  void Normalize() {
    for (;;) {
      if ((Low ^ (Low + Range)) < kTop) {
      } else if (Range < kBottom) {
        Range = (0u - Low) & (kBottom - 1);
      } else {
        break;
      }
      if (Range == 0) {
        Failed = true;
        return;
      }
      if constexpr (Decoding) {
        Fetch();
      } else {
        Emit(Low >> 24);
      }
      Low <<= 8;
      Range <<= 8;
    }
  }
  void Flush() {
    for (int i = 0; i < 4; ++i) {
      Emit(Low >> 24);
      Low <<= 8;
    }
  }
  // Divides the range by total; false when the division leaves nothing.
  bool Scale(uint32_t total) {
    if (total == 0 || Range / total == 0) {
      Failed = true;
      return false;
    }
    Range /= total;
    return true;
  }
  void Encode(uint32_t lowCount, uint32_t highCount) {
    Low += Range * lowCount;
    Range *= highCount - lowCount;
  }
  uint32_t Count() const { return (Code - Low) / Range; }
};

class TPPMModel {
 public:
  TPPMModel(int maxOrder, int64_t poolBytes)
      : FMaxOrder(maxOrder), FPoolBytes(static_cast<uint32_t>(poolBytes)), FPoolEnd(kBase + FPoolBytes) {}
  TPPMModel(const TPPMModel&) = delete;
  TPPMModel& operator=(const TPPMModel&) = delete;

  bool AllocatePool() {
    FPool.reset(static_cast<uint8_t*>(std::calloc(static_cast<size_t>(FPoolBytes) + kBase, 1)));
    return FPool != nullptr;
  }
  void StartModel();
  // Codes c (-1 for the end); false when the end was coded or the run failed.
  bool EncodeSymbol(int c);
  // The next symbol, -1 at the end, -2 when the stream is corrupt.
  int DecodeSymbol();

  TRangeCoder Coder;
  int32_t Restarts = 0;
  int32_t Anomalies = 0;
  bool Broken = false;  // a pool access fell outside the pool
  int64_t UsedMemory() const;

 private:
  struct TFree {
    void operator()(uint8_t* p) const { std::free(p); }
  };

  // Pool access. Multi-byte fields are assembled byte by byte, so the
  // layout does not depend on the host and nothing is read through a
  // pointer of another type. Every access is checked against the pool: an
  // offset outside it marks the run as failed and touches nothing.
  bool InPool(uint32_t off, uint32_t width) {
    if (off >= kBase && off <= FPoolEnd && width <= FPoolEnd - off) return true;
    Broken = true;
    return false;
  }
  uint8_t U8(uint32_t off) { return InPool(off, 1) ? FPool[off] : 0; }
  void SetU8(uint32_t off, uint32_t v) {
    if (InPool(off, 1)) FPool[off] = static_cast<uint8_t>(v);
  }
  uint16_t U16(uint32_t off) { return InPool(off, 2) ? platform::GetU16(FPool.get() + off) : 0; }
  void SetU16(uint32_t off, uint32_t v) {
    if (InPool(off, 2)) platform::PutU16(FPool.get() + off, static_cast<uint16_t>(v));
  }
  uint32_t U32(uint32_t off) { return InPool(off, 4) ? platform::GetU32(FPool.get() + off) : 0; }
  void SetU32(uint32_t off, uint32_t v) {
    if (InPool(off, 4)) platform::PutU32(FPool.get() + off, v);
  }
  void Move(uint32_t to, uint32_t from, uint32_t bytes) {
    if (InPool(to, bytes) && InPool(from, bytes)) std::memmove(FPool.get() + to, FPool.get() + from, bytes);
  }
  void Load(uint8_t (&t)[6], uint32_t from) {
    if (InPool(from, 6)) {
      std::memcpy(t, FPool.get() + from, 6);
    } else {
      std::memset(t, 0, 6);
    }
  }
  void Store(uint32_t to, const uint8_t (&t)[6]) {
    if (InPool(to, 6)) std::memcpy(FPool.get() + to, t, 6);
  }

  // Context fields.
  int NumStats(uint32_t c) { return U16(c); }
  void SetNumStats(uint32_t c, int v) { SetU16(c, static_cast<uint32_t>(v)); }
  int SummFreq(uint32_t c) { return U16(c + 2); }
  void SetSummFreq(uint32_t c, int v) { SetU16(c + 2, static_cast<uint32_t>(v)); }
  uint32_t Stats(uint32_t c) { return U32(c + 4); }
  void SetStats(uint32_t c, uint32_t v) { SetU32(c + 4, v); }
  uint32_t Suffix(uint32_t c) { return U32(c + 8); }
  void SetSuffix(uint32_t c, uint32_t v) { SetU32(c + 8, v); }
  static uint32_t OneState(uint32_t c) { return c + 2; }

  // State fields.
  int Sym(uint32_t s) { return U8(s); }
  int Freq(uint32_t s) { return U8(s + 1); }
  void SetFreq(uint32_t s, int v) { SetU8(s + 1, static_cast<uint32_t>(v)); }
  uint32_t Successor(uint32_t s) { return U32(s + 2); }
  void SetSuccessor(uint32_t s, uint32_t v) { SetU32(s + 2, v); }
  void SetState(uint32_t s, int sym, int freq, uint32_t successor) {
    SetU8(s, static_cast<uint32_t>(sym));
    SetU8(s + 1, static_cast<uint32_t>(freq));
    SetU32(s + 2, successor);
  }
  void SwapStates(uint32_t a, uint32_t b) {
    uint8_t t[kStateSize];
    Load(t, a);
    Move(a, b, kStateSize);
    Store(b, t);
  }
  // The bytes of a context's state array (Symbol at 6 i, Frequency at
  // 6 i + 1), checked once against the pool; null when it lies outside.
  const uint8_t* StateBytes(uint32_t c, uint32_t& st, int& n) {
    st = Stats(c);
    n = NumStats(c);
    if (n > 0 && InPool(st, kStateSize * static_cast<uint32_t>(n))) return FPool.get() + st;
    Broken = true;
    n = 0;
    return nullptr;
  }
  // The state of sym in a context with several states, or 0.
  uint32_t FindState(uint32_t c, int sym) {
    uint32_t st;
    int n;
    const uint8_t* a = StateBytes(c, st, n);
    for (int i = 0; i < n; ++i) {
      if (a[kStateSize * i] == sym) return st + kStateSize * static_cast<uint32_t>(i);
    }
    return 0;
  }
  bool Masked(int sym) const { return FMasks[static_cast<size_t>(sym)] == FMaskStamp; }
  void Mask(int sym) { FMasks[static_cast<size_t>(sym)] = FMaskStamp; }

  // Sub-allocator.
  void InsertNode(uint32_t p, int index) {
    SetU32(p, FFreeHead[index]);
    FFreeHead[index] = p;
    ++FFreeCount[index];
  }
  uint32_t RemoveNode(int index) {
    const uint32_t p = FFreeHead[index];
    FFreeHead[index] = U32(p);
    --FFreeCount[index];
    return p;
  }
  void SplitBlock(uint32_t p, int oldIndex, int newIndex);
  uint32_t AllocUnitsRare(int index);
  uint32_t AllocUnits(int units);
  uint32_t AllocContext();
  void FreeUnits(uint32_t p, int units) { InsertNode(p, kTables.UnitsToIndex[units - 1]); }
  uint32_t ExpandUnits(uint32_t p, int oldUnits);
  uint32_t ShrinkUnits(uint32_t p, int oldUnits, int newUnits);

  // Model.
  void RestartModel();
  void Rescale(uint32_t c);
  void UpdateModel();
  bool CreateSuccessors(int mode, uint32_t p);
  void AfterFound();
  uint16_t& BinaryProbability(uint32_t c);
  void BinaryHit(uint32_t s, uint16_t& p);
  void BinaryMiss(uint32_t s, uint16_t& p);
  void FirstHit(uint32_t c, uint32_t s);
  void LaterHit(uint32_t c, uint32_t s);
  void MaskContext(uint32_t c);
  uint32_t EscapeFrequency(uint32_t c, TSee*& see);
  void EscapeFound(uint32_t c, uint32_t s, TSee* see);
  // Escapes down to the next context with unmasked states; false at the
  // end of the chain.
  bool EscapeToSuffix();

  const int FMaxOrder;
  const uint32_t FPoolBytes;
  const uint32_t FPoolEnd;
  std::unique_ptr<uint8_t[], TFree> FPool;
  uint32_t FPoolLow = 0;
  uint32_t FPoolHigh = 0;
  bool FReserveUnused = true;
  std::array<uint32_t, kIndexCount> FFreeHead{};
  std::array<int64_t, kIndexCount> FFreeCount{};

  uint32_t FCur = 0;   // CurrentContext
  uint32_t FTop = 0;   // TopContext
  uint32_t FText = 0;  // the current text context
  uint32_t FCodedState = 0;
  int FOrderDrop = 0;
  int FMaskedCount = 0;
  int FPromotionEscape = 0;
  int FLastHit = 0;
  uint8_t FMaskStamp = 1;
  std::array<uint8_t, 256> FMasks{};
  uint16_t FBinProb[128][16] = {};
  TSee FSee[kSeeRows][kSeeColumns] = {};
  TSee FDummySee{};
};

// ---- Sub-allocator -------------------------------------------------------

void TPPMModel::SplitBlock(uint32_t p, int oldIndex, int newIndex) {
  int diff = kTables.IndexToUnits[oldIndex] - kTables.IndexToUnits[newIndex];
  uint32_t tail = p + kUnitSize * kTables.IndexToUnits[newIndex];
  int i = kTables.UnitsToIndex[diff - 1];
  if (kTables.IndexToUnits[i] != diff) {
    --i;
    InsertNode(tail, i);
    tail += kUnitSize * kTables.IndexToUnits[i];
    diff -= kTables.IndexToUnits[i];
  }
  InsertNode(tail, kTables.UnitsToIndex[diff - 1]);
}

uint32_t TPPMModel::AllocUnitsRare(int index) {
  if (FReserveUnused) {
    FReserveUnused = false;
    for (uint32_t k = 0; k < kReserveUnits / 128; ++k) InsertNode(kBase + k * 128 * kUnitSize, kIndexCount - 1);
  }
  for (int i = index + 1; i < kIndexCount; ++i) {
    if (FFreeHead[i] != 0) {
      const uint32_t p = RemoveNode(i);
      SplitBlock(p, i, index);
      return p;
    }
  }
  return 0;
}

uint32_t TPPMModel::AllocUnits(int units) {
  const int index = kTables.UnitsToIndex[units - 1];
  if (FFreeHead[index] != 0) return RemoveNode(index);
  const uint32_t bytes = kUnitSize * kTables.IndexToUnits[index];
  if (FPoolHigh - FPoolLow >= bytes) {
    const uint32_t p = FPoolLow;
    FPoolLow += bytes;
    return p;
  }
  return AllocUnitsRare(index);
}

uint32_t TPPMModel::AllocContext() {
  if (FPoolHigh != FPoolLow) {
    FPoolHigh -= kUnitSize;
    return FPoolHigh;
  }
  return AllocUnits(1);
}

uint32_t TPPMModel::ExpandUnits(uint32_t p, int oldUnits) {
  if (kTables.UnitsToIndex[oldUnits - 1] == kTables.UnitsToIndex[oldUnits]) return p;
  const uint32_t q = AllocUnits(oldUnits + 1);
  if (q == 0) return 0;
  Move(q, p, kUnitSize * static_cast<uint32_t>(oldUnits));
  FreeUnits(p, oldUnits);
  return q;
}

uint32_t TPPMModel::ShrinkUnits(uint32_t p, int oldUnits, int newUnits) {
  const int oldIndex = kTables.UnitsToIndex[oldUnits - 1];
  const int newIndex = kTables.UnitsToIndex[newUnits - 1];
  if (oldIndex == newIndex) return p;
  if (FFreeHead[newIndex] != 0) {
    const uint32_t q = RemoveNode(newIndex);
    Move(q, p, kUnitSize * static_cast<uint32_t>(newUnits));
    InsertNode(p, oldIndex);
    return q;
  }
  SplitBlock(p, oldIndex, newIndex);
  return p;
}

int64_t TPPMModel::UsedMemory() const {
  int64_t freeBytes = 0;
  for (int i = 0; i < kIndexCount; ++i) freeBytes += FFreeCount[i] * kUnitSize * kTables.IndexToUnits[i];
  int64_t used = static_cast<int64_t>(FPoolBytes) - (FPoolHigh - FPoolLow) - freeBytes;
  if (FReserveUnused) used -= static_cast<int64_t>(kReserveUnits) * kUnitSize;
  return used / 4;
}

// ---- Model start and restart --------------------------------------------

void TPPMModel::StartModel() {
  FFreeHead.fill(0);
  FFreeCount.fill(0);
  FReserveUnused = true;
  FPoolLow = kBase + kReserveUnits * kUnitSize;
  FPoolHigh = kBase + (FPoolBytes / kUnitSize) * kUnitSize;

  const uint32_t root = AllocContext();
  SetNumStats(root, 256);
  SetSummFreq(root, 257);
  SetSuffix(root, 0);
  const uint32_t st = AllocUnits(128);
  SetStats(root, st);
  for (int i = 0; i < 256; ++i) SetState(st + kStateSize * static_cast<uint32_t>(i), i, 1, 0);
  FLastHit = 0;

  FOrderDrop = 1;
  uint32_t prev = root;
  for (int i = 1; i <= FMaxOrder; ++i) {
    const uint32_t c = AllocContext();
    SetSuffix(c, prev);
    SetSuccessor(prev == root ? st : OneState(prev), c);
    if (i < FMaxOrder) {
      SetNumStats(c, 1);
      SetState(OneState(c), 0, 1, 0);
    } else {
      SetNumStats(c, 0);
      SetState(OneState(c), 0, 0, 0);
    }
    prev = c;
  }
  FText = prev;
  FCur = FTop = Suffix(prev);
  FCodedState = 0;

  for (int r = 0; r < 128; ++r) {
    for (int k = 0; k < 16; ++k) FBinProb[r][k] = static_cast<uint16_t>(kBinTotal - kBinaryEscapeSeeds[k] / (r + 2));
  }
  for (int k = 0; k < kSeeRows; ++k) {
    for (int j = 0; j < kSeeColumns; ++j) FSee[k][j] = TSee{static_cast<uint16_t>((4 * k + 10) * 8), 3, 3};
  }
  FDummySee = TSee{0, 7, 0};
  FMasks.fill(0);
  FMaskStamp = 1;
}

void TPPMModel::RestartModel() {
  StartModel();
  FMaskStamp = 0;
  ++Restarts;
}

// ---- Rescaling ------------------------------------------------------------

void TPPMModel::Rescale(uint32_t c) {
  const int oldCount = NumStats(c);
  const uint32_t st = Stats(c);
  // The coded state goes to the front; the states before it shift back.
  if (FCodedState != st) {
    uint8_t t[kStateSize];
    Load(t, FCodedState);
    if (FCodedState < st) {
      Broken = true;
      return;
    }
    Move(st + kStateSize, st, FCodedState - st);
    Store(st, t);
  }
  SetFreq(st, Freq(st) + 4);
  int summ = SummFreq(c) + 4;
  int escFreq = summ - Freq(st);
  const int adder = FOrderDrop != 0 ? 1 : 0;
  SetFreq(st, (Freq(st) + adder) >> 1);
  summ = Freq(st);
  for (int i = 1; i < oldCount; ++i) {
    const uint32_t s = st + kStateSize * static_cast<uint32_t>(i);
    escFreq -= Freq(s);
    SetFreq(s, (Freq(s) + adder) >> 1);
    summ += Freq(s);
    if (Freq(s) > Freq(s - kStateSize)) {
      uint8_t t[kStateSize];
      Load(t, s);
      uint32_t j = s;
      do {
        Move(j, j - kStateSize, kStateSize);
        j -= kStateSize;
      } while (j != st && t[1] > Freq(j - kStateSize));
      Store(j, t);
    }
  }
  int newCount = oldCount;
  if (Freq(st + kStateSize * static_cast<uint32_t>(oldCount - 1)) == 0) {
    int zeros = 0;
    while (zeros < oldCount - 1 && Freq(st + kStateSize * static_cast<uint32_t>(oldCount - 1 - zeros)) == 0) ++zeros;
    escFreq += zeros;
    newCount = oldCount - zeros;
    SetNumStats(c, newCount);
    if (newCount == 1) {
      uint8_t t[kStateSize];
      Load(t, st);
      int f = t[1];
      do {
        f -= f >> 1;
        escFreq >>= 1;
      } while (escFreq > 1);
      t[1] = static_cast<uint8_t>(f);
      FreeUnits(st, (oldCount + 1) / 2);
      Store(OneState(c), t);
      FCodedState = OneState(c);
      return;
    }
  }
  summ += escFreq - (escFreq >> 1);
  SetSummFreq(c, summ);
  uint32_t nst = st;
  if (newCount != oldCount) nst = ShrinkUnits(st, (oldCount + 1) / 2, (newCount + 1) / 2);
  SetStats(c, nst);
  FCodedState = nst;
}

// ---- Successor creation and model update ---------------------------------

bool TPPMModel::CreateSuccessors(int mode, uint32_t p) {
  const uint32_t fs = FCodedState;
  const int fsSym = Sym(fs);
  const uint32_t pending = Successor(fs);
  if (pending == 0 || NumStats(pending) != 0) {
    ++Anomalies;
    return false;
  }
  std::array<uint32_t, ppm::kMaxOrder + 2> collected{};
  size_t count = 0;
  uint32_t pc = FCur;
  bool walk = true;
  if (mode == 0) {
    collected[count++] = fs;
    if (Suffix(FCur) == 0) walk = false;
  } else if (mode == 2) {
    pc = Suffix(FCur);
    if (pc == 0) {
      ++Anomalies;
      return false;
    }
  }
  if (walk && Suffix(pc) == 0) {
    ++Anomalies;
    walk = false;
  }
  if (walk) {
    bool first = true;
    do {
      uint32_t s;
      pc = Suffix(pc);
      if (first && p != 0) {
        s = p;
      } else {
        s = NumStats(pc) == 1 ? OneState(pc) : FindState(pc, fsSym);
        if (s == 0) {
          ++Anomalies;
          return false;
        }
      }
      first = false;
      if (Successor(s) != pending) {
        pc = Successor(s);
        if (pc == 0) {
          ++Anomalies;
          return false;
        }
        break;
      }
      if (count == collected.size()) {
        ++Anomalies;
        return false;
      }
      collected[count++] = s;
    } while (Suffix(pc) != 0);
  }

  // The pending state: the text context's symbol and its next text context,
  // with a frequency inherited from pc.
  const uint32_t up = OneState(pending);
  int upFreq;
  if (NumStats(pc) == 1) {
    upFreq = Freq(OneState(pc));
  } else {
    const uint32_t s = FindState(pc, Sym(up));
    if (s == 0) {
      ++Anomalies;
      return false;
    }
    const uint32_t cf = static_cast<uint32_t>(Freq(s) - 1);
    const uint32_t s0 = static_cast<uint32_t>(SummFreq(pc) - NumStats(pc)) - cf;
    if (2 * cf <= s0) {
      upFreq = 1 + (5 * cf > s0 ? 1 : 0);
    } else {
      upFreq = static_cast<int>(1 + (2 * cf + 3 * s0 - 1) / (2 * s0));
    }
    if (upFreq > 255) {
      ++Anomalies;
      return false;
    }
  }
  SetFreq(up, upFreq);

  while (count > 0) {
    const uint32_t c = AllocContext();
    if (c == 0) return false;
    SetNumStats(c, 1);
    Move(OneState(c), up, kStateSize);
    SetSuffix(c, pc);
    SetSuccessor(collected[--count], c);
    pc = c;
  }
  if (FOrderDrop == 0) {
    SetNumStats(pending, 1);
    SetSuffix(pending, pc);
  }
  return true;
}

void TPPMModel::UpdateModel() {
  const uint32_t fs = FCodedState;
  const int fsSym = Sym(fs);
  const int fsFreq = Freq(fs);
  const uint32_t fsSucc = Successor(fs);

  uint32_t p = 0;
  if (fsFreq < 31 && Suffix(FCur) != 0) {
    const uint32_t c = Suffix(FCur);
    if (NumStats(c) == 1) {
      p = OneState(c);
      if (Freq(p) < 32) SetFreq(p, Freq(p) + 1);
    } else {
      p = FindState(c, fsSym);
      if (p == 0) {
        ++Anomalies;
      } else {
        if (p != Stats(c) && Freq(p) >= Freq(p - kStateSize)) {
          SwapStates(p, p - kStateSize);
          p -= kStateSize;
        }
        if (Freq(p) < kMaxFreq - 16) {
          SetFreq(p, Freq(p) + 2);
          SetSummFreq(c, SummFreq(c) + 2);
        }
      }
    }
  }

  if (FOrderDrop == 0) {
    if (!CreateSuccessors(2, 0)) {
      RestartModel();
      return;
    }
    FCur = FTop = Successor(fs);
    return;
  }

  --FOrderDrop;
  uint32_t successor;
  int mode;
  if (FOrderDrop == 0) {
    successor = fsSucc;
    mode = 1;
  } else {
    successor = AllocContext();
    if (successor == 0) {
      RestartModel();
      return;
    }
    SetNumStats(successor, 0);
    SetState(OneState(successor), 0, 0, 0);
    SetSuffix(successor, 0);
    mode = 0;
  }
  if (NumStats(FText) == 0) {
    SetU8(OneState(FText), static_cast<uint32_t>(fsSym));
    SetSuccessor(OneState(FText), successor);
  }

  const int ns = NumStats(FCur);
  const uint32_t s0 = static_cast<uint32_t>(SummFreq(FCur) - ns - (fsFreq - 1));
  int steps = 0;
  for (uint32_t pc = FTop; pc != FCur; pc = Suffix(pc)) {
    if (pc == 0 || ++steps > ppm::kMaxOrder + 1) {
      Broken = true;
      return;
    }
    const int k = NumStats(pc);
    if (k != 1) {
      if ((k & 1) == 0) {
        const uint32_t st = ExpandUnits(Stats(pc), k / 2);
        if (st == 0) {
          RestartModel();
          return;
        }
        SetStats(pc, st);
      }
      const int sf = SummFreq(pc);
      SetSummFreq(pc, sf + (2 * k < ns ? 1 : 0) + 2 * ((4 * k <= ns && sf <= 8 * k) ? 1 : 0));
    } else {
      const uint32_t st = AllocUnits(1);
      if (st == 0) {
        RestartModel();
        return;
      }
      Move(st, OneState(pc), kStateSize);
      SetStats(pc, st);
      const int f = Freq(st) < kMaxFreq / 4 - 1 ? 2 * Freq(st) : kMaxFreq - 4;
      SetFreq(st, f);
      SetSummFreq(pc, f + FPromotionEscape + (ns > 3 ? 1 : 0));
    }
    const uint32_t total = static_cast<uint32_t>(SummFreq(pc));
    const uint32_t cf = 2 * static_cast<uint32_t>(fsFreq) * (total + 6);
    const uint32_t sf = s0 + total;
    int newFreq;
    if (cf < 6 * sf) {
      newFreq = 1 + (cf > sf ? 1 : 0) + (cf >= 4 * sf ? 1 : 0);
      SetSummFreq(pc, SummFreq(pc) + 3);
    } else {
      newFreq = 4 + (cf >= 9 * sf ? 1 : 0) + (cf >= 12 * sf ? 1 : 0) + (cf >= 15 * sf ? 1 : 0);
      SetSummFreq(pc, SummFreq(pc) + newFreq);
    }
    const int n = NumStats(pc);
    SetState(Stats(pc) + kStateSize * static_cast<uint32_t>(n), fsSym, newFreq, successor);
    SetNumStats(pc, n + 1);
  }

  if (fsSucc != 0) {
    if (NumStats(fsSucc) == 0 && !CreateSuccessors(mode, p)) {
      RestartModel();
      return;
    }
    FCur = Successor(fs);
  } else {
    SetSuccessor(fs, successor);
    ++FOrderDrop;
  }
  FTop = FCur;
  FText = successor;
}

void TPPMModel::AfterFound() {
  const uint32_t succ = Successor(FCodedState);
  if (FOrderDrop == 0 && succ != 0 && NumStats(succ) > 0) {
    FCur = FTop = succ;
  } else {
    UpdateModel();
    if (FMaskStamp == 0) {
      FMasks.fill(0);
      FMaskStamp = 1;
    }
  }
}

// ---- Coding steps shared by encoder and decoder ---------------------------

uint16_t& TPPMModel::BinaryProbability(uint32_t c) {
  const uint32_t s = OneState(c);
  int row = Freq(s) - 1;
  if (row < 0 || row > 127) {
    ++Anomalies;
    row = row < 0 ? 0 : 127;
  }
  const int suffixCount = Suffix(c) != 0 ? NumStats(Suffix(c)) : 1;
  const int column = FLastHit + kTables.BinaryColumnByStateCount[static_cast<size_t>((suffixCount - 1) & 0xFF)];
  return FBinProb[row][column];
}

void TPPMModel::BinaryHit(uint32_t s, uint16_t& p) {
  if (Freq(s) < 128) SetFreq(s, Freq(s) + 1);
  p = static_cast<uint16_t>(p - ((p + 32) >> 7) + 128);
  FLastHit = 1;
  FCodedState = s;
}

void TPPMModel::BinaryMiss(uint32_t s, uint16_t& p) {
  p = static_cast<uint16_t>(p - ((p + 32) >> 7));
  FPromotionEscape = kEscapeByProbability[static_cast<size_t>(p >> 10) & 15];
  FMaskedCount = 1;
  Mask(Sym(s));
  FLastHit = 0;
  FCodedState = 0;
}

void TPPMModel::FirstHit(uint32_t c, uint32_t s) {
  FLastHit = 2 * Freq(s) > SummFreq(c) ? 1 : 0;
  SetFreq(s, Freq(s) + 4);
  SetSummFreq(c, SummFreq(c) + 4);
  FCodedState = s;
  if (Freq(s) > kMaxFreq) Rescale(c);
}

void TPPMModel::LaterHit(uint32_t c, uint32_t s) {
  FLastHit = 0;
  SetFreq(s, Freq(s) + 4);
  SetSummFreq(c, SummFreq(c) + 4);
  if (Freq(s) > Freq(s - kStateSize)) {
    SwapStates(s, s - kStateSize);
    s -= kStateSize;
  }
  FCodedState = s;
  if (Freq(s) > kMaxFreq) Rescale(c);
}

void TPPMModel::MaskContext(uint32_t c) {
  uint32_t st;
  int n;
  const uint8_t* a = StateBytes(c, st, n);
  for (int i = 0; i < n; ++i) Mask(a[kStateSize * i]);
  FMaskedCount = NumStats(c);
  FCodedState = 0;
}

uint32_t TPPMModel::EscapeFrequency(uint32_t c, TSee*& see) {
  const int ns = NumStats(c);
  if (ns == 256) {
    see = &FDummySee;
    return 1;
  }
  const int diff = ns - FMaskedCount;
  const int suffixCount = Suffix(c) != 0 ? NumStats(Suffix(c)) : 0;
  const int column =
      (diff < suffixCount - ns ? 1 : 0) + (SummFreq(c) < 11 * ns ? 2 : 0) + (FMaskedCount > diff ? 4 : 0);
  see = &FSee[kTables.SeeRowByStateCount[static_cast<size_t>(diff - 1)]][column];
  const uint32_t r = static_cast<uint32_t>(see->Sum >> see->Shift);
  see->Sum = static_cast<uint16_t>(see->Sum - r);
  const uint32_t est = r & 1023;
  return est != 0 ? est : 1;
}

void TPPMModel::EscapeFound(uint32_t c, uint32_t s, TSee* see) {
  if (see->Shift < 7 && --see->Count == 0) {
    see->Sum = static_cast<uint16_t>(see->Sum + see->Sum);
    see->Count = static_cast<uint8_t>(3 << see->Shift);
    ++see->Shift;
  }
  SetFreq(s, Freq(s) + 4);
  SetSummFreq(c, SummFreq(c) + 4);
  FCodedState = s;
  if (Freq(s) > kMaxFreq) Rescale(c);
  ++FMaskStamp;
}

bool TPPMModel::EscapeToSuffix() {
  for (int steps = 0;; ++steps) {
    ++FOrderDrop;
    FCur = Suffix(FCur);
    if (FCur == 0 || steps > ppm::kMaxOrder + 1) return false;
    const int n = NumStats(FCur);
    if (n > FMaskedCount) return true;
    // A context with no more states than are masked has nothing left to
    // code; the sound model never reaches one with fewer.
    if (n < FMaskedCount) ++Anomalies;
  }
}

// ---- Encoder --------------------------------------------------------------

bool TPPMModel::EncodeSymbol(int c) {
  if (NumStats(FCur) == 0) Broken = true;
  if (Broken) return false;
  if (NumStats(FCur) == 1) {
    const uint32_t s = OneState(FCur);
    uint16_t& p = BinaryProbability(FCur);
    Coder.Range >>= kBinTotalBits;
    if (Sym(s) == c) {
      Coder.Encode(0, p);
      BinaryHit(s, p);
    } else {
      Coder.Encode(p, kBinTotal);
      BinaryMiss(s, p);
    }
  } else {
    uint32_t st;
    int n;
    const uint8_t* a = StateBytes(FCur, st, n);
    if (a == nullptr) return false;
    if (!Coder.Scale(static_cast<uint32_t>(SummFreq(FCur)))) return false;
    uint32_t cum = a[1];
    if (a[0] == c) {
      Coder.Encode(0, cum);
      FirstHit(FCur, st);
    } else {
      uint32_t found = 0;
      uint32_t lowCount = 0;
      for (int i = 1; i < n; ++i) {
        if (a[kStateSize * i] == c) {
          found = st + kStateSize * static_cast<uint32_t>(i);
          lowCount = cum;
          break;
        }
        cum += a[kStateSize * i + 1];
      }
      if (found != 0) {
        Coder.Encode(lowCount, lowCount + static_cast<uint32_t>(Freq(found)));
        LaterHit(FCur, found);
      } else {
        Coder.Encode(cum, static_cast<uint32_t>(SummFreq(FCur)));
        MaskContext(FCur);
      }
    }
  }
  while (FCodedState == 0) {
    Coder.Normalize<false>();
    if (Coder.Failed) return false;
    if (!EscapeToSuffix()) {
      Coder.Flush();
      return false;
    }
    TSee* see = nullptr;
    const uint32_t est = EscapeFrequency(FCur, see);
    uint32_t st;
    int n;
    const uint8_t* a = StateBytes(FCur, st, n);
    if (a == nullptr) return false;
    uint32_t sum = 0;
    uint32_t found = 0;
    uint32_t lowCount = 0;
    for (int i = 0; i < n; ++i) {
      const int sym = a[kStateSize * i];
      if (Masked(sym)) continue;
      if (sym == c) {
        found = st + kStateSize * static_cast<uint32_t>(i);
        lowCount = sum;
      }
      sum += a[kStateSize * i + 1];
    }
    const uint32_t total = sum + est;
    if (!Coder.Scale(total)) return false;
    if (found != 0) {
      Coder.Encode(lowCount, lowCount + static_cast<uint32_t>(Freq(found)));
      EscapeFound(FCur, found, see);
    } else {
      Coder.Encode(sum, total);
      see->Sum = static_cast<uint16_t>(see->Sum + total);
      MaskContext(FCur);
    }
  }
  AfterFound();
  Coder.Normalize<false>();
  return !Coder.Failed && !Broken;
}

// ---- Decoder --------------------------------------------------------------

int TPPMModel::DecodeSymbol() {
  constexpr int kCorrupt = -2;
  if (NumStats(FCur) == 0) Broken = true;
  if (Broken) return kCorrupt;
  if (NumStats(FCur) == 1) {
    const uint32_t s = OneState(FCur);
    uint16_t& p = BinaryProbability(FCur);
    Coder.Range >>= kBinTotalBits;
    const uint32_t count = Coder.Count();
    if (count < p) {
      Coder.Encode(0, p);
      BinaryHit(s, p);
    } else {
      if (count >= kBinTotal) return kCorrupt;
      Coder.Encode(p, kBinTotal);
      BinaryMiss(s, p);
    }
  } else {
    uint32_t st;
    int n;
    const uint8_t* a = StateBytes(FCur, st, n);
    if (a == nullptr) return kCorrupt;
    const uint32_t total = static_cast<uint32_t>(SummFreq(FCur));
    if (!Coder.Scale(total)) return kCorrupt;
    const uint32_t count = Coder.Count();
    if (count >= total) return kCorrupt;
    uint32_t cum = a[1];
    if (count < cum) {
      Coder.Encode(0, cum);
      FirstHit(FCur, st);
    } else {
      uint32_t found = 0;
      uint32_t lowCount = 0;
      for (int i = 1; i < n; ++i) {
        const uint32_t next = cum + a[kStateSize * i + 1];
        if (count < next) {
          found = st + kStateSize * static_cast<uint32_t>(i);
          lowCount = cum;
          break;
        }
        cum = next;
      }
      if (found != 0) {
        Coder.Encode(lowCount, lowCount + static_cast<uint32_t>(Freq(found)));
        LaterHit(FCur, found);
      } else {
        Coder.Encode(cum, total);
        MaskContext(FCur);
      }
    }
  }
  while (FCodedState == 0) {
    Coder.Normalize<true>();
    if (Coder.Failed) return kCorrupt;
    if (!EscapeToSuffix()) return -1;
    TSee* see = nullptr;
    const uint32_t est = EscapeFrequency(FCur, see);
    uint32_t st;
    int n;
    const uint8_t* a = StateBytes(FCur, st, n);
    if (a == nullptr) return kCorrupt;
    uint32_t sum = 0;
    for (int i = 0; i < n; ++i) {
      if (!Masked(a[kStateSize * i])) sum += a[kStateSize * i + 1];
    }
    const uint32_t total = sum + est;
    if (!Coder.Scale(total)) return kCorrupt;
    const uint32_t count = Coder.Count();
    if (count >= total) return kCorrupt;
    uint32_t cum = 0;
    uint32_t found = 0;
    for (int i = 0; i < n; ++i) {
      if (Masked(a[kStateSize * i])) continue;
      const uint32_t next = cum + a[kStateSize * i + 1];
      if (count < next) {
        found = st + kStateSize * static_cast<uint32_t>(i);
        break;
      }
      cum = next;
    }
    if (found != 0) {
      Coder.Encode(cum, cum + static_cast<uint32_t>(Freq(found)));
      EscapeFound(FCur, found, see);
    } else {
      Coder.Encode(sum, total);
      see->Sum = static_cast<uint16_t>(see->Sum + total);
      MaskContext(FCur);
    }
  }
  const int symbol = Sym(FCodedState);
  AfterFound();
  Coder.Normalize<true>();
  if (Coder.Failed || Broken) return kCorrupt;
  return symbol;
}

int64_t PoolBytesFor(int memoryMiB, int64_t poolBytes) {
  return poolBytes > 0 ? poolBytes : static_cast<int64_t>(memoryMiB) * 1048576;
}

bool PoolBytesValid(int64_t poolBytes) {
  return poolBytes >= kMinPoolBytes && poolBytes <= static_cast<int64_t>(ppm::kMaxMemoryMiB) * 1048576;
}

}  // namespace

int32_t DVEPPMCompressEx(const uint8_t* inBuf, int32_t inSize, uint8_t* outBuf, int32_t outCapacity, int maxOrder,
                         int memoryMiB, int64_t poolBytes, TDVEPPMRunInfo* info) {
  if (inBuf == nullptr || inSize <= 0 || outBuf == nullptr || outCapacity < ppm::kHeaderSize) return 0;
  if (maxOrder < ppm::kMinOrder || maxOrder > ppm::kMaxOrder) return 0;
  if (memoryMiB < ppm::kMinMemoryMiB || memoryMiB > ppm::kMaxMemoryMiB) return 0;
  const int64_t bytes = PoolBytesFor(memoryMiB, poolBytes);
  if (!PoolBytesValid(bytes)) return 0;

  auto model = std::make_unique<TPPMModel>(maxOrder, bytes);
  if (!model->AllocatePool()) return 0;
  const uint32_t header = ppm::MakeHeader(maxOrder, memoryMiB);
  platform::PutU32(outBuf, header);
  TRangeCoder& rc = model->Coder;
  rc.Out = outBuf + ppm::kHeaderSize;
  rc.OutCapacity = outCapacity - ppm::kHeaderSize;
  model->StartModel();
  bool ok = true;
  for (int32_t i = 0; i < inSize && ok; ++i) ok = model->EncodeSymbol(inBuf[i]);
  if (ok) {
    // The end: -1 matches no state, so the coder escapes past the root.
    model->EncodeSymbol(-1);
    ok = !rc.Failed && !model->Broken;
  }
  if (info != nullptr) {
    info->Restarts = model->Restarts;
    info->Anomalies = model->Anomalies + (model->Broken ? 1 : 0);
    info->UsedMemory = model->UsedMemory();
  }
  if (!ok) return 0;
  return static_cast<int32_t>(rc.OutPos + ppm::kHeaderSize);
}

int32_t DVEPPMDecompressEx(const uint8_t* inBuf, int32_t inSize, uint8_t* outBuf, int32_t outCapacity,
                           int64_t poolBytes, TDVEPPMRunInfo* info) {
  if (inBuf == nullptr || inSize < ppm::kHeaderSize || outBuf == nullptr || outCapacity <= 0) return 0;
  const uint32_t header = platform::GetU32(inBuf);
  if (((header >> 12) & 15) != ppm::kVariant) return 0;
  const int maxOrder = static_cast<int>(header & 15) + 1;
  const int memoryMiB = static_cast<int>((header >> 4) & 0xFF) + 1;
  if (maxOrder < ppm::kMinOrder) return 0;
  const int64_t bytes = PoolBytesFor(memoryMiB, poolBytes);
  if (!PoolBytesValid(bytes)) return 0;

  auto model = std::make_unique<TPPMModel>(maxOrder, bytes);
  if (!model->AllocatePool()) return 0;
  TRangeCoder& rc = model->Coder;
  rc.In = inBuf + ppm::kHeaderSize;
  rc.InSize = inSize - ppm::kHeaderSize;
  rc.StartDecoding();
  model->StartModel();
  int32_t produced = 0;
  bool ok = true;
  for (;;) {
    const int symbol = model->DecodeSymbol();
    if (symbol == -1) break;
    if (symbol < 0 || produced >= outCapacity) {
      ok = false;
      break;
    }
    outBuf[produced++] = static_cast<uint8_t>(symbol);
  }
  if (info != nullptr) {
    info->Restarts = model->Restarts;
    info->Anomalies = model->Anomalies + (model->Broken ? 1 : 0);
    info->UsedMemory = model->UsedMemory();
  }
  return ok ? produced : 0;
}

int32_t DVEPPMCompress(const uint8_t* inBuf, int32_t inSize, uint8_t* outBuf, int32_t outCapacity, int maxOrder,
                       int memoryMiB) {
  return DVEPPMCompressEx(inBuf, inSize, outBuf, outCapacity, maxOrder, memoryMiB, 0, nullptr);
}

int32_t DVEPPMDecompress(const uint8_t* inBuf, int32_t inSize, uint8_t* outBuf, int32_t outCapacity) {
  return DVEPPMDecompressEx(inBuf, inSize, outBuf, outCapacity, 0, nullptr);
}

}  // namespace dve
