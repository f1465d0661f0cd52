// The program's fixed pictures by name: the SVGs the build put into the
// library (data/pictures/pictures.txt lists them), each drawn in its one
// colour at its size. A picture is decoded at its first paint, so a copy
// into a tile of a form never shown costs nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pack/SmoothPicture.h"
#include "platform/rtl/Exceptions.h"

namespace platform::pack {

// "Picture '%s' is not in the picture store"
DOVRA_DECLARE_EXCEPTION(EPictureStoreError, Exception)

// A picture drawn in the colours of its SVG rather than in one colour.
inline constexpr uint32_t kOwnColours = 0xFFFFFFFFu;

struct TStoreEntry {
  std::u16string Name;
  int32_t Width = 0;
  int32_t Height = 0;
  std::string Resource;  // the SVG's resource path (":/dovra/pictures/...")
  uint32_t Rgb = 0;      // its colour, red in bits 16-23; kOwnColours: as drawn
};

class TPictureStore {
 public:
  // The one store; made at the first call, its pictures undecoded.
  static TPictureStore& Instance();
  TPictureStore(const TPictureStore&) = delete;
  TPictureStore& operator=(const TPictureStore&) = delete;

  // Raises EPictureStoreError for a name not in the store (names are
  // compared exactly).
  const TSmoothPicture& Picture(std::u16string_view name) const;
  bool Contains(std::u16string_view name) const;
  // Every entry, a disabled twin as an entry of its own, in the list's order.
  const std::vector<TStoreEntry>& Entries() const { return FEntries; }

 private:
  TPictureStore();
  std::vector<TStoreEntry> FEntries;
  std::vector<std::unique_ptr<TSmoothPicture>> FPictures;  // owned; by entry
};

}  // namespace platform::pack
