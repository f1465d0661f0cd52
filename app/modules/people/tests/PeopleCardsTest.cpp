// The person cards: the lines and bytes the view writes (Tom's golden card,
// escapes, the telephone table, the ANSI file's code page), the reader on
// real-shaped cards of phones, desktop and mail programs (expected fields
// beside each), its refusals and rules; and python3-vobject, another
// program's reader (installed for the tests only, never linked), on the
// same samples and on our exports. A missing reader fails those tests.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/modules/people/PeopleCards.h"
#include "platform/rtl/Encoding.h"
#include "platform/tests/TempFolder.h"

namespace dovra {
namespace {

using platform::EncodeDate;
using platform::EncodeTime;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

std::string U8(const std::u16string& s) {
  return platform::Utf16ToUtf8(s);
}

// Binary mode keeps the CR LF pairs and the 8-bit letters as they stand in the file. A file that
// cannot be opened gives an empty string and no error, so callers check for it or compare the
// result with text that is not empty.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The base person: tests copy him and change only the fields they are about. Address2 and State
// hold "-", which the writer treats as an empty part, and Registered carries a time of day because
// the REV line prints one. A change here moves the golden lines, the read-back test and the other
// program's expected text together.
TPeopleCardPerson Tom() {
  return {.Reference = u"M-00000001",
          .Last = u"Miller",
          .First = u"Tom",
          .Category = u"Family",
          .Address1 = u"1 Rue Bleue",
          .Address2 = u"-",
          .Zip = u"75001",
          .City = u"Paris",
          .State = u"-",
          .Country = u"France",
          .Phone1 = u"01 23 45 67 89",
          .Phone2 = u"06 11 22 33 44",
          .Phone1Type = u"Home",
          .Phone2Type = u"Cell",
          .Email = u"tom@example.org",
          .Website = u"www.example.org/tom",
          .Born = EncodeDate(1980, 3, 11),
          .Registered = EncodeDate(2016, 4, 30) + EncodeTime(18, 30, 5, 0)};
}

// Takes the card before PeopleCardBytes encodes it, so writer rules can be checked line by line as
// UTF-8, apart from byte order marks and code pages.
std::vector<std::string> Lines8(const TPeopleCardPerson& p, TPeopleCardFile file = TPeopleCardFile::Unicode) {
  std::vector<std::string> out;
  for (const std::u16string& l : PeopleCardLines(p, file)) out.push_back(U8(l));
  return out;
}

// Fourteen lines stand between BEGIN and END. ElementsAre fixes both their number and their order.
// Address2 "-" leaves an empty slot in ADR and only a blank after the street in LABEL; State "-"
// leaves the two blanks after "Paris,". The one website is written twice, as WORK and as HOME.
TEST(PeopleCardWriter, TomsCardHasTheFourteenLinesInOrder) {
  EXPECT_THAT(
      Lines8(Tom()),
      ElementsAre("BEGIN:VCARD", "VERSION:2.1", "N:Miller;Tom", "FN:Tom Miller", "ROLE:Family", "BDAY:19800311",
                  "ADR;HOME;POSTAL;INTL:;;1 Rue Bleue;Paris;;75001;France",
                  "LABEL;HOME;POSTAL;INTL;ENCODING=QUOTED-PRINTABLE:1 Rue Bleue =0D=0AParis,  75001=0D=0AFrance",
                  "TEL;PREF;HOME;VOICE:01 23 45 67 89", "TEL;PREF;CELL;VOICE:06 11 22 33 44", "REV:20160430T183005",
                  "EMAIL;PREF;INTERNET:tom@example.org", "URL;WORK:www.example.org/tom", "URL;HOME:www.example.org/tom",
                  "UID:HVCOPEOPM-00000001", "END:VCARD"));
}

// Lines without a value go away (BDAY, TEL, EMAIL, URL), but ADR and LABEL stay with their bare
// separators. N keeps its ";" when the first name is "-", while FN drops the name together with
// its blank.
TEST(PeopleCardWriter, EmptyPartsEscapesAndBreaks) {
  TPeopleCardPerson p = Tom();
  p.First = u"-";
  p.Address1 = p.Address2 = p.Zip = p.City = p.State = p.Country = u"-";
  // 1 January 1900 stands for "no birthday": the writer leaves out BDAY for it, and the reader
  // gives the same date for a BDAY it cannot understand.
  p.Born = EncodeDate(1900, 1, 1);
  p.Email = p.Website = u"-";
  p.Phone1 = u"-";
  p.Phone2 = u"";
  const std::vector<std::string> lines = Lines8(p);
  EXPECT_THAT(lines, ElementsAre("BEGIN:VCARD", "VERSION:2.1", "N:Miller;", "FN:Miller", "ROLE:Family",
                                 "ADR;HOME;POSTAL;INTL:;;;;;;",
                                 "LABEL;HOME;POSTAL;INTL;ENCODING=QUOTED-PRINTABLE: =0D=0A,  =0D=0A",
                                 "REV:20160430T183005", "UID:HVCOPEOPM-00000001", "END:VCARD"));

  // A ";" in a name or address part would shift the parts after it; a
  // line break would end the line; "=" in the quoted-printable label
  // would begin a byte.
  p = Tom();
  // Each value carries one kind of trouble. The "=4A" in the city is a valid quoted-printable
  // byte, the letter J, so an unescaped label would read back as "Jb" instead of "A=4Ab".
  p.Last = u"Smith; Jr";
  p.Address1 = u"Flat 2\\3; Back";
  p.City = u"A=4Ab\r\nc";
  p.Category = u"Two\nlines";
  // Indexes count from BEGIN at 0. Tom has a birthday again, so ROLE is 4, ADR is 6 and LABEL is
  // 7; without BDAY the last two would each move up by one.
  const std::vector<std::string> escaped = Lines8(p);
  EXPECT_EQ(escaped[2], "N:Smith\\; Jr;Tom");
  EXPECT_EQ(escaped[4], "ROLE:Two lines");
  // ADR is not quoted-printable, so "=" stays there while "\" and ";" get a backslash. Each
  // character of a line break becomes one blank: CR LF gives the two blanks before "c", the lone
  // LF in the category gives one.
  EXPECT_EQ(escaped[6], "ADR;HOME;POSTAL;INTL:;;Flat 2\\\\3\\; Back;A=4Ab  c;;75001;France");
  EXPECT_THAT(escaped[7], HasSubstr("=0D=0AA=3D4Ab  c,  75001=0D=0A"));
  // A value with "&" or "," stays as it is.
  p.Category = u"Work & friends, old";
  EXPECT_EQ(Lines8(p)[4], "ROLE:Work & friends, old");
}

// Types are compared without regard to case. A first telephone that is neither work, home nor cell
// is written twice, as plain PREF and as HOME, and an unknown second type becomes CELL: Pager 1
// and Fax 2 give three lines. Only the first telephone's type can turn the address to WORK, so
// Cell with WORK still gives ADR;HOME.
TEST(PeopleCardWriter, TelephoneTableAndAddressType) {
  struct Case {
    const char16_t *type1, *type2;
    std::vector<std::string> tels;
    const char* adr;
  } cases[] = {
      {u"work", u"Home", {"TEL;PREF;WORK;VOICE:1", "TEL;PREF;HOME;VOICE:2"}, "ADR;WORK;"},
      {u"Cell", u"WORK", {"TEL;PREF;CELL;VOICE:1", "TEL;PREF;WORK;VOICE:2"}, "ADR;HOME;"},
      {u"Pager", u"Fax", {"TEL;PREF;VOICE:1", "TEL;HOME;VOICE:1", "TEL;CELL;VOICE:2"}, "ADR;HOME;"},
      {u"Home", u"home", {"TEL;PREF;HOME;VOICE:1", "TEL;PREF;HOME;VOICE:2"}, "ADR;HOME;"},
  };
  for (const Case& c : cases) {
    TPeopleCardPerson p = Tom();
    p.Phone1Type = c.type1;
    p.Phone2Type = c.type2;
    p.Phone1 = u"1";
    p.Phone2 = u"2";
    std::vector<std::string> tels;
    std::string adr, label;
    for (const std::string& l : Lines8(p)) {
      // rfind with position 0 matches only at the start of the line, so a value that happens to
      // contain one of these names is not picked up.
      if (l.rfind("TEL", 0) == 0) tels.push_back(l);
      if (l.rfind("ADR", 0) == 0) adr = l;
      if (l.rfind("LABEL", 0) == 0) label = l;
    }
    EXPECT_EQ(tels, c.tels) << U8(c.type1);
    // The first nine characters are "ADR;WORK;" or "ADR;HOME;". On the label, five characters from
    // position 6, just after "LABEL;", must be the same type, so the two address lines cannot
    // disagree.
    EXPECT_EQ(adr.substr(0, 9), c.adr) << U8(c.type1);
    EXPECT_EQ(label.substr(6, 5), std::string(c.adr).substr(4, 5)) << U8(c.type1);
  }
  // A WORK telephone numbered "-" writes no line.
  TPeopleCardPerson p = Tom();
  p.Phone1Type = u"Work";
  p.Phone1 = u"-";
  p.Phone2 = u"-";
  for (const std::string& l : Lines8(p)) EXPECT_THAT(l, Not(HasSubstr("TEL")));
}

// The same person goes through both encodings. The file kind is passed to PeopleCardLines as well
// as to PeopleCardBytes, because the lines themselves differ: they name the character set that the
// bytes will use.
TEST(PeopleCardWriter, BytesOfBothFilesAndTheirNames) {
  TPeopleCardPerson p = Tom();
  p.First = u"Zoë";
  p.City = u"Besançon";
  const std::string unicode = PeopleCardBytes(PeopleCardLines(p, TPeopleCardFile::Unicode), TPeopleCardFile::Unicode);
  const std::string ansi = PeopleCardBytes(PeopleCardLines(p, TPeopleCardFile::Ansi), TPeopleCardFile::Ansi);
  ASSERT_GE(unicode.size(), 2u);
  // The Unicode file is UTF-16 and starts with the little-endian byte order mark. The decoding
  // below skips these two bytes and counts the rest in 16-bit units, hence the division by two.
  EXPECT_EQ(unicode.substr(0, 2), "\xFF\xFE");
  const std::u16string decoded =
      platform::LoadUtf16LE(reinterpret_cast<const uint8_t*>(unicode.data()) + 2, (unicode.size() - 2) / 2);
  EXPECT_THAT(U8(decoded), HasSubstr("\r\nN:Miller;Zoë\r\nFN:Zoë Miller\r\n"));
  // The label names a character set only when it has letters outside ASCII; Tom's golden label has
  // none and carries no CHARSET. Here the "ç" becomes the two UTF-8 bytes C3 A7, while the ANSI
  // file below writes the single byte E7.
  EXPECT_THAT(U8(decoded), HasSubstr("LABEL;HOME;POSTAL;INTL;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:"));
  EXPECT_THAT(U8(decoded), HasSubstr("=0D=0ABesan=C3=A7on, "));
  // "END:VCARD" and its line break are eleven characters, so this also shows that nothing follows
  // the last line and that it is closed by CR LF.
  EXPECT_EQ(U8(decoded).substr(U8(decoded).size() - 11), "END:VCARD\r\n");
  // The ANSI file: its byte 0xEB, and the code page named where it is used.
  EXPECT_THAT(ansi, HasSubstr("\r\nN;CHARSET=WINDOWS-1252:Miller;Zo\xEB\r\nFN;CHARSET=WINDOWS-1252:Zo\xEB Miller\r\n"));
  // A line of plain ASCII stays without a CHARSET, even in a file whose name lines need one.
  EXPECT_THAT(ansi, HasSubstr("\r\nROLE:Family\r\n"));
  EXPECT_THAT(ansi, HasSubstr("=0D=0ABesan=E7on, "));
  // What the code page lacks becomes "?".
  p.Last = u"Łukasz";
  EXPECT_THAT(PeopleCardBytes(PeopleCardLines(p, TPeopleCardFile::Ansi), TPeopleCardFile::Ansi),
              HasSubstr("N;CHARSET=WINDOWS-1252:?ukasz;Zo\xEB"));

  EXPECT_EQ(U8(PeopleCardFileName(u"Dovra", u"M-00000001", TPeopleCardFile::Unicode)),
            "Dovra - peop_M-00000001_unicode.vcf");
  // Every ".", "/" and blank of the reference becomes "_": "../x/y z" turns into "___x_y_z", which
  // follows the "_" after "peop". A reference therefore cannot lead the file into another folder,
  // while the "-" of an ordinary reference is kept.
  EXPECT_EQ(U8(PeopleCardFileName(u"Dovra", u"../x/y z", TPeopleCardFile::Ansi)), "Dovra - peop____x_y_z_old.vcf");
}

// ---- Reading ----

std::string Printed(const TPeopleCardFields& f) {
  // One line for each field that is present, as key, tab and value; an absent field writes
  // nothing, so comparing the whole text also catches a field that should not be there. The
  // .expected files and the other program's "fields" mode use this same form, so a change of key,
  // order or separator must be made in all three.
  std::string out;
  auto line = [&](const char* key, const std::optional<std::u16string>& v) {
    if (v) out += std::string(key) + "\t" + U8(*v) + "\n";
  };
  line("Last", f.Last);
  line("First", f.First);
  if (f.Born) {
    // The date takes ten characters and its end mark, which leaves room to spare; snprintf would
    // cut a longer one and not write past the buffer.
    char b[16];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d", f.Born->Year, f.Born->Month, f.Born->Day);
    out += std::string("Born\t") + b + "\n";
  }
  line("Category", f.Category);
  line("Email", f.Email);
  line("Website", f.Website);
  line("Organisation", f.Organisation);
  line("Title", f.Title);
  // A telephone has a third column for its type, and the address below joins its six parts with
  // "|", empty ones included, so that a part in the wrong slot shows.
  if (f.Phone1) out += "Phone1\t" + U8(f.Phone1->Number) + "\t" + U8(f.Phone1->Type) + "\n";
  if (f.Phone2) out += "Phone2\t" + U8(f.Phone2->Number) + "\t" + U8(f.Phone2->Type) + "\n";
  if (const auto& a = f.Address)
    out += "Address\t" + U8(a->Address1) + "|" + U8(a->Address2) + "|" + U8(a->City) + "|" + U8(a->Region) + "|" +
           U8(a->Zip) + "|" + U8(a->Country) + "\n";
  return out;
}

// The fields as key → line, for comparing with another reader.
std::map<std::string, std::string> Keyed(const std::string& printed) {
  std::map<std::string, std::string> out;
  std::istringstream in(printed);
  // The value is the whole line with its key, so comparing two entries compares the text exactly
  // and a failure prints it readably. Should a key come twice, the later line replaces the earlier
  // one.
  for (std::string l; std::getline(in, l);) out[l.substr(0, l.find('\t'))] = l;
  return out;
}

// Each name has a .vcf and a .expected file in the sample folder. A new sample needs both, and its
// expected text describes the first card only.
const char* kSamples[] = {"phone-2.1-qp", "desktop-3.0", "modern-4.0", "ansi-2.1", "three-cards", "greek-polish"};

std::string Sample(const std::string& name, const char* ext) {
  return Slurp(std::string(DOVRA_VCARD_DIR) + "/" + name + ext);
}

TEST(PeopleCardReader, SamplesGiveTheirExpectedFields) {
  for (const char* name : kSamples) {
    const std::string bytes = Sample(name, ".vcf");
    // A missing sample would come back as empty text, which the reader answers with NotVersion.
    // Stopping here names the real cause.
    ASSERT_FALSE(bytes.empty()) << name;
    uint64_t work = 0;
    const TPeopleCardRead read = PeopleReadCard(bytes, &work);
    ASSERT_EQ(read.Refusal, TPeopleCardRefusal::None) << name;
    EXPECT_EQ(Printed(read.Fields), Sample(name, ".expected")) << name;
    // The steps may be at most eight for each byte plus a fixed 1,000 for very small files, so a
    // change that walks the same text again for every line shows up.
    EXPECT_LE(work, 8 * bytes.size() + 1000) << name;
  }
}

// The order of the checks can be seen here: text with nothing but blanks is NotVersion, a broken
// frame is NotACard, and only a whole frame is judged by its version. The calendar is thus
// NotACard although its version is unknown too. The 17 MiB card is well formed and is refused for
// its size alone.
TEST(PeopleCardReader, RefusalsAndAVeryLargePhoto) {
  struct Case {
    const char* what;
    std::string bytes;
    TPeopleCardRefusal refusal;
  } cases[] = {
      {"another version", "BEGIN:VCARD\r\nVERSION:5.0\r\nN:A;B\r\nEND:VCARD\r\n", TPeopleCardRefusal::NotVersion},
      {"no version", "BEGIN:VCARD\r\nN:A;B\r\nEND:VCARD\r\n", TPeopleCardRefusal::NotVersion},
      {"empty", "", TPeopleCardRefusal::NotVersion},
      {"blank lines only", "\r\n  \r\n", TPeopleCardRefusal::NotVersion},
      {"a single line", "BEGIN:VCARD", TPeopleCardRefusal::NotACard},
      {"no end", "BEGIN:VCARD\r\nVERSION:2.1\r\nN:A;B\r\n", TPeopleCardRefusal::NotACard},
      {"no begin", "VERSION:2.1\r\nN:A;B\r\nEND:VCARD\r\n", TPeopleCardRefusal::NotACard},
      {"a calendar", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n", TPeopleCardRefusal::NotACard},
      {"17 MiB", "BEGIN:VCARD\r\nVERSION:2.1\r\nNOTE:" + std::string(size_t{17} << 20, 'x') + "\r\nEND:VCARD\r\n",
       TPeopleCardRefusal::NotACard},
  };
  for (const Case& c : cases) {
    const TPeopleCardRead read = PeopleReadCard(c.bytes);
    EXPECT_EQ(read.Refusal, c.refusal) << c.what;
    // A refusal brings no fields with it, even where the card had a readable N line before the
    // fault.
    EXPECT_FALSE(read.Fields.Last) << c.what;
  }
  // A 10 MB photo, folded, is passed over in one look at each character.
  std::string photo = "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Big;Photo\r\nPHOTO;ENCODING=BASE64;TYPE=JPEG:";
  // The integer division gives 131,578 folded lines of 76 letters. With three bytes of fold after
  // each, this comes to about 10.4 million bytes, below the reader's size limit.
  for (int k = 0; k < 10 * 1000 * 1000 / 76; ++k) photo += std::string(76, 'Q') + "\r\n ";
  // The loop ends with a fold, so a line break must come first. Without it TEL would continue the
  // photo's value and the telephone would be lost.
  photo += "\r\nTEL;CELL:123\r\nEND:VCARD\r\n";
  uint64_t work = 0;
  const TPeopleCardRead read = PeopleReadCard(photo, &work);
  ASSERT_EQ(read.Refusal, TPeopleCardRefusal::None);
  // Fields on both sides of the photo must come through, which shows that the reader finds the end
  // of the long value and goes on.
  EXPECT_EQ(Printed(read.Fields), "Last\tBig\nFirst\tPhoto\nPhone1\t123\tCELL\n");
  EXPECT_LE(work, 8 * photo.size() + 1000);
}

TEST(PeopleCardReader, EveryCardOfAFileInOrder) {
  const std::string three = Sample("three-cards", ".vcf");
  uint64_t work = 0;
  const TPeopleCardsRead all = PeopleReadCards(three, &work);
  ASSERT_EQ(all.Refusal, TPeopleCardRefusal::None);
  ASSERT_EQ(all.Cards.size(), 3u);
  EXPECT_EQ(Printed(all.Cards[0]), Sample("three-cards", ".expected"));
  // Each card on its own: the second's address is not the third's.
  EXPECT_EQ(Printed(all.Cards[1]),
            "Last\tSecond\nFirst\tCard\nPhone1\t222\tWORK\nAddress\t2 Second St||Leeds||LS1|UK\n");
  EXPECT_EQ(Printed(all.Cards[2]), "Last\tThird\nFirst\tCard\nPhone1\t333\tOTHER\n");
  EXPECT_LE(work, 8 * three.size() + 1000);
  // Every sample's first card is the one the form takes.
  for (const char* name : kSamples) {
    const TPeopleCardsRead read = PeopleReadCards(Sample(name, ".vcf"));
    ASSERT_EQ(read.Refusal, TPeopleCardRefusal::None) << name;
    EXPECT_EQ(Printed(read.Cards.at(0)), Sample(name, ".expected")) << name;
  }
  // A minimal whole card from which the cases below build their files. It ends in a line break, so
  // cards can be joined directly.
  const std::string card = "BEGIN:VCARD\r\nVERSION:4.0\r\nN:A;B\r\nEND:VCARD\r\n";
  // The cards of a file are taken all or not at all: one bad card after a good one refuses the
  // file and leaves the list empty, with the refusal that card would get. Blank lines may stand
  // around cards, even lines of spaces, but any other text between two cards is NotACard.
  const struct {
    const char* what;
    std::string bytes;
    TPeopleCardRefusal refusal;
    size_t cards;
  } cases[] = {
      {"blank lines between and after", "\r\n" + card + "\r\n  \r\n" + card + "\r\n", TPeopleCardRefusal::None, 2},
      {"the second without its end", card + "BEGIN:VCARD\r\nVERSION:4.0\r\nN:C;D\r\n", TPeopleCardRefusal::NotACard, 0},
      {"the second of another version", card + "BEGIN:VCARD\r\nVERSION:5.0\r\nEND:VCARD\r\n",
       TPeopleCardRefusal::NotVersion, 0},
      {"text between two cards", card + "N:Stray;Line\r\n" + card, TPeopleCardRefusal::NotACard, 0},
      {"empty", "", TPeopleCardRefusal::NotVersion, 0},
      {"17 MiB of cards", std::string(size_t{17} << 20, ' ') + card, TPeopleCardRefusal::NotACard, 0},
  };
  for (const auto& c : cases) {
    const TPeopleCardsRead read = PeopleReadCards(c.bytes);
    EXPECT_EQ(read.Refusal, c.refusal) << c.what;
    EXPECT_EQ(read.Cards.size(), c.cards) << c.what;
  }
}

TEST(PeopleCardReader, FieldRules) {
  // The body goes straight before END:VCARD, so every line in it must bring its own CR LF;
  // otherwise END would become part of the last value and the card would be refused.
  auto card = [](const std::string& body, const char* version = "2.1") {
    return PeopleReadCard("BEGIN:VCARD\r\nVERSION:" + std::string(version) + "\r\n" + body + "END:VCARD\r\n");
  };
  // In the telephone case the first number keeps Phone1 and the third replaces the second in
  // Phone2, its HOME;CELL giving CELL. A later ADR replaces the earlier one as a whole, so no "Z1"
  // or "K1" remains. Numbers are cut to 22 characters and zips to ten.
  struct Case {
    const char* what;
    std::string body;
    // Exactly what Printed must give, so each case also says that nothing else was filled. A fold
    // loses its line break and one blank or tab: "tom@exa" and "mple.org" join without a gap. The
    // "N:Not;Me" line begins with a blank and so belongs to the photo. An equals sign without two
    // hex digits stays as text.
    std::string fields;
  } cases[] = {
      {"empty further name parts", "N:Miller;Tom;;;\r\n", "Last\tMiller\nFirst\tTom\n"},
      {"a name with a character set", "N;CHARSET=UTF-8:Miller;Tom\r\n", "Last\tMiller\nFirst\tTom\n"},
      {"an escaped name separator", "N:Smith\\; Jr;Tom\r\n", "Last\tSmith; Jr\nFirst\tTom\n"},
      {"three telephones", "TEL:1\r\nTEL;WORK:2\r\nTEL;HOME;CELL:3\r\n", "Phone1\t1\tOTHER\nPhone2\t3\tCELL\n"},
      {"pref and voice only", "TEL;PREF;VOICE:9\r\n", "Phone1\t9\tOTHER\n"},
      {"types in any case, as lists, in groups", "item7.tel;type=Work,Voice:+1 555\r\n", "Phone1\t+1 555\tWORK\n"},
      {"a number as uri", "TEL;VALUE=uri;TYPE=home:TEL:+33-1\r\n", "Phone1\t+33-1\tHOME\n"},
      {"a number cut to its field", "TEL:12345678901234567890123456789\r\n", "Phone1\t1234567890123456789012\tOTHER\n"},
      {"30 February", "BDAY:19810230\r\n", "Born\t1900-01-01\n"},
      {"a dashed date with a time", "BDAY:1980-03-11T10:00:00Z\r\n", "Born\t1980-03-11\n"},
      {"no year", "BDAY:--0311\r\n", "Born\t1900-01-01\n"},
      {"no date", "BDAY:soon\r\n", "Born\t1900-01-01\n"},
      {"the last address whole", "ADR:;A2;A1;C1;R1;Z1;K1\r\nADR:;;Street 2;City 2\r\n",
       "Address\tStreet 2||City 2|||\n"},
      {"a zip cut to ten", "ADR:;;;;;12345678901234;X\r\n", "Address\t||||1234567890|X\n"},
      {"control characters as blanks",
       "ROLE:a\x01"
       "b\\nc\r\n",
       "Category\ta b c\n"},
      {"a folded line", "EMAIL:tom@exa\r\n mple.org\r\n", "Email\ttom@example.org\n"},
      {"a tab fold", "URL:http://a\r\n\t/b\r\n", "Website\thttp://a/b\n"},
      {"latin-1 printable", "TITLE;ENCODING=QUOTED-PRINTABLE;CHARSET=ISO-8859-1:Chef =E9quipe\r\n",
       "Title\tChef \xC3\xA9quipe\n"},
      {"an unknown character set, not UTF-8", "TITLE;QUOTED-PRINTABLE;CHARSET=X-MAC:Caf=E9\r\n",
       "Title\tCaf\xC3\xA9\n"},
      {"an open quoted-printable end", "TITLE;ENCODING=QUOTED-PRINTABLE:a=\r\n", "Title\ta\n"},
      {"a stray equals sign", "TITLE;ENCODING=QUOTED-PRINTABLE:a=ZZb\r\n", "Title\ta=ZZb\n"},
      {"a photo's lines are no properties", "PHOTO;ENCODING=BASE64:AAAA\r\n N:Not;Me\r\nN:Real;One\r\n",
       "Last\tReal\nFirst\tOne\n"},
  };
  for (const Case& c : cases) {
    const TPeopleCardRead read = card(c.body);
    ASSERT_EQ(read.Refusal, TPeopleCardRefusal::None) << c.what;
    EXPECT_EQ(Printed(read.Fields), c.fields) << c.what;
  }
  // The table above runs as version 2.1, the lambda's default; the two other accepted versions
  // need only show that they are not refused.
  for (const char* v : {"3.0", "4.0"}) EXPECT_EQ(card("N:A;B\r\n", v).Refusal, TPeopleCardRefusal::None) << v;
}

// Both files must give the same text, although one is UTF-16 and the other relies on the character
// set named on its lines. The escaped ";" returns as part of the last name, "Bât. 2" returns to
// its own address slot, the "-" of the state comes back as an empty part, and the two equal URL
// lines end as one website.
TEST(PeopleCardReader, OurExportReadsBack) {
  TPeopleCardPerson p = Tom();
  p.Last = u"Smith; Jr";
  p.First = u"Zoë";
  p.Address2 = u"Bât. 2";
  for (const TPeopleCardFile file : {TPeopleCardFile::Unicode, TPeopleCardFile::Ansi}) {
    const TPeopleCardRead read = PeopleReadCard(PeopleCardBytes(PeopleCardLines(p, file), file));
    ASSERT_EQ(read.Refusal, TPeopleCardRefusal::None);
    EXPECT_EQ(Printed(read.Fields),
              "Last\tSmith; Jr\nFirst\tZoë\nBorn\t1980-03-11\nCategory\tFamily\nEmail\ttom@example.org\n"
              "Website\twww.example.org/tom\nPhone1\t01 23 45 67 89\tHOME\nPhone2\t06 11 22 33 44\tCELL\n"
              "Address\t1 Rue Bleue|Bât. 2|Paris||75001|France\n");
  }
}

// ---- Another program's reader ----

struct OutsideCardReader : ::testing::Test {
  // A failed ASSERT in SetUp keeps the test body from running, so a missing interpreter or package
  // is reported as such, not as a difference between two readers. The import is tried in a process
  // of its own under a time limit.
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(DOVRA_PYTHON3)) << DOVRA_PYTHON3 << " is missing";
    ASSERT_EQ(std::system(("timeout 60 " + std::string(DOVRA_PYTHON3) + " -c 'import vobject'").c_str()), 0)
        << "python3-vobject is missing (scripts/debian-packages lists it)";
  }
  // The reader's lines for each file, by path.
  std::map<std::string, std::string> Read(const std::string& mode, const std::vector<std::string>& files) {
    // The reader gets all files in one run, which saves a start of the interpreter for each. The
    // paths stand in single quotes because the export names contain blanks; a path must therefore
    // not contain a single quote itself.
    std::string command =
        "timeout 120 " + std::string(DOVRA_PYTHON3) + " " + DOVRA_VCARD_DIR + "/../card_fields.py " + mode;
    for (const std::string& f : files) command += " '" + f + "'";
    // The smart pointer closes the pipe with pclose when the method returns. If popen fails the
    // pointer is null: the check below reports it, the loop reads nothing and the result is an
    // empty map.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    EXPECT_TRUE(pipe);
    std::string all;
    char buffer[4096];
    while (pipe && fgets(buffer, sizeof buffer, pipe.get())) all += buffer;
    std::map<std::string, std::string> out;
    // A line "== path" opens that file's section and the lines after it are added there; anything
    // before the first such line is dropped. The pointer stays valid while sections are added,
    // because a std::map does not move its elements.
    std::string* current = nullptr;
    std::istringstream in(all);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("== ", 0) == 0)
        current = &out[line.substr(3)];
      else if (current)
        *current += line + "\n";
    }
    return out;
  }
  // Holds the files that the export test writes for the other program to read.
  platform::testing::TempFolder dir;
};

TEST_F(OutsideCardReader, AgreesOnEveryFieldBothReadOfTheSamples) {
  std::vector<std::string> files;
  for (const char* name : kSamples) files.push_back(std::string(DOVRA_VCARD_DIR) + "/" + name + ".vcf");
  const std::map<std::string, std::string> theirs = Read("fields", files);
  for (const std::string& f : files) {
    ASSERT_TRUE(theirs.count(f)) << f;
    // The marker anywhere in a file's section fails the test before any field is compared.
    ASSERT_THAT(theirs.at(f), Not(HasSubstr("!! "))) << f;
    const std::map<std::string, std::string> ours = Keyed(Printed(PeopleReadCard(Slurp(f)).Fields));
    const std::map<std::string, std::string> other = Keyed(theirs.at(f));
    int both = 0;
    for (const auto& [key, line] : other) {
      // A field only one of the two readers gives is passed over, since they need not cover the
      // same properties; the first program's own fields are checked in full against the .expected
      // files.
      if (!ours.count(key)) continue;
      ++both;
      EXPECT_EQ(ours.at(key), line) << f;
    }
    // Without a lower limit, two readers with no key in common would agree on nothing and still
    // pass.
    EXPECT_GE(both, 3) << f;
  }
}

TEST_F(OutsideCardReader, ReadsBothFilesOfEveryExportAsWritten) {
  struct Person {
    TPeopleCardPerson p;
    std::string expected;  // name parts in the file's letters
  };
  // Zoë brings letters outside ASCII in the name and street, quotes in the category, and a Pager,
  // which the writer turns into two TEL lines. The next person brings a ";" in the name, an "=" in
  // the city and a work telephone.
  TPeopleCardPerson zoe = Tom();
  zoe.Reference = u"Q-00000004";
  zoe.Last = u"Quist";
  zoe.First = u"Zoë";
  zoe.Category = u"My \"best\"";
  zoe.Phone1Type = u"Pager";
  zoe.Address1 = u"Rue de l'Église 3";
  TPeopleCardPerson smith = Tom();
  smith.Reference = u"S-00000002";
  smith.Last = u"Smith; Jr";
  smith.Phone1Type = u"Work";
  smith.City = u"A=J";
  std::vector<std::pair<std::string, TPeopleCardPerson>> written;
  for (const TPeopleCardPerson& p : {Tom(), zoe, smith})
    for (const TPeopleCardFile file : {TPeopleCardFile::Unicode, TPeopleCardFile::Ansi}) {
      // Reference and file kind both go into the name, so the three people with their different
      // references give six separate files.
      const std::string path = dir.Path() + "/" + U8(PeopleCardFileName(u"Dovra", p.Reference, file));
      // The temporary stream is destroyed at the end of this statement, which flushes and closes
      // the file before the other program opens it.
      std::ofstream(path, std::ios::binary) << PeopleCardBytes(PeopleCardLines(p, file), file);
      written.emplace_back(path, p);
    }
  std::vector<std::string> files;
  for (const auto& w : written) files.push_back(w.first);
  const std::map<std::string, std::string> theirs = Read("export", files);
  for (const auto& [path, p] : written) {
    // The expected text does not depend on the file kind: both encodings must give the same
    // letters. The birthday can be fixed because all three people are copies of Tom.
    const std::string ours = "N\t" + U8(p.Last) + "|" + U8(p.First) + "\nFN\t" + U8(p.First) + " " + U8(p.Last) +
                             "\nROLE\t" + U8(p.Category) + "\nBDAY\t19800311\n";
    // Follows the writer's table: the address is WORK only for a work telephone, so Zoë's Pager
    // gives HOME and, below, one PREF line and one HOME line with the same number.
    const std::string t = platform::UpperCaseWide(p.Phone1Type) == u"WORK" ? "WORK" : "HOME";
    std::string tels;
    if (platform::UpperCaseWide(p.Phone1Type) == u"HOME" || platform::UpperCaseWide(p.Phone1Type) == u"WORK")
      tels = "TEL[PREF," + t + ",VOICE]\t" + U8(p.Phone1) + "\n";
    else
      tels = "TEL[PREF,VOICE]\t" + U8(p.Phone1) + "\nTEL[HOME,VOICE]\t" + U8(p.Phone1) + "\n";
    // Every person here keeps Tom's Cell as the second type, so this line has no other form.
    tels += "TEL[PREF,CELL,VOICE]\t" + U8(p.Phone2) + "\n";
    const std::string expected =
        ours + "ADR[" + t + ",POSTAL,INTL]\t||" + U8(p.Address1) + "|" + U8(p.City) + "||75001|France\n" + tels +
        "REV\t20160430T183005\nEMAIL[PREF,INTERNET]\ttom@example.org\nURL[WORK]\twww.example.org/tom\n"
        "URL[HOME]\twww.example.org/tom\nUID\tHVCOPEOP" +
        U8(p.Reference) + "\n";
    ASSERT_TRUE(theirs.count(path)) << path;
    EXPECT_EQ(theirs.at(path), expected) << path;
  }
}

}  // namespace
}  // namespace dovra
