#include "engine/foundation/DVEFormatSettings.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/foundation/DVEEngine.h"
#include "platform/rtl/LocaleSettings.h"

namespace dve {

namespace {

// Replaced settings are kept, never freed: a conversion on another thread
// may still be reading them. They change only at start and in tests.
std::mutex gKeepMutex;
std::vector<std::unique_ptr<platform::TFormatSettings>>& Kept() {
  static auto* kept = new std::vector<std::unique_ptr<platform::TFormatSettings>>;
  return *kept;
}

std::atomic<const platform::TFormatSettings*> gCurrent{&platform::TFormatSettings::Invariant()};

const platform::TFormatSettings* Keep(const platform::TFormatSettings& settings) {
  std::lock_guard lock(gKeepMutex);
  Kept().push_back(std::make_unique<platform::TFormatSettings>(settings));
  return Kept().back().get();
}

void StartFormatSettings() {
  DVESetFormatSettings(platform::FormatSettingsForLocale(platform::UserLocaleName()));
}

const TDVEUnitRegistration kUnit(uoDataTypes, "DVEFormatSettings", &StartFormatSettings, nullptr);

}  // namespace

const platform::TFormatSettings& DVEFormatSettings() {
  return *gCurrent.load(std::memory_order_acquire);
}

void DVESetFormatSettings(const platform::TFormatSettings& settings) {
  gCurrent.store(Keep(settings), std::memory_order_release);
}

TDVEFormatSettingsScope::TDVEFormatSettingsScope(const platform::TFormatSettings& settings)
    : FPrevious(gCurrent.load(std::memory_order_acquire)) {
  DVESetFormatSettings(settings);
}

TDVEFormatSettingsScope::~TDVEFormatSettingsScope() {
  gCurrent.store(FPrevious, std::memory_order_release);
}

}  // namespace dve
