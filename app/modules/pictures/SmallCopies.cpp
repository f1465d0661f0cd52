/*
 * Catalogues pictures: each gets a small copy in the window's container and a record in
 * hv_imag_hist that names it. For one picture a free copy name is drawn first, then the EXIF data
 * is read from the original, the copy is made in a working folder, the record is posted and last
 * the copy is imported. The EXIF fields travel as labelled text lines, from which date, maker,
 * model and size are picked by label. Two clean-ups delete records by id and then their copies.
 * The name search and the clean-ups share the query quhv_imag_exec, so none may run while its
 * result is still being read.
 */
#include "app/modules/pictures/SmallCopies.h"

#include <sys/stat.h>

#include <QImage>
#include <QString>
#include <QTransform>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <memory>
#include <random>

#include "app/system/MainWindowServices.h"
#include "app/system/Transactions.h"
#include "app/system/hv9000.h"
#include "platform/os/Clock.h"
#include "platform/os/Drives.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"

namespace dovra {

namespace {

// A file of exactly 30000 bytes is still copied as it is; from 30001 bytes on it is decoded and
// scaled.
constexpr int64_t kUnchangedCopy = 30000;
constexpr int32_t kCopyBox = 125;
constexpr platform::vcl::TColor kWhite = 0xFFFFFF;
// Both limits are needed because one UTF-16 unit can take three bytes in UTF-8: 100 Chinese
// characters stay far below 250 but come to 300 bytes.
constexpr size_t kNameCharacters = 250;
constexpr size_t kNameBytes = 259;
constexpr int kNameTries = 1000;

using platform::Utf16ToUtf8;

// Turns the thumbnail upright as the EXIF orientation (2 to 8) asks; the picture file itself is
// never changed.
void Upright(const std::string& path, uint8_t orientation) {
  // The caller's starting value 0 (no EXIF read) ends here like 1 does, so a thumbnail that needs
  // no turn is not decoded and compressed a second time.
  if (orientation < 2 || orientation > 8) return;
  QImage image;
  if (!image.load(QString::fromStdString(path), "JPEG")) return;
  auto rotated = [](const QImage& i, int degrees) { return i.transformed(QTransform().rotate(degrees)); };
  switch (orientation) {
    case 2:
      image = image.mirrored(true, false);
      break;
    case 3:
      image = rotated(image, 180);
      break;
    case 4:
      image = image.mirrored(false, true);
      break;
    // 5 and 7 combine a turn with a flip. Here the quarter turn followed by the left-right flip
    // swaps rows and columns: the pixel at x 3, y 1 ends at x 1, y 3.
    case 5:
      image = rotated(image, 90).mirrored(true, false);
      break;
    case 6:
      image = rotated(image, 90);
      break;
    case 7:
      image = rotated(image, 90).mirrored(false, true);
      break;
    default:
      image = rotated(image, 270);
      break;
  }
  image.save(QString::fromStdString(path), "JPEG", 90);
}

size_t Utf8Bytes(const std::u16string& text) {
  return Utf16ToUtf8(text).size();
}

// The file's last-write time, local, or 0.
platform::TDateTime FileDate(const std::string& path) {
  // stat follows links, so a linked picture gives the date of its target. The result 0 means
  // failure, and the caller has to put another date in its place.
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return 0;
  struct tm local {};
  const time_t t = status.st_mtime;
  if (!::localtime_r(&t, &local)) return 0;
  platform::TDateTime date = 0, time = 0;
  if (!platform::TryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, date)) return 0;
  // tm_sec may be 60 at a leap second and is then counted as 59. If the time is refused all the
  // same, the date alone is returned, which is midnight of that day.
  if (!platform::TryEncodeTime(local.tm_hour, local.tm_min, local.tm_sec < 60 ? local.tm_sec : 59, 0, time))
    return date;
  return date + time;
}

// Uses the first line that begins with prefix; from is the label's length, so "Make: Abc" with 5
// leaves " Abc" and the trim gives "Abc". At most 254 characters are taken before the trim. A
// missing line and an empty value both give an empty string.
std::u16string LineValue(const std::vector<std::u16string>& lines, const std::u16string& prefix, size_t from) {
  for (const std::u16string& line : lines) {
    if (line.rfind(prefix, 0) != 0) continue;
    std::u16string value = line.size() > from ? line.substr(from, 254) : std::u16string();
    return platform::Trim(value);
  }
  return {};
}

// Reads exactly length digits from index at (counted from 0), with no sign or blank allowed. After
// a failure value may hold the digits read so far, so it counts only when the result is true.
bool Number(const std::u16string& text, size_t at, size_t length, int& value) {
  if (text.size() < at + length) return false;
  value = 0;
  for (size_t i = at; i < at + length; ++i) {
    if (text[i] < u'0' || text[i] > u'9') return false;
    value = value * 10 + (text[i] - u'0');
  }
  return true;
}

std::u16string Coded(const char16_t* label, uint32_t value, const std::string& text) {
  return std::u16string(label) + platform::IntToStr(value) + u" (" + platform::Utf8ToUtf16(text) + u")";
}

// Without a container no name counts as held, and cfs_file_exist is not called.
bool ContainerHolds(TMainWindowServices& window, const std::u16string& name) {
  return window.vgo_cfs && window.cfs_file_exist(name);
}

// The copy's name, drawn again while the container or a record holds it.
std::u16string FreeName(TMainWindowServices& window, Tdm9010& dm, const std::u16string& fileName,
                        const TCopyNumbers& numbers) {
  dve::TDVEQuery& q = *dm.quhv_imag_exec;
  for (int i = 0; i < kNameTries; ++i) {
    // The remainder keeps the number within 0 to 99999998 whatever source the caller passes in.
    const std::u16string name = SmallCopyName(fileName, numbers() % 99999999u);
    // The name has to be free in both places: a copy can outlive its record after a failed delete,
    // and a record can exist without a copy.
    if (ContainerHolds(window, name)) continue;
    q.Close();
    q.SetSQLText(u"SELECT COUNT(*) FROM hv_imag_hist WHERE hv_imag_hist_filename_small = :name");
    q.ParamByName(u"name")->SetAsString(name);
    q.Open();
    const bool used = q.Fields().Fields(0)->AsInteger() > 0;
    q.Close();
    if (!used) return name;
  }
  // Reached only after 1000 taken names. JPG_CopyDir_Into_Smaller_Files calls this outside its try
  // block, so the exception goes on to its caller before any record is begun.
  throw platform::Exception(u"No free name for the small copy of \"" + fileName + u"\"");
}

void DeleteCopy(TMainWindowServices& window, const std::u16string& name) {
  // With an empty name the path below would be the image folder itself, which remove() deletes
  // when it is empty.
  if (name.empty()) return;
  const std::string disk = Utf16ToUtf8(window.vgs_dir_images + u"/" + name);
  if (platform::FileOnFixedDrive(disk)) ::remove(disk.c_str());
  if (ContainerHolds(window, name)) window.cfs_file_delete(name);
}

// With exactly one "/" at the end.
std::u16string Slashed(std::u16string folder) {
  while (!folder.empty() && folder.back() == u'/') folder.pop_back();
  // An empty folder and "/" both come out as "/".
  return folder + u"/";
}

// root must already have passed through Slashed. The closing "/" on both sides makes the folder
// count as under itself and keeps a neighbour out: "/pics" lies under "/pics/", "/pics2" does not.
// Case matters.
bool Under(const std::u16string& folder, const std::u16string& root) {
  return Slashed(folder).rfind(root, 0) == 0;
}

}  // namespace

TCopyNumbers DefaultCopyNumbers() {
  // The engine is shared so that copies of the returned function go on with one sequence; an
  // engine held by value would make each copy repeat the same numbers.
  auto engine = std::make_shared<std::mt19937>(std::random_device{}());
  return [engine] { return std::uniform_int_distribution<uint32_t>(0, 99999998)(*engine); };
}

std::u16string SmallCopyName(const std::u16string& fileName, uint32_t number) {
  std::u16string clean = fileName;
  for (char16_t& c : clean)
    if (c == u'\\' || c < 0x20 || c == 0x7F) c = u'_';
  // The extension runs from the last dot, but the own name ends where that text first occurs:
  // "a.jpg.jpg" with number 7 gives extension ".jpg", own name "a" and the result
  // "imag_7x_hvco_xa.jpg".
  const size_t dot = clean.rfind(u'.');
  const std::u16string extension = dot == std::u16string::npos ? std::u16string() : clean.substr(dot);
  std::u16string own = extension.empty() ? clean : clean.substr(0, clean.find(extension));
  const std::u16string head = u"imag_" + platform::IntToStr(number) + u"x_hvco_x";
  auto fits = [&] {
    const std::u16string name = head + own + extension;
    return name.size() <= kNameCharacters && Utf8Bytes(name) <= kNameBytes;
  };
  // Only the own name gives way, one unit at a time from its end. The loop also stops when nothing
  // is left of it, so a very long extension can still exceed the limits.
  while (!own.empty() && !fits()) {
    own.pop_back();
    // Never half of a surrogate pair.
    if (!own.empty() && own.back() >= 0xD800 && own.back() < 0xDC00) own.pop_back();
  }
  return head + own + extension;
}

// The labels are keys as well as text: JPG_CopyDir_Into_Smaller_Files finds its values by them,
// and ExifMoment relies on "Original DateTime: " being 19 characters long. A changed label needs
// the same change there.
std::vector<std::u16string> ExifLines(const pictures::TExif& e) {
  auto text = [](const char16_t* label, const std::string& value) {
    return std::u16string(label) + platform::Utf8ToUtf16(value);
  };
  auto number = [](const char16_t* label, uint32_t value) { return std::u16string(label) + platform::IntToStr(value); };
  return {text(u"Make: ", e.Make()),
          text(u"Model: ", e.Model()),
          text(u"Image Desk: ", e.ImageDesc()),
          text(u"Copyright: ", e.Copyright()),
          text(u"DateTime: ", e.DateTime()),
          text(u"Original DateTime: ", e.DateTimeOriginal()),
          text(u"Created DateTime: ", e.DateTimeDigitized()),
          text(u"UserComments: ", e.UserComments()),
          text(u"Software: ", e.Software()),
          text(u"Artist: ", e.Artist()),
          Coded(u"Orientation: ", e.Orientation(), e.OrientationDesc()),
          text(u"Exposure: ", e.Exposure()),
          Coded(u"Exposure Program: ", e.ExposureProgram(), e.ExposureProgramDesc()),
          text(u"Fstops: ", e.FStops()),
          text(u"ShutterSpeed: ", e.ShutterSpeed()),
          text(u"Aperture: ", e.Aperture()),
          text(u"MaxAperture: ", e.MaxAperture()),
          text(u"Compressed BPP: ", e.CompressedBPP()),
          number(u"ISO speed: ", e.ISO()),
          number(u"PixelXDimension: ", e.PixelXDimension()),
          number(u"PixelYDimension: ", e.PixelYDimension()),
          number(u"XResolution: ", e.XResolution()),
          number(u"YResolution: ", e.YResolution()),
          number(u"MeteringMode: ", e.MeteringMode()),
          text(u"MeteringMethod: ", e.MeteringMethod()),
          Coded(u"LightSource: ", e.LightSource(), e.LightSourceDesc()),
          Coded(u"Flash: ", e.Flash(), e.FlashDesc())};
}

int32_t Read_File_Org_date(const std::u16string& fileName, std::vector<std::u16string>& lines, uint8_t* orientation) {
  pictures::TExif exif;
  try {
    exif.ReadFromFile(Utf16ToUtf8(fileName));
  } catch (const pictures::EExifRead&) {
    // Returns before lines is cleared, so the caller must look at the result before using them.
    // orientation is written only on success and otherwise keeps the caller's value.
    return -2;
  }
  lines.clear();
  if (!exif.Valid()) {
    lines.push_back(u"Exif Header is not valid");
    return -1;
  }
  lines = ExifLines(exif);
  if (orientation) *orientation = exif.Orientation();
  return 0;
}

// Only the digits are checked, not the separators between them. "Original DateTime: 2004:07:15
// 10:20:30" has its year at index 19, month at 24, day at 27 and the time at 30, 33 and 36. moment
// is left untouched when the result is false, so a caller can keep a fallback.
bool ExifMoment(const std::u16string& line, platform::TDateTime& moment) {
  // Positions count from 1: the year at 20 to 23, month 25-26, day 28-29, then 31, 34 and 37.
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!Number(line, 19, 4, year) || !Number(line, 24, 2, month) || !Number(line, 27, 2, day) ||
      !Number(line, 30, 2, hour) || !Number(line, 33, 2, minute) || !Number(line, 36, 2, second))
    return false;
  platform::TDateTime date = 0, time = 0;
  if (year <= 1900 || !platform::TryEncodeDate(year, month, day, date) ||
      !platform::TryEncodeTime(hour, minute, second, 0, time))
    return false;
  moment = date + time;
  return true;
}

bool JPG_CopyDir_Into_Smaller_Files(TMainWindowServices& window, Tdm9010& dm, const std::u16string& file,
                                    const std::u16string& dirIn, const std::u16string& dirOut, int32_t people,
                                    int32_t place, int32_t event, const TCopyNumbers& numbers) {
  const std::u16string full = dirIn + file;
  const std::string fullPath = Utf16ToUtf8(full);
  struct stat status {};
  if (::stat(fullPath.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  const std::u16string name = FreeName(window, dm, file, numbers);
  const std::u16string copy = dirOut + name;
  std::vector<std::u16string> lines;
  uint8_t orientation = 0;
  const int32_t result = Read_File_Org_date(full, lines, &orientation);
  bool copied = false;
  try {
    if (platform::GetFileSize(fullPath) <= kUnchangedCopy) {
      std::error_code error;
      // The error_code form does not throw: a failed copy only leaves copied false, and the record
      // is still written.
      std::filesystem::copy_file(fullPath, Utf16ToUtf8(copy), std::filesystem::copy_options::overwrite_existing, error);
      copied = !error;
    } else {
      // The box is square, so the quarter turn that may follow still fits it.
      window.TryChangeIntoThumbnail(full, copy, kCopyBox, kCopyBox, kWhite);
      Upright(Utf16ToUtf8(copy), orientation);
      copied = true;
    }
  } catch (const std::exception&) {
    // A picture the thumbnail cannot decode keeps its record without a copy.
    ::remove(Utf16ToUtf8(copy).c_str());
  }

  platform::TDateTime when = FileDate(fullPath);
  // With no file date either, the picture is dated today at midnight; floor drops the time of day.
  if (when == 0) when = std::floor(platform::Now());
  std::u16string make = u"-", model = u"-";
  int32_t width = 0, height = 0;
  if (result == 0) {
    for (const std::u16string& line : lines) {
      if (line.rfind(u"Original DateTime:", 0) != 0) continue;
      platform::TDateTime moment = 0;
      // An invalid moment leaves the file's date in when.
      if (ExifMoment(line, moment)) when = moment;
      break;
    }
    make = LineValue(lines, u"Make:", 5);
    model = LineValue(lines, u"Model:", 6);
    if (make.empty()) make = u"-";
    if (model.empty()) model = u"-";
    // A value that is missing or no number is stored as 0.
    if (!platform::TryStrToInt(LineValue(lines, u"PixelXDimension:", 16), width)) width = 0;
    if (!platform::TryStrToInt(LineValue(lines, u"PixelYDimension:", 16), height)) height = 0;
  }
  int year = 0, month = 0, day = 0;
  platform::DecodeDate(when, year, month, day);
  std::u16string yearText = platform::IntToStr(year);
  while (yearText.size() < 4) yearText = u"0" + yearText;
  // Cuts as many characters from the front as the month has digits: "007" loses one and gives
  // "07", "0012" loses two and gives "12". July 2004 is thus stored as "200407", which sorts in
  // time order as text.
  const std::u16string monthText = (u"00" + platform::IntToStr(month)).substr(platform::IntToStr(month).size());

  // The folder is stored without its closing slash, while the full path above needs the one dirIn
  // ends in. Under puts it back when the clean-ups compare.
  std::u16string folder = dirIn;
  while (!folder.empty() && (folder.back() == u'/' || folder.back() == u'\\')) folder.pop_back();
  dve::TDVETable& hist = *dm.tbhv_imag_hist;
  if (!hist.Active()) hist.Open();
  hist.Append();
  hist.FieldByName(u"hv_imag_hist_filename_small")->SetAsString(name);
  hist.FieldByName(u"hv_imag_hist_filename_full")->SetAsString(full);
  hist.FieldByName(u"hv_imag_hist_filename_dir")->SetAsString(folder);
  for (const char16_t* f : {u"hv_imag_hist_peopl_desc", u"hv_imag_hist_place_desc", u"hv_imag_hist_event_desc"})
    hist.FieldByName(f)->SetAsString(u"-");
  hist.FieldByName(u"hv_imag_hist_peopl_id")->SetAsInteger(people);
  hist.FieldByName(u"hv_imag_hist_place_id")->SetAsInteger(place);
  hist.FieldByName(u"hv_imag_hist_event_id")->SetAsInteger(event);
  hist.FieldByName(u"hv_imag_hist_file_date")->SetAsDateTime(when);
  hist.FieldByName(u"hv_imag_hist_file_year")->SetAsString(yearText);
  hist.FieldByName(u"hv_imag_hist_file_yearmonth")->SetAsString(yearText + monthText);
  hist.FieldByName(u"hv_imag_hist_file_make")->SetAsString(make);
  hist.FieldByName(u"hv_imag_hist_file_model")->SetAsString(model);
  hist.FieldByName(u"hv_imag_hist_file_pixelx")->SetAsInteger(width);
  hist.FieldByName(u"hv_imag_hist_file_pixely")->SetAsInteger(height);
  // Only a failed reader (-2) hides the picture; one without EXIF data (-1) is shown with its file
  // date.
  hist.FieldByName(u"hv_imag_hist_showyn")->SetAsBoolean(result != -2);
  hist.FieldByName(u"hv_imag_hist_foundbigyn")->SetAsBoolean(result != -2);
  hist.FieldByName(u"hv_imag_hist_foundsmallyn")->SetAsBoolean(true);
  hist.Post();

  // Imported after the post, so a record that cannot be saved leaves no entry in the container.
  // The working file is removed only once the import succeeded.
  if (copied && window.cfs_file_import(Utf16ToUtf8(copy))) ::remove(Utf16ToUtf8(copy).c_str());
  return true;
}

bool Delete_Directory_and_Small_File(TMainWindowServices& window, Tdm9010& dm, const std::u16string& dir, bool inside) {
  // An empty dir becomes "/" and so covers every absolute path.
  const std::u16string root = Slashed(dir);
  // Folders and records are chosen here and dropped by id: a path reaches SQL only as a value.
  std::vector<int32_t> folders;
  std::vector<std::pair<int32_t, std::u16string>> pictures;
  dve::TDVEQuery& q = *dm.quhv_imag_exec;
  q.Close();
  q.SetSQLText(u"SELECT hv_imag_directory_id, hv_imag_directory_name FROM hv_imag_directory");
  q.Open();
  // Comparing with inside serves both directions: with inside true a row is chosen when it is not
  // under root, with inside false when it is. The rows are gathered first because the deletes
  // reuse this query and would end the reading.
  for (q.First(); !q.Eof(); q.Next())
    if (Under(q.Fields().Fields(1)->AsString(), root) != inside) folders.push_back(q.Fields().Fields(0)->AsInteger());
  q.Close();
  q.SetSQLText(u"SELECT hv_imag_hist_id, hv_imag_hist_filename_dir, hv_imag_hist_filename_small FROM hv_imag_hist");
  q.Open();
  for (q.First(); !q.Eof(); q.Next())
    if (Under(q.Fields().Fields(1)->AsString(), root) != inside)
      pictures.emplace_back(q.Fields().Fields(0)->AsInteger(), q.Fields().Fields(2)->AsString());
  q.Close();
  // One transaction holds both kinds of row, so that folders and their pictures go together.
  RunInTransaction(*dm9000->DovraDataBase, [&] {
    for (int32_t id : folders) {
      q.SetSQLText(u"DELETE FROM hv_imag_directory WHERE hv_imag_directory_id = :id");
      q.ParamByName(u"id")->SetAsInteger(id);
      q.ExecSQL();
    }
    for (const auto& [id, name] : pictures) {
      q.SetSQLText(u"DELETE FROM hv_imag_hist WHERE hv_imag_hist_id = :id");
      q.ParamByName(u"id")->SetAsInteger(id);
      q.ExecSQL();
    }
  });
  q.SetSQLText(u"");
  // The copies go after the records: a failed delete leaves a copy no record names, never a record
  // without its copy.
  for (const auto& [id, name] : pictures) DeleteCopy(window, name);
  for (dve::TDVETable* t : {dm.tbhv_imag_hist, dm.tbhv_imag_directory})
    if (t->Active()) t->Refresh();
  return true;
}

void Check_Non_Existing_Files(TMainWindowServices& window, Tdm9010& dm) {
  std::vector<std::pair<int32_t, std::u16string>> gone;
  dve::TDVEQuery& q = *dm.quhv_imag_exec;
  q.Close();
  q.SetSQLText(u"SELECT hv_imag_hist_id, hv_imag_hist_filename_full, hv_imag_hist_filename_small FROM hv_imag_hist");
  q.Open();
  for (q.First(); !q.Eof(); q.Next()) {
    struct stat status {};
    const std::string path = Utf16ToUtf8(q.Fields().Fields(1)->AsString());
    // Any failure of stat counts as gone, including a drive that is not mounted or a folder that
    // may not be entered. The picture folder must therefore be reachable when this runs.
    if (::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) continue;
    gone.emplace_back(q.Fields().Fields(0)->AsInteger(), q.Fields().Fields(2)->AsString());
  }
  q.Close();
  if (!gone.empty()) {
    RunInTransaction(*dm9000->DovraDataBase, [&] {
      for (const auto& [id, name] : gone) {
        q.SetSQLText(u"DELETE FROM hv_imag_hist WHERE hv_imag_hist_id = :id");
        q.ParamByName(u"id")->SetAsInteger(id);
        q.ExecSQL();
      }
    });
    for (const auto& [id, name] : gone) DeleteCopy(window, name);
  }
  q.SetSQLText(u"");
  // An open table is reopened so that it no longer shows the deleted rows; a closed one stays
  // closed.
  if (dm.tbhv_imag_hist->Active()) {
    dm.tbhv_imag_hist->Close();
    dm.tbhv_imag_hist->Open();
  }
}

}  // namespace dovra
