// formview as outside checks run it: the list, a screenshot of the form's
// pixel size at a scale, states, the component listing and its errors.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <utility>

#include "platform/tests/TempFolder.h"
#include "tools/dvetool/tests/RunTool.h"

namespace {

tooltest::Result Formview(const std::vector<std::string>& args) {
  return tooltest::Run(FORMVIEW_PATH, args);
}

// A PNG's size from its header (the IHDR chunk's first two fields).
std::pair<uint32_t, uint32_t> PngSize(const std::string& file) {
  const std::string bytes = tooltest::ReadAll(file);
  if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0 || bytes.compare(12, 4, "IHDR") != 0) return {0, 0};
  auto be32 = [&](size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
    return v;
  };
  return {be32(16), be32(20)};
}

class FormviewTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(FFolder.Path().empty()); }
  platform::testing::TempFolder FFolder;
  const std::string& FDir = FFolder.Path();
};

TEST_F(FormviewTest, ListPrintsEveryRegisteredFormWithItsStates) {
  const tooltest::Result r = Formview({"--list"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("fmsample\tenabled disabled\n"), std::string::npos) << r.out;
}

TEST_F(FormviewTest, OutWritesAPngOfTheFormsPixelsAtItsScale) {
  const struct {
    std::vector<std::string> extra;
    std::pair<uint32_t, uint32_t> size;
  } cases[] = {
      {{}, {480, 320}},  // the client of the sample's 480 x 320
      {{"--state", "disabled"}, {480, 320}},
      {{"--scale", "1.5"}, {720, 480}},
      {{"--lang", "DE", "--scale", "1.25"}, {600, 400}},
  };
  for (const auto& c : cases) {
    const std::string png = FDir + "/x.png";
    std::vector<std::string> args = {"fmsample", "--out", png};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const tooltest::Result r = Formview(args);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(PngSize(png), c.size) << args.back();
    std::remove(png.c_str());
  }
}

// A form the program never shows, which only carries texts and pictures
// for others, is laid out as a sheet of what it carries instead of a plain
// window: a good part of its pixels differ from its most common colour.
TEST_F(FormviewTest, AFormThatOnlyCarriesTextsAndPicturesShowsWhatItCarries) {
  for (const char* form : {"fm0901"}) {
    SCOPED_TRACE(form);
    const std::string png = FDir + "/" + form + ".png";
    const tooltest::Result r = Formview({form, "--out", png});
    ASSERT_EQ(r.code, 0) << r.err;
    const QImage image(QString::fromStdString(png));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 960);
    std::map<QRgb, int64_t> counts;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
    int64_t most = 0;
    for (const auto& [colour, n] : counts) most = std::max(most, n);
    const int64_t all = int64_t{image.width()} * image.height();
    EXPECT_GT(all - most, all / 100) << "a plain window";
  }
}

TEST_F(FormviewTest, ComponentsListsTheWalkersTableInCreationOrder) {
  const tooltest::Result r = Formview({"fmsample", "--components"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "fmsample\tTForm\t\t\t0\tfixed\tDovra\t");
  EXPECT_NE(r.out.find("\ned_name\tTEdit\tfmsample\tpn_body\t1\ttranslated\t\tName|The person's full name\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\nmi_copy\tTMenuItem\tfmsample\tpm_body\t1\ttranslated\t&Copy\tCopy|Copies the name\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("\ntm_tick\tTTimer\tfmsample\t\t1\t-\t\t\n"), std::string::npos);
  EXPECT_LT(r.out.find("\nlb_title\t"), r.out.find("\nbt_cancel\t"));
}

TEST_F(FormviewTest, WrongFormsStatesDatabasesAndArgumentsAreRefused) {
  const struct {
    std::vector<std::string> args;
    int code;
    const char* says;
  } cases[] = {
      {{"fm0999", "--out", "x.png"}, 1, "no form fm0999 is registered"},
      {{"fmsample", "--state", "view", "--out", "x.png"}, 1, "has no state view"},
      {{"fmsample", "--db", "/nonexistent/none.adb", "--out", "x.png"}, 1, "cannot open the database"},
      {{"fmsample", "--out", "/nonexistent/x.png"}, 1, "cannot write"},
      {{"fmsample", "--scale", "9", "--out", "x.png"}, 2, "--scale takes"},
      {{"fmsample", "--colour", "red"}, 2, "unknown option --colour"},
      {{"--list", "fmsample"}, 2, "--list takes no form"},
      {{}, 2, "no form named"},
      {{"fmsample", "--state"}, 2, "--state needs a value"},
      {{"fmsample", "--lang", "de", "--out", "x.png"},
       2,
       "--lang takes a language's code: FR EN DE NL IT HU PL CZ ES PT RO"},
  };
  for (const auto& c : cases) {
    const tooltest::Result r = Formview(c.args);
    EXPECT_EQ(r.code, c.code) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

// A form that raises, and the program's encrypted databases: formview
// ends (a hang shows as timeout's 124) with the form's own words, and
// opens the built master and a copy of it with the program's key.
TEST_F(FormviewTest, AFormThatRaisesEndsWithItsTextAndTheProgramsDatabasesOpen) {
  const std::string png = FDir + "/x.png";
  const tooltest::Result raised = tooltest::Run("timeout", {"120", FORMVIEW_PATH, "fm1090", "--out", png});
  EXPECT_EQ(raised.code, 1) << raised.err;
  EXPECT_NE(raised.err.find("formview: the form raised: "), std::string::npos) << raised.err;
  EXPECT_NE(raised.err.find("fm1090 raised an exception"), std::string::npos) << raised.err;

  const std::string copy = FDir + "/Dovra.adb";
  { std::ofstream(copy, std::ios::binary) << tooltest::ReadAll(DOVRA_MASTER); }
  for (const std::string& db : {std::string(DOVRA_MASTER), copy}) {
    const tooltest::Result r = Formview({"fmsample", "--db", db, "--out", png});
    EXPECT_EQ(r.code, 0) << db << ": " << r.err;
    EXPECT_EQ(PngSize(png), (std::pair<uint32_t, uint32_t>{480, 320})) << db;
    std::remove(png.c_str());
  }
}

}  // namespace
