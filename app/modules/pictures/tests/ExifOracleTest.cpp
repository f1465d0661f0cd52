// The reader against exiftool (Debian's libimage-exiftool-perl, installed for the tests only) on
// files of the tests' own writer: orientations 0 to 9 in both byte orders, GPS and maker-note
// directories, XMP and ICC segments before the EXIF one, inline texts and bytes above 127. Every
// field the reader fills must agree: texts byte for byte after trimming, numbers exactly, rationals
// to two decimals. One known difference: a user comment ends at its code block's first zero byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ExifBuilder.h"
#include "app/modules/pictures/hv_exif.h"
#include "platform/tests/TempFolder.h"

using dovra::pictures::TExif;
using namespace dovra::pictures::testing;

namespace {

// Builds one JPEG whose values nearly all shift with the orientation n, so that a field mixed up
// with another or with another file shows. n must stay a single digit, because it is pasted into
// the dates.
TBytes Sample(bool big, uint16_t orientation) {
  TExifWriter w(big);
  const uint32_t n = orientation;
  // Covers both places a text can stand: "Ac" and "Ver" take three and four bytes with their zero
  // and sit inside the entry, while longer texts go to an offset. Trailing blanks exercise the
  // trimming, and bytes such as \xC4 the Latin-1 conversion. The resolutions have denominator 1
  // because the reader returns the numerator alone.
  std::vector<TTag> first = {w.Ascii(271, n % 2 ? "Acme Optics " : "Ac"),
                             w.Ascii(272, "Model \xC4" + std::to_string(n) + "x"),
                             w.Ascii(270, "Lake \xE9t\xE9 " + std::to_string(n) + "  "),
                             w.Ascii(305, "Ver"),
                             w.Ascii(315, "Ann \xD8stergaard"),
                             w.Ascii(33432, "(c) 2012"),
                             w.Short(274, orientation),
                             w.Ascii(306, "2012:05:0" + std::to_string(n % 9 + 1) + " 14:22:33"),
                             w.Rational(282, 72 + n, 1),
                             w.Rational(283, 300 - n, 1)};
  // The shutter exponents 5 to 14 are whole and below 62, so the reader gives the "1/..." form.
  // The width alternates between short and long to reach both ways of decoding the value field.
  std::vector<TTag> exif = {w.Ascii(36867, "2011:12:24 18:00:0" + std::to_string(n)),
                            w.Ascii(36868, "2011:12:24 18:01:00"),
                            w.Rational(33434, 1, 60 + 10 * n),
                            w.Rational(33437, 28 + n, 10),
                            w.Rational(37377, 5 + n, 1, 10),
                            w.Rational(37378, 297 + n, 100),
                            w.Rational(37381, 3, 1),
                            w.Short(34850, uint16_t(n)),
                            n % 2 ? w.Short(40962, uint16_t(4000 + n)) : w.LongTag(40962, 4000 + n),
                            w.LongTag(40963, 3000 - n),
                            w.Short(37383, n == 9 ? 255 : uint16_t(n)),
                            w.Short(37384, uint16_t(n * 2)),
                            w.Short(37385, uint16_t(n * 3)),
                            w.Short(34855, uint16_t(100 * (n + 1))),
                            w.Rational(37122, 5 + n, 2),
                            w.Undefined(37510, {'A', 'S', 'C', 'I', 'I', 0, 0, 0, 'H', 'e', 'l', 'l', 'o'})};
  std::vector<TTag> gps;
  // The reader must pass over the GPS pointer and the maker note without harm to its fields. The
  // GPS directory even starts with tag 0, which would end a directory the reader walks.
  if (n % 3 == 0) {
    gps = {w.Raw(0, 1, 4, {2, 3, 0, 0}), w.Ascii(1, "N"), w.Rational(2, 51, 1)};
    exif.push_back(w.Undefined(37500, TBytes(40, uint8_t(n))));
  }
  std::vector<TBytes> segments = {JfifSegment()};
  // For odd n an APP1 that is not Exif stands where the reader looks first, so it has to step over
  // it. For n = 1, 5 and 9 an APP2 follows, which the search crosses byte by byte. With even n the
  // EXIF segment comes straight after the JFIF one.
  if (n % 2) segments.push_back(XmpSegment("<x:xmpmeta xmlns:x='adobe:ns:meta/'></x:xmpmeta>"));
  if (n % 4 == 1) segments.push_back(Segment(0xE2, TBytes(200, 1)));
  segments.push_back(ExifSegment(w.Tiff(first, exif, gps)));
  return Jpeg(segments);
}

// The same rule as TExif::Text, applied to exiftool's side. The cast keeps UTF-8 bytes above 127
// from looking negative and being cut.
std::string Trimmed(std::string text) {
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.pop_back();
  return text;
}

std::string Text(const nlohmann::json& object, const char* key) {
  // A placeholder that none of the sample texts equals, so an absent key fails the comparison and
  // shows in its message.
  if (!object.contains(key)) return "(missing)";
  const nlohmann::json& value = object[key];
  return Trimmed(value.is_string() ? value.get<std::string>() : value.dump());
}

double Number(const nlohmann::json& object, const char* key) {
  // -1 cannot equal the reader's unsigned fields, so an absent key fails those checks.
  if (!object.contains(key)) return -1;
  const nlohmann::json& value = object[key];
  return value.is_number() ? value.get<double>() : std::stod(value.get<std::string>());
}

double Parsed(const std::string& text) {
  // An empty text gives the same -1 as an absent key in Number, so a value lacking on both sides
  // counts as agreement. stod stops at the first character that is not part of the number.
  return text.empty() ? -1 : std::stod(text);
}

}  // namespace

TEST(ExifOracle, AgreesWithExiftool) {
  // DOVRA_EXIFTOOL must be a string literal macro, as it is joined to the options below. A missing
  // tool fails the test instead of skipping it.
  ASSERT_EQ(::access(DOVRA_EXIFTOOL, X_OK), 0) << "exiftool is missing: install libimage-exiftool-perl";
  platform::testing::TempFolder folder;
  std::vector<std::string> paths;
  // JSON output, raw numbers instead of descriptions, and EXIF texts taken as Latin-1 to match the
  // reader's conversion.
  std::string command = DOVRA_EXIFTOOL " -j -n -charset exif=latin";
  for (bool big : {false, true}) {
    for (uint16_t orientation = 0; orientation <= 9; ++orientation) {
      const std::string path = folder.File(std::string(big ? "mm" : "ii") + std::to_string(orientation) + ".jpg");
      const TBytes bytes = Sample(big, orientation);
      // The temporary stream closes at the end of this statement, so the file is complete before
      // exiftool runs.
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
      paths.push_back(path);
      // Paths go into the shell command unquoted, so the folder's path must hold no blanks or
      // shell characters.
      command += " " + path;
    }
  }
  std::string output;
  {
    // One run handles the 20 files together. Its messages are dropped to keep the output pure
    // JSON.
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    ::pclose(pipe);
  }
  const nlohmann::json all = nlohmann::json::parse(output);
  ASSERT_EQ(all.size(), paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    const nlohmann::json& tool = all[i];
    SCOPED_TRACE(paths[i]);
    // Results are matched by position, so this confirms that entry i belongs to file i.
    ASSERT_EQ(tool["SourceFile"].get<std::string>(), paths[i]);
    TExif exif;
    exif.ReadFromFile(paths[i]);
    ASSERT_TRUE(exif.Valid());
    EXPECT_EQ(exif.Make(), Text(tool, "Make"));
    EXPECT_EQ(exif.Model(), Text(tool, "Model"));
    EXPECT_EQ(exif.ImageDesc(), Text(tool, "ImageDescription"));
    EXPECT_EQ(exif.Software(), Text(tool, "Software"));
    EXPECT_EQ(exif.Artist(), Text(tool, "Artist"));
    EXPECT_EQ(exif.Copyright(), Text(tool, "Copyright"));
    EXPECT_EQ(exif.DateTime(), Text(tool, "ModifyDate"));
    EXPECT_EQ(exif.DateTimeOriginal(), Text(tool, "DateTimeOriginal"));
    EXPECT_EQ(exif.DateTimeDigitized(), Text(tool, "CreateDate"));
    EXPECT_EQ(Text(tool, "UserComment"), "Hello");
    // The writer's comment starts with the code "ASCII" and three zero bytes: the reader stops at
    // the first zero, while exiftool drops the code and returns what follows.
    EXPECT_EQ(exif.UserComments(), "ASCII");
    EXPECT_EQ(exif.Orientation(), Number(tool, "Orientation"));
    EXPECT_EQ(exif.ExposureProgram(), Number(tool, "ExposureProgram"));
    EXPECT_EQ(exif.MeteringMode(), Number(tool, "MeteringMode"));
    EXPECT_EQ(exif.LightSource(), Number(tool, "LightSource"));
    EXPECT_EQ(exif.Flash(), Number(tool, "Flash"));
    EXPECT_EQ(exif.ISO(), Number(tool, "ISO"));
    EXPECT_EQ(exif.PixelXDimension(), Number(tool, "ExifImageWidth"));
    EXPECT_EQ(exif.PixelYDimension(), Number(tool, "ExifImageHeight"));
    EXPECT_EQ(exif.XResolution(), Number(tool, "XResolution"));
    EXPECT_EQ(exif.YResolution(), Number(tool, "YResolution"));
    // Half a unit of the second decimal, the most that the reader's rounding can add.
    EXPECT_NEAR(Parsed(exif.FStops()), Number(tool, "FNumber"), 0.005);
    EXPECT_NEAR(Parsed(exif.CompressedBPP()), Number(tool, "CompressedBitsPerPixel"), 0.005);
    // exiftool gives the aperture values as f-numbers and the shutter value as seconds.
    EXPECT_NEAR(Parsed(exif.Aperture()), 2 * std::log2(Number(tool, "ApertureValue")), 0.005);
    // An aperture value A stands for the f-number 2^(A/2), so A is twice its binary logarithm: 3
    // is shown as about 2.83 and turns back into 3.
    EXPECT_NEAR(Parsed(exif.MaxAperture()), 2 * std::log2(Number(tool, "MaxApertureValue")), 0.005);
    const std::string shutter = exif.ShutterSpeed();
    // Stops here on an empty text or "1 seconds", which the substr below could not handle
    // sensibly.
    ASSERT_EQ(shutter.rfind("1/", 0), 0u) << shutter;
    // For n = 0 exiftool's 0.03125 s inverts to 32, matching "1/32 seconds"; rounding removes the
    // error of the printed decimals.
    EXPECT_EQ(std::stod(shutter.substr(2)), std::round(1 / Number(tool, "ShutterSpeedValue")));
    const std::string exposure = exif.Exposure();
    const size_t slash = exposure.find('/');
    ASSERT_NE(slash, std::string::npos) << exposure;
    // Both parts are divided again, "1/60 seconds" giving 1 / 60, because exiftool reports the
    // quotient.
    EXPECT_NEAR(std::stod(exposure.substr(0, slash)) / std::stod(exposure.substr(slash + 1)),
                Number(tool, "ExposureTime"), 1e-9);
    EXPECT_EQ(exposure.substr(exposure.find(' ')), " seconds");
  }
}
