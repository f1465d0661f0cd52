/*
 * Turns a caption with a few HTML-like tags into lines of styled runs, and those into a
 * QTextDocument. A Parser walks the text once: characters go through Append into the line being
 * built, look tags add and remove frames on a stack whose sum is the current look, and paragraph
 * and break tags call EndLine, which hands the line to the result. The result owns its strings, so
 * the caption may go once ParseMarkup returns. BuildDocument then replays the lines through a
 * cursor and fills what a run leaves unset from the base font and colour.
 */
#include "platform/pack/MiniHtml.h"

#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <algorithm>
#include <array>

#include "platform/vcl/QtBridge.h"

namespace platform::pack {
namespace {

using vcl::TColor;
using vcl::TFontStyles;

// Random or hostile captions stay cheap: deeper nesting is read as text
// without a look of its own, and values are cut.
constexpr size_t kMaxOpenTags = 64;
// Counted in UTF-16 units. A font face of 100 units is not refused but kept as its first 64.
constexpr size_t kMaxValue = 64;
constexpr int32_t kMinPoints = 1;
constexpr int32_t kMaxPoints = 72;

// Folds ASCII letters only, whatever the locale; the tag, attribute, entity and colour names
// compared here are all ASCII.
char16_t Lower(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool IsLetter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool IsSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

bool SameWord(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// Reads the leading number and ignores what follows it: "12px" gives 12 and "+3" gives 3. "-3" and
// "big" have no digit where one is expected and give nullopt.
std::optional<int32_t> Digits(std::u16string_view s) {
  size_t i = 0;
  while (i < s.size() && IsSpace(s[i])) ++i;
  if (i < s.size() && s[i] == u'+') ++i;
  int32_t value = 0;
  bool any = false;
  for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) {
    any = true;
    // The cap is applied at each digit, so the product never passes 1,000,009 and cannot overflow,
    // however long the number is: "999999999" ends at 100000.
    value = std::min<int32_t>(value * 10 + (s[i] - u'0'), 100000);
  }
  if (!any) return std::nullopt;
  return value;
}

int Hex(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  c = Lower(c);
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

// "#RRGGBB", or a colour's name with or without "cl" ("clRed", "white").
std::optional<TColor> ParseColor(std::u16string_view s) {
  // "#FF8000" gives red 255, green 128 and blue 0. A short form such as "#F00" does not have seven
  // characters, falls through to the names and matches none.
  if (s.size() == 7 && s[0] == u'#') {
    int rgb[6];
    for (size_t i = 0; i < 6; ++i) {
      rgb[i] = Hex(s[i + 1]);
      if (rgb[i] < 0) return std::nullopt;
    }
    return vcl::RGB(static_cast<uint8_t>(rgb[0] * 16 + rgb[1]), static_cast<uint8_t>(rgb[2] * 16 + rgb[3]),
                    static_cast<uint8_t>(rgb[4] * 16 + rgb[5]));
  }
  // Needs more than the two letters, so a bare "cl" is not cut down to an empty name.
  if (s.size() > 2 && SameWord(s.substr(0, 2), u"cl")) s.remove_prefix(2);
  struct Named {
    std::u16string_view name;
    TColor color;
  };
  static constexpr std::array<Named, 17> kNames{{{u"black", vcl::clBlack},
                                                 {u"maroon", vcl::clMaroon},
                                                 {u"green", vcl::clGreen},
                                                 {u"olive", vcl::clOlive},
                                                 {u"navy", vcl::clNavy},
                                                 {u"purple", vcl::clPurple},
                                                 {u"teal", vcl::clTeal},
                                                 {u"gray", vcl::clGray},
                                                 {u"grey", vcl::clGray},
                                                 {u"silver", vcl::clSilver},
                                                 {u"red", vcl::clRed},
                                                 {u"lime", vcl::clLime},
                                                 {u"yellow", vcl::clYellow},
                                                 {u"blue", vcl::clBlue},
                                                 {u"fuchsia", vcl::clFuchsia},
                                                 {u"aqua", vcl::clAqua},
                                                 {u"white", vcl::clWhite}}};
  for (const Named& n : kNames) {
    if (SameWord(s, n.name)) return n.color;
  }
  // An unknown name is no error: the frame's colour stays unset and the text keeps the colour of
  // the tags around it.
  return std::nullopt;
}

// Both members are views into the caption, so an Attribute must not outlive the text it was read
// from; Open copies the face for that reason.
struct Attribute {
  std::u16string_view name;
  std::u16string_view value;
};

// The attributes of a tag's inside after its name: name=value, name="value"
// or name='value'; a name without a value has an empty one.
std::vector<Attribute> Attributes(std::u16string_view s) {
  std::vector<Attribute> out;
  size_t i = 0;
  // At most 16 named attributes are taken from one tag; the rest of the tag is ignored.
  while (i < s.size() && out.size() < 16) {
    while (i < s.size() && (IsSpace(s[i]) || s[i] == u'/')) ++i;
    const size_t nameStart = i;
    while (i < s.size() && !IsSpace(s[i]) && s[i] != u'=' && s[i] != u'/') ++i;
    Attribute a{s.substr(nameStart, i - nameStart), {}};
    while (i < s.size() && IsSpace(s[i])) ++i;
    if (i < s.size() && s[i] == u'=') {
      ++i;
      while (i < s.size() && IsSpace(s[i])) ++i;
      if (i < s.size() && (s[i] == u'"' || s[i] == u'\'')) {
        const char16_t quote = s[i++];
        // A value whose quote is not closed runs to the end of the tag.
        const size_t start = i;
        while (i < s.size() && s[i] != quote) ++i;
        a.value = s.substr(start, i - start);
        if (i < s.size()) ++i;
      } else {
        // An unquoted value ends only at white space, so a "/" inside it belongs to the value.
        const size_t start = i;
        while (i < s.size() && !IsSpace(s[i])) ++i;
        a.value = s.substr(start, i - start);
      }
    }
    if (a.value.size() > kMaxValue) a.value = a.value.substr(0, kMaxValue);
    if (!a.name.empty()) out.push_back(a);
    if (a.name.empty() && i == nameStart) ++i;  // a stray "=" moves on
  }
  return out;
}

// What one open tag adds to the look.
struct Frame {
  std::u16string_view tag;  // lower-cased name: "font", "b", "i", "u"
  std::u16string Face;
  int32_t Size = 0;
  std::optional<TColor> Color{};
  TFontStyles Style = 0;
};

// Good for one Run only: the result is moved out at the end, while open frames and paragraph state
// are not reset.
class Parser {
 public:
  TMarkup Run(std::u16string_view text) {
    size_t i = 0;
    while (i < text.size()) {
      const char16_t c = text[i];
      if (c == u'<') {
        const size_t end = TagEnd(text, i);
        // When the "<" opens no tag, only that one character becomes text and the scan goes on
        // right behind it. TagEnd stops at the next "<", so no stretch is searched twice and the
        // work stays linear.
        if (end != std::u16string_view::npos) {
          Tag(text.substr(i + 1, end - i - 1));
          i = end + 1;
          continue;
        }
      } else if (c == u'&') {
        if (const size_t used = Entity(text.substr(i)); used > 0) {
          // Jumping over the whole entity keeps its character from being read as markup: "&lt;b>"
          // shows as "<b>" and opens nothing.
          i += used;
          continue;
        }
      }
      // Each tab or line break becomes one blank, and blanks are not merged: two line feeds in the
      // caption give two blanks, not a new line.
      Append(IsSpace(c) ? u' ' : c);
      ++i;
    }
    EndLine(false);
    return std::move(FOut);
  }

 private:
  // The ">" of a tag that opens at from, or npos when the "<" is text: a
  // tag starts with a letter (or "/" and a letter) and ends before any
  // further "<".
  static size_t TagEnd(std::u16string_view text, size_t from) {
    size_t i = from + 1;
    if (i < text.size() && text[i] == u'/') ++i;
    // So "a < b", "1<2" and "<!--" all stay text.
    if (i >= text.size() || !IsLetter(text[i])) return std::u16string_view::npos;
    for (; i < text.size(); ++i) {
      if (text[i] == u'>') return i;
      if (text[i] == u'<') break;
    }
    return std::u16string_view::npos;
  }

  // The characters an entity at the start of s takes, 0 when it is none.
  size_t Entity(std::u16string_view s) {
    struct Named {
      std::u16string_view name;
      char16_t c;
    };
    static constexpr std::array<Named, 6> kEntities{
        {{u"amp", u'&'}, {u"lt", u'<'}, {u"gt", u'>'}, {u"quot", u'"'}, {u"apos", u'\''}, {u"nbsp", u'\u00A0'}}};
    // The longest names have four letters, so "&" and ";" included they take six characters and
    // fit the window. It also keeps a text full of "&" from being searched to its end each time.
    const size_t semi = s.substr(0, 7).find(u';');
    if (semi == std::u16string_view::npos) return 0;
    // The view starts with "&", so semi is at least 1 and the length cannot wrap. "&;" gives an
    // empty name, which matches nothing, and the "&" is then shown as it stands.
    const std::u16string_view name = s.substr(1, semi - 1);
    for (const Named& e : kEntities) {
      if (SameWord(name, e.name)) {
        Append(e.c);
        return semi + 1;
      }
    }
    return 0;
  }

  void Tag(std::u16string_view inside) {
    const bool closing = !inside.empty() && inside[0] == u'/';
    if (closing) inside.remove_prefix(1);
    // The name also ends at "/", so "br/" is read as "br".
    size_t n = 0;
    while (n < inside.size() && !IsSpace(inside[n]) && inside[n] != u'/') ++n;
    const std::u16string_view name = inside.substr(0, n);
    const std::u16string_view rest = inside.substr(n);
    // Frames get the literal from this list rather than the caption's spelling. That lets Close
    // compare tags exactly, "B" with "b" included, and the views stay valid because literals live
    // as long as the program.
    for (std::u16string_view known : {u"font", u"b", u"i", u"u"}) {
      if (!SameWord(name, known)) continue;
      if (closing) {
        Close(known);
      } else {
        Open(known, rest);
      }
      return;
    }
    if (SameWord(name, u"p")) {
      // The line so far must end before FAlign changes, or it would take the new paragraph's
      // alignment. EndLine prepares the next line with the old state, which is why FLine.Align is
      // set again below.
      EndLine(false);
      FInParagraph = !closing;
      FAlign = closing ? TMarkupAlign::Center : ParagraphAlign(rest);
      FLine.Align = FAlign;
    } else if (SameWord(name, u"br")) {
      // The slash is not looked at, so "</br>" breaks the line as well.
      EndLine(true);
    }
    // Anything else (IMG, A, SCRIPT ...) is dropped, with what it names.
  }

  // The first align attribute decides. A value not known here, such as "justify", gives Left, as
  // does a missing attribute.
  static TMarkupAlign ParagraphAlign(std::u16string_view rest) {
    for (const Attribute& a : Attributes(rest)) {
      if (!SameWord(a.name, u"align")) continue;
      if (SameWord(a.value, u"center") || SameWord(a.value, u"centre")) return TMarkupAlign::Center;
      if (SameWord(a.value, u"right")) return TMarkupAlign::Right;
      return TMarkupAlign::Left;
    }
    return TMarkupAlign::Left;
  }

  void Open(std::u16string_view tag, std::u16string_view rest) {
    // The limit also bounds LookChanged, which goes through all open frames at each tag.
    if (FFrames.size() >= kMaxOpenTags) return;
    Frame f;
    f.tag = tag;
    if (tag == u"b") f.Style = vcl::fsBold;
    if (tag == u"i") f.Style = vcl::fsItalic;
    if (tag == u"u") f.Style = vcl::fsUnderline;
    if (tag == u"font") {
      for (const Attribute& a : Attributes(rest)) {
        if (SameWord(a.name, u"size")) {
          // "200" becomes 72 and "0" becomes 1. A value without digits leaves Size at 0, which
          // means the size of the tags around it.
          if (const auto points = Digits(a.value)) f.Size = std::clamp(*points, kMinPoints, kMaxPoints);
        } else if (SameWord(a.name, u"face")) {
          f.Face = std::u16string(a.value);
        } else if (SameWord(a.name, u"color")) {
          f.Color = ParseColor(a.value);
        }
      }
    }
    FFrames.push_back(std::move(f));
    LookChanged();
  }

  // The innermost open tag of that name closes; others stay open, so that
  // badly nested tags keep what is still theirs.
  void Close(std::u16string_view tag) {
    // Searches from the top of the stack and may take a frame from its middle: in
    // "<b><i>x</b>y</i>" the x is bold and italic and the y only italic. A closing tag that
    // matches no open one does nothing.
    for (size_t i = FFrames.size(); i-- > 0;) {
      if (FFrames[i].tag == tag) {
        FFrames.erase(FFrames.begin() + static_cast<std::ptrdiff_t>(i));
        LookChanged();
        return;
      }
    }
  }

  void LookChanged() {
    // The look is summed anew from the outermost frame to the innermost, since Close can remove
    // any frame and its effect cannot simply be undone. Inner faces, sizes and colours replace
    // outer ones, while styles add up.
    Frame look{};
    for (const Frame& f : FFrames) {
      if (!f.Face.empty()) look.Face = f.Face;
      if (f.Size != 0) look.Size = f.Size;
      if (f.Color) look.Color = f.Color;
      look.Style |= f.Style;
    }
    FLook = std::move(look);
    FLookChanged = true;
  }

  void Append(char16_t c) {
    // The looks are compared only after a tag or a line end, not for each character. Tags that
    // change nothing in the end do not split the text: "a<b></b>b" stays one run "ab".
    if (FLine.Runs.empty() || FLookChanged) {
      const TMarkupRun* last = FLine.Runs.empty() ? nullptr : &FLine.Runs.back();
      const bool same = last != nullptr && last->Face == FLook.Face && last->Size == FLook.Size &&
                        last->Color == FLook.Color && last->Style == FLook.Style;
      if (!same) FLine.Runs.push_back({{}, FLook.Face, FLook.Size, FLook.Color, FLook.Style});
      FLookChanged = false;
    }
    FLine.Runs.back().Text.push_back(c);
  }

  // Ends the line so far: kept when it has text or when the break is hard.
  void EndLine(bool hard) {
    // A blank counts as text, so a line that holds only a blank is kept. After "a<br>" the final
    // call finds nothing and adds no second line, while "a<br><br>b" gives three lines.
    const bool hasText =
        std::any_of(FLine.Runs.begin(), FLine.Runs.end(), [](const TMarkupRun& r) { return !r.Text.empty(); });
    if (hasText || hard) FOut.Lines.push_back(std::move(FLine));
    FLine = TMarkupLine{};
    // Inside a paragraph the line after a BR keeps the paragraph's alignment. The open frames are
    // left alone too, so in "<b>a<br>b" both lines are bold.
    FLine.Align = FInParagraph ? FAlign : TMarkupAlign::Center;
    FLookChanged = true;
  }

  TMarkup FOut;
  TMarkupLine FLine;
  std::vector<Frame> FFrames;
  Frame FLook{};
  bool FLookChanged = true;
  bool FInParagraph = false;
  TMarkupAlign FAlign = TMarkupAlign::Center;
};

Qt::Alignment QtAlign(TMarkupAlign align) {
  switch (align) {
    case TMarkupAlign::Left:
      // AlignAbsolute keeps left at the left edge in right-to-left text too, where Qt would
      // otherwise mirror it.
      return Qt::AlignLeft | Qt::AlignAbsolute;
    case TMarkupAlign::Right:
      return Qt::AlignRight | Qt::AlignAbsolute;
    case TMarkupAlign::Center:
      break;
  }
  return Qt::AlignHCenter;
}

}  // namespace

TMarkup ParseMarkup(std::u16string_view text) {
  return Parser().Run(text);
}

std::u16string PlainText(const TMarkup& markup) {
  std::u16string out;
  for (size_t i = 0; i < markup.Lines.size(); ++i) {
    // Feeds go between lines only, so an empty line shows as two in a row: "a<br><br>b" gives "a",
    // two feeds and "b".
    if (i > 0) out.push_back(u'\n');
    for (const TMarkupRun& r : markup.Lines[i].Runs) out += r.Text;
  }
  return out;
}

// Replaces Qt's own lookup and does not fall back to it; an invalid QVariant tells Qt that there
// is no such resource.
QVariant TMarkupDocument::loadResource(int, const QUrl&) {
  return {};
}

// The colour is written into the character formats, so a document must be built again when the
// caller's text colour or font changes.
void BuildDocument(const TMarkup& markup, const vcl::TFont& base, vcl::TColor color, QTextDocument& doc) {
  doc.clear();
  doc.setUndoRedoEnabled(false);
  doc.setDocumentMargin(0);
  doc.setDefaultFont(vcl::ToQFont(base));
  // The format of the blocks themselves: it gives a line without runs the height of the base font.
  QTextCharFormat plain;
  plain.setFont(vcl::ToQFont(base));
  plain.setForeground(vcl::ToQColor(color));
  QTextCursor cursor(&doc);
  for (size_t i = 0; i < markup.Lines.size(); ++i) {
    const TMarkupLine& line = markup.Lines[i];
    QTextBlockFormat block;
    block.setAlignment(QtAlign(line.Align));
    // A cleared document already holds one empty block. The first line takes that one over;
    // inserting a block for it would leave an empty line on top.
    if (i == 0) {
      cursor.setBlockFormat(block);
      cursor.setBlockCharFormat(plain);
    } else {
      cursor.insertBlock(block, plain);
    }
    for (const TMarkupRun& run : line.Runs) {
      if (run.Text.empty()) continue;
      // Each run starts from a fresh copy of the base font, so nothing carries over from the run
      // before. Styles are only added: a bold base font stays bold in every run.
      vcl::TFont font;
      font.Assign(base);
      if (!run.Face.empty()) font.SetName(run.Face);
      if (run.Size != 0) font.SetSize(run.Size);
      font.SetStyle(static_cast<TFontStyles>(base.Style() | run.Style));
      QTextCharFormat f;
      f.setFont(vcl::ToQFont(font));
      f.setForeground(vcl::ToQColor(run.Color.value_or(color)));
      cursor.insertText(vcl::ToQString(run.Text), f);
    }
  }
}

}  // namespace platform::pack
