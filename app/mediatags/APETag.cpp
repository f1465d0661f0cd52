/*
 * Reads an APE tag into a list of name and value pairs, lets callers edit that list by position,
 * and writes it back or removes the tag. Reading and writing both find the tag from the end of the
 * file: past an ID3v1 tag if there is one, then the footer, whose size field leads back to the
 * start. ReadFromFile is lenient and keeps what it can of a damaged tag, while OldTag, which both
 * writing methods call first, refuses a size that does not fit, since a wrong cut would take audio
 * with it.
 */
#include "app/mediatags/APETag.h"

#include <algorithm>
#include <cstring>

#include "app/mediatags/MediaFile.h"
#include "app/mediatags/MediaLayouts.h"
#include "app/mediatags/MediaWrite.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/Encoding.h"

namespace dovra::mediatags {

void TAPETag::ResetData() {
  FFields.clear();
  FExists = false;
  FVersion = 0;
  FSize = 0;
}

bool TAPETag::ReadFromFile(const std::string& path) {
  ResetData();
  TMediaFile file(path);
  if (!file.IsOpen()) return false;
  const int64_t size = file.Size();
  int64_t shift = 0;
  if (size > id3v1::kTagSize) {
    uint8_t mark[3];
    if (file.ReadAt(size - id3v1::kTagSize, mark, sizeof mark) < 0) return false;
    if (std::memcmp(mark, "TAG", 3) == 0) shift = id3v1::kTagSize;
  }
  const int64_t footerAt = size - shift - ape::kFooterSize;
  // With no room for a footer and at least one byte before it, the read counts as failed.
  if (footerAt <= 0) return false;
  uint8_t footer[ape::kFooterSize];
  if (file.ReadAt(footerAt, footer, sizeof footer) != ape::kFooterSize) return false;
  if (std::memcmp(footer, "APETAGEX", 8) != 0) return true;
  // Set before the size is checked, so a tag with an impossible size still exists, with its
  // version and size but no fields.
  FExists = true;
  FVersion = platform::GetI32(footer + ape::kVersion);
  const uint32_t tagSize = platform::GetU32(footer + ape::kTagSize);
  FSize = static_cast<int32_t>(tagSize);
  const uint32_t count = platform::GetU32(footer + ape::kItemCount);
  // The items lie between the tag's start and its footer, whatever the
  // count and the sizes say.
  if (tagSize < ape::kFooterSize || tagSize > static_cast<uint64_t>(footerAt + ape::kFooterSize)) return true;
  // The size counts items and footer. In a file of 1000 bytes with an ID3v1 tag the footer stands
  // at 840; a size of 232 puts the start at 840 + 32 - 232 = 640, with 200 bytes of items.
  const int64_t start = footerAt + ape::kFooterSize - tagSize;
  const std::vector<uint8_t> area = file.Bytes(start, tagSize - ape::kFooterSize);
  if (area.size() != tagSize - ape::kFooterSize) return true;
  size_t pos = 0;
  // An item needs its head and at least one byte for the name, so the sizes read below stay inside
  // the area even when the count is too high.
  for (uint32_t i = 0; i < count && pos + ape::kItemHead < area.size(); ++i) {
    CountStep();
    const uint32_t valueSize = platform::GetU32(area.data() + pos);
    const size_t nameAt = pos + ape::kItemHead;
    const auto* nameEnd = std::find(area.data() + nameAt, area.data() + area.size(), uint8_t{0});
    if (nameEnd == area.data() + area.size()) break;
    const size_t valueAt = static_cast<size_t>(nameEnd - area.data()) + 1;
    // The limit shortens the stored text alone; pos still moves by the full valueSize, so the next
    // item is found after a long value.
    const size_t kept = std::min<size_t>({valueSize, ape::kValueLimit, area.size() - valueAt});
    FFields.push_back({.Name = Trimmed(AnsiText(area.data() + nameAt, valueAt - 1 - nameAt)),
                       .Value = Trimmed(AnsiText(area.data() + valueAt, kept))});
    // A value running past the area is kept as far as it goes and ends the walk, because no next
    // item can be located after it.
    if (valueSize > area.size() - valueAt) break;
    pos = valueAt + valueSize;
  }
  return true;
}

void TAPETag::InsertField(int32_t pos, const std::u16string& name, const std::u16string& value) {
  // The position just past the last item is refused too, so an empty list stays empty here;
  // AppendField is the way to add at the end.
  if (!IsItem(pos)) return;
  FFields.insert(FFields.begin() + pos, RField{.Name = name, .Value = value});
}

void TAPETag::RemoveField(int32_t pos) {
  if (IsItem(pos)) FFields.erase(FFields.begin() + pos);
}

void TAPETag::SwapFields(int32_t pos1, int32_t pos2) {
  if (IsItem(pos1) && IsItem(pos2)) std::swap(FFields[static_cast<size_t>(pos1)], FFields[static_cast<size_t>(pos2)]);
}

void TAPETag::AppendField(const std::u16string& name, const std::u16string& value) {
  FFields.push_back({.Name = name, .Value = value});
}

std::u16string TAPETag::SeekField(const std::u16string& name) const {
  const std::u16string wanted = platform::UpperCaseWide(name);
  for (const RField& field : FFields) {
    if (platform::UpperCaseWide(field.Name) == wanted) return field.Value;
  }
  // An absent field and one with an empty value look the same to the caller.
  return {};
}

namespace {

// Where the old tag stands: the file's size, the ID3v1 tag after it, and
// the bytes before the tag (all of the file before ID3v1 when there is
// none). False when the file cannot be read or its tag's size does not
// fit in it.
bool OldTag(const std::string& path, int64_t& size, int64_t& shift, int64_t& kept) {
  TMediaFile file(path);
  if (!file.IsOpen()) return false;
  size = file.Size();
  shift = 0;
  if (size > id3v1::kTagSize) {
    uint8_t mark[3];
    if (file.ReadAt(size - id3v1::kTagSize, mark, sizeof mark) < 0) return false;
    if (std::memcmp(mark, "TAG", 3) == 0) shift = id3v1::kTagSize;
  }
  kept = size - shift;
  const int64_t footerAt = kept - ape::kFooterSize;
  // A file too small for a footer has no tag to cut, which is a success here although ReadFromFile
  // fails on it.
  if (footerAt <= 0) return true;
  uint8_t footer[ape::kFooterSize];
  if (file.ReadAt(footerAt, footer, sizeof footer) != ape::kFooterSize) return false;
  if (std::memcmp(footer, "APETAGEX", 8) != 0) return true;
  // The size field leaves out the header, so the flag adds it. With kept at 872 and a size of 232
  // plus header, whole is 264 and 608 bytes stay. The sum is made in 64 bits so that a huge size
  // cannot wrap and pass the check below.
  const int64_t whole = int64_t{platform::GetU32(footer + ape::kTagSize)} +
                        ((platform::GetU32(footer + ape::kFlags) & ape::kHasHeader) ? ape::kFooterSize : 0);
  if (whole < ape::kFooterSize || whole > kept) return false;
  kept -= whole;
  return true;
}

std::string Little(uint32_t value) {
  std::string out(4, '\0');
  platform::PutU32(reinterpret_cast<uint8_t*>(out.data()), value);
  return out;
}

}  // namespace

bool TAPETag::WriteTagInFile(const std::string& path) {
  int64_t size = 0, shift = 0, kept = 0;
  if (!OldTag(path, size, shift, kept)) return false;
  std::string items;
  for (const RField& field : FFields) {
    const std::string name = platform::WideToAnsi(field.Name);
    const std::string value = platform::WideToAnsi(field.Value);
    // The order ReadFromFile expects: value size, item flags, name, a zero byte, value. The size
    // is taken after the conversion, since it counts bytes in the file and not characters.
    items += Little(static_cast<uint32_t>(value.size())) + Little(0) + name + '\0' + value;
  }
  if (items.size() > UINT32_MAX - ape::kFooterSize) return false;
  const auto tagSize = static_cast<uint32_t>(items.size() + ape::kFooterSize);
  // Header and footer are the same block apart from the flags, and both carry the size of the
  // items plus one footer.
  auto block = [&](uint32_t flags) {
    return std::string("APETAGEX") + Little(2000) + Little(tagSize) + Little(static_cast<uint32_t>(FFields.size())) +
           Little(flags) + std::string(8, '\0');
  };
  const std::string tag = block(ape::kHasHeader | ape::kIsHeader) + items + block(ape::kHasHeader);
  // The ID3v1 tag goes back last, where its readers look for it; without one, shift is 0 and the
  // range is empty.
  return ReplaceFile(path, {OldRange(0, kept), NewBytes(tag), OldRange(size - shift, shift)});
}

bool TAPETag::RemoveTagFromFile(const std::string& path) {
  int64_t size = 0, shift = 0, kept = 0;
  if (!OldTag(path, size, shift, kept)) return false;
  // Nothing was cut off, so there is no tag and the file is not rewritten.
  if (kept == size - shift) return true;
  return ReplaceFile(path, {OldRange(0, kept), OldRange(size - shift, shift)});
}

}  // namespace dovra::mediatags
