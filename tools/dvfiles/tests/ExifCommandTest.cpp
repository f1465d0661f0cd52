// dvfiles exif on files of the pictures tests' own EXIF writer: every field
// in both byte orders, values outside the common keys' forms, the exit codes
// of a file without EXIF, a damaged one and a missing one, and the common
// keys against what Debian's exiftool (installed for the tests only) reads.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "DvfilesRun.h"
#include "ExifBuilder.h"
#include "platform/tests/TempFolder.h"

namespace dovra {
namespace {

using namespace pictures::testing;
using dvfilestest::Fields;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Builds small pictures in memory, writes them to a temporary folder and checks what the dvfiles
// program prints for their EXIF data. A writer fixed to one byte order makes the tags, which are
// then wrapped as a TIFF block, an EXIF segment and a JPEG before the bytes reach the disk. Most
// tests compare the output with fixed text, so spelling and line order both count. The last one
// has exiftool read the same files and compares the values, allowing for differences in how each
// program writes them.
std::string Written(const platform::testing::TempFolder& dir, const std::string& name, const TBytes& bytes) {
  const std::string path = dir / name;
  dvfilestest::WriteFile(path, std::string(bytes.begin(), bytes.end()));
  return path;
}

// Every tag the reader takes; texts with a byte above 127, a tab and a
// backslash inside.
TBytes Full(bool big) {
  // The writer's byte order applies to the tags as well as to the block around them, so all tags
  // of one file have to come from the same writer.
  TExifWriter w(big);
  // The bytes above 127 are Latin-1: \xE9 must come out as the UTF-8 pair \xC3\xA9. The two blanks
  // at the end must be gone from the output, while the tab inside must stay, written as a
  // backslash and a t.
  const std::vector<TTag> first = {w.Ascii(270, "Lake \xE9t\xE9\tnight  "),
                                   w.Ascii(271, "Acme"),
                                   w.Ascii(272, "Model\\X 7"),
                                   w.Short(274, 6),
                                   w.Ascii(33432, "(c) 2012"),
                                   w.Ascii(306, "2012:05:07 08:00:00"),
                                   w.Ascii(305, "Ver"),
                                   w.Ascii(315, "Ann \xD8stergaard"),
                                   w.Rational(282, 72, 1),
                                   w.Rational(283, 300, 1)};
  // These go in the second directory, apart from the general tags above. The user comment starts
  // with an eight-byte character code, "ASCII" and three zero bytes. The shutter speed is an
  // exponent of two, so 0/1 stands for 1/1 second; its last argument, 10, is the TIFF type of a
  // signed fraction. The maximum aperture of 297/100 is expected as the plain quotient, 2.97.
  const std::vector<TTag> exif = {w.Ascii(36867, "2012:05:06 14:22:33"),
                                  w.Ascii(36868, "2012:05:06 14:22:34"),
                                  w.Undefined(37510, {'A', 'S', 'C', 'I', 'I', 0, 0, 0, 'H', 'i'}),
                                  w.Rational(33434, 1, 250),
                                  w.Rational(33437, 28, 10),
                                  w.Rational(37377, 0, 1, 10),
                                  w.Rational(37378, 4, 1),
                                  w.Rational(37381, 297, 100),
                                  w.Short(34850, 8),
                                  w.Short(40962, 4000),
                                  w.LongTag(40963, 3000),
                                  w.Short(37383, 255),
                                  w.Short(37384, 2),
                                  w.Short(37385, 25),
                                  w.Short(34855, 400),
                                  w.Rational(37122, 5, 2)};
  return Jpeg({JfifSegment(), ExifSegment(w.Tiff(first, exif))});
}

TEST(DvfilesExif, PrintsEveryFieldTheReaderTakesInBothByteOrders) {
  platform::testing::TempFolder dir;
  // The common keys in small letters come first, then the rest under the reader's names. A number
  // with a wording gives two lines, such as ExposureProgram 8 and "Landscape Mode". For
  // orientation and flash the number stands under the common key and only the wording under the
  // reader's name.
  const std::string want =
      "date_taken\t2012-05-06 14:22:33\norientation\t6\nmake\tAcme\nmodel\tModel\\\\X 7\nwidth\t4000\n"
      "height\t3000\nexposure_time\t1/250\nf_number\t2.8\niso\t400\nflash\t25\n"
      "ImageDesc\tLake \xC3\xA9t\xC3\xA9\\tnight\nOrientationDesc\tRotated 90 right\nCopyright\t(c) 2012\nValid\t1\n"
      "DateTime\t2012:05:07 08:00:00\nDateTimeDigitized\t2012:05:06 14:22:34\nUserComments\tASCII\n"
      "ShutterSpeed\t1/1 seconds\nAperture\t4.0\nMaxAperture\t2.97\nExposureProgram\t8\n"
      "ExposureProgramDesc\tLandscape Mode\nXResolution\t72\nYResolution\t300\nMeteringMode\t255\n"
      "MeteringMethod\tOther\nLightSource\t2\nLightSourceDesc\tFlourescent\nFlashDesc\tFlash (Auto)\n"
      "Software\tVer\nArtist\tAnn \xC3\x98stergaard\nCompressedBPP\t2.5\n";
  // One expected text serves both orders, so a number read with its bytes swapped would show at
  // once: orientation 6 in two bytes would become 1536.
  for (bool big : {false, true}) {
    SCOPED_TRACE(big ? "MM" : "II");
    const auto r = dvfilestest::Dvfiles({"exif", Written(dir, "full.jpg", Full(big))});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, want);
    EXPECT_EQ(r.err, "");
  }
}

// A value the common key's form cannot hold goes under the reader's name,
// as the reader gives it; a field the file lacks is not printed at all.
TEST(DvfilesExif, ValuesOutsideTheCommonFormsKeepTheReadersNames) {
  platform::testing::TempFolder dir;
  TExifWriter w(true);
  // Each row holds the tags of both directories and the exact output. Orientation is common only
  // from 1 to 8, so 0 and 9 move to the reader's name. Only the low eight bits count for
  // orientation and flash: 0x101 is 257 and prints 1. A date must exist in the calendar, which 29
  // February does in 2012 but not in 2011. An exposure of 1/1000000 is too short for the common
  // key and prints as 0 seconds, and a zero denominator prints no line for its field.
  const struct {
    const char* Name;
    std::vector<TTag> First;
    std::vector<TTag> Exif;
    const char* Out;
  } cases[] = {
      {"orientation 9", {w.Short(274, 9)}, {}, "Orientation\t9\nOrientationDesc\tUnknown\nValid\t1\n"},
      {"orientation 0", {w.Short(274, 0)}, {}, "Orientation\t0\nOrientationDesc\tUnknown\nValid\t1\n"},
      {"orientation 1 in a long", {w.LongTag(274, 0x101)}, {}, "orientation\t1\nOrientationDesc\tNormal\nValid\t1\n"},
      {"zero date", {}, {w.Ascii(36867, "0000:00:00 00:00:00")}, "Valid\t1\nDateTimeOriginal\t0000:00:00 00:00:00\n"},
      {"29 February 2011",
       {},
       {w.Ascii(36867, "2011:02:29 10:00:00")},
       "Valid\t1\nDateTimeOriginal\t2011:02:29 10:00:00\n"},
      {"29 February 2012", {}, {w.Ascii(36867, "2012:02:29 23:59:59")}, "date_taken\t2012-02-29 23:59:59\nValid\t1\n"},
      {"hour 24", {}, {w.Ascii(36867, "2012:02:28 24:00:00")}, "Valid\t1\nDateTimeOriginal\t2012:02:28 24:00:00\n"},
      {"dashes", {}, {w.Ascii(36867, "2012-02-28 10:00:00")}, "Valid\t1\nDateTimeOriginal\t2012-02-28 10:00:00\n"},
      {"a million", {}, {w.Rational(33434, 1, 1000000)}, "Valid\t1\nExposure\t0 seconds\n"},
      {"exposure past the segment", {}, {w.Raw(33434, 5, 1, w.Long(60000))}, "Valid\t1\nExposure\t seconds\n"},
      {"no flash", {}, {w.Short(37385, 0)}, "flash\t0\nValid\t1\nFlashDesc\tNo Flash\n"},
      {"program 0", {}, {w.Short(34850, 0)}, "Valid\t1\nExposureProgram\t0\nExposureProgramDesc\tUnknown\n"},
      {"low eight bits", {}, {w.Short(37385, 0x101)}, "flash\t1\nValid\t1\nFlashDesc\tNo Flash\n"},
      {"zero denominator", {}, {w.Rational(33437, 28, 0)}, "Valid\t1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto r =
        dvfilestest::Dvfiles({"exif", Written(dir, "case.jpg", Jpeg({ExifSegment(w.Tiff(c.First, c.Exif))}))});
    EXPECT_EQ(r.code, 0) << r.err;
    // Comparing the whole text also proves that no line appears for a field the file lacks.
    EXPECT_EQ(r.out, c.Out);
  }
}

TEST(DvfilesExif, ExitCodesOfFilesWithoutExifDamagedOrMissing) {
  platform::testing::TempFolder dir;
  // Read, nothing found: a JPEG with only its JFIF head, a PNG, an empty file.
  for (const TBytes& bytes : {Jpeg({JfifSegment()}), TBytes{0x89, 'P', 'N', 'G', 13, 10, 26, 10}, TBytes{}}) {
    const auto r = dvfilestest::Dvfiles({"exif", Written(dir, "plain.jpg", bytes)});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "Valid\t0\n");
    EXPECT_EQ(r.err, "");
  }
  // Damaged: a directory past the segment's end, and the whole file cut
  // short. The reader's failure, nothing on standard output.
  TExifWriter w(false);
  TBytes tiff = w.Tiff({w.Ascii(271, "Acme Optics")}, {w.Short(34855, 100)});
  TBytes past = tiff;
  // The offset fills bytes 4 to 7 of the TIFF header. This writer is little-endian, so byte 4 is
  // the lowest one and the offset becomes 0xF0, or 240, as long as the other three are zero. The
  // change is made on a copy before the block is wrapped, so the segment around it keeps its form.
  past[4] = 0xF0;  // the first directory's offset
  const TBytes whole = Full(false);
  for (const TBytes& bytes : {Jpeg({ExifSegment(past)}), TBytes(whole.begin(), whole.begin() + 60)}) {
    const auto r = dvfilestest::Dvfiles({"exif", Written(dir, "damaged.jpg", bytes)});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    // Only the start is compared, since the reader's own reason follows it.
    EXPECT_THAT(r.err, StartsWith("the EXIF data cannot be read: "));
  }
  // A missing file and a folder get the same message, which differs from the one for damaged data
  // and names the path as it was given.
  for (const std::string& path : {dir / "gone.jpg", dir.Path()}) {
    const auto r = dvfilestest::Dvfiles({"exif", path});
    EXPECT_EQ(r.code, 1) << path;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "the file cannot be read: " + path + "\n");
  }
  // No file, two files and an unknown option. They exit with 2 though the files do not exist, so
  // the arguments are judged first.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"exif"}, {"exif", "a.jpg", "b.jpg"}, {"exif", "a.jpg", "--x"}}) {
    const auto r = dvfilestest::Dvfiles(args);
    EXPECT_EQ(r.code, 2) << testing::PrintToString(args);
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, StartsWith("usage: dvfiles"));
  }
  const auto help = dvfilestest::Dvfiles({"help"});
  EXPECT_THAT(help.out, HasSubstr("dvfiles exif FILE"));
  for (const char* key : {"date_taken", "orientation", "make", "model", "width", "height", "exposure_time", "f_number",
                          "iso", "focal_length", "flash", "gps_latitude", "gps_longitude"})
    EXPECT_THAT(help.out, HasSubstr(key));
}

// Takes a value either as a JSON number or as a text holding one. A missing key or a text without
// a number throws, which fails the test instead of comparing a made-up zero.
double Number(const nlohmann::json& object, const char* key) {
  const nlohmann::json& value = object.at(key);
  return value.is_number() ? value.get<double>() : std::stod(value.get<std::string>());
}

// "1/70" gives about 0.0142857. The text must hold a slash: without one both halves are the whole
// text and the result is 1.
double Quotient(const std::string& fraction) {
  const size_t slash = fraction.find('/');
  return std::stod(fraction.substr(0, slash)) / std::stod(fraction.substr(slash + 1));
}

TEST(DvfilesExif, CommonKeysAgreeWithExiftool) {
  // Stops the test with a failure when the tool is not there, so that the comparison cannot be
  // left out unnoticed.
  ASSERT_EQ(::access(DOVRA_EXIFTOOL, X_OK), 0) << "exiftool is missing: install libimage-exiftool-perl";
  platform::testing::TempFolder dir;
  std::vector<std::string> paths;
  // -j asks for JSON and -n for plain numbers instead of wordings. The charset option has exiftool
  // read the texts as Latin-1, so that the byte \xC4 in the make gives the same letter on both
  // sides.
  std::string command = DOVRA_EXIFTOOL " -j -n -charset exif=latin";
  for (bool big : {false, true}) {
    // Gives only 1 and 8, the two ends of the orientation range; with two byte orders that makes
    // four files.
    for (uint16_t n = 1; n <= 8; n += 7) {
      TExifWriter w(big);
      const std::vector<TTag> first = {w.Ascii(271, "Acme \xC4" + std::to_string(n)), w.Ascii(272, "M1"),
                                       w.Short(274, n)};
      // The other values follow from n. For 1 they are 1/70 second, f/2.9, width 4000, height 2999
      // and ISO 100; for 8 they are 1/140, f/3.6, 70000, 2992 and 800. A width of 70000 is above
      // 65535 and does not fit a short, so it also tests the long form.
      const std::vector<TTag> exif = {w.Ascii(36867, "2011:12:24 18:00:0" + std::to_string(n)),
                                      w.Rational(33434, 1, 60 + 10 * n),
                                      w.Rational(33437, 28 + n, 10),
                                      n == 1 ? w.Short(40962, 4000) : w.LongTag(40962, 70000),
                                      w.Short(40963, uint16_t(3000 - n)),
                                      w.Short(34855, uint16_t(100 * n)),
                                      w.Short(37385, uint16_t(n == 1 ? 25 : 16))};
      std::vector<TBytes> segments = {JfifSegment()};
      // XMP uses the same kind of JPEG segment as EXIF. Placed in front, it checks that the reader
      // goes on to the next one instead of stopping at the first.
      if (big) segments.push_back(XmpSegment("<x:xmpmeta xmlns:x='adobe:ns:meta/'></x:xmpmeta>"));
      segments.push_back(ExifSegment(w.Tiff(first, exif)));
      paths.push_back(Written(dir, std::string(big ? "mm" : "ii") + std::to_string(n) + ".jpg", Jpeg(segments)));
      // All files go to one exiftool run. The paths are not quoted for the shell, so they must
      // hold no blanks or special characters.
      command += " " + paths.back();
    }
  }
  std::string output;
  {
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    ::pclose(pipe);
  }
  // Throws when the output is not JSON, for instance when exiftool printed nothing.
  const nlohmann::json all = nlohmann::json::parse(output);
  ASSERT_EQ(all.size(), paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(paths[i]);
    const nlohmann::json& tool = all[i];
    // The entries are paired with the files by position, so the order is checked before any value
    // is compared.
    ASSERT_EQ(tool.at("SourceFile").get<std::string>(), paths[i]);
    const auto r = dvfilestest::Dvfiles({"exif", paths[i]});
    ASSERT_EQ(r.code, 0) << r.err;
    std::map<std::string, std::string> ours = Fields(r.out);
    std::string date = tool.at("DateTimeOriginal").get<std::string>();
    // Exiftool keeps the colons of the EXIF date. Changing the two at positions 4 and 7 turns
    // 2011:12:24 18:00:01 into 2011-12-24 18:00:01, and the colons of the time stay.
    date[4] = date[7] = '-';
    EXPECT_EQ(ours["date_taken"], date);
    EXPECT_EQ(ours["make"], tool.at("Make").get<std::string>());
    EXPECT_EQ(ours["model"], tool.at("Model").get<std::string>());
    // A line missing from our output reads as an empty text, on which stod throws, so an absent
    // key fails the test.
    EXPECT_EQ(std::stod(ours["orientation"]), Number(tool, "Orientation"));
    EXPECT_EQ(std::stod(ours["width"]), Number(tool, "ExifImageWidth"));
    EXPECT_EQ(std::stod(ours["height"]), Number(tool, "ExifImageHeight"));
    EXPECT_EQ(std::stod(ours["iso"]), Number(tool, "ISO"));
    EXPECT_EQ(std::stod(ours["flash"]), Number(tool, "Flash"));
    // The margin leaves room for an f-number rounded to two decimals. The exposure is printed as a
    // fraction, so its quotient can be held to a much closer one.
    EXPECT_NEAR(std::stod(ours["f_number"]), Number(tool, "FNumber"), 0.005);
    EXPECT_NEAR(Quotient(ours["exposure_time"]), Number(tool, "ExposureTime"), 1e-9);
  }
}

}  // namespace
}  // namespace dovra
