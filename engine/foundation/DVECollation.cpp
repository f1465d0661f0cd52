#include "engine/foundation/DVECollation.h"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/rtl/Encoding.h"
#include "platform/rtl/LocaleSettings.h"

namespace dve {
namespace {

std::mutex gLocaleMutex;
std::string gLocaleName;
bool gLocaleSet = false;
// Bumped on every locale change so that each thread rebuilds its collators.
std::atomic<unsigned> gGeneration{1};

std::string LocaleFromEnvironment() {
  return platform::LocaleNameFromEnvironment({"LC_ALL", "LC_COLLATE", "LANG"});
}

std::string CurrentLocaleName() {
  std::lock_guard lock(gLocaleMutex);
  if (!gLocaleSet) {
    gLocaleName = LocaleFromEnvironment();
    gLocaleSet = true;
  }
  return gLocaleName;
}

std::unique_ptr<icu::Collator> MakeCollator(const std::string& name, bool caseInsensitive) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale = name.empty() ? icu::Locale::getRoot() : icu::Locale(name.c_str());
  std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(locale, status));
  if (U_FAILURE(status) || !c) {
    status = U_ZERO_ERROR;
    c.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
  }
  if (!c) return nullptr;
  status = U_ZERO_ERROR;
  // Punctuation is significant: a string sort, not a word sort.
  c->setAttribute(UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, status);
  c->setStrength(caseInsensitive ? icu::Collator::SECONDARY : icu::Collator::TERTIARY);
  return c;
}

// Collators are cloned per thread: the comparisons then need no lock.
struct ThreadCollators {
  unsigned generation = 0;
  std::unique_ptr<icu::Collator> sensitive;
  std::unique_ptr<icu::Collator> insensitive;
};

icu::Collator* CollatorFor(bool caseInsensitive) {
  thread_local ThreadCollators t;
  const unsigned gen = gGeneration.load(std::memory_order_acquire);
  if (t.generation != gen) {
    const std::string name = CurrentLocaleName();
    t.sensitive = MakeCollator(name, false);
    t.insensitive = MakeCollator(name, true);
    t.generation = gen;
  }
  return caseInsensitive ? t.insensitive.get() : t.sensitive.get();
}

int Sign(int v) {
  return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

}  // namespace

int DVECompareWideText(std::u16string_view a, std::u16string_view b, bool caseInsensitive) {
  // The same characters are equal at every strength.
  if (a == b) return 0;
  icu::Collator* c = CollatorFor(caseInsensitive);
  if (!c) return Sign(a.compare(b));
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult r =
      c->compare(a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()), status);
  if (U_FAILURE(status)) return Sign(a.compare(b));
  return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

int DVECompareAnsiText(std::string_view a, std::string_view b, bool caseInsensitive) {
  if (a == b) return 0;
  // Short texts are widened on the stack: one byte is one UTF-16 unit.
  constexpr size_t kShort = 256;
  if (a.size() > kShort || b.size() > kShort)
    return DVECompareWideText(platform::AnsiToWide(a), platform::AnsiToWide(b), caseInsensitive);
  char16_t wa[kShort];
  char16_t wb[kShort];
  for (size_t i = 0; i < a.size(); ++i) wa[i] = platform::AnsiByteToWideChar(static_cast<unsigned char>(a[i]));
  for (size_t i = 0; i < b.size(); ++i) wb[i] = platform::AnsiByteToWideChar(static_cast<unsigned char>(b[i]));
  return DVECompareWideText(std::u16string_view(wa, a.size()), std::u16string_view(wb, b.size()), caseInsensitive);
}

void DVESetCollationLocale(const std::string& icuLocaleName) {
  {
    std::lock_guard lock(gLocaleMutex);
    gLocaleName = icuLocaleName;
    gLocaleSet = true;
  }
  gGeneration.fetch_add(1, std::memory_order_acq_rel);
}

std::string DVEGetCollationLocale() {
  return CurrentLocaleName();
}

}  // namespace dve
