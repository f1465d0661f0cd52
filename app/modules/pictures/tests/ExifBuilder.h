// The tests' own EXIF writer: JPEG files with an EXIF segment in either byte order, any tag, values
// inline or at offsets, with a first, an EXIF and a GPS directory, and other segments before it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace dovra::pictures::testing {

using TBytes = std::vector<uint8_t>;

struct TTag {
  uint16_t Tag = 0;
  uint16_t Type = 0;
  uint32_t Count = 0;
  TBytes Data;  // in the file's byte order; four bytes or fewer stand in the value field
};

class TExifWriter {
 public:
  explicit TExifWriter(bool big) : FBig(big) {}

  TBytes Word(uint16_t value) const {
    return FBig ? TBytes{uint8_t(value >> 8), uint8_t(value)} : TBytes{uint8_t(value), uint8_t(value >> 8)};
  }
  TBytes Long(uint32_t value) const {
    TBytes high = Word(uint16_t(value >> 16));
    TBytes low = Word(uint16_t(value));
    TBytes out = FBig ? high : low;
    const TBytes& rest = FBig ? low : high;
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
  }

  TTag Ascii(uint16_t tag, const std::string& text) const {
    TBytes data(text.begin(), text.end());
    data.push_back(0);
    return {tag, 2, uint32_t(data.size()), data};
  }
  TTag Raw(uint16_t tag, uint16_t type, uint32_t count, TBytes data) const { return {tag, type, count, data}; }
  TTag Byte(uint16_t tag, uint8_t value) const { return {tag, 1, 1, {value}}; }
  TTag Short(uint16_t tag, uint16_t value) const { return {tag, 3, 1, Word(value)}; }
  TTag LongTag(uint16_t tag, uint32_t value) const { return {tag, 4, 1, Long(value)}; }
  TTag Rational(uint16_t tag, uint32_t numerator, uint32_t denominator, uint16_t type = 5) const {
    TBytes data = Long(numerator);
    const TBytes second = Long(denominator);
    data.insert(data.end(), second.begin(), second.end());
    return {tag, type, 1, data};
  }
  TTag Undefined(uint16_t tag, const TBytes& data) const { return {tag, 7, uint32_t(data.size()), data}; }

  // The TIFF block: header, the first directory, the EXIF and GPS directories when not empty, then
  // every value longer than four bytes.
  TBytes Tiff(std::vector<TTag> first, std::vector<TTag> exif = {}, std::vector<TTag> gps = {}) const {
    if (!exif.empty()) first.push_back(LongTag(34665, 0));
    if (!gps.empty()) first.push_back(LongTag(34853, 0));
    auto by_tag = [](const TTag& a, const TTag& b) { return a.Tag < b.Tag; };
    std::stable_sort(first.begin(), first.end(), by_tag);
    std::stable_sort(exif.begin(), exif.end(), by_tag);
    std::stable_sort(gps.begin(), gps.end(), by_tag);
    auto size_of = [](const std::vector<TTag>& d) { return uint32_t(2 + 12 * d.size() + 4); };
    const uint32_t first_at = 8;
    const uint32_t exif_at = first_at + size_of(first);
    const uint32_t gps_at = exif_at + (exif.empty() ? 0 : size_of(exif));
    uint32_t data_at = gps_at + (gps.empty() ? 0 : size_of(gps));
    for (TTag& tag : first) {
      if (tag.Tag == 34665) tag.Data = Long(exif_at);
      if (tag.Tag == 34853) tag.Data = Long(gps_at);
    }
    TBytes out = FBig ? TBytes{'M', 'M'} : TBytes{'I', 'I'};
    Append(out, Word(42));
    Append(out, Long(first_at));
    TBytes values;
    auto directory = [&](const std::vector<TTag>& tags) {
      if (tags.empty()) return;
      Append(out, Word(uint16_t(tags.size())));
      for (const TTag& tag : tags) {
        Append(out, Word(tag.Tag));
        Append(out, Word(tag.Type));
        Append(out, Long(tag.Count));
        if (tag.Data.size() <= 4) {
          TBytes field = tag.Data;
          field.resize(4, 0);
          Append(out, field);
        } else {
          Append(out, Long(data_at + uint32_t(values.size())));
          Append(values, tag.Data);
          if (values.size() % 2) values.push_back(0);
        }
      }
      Append(out, Long(0));
    };
    directory(first);
    directory(exif);
    directory(gps);
    Append(out, values);
    return out;
  }

  static void Append(TBytes& out, const TBytes& more) { out.insert(out.end(), more.begin(), more.end()); }

 private:
  bool FBig;
};

// A segment: marker FF xx, big-endian length, payload.
inline TBytes Segment(uint8_t marker, const TBytes& payload) {
  const size_t length = payload.size() + 2;
  TBytes out{0xFF, marker, uint8_t(length >> 8), uint8_t(length)};
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

inline TBytes ExifSegment(const TBytes& tiff) {
  TBytes payload{'E', 'x', 'i', 'f', 0, 0};
  payload.insert(payload.end(), tiff.begin(), tiff.end());
  return Segment(0xE1, payload);
}

// The 16-byte JFIF segment (length 16).
inline TBytes JfifSegment() {
  return Segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
}

inline TBytes XmpSegment(const std::string& packet) {
  const std::string head = "http://ns.adobe.com/xap/1.0/";
  TBytes payload(head.begin(), head.end());
  payload.push_back(0);
  payload.insert(payload.end(), packet.begin(), packet.end());
  return Segment(0xE1, payload);
}

// SOI, the segments, EOI: what a reader of segment heads needs.
inline TBytes Jpeg(const std::vector<TBytes>& segments) {
  TBytes out{0xFF, 0xD8};
  for (const TBytes& s : segments) out.insert(out.end(), s.begin(), s.end());
  out.push_back(0xFF);
  out.push_back(0xD9);
  return out;
}

}  // namespace dovra::pictures::testing
