// Every reader on seeded mutations of files of its format: bit flips,
// cuts, and sizes set to 0, 0x7FFFFFFF, 0xFFFFFFFF or past the file. Each
// read must end with its result, its work bounded by the file's size
// (reads and walk steps at most 8 per byte + 1000) and its live heap by the
// file's size + 1 MiB; the sanitizers catch what it touches.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "MediaBuilders.h"
#include "app/mediatags/AACfile.h"
#include "app/mediatags/APETag.h"
#include "app/mediatags/ID3v1.h"
#include "app/mediatags/ID3v2.h"
#include "app/mediatags/MPEGaudio.h"
#include "app/mediatags/MediaFile.h"
#include "app/mediatags/WAVfile.h"
#include "app/mediatags/WMAfile.h"
#include "platform/tests/TempFolder.h"

// The live heap of this program, counted by its own operator new.
namespace {
// GLive sums the requested sizes of the blocks now held, without their heads. GPeak is the highest
// sum since the test last stored a starting value in it.
std::atomic<int64_t> GLive{0};
std::atomic<int64_t> GPeak{0};
// Room in front of each block for its size. A full 16 bytes, more than a size_t needs, keep the
// returned pointer on the 16-byte alignment malloc commonly gives.
constexpr size_t kHead = 16;

// Stores the size in the head and returns the address after it. A failed malloc gives null and
// leaves the counts alone.
void* Allocate(size_t size) {
  void* block = std::malloc(size + kHead);
  if (!block) return nullptr;
  *static_cast<size_t*>(block) = size;
  const int64_t live = GLive.fetch_add(static_cast<int64_t>(size)) + static_cast<int64_t>(size);
  int64_t peak = GPeak.load();
  // A failed exchange reloads peak, so the loop ends once this value is stored or another thread
  // has stored one at least as high.
  while (live > peak && !GPeak.compare_exchange_weak(peak, live)) {
  }
  return static_cast<char*>(block) + kHead;
}
// Takes only pointers from Allocate, since it steps back to the head to learn how much to
// subtract. Null is ignored, as delete requires.
void Release(void* p) {
  if (!p) return;
  void* block = static_cast<char*>(p) - kHead;
  GLive.fetch_sub(static_cast<int64_t>(*static_cast<size_t*>(block)));
  std::free(block);
}
}  // namespace

// The plain, array, nothrow and sized forms are replaced together: a block from one allocator
// released by the other would be read and freed at the wrong address.
void* operator new(size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
// The nothrow forms hand the null back instead of throwing.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void operator delete(void* p) noexcept {
  Release(p);
}
void operator delete[](void* p) noexcept {
  Release(p);
}
// The size passed in is not needed, because the head holds the one that was counted.
void operator delete(void* p, size_t) noexcept {
  Release(p);
}
void operator delete[](void* p, size_t) noexcept {
  Release(p);
}
// Called when a constructor throws inside a nothrow new.
void operator delete(void* p, const std::nothrow_t&) noexcept {
  Release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  Release(p);
}

namespace dovra::mediatags {
namespace {

using namespace testing;

// For each reader, shared in turn among its seeds.
constexpr int kMutations = 20000;

// Applies one to four random edits to a copy of the seed. Later edits work on the result of
// earlier ones, and a file cut to nothing ends the loop and is tested empty.
TBytes Mutated(const TBytes& seed, std::mt19937& random) {
  TBytes file = seed;
  // For n of 0 it gives 0, which avoids a remainder by zero.
  auto pick = [&](size_t n) { return n == 0 ? size_t{0} : static_cast<size_t>(random() % n); };
  const int edits = 1 + static_cast<int>(random() % 4);
  for (int e = 0; e < edits && !file.empty(); ++e) {
    // Six equal draws: two flip a bit, one cuts, two overwrite a size and one inserts bytes.
    switch (random() % 6) {
      case 0:
      case 1:
        file[pick(file.size())] ^= static_cast<char>(1u << (random() % 8));
        break;
      case 2:
        // The new length runs from 0 up to the present one, so a cut may also change nothing.
        file.resize(pick(file.size() + 1));
        break;
      case 3:
      case 4: {
        // A size field: 0, 0x7FFFFFFF, 0xFFFFFFFF or past the file, in
        // either byte order.
        static constexpr uint32_t kSizes[] = {0, 0x7FFFFFFF, 0xFFFFFFFF, 0x00100000, 0x0FFFFFFF};
        // One time in three the file's size is added, which gives values near the real one. The
        // sum wraps in 32 bits: 0xFFFFFFFF with a 400-byte file becomes 399, and 0 becomes 400.
        const uint32_t value = kSizes[random() % 5] + (random() % 3 == 0 ? static_cast<uint32_t>(file.size()) : 0);
        const TBytes bytes = random() % 2 ? BigEndian(value, 4) : LittleEndian(value, 4);
        const size_t at = pick(file.size());
        // Near the end only the bytes that fit are written, so this edit keeps the length.
        file.replace(at, std::min<size_t>(4, file.size() - at), bytes.substr(0, std::min<size_t>(4, file.size() - at)));
        break;
      }
      default:
        // Inserts 1 to 64 copies of one byte, which shifts what follows away from the offsets the
        // headers state.
        file.insert(pick(file.size() + 1), TBytes(1 + pick(64), static_cast<char>(random())));
        break;
    }
  }
  return file;
}

// A reader under test: the name shown in failures, the call that reads a path, and the unmutated
// files its mutations start from.
struct TReader {
  const char* name;
  std::function<bool(const std::string&)> read;
  std::vector<TBytes> seeds;
};

// Seeds are built to reach different branches of each reader, since a mutation seldom invents a
// structure that its seed lacks.
std::vector<TReader> Readers() {
  const TBytes frames = MpegFrames(12);
  // The comment frame's bytes are given with a length because they contain zeros. The literal is
  // split before "A", which is a hex digit and would otherwise be taken into the \xFE escape.
  const TBytes id3v2 = ID3v2Tag(3,
                                TextFrame(3, "TIT2", "Title") + TextFrame(3, "TPE1", "Artist") +
                                    ID3v2Frame(3, "COMM",
                                               TBytes("\1eng\xFF\xFE\0\0\xFF\xFE"
                                                      "A\0",
                                                      13)),
                                0, 30);
  const TBytes id3v24 =
      ID3v2Tag(4, ID3v2Frame(4, "TIT2", Unsynchronised(TBytes("\1\xFF\xFE\xFF\0", 5)), id3v2::kUnsynchronised24),
               id3v2::kExtendedHeader | id3v2::kFooter);
  const TBytes id3v22 = ID3v2Tag(2, TextFrame(2, "TT2", "T") + TextFrame(2, "TAL", "A"), id3v2::kUnsynchronised);
  const TBytes v1 = ID3v1Tag({.title = "T", .trackMark = 0, .track = 2, .genre = 3});
  const TBytes lyrics = Lyrics3Block({{"IND", "10"}, {"LYR", "a\rb"}, {"ETT", TBytes(40, 't')}});
  const TBytes apeTag = APETagBytes(2000, {{"Title", "T"}, {"Artist", TBytes(300, 'a')}}, true);
  // The stated 10 bytes are "INFO" and six more, an even size that needs no padding.
  const TBytes list = "LIST" + LittleEndian(10, 4) + "INFOabcdef";
  // Two texts with lengths of 4, then six zero bytes for the three empty lengths. Of the two
  // descriptors the year is text and the track is type 3, so both the reading and the skipping
  // branch are taken.
  const TBytes wma = WmaFile(128000, 2, 44100, 16000,
                             AsfObject(asf::kContentDescription, LittleEndian(4, 2) + LittleEndian(4, 2) +
                                                                     TBytes(6, '\0') + Utf16Le(u"T") + Utf16Le(u"A")) +
                                 AsfObject(asf::kExtendedContentDescription,
                                           LittleEndian(2, 2) + ExtendedDescriptor(u"WM/Year", 0, Utf16Le(u"2016")) +
                                               ExtendedDescriptor(u"WM/Track", 3, LittleEndian(1, 4))),
                             2, 200);
  TBytes adts;
  // Frame lengths run from 100 to 111, so no single length fits them all.
  for (int i = 0; i < 12; ++i) adts += AdtsFrame(100 + static_cast<size_t>(i));
  return {
      {"ID3v1",
       [](const std::string& p) { return TID3v1().ReadFromFile(p); },
       {frames + lyrics + v1, lyrics, TBytes(100, 'a') + v1}},
      {"ID3v2",
       [](const std::string& p) { return TID3v2().ReadFromFile(p); },
       {id3v2 + frames, id3v24 + frames, id3v22 + frames}},
      {"APE",
       [](const std::string& p) { return TAPETag().ReadFromFile(p); },
       {frames + apeTag + v1, frames + APETagBytes(1000, {{"A", "1"}, {"B", "2"}}, false)}},
      {"MPEG",
       [](const std::string& p) { return TMPEGaudio().ReadFromFile(p); },
       {id3v2 + XingFrame(100, 41700) + frames + v1, VbriFrame(20, 8340) + frames, frames + lyrics + v1}},
      {"WAV",
       [](const std::string& p) {
         TWAVfile wav;
         const bool read = wav.ReadFromFile(p);
         // Scans both ends as well, so the stated sizes a mutation changed are also used for
         // reading audio. After a read that found no valid WAVE file it returns at once.
         wav.FindSilence(true, true);
         return read;
       },
       {WavFile({}, 400), WavFile({.extra = 2}, 401, list)}},
      {"AAC",
       [](const std::string& p) { return TAACfile().ReadFromFile(p); },
       {adts, id3v2 + adts + v1, AdtsFrame(372, false, 4, 2, 0x100) + adts}},
      {"WMA", [](const std::string& p) { return TWMAfile().ReadFromFile(p); }, {wma}},
  };
}

TEST(HostileInput, SeededMutationsOfEveryReader) {
  platform::testing::TempFolder dir;
  const std::string path = dir / "mutated";
  for (const TReader& reader : Readers()) {
    SCOPED_TRACE(reader.name);
    // Seeded afresh for each reader, so its mutations do not depend on the readers before it and a
    // reported number can be reproduced.
    std::mt19937 random(20160105);
    int failures = 0;
    // Five failures end this reader's run, which keeps the output short.
    for (int i = 0; i < kMutations && failures < 5; ++i) {
      const TBytes& seed = reader.seeds[static_cast<size_t>(i) % reader.seeds.size()];
      const TBytes file = Mutated(seed, random);
      platform::testing::WriteTextFile(path, file);
      // Steps and heap are measured from here, after the file is written, so that the test's own
      // work is left out.
      ResetReadSteps();
      const int64_t before = GLive.load();
      // The peak starts at the present live size, so the difference taken below is what the read
      // added.
      GPeak.store(before);
      // The result is ignored, since a damaged file may be accepted or refused; only the cost is
      // checked.
      reader.read(path);
      const uint64_t steps = ReadSteps();
      const int64_t peak = GPeak.load() - before;
      // A 444-byte file may take 8 * 444 + 1000 = 4552 steps and 444 + 1048576 = 1049020 bytes.
      // The fixed parts leave room for very small files.
      if (steps > 8 * file.size() + 1000 || peak > static_cast<int64_t>(file.size()) + (1 << 20)) {
        ++failures;
        ADD_FAILURE() << "mutation " << i << ": " << steps << " steps, " << peak << " heap bytes for " << file.size()
                      << " bytes";
      }
    }
  }
}

// The hostile cases a reader must survive by name.
TEST(HostileInput, NamedCases) {
  platform::testing::TempFolder dir;
  // A WMA object of size 0 gives false at once.
  TBytes wma = WmaFile(128000, 2, 44100, 16000);
  // The first object follows the 30-byte header head, and its size field follows its 16-byte GUID,
  // which puts it at offset 46.
  wma.replace(30 + 16, 8, LittleEndian(0, 8));
  platform::testing::WriteTextFile(dir / "zero.wma", wma);
  ResetReadSteps();
  TWMAfile reader;
  EXPECT_FALSE(reader.ReadFromFile(dir / "zero.wma"));
  // The refusal comes at the first object, so only the opening reads and one walk step are
  // expected.
  EXPECT_LE(ReadSteps(), 4u);
  // Frames of length 1 to 6 over a large file stay within one frame per
  // 7 bytes.
  TBytes tiny;
  for (int i = 0; i < 3000; ++i) tiny += AdtsFrame(7);
  platform::testing::WriteTextFile(dir / "tiny.aac", tiny);
  ResetReadSteps();
  TAACfile aac;
  ASSERT_TRUE(aac.ReadFromFile(dir / "tiny.aac"));
  // Each tiny frame must still be counted, so the bound below cannot be met by giving up early.
  EXPECT_EQ(aac.TotalFrames(), 3000);
  // For 3000 frames of 7 bytes this is 21000 / 7 + 100 = 3100, about one step a frame.
  EXPECT_LE(ReadSteps(), tiny.size() / 7 + 100);
}

}  // namespace
}  // namespace dovra::mediatags
