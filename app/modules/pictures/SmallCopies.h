// The small copy of a picture in the picture container and its record in hv_imag_hist, with the
// date taken, maker, model and size the EXIF reader finds; and the two clean-ups that drop the
// records and copies of pictures outside the root or no longer on disk.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/modules/pictures/hv9010.h"
#include "app/modules/pictures/hv_exif.h"
#include "platform/rtl/DateTime.h"

namespace dovra {

class TMainWindowServices;

// The random source of the copies' numbers, 0 to 99999998.
using TCopyNumbers = std::function<uint32_t()>;
TCopyNumbers DefaultCopyNumbers();

// "imag_" + number + "x_hvco_x" + the picture's own name + its extension (the own name ends at
// the extension's first occurrence). "\" and control characters become "_"; the own name is
// shortened, keeping the extension, to 250 characters and 259 UTF-8 bytes.
std::u16string SmallCopyName(const std::u16string& fileName, uint32_t number);

// The reader's fields as the 27 lines of the camera data ("Make: ...", "Original DateTime: ...").
std::vector<std::u16string> ExifLines(const pictures::TExif& exif);
// 0: EXIF read, lines filled; -1: no EXIF segment ("Exif Header is not valid"); -2: the reader
// failed, lines as they were. orientation, when given, receives the EXIF orientation.
int32_t Read_File_Org_date(const std::u16string& fileName, std::vector<std::u16string>& lines,
                           uint8_t* orientation = nullptr);

// The moment of an "Original DateTime: YYYY:MM:DD HH:MM:SS" line when it is valid and after 1900.
bool ExifMoment(const std::u16string& line, platform::TDateTime& moment);

// Catalogues one picture of folder dirIn (ending in "/"): its small copy, made in dirOut, goes
// into the container (unchanged up to 30000 bytes, else a 125 x 125 thumbnail on white, turned
// upright by the EXIF orientation) and its
// record into hv_imag_hist with the three category ids. A copy that cannot be made leaves the
// record without one. False when the file is missing.
bool JPG_CopyDir_Into_Smaller_Files(TMainWindowServices& window, Tdm9010& dm, const std::u16string& file,
                                    const std::u16string& dirIn, const std::u16string& dirOut, int32_t people,
                                    int32_t place, int32_t event, const TCopyNumbers& numbers);

// inside true: drops the folders, records and copies outside dir; false: those of dir and under it.
bool Delete_Directory_and_Small_File(TMainWindowServices& window, Tdm9010& dm, const std::u16string& dir, bool inside);
// Drops the records and copies of pictures whose files are gone; a regular file on any file system
// counts as there.
void Check_Non_Existing_Files(TMainWindowServices& window, Tdm9010& dm);

}  // namespace dovra
