// An MPEG audio file (MPEG 1, 2 and 2.5, Layers I to III): the first frame
// that a second header confirms, its Xing or VBRI header, the encoder's
// mark, and what they give: bit rate, frames, duration, samples.
#pragma once

#include <cstdint>
#include <string>

#include "app/mediatags/APETag.h"
#include "app/mediatags/ID3v1.h"
#include "app/mediatags/ID3v2.h"

namespace dovra::mediatags {

struct VBRData {
  bool Found = false;
  std::string ID;  // "Xing" or "VBRI"
  int32_t Frames = 0;
  int32_t Bytes = 0;
  uint8_t Scale = 0;
  std::string VendorID;  // the encoder's 8-byte mark after a Xing header
};

struct FrameData {
  bool Found = false;
  int64_t Position = 0;
  uint16_t Size = 0;
  bool Xing = false;
  uint8_t Data[4] = {0, 0, 0, 0};
  uint8_t VersionID = 1;
  uint8_t LayerID = 0;
  bool ProtectionBit = false;
  uint16_t BitRateID = 0;
  uint16_t SampleRateID = 3;
  bool PaddingBit = false;
  bool PrivateBit = false;
  uint8_t ModeID = 4;
  uint8_t ModeExtensionID = 4;
  bool CopyrightBit = false;
  bool OriginalBit = false;
  uint8_t EmphasisID = 2;
};

class TMPEGaudio {
 public:
  TMPEGaudio() { ResetData(); }

  // False only when the file cannot be opened or a read fails; a file with
  // no frame gives true with everything reset.
  bool ReadFromFile(const std::string& path);

  int64_t FileLength() const { return FFileLength; }
  const VBRData& VBR() const { return FVBR; }
  const FrameData& Frame() const { return FFrame; }
  const TID3v1& ID3v1() const { return FID3v1; }
  const TID3v2& ID3v2() const { return FID3v2; }
  const TAPETag& APEtag() const { return FAPEtag; }
  std::u16string Version() const;
  std::u16string Layer() const;
  uint16_t BitRate() const;
  uint16_t SampleRate() const;
  std::u16string ChannelMode() const;
  std::u16string Emphasis() const;
  int32_t Frames() const;
  double Duration() const;
  uint8_t EncoderID() const;
  std::u16string Encoder() const;
  bool Valid() const;
  uint32_t Samples() const;
  double Ratio() const;
  int64_t MPEGStart() const { return FMPEGStart; }
  int64_t MPEGEnd() const { return FMPEGEnd; }
  int64_t AudioSizeTag() const { return FAudioSizeTag; }
  const std::string& VendorID() const { return FVendorID; }

 private:
  void ResetData();

  int64_t FFileLength = 0;
  std::string FVendorID;
  VBRData FVBR;
  FrameData FFrame;
  int64_t FMPEGStart = 0;
  int64_t FMPEGEnd = 0;
  int64_t FAudioSizeTag = 0;
  TID3v1 FID3v1;
  TID3v2 FID3v2;
  TAPETag FAPEtag;
};

}  // namespace dovra::mediatags
