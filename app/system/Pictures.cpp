// Record pictures: read from the picture container by their bare names,
// shrunk and moved into it from the images folder, and JPEG thumbnails.
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <cmath>
#include <filesystem>

#include "app/system/MainWindowServices.h"
#include "app/system/Pictures.h"
#include "container/ContainerFileSystem.h"
#include "platform/os/Clock.h"
#include "platform/os/Files.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/vcl/Graphics.h"

namespace dovra {

namespace fs = std::filesystem;
using platform::Utf16ToUtf8;

namespace {

// A size of exactly 50000 still counts as small, since the comparison below is a strict "greater
// than".
constexpr int64_t kLargePicture = 50000;
constexpr int32_t kPictureBox = 250;
constexpr platform::vcl::TColor kWhite = 16777215;
// How long an old large copy may take to go before the shrinking gives up.
constexpr uint32_t kDeleteWaitMs = 5000;
constexpr uint32_t kDeleteStepMs = 100;

// One error serves a missing JPEG header, an unreadable size, a thumbnail side that rounds to zero
// and a failed decode, so a caller cannot tell these apart by the message.
[[noreturn]] void RaiseJpegError() {
  throw platform::vcl::EJPEG(u"JPEG error #53");
}

// The bytes from the stream's position to its end.
QByteArray ReadRest(platform::TStream& stream) {
  // Reads in pieces of 64 KiB because the length is not asked for beforehand. A result of zero or
  // less ends the loop, and what was read until then is returned.
  QByteArray bytes;
  char chunk[65536];
  for (;;) {
    const int32_t n = stream.Read(chunk, sizeof chunk);
    if (n <= 0) break;
    bytes.append(chunk, n);
  }
  return bytes;
}

// A JPEG begins with the start-of-image marker and a third marker byte.
bool HasJpegHeader(const std::string& file) {
  const platform::TFileHandle h = platform::FileOpenExisting(file, false, platform::TFileShare::ReadWrite);
  if (h == platform::kInvalidFileHandle) return false;
  unsigned char head[3] = {};
  const int64_t n = platform::FileRead(h, head, 3);
  platform::FileClose(h);
  // A file shorter than three bytes fails on the count before its contents matter.
  return n == 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
}

// The container's name of a picture: the bare file name, in the code page.
std::string ContainerName(const std::u16string& path) {
  // Both kinds of slash end the folder part. The container methods below look pictures up by this
  // name alone, so two pictures of the same file name in different folders are one entry to them.
  const size_t slash = path.find_last_of(u"/\\");
  return platform::WideToAnsi(slash == std::u16string::npos ? path : path.substr(slash + 1));
}

// "book_12.jpg" -> "book_12_org.jpg" (the extension is what follows the
// last dot of the file name).
std::string LargeCopyName(const std::string& file) {
  const size_t slash = file.find_last_of('/');
  const size_t dot = file.rfind('.');
  // A dot before the last slash belongs to a folder: "/a.b/book" becomes "/a.b/book_org", not a
  // changed folder name.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return file + "_org";
  return file.substr(0, dot) + "_org" + file.substr(dot);
}

// Deletes the file and waits until it is gone, at most kDeleteWaitMs.
void DeleteAndWait(const std::string& file) {
  platform::DeleteFile(file);
  // What counts is that the file is gone, not what DeleteFile returned. With steps of 100 ms and a
  // limit of 5000 ms there are at most 50 sleeps, each followed by another attempt, before the
  // error is raised.
  for (uint32_t waited = 0; platform::FileExists(file); waited += kDeleteStepMs) {
    if (waited >= kDeleteWaitMs)
      throw platform::EInOutError(u"The picture \"" + platform::Utf8ToUtf16(file) + u"\" could not be deleted");
    platform::Clock().Sleep(kDeleteStepMs);
    platform::DeleteFile(file);
  }
}

}  // namespace

QSize ThumbnailSize(int32_t pictureWidth, int32_t pictureHeight, int32_t width, int32_t height) {
  // The computed side rounds to the nearest integer, halves to even.
  const double r = static_cast<double>(pictureWidth) / pictureHeight;
  // A picture of 600 x 800 in a box of 250 x 250 has r = 0.75, and 187.5 rounds to 188, giving 188
  // x 250. One of 1000 x 400 has r = 2.5 and gives 250 x 100.
  if (r <= 1) return {static_cast<int>(std::nearbyint(r * height)), height};
  return {width, static_cast<int>(std::nearbyint(width / r))};
}

bool TMainWindowServices::cfs_file_exist(const std::u16string& vps_imgfile) {
  return vgo_cfs && vgo_cfs->FileExists(ContainerName(vps_imgfile));
}

bool TMainWindowServices::cfs_file_delete(const std::u16string& vps_imgfile) {
  const std::string name = ContainerName(vps_imgfile);
  return vgo_cfs && vgo_cfs->FileExists(name) && vgo_cfs->DeleteFile(name);
}

std::optional<int64_t> TMainWindowServices::cfs_file_size(const std::u16string& vps_imgfile) {
  const std::string name = ContainerName(vps_imgfile);
  // No value means no container, no such entry or an entry that could not be opened or measured;
  // an entry that is empty gives 0 instead.
  if (!vgo_cfs || !vgo_cfs->FileExists(name)) return std::nullopt;
  try {
    cfs::TCFSFileStream stream(vgo_cfs.get(), name, cfs::kOpenRead, "", "", "", cfs::cfsNone);
    return stream.Size();
  } catch (const platform::Exception&) {
    return std::nullopt;
  }
}

bool TMainWindowServices::cfs_file_save(const std::u16string& vps_imgfile, const std::string& diskFile) {
  const std::string name = ContainerName(vps_imgfile);
  if (!vgo_cfs || !vgo_cfs->FileExists(name)) return false;
  // The stream is a temporary that lives until the end of this statement. Unlike cfs_file_size,
  // this method lets the container's exceptions through, so false means only that there was
  // nothing to save.
  cfs::TCFSFileStream(vgo_cfs.get(), name, cfs::kOpenRead, "", "", "", cfs::cfsNone).SaveToFile(diskFile);
  return true;
}

bool TMainWindowServices::cfs_file_import(const std::string& diskFile) {
  // The import counts as done only when the container reports exactly one file taken in.
  return vgo_cfs && vgo_cfs->ImportFiles(diskFile, "", 511, false, cfs::omAlways, false) == 1;
}

bool TMainWindowServices::cfs_file_read(const std::u16string& vps_imgfile, platform::vcl::TImage& vpi_image) {
  const std::string name = ContainerName(vps_imgfile);
  if (!vgo_cfs || !vgo_cfs->FileExists(name)) return false;
  cfs::TCFSFileStream stream(vgo_cfs.get(), name, cfs::kOpenRead, "", "", "", cfs::cfsNone);
  stream.Seek(0, platform::soBeginning);
  platform::vcl::TJPEGImage jpeg;
  jpeg.LoadFromStream(stream);
  vpi_image.Picture().Assign(&jpeg);
  return true;
}

// Works in an order that keeps the picture on disk until the container has it: check the header,
// make the small picture beside the original, swap the names, import, and only then delete the
// loose files. A file at or below the size limit goes straight to the import unchanged.
void TMainWindowServices::JPG_Into_Smaller_File(const std::u16string& vps_file) {
  const std::string file = Utf16ToUtf8(vps_file);
  // Equal to file until a large copy is made; the last line compares the two to know whether there
  // is a second file to delete.
  std::string large = file;
  if (my_widefile_exist(vps_file)) {
    // Refused before anything moves: a picture that is no JPEG would end
    // as a large copy its record never finds.
    if (!HasJpegHeader(file)) RaiseJpegError();
    if (GetFileSize(vps_file) > kLargePicture) {
      // The small picture is made first, under a temporary name, so that a
      // failure leaves the file as it was.
      const std::string small = file + ".small";
      {
        // Removes a half-written temporary file if the thumbnail raises. The guard ends with this
        // block, so the renames further down do their own clean-up.
        platform::TOnFailure drop([&] { platform::DeleteFile(small); });
        TryChangeIntoThumbnail(vps_file, platform::Utf8ToUtf16(small), kPictureBox, kPictureBox, kWhite);
      }
      large = LargeCopyName(file);
      // A large copy may be left from an earlier run, for example when the import did not succeed,
      // and its name has to be free for the rename.
      if (platform::FileExists(large)) DeleteAndWait(large);
      // The original has to leave its name before the small picture can take it. If the first
      // rename fails the second is not tried.
      if (!platform::FileRename(file, large) || !platform::FileRename(small, file)) {
        platform::DeleteFile(small);
        throw platform::EInOutError(u"The picture \"" + vps_file + u"\" could not be renamed");
      }
    }
  }
  if (!vgo_cfs) return;
  // After the swap this name holds the small picture, so that is what enters the container; the
  // "_org" copy is not imported.
  const int32_t imported = vgo_cfs->ImportFiles(file, "", 511, false, cfs::omAlways, false);
  // Without a reported import the loose files stay, since they may be the only copies.
  if (imported != 1) return;
  platform::DeleteFile(file);
  if (large != file) platform::DeleteFile(large);
}

void TMainWindowServices::TryChangeIntoThumbnail(const std::u16string& InFileName, const std::u16string& OutFileName,
                                                 int32_t Width, int32_t Height, platform::vcl::TColor FillColor) {
  // Returns before the output is opened, because fmCreate would leave an empty file behind.
  // CreateThumbnail raises for the same sizes.
  if (Width <= 0 || Height <= 0) return;
  platform::TFileStream in(Utf16ToUtf8(InFileName), platform::fmOpenRead);
  platform::TFileStream out(Utf16ToUtf8(OutFileName), platform::fmCreate);
  CreateThumbnail(in, out, Width, Height, FillColor);
}

void TMainWindowServices::CreateThumbnail(platform::TStream& InStream, platform::TStream& OutStream, int32_t Width,
                                          int32_t Height, platform::vcl::TColor FillColor) {
  if (Width <= 0) throw platform::Exception(u"Invalid Width");
  if (Height <= 0) throw platform::Exception(u"Invalid Height");
  QByteArray bytes = ReadRest(InStream);
  // The buffer reads from bytes in place and the reader from the buffer, so both have to live
  // until the decoding is done.
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  // The reader's allocation limit bounds what a picture may claim; the
  // decoder scales down on the way where it can (JPEG in eighths).
  QImageReader reader(&buffer, "JPEG");
  const QSize picture = reader.size();
  // Refusing an empty size here also keeps ThumbnailSize from dividing by a height of zero.
  if (!picture.isValid() || picture.isEmpty()) RaiseJpegError();
  const QSize thumb = ThumbnailSize(picture.width(), picture.height(), Width, Height);
  // A very narrow picture can round to nothing: 1 x 1000 in a box of 250 gives a width of 0.25,
  // which becomes 0.
  if (thumb.width() <= 0 || thumb.height() <= 0) RaiseJpegError();
  // The decoder scales only when both sides shrink. A picture of 200 x 100 in a box of 250 becomes
  // 250 x 125, so it is decoded at full size and enlarged by the painter below.
  if (thumb.width() < picture.width() && thumb.height() < picture.height()) reader.setScaledSize(thumb);
  const QImage decoded = reader.read();
  if (decoded.isNull()) RaiseJpegError();

  QImage canvas(thumb, QImage::Format_RGB32);
  // TColor keeps red in its lowest byte, then green, then blue, while QColor takes them as
  // separate arguments in that order.
  canvas.fill(QColor(FillColor & 0xFF, (FillColor >> 8) & 0xFF, (FillColor >> 16) & 0xFF));
  {
    // The block ends the painter before the canvas is saved; an image should not be read while a
    // painter is still active on it.
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint(0, 0), thumb), decoded);
  }
  QByteArray encoded;
  QBuffer target(&encoded);
  target.open(QIODevice::WriteOnly);
  if (!canvas.save(&target, "JPEG", platform::vcl::kJpegDefaultQuality))
    throw platform::vcl::EInvalidGraphic(u"The thumbnail could not be written");
  // A write that takes fewer bytes than offered is an error too, as the output would be a cut
  // JPEG.
  if (OutStream.Write(encoded.constData(), static_cast<int32_t>(encoded.size())) != encoded.size())
    throw platform::EWriteError(u"Stream write error");
}

int32_t Delete_Files(const std::u16string& vps_path, const std::u16string& vps_type, const std::u16string& vps_cfs) {
  if (vps_type != u"all") return 0;
  const bool org = vps_cfs == u"org";
  if (!org && vps_cfs != u"jpg") return 0;
  std::error_code ec;
  int32_t deleted = 0;
  // With the error code given, a folder that cannot be opened yields an empty walk, and the result
  // is 0 instead of an exception.
  for (const fs::directory_entry& e : fs::directory_iterator(Utf16ToUtf8(vps_path), ec)) {
    if (!e.is_regular_file(ec)) continue;
    const std::u16string name = platform::LowerCaseWide(platform::Utf8ToUtf16(e.path().filename().string()));
    // "jpg" takes in the large copies as well, since "book_12_org.jpg" also ends in ".jpg"; "org"
    // leaves the plain pictures alone.
    if (!name.ends_with(org ? u"_org.jpg" : u".jpg")) continue;
    if (platform::DeleteFile(e.path().string())) ++deleted;
  }
  return deleted;
}

int32_t DeleteImportedPictures(cfs::TContainerFileSystem& container, const std::u16string& vps_path) {
  std::error_code ec;
  int32_t deleted = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(Utf16ToUtf8(vps_path), ec)) {
    if (!e.is_regular_file(ec)) continue;
    const std::string bare = e.path().filename().string();
    const std::u16string wide = platform::Utf8ToUtf16(bare);
    if (!platform::LowerCaseWide(wide).ends_with(u".jpg")) continue;
    // Lower case serves only the test of the extension; the container is asked for the name in its
    // own spelling.
    const std::string name = ContainerName(wide);
    if (!container.FileExists(name)) continue;
    const int32_t h = container.FileOpen(name, cfs::kOpenRead, "", "", "");
    if (h < 0) continue;
    const int64_t inside = container.FileGetSize(h);
    container.FileClose(h);
    const std::uintmax_t size = fs::file_size(e.path(), ec);
    // The error code is tested first because file_size returns the largest possible value on
    // failure. A different size means the container holds another picture under this name, so the
    // loose file is kept.
    if (ec || static_cast<int64_t>(size) != inside) continue;
    if (platform::DeleteFile(e.path().string())) ++deleted;
  }
  return deleted;
}

}  // namespace dovra
