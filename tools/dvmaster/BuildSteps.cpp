// The further steps of the master's build, after the schema, the rows and
// the two lists: each later source (the interface texts, the help rows,
// the report rows of the modules) adds its step here, in the order the
// steps are to run.
#include <string>

#include "data/Languages.h"
#include "data/TextCatalogues.h"
#include "engine/components/DVEDatabase.h"
#include "engine/components/DVETable.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Encoding.h"
#include "tools/dvmaster/MasterBuild.h"

namespace dvmaster {
namespace {

constexpr char16_t kTexts[] = u"hv_syst_multi";
constexpr char16_t kLanguageRows[] = u"hv_syst_enable_lang";

// The languages' rows hold the one list of languages (codes and own names,
// in its order), which the texts and the language switch read too.
void CheckLanguageRows(MasterBuild& build) {
  const std::string shown = build.Shown("rows/hv_syst_enable_lang.sql");
  const std::u16string l = kLanguageRows;
  dve::TDVETable table(nullptr);
  table.SetSessionName(build.Database().SessionName());
  table.SetDatabaseName(build.Database().DatabaseName());
  table.SetTableName(l);
  table.Open();
  std::string rows;
  for (table.First(); !table.Eof(); table.Next()) {
    rows += (rows.empty() ? "" : ", ") + platform::Utf16ToUtf8(table.FieldByName(l + u"_desc")->AsString()) + " " +
            platform::Utf16ToUtf8(table.FieldByName(l + u"_long")->AsString());
  }
  table.Close();
  std::string list;
  for (const dovra::texts::Language& language : dovra::texts::Languages()) {
    list += (list.empty() ? "" : ", ") + std::string(language.code) + " " + std::string(language.name);
  }
  if (rows != list) {
    throw SourceError(Where(shown, 0,
                            "the languages must be the one list's (data/Languages.cpp), in its order: " + list +
                                "; the rows have " + rows));
  }
}

// The interface texts: the eleven catalogues of texts/, held to the texts
// table's rules, become the rows of hv_syst_multi, catalogue after
// catalogue in table order and each in file order (the first row of a key
// wins, so the order is the table's meaning).
void PutTexts(MasterBuild& build) {
  const std::string shown = build.Shown("texts");
  const dovra::texts::CatalogueCheck check = dovra::texts::CheckCatalogues(build.SourcePath("texts"), shown);
  if (!check.Ok()) {
    std::string all;
    for (const std::string& error : check.errors) all += (all.empty() ? "" : "\n") + error;
    throw SourceError(all);
  }
  const std::u16string t = kTexts;
  if (build.RowCount(t) != 0) {
    throw SourceError(Where(build.Shown("rows/hv_syst_multi.sql"), 0,
                            "hv_syst_multi is filled from " + shown + " alone; it ships no row file"));
  }
  // Each value against its column: the engine would cut a longer one
  // without a word, and a cut key is never found.
  struct Column {
    const char16_t* suffix;
    const char* what;
  };
  const Column columns[] = {{u"_lang", "language code"},
                            {u"_form", "form"},
                            {u"_code", "component name"},
                            {u"_tag", "tag"},
                            {u"_text", "text"}};
  int32_t widths[5];
  for (size_t i = 0; i < 5; ++i) widths[i] = build.TextWidth(t, t + columns[i].suffix, shown, 0);
  for (const dovra::texts::TextRow& row : check.rows) {
    const std::u16string values[5] = {platform::Utf8ToUtf16(row.lang), platform::Utf8ToUtf16(row.form),
                                      platform::Utf8ToUtf16(row.code), platform::Utf8ToUtf16(row.tag), row.text};
    for (size_t i = 0; i < 5; ++i) {
      if (widths[i] > 0 && static_cast<int64_t>(values[i].size()) > widths[i]) {
        const dovra::texts::Language* language = dovra::texts::LanguageByCode(row.lang);
        throw SourceError(Where(shown + "/" + std::string(language->file) + ".po", row.line,
                                row.form + "|" + row.code + "|" + row.tag + ": the " + columns[i].what + " has " +
                                    std::to_string(values[i].size()) + " characters; the column " +
                                    platform::Utf16ToUtf8(t + columns[i].suffix) + " holds " +
                                    std::to_string(widths[i])));
      }
    }
  }
  build.InOneTransaction([&] {
    dve::TDVETable table(nullptr);
    table.SetSessionName(build.Database().SessionName());
    table.SetDatabaseName(build.Database().DatabaseName());
    table.SetTableName(t);
    table.Open();
    platform::TField* fields[5];
    for (size_t i = 0; i < 5; ++i) fields[i] = table.FieldByName(t + columns[i].suffix);
    for (const dovra::texts::TextRow& row : check.rows) {
      table.Append();
      fields[0]->SetAsWideString(platform::Utf8ToUtf16(row.lang));
      fields[1]->SetAsWideString(platform::Utf8ToUtf16(row.form));
      fields[2]->SetAsWideString(platform::Utf8ToUtf16(row.code));
      fields[3]->SetAsWideString(platform::Utf8ToUtf16(row.tag));
      fields[4]->SetAsWideString(row.text);
      table.Post();
    }
    table.Close();
  });
}

}  // namespace

const std::vector<BuildStep>& FurtherBuildSteps() {
  static const std::vector<BuildStep> steps = {
      {"languages", &CheckLanguageRows},
      {"texts", &PutTexts},
  };
  return steps;
}

}  // namespace dvmaster
