/*
 * Exercises the engine's memory manager, which puts a nine-byte header before the caller's bytes
 * and four marker bytes after them. Many tests build a private TDVEMemoryManager, so its counters
 * start at zero and can be compared exactly; several damage a header or tail on purpose, then
 * check the error text, the caller's pointer and the byte total. The later tests turn to
 * process-wide state: the reference-counted shared manager, the message pump's settings and the
 * platform hooks. Hooks outlive a test, so one that sets a hook has to clear it before the next
 * test runs.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/foundation/DVEEngine.h"
#include "engine/foundation/DVEMemory.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "platform/os/Clock.h"
#include "platform/os/MessagePump.h"
#include "platform/os/Threads.h"

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer run-time (its header is not always installed).
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* p);
#endif

namespace dve {
namespace {

const uint8_t* Bytes(const void* p) {
  return static_cast<const uint8_t*>(p);
}
// The method byte is header[4], right after the four-byte size, which puts it 9 - 4 = 5 bytes
// before the caller's pointer.
uint8_t MethodOf(const void* p) {
  return Bytes(p)[-5];
}

// The header is the caller's size as a little-endian 32-bit number, the method byte and the marker
// AC CC CA AC. The tail marker follows the caller's last byte without padding, so one byte costs 9
// + 1 + 4 = 14. Other tests reach into the block by these offsets, so a change of layout must be
// carried over to them.
TEST(MemoryBlock, HeaderAndTailBytesOfAOneByteBlock) {
  TDVEMemoryManager mm;
  void* p = mm.GetMem(1);
  const uint8_t* b = Bytes(p);
  const uint8_t expected[] = {0x01, 0x00, 0x00, 0x00, 0x00, 0xAC, 0xCC, 0xCA, 0xAC};
  EXPECT_EQ(std::memcmp(b - 9, expected, 9), 0);
  const uint8_t tail[] = {0xCE, 0xAC, 0xCE, 0xAC};
  EXPECT_EQ(std::memcmp(b + 1, tail, 4), 0);
#if defined(__SANITIZE_ADDRESS__)
  // One heap allocation of exactly 14 bytes.
  EXPECT_EQ(__sanitizer_get_allocated_size(b - 9), 14u);
#endif
  EXPECT_EQ(mm.GetMemoryBufferSize(p), 1);
  mm.FreeAndNilMem(p);
  EXPECT_EQ(p, nullptr);
}

// The choice depends on the caller's bytes plus 13 for header and tail, and the cases sit on both
// sides of each switch: 713 + 13 = 726 is still amHeap and 727 is amGlobal, 64500 is amGlobal and
// 64501 amHeap, 1048576 is amHeap and 1048577 amGlobal.
TEST(MemoryBlock, AllocatorChosenByTotalSize) {
  struct Case {
    int64_t callerBytes;
    uint8_t method;
  };
  const Case cases[] = {{1, amHeap},     {713, amHeap},     {714, amGlobal},    {64487, amGlobal},
                        {64488, amHeap}, {1048563, amHeap}, {1048564, amGlobal}};
  TDVEMemoryManager mm;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.callerBytes);
    EXPECT_EQ(DVEChooseAllocMethod(c.callerBytes + 13), c.method);
    void* p = mm.GetMem(c.callerBytes);
    EXPECT_EQ(MethodOf(p), c.method);
    std::memset(p, 0x5A, static_cast<size_t>(c.callerBytes));  // the whole block is writable
    mm.FreeAndNilMem(p);
  }
}

// The size table above yields no amVirtual, so the method is forced here. A release has to follow
// the method byte in the header and not work the method out again from the size: 5000 bytes would
// give amGlobal for all three blocks.
TEST(MemoryBlock, EveryMethodIsReleasedByItsOwnAllocator) {
  TDVEMemoryManager mm;
  for (uint8_t method : {amHeap, amVirtual, amGlobal}) {
    void* p = mm.GetMemWithMethod(5000, method);
    EXPECT_EQ(MethodOf(p), method);
    std::memset(p, 1, 5000);
    mm.FreeAndNilMem(p);
  }
  EXPECT_EQ(mm.TotalMemAllocated(), 0);
  EXPECT_DVE_ERROR(mm.GetMemWithMethod(10, 3), 30015,
                   "GetMem error: Unknown GetMem method type: 3 - Native error: 30340 - Native error: 30015");
  // The refused method must not leave its 10 bytes booked in the total.
  EXPECT_EQ(mm.TotalMemAllocated(), 0);
}

TEST(MemoryBlock, ZeroNegativeAndOversizedRequests) {
  TDVEMemoryManager mm;
  EXPECT_DVE_ERROR(mm.GetMem(0), 30286, "Cannot alocate 0 bytes - Native error: 30286");
  EXPECT_DVE_ERROR(mm.AllocMem(0), 30286, "Cannot alocate 0 bytes - Native error: 30286");
  // The size field holds 32 bits: larger blocks could not be checked on release.
  EXPECT_DVE_ERROR(mm.GetMem(-1), 30015, "GetMem error: Out of memory - Native error: 30015");
  // This is the first value that needs a 33rd bit; cut to the four-byte size field it would read
  // back as 0.
  EXPECT_DVE_ERROR(mm.GetMem(int64_t{1} << 32), 30015, "GetMem error: Out of memory - Native error: 30015");
  EXPECT_EQ(mm.TotalMemAllocated(), 0);
}

TEST(MemoryBlock, WriteOnePastTheEndIsReportedAndTheBlockReleased) {
  TDVEMemoryManager mm;
  auto* p = static_cast<uint8_t*>(mm.GetMem(20));
  // Index 20 is the first tail marker byte, 0xCE when intact. The write stays inside the 33-byte
  // allocation, so it damages the marker and not the heap.
  p[20] = 0;
  EXPECT_DVE_ERROR(mm.FreeAndNilMem(p), 30137, "Memory overrun detected - Native error: 30137");
  // Although the call raised, the block is gone and the pointer cleared, so a caller that catches
  // this error has nothing left to free.
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(mm.TotalMemAllocated(), 0);
}

// Destructors release through ReleaseMem: an overrun must not escape from
// them (it would end the program), so it is counted and its text kept.
TEST(MemoryBlock, AReleaseThatMustNotRaiseRecordsTheOverrun) {
  TDVEMemoryManager mm;
  auto* p = static_cast<uint8_t*>(mm.GetMem(20));
  p[20] = 0;
  // ReleaseMem clears the variable it is given, here block; p keeps the old address and must not
  // be used afterwards.
  void* block = p;
  mm.ReleaseMem(block);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(mm.DamagedReleaseCount(), 1);
  EXPECT_EQ(mm.LastDamagedRelease(), u"Memory overrun detected - Native error: 30137");
  EXPECT_EQ(mm.TotalMemAllocated(), 0);
  {
    // The owner's destructor runs at the closing brace and finds the damaged tail, which brings
    // the count to 2 without an exception.
    TDVEMemoryBlock owner(mm, 8);
    owner.data()[8] = 0;
  }
  EXPECT_EQ(mm.DamagedReleaseCount(), 2);
  // Neither a null pointer nor an intact block counts as damaged. FreeAndNilMem, by contrast,
  // raises 30001 on null.
  void* none = nullptr;
  mm.ReleaseMem(none);
  void* sound = mm.GetMem(8);
  mm.ReleaseMem(sound);
  EXPECT_EQ(mm.DamagedReleaseCount(), 2);
  EXPECT_EQ(mm.TotalMemAllocated(), 0);
}

// A pointer without the header marker is refused before anything is changed: the caller's variable
// keeps its value and the bytes around it stay zero. The error number tells which call refused it:
// 30001 for a free, 30002 wrapped in 30014 for a reallocation, 30005 for a size query.
TEST(MemoryBlock, ForeignPointersAreRefused) {
  TDVEMemoryManager mm;
  std::vector<uint8_t> zeroed(64, 0);
  // The offset of 16 keeps the nine bytes before the pointer inside the vector, so the header
  // check reads zeros there and not memory the test does not own.
  void* foreign = zeroed.data() + 16;
  void* p = foreign;
  EXPECT_DVE_ERROR(mm.FreeAndNilMem(p), 30001, "Invalid pointer - Native error: 30001");
  EXPECT_EQ(p, foreign);
  EXPECT_DVE_ERROR(mm.ReallocMem(p, 10, false), 30014,
                   "ReallocMem error: Invalid pointer - Native error: 30002 - Native error: 30014");
  EXPECT_EQ(p, foreign);
  EXPECT_DVE_ERROR(mm.GetMemoryBufferSize(p), 30005, "Invalid pointer - Native error: 30005");

  // Null has a size of 0, but freeing or reallocating it is an error.
  void* none = nullptr;
  EXPECT_EQ(mm.GetMemoryBufferSize(none), 0);
  EXPECT_DVE_ERROR(mm.FreeAndNilMem(none), 30001, "Invalid pointer - Native error: 30001");
  EXPECT_DVE_ERROR(mm.ReallocMem(none, 10, false), 30014,
                   "ReallocMem error: Invalid pointer - Native error: 30002 - Native error: 30014");
  EXPECT_EQ(zeroed, std::vector<uint8_t>(64, 0));
}

// The marker is intact, so the block is recognised, but 7 names no allocator that could take it
// back. Nothing is released and the pointer stays set, unlike after an overrun, where the block
// goes back and the pointer is cleared.
TEST(MemoryBlock, DamagedMethodByteIsAnErrorNotARelease) {
  TDVEMemoryManager mm;
  void* p = mm.GetMem(8);
  auto* header = static_cast<uint8_t*>(p) - 9;
  header[4] = 7;
  EXPECT_DVE_ERROR(mm.FreeAndNilMem(p), 30138, "FreeAndNillMem error: Invalid pointer operation - Native error: 30138");
  ASSERT_NE(p, nullptr);
  // The byte must name the allocator that made the block: 8 + 13 = 21 bytes lies in the first
  // amHeap range.
  header[4] = amHeap;
  mm.FreeAndNilMem(p);
}

TEST(MemoryRealloc, KeepsTheLeadingBytesAndClearsTheTail) {
  TDVEMemoryManager mm;
  auto* p = static_cast<uint8_t*>(mm.GetMem(10));
  for (int i = 0; i < 10; ++i) p[i] = static_cast<uint8_t>(i + 1);
  // Kept for comparing addresses; the block behind it is gone after the reallocation.
  uint8_t* old = p;
  mm.ReallocMem(p, 4, false);
  EXPECT_NE(p, old);  // always moved
  EXPECT_EQ(mm.GetMemoryBufferSize(p), 4);
  EXPECT_EQ(std::vector<uint8_t>(p, p + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
  // The values 5 to 10 were lost in the shrink to 4 bytes, so growing back to 10 must show zeros
  // there.
  mm.ReallocMemAndClearTail(p, 10);
  EXPECT_EQ(std::vector<uint8_t>(p, p + 10), (std::vector<uint8_t>{1, 2, 3, 4, 0, 0, 0, 0, 0, 0}));
  // The total counts the caller's bytes, 10 here, without the 13 of header and tail.
  EXPECT_EQ(mm.TotalMemAllocated(), 10);
  mm.FreeAndNilMem(p);
  EXPECT_EQ(mm.TotalMemAllocated(), 0);
}

// The overrun comes to light when the old block is released, at which point the new one already
// exists. Both have to go back and the pointer is cleared, so the caller loses the contents.
TEST(MemoryRealloc, OverrunOfTheOldBlockLeavesNothingBehind) {
  TDVEMemoryManager mm;
  auto* p = static_cast<uint8_t*>(mm.GetMem(8));
  p[8] = 1;
  EXPECT_DVE_ERROR(mm.ReallocMem(p, 16, true), 30014,
                   "ReallocMem error: Memory overrun detected - Native error: 30137 - Native error: 30014");
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(mm.TotalMemAllocated(), 0);  // the new block went back too
}

// A reallocation gets one block and drops another, yet neither step may show in the GetMem or
// FreeMem counts. The total runs 100, then 300 while both blocks are held, 200, and 250 with the
// block of 50; the peak of 300 stays after everything is freed.
TEST(MemoryCounters, EachCallCountsOnlyAsItself) {
  TDVEMemoryManager mm;
  void* p = mm.AllocMem(100);
  EXPECT_EQ(std::vector<uint8_t>(Bytes(p), Bytes(p) + 100), std::vector<uint8_t>(100, 0));
  EXPECT_EQ(mm.AllocMemCallCount(), 1);
  EXPECT_EQ(mm.GetMemCallCount(), 0);
  mm.ReallocMem(p, 200, false);
  EXPECT_EQ(mm.ReallocMemCallCount(), 1);
  EXPECT_EQ(mm.GetMemCallCount(), 0);
  EXPECT_EQ(mm.FreeMemCallCount(), 0);
  EXPECT_EQ(mm.AllocMemCallCount(), 1);
  void* q = mm.GetMem(50);
  EXPECT_EQ(mm.TotalMemAllocated(), 250);
  EXPECT_EQ(mm.MaxMemAllocated(), 300);  // old and new block were held together
  mm.FreeAndNilMem(p);
  mm.FreeAndNilMem(q);
  EXPECT_EQ(mm.GetMemCallCount(), 1);
  EXPECT_EQ(mm.FreeMemCallCount(), 2);
  EXPECT_EQ(mm.TotalMemAllocated(), 0);
  EXPECT_EQ(mm.MaxMemAllocated(), 300);
  // Failed calls count too.
  EXPECT_DVE_ERROR(mm.GetMem(0), 30286);
  EXPECT_DVE_ERROR(mm.AllocMem(0), 30286);
  EXPECT_EQ(mm.GetMemCallCount(), 2);
  EXPECT_EQ(mm.AllocMemCallCount(), 2);
}

// The limit is compared with the caller's bytes held at one time. Growing 600 to 900 is refused
// because old and new block together need 1500, although 900 alone would fit.
TEST(MemoryLimit, RefusesWhatWouldPassTheLimit) {
  TDVEMemoryManager mm(1000);
  EXPECT_EQ(mm.MaxMemorySize(), 1000);
  void* a = mm.GetMem(600);
  EXPECT_DVE_ERROR(mm.GetMem(600), 30004, "Memory limit exceeded (Limit = 1000 bytes) - Native error: 30004");
  void* a0 = a;
  EXPECT_DVE_ERROR(mm.ReallocMem(a, 900, false), 30014,
                   "ReallocMem error: Memory limit exceeded (Limit = 1000 bytes) - Native error: 30004 - "
                   "Native error: 30014");
  EXPECT_EQ(a, a0);  // unchanged and still valid
  EXPECT_EQ(mm.GetMemoryBufferSize(a), 600);
  void* b = mm.GetMem(400);  // exactly at the limit
  mm.FreeAndNilMem(b);
  mm.FreeAndNilMem(a);
  // This succeeds only if the refused requests left nothing booked against the limit.
  void* c = mm.GetMem(600);
  mm.FreeAndNilMem(c);
}

TEST(MemoryLimit, FreeMemorySizeIsTheSmallerOfLimitAndSystem) {
  platform::SetMemoryStatusHook([] { return int64_t{5000}; });
  TDVEMemoryManager unlimited;
  TDVEMemoryManager small(1000);
  TDVEMemoryManager large(1 << 20);
  EXPECT_EQ(unlimited.GetFreeMemorySize(), 5000);
  EXPECT_EQ(small.GetFreeMemorySize(), 1000);
  EXPECT_EQ(large.GetFreeMemorySize(), 5000);
  // The hook is process-wide; left in place, it would report 5000 bytes to later tests.
  platform::SetMemoryStatusHook(nullptr);
}

TEST(MemoryConcurrency, TotalsStayExactUnderConcurrentUse) {
  TDVEMemoryManager mm;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&mm, t] {
      for (int i = 0; i < 2000; ++i) {
        // Adding 1 keeps the size off zero, which GetMem refuses. Sizes up to 900, and up to 2000
        // after the reallocation, use both amHeap and amGlobal.
        void* p = mm.GetMem(1 + (i * 7 + t) % 900);
        mm.ReallocMem(p, 1 + (i * 13) % 2000, true);
        mm.FreeAndNilMem(p);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(mm.TotalMemAllocated(), 0);
  EXPECT_EQ(mm.GetMemCallCount(), 8000);
  EXPECT_EQ(mm.ReallocMemCallCount(), 8000);
  EXPECT_EQ(mm.FreeMemCallCount(), 8000);
}

// Each pair is a size and the step expected for it. The upper end of a band belongs to the band:
// 10240 still gives 1024, and 10241 gives 10240. Zero and negative sizes fall in the first band.
TEST(MemoryRoutines, ChooseBlockSize) {
  const std::pair<int64_t, int64_t> cases[] = {
      {-5, 1024},
      {0, 1024},
      {10240, 1024},
      {10241, 10240},
      {102400, 10240},
      {102401, 102400},
      {1048576, 102400},
      {1048577, 1048576},
      {10485760, 1048576},
      {10485761, 2097152},
      {104857600, 2097152},
      {104857601, 10485760},
      {1073741824, 10485760},
      {1073741825, 104857600},
  };
  for (auto [size, step] : cases) EXPECT_EQ(DVEChooseBlockSize(size), step) << size;
}

TEST(MemoryRoutines, MoveOverlappedEqualsMemmove) {
  for (int delta = -6; delta <= 6; ++delta) {
    SCOPED_TRACE(delta);
    std::vector<uint8_t> a(32), b(32);
    // The 32 values differ from one another, so a byte copied from the wrong place or already
    // overwritten shows up.
    for (size_t i = 0; i < a.size(); ++i) a[i] = b[i] = static_cast<uint8_t>(i * 3 + 1);
    // Ten bytes moved by at most six overlap in both directions, and the target, from index 4 to
    // 25 at the extremes, stays inside the 32 bytes.
    DVEMoveOverlapped(a.data() + 10, a.data() + 10 + delta, 10);
    std::memmove(b.data() + 10 + delta, b.data() + 10, 10);
    EXPECT_EQ(a, b);
  }
}

// The shared instance lives from the first acquisition to the last release;
// the engine's own start holds one reference, so these tests stop it.
class SharedMemoryManager : public ::testing::Test {
 protected:
  void SetUp() override { DVEEngineStop(); }
  // The hook is cleared before the engine starts again, so that the restart sizes itself from the
  // real memory.
  void TearDown() override {
    platform::SetMemoryStatusHook(nullptr);
    DVEEngineStart();
  }
};

TEST_F(SharedMemoryManager, ReferenceCountedAndSizedFromPhysicalMemory) {
  EXPECT_THROW(DVEMemoryManager(), std::logic_error);
  // Set before the start, because the page count checked below is worked out while the engine
  // starts.
  platform::SetMemoryStatusHook([] { return int64_t{2} << 30; });
  DVEEngineStart();
  EXPECT_EQ(DVETemporaryMaxMemoryPageCount.load(), 52428);
  TDVEMemoryManager* first = &DVEMemoryManager();
  DVEAcquireMemoryManager();
  DVEReleaseMemoryManager();
  EXPECT_EQ(&DVEMemoryManager(), first);  // still held by the engine
  DVEEngineStop();
  EXPECT_THROW(DVEMemoryManager(), std::logic_error);
  // Releasing with no reference left does no harm.
  DVEReleaseMemoryManager();
  // Had the surplus release taken the count to -1, this acquisition would bring it to 0 and leave
  // no instance.
  DVEAcquireMemoryManager();
  EXPECT_NO_THROW(DVEMemoryManager());
  DVEReleaseMemoryManager();
  EXPECT_THROW(DVEMemoryManager(), std::logic_error);
}

std::atomic<int> gPumpCalls{0};

// The interval, the last tick and the hook are globals. A due call sleeps 250 ms, pumps, and
// stores the tick reached after the sleep, so the next interval is measured from 50250 and not
// from 50000.
TEST(MessagePump, RunsOnlyWhenOnDueAndOnTheMainThread) {
  platform::TestClock clock(50000);
  platform::ScopedClock useClock(clock);
  platform::SetProcessMessagesHook([] { gPumpCalls.fetch_add(1); });
  gPumpCalls = 0;

  DVEMessagePumpInterval = 0;
  DVEProcessMessagesIfDue();
  EXPECT_EQ(gPumpCalls.load(), 0);
  EXPECT_EQ(clock.SleepCount(), 0u);

  DVEMessagePumpInterval = 100;
  DVELastMessagePumpTick = 50000 - 99;
  DVEProcessMessagesIfDue();
  EXPECT_EQ(gPumpCalls.load(), 0);  // not yet due
  DVELastMessagePumpTick = 50000 - 100;
  DVEProcessMessagesIfDue();
  EXPECT_EQ(gPumpCalls.load(), 1);
  EXPECT_EQ(clock.TickCount(), 50250u);  // slept 250 ms first
  EXPECT_EQ(DVELastMessagePumpTick.load(), 50250u);

  // Due across the wrap of the tick.
  clock.SetTick(20);
  // This tick lies 16 before the wrap, so the unsigned difference is 16 + 20 = 36 at tick 20, not
  // yet due, and 216 at tick 200, which is due.
  DVELastMessagePumpTick = 0xFFFFFFF0u;
  DVEProcessMessagesIfDue();
  EXPECT_EQ(gPumpCalls.load(), 1);
  clock.SetTick(200);
  DVEProcessMessagesIfDue();
  EXPECT_EQ(gPumpCalls.load(), 2);

  // With 1000 ticks added the interval of 100 has passed, so the unchanged count is due to the
  // calling thread alone.
  clock.Advance(1000);
  std::thread([] { DVEProcessMessagesIfDue(); }).join();
  EXPECT_EQ(gPumpCalls.load(), 2);

  platform::SetProcessMessagesHook([] { throw std::runtime_error("toolkit failed"); });
  EXPECT_NO_THROW(DVEProcessMessagesIfDue());

  platform::SetProcessMessagesHook(nullptr);
  DVEMessagePumpInterval = 0;
}

TEST(MemoryOwner, ReleasesMovesAndResizes) {
  TDVEMemoryManager& mm = DVEMemoryManager();
  // The shared manager may already hold blocks for the engine, so the test compares against this
  // figure and not against zero.
  const int64_t before = mm.TotalMemAllocated();
  {
    TDVEMemoryBlock a(100, true);
    EXPECT_EQ(a.size(), 100);
    EXPECT_EQ(a.data()[99], 0);
    a.data()[0] = 42;
    a.Resize(300, true);
    EXPECT_EQ(a.data()[0], 42);
    EXPECT_EQ(a.data()[299], 0);
    TDVEMemoryBlock b(std::move(a));
    EXPECT_FALSE(a);
    EXPECT_EQ(b.size(), 300);
    TDVEMemoryBlock c;
    c.Resize(10);
    c = std::move(b);  // c's own block goes back
    EXPECT_EQ(mm.TotalMemAllocated(), before + 300);
    // After release() no owner frees the block; Adopt takes it over, and without that step its 300
    // bytes would still be counted after the closing brace.
    void* raw = c.release();
    TDVEMemoryBlock d = TDVEMemoryBlock::Adopt(raw);
    EXPECT_EQ(d.get(), raw);
  }
  EXPECT_EQ(mm.TotalMemAllocated(), before);

  TDVEMemoryManager own;
  // The block belongs to own, so own is declared first and destroyed last.
  TDVEMemoryBlock e(own, 4);
  e.data()[4] = 0;
  // An explicit Free raises the overrun that a destructor would merely record, and it still leaves
  // the owner empty.
  EXPECT_DVE_ERROR(e.Free(), 30137, "Memory overrun detected - Native error: 30137");
  EXPECT_FALSE(e);
  EXPECT_EQ(own.TotalMemAllocated(), 0);
}

}  // namespace
}  // namespace dve
