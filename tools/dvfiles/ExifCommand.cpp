// dvfiles exif FILE: what the pictures' EXIF reader takes from one JPEG
// file. The fields other tools know by a common name come first under that
// name, in a plain form; every other field the reader filled follows under
// the reader's own name, with the reader's text. A value the plain form
// cannot hold (a date that is no moment, an orientation out of 1 to 8) is
// printed under the reader's name instead, so that nothing read is lost.
#include <filesystem>
#include <string>
#include <system_error>

#include "app/modules/pictures/hv_exif.h"
#include "platform/rtl/Encoding.h"
#include "tools/dvfiles/Dvfiles.h"

namespace dvfiles {
namespace {

using dovra::pictures::EExifRead;
using dovra::pictures::TExif;

void Text(Context& context, std::string_view key, const std::string& utf8) {
  if (!utf8.empty()) PrintField(context, key, platform::Utf8ToUtf16(utf8));
}

void Number(Context& context, std::string_view key, uint32_t value) {
  PrintField(context, key, platform::Utf8ToUtf16(std::to_string(value)));
}

bool IsLeap(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// "YYYY:MM:DD HH:MM:SS" as "YYYY-MM-DD HH:MM:SS" when it is a real moment;
// empty otherwise.
std::string Moment(const std::string& text) {
  if (text.size() != 19) return {};
  auto number = [&](size_t at, size_t digits, int& out) {
    out = 0;
    for (size_t i = at; i < at + digits; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      out = out * 10 + (text[i] - '0');
    }
    return true;
  };
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!number(0, 4, year) || text[4] != ':' || !number(5, 2, month) || text[7] != ':' || !number(8, 2, day) ||
      text[10] != ' ' || !number(11, 2, hour) || text[13] != ':' || !number(14, 2, minute) || text[16] != ':' ||
      !number(17, 2, second))
    return {};
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1 || month < 1 || month > 12 || hour > 23 || minute > 59 || second > 59) return {};
  const int days = kDays[month - 1] + (month == 2 && IsLeap(year) ? 1 : 0);
  if (day < 1 || day > days) return {};
  std::string out = text;
  out[4] = '-';
  out[7] = '-';
  return out;
}

// "1/250 seconds" as "1/250". The reader's "0 seconds" (a denominator of
// a million) and its error form " seconds" hold no fraction.
std::string Fraction(const std::string& exposure) {
  static const std::string kUnit = " seconds";
  if (exposure.size() <= kUnit.size() || exposure.compare(exposure.size() - kUnit.size(), kUnit.size(), kUnit) != 0)
    return {};
  const std::string fraction = exposure.substr(0, exposure.size() - kUnit.size());
  return fraction.find('/') == std::string::npos ? std::string() : fraction;
}

void Exif(Context& context) {
  const std::string& path = context.Arg(0);
  std::error_code error;
  // The reader takes a missing file for one without EXIF; here it is refused.
  if (!std::filesystem::is_regular_file(path, error) || error) throw Failure("the file cannot be read: " + path);
  TExif exif;
  try {
    exif.ReadFromFile(path);
  } catch (const EExifRead& e) {
    // What the catalogue records as a picture the reader failed on.
    throw Failure(std::string("the EXIF data cannot be read: ") + e.what());
  }

  const std::string taken = Moment(exif.DateTimeOriginal());
  Text(context, "date_taken", taken);
  // The reader fills the text with the number: the text tells it was read.
  const bool orientation = !exif.OrientationDesc().empty();
  const bool plainOrientation = orientation && exif.Orientation() >= 1 && exif.Orientation() <= 8;
  if (plainOrientation) Number(context, "orientation", exif.Orientation());
  Text(context, "make", exif.Make());
  Text(context, "model", exif.Model());
  if (exif.PixelXDimension() != 0) Number(context, "width", exif.PixelXDimension());
  if (exif.PixelYDimension() != 0) Number(context, "height", exif.PixelYDimension());
  const std::string fraction = Fraction(exif.Exposure());
  Text(context, "exposure_time", fraction);
  Text(context, "f_number", exif.FStops());
  if (exif.ISO() != 0) Number(context, "iso", exif.ISO());
  // focal_length, gps_latitude and gps_longitude: the reader takes none.
  if (!exif.FlashDesc().empty()) Number(context, "flash", exif.Flash());

  // The rest in the reader's order.
  Text(context, "ImageDesc", exif.ImageDesc());
  if (orientation && !plainOrientation) Number(context, "Orientation", exif.Orientation());
  Text(context, "OrientationDesc", exif.OrientationDesc());
  Text(context, "Copyright", exif.Copyright());
  PrintField(context, "Valid", exif.Valid() ? u"1" : u"0");
  Text(context, "DateTime", exif.DateTime());
  if (taken.empty()) Text(context, "DateTimeOriginal", exif.DateTimeOriginal());
  Text(context, "DateTimeDigitized", exif.DateTimeDigitized());
  Text(context, "UserComments", exif.UserComments());
  if (fraction.empty()) Text(context, "Exposure", exif.Exposure());
  Text(context, "ShutterSpeed", exif.ShutterSpeed());
  Text(context, "Aperture", exif.Aperture());
  Text(context, "MaxAperture", exif.MaxAperture());
  if (!exif.ExposureProgramDesc().empty()) {
    Number(context, "ExposureProgram", exif.ExposureProgram());
    Text(context, "ExposureProgramDesc", exif.ExposureProgramDesc());
  }
  if (exif.XResolution() != 0) Number(context, "XResolution", exif.XResolution());
  if (exif.YResolution() != 0) Number(context, "YResolution", exif.YResolution());
  if (!exif.MeteringMethod().empty()) {
    Number(context, "MeteringMode", exif.MeteringMode());
    Text(context, "MeteringMethod", exif.MeteringMethod());
  }
  if (!exif.LightSourceDesc().empty()) {
    Number(context, "LightSource", exif.LightSource());
    Text(context, "LightSourceDesc", exif.LightSourceDesc());
  }
  Text(context, "FlashDesc", exif.FlashDesc());
  Text(context, "Software", exif.Software());
  Text(context, "Artist", exif.Artist());
  Text(context, "CompressedBPP", exif.CompressedBPP());
}

const Registration kExif({"exif",
                          "exif FILE",
                          "what the pictures' EXIF reader takes from a JPEG file: date_taken, orientation, make, "
                          "model, width, height, exposure_time, f_number, iso, flash (focal_length, gps_latitude "
                          "and gps_longitude never: the reader takes none), then the reader's other fields under "
                          "its own names (Valid 0 without EXIF)",
                          1,
                          1,
                          {},
                          &Exif});

}  // namespace
}  // namespace dvfiles
