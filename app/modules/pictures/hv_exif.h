// TExif: the camera data of a JPEG file's EXIF segment, a fixed set of tags with English texts for
// some coded values. No Qt and no database, so that a fuzzer links it alone.
//
// ReadFromFile reads the file's head and the APP1 segment it finds into memory; ReadFromBytes
// decodes such bytes. Every offset, count and length is checked against the segment: a directory
// that runs past it ends the read with EExifRead, the fields keeping what was read so far.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace dovra::pictures {

// A directory of the segment reaches past its end, or the file cannot be read.
class EExifRead : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TExif {
 public:
  TExif() = default;

  // A missing file leaves every field as it was; otherwise the fields are cleared and filled.
  void ReadFromFile(const std::string& FileName);
  // The bytes of a file from its start (at least up to the end of its EXIF segment).
  void ReadFromBytes(const uint8_t* data, size_t size);

  const std::string& ImageDesc() const { return FImageDesc; }
  const std::string& Make() const { return FMake; }
  const std::string& Model() const { return FModel; }
  uint8_t Orientation() const { return FOrientation; }
  const std::string& OrientationDesc() const { return FOrientationDesc; }
  const std::string& Copyright() const { return FCopyright; }
  bool Valid() const { return FValid; }
  const std::string& DateTime() const { return FDateTime; }
  const std::string& DateTimeOriginal() const { return FDateTimeOriginal; }
  const std::string& DateTimeDigitized() const { return FDateTimeDigitized; }
  const std::string& UserComments() const { return FUserComments; }
  const std::string& Exposure() const { return FExposure; }
  const std::string& FStops() const { return FFstops; }
  const std::string& ShutterSpeed() const { return FShutterSpeed; }
  const std::string& Aperture() const { return FAperture; }
  const std::string& MaxAperture() const { return FMaxAperture; }
  uint8_t ExposureProgram() const { return FExposureProgram; }
  const std::string& ExposureProgramDesc() const { return FExposureProgramDesc; }
  uint32_t PixelXDimension() const { return FPixelXDimension; }
  uint32_t PixelYDimension() const { return FPixelYDimension; }
  uint32_t XResolution() const { return FXResolution; }
  uint32_t YResolution() const { return FYResolution; }
  uint8_t MeteringMode() const { return FMeteringMode; }
  const std::string& MeteringMethod() const { return FMeteringMethod; }
  uint8_t LightSource() const { return FLightSource; }
  const std::string& LightSourceDesc() const { return FLightSourceDesc; }
  uint8_t Flash() const { return FFlash; }
  const std::string& FlashDesc() const { return FFlashDesc; }
  uint16_t ISO() const { return FISO; }
  const std::string& Software() const { return FSoftware; }
  const std::string& Artist() const { return FArtist; }
  const std::string& CompressedBPP() const { return FCompressedBPP; }

  // Directory entries the last read looked at (its work: at most the two directories' counts).
  size_t EntriesVisited() const { return FEntriesVisited; }

  // The bytes of a file's start that ReadFromFile reads: the search's reach, one other APP1 (XMP)
  // stepped over and the EXIF segment, each at most 65,535 bytes.
  static constexpr size_t kHeadBytes = 20 + 9 + 2 * 1001 + 2 * (2 + 65535);

 private:
  struct TEntry {
    uint16_t Tag = 0;
    uint16_t Type = 0;
    uint32_t Count = 0;
    uint32_t Value = 0;  // the value field decoded by the type
    size_t FieldAt = 0;  // where the value field lies in the data
  };
  class TSegment;

  void Clear();
  void ReadDirectory(const TSegment& segment, uint32_t offset, bool first);
  void TakeFirst(const TSegment& segment, const TEntry& entry);
  void TakeExif(const TSegment& segment, const TEntry& entry);

  std::string FImageDesc;
  std::string FMake;
  std::string FModel;
  uint8_t FOrientation = 0;
  std::string FOrientationDesc;
  std::string FCopyright;
  bool FValid = false;
  std::string FDateTime;
  std::string FDateTimeOriginal;
  std::string FDateTimeDigitized;
  std::string FUserComments;
  std::string FExposure;
  std::string FFstops;
  std::string FShutterSpeed;
  std::string FAperture;
  std::string FMaxAperture;
  uint8_t FExposureProgram = 0;
  std::string FExposureProgramDesc;
  uint32_t FPixelXDimension = 0;
  uint32_t FPixelYDimension = 0;
  uint32_t FXResolution = 0;
  uint32_t FYResolution = 0;
  uint8_t FMeteringMode = 0;
  std::string FMeteringMethod;
  uint8_t FLightSource = 0;
  std::string FLightSourceDesc;
  uint8_t FFlash = 0;
  std::string FFlashDesc;
  uint16_t FISO = 0;
  std::string FSoftware;
  std::string FArtist;
  std::string FCompressedBPP;
  uint32_t ifdp = 0;
  bool FSwap = false;
  size_t FEntriesVisited = 0;
};

// The texts for coded values, exactly as the reader gives them.
std::string OrientationText(uint32_t value);
std::string ExposureProgramText(uint32_t value);
std::string MeteringText(uint32_t value);
std::string LightSourceText(uint32_t value);
std::string FlashText(uint32_t value);

}  // namespace dovra::pictures
