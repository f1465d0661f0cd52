// The pack's picture: a PNG, JPEG or BMP of the user's (covers, photos),
// decoded when it is loaded, or a picture of the store (an SVG drawn in one
// colour), decoded at its first paint. Drawn scaled and anti-aliased; an SVG
// is drawn at the size it is shown. Pictures share what they hold: a copy
// (Assign) costs nothing, and a drawing on one never reaches another.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/rtl/Streams.h"
#include "platform/rtl/Types.h"
#include "platform/vcl/Graphics.h"

class QImage;
class QString;

namespace platform::pack {

// "Could not allocate memory for image": a picture or drawing target too
// large to be made.
DOVRA_DECLARE_EXCEPTION(EPictureMemory, Exception)

// What a picture holds; shared between the pictures that hold it.
struct PictureSource;

class TSmoothPicture {
 public:
  TSmoothPicture();
  ~TSmoothPicture();
  TSmoothPicture(const TSmoothPicture&) = delete;
  TSmoothPicture& operator=(const TSmoothPicture&) = delete;

  bool Empty() const;
  // The picture's own size (a store picture's from the store, undecoded).
  int32_t Width() const;
  int32_t Height() const;
  // Holds what source holds (nothing copied); Changed follows.
  void Assign(const TSmoothPicture& source);
  // Takes a copy of the graphic's pixels; nullptr (or an empty graphic)
  // empties the picture.
  void Assign(const vcl::TGraphic* graphic);
  void Clear();

  // A PNG, JPEG or BMP, told by its bytes, from the stream's position to its
  // end. Bytes that are no such picture, or a header whose size the reader's
  // allocation limit (256 MiB) refuses, raise EInvalidGraphic and leave the
  // picture as it was. SVG is read from the store only: an SVG may name
  // files that it draws.
  void LoadFromStream(TStream& stream);
  void LoadFromFile(const std::string& fileName);

  // The pixels at the picture's own size (premultiplied ARGB); decodes a
  // store picture at the first call. Empty for an empty picture.
  const QImage& Image() const;
  // The pixels at w × h, anti-aliased: an SVG drawn at that size, a bitmap
  // scaled smoothly. Raises EPictureMemory when w × h cannot be made.
  QImage Rendered(int32_t w, int32_t h) const;
  // Whether the pixels are made (a store picture not yet painted is not).
  bool Decoded() const;

  // A drawing surface: the picture becomes a transparent one of w × h, and
  // its canvas draws on it (on this picture only). Every call starts from
  // an empty picture.
  vcl::TCanvas& StartDrawing(int32_t w, int32_t h);
  // Its canvas (the picture stops sharing its pixels first); draws nothing
  // on an empty picture.
  vcl::TCanvas& Canvas();

  // Writes the picture as a PNG that keeps its transparency, replacing the
  // file whole or not at all: a failure raises EFCreateError and leaves an
  // old file as it was. An empty picture raises EInvalidGraphic.
  void SaveToPngFile(const std::string& fileName) const;
  // Puts a copy of the pixels into a picture of the class library (as PNG).
  void AssignTo(vcl::TPicture& picture) const;

  // A picture of the store: the SVG of the resource, w × h, drawn in rgb
  // (an RGB value, red in bits 16-23). Used by the picture store.
  static std::shared_ptr<PictureSource> StoreSource(const QString& resource, int32_t w, int32_t h, uint32_t rgb);
  void SetSource(std::shared_ptr<PictureSource> source);

  // Told after every change of what the picture holds.
  std::function<void()> OnChange;

 private:
  void Changed();
  std::shared_ptr<PictureSource> FSource;
  std::unique_ptr<vcl::TCanvas> FCanvas;
};

// Pictures decoded (user pictures loaded, store pictures drawn) since the
// program started: a form never shown decodes none.
uint64_t PicturesDecoded();

}  // namespace platform::pack
