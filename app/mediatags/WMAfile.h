// A Windows Media Audio file: the objects of its ASF header give the
// maximum bit rate, the audio stream's channels, sample rate and byte rate,
// and the texts.
#pragma once

#include <cstdint>
#include <string>

namespace dovra::mediatags {

class TWMAfile {
 public:
  TWMAfile() { ResetData(); }

  // True when the file was read, WMA or not (Valid tells); false for one
  // that cannot be read or whose header is cut short or inconsistent, with
  // nothing set.
  bool ReadFromFile(const std::string& path);

  bool Valid() const { return FValid; }
  int64_t FileSize() const { return FFileSize; }
  uint8_t ChannelModeID() const { return FChannelModeID; }
  std::u16string ChannelMode() const;
  int32_t SampleRate() const { return FSampleRate; }
  double Duration() const { return FDuration; }
  // kbit/s, from the byte rate.
  int32_t BitRate() const { return FBitRate; }
  // bit/s, as the file properties state it.
  int32_t MaxBitRate() const { return FMaxBitRate; }
  int32_t ByteRate() const { return FByteRate; }
  const std::u16string& Title() const { return FTitle; }
  const std::u16string& Artist() const { return FArtist; }
  const std::u16string& Album() const { return FAlbum; }
  int32_t Track() const { return FTrack; }
  const std::u16string& Year() const { return FYear; }
  const std::u16string& Genre() const { return FGenre; }
  const std::u16string& Comment() const { return FComment; }

 private:
  void ResetData();

  bool FValid = false;
  int64_t FFileSize = 0;
  uint8_t FChannelModeID = 0;
  int32_t FSampleRate = 0;
  double FDuration = 0;
  int32_t FBitRate = 0;
  int32_t FMaxBitRate = 0;
  int32_t FByteRate = 0;
  std::u16string FTitle, FArtist, FAlbum;
  int32_t FTrack = 0;
  std::u16string FYear, FGenre, FComment;
};

}  // namespace dovra::mediatags
