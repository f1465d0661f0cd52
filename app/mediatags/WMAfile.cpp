/*
 * Loads the whole ASF header object into memory and walks the objects in it, gathering numbers and
 * texts in locals. The fields are set only after the walk has finished and the numbers have passed
 * a range check, so each earlier return leaves the object as ResetData made it. Texts are read
 * through a cursor that remembers its first failure. Objects and descriptors are counted as steps,
 * which lets a test bound the work.
 */
#include "app/mediatags/WMAfile.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "app/mediatags/MediaFile.h"
#include "app/mediatags/MediaLayouts.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/Encoding.h"

namespace dovra::mediatags {

namespace {

// kSlotCount is both the number of slots and the mark for a text that is read but not kept.
enum : size_t { kTitle, kArtist, kAlbum, kTrack, kYear, kGenre, kComment, kSlotCount };

// The caller must make sure that guid.size() bytes are there.
bool Is(const uint8_t* bytes, const asf::TGuid& guid) {
  return std::memcmp(bytes, guid.data(), guid.size()) == 0;
}

// A walk over one object's bytes: each read checked against what is left.
class TCursor {
 public:
  // pos must not exceed size, because Need subtracts one from the other unsigned.
  TCursor(const uint8_t* bytes, size_t size, size_t pos) : LBytes(bytes), FSize(size), FPos(pos) {}
  bool Ok() const { return FOk; }
  uint16_t U16() {
    if (!Need(2)) return 0;
    const uint16_t v = platform::GetU16(LBytes + FPos);
    FPos += 2;
    return v;
  }
  // A string of the given bytes: its first 250 units kept.
  std::u16string Text(size_t bytes) {
    if (!Need(bytes)) return {};
    const size_t units = std::min<size_t>(bytes / 2, asf::kStringLimit);
    std::u16string text = platform::LoadUtf16LE(LBytes + FPos, units);
    // Moves past the full length even when the text was cut: 600 bytes hold 300 units, 250 are
    // kept, and the next read still starts 600 bytes on.
    FPos += bytes;
    return text;
  }
  void Skip(size_t bytes) {
    if (Need(bytes)) FPos += bytes;
  }

 private:
  // A failure sticks: later reads give 0 or an empty text and do not move, so callers may test Ok
  // once after a run of reads.
  bool Need(size_t bytes) {
    if (!FOk || bytes > FSize - FPos) FOk = false;
    return FOk;
  }
  const uint8_t* LBytes;  // not owned
  size_t FSize;
  size_t FPos;
  bool FOk = true;
};

}  // namespace

void TWMAfile::ResetData() {
  FValid = false;
  FFileSize = 0;
  FChannelModeID = 0;
  FSampleRate = 0;
  FDuration = 0;
  FBitRate = 0;
  FMaxBitRate = 0;
  FByteRate = 0;
  FTrack = 0;
  for (std::u16string* text : {&FTitle, &FArtist, &FAlbum, &FYear, &FGenre, &FComment}) text->clear();
}

bool TWMAfile::ReadFromFile(const std::string& path) {
  ResetData();
  TMediaFile file(path);
  if (!file.IsOpen()) return false;
  uint8_t head[asf::kHeaderObjectHead];
  const int64_t got = file.ReadAt(0, head, sizeof head);
  if (got < 0) return false;
  // Too short for a GUID, or starting with another one, means not a WMA file, which is no error.
  if (got < 16 || !Is(head, asf::kHeader)) return true;
  if (got < asf::kHeaderObjectHead) return false;
  // The header object, whole, inside the file; every object inside it.
  const uint64_t headerSize = platform::GetU64(head + 16);
  // The stated size is checked against the file before that many bytes are loaded.
  if (headerSize < asf::kHeaderObjectHead || headerSize > static_cast<uint64_t>(file.Size())) return false;
  const std::vector<uint8_t> header = file.Bytes(0, static_cast<int64_t>(headerSize));
  if (header.size() != headerSize) return false;
  const uint32_t objects = platform::GetU32(head + 24);

  uint32_t maxBitRate = 0;
  uint16_t channels = 0;
  uint32_t sampleRate = 0;
  uint32_t byteRate = 0;
  std::array<std::u16string, kSlotCount> slots;
  size_t pos = asf::kHeaderObjectHead;
  // An overstated object count does no harm, since the walk also stops at the end of the header.
  for (uint32_t n = 0; n < objects && pos < header.size(); ++n) {
    CountStep();
    if (header.size() - pos < asf::kObjectHead) return false;
    const uint8_t* object = header.data() + pos;
    const uint64_t size = platform::GetU64(object + 16);
    // Requiring at least an object head makes pos advance on each round, so a size of 0 cannot
    // loop forever.
    if (size < asf::kObjectHead || size > header.size() - pos) return false;
    const auto objectSize = static_cast<size_t>(size);
    auto fits = [&](size_t offset, size_t bytes) { return offset + bytes <= objectSize; };
    if (Is(object, asf::kFileProperties)) {
      if (!fits(asf::kMaxBitRate, 4)) return false;
      maxBitRate = platform::GetU32(object + asf::kMaxBitRate);
    } else if (Is(object, asf::kStreamProperties)) {
      if (!fits(asf::kStreamByteRate, 4)) return false;
      channels = platform::GetU16(object + asf::kStreamChannels);
      sampleRate = platform::GetU32(object + asf::kStreamSampleRate);
      byteRate = platform::GetU32(object + asf::kStreamByteRate);
    } else if (Is(object, asf::kContentDescription)) {
      TCursor cursor(object, objectSize, asf::kObjectHead);
      uint16_t lengths[5];
      // The five lengths stand together ahead of the texts.
      for (uint16_t& length : lengths) length = cursor.U16();
      // Title, author, copyright, description, rating.
      constexpr size_t kInto[5] = {kTitle, kArtist, kSlotCount, kComment, kSlotCount};
      for (int i = 0; i < 5; ++i) {
        // An empty text leaves its slot alone, so a value from an earlier object survives.
        if (lengths[i] == 0) continue;
        // Read even when it is not kept, to bring the cursor to the next text.
        std::u16string text = cursor.Text(lengths[i]);
        if (kInto[i] != kSlotCount) slots[kInto[i]] = std::move(text);
      }
      if (!cursor.Ok()) return false;
    } else if (Is(object, asf::kExtendedContentDescription)) {
      TCursor cursor(object, objectSize, asf::kObjectHead);
      const uint16_t count = cursor.U16();
      for (uint16_t i = 0; i < count && cursor.Ok(); ++i) {
        CountStep();
        // Upper-cased so that "WM/Track" matches the table.
        const std::u16string name = platform::UpperCaseWide(Trimmed(cursor.Text(cursor.U16())));
        const uint16_t type = cursor.U16();
        const uint16_t length = cursor.U16();
        // Type 0 is text; a value of another type is passed over by its length, and a track number
        // stored that way leaves the slot unset.
        if (type != 0) {
          cursor.Skip(length);
          continue;
        }
        std::u16string value = cursor.Text(length);
        static constexpr std::pair<std::u16string_view, size_t> kNames[] = {
            {u"WM/TITLE", kTitle}, {u"WM/AUTHOR", kArtist}, {u"WM/ALBUMTITLE", kAlbum},   {u"WM/TRACK", kTrack},
            {u"WM/YEAR", kYear},   {u"WM/GENRE", kGenre},   {u"WM/DESCRIPTION", kComment}};
        for (const auto& [known, slot] : kNames) {
          if (name == known) slots[slot] = std::move(value);
        }
      }
      if (!cursor.Ok()) return false;
    }
    pos += objectSize;
  }

  // Values outside these ranges leave the file read but not valid. 128000 bit/s, 2 channels, 44100
  // Hz and 16000 bytes a second pass; 6 channels do not. The limits also make the casts below fit.
  if (!(maxBitRate > 0 && maxBitRate < 320000 && (channels == 1 || channels == 2) && sampleRate >= 8000 &&
        sampleRate <= 96000 && byteRate > 0 && byteRate < 40000)) {
    return true;
  }
  FValid = true;
  FFileSize = file.Size();
  FChannelModeID = static_cast<uint8_t>(channels);
  FSampleRate = static_cast<int32_t>(sampleRate);
  FMaxBitRate = static_cast<int32_t>(maxBitRate);
  FByteRate = static_cast<int32_t>(byteRate);
  // An estimate from the whole file, header included: 1600000 bytes at 128000 bit/s give 100
  // seconds.
  FDuration = static_cast<double>(FFileSize) * 8 / maxBitRate;
  // Whole kbit/s, the remainder dropped: 16000 bytes a second give 128.
  FBitRate = static_cast<int32_t>(byteRate * 8 / 1000);
  FTitle = Trimmed(slots[kTitle]);
  FArtist = Trimmed(slots[kArtist]);
  FAlbum = Trimmed(slots[kAlbum]);
  FYear = Trimmed(slots[kYear]);
  FGenre = Trimmed(slots[kGenre]);
  FComment = Trimmed(slots[kComment]);
  int64_t track = 0;
  // A track text that is missing, not a number, negative or above INT32_MAX gives 0.
  FTrack = DecimalNumber(Trimmed(slots[kTrack]), track) && track >= 0 && track <= INT32_MAX
               ? static_cast<int32_t>(track)
               : 0;
  return true;
}

std::u16string TWMAfile::ChannelMode() const {
  static constexpr const char16_t* kTexts[] = {u"Unknown", u"Mono", u"Stereo"};
  return FChannelModeID < 3 ? kTexts[FChannelModeID] : u"Unknown";
}

}  // namespace dovra::mediatags
