// The captions' mini-HTML: lines and looks as the tiles show them, text that
// is not markup kept as text, and nothing that loads a resource.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextFragment>
#include <random>

#include "platform/pack/MiniHtml.h"
#include "platform/rtl/Encoding.h"
#include "platform/vcl/QtBridge.h"

namespace platform::pack {
namespace {

using vcl::TFont;

// Writes each line as its alignment letter, a colon, the joined text of its runs and a bar, so
// "C:4|C:stars|" stands for two centred lines. An alignment that is neither Left nor Right comes
// out as C, and markup without lines gives an empty string. Where one run ends and the next starts
// does not show here; LooksNestAndCloseByName checks that.
std::string Lines(const TMarkup& m) {
  std::string out;
  for (const TMarkupLine& line : m.Lines) {
    out += line.Align == TMarkupAlign::Left ? "L:" : line.Align == TMarkupAlign::Right ? "R:" : "C:";
    for (const TMarkupRun& r : line.Runs) out += Utf16ToUtf8(r.Text);
    out += "|";
  }
  return out;
}

TEST(Markup, LinesAndAlignment) {
  struct Case {
    const char16_t* markup;
    const char* lines;
  };
  // Text outside a P is expected centred, while a P without an align is left. A P with nothing in
  // it ends the line before it but adds none of its own, whereas a BR right after another does
  // leave an empty line. CR, LF and tab become one space each, so "\r\n" gives two.
  const Case cases[] = {
      // The counts' tiles: a large number over a small word, both centred.
      {u"<FONT size=\"10\" face=\"Tahoma\"><B>4<P align=\"center\"></P></B></FONT>"
       u"<FONT size=\"8\" face=\"Tahoma\">stars<P align=\"center\"></P></FONT>",
       "C:4|C:stars|"},
      {u"<P align=\"right\">Mon 12  </P>", "R:Mon 12  |"},
      {u"<P align=\"left\">a</P>b", "L:a|C:b|"},
      {u"<p>plain</p>", "L:plain|"},
      {u"text outside", "C:text outside|"},
      {u"one<BR>two<br/><BR>four", "C:one|C:two|C:|C:four|"},
      {u"<P align=\"right\">a<BR>b</P>", "R:a|R:b|"},
      // A "<" that opens no tag is text; unknown tags go with what they name.
      {u"a < b <Q>x</Q>", "C:a < b x|"},
      {u"<IMG src=\"x.png\">", ""},
      {u"<A href=\"http://example.org/\">link</A>", "C:link|"},
      {u"1 <2> 3", "C:1 <2> 3|"},
      {u"<B>unclosed", "C:unclosed|"},
      {u"x <b", "C:x <b|"},
      {u"<<B>>", "C:<>|"},
      {u"line\r\nbreak\tin source", "C:line  break in source|"},
      {u"", ""},
      {u"<P></P><P></P>", ""},
  };
  for (const Case& c : cases) {
    // Puts the markup into the failure message, since the cases share one EXPECT.
    SCOPED_TRACE(Utf16ToUtf8(c.markup));
    EXPECT_EQ(Lines(ParseMarkup(c.markup)), c.lines);
  }
  // The entities; an unknown or unfinished one is text.
  EXPECT_EQ(PlainText(ParseMarkup(u"&amp;&lt;&gt;&quot;&apos;&nbsp;&bogus;&amp")), u"&<>\"'\u00A0&bogus;&amp");
  // Entity names are matched without regard to case.
  EXPECT_EQ(PlainText(ParseMarkup(u"A&AMP;B")), u"A&B");
}

TEST(Markup, LooksNestAndCloseByName) {
  // Nothing here breaks the line, so the pieces between tags become six runs of one line: "4",
  // "i", "u", "big", "x" and "y".
  const TMarkup m = ParseMarkup(
      u"<FONT size=\"10\" face=\"Tahoma\" color=\"#FF0000\"><B>4</B><I>i</I></FONT>"
      u"<FONT color=\"clNavy\"><U>u<FONT size=\"200\">big</FONT></U></FONT>"
      u"<B><FONT size=\"9\">x</B>y</FONT>");
  ASSERT_EQ(m.Lines.size(), 1u);
  const auto& runs = m.Lines[0].Runs;
  // This has to be an ASSERT: the checks below index up to runs[5] and would read past the end of
  // a shorter list.
  ASSERT_EQ(runs.size(), 6u);
  EXPECT_EQ(runs[0].Text, u"4");
  EXPECT_EQ(runs[0].Face, u"Tahoma");
  EXPECT_EQ(runs[0].Size, 10);
  // The markup writes red first, a TColor holds it in the low byte, so the parser has to swap the
  // two ends of "#FF0000".
  EXPECT_EQ(runs[0].Color, vcl::clRed);
  EXPECT_EQ(runs[0].Style, vcl::fsBold);
  EXPECT_EQ(runs[1].Style, vcl::fsItalic);
  EXPECT_EQ(runs[2].Color, vcl::clNavy);
  EXPECT_EQ(runs[2].Style, vcl::fsUnderline);
  // Size 0 means that no open FONT names a size; this one gives a colour only.
  EXPECT_EQ(runs[2].Size, 0);
  EXPECT_EQ(runs[3].Size, 72);  // sizes are held to 1 to 72 points
  // Badly nested: closing B keeps the FONT that is still open.
  EXPECT_EQ(runs[4].Text, u"x");
  EXPECT_EQ(runs[4].Style, vcl::fsBold);
  EXPECT_EQ(runs[5].Text, u"y");
  // "y" stands after the closing B but still inside the FONT, so it loses the bold and keeps the 9
  // points.
  EXPECT_EQ(runs[5].Style, 0);
  EXPECT_EQ(runs[5].Size, 9);
}

TEST(Markup, DocumentHasTheLinesLooks) {
  TFont base;
  base.SetName(u"Courier New");  // the markup names the face
  base.SetSize(8);
  TMarkupDocument doc;
  BuildDocument(ParseMarkup(u"<FONT size=\"10\" face=\"Tahoma\"><B>4<P align=\"center\"></P></B></FONT>"
                            u"<FONT size=\"8\" face=\"Tahoma\">stars<P align=\"center\"></P></FONT>"),
                base, vcl::clWhite, doc);
  ASSERT_EQ(doc.blockCount(), 2);
  const QTextBlock first = doc.firstBlock();
  const QTextBlock second = first.next();
  EXPECT_EQ(first.text(), QStringLiteral("4"));
  EXPECT_EQ(second.text(), QStringLiteral("stars"));
  for (const QTextBlock& b : {first, second}) EXPECT_EQ(b.blockFormat().alignment(), Qt::AlignHCenter);
  const QTextCharFormat four = first.begin().fragment().charFormat();
  const QTextCharFormat stars = second.begin().fragment().charFormat();
  // 10 pt is 13 px and 8 pt 11 px at 96 dpi; bold Tahoma is the layer's
  // bold face (platform/vcl/Graphics.cpp).
  EXPECT_EQ(four.font().pixelSize(), 13);
  EXPECT_TRUE(four.font().bold());
  // The expected fonts here and below name no face, so the checks hold only while TFont's default
  // face maps to the same font as Tahoma.
  EXPECT_EQ(four.font(), vcl::ToQFont([] {
              TFont f;
              f.SetSize(10);
              f.SetStyle(vcl::fsBold);
              return f;
            }()));
  EXPECT_EQ(stars.font(), vcl::ToQFont([] {
              TFont f;
              f.SetSize(8);
              return f;
            }()));
  // Were the base's face to map to the same family, the checks above could not tell whether the
  // markup's face was used at all.
  EXPECT_NE(stars.font().family(), vcl::ToQFont(base).family());
  EXPECT_EQ(stars.font().pixelSize(), 11);
  EXPECT_FALSE(stars.font().bold());
  // The markup names no colour, so the white is the one handed to BuildDocument.
  EXPECT_EQ(stars.foreground().color(), QColor(255, 255, 255));

  // The same document is filled again; a count of one block shows that BuildDocument drops what
  // was there before.
  BuildDocument(ParseMarkup(u"<P align=\"right\">Mon 12  </P>"), base, vcl::clBlack, doc);
  ASSERT_EQ(doc.blockCount(), 1);
  // AlignAbsolute keeps the line at the right edge even where the layout direction is right to
  // left, which would otherwise mirror it.
  EXPECT_EQ(doc.firstBlock().blockFormat().alignment(), Qt::AlignRight | Qt::AlignAbsolute);
  EXPECT_EQ(doc.firstBlock().text(), QStringLiteral("Mon 12  "));
}

// Counts what a document is asked to load.
class CountingDocument final : public QTextDocument {
 public:
  int loads = 0;

 protected:
  // Qt calls this when a document needs an image or a style sheet. The count goes up before the
  // base class is asked, so a load that finds nothing is counted too.
  QVariant loadResource(int type, const QUrl& name) override {
    ++loads;
    return QTextDocument::loadResource(type, name);
  }
};

TEST(Markup, ImagesAndLinksLoadNothing) {
  CountingDocument doc;
  BuildDocument(ParseMarkup(u"<IMG src=\"x.png\"><IMG src=\"file:///etc/passwd\"><A href=\"http://127.0.0.1/\">a</A>"
                            u"<LINK rel=\"stylesheet\" href=\"s.css\">"),
                TFont(), vcl::clBlack, doc);
  // A document may ask for an image as late as layout or painting, so both are done before the
  // count is read.
  doc.setTextWidth(200);
  QImage image(200, 50, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  doc.drawContents(&p);
  p.end();
  EXPECT_EQ(doc.toPlainText(), QStringLiteral("a"));
  EXPECT_EQ(doc.loads, 0);
  EXPECT_FALSE(doc.toHtml().contains(QStringLiteral("img")));
}

// Random bytes and pieces of markup: every string gives some lines, and the
// document lays them out.
TEST(Markup, RandomInputLaysOutWithoutFault) {
  // The fixed seed gives the same strings on every run, so the n printed on failure is enough to
  // find the input again.
  std::mt19937 random(47);
  const std::u16string pieces[] = {u"<",    u">",         u"</",     u"<FONT size=", u"<FONT face='", u"\"",     u"<B>",
                                   u"</B>", u"<P align=", u"center", u"</P>",        u"<BR>",         u"&amp;",  u"&",
                                   u";",    u"=",         u" ",      u"x",           u"<I",           u"</FONT>"};
  TMarkupDocument doc;
  for (int n = 0; n < 10000; ++n) {
    std::u16string s;
    // From 0 to 63 picks, so empty strings come up too. About one pick in three adds a whole
    // piece, the others a single code unit from 0 to 255, control characters and NUL included.
    const int length = static_cast<int>(random() % 64);
    for (int i = 0; i < length; ++i) {
      if (random() % 3 == 0) {
        s += pieces[random() % std::size(pieces)];
      } else {
        s.push_back(static_cast<char16_t>(random() % 256));
      }
    }
    const TMarkup m = ParseMarkup(s);
    BuildDocument(m, TFont(), vcl::clBlack, doc);
    doc.setTextWidth(120);
    ASSERT_GE(doc.size().height(), 0) << n;
  }
}

}  // namespace
}  // namespace platform::pack
