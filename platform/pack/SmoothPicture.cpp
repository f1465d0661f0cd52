/*
 * Keeps a picture behind a shared PictureSource, which holds either ready pixels or the name of an
 * SVG that is drawn on demand. Loading, assigning and clearing all end in SetSource, which swaps
 * the source, detaches the canvas and reports the change. Reading goes through Image for the own
 * size and Rendered for other sizes; both keep a store picture's drawing in the source, so
 * pictures that share it reuse the result. Canvas is where sharing ends: it gives the picture
 * pixels of its own before anything is drawn on them.
 */
#include "platform/pack/SmoothPicture.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QSvgRenderer>
#include <atomic>

#include "platform/os/AtomicFile.h"
#include "platform/pack/Recolour.h"
#include "platform/vcl/QtBridge.h"

namespace platform::pack {

// Pixels (a user's picture, a drawing) or a store picture: an SVG drawn in
// one colour, its renderer made at the first drawing.
struct PictureSource {
  QImage image;      // premultiplied ARGB; a store picture's at its own size once drawn
  QString resource;  // the store picture's SVG; empty for pixels
  // The size is known without drawing anything: StoreSource sets it for an SVG, and for pixels it
  // repeats the size of image.
  int32_t width = 0;
  int32_t height = 0;
  uint32_t rgb = 0;  // the store picture's colour
  std::unique_ptr<QSvgRenderer> renderer;
  QImage lastRendered;  // the store picture at the last size asked

  bool Store() const { return !resource.isEmpty(); }
};

namespace {

// Raised once for each user picture loaded and once for each SVG renderer made. Pixels taken from
// a graphic or drawn on a canvas do not count.
std::atomic<uint64_t> gDecoded{0};

// The reader's own limit (QImageReader::allocationLimit, 256 MiB) holds for
// decoding; drawing targets and the bytes read get the same.
constexpr int64_t kMaxImageBytes = int64_t{256} * 1024 * 1024;

const QImage& EmptyImage() {
  // Image() returns a reference, so an empty picture needs an object that outlives the call.
  static const QImage empty;
  return empty;
}

QImage MakeTarget(int32_t w, int32_t h) {
  if (w <= 0 || h <= 0) return {};
  // The product is taken in 64 bits because large sides would overflow 32. 8192 x 8192 x 4 is
  // exactly 256 MiB and passes; one more column throws.
  if (int64_t{w} * h * 4 > kMaxImageBytes) throw EPictureMemory(u"Could not allocate memory for image");
  QImage target(w, h, QImage::Format_ARGB32_Premultiplied);
  if (target.isNull()) throw EPictureMemory(u"Could not allocate memory for image");
  target.fill(Qt::transparent);
  return target;
}

std::shared_ptr<PictureSource> PixelSource(QImage image) {
  auto source = std::make_shared<PictureSource>();
  // If the conversion yields a null image, the width and height read from it are 0 and the picture
  // counts as empty.
  source->image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  source->width = source->image.width();
  source->height = source->image.height();
  return source;
}

QSvgRenderer& Renderer(PictureSource& source) {
  if (!source.renderer) {
    // The renderer stays with the source, so drawing the same SVG at further sizes neither parses
    // it again nor raises the count.
    source.renderer = std::make_unique<QSvgRenderer>(source.resource);
    ++gDecoded;
  }
  return *source.renderer;
}

QImage DrawStore(PictureSource& source, int32_t w, int32_t h) {
  QImage out = MakeTarget(w, h);
  QSvgRenderer& svg = Renderer(source);
  // An SVG that cannot be parsed leaves the target transparent; no exception is raised.
  if (svg.isValid()) {
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    svg.render(&p, QRectF(0, 0, w, h));
  }
  // An rgb above 0xFFFFFF skips this step, and the SVG keeps its own colours.
  if (source.rgb <= 0xFFFFFF) Silhouette(out, QColor::fromRgb(source.rgb));
  return out;
}

}  // namespace

uint64_t PicturesDecoded() {
  return gDecoded.load();
}

TSmoothPicture::TSmoothPicture() = default;
TSmoothPicture::~TSmoothPicture() = default;

bool TSmoothPicture::Empty() const {
  return !FSource || FSource->width <= 0 || FSource->height <= 0;
}

int32_t TSmoothPicture::Width() const {
  return Empty() ? 0 : FSource->width;
}

int32_t TSmoothPicture::Height() const {
  return Empty() ? 0 : FSource->height;
}

// The canvas points into the image of the source it was given, so a replaced source must also take
// the canvas off its target. Canvas() sets FSource itself when it stops sharing, and so reports no
// change.
void TSmoothPicture::SetSource(std::shared_ptr<PictureSource> source) {
  FSource = std::move(source);
  // The canvas drew on what the picture held before.
  if (FCanvas) FCanvas->SetTarget(nullptr);
  Changed();
}

void TSmoothPicture::Assign(const TSmoothPicture& source) {
  if (&source == this) return;
  SetSource(source.FSource);
}

void TSmoothPicture::Assign(const vcl::TGraphic* graphic) {
  if (graphic == nullptr || graphic->Empty()) {
    Clear();
    return;
  }
  SetSource(PixelSource(graphic->Image()));
}

void TSmoothPicture::Clear() {
  SetSource(nullptr);
}

void TSmoothPicture::LoadFromStream(TStream& stream) {
  const int64_t rest = stream.Size() - stream.Position();
  // The upper bound also keeps the length within int32_t for the cast in ReadBuffer.
  if (rest <= 0 || rest > kMaxImageBytes) throw vcl::EInvalidGraphic(u"Invalid image");
  QByteArray bytes(static_cast<qsizetype>(rest), '\0');
  stream.ReadBuffer(bytes.data(), static_cast<int32_t>(rest));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  const QByteArray format = reader.format();
  // The format is told from the content and checked before any pixels are decoded, so other
  // formats stop here whatever the file is called.
  if (format != "png" && format != "jpeg" && format != "bmp") throw vcl::EInvalidGraphic(u"Invalid image");
  QImage image;
  // SetSource comes only after a complete read, which is why a failed load leaves the old picture
  // in place.
  if (!reader.read(&image) || image.isNull()) throw vcl::EInvalidGraphic(u"Invalid image");
  ++gDecoded;
  SetSource(PixelSource(std::move(image)));
}

void TSmoothPicture::LoadFromFile(const std::string& fileName) {
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

const QImage& TSmoothPicture::Image() const {
  if (Empty()) return EmptyImage();
  PictureSource& s = *FSource;
  if (s.Store() && s.image.isNull()) s.image = DrawStore(s, s.width, s.height);
  return s.image;
}

QImage TSmoothPicture::Rendered(int32_t w, int32_t h) const {
  if (Empty() || w <= 0 || h <= 0) return {};
  PictureSource& s = *FSource;
  if (s.Store()) {
    // Only one size is kept, and it is shared: after 16 x 16, asking for 32 x 32 draws anew and
    // replaces the smaller one.
    if (s.lastRendered.width() != w || s.lastRendered.height() != h) s.lastRendered = DrawStore(s, w, h);
    return s.lastRendered;
  }
  if (w == s.image.width() && h == s.image.height()) return s.image;
  QImage out = MakeTarget(w, h);
  QPainter p(&out);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(QRect(0, 0, w, h), s.image);
  return out;
}

bool TSmoothPicture::Decoded() const {
  if (Empty()) return false;
  return !FSource->Store() || FSource->renderer != nullptr;
}

vcl::TCanvas& TSmoothPicture::StartDrawing(int32_t w, int32_t h) {
  // The target is made before the picture is touched, so a size that raises EPictureMemory leaves
  // the picture as it was. A width or height of 0 or less gives a null target and empties the
  // picture instead.
  QImage target = MakeTarget(w, h);
  if (target.isNull()) {
    Clear();
  } else {
    auto source = std::make_shared<PictureSource>();
    source->image = std::move(target);
    source->width = w;
    source->height = h;
    SetSource(std::move(source));
  }
  return Canvas();
}

vcl::TCanvas& TSmoothPicture::Canvas() {
  if (!FCanvas) FCanvas = std::make_unique<vcl::TCanvas>();
  if (Empty()) {
    FCanvas->SetTarget(nullptr);
    return *FCanvas;
  }
  // A store picture is turned into pixels at its own size here, and from then on Rendered scales
  // those pixels instead of drawing the SVG.
  if (FSource->Store() || FSource.use_count() > 1) {
    // Drawing on shared pixels would draw on every picture that holds them.
    FSource = PixelSource(Image());
  }
  FCanvas->SetTarget(&FSource->image);
  return *FCanvas;
}

void TSmoothPicture::SaveToPngFile(const std::string& fileName) const {
  if (Empty()) throw vcl::EInvalidGraphic(u"Cannot save an empty picture");
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  // PNG holds straight alpha, so the premultiplied pixels are converted back: red at alpha 128 is
  // held as 128 and written as 255. Encoding goes to memory first, so an encoding error never
  // reaches the file.
  if (!writer.write(Image().convertToFormat(QImage::Format_ARGB32))) {
    throw vcl::EInvalidGraphic(u"Cannot save the picture as PNG");
  }
  if (!WriteFileAtomically(fileName, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), 0666)) {
    throw EFCreateError("Cannot create file \"" + fileName + "\"");
  }
}

void TSmoothPicture::AssignTo(vcl::TPicture& picture) const {
  if (Empty()) {
    picture.Assign(nullptr);
    return;
  }
  vcl::TPngImage png;
  png.Image() = Image().convertToFormat(QImage::Format_ARGB32);
  picture.Assign(&png);
}

std::shared_ptr<PictureSource> TSmoothPicture::StoreSource(const QString& resource, int32_t w, int32_t h,
                                                           uint32_t rgb) {
  // Only the description is stored; the SVG is first opened when DrawStore asks for its renderer.
  auto source = std::make_shared<PictureSource>();
  source->resource = resource;
  source->width = w;
  source->height = h;
  source->rgb = rgb;
  return source;
}

void TSmoothPicture::Changed() {
  if (OnChange) OnChange();
}

}  // namespace platform::pack
