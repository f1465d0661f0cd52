// A record's picture as the record forms save it: the file under the images
// folder named by the module's mode and the record's reference, written
// whole, then shrunk and moved into the picture container; and the
// picture's removal from the container and the folder.
#pragma once

#include <functional>
#include <string>

namespace platform::vcl {
class TImage;
}

namespace dovra {

class TMainWindowServices;

// The picture an image shows as JPEG bytes (quality 90); empty without one.
std::string ShownPictureJpeg(platform::vcl::TImage& image);

// The picture the form shows when a record is saved.
struct TRecordPicture {
  bool Present = false;
  bool Rewrite = false;                 // modify: the picture shown is written again
  std::function<std::string()> Jpeg{};  // the picture's bytes
};

// The picture file of a record: the images folder, "/", then the mode, "_",
// the reference and ".jpg" lower-cased (the folder as it is).
std::u16string RecordPicturePath(const std::u16string& imagesFolder, const std::u16string& mode,
                                 const std::u16string& reference);

// The picture's bytes written to the path in one piece (synced), then
// shrunk and moved into the container. An error if the file cannot be
// written.
void WriteRecordPicture(TMainWindowServices& w, const std::u16string& path, const TRecordPicture& picture);

// The picture of the path gone from the container (by its bare name) and
// the folder (the file and its "_org" copy); what is not there is skipped.
void DeleteRecordPicture(TMainWindowServices& w, const std::u16string& path);

}  // namespace dovra
