// A person's photo: a chosen file read through the checked JPEG reader,
// then written under its container name into the images folder (under a
// temporary name first, so a half-written file never carries it), made
// small and moved into the picture container, and checked there once.
#pragma once

#include <cstdint>
#include <string>

#include "app/modules/people/PeopleSave.h"
#include "platform/vcl/Graphics.h"

namespace dovra {

class TMainWindowServices;

// What a chosen file may be: its size on disk and its sides.
inline constexpr int64_t kPhotoMaxBytes = 32 * 1024 * 1024;
inline constexpr int32_t kPhotoMaxSide = 16000;

// The chosen file as a JPEG: EInOutError for a missing, empty or too
// large file or too large a picture, EJPEG for one that is no JPEG or a
// damaged one; the picture is left as it was on an error.
void ReadChosenPhoto(const std::u16string& file, platform::vcl::TJPEGImage& picture);

// True for a name PersonPhotoName gives: "peop_", letters, digits and
// "-", ".jpg"; never a folder.
bool IsPersonPhotoName(const std::u16string& name);

// The picture into the container under the name; EInOutError when it
// cannot be written or the container does not hold it afterwards (its
// loose files then removed).
void StorePersonPhoto(TMainWindowServices& w, const platform::vcl::TGraphic& picture, const std::u16string& name);
// The name's picture out of the container, the images folder and its
// "_org" twin; what is missing is skipped.
void RemovePersonPhoto(TMainWindowServices& w, const std::u16string& name);

// The save's photo steps over these (chosen: the picture of this showing,
// nullptr for none).
TPersonPhoto PersonPhotoSteps(TMainWindowServices& w, bool on, const platform::vcl::TGraphic* chosen);

}  // namespace dovra
