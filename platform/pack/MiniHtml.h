// The captions of tiles and panels in the pack's mini-HTML: FONT (size in
// points, face, color), B, I, U, P (align left, center or right), BR and
// the entities &amp; &lt; &gt; &quot; &apos; &nbsp;. Our own parser reads it
// into lines of runs, and the document is built from those through
// QTextCursor, never through Qt's HTML reader: a caption comes from the
// texts table and from record data, and nothing in it may load an image,
// follow a link or reach a file.
//
// Lines: P and /P end the line so far (an empty one is dropped), BR ends it
// always (an empty one stays). Text inside P takes its alignment (left by
// default); text outside any P is centred. Unknown tags are dropped, a "<"
// that opens no tag is text, and tags still open at the end close there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QTextDocument>

#include "platform/vcl/Graphics.h"

namespace platform::pack {

enum class TMarkupAlign : uint8_t { Left, Center, Right };

// A stretch of text in one look. Unset members take the base font's.
struct TMarkupRun {
  std::u16string Text;
  std::u16string Face;                 // empty: the base font's
  int32_t Size = 0;                    // points; 0: the base font's
  std::optional<vcl::TColor> Color{};  // unset: the caller's text colour
  vcl::TFontStyles Style = 0;          // added to the base font's style
};

struct TMarkupLine {
  TMarkupAlign Align = TMarkupAlign::Center;
  std::vector<TMarkupRun> Runs;
};

struct TMarkup {
  std::vector<TMarkupLine> Lines;
};

// Never fails: every input gives some lines (perhaps none).
TMarkup ParseMarkup(std::u16string_view text);
// The text of the lines, joined by line feeds (accessible names, tests).
std::u16string PlainText(const TMarkup& markup);

// A document that loads nothing: any resource it is asked for is empty.
class TMarkupDocument final : public QTextDocument {
 public:
  TMarkupDocument() = default;

 protected:
  QVariant loadResource(int type, const QUrl& name) override;
};

// Fills doc with the lines (replacing what it held): base gives the face,
// size and style runs do not set, color the text colour they do not set.
// The document has no margin; its text width is left to the caller.
void BuildDocument(const TMarkup& markup, const vcl::TFont& base, vcl::TColor color, QTextDocument& doc);

}  // namespace platform::pack
