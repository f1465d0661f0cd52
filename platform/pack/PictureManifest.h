// The picture store's entries as the build lists them from
// data/pictures/pictures.txt (the generated PictureManifest.cpp): a
// picture with a disabled twin has two entries.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::pack {

struct StoreEntrySpec {
  const char16_t* Name;
  int32_t Width;
  int32_t Height;
  const char* Resource;  // the SVG in the library's Qt resource
  uint32_t Rgb;          // the colour it is drawn in, red in bits 16-23 (all ones: its own)
};

extern const StoreEntrySpec kPictureManifest[];
extern const size_t kPictureManifestSize;

}  // namespace platform::pack
