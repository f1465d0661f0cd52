// Colours, fonts, the canvas and the pictures of the desktop layer: TColor
// as the program writes it (BGR, 0x0000FF is red), fonts by pixel height,
// and bitmaps, JPEG and PNG pictures held as images in memory.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Types.h"

class QImage;
class QPainter;

namespace platform::vcl {

// 0x00BBGGRR, or a system colour (0x80000000 | the system's colour index).
using TColor = int32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;

inline constexpr TColor SystemColor(int index) {
  return static_cast<TColor>(0x80000000u | static_cast<uint32_t>(index));
}
inline constexpr TColor clScrollBar = SystemColor(0);
inline constexpr TColor clBackground = SystemColor(1);
inline constexpr TColor clActiveCaption = SystemColor(2);
inline constexpr TColor clInactiveCaption = SystemColor(3);
inline constexpr TColor clMenu = SystemColor(4);
inline constexpr TColor clWindow = SystemColor(5);
inline constexpr TColor clWindowFrame = SystemColor(6);
inline constexpr TColor clMenuText = SystemColor(7);
inline constexpr TColor clWindowText = SystemColor(8);
inline constexpr TColor clCaptionText = SystemColor(9);
inline constexpr TColor clHighlight = SystemColor(13);
inline constexpr TColor clHighlightText = SystemColor(14);
inline constexpr TColor clBtnFace = SystemColor(15);
inline constexpr TColor clBtnShadow = SystemColor(16);
inline constexpr TColor clGrayText = SystemColor(17);
inline constexpr TColor clBtnText = SystemColor(18);
inline constexpr TColor clBtnHighlight = SystemColor(20);
inline constexpr TColor clInfoText = SystemColor(23);
inline constexpr TColor clInfoBk = SystemColor(24);
inline constexpr TColor clHotLight = SystemColor(26);

// The plain BGR value of a colour; system colours from the style's palette.
TColor ColorToRGB(TColor color);
inline constexpr TColor RGB(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<TColor>(r | (g << 8) | (b << 16));
}

enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = uint8_t;

// Size in points at 96 pixels per inch; Height in pixels, negative for the
// character height without leading, as the program writes it (Size 8 is
// Height -11).
class TFont {
 public:
  const std::u16string& Name() const { return FName; }
  void SetName(std::u16string name);
  int32_t Height() const { return FHeight; }
  void SetHeight(int32_t height);
  int32_t Size() const;
  void SetSize(int32_t points);
  TColor Color() const { return FColor; }
  void SetColor(TColor color);
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles style);
  void Assign(const TFont& other);
  friend bool operator==(const TFont& a, const TFont& b) {
    return a.FName == b.FName && a.FHeight == b.FHeight && a.FColor == b.FColor && a.FStyle == b.FStyle;
  }

  // Told after every change (the owning control updates its widget).
  std::function<void()> OnChange;

 private:
  void Changed() {
    if (OnChange) OnChange();
  }
  std::u16string FName = u"Tahoma";
  int32_t FHeight = -11;
  TColor FColor = clWindowText;
  TFontStyles FStyle = 0;
};

enum TBrushStyle : uint8_t { bsSolid, bsClear };
enum TPenStyle : uint8_t { psSolid, psClear };

struct TBrush {
  TColor Color = clWhite;
  TBrushStyle Style = bsSolid;
};
struct TPen {
  TColor Color = clBlack;
  int32_t Width = 1;
  TPenStyle Style = psSolid;
};

class TGraphic;

// Draws onto a bitmap, or onto a control while it paints. Every call draws
// at once; a bitmap's canvas opens its painter per call.
class TCanvas {
 public:
  TCanvas() = default;
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  TBrush Brush;
  TPen Pen;
  TFont Font;

  // Fills with the brush colour.
  void FillRect(const TRect& r);
  // A one-pixel frame in the brush colour.
  void FrameRect(const TRect& r);
  // The pen's frame filled with the brush (unless the brush is clear).
  void Rectangle(const TRect& r);
  void Ellipse(const TRect& r);
  void MoveTo(int32_t x, int32_t y);
  void LineTo(int32_t x, int32_t y);
  // Text with its top-left corner at (x, y), over the brush unless clear.
  void TextOut(int32_t x, int32_t y, std::u16string_view text);
  // Text clipped to r, its top-left at (x, y).
  void TextRect(const TRect& r, int32_t x, int32_t y, std::u16string_view text);
  int32_t TextWidth(std::u16string_view text) const;
  int32_t TextHeight(std::u16string_view text) const;
  void Draw(int32_t x, int32_t y, const TGraphic& graphic);
  void StretchDraw(const TRect& r, const TGraphic& graphic);

  // Where the calls draw: an image (the bitmap's own) or a painter that is
  // already active (a control's paint event). Neither is owned.
  void SetTarget(QImage* image) { FImage = image, LPainter = nullptr; }
  void SetPainter(QPainter* painter) { LPainter = painter, FImage = nullptr; }
  // Draws with Qt's painter on the target (the layer's painted controls
  // use it for the style's faces); nothing without a target.
  void Paint(const std::function<void(QPainter&)>& draw);

 private:
  struct TQtFonts;
  // The Qt font of the canvas's font as it is now, with its metrics and the
  // widths of texts measured in it.
  struct TQtFont;
  TQtFont& QtFont() const;

  QImage* FImage = nullptr;  // not owned
  QPainter* LPainter = nullptr;
  TPoint FPen{};
  // The last fonts the canvas drew or measured with: a cell painter that
  // goes back and forth between two of them makes each Qt font once.
  mutable std::shared_ptr<TQtFonts> FQtFonts;
};

// "Bitmap image is not valid", "Invalid image" and the like.
DOVRA_DECLARE_EXCEPTION(EInvalidGraphic, Exception)
// The JPEG decoder's error, "JPEG error #%d".
DOVRA_DECLARE_EXCEPTION(EJPEG, EInvalidGraphic)

// A picture in memory in one file format. Loading replaces the image;
// saving writes the format of the class.
class TGraphic {
 public:
  TGraphic();
  virtual ~TGraphic();
  TGraphic(const TGraphic&) = delete;
  TGraphic& operator=(const TGraphic&) = delete;

  int32_t Width() const;
  int32_t Height() const;
  bool Empty() const;
  // Takes the other picture's pixels.
  virtual void Assign(const TGraphic& source);
  // Reads from the stream's position to its end.
  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream) const;
  void LoadFromFile(const std::string& fileName);
  void SaveToFile(const std::string& fileName) const;
  virtual const char* ClassName() const = 0;

  // The pixels, for drawing.
  const QImage& Image() const { return *FImage; }
  QImage& Image() { return *FImage; }

 protected:
  virtual const char* Format() const = 0;
  virtual void RaiseInvalid() const = 0;
  virtual int Quality() const { return -1; }
  std::unique_ptr<QImage> FImage;
};

class TBitmap : public TGraphic {
 public:
  TBitmap();
  ~TBitmap() override;
  void SetSize(int32_t width, int32_t height);
  void SetWidth(int32_t width) { SetSize(width, Height()); }
  void SetHeight(int32_t height) { SetSize(Width(), height); }
  TCanvas& Canvas();
  void Assign(const TGraphic& source) override;
  const char* ClassName() const override { return "TBitmap"; }

 protected:
  const char* Format() const override { return "BMP"; }
  void RaiseInvalid() const override;

 private:
  std::unique_ptr<TCanvas> FCanvas;
};

// The encoder's default quality, used unless the program sets another.
inline constexpr int kJpegDefaultQuality = 90;

class TJPEGImage : public TGraphic {
 public:
  int CompressionQuality() const { return FQuality; }
  void SetCompressionQuality(int quality) { FQuality = quality; }
  const char* ClassName() const override { return "TJPEGImage"; }

 protected:
  const char* Format() const override { return "JPEG"; }
  void RaiseInvalid() const override;
  int Quality() const override { return FQuality; }

 private:
  int FQuality = kJpegDefaultQuality;
};

class TPngImage : public TGraphic {
 public:
  const char* ClassName() const override { return "TPngImage"; }

 protected:
  const char* Format() const override { return "PNG"; }
  void RaiseInvalid() const override;
};

// Holds one graphic of any class; files are read by their extension
// (.bmp, .jpg/.jpeg, .png).
class TPicture {
 public:
  TGraphic* Graphic() const { return FGraphic.get(); }
  // Takes a copy of the pixels in the source's class; nullptr empties it.
  void Assign(const TGraphic* source);
  // The picture as a bitmap, converting (and replacing) another class.
  TBitmap& Bitmap();
  int32_t Width() const { return FGraphic ? FGraphic->Width() : 0; }
  int32_t Height() const { return FGraphic ? FGraphic->Height() : 0; }
  void LoadFromFile(const std::string& fileName);
  void SaveToFile(const std::string& fileName) const;

  std::function<void()> OnChange;

 private:
  void Changed() {
    if (OnChange) OnChange();
  }
  std::unique_ptr<TGraphic> FGraphic;
};

// Families the desktop can draw, sorted (Screen.Fonts).
std::vector<std::u16string> FontFamilies();

}  // namespace platform::vcl
