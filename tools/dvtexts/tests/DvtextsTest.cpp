// dvtexts as a separate process over small catalogue sets.
#include <gtest/gtest.h>

#include "data/tests/CatalogueFixture.h"
#include "tools/dvetool/tests/RunTool.h"

namespace {

using platform::testing::ReadTextFile;
using platform::testing::TempFolder;
using platform::testing::WriteTextFile;

tooltest::Result Dvtexts(const std::vector<std::string>& args) {
  return tooltest::Run(DVTEXTS_PATH, args);
}

TEST(DvtextsTest, CheckAcceptsAValidSetAndListsTheTextsEqualToTheEnglish) {
  TempFolder folder;
  dovra::texts::testing::WriteCatalogues(folder.Path());
  auto result = Dvtexts({"check", folder.Path()});
  EXPECT_EQ(result.code, 0) << result.err;
  // 11 catalogues times 6 texts give the 66 rows. The exact match also shows that a folder without
  // qt adds no line about Qt's texts.
  EXPECT_EQ(result.out, folder.Path() + ": 11 catalogues of 6 texts each, 66 rows\n");
  EXPECT_EQ(result.err, "");
  auto same = Dvtexts({"check", folder.Path(), "--same"});
  EXPECT_EQ(same.code, 0);
  EXPECT_NE(same.out.find(folder / "ro.po"), std::string::npos);
  EXPECT_NE(same.out.find(": 1000|lb_hvco_lang|0: Dovra\n"), std::string::npos);
}

TEST(DvtextsTest, CheckNamesEveryFaultOnStandardErrorAndFails) {
  TempFolder folder;
  dovra::texts::testing::WriteCatalogues(folder.Path());
  std::string fr = ReadTextFile(folder / "fr.po");
  fr.replace(fr.find("msgstr \"Settings (fr)\""), 22, "msgstr \"&Param\xC3\xA8tres\"");
  WriteTextFile(folder / "fr.po", fr);
  // A second fault in another file: one run must report both, since the check gathers its errors
  // before it fails.
  std::remove((folder / "ro.po").c_str());
  auto result = Dvtexts({"check", folder.Path()});
  EXPECT_EQ(result.code, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find(folder / "fr.po" + ":20: 10xx|lb_title|0: \"&\" in the text"), std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find(folder / "ro.po" + ": missing;"), std::string::npos) << result.err;
  // A missing DIR is a wrong call and ends with 2, apart from the 1 of refused catalogues.
  EXPECT_EQ(Dvtexts({"check"}).code, 2);
}

TEST(DvtextsTest, CheckHoldsTheCataloguesOfQtsTextsWhenTheFolderHasThem) {
  TempFolder folder;
  dovra::texts::testing::WriteCatalogues(folder.Path());
  auto qt = [&](const std::string& file, const std::string& text) {
    WriteTextFile(folder / ("qt/" + file + ".po"),
                  "msgid \"\"\nmsgstr \"\"\n\"Language: " + file +
                      "\\n\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\"Plural-Forms: nplurals=2; "
                      "plural=(n != 1);\\n\"\n\nmsgctxt \"QLineEdit\"\nmsgid \"&Undo\"\nmsgstr \"" +
                      text + "\"\n");
  };
  // One file is enough to make the qt folder exist, which turns the check of Qt's texts on; from
  // then on pt.po is required as well.
  qt("ro", "&Anulează");
  auto missing = Dvtexts({"check", folder.Path()});
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find(folder / "qt/pt.po" + ": missing;"), std::string::npos) << missing.err;
  qt("pt", "Anular");
  // Qt's texts keep their accelerator marks, the reverse of the table's texts: "&Undo" has one,
  // "Anular" none.
  auto lost = Dvtexts({"check", folder.Path()});
  EXPECT_EQ(lost.code, 1);
  EXPECT_NE(lost.err.find(folder / "qt/pt.po" + ":7: QLineEdit \"&Undo\": 1 accelerator mark"), std::string::npos)
      << lost.err;
  qt("pt", "&Anular");
  auto good = Dvtexts({"check", folder.Path()});
  EXPECT_EQ(good.code, 0) << good.err;
  EXPECT_EQ(good.out, folder.Path() + ": 11 catalogues of 6 texts each, 66 rows\n" + folder / "qt/pt.po" +
                          ": 1 of Qt's texts\n" + folder / "qt/ro.po" + ": 1 of Qt's texts\n");
}

TEST(DvtextsTest, MergeMakesANewEnglishTextFuzzyInTheOthersUntilTranslated) {
  TempFolder folder;
  dovra::texts::testing::WriteCatalogues(folder.Path());
  std::string en = ReadTextFile(folder / "en.po");
  en += "\nmsgctxt \"1000|bt_save|0\"\nmsgid \"Save\"\nmsgstr \"Save\"\n";
  WriteTextFile(folder / "en.po", en);
  // The key is in English alone so far, so the set is refused until the merge carries it over.
  EXPECT_EQ(Dvtexts({"check", folder.Path()}).code, 1);

  auto merged = Dvtexts({"merge", folder.Path()});
  EXPECT_EQ(merged.code, 0) << merged.err;
  EXPECT_NE(merged.out.find(folder / "de.po" + ": 1 added, 0 changed, 0 removed\n"), std::string::npos);
  auto check = Dvtexts({"check", folder.Path()});
  EXPECT_EQ(check.code, 1);
  EXPECT_NE(check.err.find("de.po:45: 1000|bt_save|0: fuzzy; check the translation and remove the flag\n"),
            std::string::npos)
      << check.err;
  // The merged entry still holds the English "Save", but while it is fuzzy only the flag is
  // reported.
  EXPECT_EQ(check.err.find("the same as the English"), std::string::npos) << check.err;

  // A translator's pass: the texts written, the flags gone.
  for (const auto& language : dovra::texts::Languages()) {
    // English is the merge's source and gets no flag; find would return npos here and replace
    // would throw.
    if (language.file == "en") continue;
    std::string path = folder / (std::string(language.file) + ".po");
    std::string text = ReadTextFile(path);
    text.replace(text.find("#, fuzzy\n"), 9, "");
    // The search runs from the end because the new entry is the last. "Save de" differs from
    // "Save", so it does not count as left in English.
    text.replace(text.rfind("msgstr \"Save\""), 13, "msgstr \"Save " + std::string(language.file) + "\"");
    WriteTextFile(path, text);
  }
  auto done = Dvtexts({"check", folder.Path()});
  EXPECT_EQ(done.code, 0) << done.err;
  // Nothing left to carry: a second merge leaves the files as they are.
  std::string de = ReadTextFile(folder / "de.po");
  EXPECT_EQ(Dvtexts({"merge", folder.Path()}).code, 0);
  EXPECT_EQ(ReadTextFile(folder / "de.po"), de);
}

}  // namespace
