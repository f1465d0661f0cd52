/*
 * Fills one table from the generated manifest when the store is first used and answers lookups by
 * searching it in order. FEntries and FPictures grow in the same loop and do not change
 * afterwards, so one index serves both.
 */
#include "platform/pack/PictureStore.h"

#include <QString>
#include <algorithm>

#include "platform/pack/PictureManifest.h"

namespace platform::pack {

TPictureStore& TPictureStore::Instance() {
  static TPictureStore store;
  return store;
}

TPictureStore::TPictureStore() {
  FEntries.reserve(kPictureManifestSize);
  for (size_t i = 0; i < kPictureManifestSize; ++i) {
    const StoreEntrySpec& spec = kPictureManifest[i];
    FEntries.push_back({spec.Name, spec.Width, spec.Height, spec.Resource, spec.Rgb});
    auto picture = std::make_unique<TSmoothPicture>();
    picture->SetSource(
        TSmoothPicture::StoreSource(QString::fromLatin1(spec.Resource), spec.Width, spec.Height, spec.Rgb));
    FPictures.push_back(std::move(picture));
  }
}

bool TPictureStore::Contains(std::u16string_view name) const {
  return std::any_of(FEntries.begin(), FEntries.end(), [&](const TStoreEntry& e) { return e.Name == name; });
}

// The reference stays good for the store's life, as each picture has its own allocation.
const TSmoothPicture& TPictureStore::Picture(std::u16string_view name) const {
  for (size_t i = 0; i < FEntries.size(); ++i) {
    if (FEntries[i].Name == name) return *FPictures[i];
  }
  throw EPictureStoreError(u"Picture '" + std::u16string(name) + u"' is not in the picture store");
}

}  // namespace platform::pack
