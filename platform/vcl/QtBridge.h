// Where the desktop layer's model meets Qt: the one conversion of TColor to
// QColor, fonts, texts and rectangles. Only the layer's sources include it.
#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

class QPainter;

#include "platform/rtl/Types.h"
#include "platform/vcl/Graphics.h"

namespace platform::vcl {

QColor ToQColor(TColor color);
QFont ToQFont(const TFont& font);
// Fills a frame of `width` design pixels inside r, in whole device pixels:
// at a fractional scale every side is equally wide (a 1-px frame stays one
// device pixel at 1.25 and 1.5).
void FillFrame(QPainter& p, const QRect& r, int width, const QColor& color);

inline QString ToQString(std::u16string_view s) {
  return QString(reinterpret_cast<const QChar*>(s.data()), static_cast<qsizetype>(s.size()));
}
inline std::u16string FromQString(const QString& s) {
  return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size()));
}
inline QRect ToQRect(const TRect& r) {
  return QRect(r.Left, r.Top, r.Width(), r.Height());
}

// A tooltip that shows its text as it stands: Qt takes a text that looks
// like HTML as rich text (a hint "<b>Anna</b>" would show bold and an
// <img> would load its file), so the text goes in escaped; empty stays empty.
QString PlainTooltip(const QString& text);

// Registers the fonts the forms are designed in (once; needs the GUI
// application object).
void RegisterDesignFonts();

}  // namespace platform::vcl
