// The further steps of the master's build, after the schema, the rows and
// the two lists: each later source (the interface texts, the help rows,
// the report rows of the modules) adds its step here, in the order the
// steps are to run.
#include <string>

#include "data/HelpCatalogues.h"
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
constexpr char16_t kHelp[] = u"hv_syst_help";
constexpr char16_t kKeys[] = u"hv_syst_key";
constexpr char16_t kHistory[] = u"hv_syst_hvco";
constexpr char16_t kContract[] = u"hv_syst_contract";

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

// A table of the new file, open for appending; closed when it goes.
class AppendTable {
 public:
  AppendTable(MasterBuild& build, const std::u16string& name) : FTable(nullptr) {
    FTable.SetSessionName(build.Database().SessionName());
    FTable.SetDatabaseName(build.Database().DatabaseName());
    FTable.SetTableName(name);
    FTable.Open();
  }
  ~AppendTable() { FTable.Close(); }
  AppendTable(const AppendTable&) = delete;
  AppendTable& operator=(const AppendTable&) = delete;
  platform::TField* Field(const std::u16string& name) { return FTable.FieldByName(name); }
  dve::TDVETable& Table() { return FTable; }

 private:
  dve::TDVETable FTable;
};

// The help content: the eleven catalogues of help/ become the help
// centre's topics and shortcut list, the version histories and the cloud
// agreement (en.po's: the table has no language). Each text is held against
// its column, as the texts are.
void PutHelp(MasterBuild& build) {
  const std::string shown = build.Shown("help");
  const dovra::texts::HelpContent help = dovra::texts::ReadHelpCatalogues(build.SourcePath("help"), shown);
  if (!help.Ok()) {
    std::string all;
    for (const std::string& error : help.errors) all += (all.empty() ? "" : "\n") + error;
    throw SourceError(all);
  }
  for (const std::u16string& table :
       {std::u16string(kHelp), std::u16string(kKeys), std::u16string(kHistory), std::u16string(kContract)}) {
    if (build.RowCount(table) != 0) {
      throw SourceError(
          Where(build.Shown("rows/" + platform::Utf16ToUtf8(table) + ".sql"), 0,
                platform::Utf16ToUtf8(table) + " is filled from " + shown + " alone; it ships no row file"));
    }
  }
  const auto fits = [&](const std::u16string& table, const char16_t* suffix, const std::u16string& value,
                        const std::string& lang, int line, const std::string& what) {
    const int32_t width = build.TextWidth(table, table + suffix, shown, 0);
    if (width > 0 && static_cast<int64_t>(value.size()) > width) {
      throw SourceError(Where(help.PathOf(lang), line,
                              what + " has " + std::to_string(value.size()) + " characters; the column " +
                                  platform::Utf16ToUtf8(table + suffix) + " holds " + std::to_string(width)));
    }
  };
  const std::u16string h = kHelp, k = kKeys;
  for (const dovra::texts::HelpTopicRow& row : help.topics) {
    fits(h, u"_header", row.header, row.lang, row.headerLine, "topic|" + std::to_string(row.number) + "|header");
  }
  for (const dovra::texts::HelpKeyRow& row : help.keys) {
    const std::string what = "key|" + std::to_string(row.id) + ": the ";
    fits(k, u"_action_function_key", row.functionKey, row.lang, row.line, what + "function key (with its blank)");
    fits(k, u"_action_enter_key", row.otherKey, row.lang, row.line, what + "other key");
    fits(k, u"_action_control_key", row.controlKey, row.lang, row.line, what + "Ctrl key");
    fits(k, u"_action_description", row.description, row.lang, row.line, what + "description");
  }
  build.InOneTransaction([&] {
    {
      AppendTable table(build, h);
      for (const dovra::texts::HelpTopicRow& row : help.topics) {
        table.Table().Append();
        table.Field(h + u"_num")->SetAsInteger(row.number);
        table.Field(h + u"_lang")->SetAsWideString(platform::Utf8ToUtf16(row.lang));
        table.Field(h + u"_header")->SetAsWideString(row.header);
        table.Field(h + u"_unicode_text")->SetAsWideString(row.text);
        table.Field(h + u"_repo_num")->SetAsWideString(platform::Utf8ToUtf16(row.printNumber));
        table.Table().Post();
      }
    }
    {
      AppendTable table(build, k);
      for (const dovra::texts::HelpKeyRow& row : help.keys) {
        table.Table().Append();
        table.Field(k + u"_action_function_key")->SetAsWideString(row.functionKey);
        table.Field(k + u"_action_enter_key")->SetAsWideString(row.otherKey);
        table.Field(k + u"_action_control_key")->SetAsWideString(row.controlKey);
        table.Field(k + u"_action_description")->SetAsWideString(row.description);
        table.Field(k + u"_action_id")->SetAsInteger(row.id);
        table.Field(k + u"_action_language")->SetAsWideString(platform::Utf8ToUtf16(row.lang));
        table.Table().Post();
      }
    }
    {
      const std::u16string v = kHistory;
      AppendTable table(build, v);
      for (const dovra::texts::HelpTextRow& row : help.histories) {
        table.Table().Append();
        table.Field(v + u"_lang")->SetAsWideString(platform::Utf8ToUtf16(row.lang));
        table.Field(v + u"_unicode_text")->SetAsWideString(row.text);
        table.Table().Post();
      }
    }
    const std::u16string c = kContract;
    AppendTable table(build, c);
    table.Table().Append();
    table.Field(c + u"_memo")->SetAsWideString(help.contract.text);
    table.Table().Post();
  });
}

}  // namespace

const std::vector<BuildStep>& FurtherBuildSteps() {
  static const std::vector<BuildStep> steps = {
      {"languages", &CheckLanguageRows},
      {"texts", &PutTexts},
      {"help", &PutHelp},
  };
  return steps;
}

}  // namespace dvmaster
