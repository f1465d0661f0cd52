/*
 * Checks the scanner mostly by writing its events down as text and comparing the list with the
 * expected one, so a missing, extra or misplaced event fails. Scan loads a document into a scanner
 * of its own, sets feed size and normalisation, and passes it to Events, which installs the
 * recording handlers and runs it; the success flag comes back through ok. The weather test instead
 * loads from a file and sets its own handlers.
 */
#include <gtest/gtest.h>

#include "platform/rtl/Encoding.h"
#include "platform/tests/TempFolder.h"
#include "platform/xml/XmlScanner.h"

namespace platform::xml {
namespace {

// The events as lines: "start a k=v", "empty b", "end a", "text x".
std::vector<std::string> Events(TXmlScanner& s, bool& ok) {
  std::vector<std::string> out;
  auto attrs = [](const TXmlAttributes& a) {
    std::string t;
    for (const auto& [k, v] : a) t += " " + Utf16ToUtf8(k) + "=" + Utf16ToUtf8(v);
    return t;
  };
  // The handlers refer to locals of this function, so they must not be called after it returns;
  // Scan's scanner ends with its own call.
  s.OnStartTag = [&](const std::u16string& n, const TXmlAttributes& a) {
    out.push_back("start " + Utf16ToUtf8(n) + attrs(a));
  };
  s.OnEmptyTag = [&](const std::u16string& n, const TXmlAttributes& a) {
    out.push_back("empty " + Utf16ToUtf8(n) + attrs(a));
  };
  s.OnEndTag = [&](const std::u16string& n) { out.push_back("end " + Utf16ToUtf8(n)); };
  s.OnContent = [&](const std::u16string& t) { out.push_back("text " + Utf16ToUtf8(t)); };
  ok = s.Execute();
  return out;
}

std::vector<std::string> Scan(std::string_view doc, bool& ok, size_t feed = 65536, bool normalize = true) {
  TXmlScanner s;
  s.LoadFromBuffer(doc);
  s.SetFeedSize(feed);
  s.SetNormalize(normalize);
  return Events(s, ok);
}

TEST(XmlScanner, TextIsGatheredNormalisedAndEmptyTagsAreOneEvent) {
  const std::string doc = "<a>  x <b k=\"1\"/> y <c k=\"v&amp;w\">t</c> </a>";
  const std::vector<std::string> expected = {"start a",       "text x", "empty b k=1", "text y",
                                             "start c k=v&w", "text t", "end c",       "end a"};
  // The small sizes cut tags and "&amp;" in the middle, and the events must not change. The blank
  // between "</c>" and "</a>" gives no text event.
  for (size_t feed : {size_t{1}, size_t{2}, size_t{7}, size_t{65536}}) {
    bool ok = false;
    EXPECT_EQ(Scan(doc, ok, feed), expected) << "fed " << feed << " bytes at a time";
    EXPECT_TRUE(ok);
  }
  bool ok = false;
  // An element written as "<b></b>" gives a start and an end, unlike "<b/>".
  EXPECT_EQ(Scan("<a>\r\n one \t\n two <b></b></a>", ok),
            (std::vector<std::string>{"start a", "text one two", "start b", "end b", "end a"}));
  // Without normalisation the blanks stay: the plain text and the CDATA content join into one text
  // event, with two blanks before "<z>".
  EXPECT_EQ(Scan("<a> x  y <![CDATA[ <z> ]]></a>", ok, 1, false),
            (std::vector<std::string>{"start a", "text  x  y  <z> ", "end a"}));
  // The comment and the processing instruction give no event, yet the end tag has bytes of its
  // own, so this is no empty tag.
  EXPECT_EQ(Scan("<p:x dc:creator=\"A\" opf:role=\"aut\" b=\"2\"><!-- no --><?pi x?></p:x>", ok),
            (std::vector<std::string>{"start p:x dc:creator=A opf:role=aut b=2", "end p:x"}));
}

// A weather reply as the service sends it, saved as ANSI: the city's "è"
// is one byte, not UTF-8.
const char kWeatherReply[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<response>\n"
    "  <version>0.1</version>\n"
    "  <current_observation>\n"
    "    <image><url>http://icons.example/logo.png</url></image>\n"
    "    <display_location>\n"
    "      <full>Li\xe8ge, Belgium</full>\n"
    "      <city>Li\xe8ge</city>\n"
    "    </display_location>\n"
    "    <weather>Partly   Cloudy</weather>\n"
    "    <temp_f>68.5</temp_f>\n"
    "    <temp_c></temp_c>\n"
    "    <icon_url/>\n"
    "  </current_observation>\n"
    "  <forecast><simpleforecast><forecastday>\n"
    "    <high><fahrenheit>71</fahrenheit><celsius>22</celsius></high>\n"
    "  </forecastday></simpleforecast></forecast>\n"
    "  <moon_phase>\n"
    "    <sunrise><hour>7</hour><minute>58</minute></sunrise>\n"
    "  </moon_phase>\n"
    "</response>\n";

TEST(XmlScanner, AWeatherReplyGivesTheScanLines) {
  platform::testing::TempFolder dir;
  platform::testing::WriteTextFile(dir / "weather.xml", kWeatherReply);
  TXmlScanner s;
  ASSERT_TRUE(s.LoadFromFile(dir / "weather.xml"));
  std::vector<std::u16string> lines;
  // OnEmptyTag is left unset, so "<icon_url/>" adds no line, while "<temp_c></temp_c>" adds two.
  s.OnStartTag = [&](const std::u16string& n, const TXmlAttributes&) { lines.push_back(u"tagstart: " + n + u"/"); };
  s.OnEndTag = [&](const std::u16string& n) { lines.push_back(u"tagend: " + n + u"/"); };
  s.OnContent = [&](const std::u16string& t) { lines.push_back(t); };
  ASSERT_TRUE(s.Execute()) << s.ErrorText();
  // Normalisation is on by default, so the indentation between tags adds no lines, and the three
  // blanks in the weather text become one. The byte E8 is read as U+00E8.
  const std::vector<std::u16string> expected = {
      u"tagstart: response/",
      u"tagstart: version/",
      u"0.1",
      u"tagend: version/",
      u"tagstart: current_observation/",
      u"tagstart: image/",
      u"tagstart: url/",
      u"http://icons.example/logo.png",
      u"tagend: url/",
      u"tagend: image/",
      u"tagstart: display_location/",
      u"tagstart: full/",
      u"Li\u00e8ge, Belgium",
      u"tagend: full/",
      u"tagstart: city/",
      u"Li\u00e8ge",
      u"tagend: city/",
      u"tagend: display_location/",
      u"tagstart: weather/",
      u"Partly Cloudy",
      u"tagend: weather/",
      u"tagstart: temp_f/",
      u"68.5",
      u"tagend: temp_f/",
      u"tagstart: temp_c/",
      u"tagend: temp_c/",
      u"tagend: current_observation/",
      u"tagstart: forecast/",
      u"tagstart: simpleforecast/",
      u"tagstart: forecastday/",
      u"tagstart: high/",
      u"tagstart: fahrenheit/",
      u"71",
      u"tagend: fahrenheit/",
      u"tagstart: celsius/",
      u"22",
      u"tagend: celsius/",
      u"tagend: high/",
      u"tagend: forecastday/",
      u"tagend: simpleforecast/",
      u"tagend: forecast/",
      u"tagstart: moon_phase/",
      u"tagstart: sunrise/",
      u"tagstart: hour/",
      u"7",
      u"tagend: hour/",
      u"tagstart: minute/",
      u"58",
      u"tagend: minute/",
      u"tagend: sunrise/",
      u"tagend: moon_phase/",
      u"tagend: response/",
  };
  EXPECT_EQ(lines, expected);
  // The reply reader's positions: a high's value two lines on, an hour two
  // and a minute five lines after the sunrise.
  auto at = [&](const std::u16string& line) { return std::find(lines.begin(), lines.end(), line) - lines.begin(); };
  EXPECT_EQ(lines[static_cast<size_t>(at(u"tagstart: high/") + 2)], u"71");
  EXPECT_EQ(lines[static_cast<size_t>(at(u"tagstart: sunrise/") + 2)], u"7");
  // After the sunrise come hour start, 7, hour end, minute start and 58. A line added for blanks
  // would shift these positions.
  EXPECT_EQ(lines[static_cast<size_t>(at(u"tagstart: sunrise/") + 5)], u"58");
}

TEST(XmlScanner, DeclarationsDeepNestingAndErrorsStopTheRun) {
  // Expanded, b would give "haha" four times, but the document is refused at its DOCTYPE, before
  // the text is reached.
  const std::string laughs =
      "<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY a \"haha\"><!ENTITY b \"&a;&a;&a;&a;\">]><l>&b;</l>";
  // Each case lists the events sent before its error. "<a>&undefined;</a>" still gives its start,
  // which was held until the parse had failed; in "<a>x<b>y</a>" the y is gathered but not sent,
  // as no tag event follows it.
  struct Case {
    std::string doc;
    std::vector<std::string> events;
  } cases[] = {
      {"<!DOCTYPE a [<!ENTITY x \"secret\">]><a>&x;</a>", {}},
      {laughs, {}},
      {"<!DOCTYPE a SYSTEM \"file:///etc/passwd\"><a/>", {}},
      {"<a>&undefined;</a>", {"start a"}},
      {"<a>x<b>y</a>", {"start a", "text x", "start b"}},
      {"<a k=\"1\" k=\"2\"/>", {}},
      {"", {}},
      {"<a></a><b/>", {"start a", "end a"}},
  };
  for (const auto& c : cases) {
    bool ok = true;
    EXPECT_EQ(Scan(c.doc, ok), c.events) << c.doc;
    EXPECT_FALSE(ok) << c.doc;
  }
  auto nested = [](int depth) {
    std::string d;
    for (int i = 0; i < depth; ++i) d += "<n>";
    for (int i = 0; i < depth; ++i) d += "</n>";
    return d;
  };
  bool ok = false;
  // Each of the 256 elements gives a start and an end, 512 events; one level more must fail, as
  // must a far deeper document.
  EXPECT_EQ(Scan(nested(kMaxXmlDepth), ok).size(), size_t{2 * kMaxXmlDepth});
  EXPECT_TRUE(ok);
  Scan(nested(kMaxXmlDepth + 1), ok);
  EXPECT_FALSE(ok);
  Scan(nested(100000), ok);
  EXPECT_FALSE(ok);
}

TEST(XmlScanner, BytesThatAreNotUtf8ReadAsWindows1252) {
  // C3 A9 is valid and stays; E9 before a blank becomes C3 A9, 80 becomes the euro sign, and C3
  // before "<" is read alone as U+00C3, leaving the end tag whole.
  EXPECT_EQ(RepairUtf8("<a>caf\xc3\xa9 caf\xe9 \x80 \xc3</a>"), "<a>caf\xc3\xa9 caf\xc3\xa9 \xe2\x82\xac \xc3\x83</a>");
  EXPECT_EQ(RepairUtf8("<?xml version='1.0' encoding='ISO-8859-1'?><a>\xe9</a>"),
            "<?xml version='1.0' encoding='ISO-8859-1'?><a>\xe9</a>");
  bool ok = false;
  // Repair leaves this declared encoding alone, and expat asks UnknownEncoding for the byte map,
  // which gives U+20AC and U+00E9.
  EXPECT_EQ(Scan("<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>\x80\xe9</a>", ok),
            (std::vector<std::string>{"start a", "text \xe2\x82\xac\xc3\xa9", "end a"}));
  EXPECT_TRUE(ok);
}

}  // namespace
}  // namespace platform::xml
