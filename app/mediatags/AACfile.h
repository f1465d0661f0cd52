// A raw AAC file, ADIF (one header) or ADTS (a header per frame), after an
// ID3v2 tag: version, profile, channels, sample rate, bit rate, duration.
#pragma once

#include <cstdint>
#include <string>

#include "app/mediatags/APETag.h"
#include "app/mediatags/ID3v1.h"
#include "app/mediatags/ID3v2.h"

namespace dovra::mediatags {

class TAACfile {
 public:
  TAACfile() { ResetData(); }

  // False when a tag reader fails (an unreadable file, or one too short
  // for an APE footer) or a read fails; true otherwise, AAC or not.
  bool ReadFromFile(const std::string& path);

  int64_t FileSize() const { return FFileSize; }
  uint8_t HeaderTypeID() const { return FHeaderTypeID; }
  std::u16string HeaderType() const;
  uint8_t MPEGVersionID() const { return FMPEGVersionID; }
  std::u16string MPEGVersion() const;
  uint8_t ProfileID() const { return FProfileID; }
  std::u16string Profile() const;
  uint8_t Channels() const { return FChannels; }
  int32_t SampleRate() const { return FSampleRate; }
  int32_t BitRate() const { return FBitRate; }
  uint8_t BitRateTypeID() const { return FBitRateTypeID; }
  std::u16string BitRateType() const;
  int32_t TotalFrames() const { return FTotalFrames; }
  double Duration() const;
  double Ratio() const;
  bool Valid() const;
  const TID3v1& ID3v1() const { return FID3v1; }
  const TID3v2& ID3v2() const { return FID3v2; }
  const TAPETag& APEtag() const { return FAPEtag; }

 private:
  void ResetData();

  int64_t FFileSize = 0;
  uint8_t FHeaderTypeID = 0;
  uint8_t FMPEGVersionID = 0;
  uint8_t FProfileID = 0;
  uint8_t FChannels = 0;
  int32_t FSampleRate = 0;
  int32_t FBitRate = 0;
  uint8_t FBitRateTypeID = 0;
  TID3v1 FID3v1;
  TID3v2 FID3v2;
  TAPETag FAPEtag;
  int32_t FTotalFrames = 0;
};

}  // namespace dovra::mediatags
