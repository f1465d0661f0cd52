/*
 * Turns the desktop layer's colours, fonts, drawing calls and pictures into Qt's. A drawing call
 * first resolves the canvas's Brush, Pen and Font to Qt values, then hands a lambda to
 * TCanvas::Paint, which runs it on a borrowed painter or on a short-lived one over the target
 * image. Text goes through a small font cache in each canvas, which also keeps measured widths.
 * Pictures own one QImage and differ by class in format, quality and error; TPicture swaps in a
 * new picture only after it has loaded. RegisterDesignFonts changes which face stands for Tahoma,
 * and the cache notices that.
 */
#include "platform/vcl/Graphics.h"

#include <QBuffer>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QTextDocument>
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/rtl/Encoding.h"
#include "platform/vcl/QtBridge.h"

namespace platform::vcl {
namespace {

// The system colour indexes the program uses, as palette roles.
QPalette::ColorRole SystemRole(int index, QPalette::ColorGroup& group) {
  // Only grey text leaves the Active group: it uses the same Text role as window text, but from
  // the Disabled group.
  group = QPalette::Active;
  switch (index) {
    case 5:  // window
      return QPalette::Base;
    case 6:   // window frame
    case 16:  // button shadow
      return QPalette::Dark;
    case 7:  // menu text
    case 8:  // window text
      return QPalette::Text;
    case 9:   // caption text
    case 14:  // highlight text
      return QPalette::HighlightedText;
    case 2:   // active caption
    case 13:  // highlight
    case 26:  // hot light
      return QPalette::Highlight;
    case 17:  // grey text
      group = QPalette::Disabled;
      return QPalette::Text;
    case 18:  // button text
      return QPalette::ButtonText;
    case 20:  // button highlight
      return QPalette::Light;
    case 23:  // tool-tip text
      return QPalette::ToolTipText;
    case 24:  // tool-tip background
      return QPalette::ToolTipBase;
    default:  // faces, menus, scroll bars, borders
      return QPalette::Button;
  }
}

bool gTahomaRegistered = false;

bool TahomaRegistered() {
  return gTahomaRegistered;
}

QPalette ApplicationPalette() {
  // QGuiApplication::palette() needs a GUI application. Without one, or under a plain
  // QCoreApplication, the roles come from a palette that Qt derives from one light grey button
  // colour.
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr ? QGuiApplication::palette()
                                                                                 : QPalette(QColor(0xF0, 0xF0, 0xF0));
}

}  // namespace

TColor ColorToRGB(TColor color) {
  // System colours have the top bit set and so are negative as int32_t; the rest are BGR already
  // and only lose their top byte. For example clHighlight is 0x8000000D, whose low byte 13 selects
  // the Highlight role.
  if (color >= 0) return color & 0xFFFFFF;
  QPalette::ColorGroup group;
  const QPalette::ColorRole role = SystemRole(color & 0xFF, group);
  const QColor c = ApplicationPalette().color(group, role);
  return RGB(static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()), static_cast<uint8_t>(c.blue()));
}

QString PlainTooltip(const QString& text) {
  // The text becomes escaped rich text, so a tooltip holding "<b>" shows those characters and
  // keeps its spaces and line breaks. Empty text stays empty instead of turning into markup around
  // nothing.
  return text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}

QColor ToQColor(TColor color) {
  // clNone must be caught before ColorToRGB, which would mask 0x1FFFFFFF down to 0xFFFFFF, opaque
  // white.
  if (color == clNone) return QColor(Qt::transparent);
  const TColor bgr = ColorToRGB(color);
  return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

namespace {

// Picks the face to ask Qt for, ignoring case. Names outside the substituted ones pass through
// unchanged; "Segoe UI" bold gives DejaVu Sans Condensed, while its regular style gives Tahoma if
// that was registered.
QString DesignFace(const std::u16string& name, bool bold) {
  const QString face = ToQString(name);
  const auto is = [&face](const char* other) { return face.compare(QLatin1String(other), Qt::CaseInsensitive) == 0; };
  // Faces the Parts name that Linux lacks (D2).
  const bool tahoma = is("Tahoma") || is("MS Sans Serif") || is("Segoe UI");
  if (is("Arial Unicode MS")) return QStringLiteral("DejaVu Sans");
  if (!tahoma) return face;
  // Wine's Tahoma Bold is wider but no darker than its regular face; DejaVu
  // Sans Condensed Bold keeps its widths within 2 % and is bold (issue 45).
  return bold || !TahomaRegistered() ? QStringLiteral("DejaVu Sans Condensed") : QStringLiteral("Tahoma");
}

}  // namespace

QFont ToQFont(const TFont& font) {
  const bool bold = (font.Style() & fsBold) != 0;
  QFont f(DesignFace(font.Name(), bold));
  // Both signs of Height give the same pixel size, so -11 and 11 both ask for 11 pixels. Height 0
  // becomes 1, because Qt accepts only sizes above zero.
  f.setPixelSize(std::max(1, std::abs(font.Height())));
  f.setBold(bold);
  f.setItalic((font.Style() & fsItalic) != 0);
  f.setUnderline((font.Style() & fsUnderline) != 0);
  f.setStrikeOut((font.Style() & fsStrikeOut) != 0);
  f.setStyleStrategy(QFont::PreferAntialias);
  return f;
}

void RegisterDesignFonts() {
  static bool done = false;
  if (done) return;
  // Set before the loading, so fonts that fail to load are not tried again. Qt's font database
  // needs the GUI application to exist by the time of this call.
  done = true;
  const QString wine = QStringLiteral("/usr/share/wine/fonts/");
  bool tahoma = false;
  // Not tahomabd.ttf: bold Tahoma is drawn in DejaVu Sans Condensed Bold.
  for (const char* file : {"tahoma.ttf", "wingding.ttf"}) {
    const int id = QFontDatabase::addApplicationFont(wine + QLatin1String(file));
    // A failed load returns a negative id. The family name is checked too, since the Wingdings
    // file loading well says nothing about Tahoma.
    tahoma = tahoma || (id >= 0 && QFontDatabase::applicationFontFamilies(id).contains(QStringLiteral("Tahoma")));
  }
  gTahomaRegistered = tahoma;
}

std::vector<std::u16string> FontFamilies() {
  std::vector<std::u16string> names;
  for (const QString& family : QFontDatabase::families()) names.push_back(FromQString(family));
  // Orders by UTF-16 code unit, so capital letters sort before small ones.
  std::sort(names.begin(), names.end());
  return names;
}

// --- TFont

void TFont::SetName(std::u16string name) {
  // An unchanged value returns before Changed, here and in the other setters, so an OnChange
  // handler that writes the same value back does not call itself without end.
  if (name == FName) return;
  FName = std::move(name);
  Changed();
}

void TFont::SetHeight(int32_t height) {
  if (height == FHeight) return;
  FHeight = height;
  Changed();
}

int32_t TFont::Size() const {
  // Height -11 gives 11 * 72 / 96 = 8.25, so Size 8; a positive Height gives a negative Size.
  return static_cast<int32_t>(std::lround(-FHeight * 72.0 / 96.0));
}

void TFont::SetSize(int32_t points) {
  // Size 8 gives 8 * 96 / 72 = 10.67, rounded to 11 and stored as Height -11.
  SetHeight(-static_cast<int32_t>(std::lround(points * 96.0 / 72.0)));
}

void TFont::SetColor(TColor color) {
  if (color == FColor) return;
  FColor = color;
  Changed();
}

void TFont::SetStyle(TFontStyles style) {
  if (style == FStyle) return;
  FStyle = style;
  Changed();
}

void TFont::Assign(const TFont& other) {
  if (*this == other) return;
  // The four values are copied before the single OnChange call, so the handler never sees a mix of
  // two fonts. The other font's OnChange is not taken over.
  FName = other.FName, FHeight = other.FHeight, FColor = other.FColor, FStyle = other.FStyle;
  Changed();
}

// --- TCanvas

void TCanvas::Paint(const std::function<void(QPainter&)>& draw) {
  // A borrowed painter is shared with whoever set it, so the pen, font, clip and hints that draw
  // sets are undone afterwards. The painter opened below on an image starts from Qt's defaults at
  // each call and ends with it.
  if (LPainter != nullptr) {
    LPainter->save();
    draw(*LPainter);
    LPainter->restore();
    return;
  }
  if (FImage == nullptr || FImage->isNull()) return;
  QPainter p(FImage);
  draw(p);
}

void TCanvas::FillRect(const TRect& r) {
  const QColor c = ToQColor(Brush.Color);
  Paint([&](QPainter& p) { p.fillRect(ToQRect(r), c); });
}

// Draws the four sides as filled rectangles lying inside r. The corners are covered twice, so a
// translucent colour would show darker there.
void FillFrame(QPainter& p, const QRect& r, int width, const QColor& color) {
  // In device pixels: the edges are rounded to whole pixels and every side
  // is the same number of them, also at fractional scales (1.25, 1.5).
  const QTransform toDevice = p.deviceTransform();
  const QRectF d = toDevice.mapRect(QRectF(r));
  const int left = qRound(d.left());
  const int top = qRound(d.top());
  const int right = qRound(d.right());
  const int bottom = qRound(d.bottom());
  // The thickness rounds up only from three quarters of a pixel: width 1 at scale 1.5 gives
  // floor(1.75) = 1, at 1.75 it gives floor(2.0) = 2. The minimum of 1 keeps a frame visible when
  // scaled down.
  const int wx = std::max(1, static_cast<int>(std::floor(width * toDevice.m11() + 0.25)));
  const int wy = std::max(1, static_cast<int>(std::floor(width * toDevice.m22() + 0.25)));
  p.save();
  // Cancels the painter's whole mapping to the device, so the integers computed above are used as
  // device pixels. The restore below brings the caller's transform back.
  p.setWorldTransform(toDevice.inverted() * p.worldTransform());
  p.fillRect(QRect(left, top, right - left, wy), color);
  p.fillRect(QRect(left, bottom - wy, right - left, wy), color);
  p.fillRect(QRect(left, top, wx, bottom - top), color);
  p.fillRect(QRect(right - wx, top, wx, bottom - top), color);
  p.restore();
}

void TCanvas::FrameRect(const TRect& r) {
  // FillFrame makes each side at least one pixel thick, so a rectangle of no width but some height
  // would still leave a line.
  if (r.Width() <= 0 || r.Height() <= 0) return;
  const QColor c = ToQColor(Brush.Color);
  Paint([&](QPainter& p) { FillFrame(p, QRect(r.Left, r.Top, r.Width(), r.Height()), 1, c); });
}

void TCanvas::Rectangle(const TRect& r) {
  if (Brush.Style == bsSolid) FillRect(r);
  // A pen width of 0 must stop here, since FillFrame would raise it to one pixel.
  if (Pen.Style == psClear || Pen.Width <= 0) return;
  const QColor c = ToQColor(Pen.Color);
  Paint([&](QPainter& p) { FillFrame(p, QRect(r.Left, r.Top, r.Width(), r.Height()), Pen.Width, c); });
}

void TCanvas::Ellipse(const TRect& r) {
  QPen pen(ToQColor(Pen.Color));
  pen.setWidth(Pen.Width);
  // A cosmetic pen keeps its width in device pixels whatever the painter's scale.
  pen.setCosmetic(true);
  const bool fill = Brush.Style == bsSolid;
  const QColor brush = ToQColor(Brush.Color);
  const bool line = Pen.Style != psClear && Pen.Width > 0;
  Paint([&](QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(line ? pen : QPen(Qt::NoPen));
    p.setBrush(fill ? QBrush(brush) : QBrush(Qt::NoBrush));
    // The half-pixel inset puts a one-pixel outline on pixel centres: a 10 by 10 rectangle at 0
    // gets an ellipse from 0.5 to 9.5, whose line stays within the rectangle.
    p.drawEllipse(QRectF(r.Left + 0.5, r.Top + 0.5, r.Width() - 1, r.Height() - 1));
  });
}

void TCanvas::MoveTo(int32_t x, int32_t y) {
  FPen = {x, y};
}

void TCanvas::LineTo(int32_t x, int32_t y) {
  const TPoint from = FPen;
  // The position moves even when the pen is clear, so a later LineTo starts from the right point.
  FPen = {x, y};
  if (Pen.Style == psClear) return;
  QPen pen(ToQColor(Pen.Color));
  pen.setWidth(Pen.Width);
  pen.setCosmetic(true);
  Paint([&](QPainter& p) {
    p.setPen(pen);
    p.drawLine(from.X, from.Y, x, y);
  });
}

// A Qt font is made from a TFont's name, height and style (and whether
// Tahoma is there to stand for itself); its engine is looked up once, at
// its first use, and the widths of the texts measured in it are kept.
struct TCanvas::TQtFont {
  std::u16string Name;
  int32_t Height = 0;
  TFontStyles Style = 0;
  bool Tahoma = false;
  QFont Font;
  QFontMetrics Metrics{QFont()};
  std::unordered_map<std::u16string, int32_t> Widths;

  bool Is(const TFont& font) const {
    // The colour is left out because it is applied at drawing time, so recolouring text keeps the
    // cached font. Comparing the Tahoma flag retires fonts made before RegisterDesignFonts found
    // the real face.
    return Height == font.Height() && Style == font.Style() && Tahoma == TahomaRegistered() && Name == font.Name();
  }
  int32_t Width(std::u16string_view text) {
    // A canvas that draws ever new texts keeps a bounded number of them.
    if (Widths.size() >= 512) Widths.clear();
    auto [at, made] = Widths.try_emplace(std::u16string(text), 0);
    // Only a newly inserted text is measured; a repeated one costs a single lookup.
    if (made) at->second = Metrics.horizontalAdvance(ToQString(text));
    return at->second;
  }
};

// A ring of slots, of which the first Count are filled. A fifth distinct font overwrites slot 0,
// the oldest made, however recently it was used.
struct TCanvas::TQtFonts {
  TQtFont Fonts[4];
  size_t Next = 0;  // the slot the next new font takes
  size_t Count = 0;
};

// Finds or makes the Qt font for the current Font. The reference stays on the same slot, but that
// slot may later be refilled with another font, so callers use it at once and do not store it.
TCanvas::TQtFont& TCanvas::QtFont() const {
  if (!FQtFonts) FQtFonts = std::make_shared<TQtFonts>();
  TQtFonts& fonts = *FQtFonts;
  for (size_t i = 0; i < fonts.Count; ++i)
    if (fonts.Fonts[i].Is(Font)) return fonts.Fonts[i];
  TQtFont& made = fonts.Fonts[fonts.Next];
  fonts.Next = (fonts.Next + 1) % std::size(fonts.Fonts);
  fonts.Count = std::min(fonts.Count + 1, std::size(fonts.Fonts));
  made.Name = Font.Name();
  made.Height = Font.Height();
  made.Style = Font.Style();
  made.Tahoma = TahomaRegistered();
  made.Font = ToQFont(Font);
  made.Metrics = QFontMetrics(made.Font);
  // The widths belong to the font that held this slot before and would be wrong for the new one.
  made.Widths.clear();
  return made;
}

void TCanvas::TextOut(int32_t x, int32_t y, std::u16string_view text) {
  TQtFont& qt = QtFont();
  const QColor color = ToQColor(Font.Color());
  const QColor back = ToQColor(Brush.Color);
  const bool opaque = Brush.Style == bsSolid;
  const int32_t width = opaque ? qt.Width(text) : 0;
  Paint([&](QPainter& p) {
    p.setFont(qt.Font);
    const QString s = ToQString(text);
    if (opaque) p.fillRect(QRect(x, y, width, qt.Metrics.height()), back);
    p.setPen(color);
    // Qt places text by its baseline, so the ascent is added to y: with y = 10 and an ascent of 12
    // the baseline is at 22.
    p.drawText(x, y + qt.Metrics.ascent(), s);
  });
}

void TCanvas::TextRect(const TRect& r, int32_t x, int32_t y, std::u16string_view text) {
  const QFont font = QtFont().Font;
  const QColor color = ToQColor(Font.Color());
  const QColor back = ToQColor(Brush.Color);
  const bool opaque = Brush.Style == bsSolid;
  Paint([&](QPainter& p) {
    // Inside whatever clip the paint has already (a control grid's panel).
    p.setClipRect(ToQRect(r), Qt::IntersectClip);
    // The brush fills all of r, not just the area behind the text as in TextOut.
    if (opaque) p.fillRect(ToQRect(r), back);
    p.setFont(font);
    p.setPen(color);
    p.drawText(x, y + QFontMetrics(font).ascent(), ToQString(text));
  });
}

int32_t TCanvas::TextWidth(std::u16string_view text) const {
  // Needs no target: measuring uses the cached metrics only, so it works on a canvas that cannot
  // draw yet.
  return QtFont().Width(text);
}

int32_t TCanvas::TextHeight(std::u16string_view) const {
  return QtFont().Metrics.height();
}

void TCanvas::Draw(int32_t x, int32_t y, const TGraphic& graphic) {
  if (graphic.Empty()) return;
  Paint([&](QPainter& p) { p.drawImage(x, y, graphic.Image()); });
}

void TCanvas::StretchDraw(const TRect& r, const TGraphic& graphic) {
  if (graphic.Empty()) return;
  Paint([&](QPainter& p) {
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(ToQRect(r), graphic.Image());
  });
}

// --- Pictures

TGraphic::TGraphic() : FImage(std::make_unique<QImage>()) {}
// Defined here, where QImage is a complete type, because the header only declares it and
// unique_ptr needs the full type to delete it. FImage is set from construction on; an empty
// picture is a null QImage, not a null pointer.
TGraphic::~TGraphic() = default;

int32_t TGraphic::Width() const {
  return FImage->width();
}
int32_t TGraphic::Height() const {
  return FImage->height();
}
bool TGraphic::Empty() const {
  return FImage->isNull();
}

void TGraphic::Assign(const TGraphic& source) {
  *FImage = source.Image().copy();
}

void TGraphic::LoadFromStream(TStream& stream) {
  const int64_t rest = stream.Size() - stream.Position();
  // At the end of the stream the array is empty, decoding fails and the picture is reported as
  // invalid.
  QByteArray bytes(static_cast<qsizetype>(std::max<int64_t>(rest, 0)), '\0');
  if (rest > 0) stream.ReadBuffer(bytes.data(), static_cast<int32_t>(rest));
  QImage loaded;
  // RaiseInvalid throws in each picture class here, so the old image is replaced only after a
  // successful decode. The replacement is assigned into the same QImage object, which keeps a
  // bitmap canvas's pointer to it valid.
  if (!loaded.loadFromData(bytes, Format())) RaiseInvalid();
  *FImage = std::move(loaded);
}

void TGraphic::SaveToStream(TStream& stream) const {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // Encodes into memory first, so a failed encoding writes nothing to the stream. Quality -1
  // leaves the choice to Qt; a JPEG passes its own setting.
  if (!FImage->save(&buffer, Format(), Quality())) throw EInvalidGraphic(u"Cannot save an empty picture");
  stream.WriteBuffer(bytes.constData(), static_cast<int32_t>(bytes.size()));
}

void TGraphic::LoadFromFile(const std::string& fileName) {
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

void TGraphic::SaveToFile(const std::string& fileName) const {
  TFileStream file(fileName, fmCreate);
  SaveToStream(file);
}

TBitmap::TBitmap() = default;
TBitmap::~TBitmap() = default;

void TBitmap::SetSize(int32_t width, int32_t height) {
  if (width == Width() && height == Height()) return;
  QImage sized(std::max(width, 0), std::max(height, 0), QImage::Format_ARGB32);
  // A new QImage has undefined pixels. Going from 10 by 10 to 20 by 5 keeps the top five rows and
  // leaves the ten added columns white.
  sized.fill(Qt::white);
  if (!FImage->isNull()) {
    QPainter p(&sized);
    p.drawImage(0, 0, *FImage);
  }
  *FImage = std::move(sized);
}

TCanvas& TBitmap::Canvas() {
  if (!FCanvas) FCanvas = std::make_unique<TCanvas>();
  // Set again at each call, which also drops any painter; Brush, Pen and Font persist, as the
  // canvas object is the same.
  FCanvas->SetTarget(FImage.get());
  return *FCanvas;
}

void TBitmap::Assign(const TGraphic& source) {
  *FImage = source.Image().convertToFormat(QImage::Format_ARGB32);
}

void TBitmap::RaiseInvalid() const {
  throw EInvalidGraphic(u"Bitmap image is not valid");
}

void TJPEGImage::RaiseInvalid() const {
  // The decoder's "not a JPEG file" error, by its number.
  throw EJPEG(u"JPEG error #53");
}

void TPngImage::RaiseInvalid() const {
  throw EInvalidGraphic(u"The \"Portable Network Graphics\" image is not valid");
}

// --- TPicture

namespace {

std::unique_ptr<TGraphic> GraphicForExtension(const std::string& fileName) {
  const size_t dot = fileName.find_last_of('.');
  const size_t slash = fileName.find_last_of('/');
  // A dot before the last slash belongs to a directory: "pics.old/photo" has no extension and
  // raises the error, while "pics.old/Photo.JPG" gives "jpg".
  std::string ext = dot == std::string::npos || (slash != std::string::npos && dot < slash) ? std::string()
                                                                                            : fileName.substr(dot + 1);
  // The unsigned char parameter matters: std::tolower is undefined for negative values other than
  // EOF, which plain char can yield for non-ASCII bytes.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  if (ext == "bmp") return std::make_unique<TBitmap>();
  if (ext == "jpg" || ext == "jpeg") return std::make_unique<TJPEGImage>();
  if (ext == "png") return std::make_unique<TPngImage>();
  throw EInvalidGraphic(u"Unknown picture file extension (." + AnsiToWide(ext) + u")");
}

std::unique_ptr<TGraphic> SameClass(const TGraphic& g) {
  if (dynamic_cast<const TJPEGImage*>(&g) != nullptr) return std::make_unique<TJPEGImage>();
  if (dynamic_cast<const TPngImage*>(&g) != nullptr) return std::make_unique<TPngImage>();
  return std::make_unique<TBitmap>();
}

}  // namespace

void TPicture::Assign(const TGraphic* source) {
  if (source == nullptr) {
    FGraphic.reset();
  } else {
    auto copy = SameClass(*source);
    // The copy is complete before FGraphic is replaced, so source may be this picture's own
    // graphic.
    copy->Assign(*source);
    FGraphic = std::move(copy);
  }
  Changed();
}

TBitmap& TPicture::Bitmap() {
  // A picture that is already a bitmap is returned without OnChange, and drawing on its canvas
  // later does not call OnChange either. The reference lasts until the graphic is replaced.
  if (auto* bitmap = dynamic_cast<TBitmap*>(FGraphic.get())) return *bitmap;
  auto bitmap = std::make_unique<TBitmap>();
  if (FGraphic) bitmap->Assign(*FGraphic);
  FGraphic = std::move(bitmap);
  Changed();
  return static_cast<TBitmap&>(*FGraphic);
}

void TPicture::LoadFromFile(const std::string& fileName) {
  auto graphic = GraphicForExtension(fileName);
  // An unknown extension or unreadable data throws before the swap, leaving the old picture in
  // place and OnChange uncalled.
  graphic->LoadFromFile(fileName);
  FGraphic = std::move(graphic);
  Changed();
}

void TPicture::SaveToFile(const std::string& fileName) const {
  // The class decides the format, not the name: a JPEG saved as "a.bmp" still holds JPEG data. An
  // empty picture creates no file.
  if (FGraphic) FGraphic->SaveToFile(fileName);
}

}  // namespace platform::vcl
