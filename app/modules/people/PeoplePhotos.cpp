/*
 * Moves a person's photo from a chosen file into the picture container and takes it out again.
 * ReadChosenPhoto fills a picture, and PersonPhotoSteps wraps storing and removing as callbacks
 * for the save, which supplies the name. Both callbacks check that name before they touch a file,
 * then use the same images-folder path as file name and container key.
 */
#include "app/modules/people/PeoplePhotos.h"

#include "app/system/MainWindowServices.h"
#include "platform/os/Drives.h"
#include "platform/os/Files.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ScopeGuard.h"

namespace dovra {

namespace {

std::u16string InImages(TMainWindowServices& w, const std::u16string& name) {
  std::u16string dir = w.vgs_dir_images;
  if (!dir.empty() && dir.back() != u'/') dir += u'/';
  return dir + name;
}

// "peop_m-1.jpg" -> "peop_m-1_org.jpg".
std::u16string LargeTwin(const std::u16string& path) {
  // The last dot counts, so the suffix lands before the extension; without a dot it goes at the
  // end.
  const size_t dot = path.rfind(u'.');
  return dot == std::u16string::npos ? path + u"_org" : path.substr(0, dot) + u"_org" + path.substr(dot);
}

void CheckName(const std::u16string& name) {
  if (!IsPersonPhotoName(name)) throw platform::EInOutError(u"\"" + name + u"\" is no photo name of a person");
}

}  // namespace

bool IsPersonPhotoName(const std::u16string& name) {
  constexpr std::u16string_view head = u"peop_", tail = u".jpg";
  // Head and tail take 9 characters, so "peop_.jpg" is refused for having nothing between them.
  // Capitals, dots and slashes fail the loop below.
  if (name.size() <= head.size() + tail.size() || !name.starts_with(head) || !name.ends_with(tail)) return false;
  for (size_t i = head.size(); i < name.size() - tail.size(); ++i) {
    const char16_t c = name[i];
    if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-')) return false;
  }
  return true;
}

void ReadChosenPhoto(const std::u16string& file, platform::vcl::TJPEGImage& picture) {
  const std::string path = platform::Utf16ToUtf8(file);
  const int64_t size = platform::GetFileSize(path);
  if (size <= 0) throw platform::EInOutError(u"The picture \"" + file + u"\" cannot be read");
  if (size > kPhotoMaxBytes) throw platform::EInOutError(u"The picture \"" + file + u"\" is too large");
  // Decoded into a local picture, so a throw here or in the side check leaves the caller's picture
  // untouched.
  platform::vcl::TJPEGImage read;
  read.LoadFromFile(path);
  if (read.Empty() || read.Width() > kPhotoMaxSide || read.Height() > kPhotoMaxSide)
    throw platform::EInOutError(u"The picture \"" + file + u"\" is too large");
  picture.Assign(read);
}

void StorePersonPhoto(TMainWindowServices& w, const platform::vcl::TGraphic& picture, const std::u16string& name) {
  CheckName(name);
  if (!w.vgo_cfs) throw platform::EInOutError(u"The picture container is not open");
  const std::u16string path = InImages(w, name);
  const std::string file = platform::Utf16ToUtf8(path), part = file + ".part";
  // Shared by the failure guard and the normal end: once the container holds the picture, the
  // loose files go too.
  const auto dropLoose = [&] {
    platform::DeleteFile(part);
    platform::DeleteFile(file);
    platform::DeleteFile(platform::Utf16ToUtf8(LargeTwin(path)));
  };
  platform::TOnFailure drop(dropLoose);
  platform::vcl::TJPEGImage jpeg;
  jpeg.Assign(picture);
  jpeg.SaveToFile(part);
  // The old loose file makes way only after the new one is completely written as ".part".
  if (platform::FileExists(file)) platform::DeleteFile(file);
  if (!platform::FileRename(part, file))
    throw platform::EInOutError(u"The picture \"" + path + u"\" cannot be written");
  // A stored picture of that name is replaced.
  w.cfs_file_delete(path);
  // No result is looked at here; the container check that follows decides whether the move worked.
  w.JPG_Into_Smaller_File(path);
  if (!w.cfs_file_exist(path))
    throw platform::EInOutError(u"The picture \"" + name + u"\" could not be moved into the picture container");
  dropLoose();
}

void RemovePersonPhoto(TMainWindowServices& w, const std::u16string& name) {
  CheckName(name);
  const std::u16string path = InImages(w, name);
  w.cfs_file_delete(path);
  platform::DeleteFile(platform::Utf16ToUtf8(path));
  platform::DeleteFile(platform::Utf16ToUtf8(LargeTwin(path)));
}

TPersonPhoto PersonPhotoSteps(TMainWindowServices& w, bool on, const platform::vcl::TGraphic* chosen) {
  TPersonPhoto photo{.On = on, .Changed = chosen != nullptr};
  // The callback keeps the pointer and a reference to w, not copies, so both must outlive the
  // returned steps. Without a chosen picture Store stays empty.
  if (chosen) photo.Store = [&w, chosen](const std::u16string& name) { StorePersonPhoto(w, *chosen, name); };
  photo.Remove = [&w](const std::u16string& name) { RemovePersonPhoto(w, name); };
  return photo;
}

}  // namespace dovra
