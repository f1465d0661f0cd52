// The help content in the built master as the help windows read it: every
// topic with its title in each language, the shortcut list with its heading
// and its " F8" row per language in the order of its index, one version
// history per language and the one cloud agreement; and the release notes
// the program builds in from the same catalogues.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "MasterTesting.h"
#include "data/HelpCatalogues.h"
#include "data/Languages.h"
#include "data/ReleaseNotes.h"
#include "data/TextCatalogues.h"
#include "platform/db/Fields.h"

namespace dovra {
namespace {

using namespace dovra::testing;

const fs::path kSources = DOVRA_TEST_SOURCE_DIR;

class MasterHelp : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(DOVRA_TEST_MASTER, master_);
    dbs_.Database("DBHvMaster", master_, 3072).Open();
  }
  // Every row of a query, each row its columns' texts joined by "|".
  std::vector<std::string> Rows(const std::u16string& sql) {
    dve::TDVEQuery& q = dbs_.Query("DBHvMaster", sql);
    q.Open();
    std::vector<std::string> rows;
    for (q.First(); !q.Eof(); q.Next()) {
      std::string row;
      for (int32_t i = 0; i < q.FieldCount(); ++i) row += (i ? "|" : "") + Utf8(q.Fields(i)->AsString());
      rows.push_back(row);
    }
    q.Close();
    return rows;
  }

  ScratchFolder folder_;
  const std::string master_ = folder_.File("DvMaster.adb");
  Databases dbs_;
};

TEST_F(MasterHelp, EveryTopicHasItsTitleAndTextInEveryLanguage) {
  std::map<std::string, std::set<int>> topics;
  for (const std::string& row :
       Rows(u"SELECT hv_syst_help_lang, hv_syst_help_num, hv_syst_help_header, hv_syst_help_unicode_text, "
            u"hv_syst_help_repo_num FROM hv_syst_help")) {
    SCOPED_TRACE(row.substr(0, 60));
    std::vector<std::string> f;
    for (size_t at = 0, bar; at <= row.size(); at = bar + 1) {
      bar = row.find('|', at);
      if (bar == std::string::npos) bar = row.size();
      f.push_back(row.substr(at, bar - at));
    }
    ASSERT_EQ(f.size(), 5u);
    EXPECT_TRUE(topics[f[0]].insert(std::stoi(f[1])).second) << "twice";
    EXPECT_FALSE(f[2].empty());
    EXPECT_GT(f[3].size(), 100u);
    // A printed topic carries its number, one left out "99".
    EXPECT_TRUE(f[4] == f[1] || f[4] == std::string(texts::kNotPrinted)) << f[4];
  }
  const std::set<int> all(texts::HelpTopics().begin(), texts::HelpTopics().end());
  ASSERT_EQ(all.size(), 16u);
  for (const texts::Language& language : texts::Languages()) EXPECT_EQ(topics[std::string(language.code)], all);
  EXPECT_EQ(topics.size(), texts::kLanguageCount);
  // Paragraphs as the memos show them.
  const std::vector<std::string> overview = Rows(
      u"SELECT hv_syst_help_unicode_text FROM hv_syst_help WHERE hv_syst_help_lang = 'EN' AND hv_syst_help_num = 0");
  ASSERT_EQ(overview.size(), 1u);
  EXPECT_NE(overview[0].find("\r\n\r\n"), std::string::npos);
}

TEST_F(MasterHelp, TheOwnCollectionsTitleIsTheNameItHasWhileNoKindIsChosen) {
  // The start screen and the language switch take topic 83's title for the
  // collection's name, so it must be the one its own form shows.
  const texts::CatalogueCheck catalogues = texts::CheckCatalogues((kSources / "texts").string());
  ASSERT_TRUE(catalogues.Ok());
  std::map<std::string, std::u16string> names;
  for (const texts::TextRow& row : catalogues.rows)
    if (row.form == "3001" && row.code == "lb_free_head" && row.tag == "0") names[row.lang] = row.text;
  ASSERT_EQ(names.size(), texts::kLanguageCount);
  for (const auto& [lang, name] : names) {
    EXPECT_EQ(Rows(u"SELECT hv_syst_help_header FROM hv_syst_help WHERE hv_syst_help_num = '83' AND "
                   u"hv_syst_help_lang = '" +
                   Wide(lang) + u"'"),
              std::vector<std::string>{Utf8(name)})
        << lang;
  }
}

TEST_F(MasterHelp, TheShortcutListHasItsHeadingFirstAndAnF8RowInEveryLanguage) {
  for (const texts::Language& language : texts::Languages()) {
    SCOPED_TRACE(std::string(language.code));
    // As the help centre reads it: by its index, filtered to the language.
    dve::TDVETable& keys = dbs_.Table("DBHvMaster", u"hv_syst_key");
    keys.SetIndexName(u"@hv_syst_key_action_id");
    keys.SetFilter(u"hv_syst_key_action_language = \"" + Wide(std::string(language.code)) + u"\"");
    keys.SetFiltered(true);
    keys.Open();
    std::vector<int> ids;
    int f8 = 0;
    for (keys.First(); !keys.Eof(); keys.Next()) {
      ids.push_back(keys.FieldByName(u"hv_syst_key_action_id")->AsInteger());
      const std::u16string function = keys.FieldByName(u"hv_syst_key_action_function_key")->AsString();
      if (function == u" F8") ++f8;
      if (ids.back() == 0) {
        EXPECT_TRUE(function.empty());
        EXPECT_FALSE(keys.FieldByName(u"hv_syst_key_action_description")->AsString().empty());
      } else if (!function.empty()) {
        EXPECT_EQ(function[0], u' ') << Utf8(function);
      }
    }
    keys.Close();
    ASSERT_GT(ids.size(), 10u);
    EXPECT_EQ(ids.front(), 0);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 0), 1);
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    EXPECT_EQ(f8, 1);
  }
  // Every language lists the same keys.
  EXPECT_EQ(Rows(u"SELECT COUNT(*) FROM hv_syst_key WHERE hv_syst_key_action_language = 'HU'"),
            Rows(u"SELECT COUNT(*) FROM hv_syst_key WHERE hv_syst_key_action_language = 'EN'"));
}

TEST_F(MasterHelp, OneHistoryPerLanguageAndOneAgreement) {
  std::vector<std::string> expected;
  for (const texts::Language& language : texts::Languages()) expected.push_back(std::string(language.code));
  EXPECT_EQ(Rows(u"SELECT hv_syst_hvco_lang FROM hv_syst_hvco"), expected);
  for (const std::string& history : Rows(u"SELECT hv_syst_hvco_unicode_text FROM hv_syst_hvco"))
    EXPECT_NE(history.find("Dovra 2016 ("), std::string::npos) << history;
  const std::vector<std::string> contract = Rows(u"SELECT hv_syst_contract_memo FROM hv_syst_contract");
  ASSERT_EQ(contract.size(), 1u);
  EXPECT_TRUE(contract[0].starts_with("Dovra cloud agreement\r\n")) << contract[0];
}

TEST(ReleaseNotes, TheProgramHoldsTheCataloguesNotesOfEveryLanguage) {
  const texts::HelpContent help = texts::ReadHelpCatalogues((kSources / "help").string(), "data/help");
  ASSERT_TRUE(help.Ok()) << help.errors.front();
  ASSERT_EQ(help.notes.size(), texts::kLanguageCount);
  for (const texts::HelpTextRow& notes : help.notes) {
    EXPECT_EQ(texts::ReleaseNotes(notes.lang), notes.text) << notes.lang;
    EXPECT_NE(notes.text.find(u"\r\n\r\n"), std::u16string::npos) << notes.lang;
  }
  EXPECT_TRUE(texts::ReleaseNotes("XX").empty());
  EXPECT_TRUE(texts::ReleaseNotes("hu").empty());  // codes are upper case
}

}  // namespace
}  // namespace dovra
