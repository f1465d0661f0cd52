// A RIFF WAVE file: its "fmt " chunk, the "data" chunk found by walking the
// chunks after it, and what they give; the audio shortened in place at its
// start or end, and its silent 4-byte groups counted at either end.
#pragma once

#include <cstdint>
#include <string>

namespace dovra::mediatags {

class TWAVfile {
 public:
  TWAVfile() { ResetData(); }

  // True when the file could be read, WAVE or not; Valid tells.
  bool ReadFromFile(const std::string& path);

  bool Valid() const { return FValid; }
  uint32_t FormatSize() const { return FFormatSize; }
  uint16_t FormatID() const { return FFormatID; }
  std::u16string Format() const;
  uint8_t ChannelNumber() const { return FChannelNumber; }
  std::u16string ChannelMode() const;
  uint32_t SampleRate() const { return FSampleRate; }
  uint32_t BytesPerSecond() const { return FBytesPerSecond; }
  uint16_t BlockAlign() const { return FBlockAlign; }
  uint8_t BitsPerSample() const { return FBitsPerSample; }
  uint32_t SampleNumber() const { return FSampleNumber; }
  // The offset of the first audio byte.
  uint32_t HeaderSize() const { return FHeaderSize; }
  // The file's size as its RIFF header states it.
  uint32_t FileSize() const { return FFileSize; }
  double Bitrate() const { return FBitrate; }
  double Duration() const;
  double Ratio() const;
  uint32_t AmountTrimBegin() const { return FAmountTrimBegin; }
  uint32_t AmountTrimEnd() const { return FAmountTrimEnd; }

  // Remove sample frames from the audio of the file last read; refused
  // (false, the file untouched) for more frames than it holds.
  bool TrimFromBeginning(uint32_t samples);
  bool TrimFromEnd(uint32_t samples);
  void FindSilence(bool fromBeginning, bool fromEnd);

 private:
  void ResetData();

  bool FValid = false;
  uint32_t FFormatSize = 0;
  uint16_t FFormatID = 0;
  uint8_t FChannelNumber = 0;
  uint32_t FSampleRate = 0;
  uint32_t FBytesPerSecond = 0;
  uint16_t FBlockAlign = 0;
  uint8_t FBitsPerSample = 0;
  uint32_t FSampleNumber = 0;
  uint32_t FHeaderSize = 0;
  uint32_t FFileSize = 0;
  std::string FFileName;
  uint32_t FAmountTrimBegin = 0;
  uint32_t FAmountTrimEnd = 0;
  double FBitrate = 0;
};

}  // namespace dovra::mediatags
