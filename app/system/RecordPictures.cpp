/*
 * Carries a record's picture from the form to storage and removes it again, with the path as the
 * link between the steps. RecordPicturePath builds the path, WriteRecordPicture puts the bytes
 * there and passes it to JPG_Into_Smaller_File for shrinking and import, and DeleteRecordPicture
 * clears the places that sequence can leave a picture in.
 */
#include "app/system/RecordPictures.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include "app/system/MainWindowServices.h"
#include "platform/os/AtomicFile.h"
#include "platform/os/Files.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra {

namespace {

// Has to give the same name as the shrinking does for its large copy, "book_12.jpg" to
// "book_12_org.jpg", or the deletion would miss that file.
std::u16string OrgCopyPath(const std::u16string& path) {
  const size_t dot = path.find_last_of(u'.');
  return dot == std::u16string::npos ? path + u"_org" : path.substr(0, dot) + u"_org" + path.substr(dot);
}

}  // namespace

std::string ShownPictureJpeg(platform::vcl::TImage& image) {
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  if (platform::vcl::TGraphic* g = image.Picture().Graphic()) g->Image().save(&buffer, "JPEG", 90);
  return std::string(data.constData(), static_cast<size_t>(data.size()));
}

std::u16string RecordPicturePath(const std::u16string& imagesFolder, const std::u16string& mode,
                                 const std::u16string& reference) {
  std::u16string name = mode + u"_" + reference + u".jpg";
  // Only the letters A to Z are changed; an accented capital in the reference stays as it is.
  for (char16_t& c : name)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  if (imagesFolder.empty()) return name;
  const char16_t last = imagesFolder.back();
  return imagesFolder + (last == u'/' || last == u'\\' ? u"" : u"/") + name;
}

void WriteRecordPicture(TMainWindowServices& w, const std::u16string& path, const TRecordPicture& picture) {
  const std::string bytes = picture.Jpeg ? picture.Jpeg() : std::string();
  // Mode 0600 lets only the file's owner read and write it.
  if (!platform::WriteFileAtomically(platform::Utf16ToUtf8(path), bytes, 0600))
    throw platform::EInOutError(u"The picture \"" + path + u"\" could not be written");
  w.JPG_Into_Smaller_File(path);
}

void DeleteRecordPicture(TMainWindowServices& w, const std::u16string& path) {
  w.cfs_file_delete(path);
  for (const std::u16string& p : {path, OrgCopyPath(path)}) {
    const std::string file = platform::Utf16ToUtf8(p);
    if (platform::FileExists(file)) platform::DeleteFile(file);
  }
}

}  // namespace dovra
