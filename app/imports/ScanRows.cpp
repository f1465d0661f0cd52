#include "app/imports/ScanRows.h"

#include "app/mediatags/MediaFile.h"
#include "platform/rtl/Encoding.h"

namespace dovra {

namespace {

// The file's name; without its extension, the title of a file no tag names.
std::u16string FileName(const std::string& path) {
  return platform::Utf8ToUtf16(path.substr(path.rfind('/') + 1));
}

std::u16string WithoutExtension(const std::u16string& name) {
  const size_t dot = name.rfind(u'.');
  return dot == std::u16string::npos ? name : name.substr(0, dot);
}

}  // namespace

TScanRow ScanRowOf(const std::string& path, const mediatags::TMediaTags& tags, const std::u16string& owner,
                   const std::u16string& today, const std::u16string& lengthText) {
  const std::u16string fullPath = platform::Utf8ToUtf16(path);
  std::u16string title = tags.Title;
  const std::u16string name = FileName(path);
  if (mediatags::Trimmed(title).empty() && name.size() > 4) title = WithoutExtension(name);
  TScanRow row;
  row[0] = title;
  row[1] = tags.Artist;
  row[2] = u"-";
  row[3] = owner;
  row[4] = u"-";
  row[5] = fullPath.size() >= 3 ? fullPath.substr(fullPath.size() - 3) : fullPath;
  row[6] = u"-";
  row[7] = tags.Genre;
  row[8] = lengthText;
  row[9] = u"-";
  row[10] = tags.Album;
  row[11] = u"-";
  row[12] = tags.Year;
  row[13] = tags.Track;
  row[14] = tags.Comment;
  row[15] = fullPath;
  row[16] = u"1";
  row[17] = u"-";
  row[18] = today;
  row[19] = today;
  row[20] = u"0";
  row[21] = u"False";
  // No tab or line break inside a cell can shift the import's fields.
  for (std::u16string& cell : row) cell = mediatags::ControlsAsBlanks(cell);
  return row;
}

}  // namespace dovra
