#include "app/shell/TextFitting.h"

#include <QString>
#include <QTextBoundaryFinder>

#include "platform/rtl/Convert.h"

namespace dovra {

std::u16string DropToFit(const platform::vcl::TCanvas& canvas, std::u16string text, int32_t room) {
  if (text.empty() || canvas.TextWidth(text) <= room) return text;
  const QString whole(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, whole);
  graphemes.toEnd();
  while (!text.empty() && canvas.TextWidth(text) > room) {
    const qsizetype start = graphemes.toPreviousBoundary();
    text.resize(start < 0 ? 0 : static_cast<size_t>(start));
  }
  return text;
}

std::u16string Align_Text(const std::u16string& vps_text, const platform::vcl::TFont& vpf_font,
                          platform::vcl::TFontStyles vpy_style, int32_t vpi_len, int32_t vpi_diff) {
  if (platform::Trim(vps_text).empty()) return vps_text;
  platform::vcl::TCanvas canvas;
  canvas.Font.Assign(vpf_font);
  canvas.Font.SetStyle(vpy_style);
  std::u16string fitted = DropToFit(canvas, vps_text, vpi_len - vpi_diff);
  if (fitted.size() < vps_text.size()) fitted += u" ...";
  return fitted;
}

}  // namespace dovra
