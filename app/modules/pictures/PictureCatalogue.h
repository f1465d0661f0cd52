// The picture catalogue's routines that need no window: the default rows, album counts, the
// clean-up of unused categories, the year, month and folder albums rebuilt from the picture
// records, and the short texts. The settings form publishes them under the same names.
#pragma once

#include <cstdint>
#include <string>

#include "app/modules/pictures/hv9010.h"
#include "platform/rtl/DateTime.h"

namespace dovra {

// The settings row (root = the pictures folder + "/") when hv_imag_main is empty, and the "-" row
// of each category group when hv_imag_type is empty.
void Imag_Initialize(Tdm9010& dm, const std::u16string& picturesFolder, platform::TDateTime now);

// The pictures of one album: field "year", "yearmonth" or "dir" with its text, "peopl", "place" or
// "event" with a category's text (a text not found counts the pictures of id 0); "all" and any
// other field count every picture. Values reach the query as parameters.
int32_t Count_Imag_Recs(Tdm9010& dm, const std::u16string& field, const std::u16string& value);

// Deletes the category values that no picture uses, "-" rows included.
void Imag_Type_Clean(Tdm9010& dm);

// Rebuild hv_imag_album_year and hv_imag_album_yearmonth, and hv_imag_album_directory, from the
// picture records: the album of all pictures first (its caption given), then one album a year,
// month or folder ascending, each with its earliest picture as cover; pictures of a year before
// 1900 mark the album of the other pictures (the month "188808"), written last. An empty
// catalogue leaves the tables empty. Each rebuild lands in one transaction.
bool Imag_By_Year_And_Month(Tdm9010& dm, const std::u16string& allCaption, const std::u16string& otherCaption);
bool Imag_By_Directory(Tdm9010& dm, const std::u16string& allCaption);

// The new-pictures counter: a number of 1000 or more gets the separator before its last three
// digits only (1234567 is "1234" + separator + "567").
std::u16string NewPicturesCaption(int64_t count, char16_t separator);

// A folder path shortened for the album filter (type 3) to about width characters: the head up
// to the first "/" after the leading one, "...", and the last folder's name.
std::u16string Imag_Show_Short_Text(int32_t type, const std::u16string& text, int32_t width);

}  // namespace dovra
