// What the picture routines share with the start and the maintenance: the
// thumbnail's size and the deletion of loose pictures in the images folder.
#pragma once

#include <QSize>
#include <cstdint>
#include <string>

namespace cfs {
class TContainerFileSystem;
}

namespace dovra {

// The thumbnail of a picture in a box: an upright or square picture takes
// the box's height, a wide one its width; the other side follows the
// picture's ratio (not bounded by the box), rounded halves to even.
QSize ThumbnailSize(int32_t pictureWidth, int32_t pictureHeight, int32_t width, int32_t height);

// Deletes the files "*_org.jpg" (vps_cfs "org") or "*.jpg" ("jpg") of the
// folder, not its sub-folders, for vps_type "all"; the count deleted.
int32_t Delete_Files(const std::u16string& vps_path, const std::u16string& vps_type, const std::u16string& vps_cfs);

// Deletes the "*.jpg" files of the folder that the container now holds
// under their names with the same size: what an import took in.
int32_t DeleteImportedPictures(cfs::TContainerFileSystem& container, const std::u16string& vps_path);

}  // namespace dovra
