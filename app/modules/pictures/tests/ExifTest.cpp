// The EXIF reader on files of known answers written by the tests' own writer, on damaged files
// (every read ends with what was read or EExifRead, nothing read outside the segment) and on
// seeded mutations under the sanitizers.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ExifBuilder.h"
#include "app/modules/pictures/hv_exif.h"
#include "platform/tests/TempFolder.h"

using dovra::pictures::EExifRead;
using dovra::pictures::TExif;
using namespace dovra::pictures::testing;

namespace {

// Reads from a copy of exactly the given size, so that the sanitizer sees any read past it.
void Read(TExif& exif, const TBytes& bytes) {
  // An empty input is passed on with size 0 and a pointer that may be null, so the reader has to
  // check the size before it touches the first byte.
  TBytes exact(bytes.begin(), bytes.end());
  exif.ReadFromBytes(exact.data(), exact.size());
}

// With in_exif the tag goes into the second directory and the first one holds a Make text;
// otherwise the tag is the sole entry of the first directory. Callers make the tag with a writer
// of the same byte order as big, since the writer here only lays out the file around it.
TBytes OneTag(bool big, const TTag& tag, bool in_exif) {
  TExifWriter w(big);
  return Jpeg({ExifSegment(in_exif ? w.Tiff({w.Ascii(271, "Cam")}, {tag}) : w.Tiff({tag}))});
}

}  // namespace

TEST(ExifReader, FindsTheSegmentBehindAJfifHeadAndBehindXmp) {
  TExifWriter w(false);
  const TBytes tiff = w.Tiff({w.Ascii(271, "Canon"), w.Ascii(272, "EOS 5D")});
  struct TCase {
    const char* Name;
    TBytes File;
    bool Valid;
  };
  // The search for the EXIF segment has a limit. 300 bytes under marker 0xE2 are 150 words and
  // pass, while 2100 bytes are 1050 words and hide the segment behind them. 3000 characters of XMP
  // do not hide it. Files without a reachable EXIF segment, the empty one included, end in Valid()
  // being false, not in an exception.
  const TCase cases[] = {
      {"first", Jpeg({ExifSegment(tiff)}), true},
      {"after JFIF", Jpeg({JfifSegment(), ExifSegment(tiff)}), true},
      {"after JFIF and XMP", Jpeg({JfifSegment(), XmpSegment("<x:xmpmeta/>"), ExifSegment(tiff)}), true},
      {"after XMP", Jpeg({XmpSegment(std::string(3000, 'x')), ExifSegment(tiff)}), true},
      {"after ICC", Jpeg({JfifSegment(), Segment(0xE2, TBytes(300, 7)), ExifSegment(tiff)}), true},
      {"XMP only", Jpeg({XmpSegment("<x:xmpmeta/>")}), false},
      {"no APP1", Jpeg({JfifSegment(), Segment(0xDB, TBytes(64, 1))}), false},
      {"beyond 1001 words", Jpeg({JfifSegment(), Segment(0xE2, TBytes(2100, 7)), ExifSegment(tiff)}), false},
      {"not a JPEG", TBytes{0x89, 'P', 'N', 'G', 0, 0, 0, 0, 0, 0, 0, 0}, false},
      {"empty", TBytes{}, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TExif exif;
    Read(exif, c.File);
    EXPECT_EQ(exif.Valid(), c.Valid);
    EXPECT_EQ(exif.Make(), c.Valid ? "Canon" : "");
    EXPECT_EQ(exif.Model(), c.Valid ? "EOS 5D" : "");
  }
}

TEST(ExifReader, OrientationInBothOrdersAndTheTexts) {
  // Indexed by the orientation value itself, so the order matters. The entries for 0 and 9 stand
  // for the values just outside the valid range of 1 to 8.
  const char* texts[] = {"Unknown",
                         "Normal",
                         "Mirrored",
                         "Rotated 180",
                         "Rotated 180, mirrored",
                         "Rotated 90 left, mirrored",
                         "Rotated 90 right",
                         "Rotated 90 right, mirrored",
                         "Rotated 90 left",
                         "Unknown"};
  // Both byte orders must give the same result; the trace names them as TIFF does, II for
  // little-endian and MM for big-endian.
  for (bool big : {false, true}) {
    for (uint16_t value = 0; value <= 9; ++value) {
      SCOPED_TRACE(std::to_string(value) + (big ? " MM" : " II"));
      TExif exif;
      Read(exif, OneTag(big, TExifWriter(big).Short(274, value), false));
      EXPECT_EQ(exif.Orientation(), value);
      EXPECT_EQ(exif.OrientationDesc(), texts[value]);
    }
  }
  // The byte keeps the low 8 bits and the text follows them.
  TExif exif;
  Read(exif, OneTag(true, TExifWriter(true).Short(274, 0x106), false));
  EXPECT_EQ(exif.Orientation(), 6);
  EXPECT_EQ(exif.OrientationDesc(), "Rotated 90 right");
}

TEST(ExifReader, NumbersByTypeAndTheirTexts) {
  for (bool big : {false, true}) {
    TExifWriter w(big);
    struct TCase {
      const char* Name;
      TTag Tag;
      // A plain function pointer is enough because the lambdas in the table capture nothing. Each
      // turns its getter's result into a string, so numbers and texts can share one table.
      std::string (*Got)(const TExif&);
      std::string Want;
    };
    // Program and flash keep the low byte as the number, but take the text from the whole value:
    // 264 is 256 + 8 and gives 8 with "Unknown", and 0x119 gives 25 with "No Flash", though a
    // plain 25 reads "Flash (Auto)". Orientation differs, as its text follows the low byte.
    // Shutter speeds are powers of two: 8/1 gives 2^8, so 1/256, and 1/2 gives about 1.41, shown
    // as 1/1. The result is empty for 2^2000, which no double can hold, and for a zero
    // denominator. Type 10 is the signed rational, so 0xFFFFFFFF means -1.
    const TCase cases[] = {
        {"SHORT width", w.Short(40962, 4000), [](const TExif& e) { return std::to_string(e.PixelXDimension()); },
         "4000"},
        {"LONG width", w.LongTag(40962, 4000), [](const TExif& e) { return std::to_string(e.PixelXDimension()); },
         "4000"},
        {"LONG height", w.LongTag(40963, 70000), [](const TExif& e) { return std::to_string(e.PixelYDimension()); },
         "70000"},
        {"BYTE flash", w.Byte(37385, 7), [](const TExif& e) { return e.FlashDesc(); }, "Flash Strobe"},
        {"program 8", w.Short(34850, 8), [](const TExif& e) { return e.ExposureProgramDesc(); }, "Landscape Mode"},
        {"program 0", w.Short(34850, 0), [](const TExif& e) { return e.ExposureProgramDesc(); }, "Unknown"},
        {"program 264", w.Short(34850, 264),
         [](const TExif& e) { return std::to_string(e.ExposureProgram()) + " " + e.ExposureProgramDesc(); },
         "8 Unknown"},
        {"metering 255", w.Short(37383, 255), [](const TExif& e) { return e.MeteringMethod(); }, "Other"},
        {"metering 0", w.Short(37383, 0), [](const TExif& e) { return e.MeteringMethod(); }, "Unknown"},
        {"metering 2", w.Short(37383, 2), [](const TExif& e) { return e.MeteringMethod(); }, "Center Weighted Average"},
        {"light 2", w.Short(37384, 2), [](const TExif& e) { return e.LightSourceDesc(); }, "Flourescent"},
        {"light 21", w.Short(37384, 21), [](const TExif& e) { return e.LightSourceDesc(); }, "D65"},
        {"light 4", w.Short(37384, 4), [](const TExif& e) { return e.LightSourceDesc(); }, "Unknown"},
        {"flash 25", w.Short(37385, 25), [](const TExif& e) { return e.FlashDesc(); }, "Flash (Auto)"},
        {"flash 16", w.Short(37385, 16), [](const TExif& e) { return e.FlashDesc(); }, "No Flash"},
        {"flash 0x119", w.Short(37385, 0x119),
         [](const TExif& e) { return std::to_string(e.Flash()) + " " + e.FlashDesc(); }, "25 No Flash"},
        {"ISO", w.Short(34855, 400), [](const TExif& e) { return std::to_string(e.ISO()); }, "400"},
        {"f 28/10", w.Rational(33437, 28, 10), [](const TExif& e) { return e.FStops(); }, "2.8"},
        {"f 4/1", w.Rational(33437, 4, 1), [](const TExif& e) { return e.FStops(); }, "4.0"},
        {"f 0/0", w.Rational(33437, 0, 0), [](const TExif& e) { return e.FStops(); }, ""},
        {"aperture 297/100", w.Rational(37378, 297, 100), [](const TExif& e) { return e.Aperture(); }, "2.97"},
        {"max aperture 3/1", w.Rational(37381, 3, 1), [](const TExif& e) { return e.MaxAperture(); }, "3.0"},
        {"bpp 5/2", w.Rational(37122, 5, 2), [](const TExif& e) { return e.CompressedBPP(); }, "2.5"},
        {"exposure 1/250", w.Rational(33434, 1, 250), [](const TExif& e) { return e.Exposure(); }, "1/250 seconds"},
        {"exposure /1000000", w.Rational(33434, 5, 1000000), [](const TExif& e) { return e.Exposure(); }, "0 seconds"},
        {"exposure 3/0", w.Rational(33434, 3, 0), [](const TExif& e) { return e.Exposure(); }, "3/0 seconds"},
        {"shutter 0/1", w.Rational(37377, 0, 1, 10), [](const TExif& e) { return e.ShutterSpeed(); }, "1/1 seconds"},
        {"shutter 8/1", w.Rational(37377, 8, 1, 10), [](const TExif& e) { return e.ShutterSpeed(); }, "1/256 seconds"},
        {"shutter 1/2", w.Rational(37377, 1, 2, 10), [](const TExif& e) { return e.ShutterSpeed(); }, "1/1 seconds"},
        {"shutter -1", w.Rational(37377, 0xFFFFFFFF, 1, 10), [](const TExif& e) { return e.ShutterSpeed(); },
         "1 seconds"},
        {"shutter 2000", w.Rational(37377, 2000, 1, 10), [](const TExif& e) { return e.ShutterSpeed(); }, ""},
        {"shutter x/0", w.Rational(37377, 5, 0, 10), [](const TExif& e) { return e.ShutterSpeed(); }, ""},
    };
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.Name) + (big ? " MM" : " II"));
      TExif exif;
      // Every tag of the table is placed in the EXIF directory, so these cases also depend on the
      // pointer from the first directory being followed.
      Read(exif, OneTag(big, c.Tag, true));
      EXPECT_EQ(c.Got(exif), c.Want);
    }
  }
}

TEST(ExifReader, TextsAndResolutions) {
  TExifWriter w(false);
  const TBytes comment = {'A', 'S', 'C', 'I', 'I', 0, 0, 0, 'H', 'i'};
  // Each text covers another way to end: trailing blanks and a tab that are trimmed, a zero byte
  // in the middle of the 20 counted ones, and a count of 1 that leaves no room for a closing zero.
  // Texts of up to four bytes, such as "D90" with its zero, sit in the entry itself, while longer
  // ones are reached through an offset. The resolution 72/2 differs from its numerator, so a
  // division would show as 36.
  const TBytes file = Jpeg({ExifSegment(w.Tiff(
      {w.Ascii(271, "NIKON CORPORATION  \t"), w.Ascii(272, "D90"), w.Ascii(305, "Ed"),
       w.Raw(270, 2, 20,
             {'a', 'b', 0, 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p', 'q', 'r', 0}),
       w.Raw(315, 2, 4, {'J', 'o', 0xE9, 0}), w.Raw(33432, 2, 1, {'X', 0, 0, 0}), w.Ascii(306, "2012:05:06 14:22:33"),
       w.Rational(282, 300, 1), w.Rational(283, 72, 2)},
      {w.Ascii(36867, "2011:12:24 18:00:00"), w.Ascii(36868, "2011:12:24 18:00:01"), w.Undefined(37510, comment)}))});
  TExif exif;
  Read(exif, file);
  EXPECT_EQ(exif.Make(), "NIKON CORPORATION");
  EXPECT_EQ(exif.Model(), "D90");  // inline, three characters and the zero
  EXPECT_EQ(exif.Software(), "Ed");
  EXPECT_EQ(exif.ImageDesc(), "ab");       // ends at the first zero byte
  EXPECT_EQ(exif.Artist(), "Jo\xC3\xA9");  // a byte above 127 is the character of that code
  EXPECT_EQ(exif.Copyright(), "X");        // at least one byte
  EXPECT_EQ(exif.DateTime(), "2012:05:06 14:22:33");
  EXPECT_EQ(exif.DateTimeOriginal(), "2011:12:24 18:00:00");
  EXPECT_EQ(exif.DateTimeDigitized(), "2011:12:24 18:00:01");
  EXPECT_EQ(exif.UserComments(), "ASCII");  // the code block ends the text at its zero byte
  EXPECT_EQ(exif.XResolution(), 300u);
  EXPECT_EQ(exif.YResolution(), 72u);  // the numerator alone

  // Each read starts from cleared fields.
  Read(exif, OneTag(false, w.Short(274, 1), false));
  // The same object is read again on purpose: the second file has only an orientation, so a Make
  // or XResolution left from the first file would show up here.
  EXPECT_TRUE(exif.Valid());
  EXPECT_EQ(exif.Make(), "");
  EXPECT_EQ(exif.XResolution(), 0u);
  EXPECT_EQ(exif.Orientation(), 1);
}

TEST(ExifReader, ReadsFilesAndLeavesTheFieldsForAMissingOne) {
  platform::testing::TempFolder folder;
  TExifWriter w(true);
  const TBytes bytes = Jpeg({JfifSegment(), ExifSegment(w.Tiff({w.Ascii(271, "Fujifilm")}, {w.Short(40962, 640)}))});
  const std::string path = folder.File("a.jpg");
  // The stream is a temporary and closes at the end of this statement. The bytes are therefore on
  // disk before ReadFromFile opens the path; a named stream would need an explicit close first.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  TExif exif;
  exif.ReadFromFile(path);
  EXPECT_TRUE(exif.Valid());
  EXPECT_EQ(exif.Make(), "Fujifilm");
  EXPECT_EQ(exif.PixelXDimension(), 640u);
  // A file that is not there leaves the object as the last read left it, and nothing is thrown. A
  // caller that reuses one object can't tell from the fields that this read failed. A file that
  // exists but is no JPEG, as b.jpg below, does clear them.
  exif.ReadFromFile(folder.File("missing.jpg"));
  EXPECT_EQ(exif.Make(), "Fujifilm");
  platform::testing::WriteTextFile(folder.File("b.jpg"), "not a picture");
  exif.ReadFromFile(folder.File("b.jpg"));
  EXPECT_FALSE(exif.Valid());
  EXPECT_EQ(exif.Make(), "");
}

// Damaged files: each read ends with what was read or with EExifRead; a value outside the segment is
// never read, even where the file goes on behind it.
TEST(ExifReader, DamagedFiles) {
  TExifWriter w(false);
  // The Make text sits in the first directory and the date in the EXIF directory, so the two
  // together show how far a damaged file was read.
  const TBytes tiff = w.Tiff({w.Ascii(271, "Canon"), w.Ascii(272, "PowerShot"), w.Short(274, 6)},
                             {w.Rational(33437, 28, 10), w.Ascii(36867, "2012:05:06 14:22:33"), w.Short(40962, 4000)});
  const TBytes good = Jpeg({JfifSegment(), ExifSegment(tiff)});
  // The cut at 0 gives an empty file. The cut at 97 ends the file at TIFF offset 67, since 30
  // bytes come before the TIFF data, and so falls inside the EXIF directory that starts at 62.
  for (size_t cut = 0; cut < good.size(); cut += 97) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    TExif exif;
    try {
      Read(exif, TBytes(good.begin(), good.begin() + std::ptrdiff_t(cut)));
    } catch (const EExifRead&) {
      // EExifRead may be thrown only once the EXIF segment has been recognised, so Valid() must
      // already be true here. A file cut before that point has to return without an exception.
      EXPECT_TRUE(exif.Valid());
    }
  }

  // Overwrites bytes at offsets counted from the TIFF header and leaves the file size and the
  // segment length as they were. The header starts at 30: 2 bytes of JPEG start, 18 of the JFIF
  // segment and 10 of marker, length and EXIF signature. TIFF offset 54 is thus file offset 84. A
  // patch must fit inside the file, as nothing here checks it.
  auto patched = [&](std::vector<std::pair<size_t, TBytes>> patches) {
    // Each case starts from a fresh copy, so patches never add up from one case to the next.
    TBytes file = good;
    for (const auto& [tiff_offset, with] : patches)
      std::copy(with.begin(), with.end(), file.begin() + std::ptrdiff_t(2 + 18 + 10 + tiff_offset));
    return file;
  };
  // The first directory at 8: its count, entries of 12 bytes (271, 272, 274, 34665) from 10, the
  // next directory's offset at 58; the EXIF directory at 62, its next offset at 100.
  struct TCase {
    const char* Name;
    TBytes File;
    bool Error;
    std::string Make;
    std::string Date;
  };
  // An entry's value lies 8 bytes into it, so 18 is the Make offset and 54 the EXIF pointer. With
  // a count of 65535 the fifth entry would start at 10 + 4 * 12 = 58, where the zero offset of the
  // next directory reads as tag 0 and ends the walk. The EXIF case overwrites the same kind of
  // zero at 100, so its walk runs out of the segment and throws. A pointer back to 8 must not
  // loop. A bad directory offset is an error, whereas a bad text offset just leaves that text
  // empty.
  const TCase cases[] = {
      {"first directory past the segment", patched({{4, w.Long(0xFFFFFFF0)}}), true, "", ""},
      {"first directory at the last byte", patched({{4, w.Long(uint32_t(tiff.size() - 1))}}), true, "", ""},
      {"count 65535, ended by a zero tag", patched({{8, w.Word(65535)}}), false, "Canon", "2012:05:06 14:22:33"},
      {"count 0 reads up to 100", patched({{8, w.Word(0)}}), false, "Canon", "2012:05:06 14:22:33"},
      {"EXIF count 65535 past the segment", patched({{62, w.Word(65535)}, {100, w.Long(0x09090909)}}), true, "Canon",
       "2012:05:06 14:22:33"},
      {"EXIF pointer past the segment", patched({{54, w.Long(0x7FFFFFFF)}}), true, "Canon", ""},
      {"EXIF pointer to the first directory", patched({{54, w.Long(8)}}), false, "Canon", ""},
      {"EXIF pointer to the last bytes", patched({{54, w.Long(uint32_t(tiff.size() - 2))}}), true, "Canon", ""},
      {"maker text past the segment", patched({{18, w.Long(0xFFFFFF00)}}), false, "", "2012:05:06 14:22:33"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TExif exif;
    bool error = false;
    try {
      Read(exif, c.File);
    } catch (const EExifRead&) {
      error = true;
    }
    // The fields are checked after an exception too: what was read before the damage has to stay
    // in the object.
    EXPECT_EQ(error, c.Error);
    EXPECT_EQ(exif.Make(), c.Make);
    EXPECT_EQ(exif.DateTimeOriginal(), c.Date);
  }

  // A text whose offset lies behind the segment, where the file goes on, stays empty.
  TBytes behind = Jpeg({ExifSegment(w.Tiff({w.Raw(271, 2, 8, w.Long(400))}))});
  // The bytes go in before the last two of the file and the segment's length stays as it was. TIFF
  // offset 400 is file offset 412 here, among the added Z bytes, so a check against the file size
  // alone would let the text through.
  behind.insert(behind.end() - 2, 500, 'Z');
  TExif exif;
  Read(exif, behind);
  EXPECT_TRUE(exif.Valid());
  EXPECT_EQ(exif.Make(), "");
}

// Seeded mutations: bit flips, cuts and numbers set to edge values. Every read ends, visiting at
// most the entries the segment can hold.
TEST(ExifReader, SeededMutations) {
  std::vector<TBytes> seeds;
  for (bool big : {false, true}) {
    TExifWriter w(big);
    // One seed for each byte order, with entries in all three directories, so that mutations can
    // reach inline values, offsets and the pointers between directories.
    seeds.push_back(Jpeg({JfifSegment(), ExifSegment(w.Tiff({w.Ascii(271, "Canon"), w.Ascii(272, "X"), w.Short(274, 3),
                                                             w.Rational(282, 72, 1)},
                                                            {w.Rational(33434, 1, 60), w.Rational(37377, 6, 1, 10),
                                                             w.Ascii(36867, "2012:05:06 14:22:33"), w.Short(37383, 5)},
                                                            {w.Byte(0, 2), w.Rational(2, 51, 1)}))}));
  }
  // The standard fixes the sequence of mt19937 for a seed, and the code takes remainders instead
  // of library distributions, whose results may differ between libraries. A failing round number
  // therefore names the same file everywhere.
  std::mt19937 random(9010);
  // The picks below use % 8, so they must change together with the size of this list. The value 8
  // is also the offset of the first directory in these files and can make a pointer lead back to
  // it.
  const uint32_t edges[] = {0, 1, 0x7FFF, 0xFFFF, 0x7FFFFFFF, 0xFFFFFFFF, 8, 100};
  for (int round = 0; round < 20000; ++round) {
    TBytes file = seeds[size_t(round) % seeds.size()];
    const int changes = 1 + int(random() % 4);
    for (int i = 0; i < changes; ++i) {
      const size_t at = random() % file.size();
      switch (random() % 4) {
        case 0:
          file[at] ^= uint8_t(1u << (random() % 8));
          break;
        case 1:
          // Keeps the first at bytes; at can be 0, which leaves an empty file.
          file.resize(at);
          break;
        case 2:
          // Both bytes get the low byte of the edge value, so the number reads the same in either
          // order: 0xFFFF gives FF FF and 8 gives 08 08. A position too close to the end leaves
          // the file as it is.
          if (at + 2 <= file.size()) file[at] = file[at + 1] = uint8_t(edges[random() % 8]);
          break;
        default:
          if (at + 4 <= file.size()) {
            const uint32_t value = edges[random() % 8];
            // Written low byte first whatever the file's order, so 8 becomes 0x08000000 in a
            // big-endian file.
            for (int b = 0; b < 4; ++b) file[at + size_t(b)] = uint8_t(value >> (8 * b));
          }
          break;
      }
      // Stands outside the switch and so leaves the loop over the changes. Without it the next
      // change would take a remainder by a size of zero.
      if (file.empty()) break;
    }
    TExif exif;
    try {
      // EExifRead is an accepted end of a read. An exception of another type would escape the
      // handler and fail the test.
      Read(exif, file);
    } catch (const EExifRead&) {
    }
    // An entry takes 12 bytes, so a file of 600 bytes has a limit of 2 * (50 + 1) = 102 visits.
    // The count is checked after an exception as well, and ASSERT stops at the first round that
    // exceeds it.
    ASSERT_LE(exif.EntriesVisited(), 2 * (file.size() / 12 + 1)) << "round " << round;
  }
}
