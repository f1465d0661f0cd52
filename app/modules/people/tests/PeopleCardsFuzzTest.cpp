// The card reader on 20,000 seeded mutations of the sample cards and of
// our own exports (bit flips, cuts, 1 MiB lines, 100,000 folds, an open
// quoted-printable "=" at the end), under the sanitizers: each ends in
// fields or a refusal, its steps stay within eight times the file's size
// and 1,000, and the heap it holds at once within six times the file's
// size and 1 MiB (this program counts every allocation).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/modules/people/PeopleCards.h"

namespace {

// The counting allocator: every block carries its size in front.
size_t gLive = 0, gPeak = 0;
constexpr size_t kHead = alignof(std::max_align_t);

void* Counted(size_t n) {
  auto* p = static_cast<unsigned char*>(std::malloc(n + kHead));
  if (!p) throw std::bad_alloc();
  *reinterpret_cast<size_t*>(p) = n;
  gLive += n;
  if (gLive > gPeak) gPeak = gLive;
  return p + kHead;
}
void Uncounted(void* q) noexcept {
  if (!q) return;
  auto* p = static_cast<unsigned char*>(q) - kHead;
  gLive -= *reinterpret_cast<size_t*>(p);
  std::free(p);
}

}  // namespace

void* operator new(size_t n) {
  return Counted(n);
}
void* operator new[](size_t n) {
  return Counted(n);
}
void operator delete(void* p) noexcept {
  Uncounted(p);
}
void operator delete[](void* p) noexcept {
  Uncounted(p);
}
void operator delete(void* p, size_t) noexcept {
  Uncounted(p);
}
void operator delete[](void* p, size_t) noexcept {
  Uncounted(p);
}

namespace dovra {
namespace {

std::string File(const std::string& name) {
  std::ifstream in(std::string(DOVRA_VCARD_DIR) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Seeds() {
  std::vector<std::string> seeds;
  for (const char* f :
       {"phone-2.1-qp.vcf", "desktop-3.0.vcf", "modern-4.0.vcf", "ansi-2.1.vcf", "three-cards.vcf", "greek-polish.vcf"})
    seeds.push_back(File(f));
  TPeopleCardPerson p{.Reference = u"M-00000001",
                      .Last = u"Smith; Jr",
                      .First = u"Zoë",
                      .Category = u"My \"best\"",
                      .Address1 = u"1 Rue Bleue",
                      .City = u"A=J",
                      .Country = u"France",
                      .Phone1 = u"0123",
                      .Phone2 = u"0456",
                      .Phone1Type = u"Pager",
                      .Email = u"a@b.c",
                      .Website = u"w",
                      .Born = 29291,
                      .Registered = 42490.5};
  for (const TPeopleCardFile file : {TPeopleCardFile::Unicode, TPeopleCardFile::Ansi})
    seeds.push_back(PeopleCardBytes(PeopleCardLines(p, file), file));
  return seeds;
}

std::string Mutated(const std::string& seed, std::mt19937& rng, int round) {
  std::string s = seed;
  auto at = [&](size_t n) { return n == 0 ? size_t{0} : std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  auto after = [&](const char* what) {
    const size_t k = s.find(what);
    return k == std::string::npos ? at(s.size() + 1) : k + std::string(what).size();
  };
  // The large shapes now and then, the small ones always.
  switch (round % 400 == 0 ? 3 + (round / 400) % 4 : round % 3) {
    case 0:
      for (int k = 0; k < 1 + static_cast<int>(at(8)) && !s.empty(); ++k) s[at(s.size())] ^= char(1 << at(8));
      break;
    case 1:
      s.resize(at(s.size() + 1));
      break;
    case 2:
      s.insert(at(s.size() + 1), std::string(1 + at(40), "\";:=\\\r\n \t,.BEGIN"[at(16)]));
      break;
    case 3:
      s.insert(after("\nN"), "X:" + std::string(size_t{1} << 20, round % 800 ? 'x' : ';') + "\r\n");
      break;
    case 4: {
      std::string folds;
      for (int k = 0; k < 100000; ++k) folds += "\r\n y";
      s.insert(after("EMAIL"), folds);
      break;
    }
    case 5:
      s.insert(after("QUOTED-PRINTABLE:"), std::string(1 + at(3), '=') + "\r\n" + std::string(at(2000), '='));
      break;
    default: {
      // A quoted-printable value whose every line ends open.
      std::string open = "\r\nTITLE;ENCODING=QUOTED-PRINTABLE:";
      for (int k = 0; k < 20000; ++k) open += "=E9=\r\n";
      s.insert(after("VERSION:2.1"), open);
      break;
    }
  }
  return s;
}

TEST(PeopleCardsFuzz, EveryMutationEndsInFieldsOrARefusalWithinItsHeap) {
  const std::vector<std::string> seeds = Seeds();
  std::mt19937 rng(20150310);
  int refusals = 0;
  for (int round = 0; round < 20000; ++round) {
    const std::string input = Mutated(seeds[static_cast<size_t>(round) % seeds.size()], rng, round);
    const size_t before = gLive;
    gPeak = gLive;
    uint64_t steps = 0;
    const TPeopleCardRead got = PeopleReadCard(input, &steps);
    const size_t held = gPeak - before;
    ASSERT_LE(steps, 8 * uint64_t{input.size()} + 1000) << "round " << round << ", " << input.size() << " bytes";
    ASSERT_GE(steps, uint64_t{input.size()}) << "every byte is looked at";
    ASSERT_LE(held, 6 * input.size() + (size_t{1} << 20)) << "round " << round << ", " << input.size() << " bytes";
    refusals += got.Refusal != TPeopleCardRefusal::None ? 1 : 0;
    const TPeopleCardFields& f = got.Fields;
    for (const auto* v : {&f.Last, &f.First, &f.Category, &f.Organisation, &f.Title})
      ASSERT_LE(*v ? (*v)->size() : 0, kPeopleCardName);
    for (const auto* v : {&f.Email, &f.Website}) ASSERT_LE(*v ? (*v)->size() : 0, kPeopleCardLong);
    for (const auto* v : {&f.Phone1, &f.Phone2}) ASSERT_LE(*v ? (*v)->Number.size() : 0, kPeopleCardPhone);
    ASSERT_LE(f.Address ? f.Address->Zip.size() : 0, kPeopleCardZip);
    // Every card of the same input: as linear, and its first card the one
    // read alone.
    const size_t beforeAll = gLive;
    gPeak = gLive;
    uint64_t allSteps = 0;
    const TPeopleCardsRead all = PeopleReadCards(input, &allSteps);
    ASSERT_LE(allSteps, 8 * uint64_t{input.size()} + 1000) << "round " << round << ", " << input.size() << " bytes";
    ASSERT_LE(gPeak - beforeAll, 32 * input.size() + (size_t{1} << 20)) << "round " << round;
    ASSERT_EQ(all.Refusal == TPeopleCardRefusal::None, !all.Cards.empty());
    if (all.Refusal == TPeopleCardRefusal::None) {
      ASSERT_EQ(got.Refusal, TPeopleCardRefusal::None) << "round " << round;
      ASSERT_EQ(all.Cards[0].Last, f.Last);
      ASSERT_EQ(all.Cards[0].Address.has_value(), f.Address.has_value());
    }
  }
  EXPECT_GT(refusals, 0);
  EXPECT_LT(refusals, 20000);
  // A file over 16 MiB is refused unread.
  const std::string huge((size_t{17} << 20), 'x');
  gPeak = gLive;
  const size_t before = gLive;
  EXPECT_EQ(PeopleReadCard(huge).Refusal, TPeopleCardRefusal::NotACard);
  EXPECT_EQ(PeopleReadCards(huge).Refusal, TPeopleCardRefusal::NotACard);
  EXPECT_LT(gPeak - before, size_t{1} << 20);
}

}  // namespace
}  // namespace dovra
