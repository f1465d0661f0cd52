// dvfiles vcard on cards written the way phones, desktop address books and
// mail programs write them: the person's columns in the table's order, the
// first card or every card, the escapes of the values, and the refusals of
// damaged, missing, empty and far too large files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "DvfilesRun.h"
#include "app/modules/people/PeopleCards.h"
#include "platform/tests/TempFolder.h"

namespace dovra {
namespace {

using ::testing::HasSubstr;

// A phone's 2.1 export in Windows-1252: quoted-printable names with a soft
// break in the address, a raw byte above ASCII, two telephones.
const std::string kPhone21 =
    "BEGIN:VCARD\r\nVERSION:2.1\r\n"
    "N;CHARSET=WINDOWS-1252;ENCODING=QUOTED-PRINTABLE:M=FCller;J=E9r=F4me;;;\r\n"
    "FN;CHARSET=WINDOWS-1252;ENCODING=QUOTED-PRINTABLE:J=E9r=F4me M=FCller\r\n"
    "TEL;CELL:+33 6 12 34 56 78\r\nTEL;WORK;VOICE:01 23 45 67 89\r\n"
    "ADR;HOME;CHARSET=WINDOWS-1252;ENCODING=QUOTED-PRINTABLE:;;12 Rue de l'=C9glise=\r\n"
    ";Paris;;75001;France\r\n"
    "EMAIL;PREF;INTERNET:jm@example.org\r\nROLE:Coll\xE8gues\r\nORG:Acme\r\nTITLE:Engineer\r\n"
    "BDAY:19800311\r\nEND:VCARD\r\n";
// Columns come in alphabetical order, and the file's Windows-1252 bytes come out as UTF-8, so =C9
// and the raw \xE8 end as \xC3\x89 and \xC3\xA8. ROLE becomes the category, and ORG and TITLE are
// joined by a blank into the info column. An address without a second line still prints address2
// with an empty value, while its empty region becomes "-".
const std::string kPhone21Out =
    "card\t1\nhv_peop_hist_address1\t12 Rue de l'\xC3\x89glise\nhv_peop_hist_address2\t\n"
    "hv_peop_hist_birthdate1\t1980-03-11\nhv_peop_hist_catg_id\tColl\xC3\xA8gues\nhv_peop_hist_city\tParis\n"
    "hv_peop_hist_coun_id\tFrance\nhv_peop_hist_email\tjm@example.org\nhv_peop_hist_first1\tJ\xC3\xA9r\xC3\xB4me\n"
    "hv_peop_hist_info\tAcme Engineer\nhv_peop_hist_last\tM\xC3\xBCller\nhv_peop_hist_phone1_id\tCELL\n"
    "hv_peop_hist_phone1_num\t+33 6 12 34 56 78\nhv_peop_hist_phone2_id\tWORK\n"
    "hv_peop_hist_phone2_num\t01 23 45 67 89\nhv_peop_hist_state\t-\nhv_peop_hist_zipcode\t75001\n";

// A desktop address book's 3.0 export: folded lines, "item" groups, TYPE=
// lists, escaped commas, a state of the list.
const std::string kDesktop30 =
    "BEGIN:VCARD\nVERSION:3.0\nN:Doe;John;Paul;Dr.;\nFN:Dr. John Paul Doe\nORG:Example\\, Inc.;Sales\n"
    "TITLE:Head\\, north\nitem1.TEL;type=work,voice:+1 555 0100\nitem1.X-ABLabel:Office\n"
    "TEL;TYPE=HOME:+1 555 0101\nitem2.ADR;TYPE=HOME:;Apt 4;100 Main Street;Spring\n field;IL;62701;USA\n"
    "NOTE:A long note that goes on and\n  on\nURL:https://example.com/~j\n doe\nBDAY:1975-12-24\n"
    "EMAIL;TYPE=INTERNET:john@example.com\nEND:VCARD\n";
// The given and middle names share first1, and the "Dr." prefix is dropped. Unfolding removes the
// line break and one blank, which turns "Spring" and " field" into Springfield. The two ORG parts
// and the TITLE make up info; NOTE is not printed, and without a ROLE there is no category line at
// all.
const std::string kDesktop30Out =
    "card\t1\nhv_peop_hist_address1\t100 Main Street\nhv_peop_hist_address2\tApt 4\n"
    "hv_peop_hist_birthdate1\t1975-12-24\nhv_peop_hist_city\tSpringfield\nhv_peop_hist_coun_id\tUSA\n"
    "hv_peop_hist_email\tjohn@example.com\nhv_peop_hist_first1\tJohn Paul\n"
    "hv_peop_hist_info\tExample, Inc. Sales Head, north\nhv_peop_hist_last\tDoe\nhv_peop_hist_phone1_id\tWORK\n"
    "hv_peop_hist_phone1_num\t+1 555 0100\nhv_peop_hist_phone2_id\tHOME\nhv_peop_hist_phone2_num\t+1 555 0101\n"
    "hv_peop_hist_state\tIL\nhv_peop_hist_website\thttps://example.com/~jdoe\nhv_peop_hist_zipcode\t62701\n";

// A mail program's 4.0 card in UTF-8 without a mark: groups, a tel: URI,
// a birthday without its year; no address, so the state is "-".
const std::string kMail40 =
    "BEGIN:VCARD\r\nVERSION:4.0\r\n"
    "N:\xCE\x9A\xCF\x89\xCE\xBD\xCF\x83\xCF\x84\xCE\xB1\xCE\xBD\xCF\x84\xCE\xAF\xCE\xBD\xCE\xBF\xCF\x85;"
    "\xCE\x95\xCE\xBB\xCE\xAD\xCE\xBD\xCE\xB7;;;\r\n"
    "gr1.TEL;VALUE=uri;TYPE=\"cell,voice\":tel:+30-69-1234-5678\r\nBDAY:--0311\r\n"
    "gr1.EMAIL;TYPE=work:eleni@example.gr\r\nEND:VCARD\r\n";
// A birthday without a year does not keep its month and day: --0311 is expected as 1900-01-01. The
// "tel:" prefix is dropped from the number, and of the list "cell,voice" only CELL becomes the
// type. Without an ADR no address column is printed, not even an empty one.
const std::string kMail40Out =
    "card\t1\nhv_peop_hist_birthdate1\t1900-01-01\nhv_peop_hist_email\teleni@example.gr\n"
    "hv_peop_hist_first1\t\xCE\x95\xCE\xBB\xCE\xAD\xCE\xBD\xCE\xB7\n"
    "hv_peop_hist_"
    "last\t\xCE\x9A\xCF\x89\xCE\xBD\xCF\x83\xCF\x84\xCE\xB1\xCE\xBD\xCF\x84\xCE\xAF\xCE\xBD\xCE\xBF\xCF\x85\n"
    "hv_peop_hist_phone1_id\tCELL\nhv_peop_hist_phone1_num\t+30-69-1234-5678\nhv_peop_hist_state\t-\n";

// The card stops in the middle of a TEL line, with neither a line break nor END:VCARD.
const std::string kDamaged = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Cut;Off\r\nTEL:12";
// The same message also stands for a path that does not exist and for a folder.
const char* const kNotACard = "[M121011] This file is not in the VCard format.\n";
// An empty file gets this message too, not the one about the format.
const char* const kNotVersion = "[M121012] The version of this VCard file is not the one the program reads.\n";

// Each test gets its own folder, since GoogleTest builds a new fixture object for every test.
struct DvfilesVcard : ::testing::Test {
  platform::testing::TempFolder dir;
  // Some tests write the same name twice in one folder. The second write has to replace the first,
  // or a run with --all would find two cards where one is expected.
  std::string Written(const std::string& name, const std::string& bytes) {
    const std::string path = dir / name;
    dvfilestest::WriteFile(path, bytes);
    return path;
  }
};

// Exit code 2 is kept for wrong arguments and 1 for files that are refused, so a script can tell
// the two apart.
TEST_F(DvfilesVcard, HelpListsItAndUsageErrorsExitTwo) {
  const auto help = dvfilestest::Dvfiles({"help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_THAT(help.out, HasSubstr("dvfiles vcard FILE [--all]"));
  EXPECT_THAT(help.out, HasSubstr("hv_peop_hist_address1"));
  // None of these files is created. The arguments must therefore be judged before a file is
  // opened, or the exit code would be 1. The cases are no file, two files, an unknown option, and
  // a word too many after a valid option.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"vcard"}, {"vcard", "a.vcf", "b.vcf"}, {"vcard", "a.vcf", "--every"}, {"vcard", "a.vcf", "--all", "x"}}) {
    const auto r = dvfilestest::Dvfiles(args);
    EXPECT_EQ(r.code, 2) << testing::PrintToString(args);
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, ::testing::StartsWith("usage: dvfiles"));
  }
}

TEST_F(DvfilesVcard, PrintsThePersonsColumnsOfEachShapeOfCard) {
  // File and Out are references to the namespace constants, which outlive the loop, so the cards
  // are not copied.
  const struct {
    const char* Name;
    const std::string& File;
    const std::string& Out;
  } cases[] = {{"phone-2.1.vcf", kPhone21, kPhone21Out},
               {"desktop-3.0.vcf", kDesktop30, kDesktop30Out},
               {"mail-4.0.vcf", kMail40, kMail40Out}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each file holds a single card, so --all must print exactly the same text, "card\t1"
    // included.
    for (const bool all : {false, true}) {
      std::vector<std::string> args = {"vcard", Written(c.Name, c.File)};
      if (all) args.push_back("--all");
      const auto r = dvfilestest::Dvfiles(args);
      EXPECT_EQ(r.code, 0) << r.err;
      EXPECT_EQ(r.out, c.Out);
      EXPECT_EQ(r.err, "");
    }
  }
  // The program's own export reads back as the person was written, in both
  // files.
  const TPeopleCardPerson tom{.Reference = u"M1",
                              .Last = u"Miller",
                              .First = u"Tom",
                              .Category = u"Family",
                              .Address1 = u"1 Rue Bleue",
                              .Address2 = u"-",
                              .Zip = u"75001",
                              .City = u"Paris",
                              .State = u"-",
                              .Country = u"France",
                              .Phone1 = u"0102",
                              .Phone2 = u"0607",
                              .Phone1Type = u"WORK",
                              .Phone2Type = u"CELL",
                              .Email = u"tom@example.org",
                              .Website = u"example.org"};
  // The same person is written in both file kinds, and the expected values do not differ between
  // them.
  for (const TPeopleCardFile file : {TPeopleCardFile::Unicode, TPeopleCardFile::Ansi}) {
    const auto r =
        dvfilestest::Dvfiles({"vcard", Written("tom.vcf", PeopleCardBytes(PeopleCardLines(tom, file), file))});
    ASSERT_EQ(r.code, 0) << r.err;
    // The map is not const because operator[] is used below: a column missing from the output
    // reads as an empty string and fails its comparison instead of throwing.
    std::map<std::string, std::string> f = dvfilestest::Fields(r.out);
    EXPECT_EQ(f["hv_peop_hist_last"], "Miller");
    EXPECT_EQ(f["hv_peop_hist_first1"], "Tom");
    EXPECT_EQ(f["hv_peop_hist_catg_id"], "Family");
    EXPECT_EQ(f["hv_peop_hist_address1"], "1 Rue Bleue");
    EXPECT_EQ(f["hv_peop_hist_city"], "Paris");
    EXPECT_EQ(f["hv_peop_hist_zipcode"], "75001");
    EXPECT_EQ(f["hv_peop_hist_coun_id"], "France");
    EXPECT_EQ(f["hv_peop_hist_phone1_num"], "0102");
    EXPECT_EQ(f["hv_peop_hist_email"], "tom@example.org");
    EXPECT_EQ(f["hv_peop_hist_website"], "example.org");
  }
}

TEST_F(DvfilesVcard, TheFirstCardOrEveryCardOfAnAddressBook) {
  // Only the first card, as the person form takes it.
  const std::string utf8Book = Written("utf8.vcf", kDesktop30 + "\n\n" + kMail40 + kDesktop30);
  // The book's other two cards must leave no trace here, so the output is compared whole with that
  // of the first card alone.
  const auto first = dvfilestest::Dvfiles({"vcard", utf8Book});
  EXPECT_EQ(first.code, 0) << first.err;
  EXPECT_EQ(first.out, kDesktop30Out);
  const auto all = dvfilestest::Dvfiles({"vcard", utf8Book, "--all"});
  EXPECT_EQ(all.code, 0) << all.err;
  // The first six characters of an expected output are "card\t1". Replacing them by "card\t2"
  // gives the text expected when the same card is second in a book. The string is taken by value,
  // so the shared constant stays as it is.
  auto renumbered = [](std::string out, int n) { return out.replace(0, 6, "card\t" + std::to_string(n)); };
  // The first card appears again as the third, which shows that equal cards are numbered and
  // printed separately and not merged.
  EXPECT_EQ(all.out, kDesktop30Out + renumbered(kMail40Out, 2) + renumbered(kDesktop30Out, 3));
  EXPECT_EQ(all.err, "");
  // A book that is not valid UTF-8 as a whole (the 2.1 card's raw byte) is
  // read as Windows-1252; the quoted-printable values keep their own
  // character set.
  const auto mixed =
      dvfilestest::Dvfiles({"vcard", Written("book.vcf", kMail40 + "\r\n" + kDesktop30 + kPhone21), "--all"});
  EXPECT_EQ(mixed.code, 0) << mixed.err;
  // The output repeats its column names for each card and the map holds one value a name. What is
  // compared here is the last card, the phone's, hence "card" is 3.
  std::map<std::string, std::string> last = dvfilestest::Fields(mixed.out);
  EXPECT_EQ(last["card"], "3");
  // This name was quoted-printable with its own CHARSET, while the category below was the raw byte
  // \xE8 and depends on the character set chosen for the whole file.
  EXPECT_EQ(last["hv_peop_hist_last"], "M\xC3\xBCller");
  EXPECT_EQ(last["hv_peop_hist_catg_id"], "Coll\xC3\xA8gues");
}

TEST_F(DvfilesVcard, ValuesAreEscapedAsIcsEscapesThem) {
  // The C++ literal, the card and the output each have their own escapes. "Back\\\\slash" puts two
  // backslashes in the file, the card reader makes them one, and the output doubles it again. In
  // the URL, "\\n" is the card's escape for a line break, which comes out as a blank before
  // "next". The NOTE is not printed.
  const auto r = dvfilestest::Dvfiles(
      {"vcard", Written("escaped.vcf",
                        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Back\\\\slash;Tab\tbed\r\nNOTE:C:\\\\x\r\n"
                        "URL:C:\\\\Temp\\nnext\r\nEND:VCARD\r\n")});
  EXPECT_EQ(r.code, 0) << r.err;
  // A tab or a line break never reaches the value: the reader makes both a
  // blank.
  EXPECT_EQ(r.out,
            "card\t1\nhv_peop_hist_first1\tTab bed\nhv_peop_hist_last\tBack\\\\slash\nhv_peop_hist_state\t-\n"
            "hv_peop_hist_website\tC:\\\\Temp next\n");
}

TEST_F(DvfilesVcard, RefusedFilesExitOneWithTheImportsMessage) {
  // A null Err marks the one file whose result depends on the option: it is read without --all and
  // refused with it.
  const struct {
    std::string Path;
    const char* Err;
  } cases[] = {
      {Written("damaged.vcf", kDamaged), kNotACard},
      {Written("notes.vcf", "Buy milk\r\n"), kNotACard},
      {dir / "gone.vcf", kNotACard},
      {dir.Path(), kNotACard},
      {Written("empty.vcf", ""), kNotVersion},
      {Written("five.vcf", "BEGIN:VCARD\r\nVERSION:5.0\r\nN:A;B\r\nEND:VCARD\r\n"), kNotVersion},
      // A later card damaged: nothing of the book is taken with --all.
      {Written("book-cut.vcf", kDesktop30 + kDamaged), nullptr},
  };
  // The files are already written when the loop starts, so both runs of a case read the same
  // bytes.
  for (const auto& c : cases) {
    for (const bool all : {false, true}) {
      SCOPED_TRACE(c.Path + (all ? " --all" : ""));
      std::vector<std::string> args = {"vcard", c.Path};
      if (all) args.push_back("--all");
      const auto r = dvfilestest::Dvfiles(args);
      // Without --all the damaged second card does no harm: the intact first card is printed and
      // the exit code is 0.
      if (!c.Err && !all) {
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, kDesktop30Out);
        continue;
      }
      EXPECT_EQ(r.code, 1);
      // With --all this also holds for the book whose first card is sound. Nothing may be printed
      // until every card has been read.
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, c.Err ? c.Err : kNotACard);
    }
  }
}

// The card is complete, from BEGIN to END, and its version is one the command reads, which leaves
// its size as the reason for the refusal.
TEST_F(DvfilesVcard, AFileOverTheImportsLimitIsRefusedUnread) {
  const std::string path = dir / "huge.vcf";
  {
    // The inner block closes the stream, so all bytes are on disk before the size is measured.
    std::ofstream out(path, std::ios::binary);
    out << "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Huge;One\r\n";
    const std::string block(1 << 20, 'x');
    // Seventeen notes of 1 MiB make 17,825,792 bytes of text, besides the property names and line
    // ends.
    for (int k = 0; k < 17; ++k) out << "NOTE:" << block << "\r\n";
    out << "END:VCARD\r\n";
  }
  // Should the limit be raised above this size, the test stops here and does not go on to compare
  // a refusal that no longer applies.
  ASSERT_GT(std::filesystem::file_size(path), kPeopleCardFileMax);
  for (const bool all : {false, true}) {
    std::vector<std::string> args = {"vcard", path};
    if (all) args.push_back("--all");
    const auto r = dvfilestest::Dvfiles(args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kNotACard);
  }
}

// python3-vobject (Debian's, for the tests only) on the people's sample
// cards agrees with every column both give.
TEST_F(DvfilesVcard, AnotherReaderAgreesOnTheSampleCards) {
  // A missing module is a failure, not a skipped test. The command goes through the shell, which
  // is why the import statement is quoted.
  ASSERT_EQ(std::system(("timeout 60 " + std::string(DOVRA_PYTHON3) + " -c 'import vobject'").c_str()), 0)
      << "python3-vobject is missing (scripts/debian-packages lists it)";
  for (const char* name : {"phone-2.1-qp", "desktop-3.0", "modern-4.0", "ansi-2.1", "three-cards", "greek-polish"}) {
    SCOPED_TRACE(name);
    const std::string file = std::string(DOVRA_VCARD_DIR) + "/" + name + ".vcf";
    const auto theirs = tooltest::Run(
        "timeout", {"120", DOVRA_PYTHON3, std::string(DOVRA_VCARD_DIR) + "/../card_fields.py", "fields", file});
    ASSERT_EQ(theirs.code, 0) << theirs.err;
    const auto ours = dvfilestest::Dvfiles({"vcard", file});
    ASSERT_EQ(ours.code, 0) << ours.err;
    // Without --all only the first card is printed, also for the sample with three cards.
    std::map<std::string, std::string> col = dvfilestest::Fields(ours.out);
    std::istringstream in(theirs.out);
    // Counts the comparisons that were made, so that a reader printing nothing useful cannot pass
    // the test by leaving nothing to compare.
    int both = 0;
    for (std::string line; std::getline(in, line);) {
      const size_t tab = line.find('\t');
      // Headings and lines without a tab carry no field.
      if (line.rfind("== ", 0) == 0 || tab == std::string::npos) continue;
      const std::string key = line.substr(0, tab), value = line.substr(tab + 1);
      // ASSERT_TRUE returns from the lambda only, not from the test. A missing column is reported
      // and not counted, and the remaining lines are still compared.
      auto same = [&](const char* column, const std::string& want) {
        ASSERT_TRUE(col.count(column)) << column;
        EXPECT_EQ(col[column], want) << column;
        ++both;
      };
      const std::map<std::string, const char*> plain = {
          {"Last", "hv_peop_hist_last"},        {"First", "hv_peop_hist_first1"}, {"Born", "hv_peop_hist_birthdate1"},
          {"Category", "hv_peop_hist_catg_id"}, {"Email", "hv_peop_hist_email"},  {"Website", "hv_peop_hist_website"}};
      if (plain.count(key)) {
        same(plain.at(key), value);
      } else if (key == "Phone1" || key == "Phone2") {
        const std::string n = key == "Phone1" ? "1" : "2";
        // Only the first tab of the line was used to part key and value, so a telephone's value
        // still holds its number, a tab and its type.
        const size_t t = value.find('\t');
        same(("hv_peop_hist_phone" + n + "_num").c_str(), value.substr(0, t));
        same(("hv_peop_hist_phone" + n + "_id").c_str(), value.substr(t + 1));
      } else if (key == "Address") {
        std::vector<std::string> parts;
        std::istringstream p(value);
        for (std::string part; std::getline(p, part, '|');) parts.push_back(part);
        // getline gives no last part when the text ends with the separator: "a||Paris||75001|"
        // yields five parts. Resizing to six makes the country an empty string and keeps the
        // indexes below within the vector.
        parts.resize(6);
        same("hv_peop_hist_address1", parts[0]);
        same("hv_peop_hist_address2", parts[1]);
        same("hv_peop_hist_city", parts[2]);
        // The fourth part, parts[3], is not compared. Our column has "-" where a card gives no
        // state, so the two could differ without a disagreement about the card.
        same("hv_peop_hist_zipcode", parts[4]);
        if (!parts[5].empty()) same("hv_peop_hist_coun_id", parts[5]);
      } else if (key == "Organisation") {
        // Only the beginning is compared, because our column goes on with the title after the
        // organisation.
        EXPECT_EQ(col["hv_peop_hist_info"].substr(0, value.size()), value);
        ++both;
      }
    }
    // At least three agreeing places are required of each sample.
    EXPECT_GE(both, 3);
  }
}

}  // namespace
}  // namespace dovra
