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
  entries_.reserve(kPictureManifestSize);
  for (size_t i = 0; i < kPictureManifestSize; ++i) {
    const StoreEntrySpec& spec = kPictureManifest[i];
    entries_.push_back({spec.Name, spec.Width, spec.Height, spec.Resource, spec.Rgb});
    auto picture = std::make_unique<TSmoothPicture>();
    picture->SetSource(
        TSmoothPicture::StoreSource(QString::fromLatin1(spec.Resource), spec.Width, spec.Height, spec.Rgb));
    pictures_.push_back(std::move(picture));
  }
}

bool TPictureStore::Contains(std::u16string_view name) const {
  return std::any_of(entries_.begin(), entries_.end(), [&](const TStoreEntry& e) { return e.Name == name; });
}

const TSmoothPicture& TPictureStore::Picture(std::u16string_view name) const {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].Name == name) return *pictures_[i];
  }
  throw EPictureStoreError(u"Picture '" + std::u16string(name) + u"' is not in the picture store");
}

}  // namespace platform::pack
