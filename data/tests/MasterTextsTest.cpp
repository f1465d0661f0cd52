// The interface texts in the built master: hv_syst_multi holds the eleven
// catalogues' entries, in table order and each catalogue's file order, as
// the text service (which takes the first row of a key) and the upgrade's
// located look-ups read them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MasterTesting.h"
#include "data/Languages.h"
#include "data/TextCatalogues.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Variant.h"

namespace dovra {
namespace {

using namespace dovra::testing;

const fs::path kSources = DOVRA_TEST_SOURCE_DIR;

struct Row {
  std::string lang, form, code, tag;
  std::u16string text;
  bool operator==(const Row&) const = default;
};

void PrintTo(const Row& row, std::ostream* os) {
  *os << row.lang << " " << row.form << "|" << row.code << "|" << row.tag << " \"" << Utf8(row.text) << "\"";
}

class MasterTexts : public ::testing::Test {
 protected:
  void SetUp() override { fs::copy_file(DOVRA_TEST_MASTER, master_); }
  dve::TDVETable& Texts() {
    if (texts_ == nullptr) {
      dbs_.Database("DBHvMaster", master_, 3072).Open();
      texts_ = &dbs_.Table("DBHvMaster", u"hv_syst_multi");
      texts_->Open();
    }
    return *texts_;
  }
  // The table's rows in stored order.
  std::vector<Row> Stored() {
    dve::TDVETable& t = Texts();
    std::vector<Row> rows;
    for (t.First(); !t.Eof(); t.Next()) {
      auto f = [&](const char16_t* column) { return t.FieldByName(column)->AsString(); };
      rows.push_back({Utf8(f(u"hv_syst_multi_lang")), Utf8(f(u"hv_syst_multi_form")), Utf8(f(u"hv_syst_multi_code")),
                      Utf8(f(u"hv_syst_multi_tag")), f(u"hv_syst_multi_text")});
    }
    return rows;
  }

  ScratchFolder folder_;
  const std::string master_ = folder_.File("DvMaster.adb");
  Databases dbs_;
  dve::TDVETable* texts_ = nullptr;
};

// The catalogues' own rows, as the converter makes them.
std::vector<Row> FromCatalogues() {
  texts::CatalogueCheck check = texts::CheckCatalogues((kSources / "texts").string());
  EXPECT_TRUE(check.Ok()) << (check.errors.empty() ? "" : check.errors.front());
  std::vector<Row> rows;
  for (const texts::TextRow& r : check.rows) rows.push_back({r.lang, r.form, r.code, r.tag, r.text});
  return rows;
}

TEST_F(MasterTexts, HoldEveryEntryOfTheElevenCataloguesInTableAndFileOrder) {
  const std::vector<Row> stored = Stored();
  const std::vector<Row> expected = FromCatalogues();
  // One row per entry, headers left out.
  size_t entries = 0;
  for (const texts::Language& language : texts::Languages()) {
    std::string po = ReadText(kSources / "texts" / (std::string(language.file) + ".po"));
    for (size_t at = po.find("\nmsgctxt "); at != std::string::npos; at = po.find("\nmsgctxt ", at + 1)) ++entries;
  }
  EXPECT_EQ(stored.size(), entries);
  ASSERT_EQ(stored.size(), expected.size());
  // The "DE" rows are de.po's entries in file order: the first and the last
  // three, then all.
  std::vector<Row> de;
  std::vector<Row> dePo;
  for (const Row& r : stored)
    if (r.lang == "DE") de.push_back(r);
  for (const Row& r : expected)
    if (r.lang == "DE") dePo.push_back(r);
  ASSERT_GE(de.size(), 6u);
  ASSERT_EQ(de.size(), dePo.size());
  for (size_t i : {size_t{0}, size_t{1}, size_t{2}, de.size() - 3, de.size() - 2, de.size() - 1})
    EXPECT_EQ(de[i], dePo[i]) << "DE row " << i;
  EXPECT_TRUE(stored == expected);
  // Languages follow one another in the table's order.
  std::vector<std::string> order;
  for (const Row& r : stored)
    if (order.empty() || order.back() != r.lang) order.push_back(r.lang);
  std::vector<std::string> languages;
  for (const texts::Language& language : texts::Languages()) languages.emplace_back(language.code);
  EXPECT_EQ(order, languages);
}

TEST_F(MasterTexts, CarryNoAcceleratorMarkAndOnlyTheTablesCodes) {
  int withMark = 0;
  int smallEn = 0;
  for (const Row& r : Stored()) {
    if (r.text.find(u'&') != std::u16string::npos) ++withMark;
    // The service compares the code exactly.
    if (r.lang == "en") ++smallEn;
    EXPECT_NE(texts::LanguageByCode(r.lang), nullptr) << r.lang;
  }
  EXPECT_EQ(withMark, 0);
  EXPECT_EQ(smallEn, 0);
}

TEST_F(MasterTexts, TheUpgradesLocatedTextsFindTheirCaptionFirst) {
  // The five texts the upgrade locates on form, code and language without
  // a tag: the first row so found must be the caption.
  const std::pair<const char16_t*, const char16_t*> keys[] = {{u"9941", u"pn_encrypt"},
                                                              {u"9940", u"pn_upgrade"},
                                                              {u"9940", u"lb_upgrade_table"},
                                                              {u"9940", u"lb_upgrade_record"},
                                                              {u"9940", u"lb_index"}};
  dve::TDVETable& t = Texts();
  for (const auto& [form, code] : keys) {
    for (const texts::Language& language : texts::Languages()) {
      SCOPED_TRACE(Utf8(form) + "|" + Utf8(code) + " " + std::string(language.code));
      const std::u16string lang = Wide(std::string(language.code));
      ASSERT_TRUE(
          t.Locate(u"hv_syst_multi_form;hv_syst_multi_code;hv_syst_multi_lang",
                   platform::Variant::VariantArray({platform::Variant(std::u16string(form)),
                                                    platform::Variant(std::u16string(code)), platform::Variant(lang)}),
                   0));
      EXPECT_EQ(t.FieldByName(u"hv_syst_multi_tag")->AsString(), u"0");
      EXPECT_FALSE(t.FieldByName(u"hv_syst_multi_text")->AsString().empty());
    }
  }
}

}  // namespace
}  // namespace dovra
