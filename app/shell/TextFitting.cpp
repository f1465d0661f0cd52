#include "app/shell/TextFitting.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QString>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/rtl/Convert.h"
#include "platform/vcl/QtBridge.h"

namespace dovra {

namespace {

// The metrics of the font last measured, kept for the next call in the same
// font (a grid's rows, a status line); let go before the application goes.
// With them what was measured in that font: each single unit's advance, and
// the fitted length of each text and room, as a grid asks for the same
// texts row after row and paint after paint. Exact, as every answer is the
// one the font gave; bounded, emptied when full.
struct FontMetrics {
  std::optional<QFont> Font;
  std::optional<QFontMetrics> Metrics;
  std::optional<QFontMetricsF> Advances;
  std::unordered_map<char16_t, qreal> UnitAdvances;
  std::unordered_map<std::u16string, size_t> Fitted;  // text, then the room in two units
};
FontMetrics gMetrics;
constexpr size_t kFittedKept = 4096;

void ForgetMetrics() {
  gMetrics = {};
}

FontMetrics& Metrics(const QFont& font) {
  static const bool registered = (qAddPostRoutine(ForgetMetrics), true);
  (void)registered;
  if (!gMetrics.Font || !(*gMetrics.Font == font)) {
    gMetrics.Font = font;
    gMetrics.Metrics.emplace(font);
    gMetrics.Advances.emplace(font);
    gMetrics.UnitAdvances.clear();
    gMetrics.Fitted.clear();
  }
  return gMetrics;
}

qreal UnitAdvance(FontMetrics& cache, QChar unit) {
  const auto [at, added] = cache.UnitAdvances.try_emplace(unit.unicode(), 0);
  if (added) at->second = cache.Advances->horizontalAdvance(unit);
  return at->second;
}

// The longest start of whole characters at most room wide.
size_t FittedLength(FontMetrics& cache, const QString& whole, int32_t room) {
  const QFontMetrics& metrics = *cache.Metrics;
  const QFontMetricsF& advances = *cache.Advances;
  const auto fits = [&](qsizetype length) { return metrics.horizontalAdvance(whole.left(length)) <= room; };
  if (fits(whole.size())) return static_cast<size_t>(whole.size());
  // The ends of whole characters; a longer start is never narrower.
  std::vector<qsizetype> ends;
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, whole);
  for (qsizetype at = graphemes.toNextBoundary(); at > 0 && at < whole.size(); at = graphemes.toNextBoundary())
    ends.push_back(at);
  // The characters' own advances summed tell where each start ends, but
  // for the kerning and joins between them; the guess is then checked by
  // measuring starts alone, one character at a time, so that the result is
  // the longest start that fits, as dropping one at a time would find.
  std::vector<int32_t> x;  // the guessed width of the start up to ends[i]
  x.reserve(ends.size());
  qreal sum = 0;
  qsizetype from = 0;
  for (const qsizetype to : ends) {
    sum += to - from == 1 ? UnitAdvance(cache, whole.at(from)) : advances.horizontalAdvance(whole.mid(from, to - from));
    x.push_back(qRound(sum));
    from = to;
  }
  size_t low = static_cast<size_t>(std::upper_bound(x.begin(), x.end(), room) - x.begin());  // by the guess
  while (low > 0 && !fits(ends[low - 1])) --low;
  while (low < ends.size() && fits(ends[low])) ++low;
  return low == 0 ? 0 : static_cast<size_t>(ends[low - 1]);
}

}  // namespace

std::u16string DropToFit(const platform::vcl::TCanvas& canvas, std::u16string text, int32_t room) {
  if (text.empty()) return text;
  // One font's metrics for every measure, as TCanvas::TextWidth measures.
  FontMetrics& cache = Metrics(platform::vcl::ToQFont(canvas.Font));
  std::u16string key = text;
  key.push_back(static_cast<char16_t>(static_cast<uint32_t>(room) >> 16));
  key.push_back(static_cast<char16_t>(static_cast<uint32_t>(room) & 0xFFFF));
  if (const auto known = cache.Fitted.find(key); known != cache.Fitted.end()) {
    text.resize(known->second);
    return text;
  }
  const QString whole(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
  const size_t length = FittedLength(cache, whole, room);
  if (cache.Fitted.size() >= kFittedKept) cache.Fitted.clear();
  cache.Fitted.emplace(std::move(key), length);
  text.resize(length);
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
