// The documents panel's list without its window: the shipped layouts of
// both modes run on the fixture's records, the columns and key columns by
// layout, the filter list's and the find bar's conditions, the counts, and
// what the selected record offers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/modules/documents/DocsListRules.h"
#include "app/modules/documents/tests/DocsTesting.h"
#include "app/shell/ModuleList.h"
#include "platform/rtl/Encoding.h"

namespace dovra::testing {
namespace {

constexpr TLayoutColumns kLayoutColumns{.Number = u"hv_docs_query_numb",
                                        .Type = u"hv_docs_query_type",
                                        .Query = u"hv_docs_query_query",
                                        .NonVisible = u"hv_docs_query_non_visio"};

struct DocsList : DocsFixture {
  DocsList() { AddFixtureRows(); }
  // The list of the mode's layout, run as the panel runs it; its rows'
  // column values joined by "|".
  std::vector<std::u16string> Run(const std::u16string& mode, int32_t index) {
    const std::optional<TLayout> layout =
        FindLayout(*dm->tbhv_docs_data_query, kLayoutColumns, docs::LayoutBase(mode), index);
    EXPECT_TRUE(layout) << Utf8(mode) << index;
    if (!layout) return {};
    // A switch of mode forgets the kept statement, as the start tiles do:
    // the same index is another layout in the other mode.
    if (mode != lastMode) statement.Forget();
    lastMode = mode;
    statement.Run(*dm->quhv_docs_data_recs, index, layout->Query);
    dve::TDVEQuery& list = *dm->quhv_docs_data_recs;
    std::vector<std::u16string> rows;
    const std::vector<std::u16string> columns = docs::GridColumns(index, mode);
    for (list.First(); !list.Eof(); list.Next()) {
      std::u16string row;
      for (size_t c = 1; c < columns.size(); ++c)
        row += (c > 1 ? u"|" : u"") + list.FieldByName(columns[c])->AsWideString();
      rows.push_back(row);
    }
    return rows;
  }
  TListStatement statement;
  std::u16string lastMode = kDocumentMode;
};

TEST_F(DocsList, TheLayoutsOfBothModesListTheirModesRecordsInTheirColumns) {
  EXPECT_EQ(LayoutNumbers(*dm->tbhv_docs_data_query, kLayoutColumns, 200),
            (std::vector<int32_t>{100, 101, 102, 103, 104}));
  EXPECT_EQ(Run(kDocumentMode, 0),
            (std::vector<std::u16string>{u"Insurance|Policy|Acme|Private|Anna|P-00000002",
                                         u"Passport|Passport|City Hall|Private|Anna|P-00000001"}));
  EXPECT_EQ(Run(kDocumentMode, 2),
            (std::vector<std::u16string>{u"Acme|Insurance|Policy|Private|Anna|P-00000002",
                                         u"City Hall|Passport|Passport|Private|Anna|P-00000001"}));
  EXPECT_EQ(Run(kPasswordMode, 2),
            (std::vector<std::u16string>{u"https://bank.example|Bank login|Bank|Money|Anna|B-00000001"}));
  for (int32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(Run(kDocumentMode, i).size(), 2u) << i;
    EXPECT_EQ(Run(kPasswordMode, i).size(), 1u) << i;
  }
  // A record whose category row is gone still lists.
  ExecuteSql(u"DELETE FROM hv_docs_catg WHERE hv_docs_catg_docspass_info = 'Q'");
  EXPECT_EQ(Run(kPasswordMode, 3).size(), 1u);
}

TEST_F(DocsList, ColumnsKeysAndNamesByLayoutAndMode) {
  const struct {
    int32_t Position;
    const char16_t* Mode;
    const char16_t* Column1;
    const char16_t* Key;
  } cases[] = {
      {0, u"D", u"docdesc", u"docdesc"},   {1, u"D", u"doctype", u"doctype"},
      {2, u"D", u"instname", u"instname"}, {2, u"Q", u"PassWebsite", u"PassWebSite"},
      {3, u"Q", u"catgdesc", u"catgdesc"}, {4, u"D", u"ownerdesc", u"ownerdesc"},
  };
  for (const auto& c : cases) {
    const std::vector<std::u16string> columns = docs::GridColumns(c.Position, c.Mode);
    ASSERT_EQ(columns.size(), 7u);
    EXPECT_EQ(columns[0], u"ID");
    EXPECT_EQ(columns[1], c.Column1);
    EXPECT_EQ(columns[6], u"reference");
    EXPECT_EQ(docs::KeyColumn(c.Position, c.Mode), c.Key) << c.Position << Utf8(c.Mode);
  }
  EXPECT_TRUE(docs::GridColumns(5, u"D").empty());
  EXPECT_EQ(docs::LayoutBase(u"Q"), 200);
  EXPECT_EQ(docs::LayoutBase(u"D"), 100);
  EXPECT_EQ(docs::LayoutNameTag(102, u"Q"), 202);
  EXPECT_EQ(docs::LayoutNameTag(102, u"D"), 102);
  EXPECT_EQ(docs::LayoutNameTag(103, u"Q"), 103);
}

TEST_F(DocsList, FilterAndFindConditions) {
  EXPECT_EQ(ListFilterCondition(docs::KeyColumn(1, u"D"), u"Passport"), u"doctype = \"Passport\"");
  EXPECT_EQ(ListFilterCondition(docs::KeyColumn(1, u"D"), u"-"), u"doctype like \"%-%\" and length(doctype) = 1");
  EXPECT_EQ(docs::ListFilter(u" B\"an'k% ", u"", u"Q"),
            u"(lower(doctype) LIKE \"%bank%\" OR lower(PassWebSite) LIKE \"%bank%\" OR lower(docdesc) LIKE \"%bank%\""
            u" OR lower(reference) LIKE \"%bank%\" OR lower(ownerdesc) LIKE \"%bank%\" OR lower(catgdesc) LIKE "
            u"\"%bank%\")");
  EXPECT_EQ(docs::ListFilter(u"", u"doctype = \"Passport\"", u"D"), u"doctype = \"Passport\"");
  // The filter on the list itself: exact, and the find test over its rows.
  Run(kDocumentMode, 1);
  dve::TDVEQuery& list = *dm->quhv_docs_data_recs;
  ApplyListFilter(list, ListFilterCondition(u"doctype", u"Passport"));
  EXPECT_EQ(list.RecordCount(), 1);
  ApplyListFilter(list, docs::ListFilter(u"acme", u"", u"D"));
  EXPECT_EQ(list.RecordCount(), 1);
  EXPECT_EQ(list.FieldByName(u"docdesc")->AsWideString(), u"Insurance");
  ApplyListFilter(list, u"");
  EXPECT_EQ(list.RecordCount(), 2);
  // The password entries' web site column, as the filter and the find bar
  // write it.
  Run(kPasswordMode, 2);
  dve::TDVEQuery& q = *dm->quhv_docs_data_recs;
  ApplyListFilter(q, ListFilterCondition(docs::KeyColumn(2, u"Q"), u"https://bank.example"));
  EXPECT_EQ(q.RecordCount(), 1);
  ApplyListFilter(q, docs::ListFilter(u"BANK.EX", u"", u"Q"));
  EXPECT_EQ(q.RecordCount(), 1);
  ApplyListFilter(q, docs::ListFilter(u"nothing like it", u"", u"Q"));
  EXPECT_EQ(q.RecordCount(), 0);
  ApplyListFilter(q, u"");
  // The alphabet bar on the key column: a letter, the next one that
  // starts a row, and "Q" with nothing after it the last row.
  Run(kDocumentMode, 0);
  for (const auto& [letter, row] : {std::pair{u'a', u"Insurance"}, std::pair{u'J', u"Passport"},
                                    std::pair{u'A', u"Insurance"}, std::pair{u'Q', u"Passport"}}) {
    ASSERT_TRUE(LocateLetter(list, docs::KeyColumn(0, u"D"), letter));
    EXPECT_EQ(list.FieldByName(u"docdesc")->AsWideString(), row) << static_cast<char>(letter);
  }
}

TEST_F(DocsList, CountsPerMode) {
  const docs::TCountNouns d = docs::CountNouns(u"D");
  const docs::TCountNouns q = docs::CountNouns(u"Q");
  EXPECT_EQ(std::u16string(d.Plural), u"mm_docs");
  EXPECT_EQ(std::u16string(d.Singular), u"lb_scoredoc1");
  EXPECT_TRUE(d.LowerCase);
  EXPECT_EQ(std::u16string(q.Plural), u"lb_view_pass_LM");
  EXPECT_EQ(std::u16string(q.Singular), u"lb_view_pass_LS");
  const struct {
    int64_t Count;
    const char16_t* Text;
  } cases[] = {{0, u"0 documents"}, {1, u"1 document"}, {2, u"2 documents"}, {1234567, u"1234,567 documents"}};
  for (const auto& c : cases) EXPECT_EQ(ListCountText(c.Count, u',', u"document", u"documents"), c.Text);
  EXPECT_EQ(ListCountText(1, u',', u"password", u"passwords"), u"1 password");
}

TEST_F(DocsList, WhatTheSelectedRecordOffers) {
  const std::string file = folder.File("Scans/Passport.PDF");
  std::filesystem::create_directories(folder.File("Scans"));
  std::ofstream(file) << "%PDF-1.4\n";
  const auto exists = [](const std::u16string& path) { return std::filesystem::exists(platform::Utf16ToUtf8(path)); };
  const docs::TRowCommands passport = docs::RowCommands(*dm, Passport.Id, exists);
  EXPECT_TRUE(passport.CalendarFile);
  EXPECT_TRUE(passport.File);
  EXPECT_TRUE(passport.Map);
  // Insurance: no alert, no file, a city "-".
  const docs::TRowCommands insurance = docs::RowCommands(*dm, Insurance.Id, exists);
  EXPECT_FALSE(insurance.CalendarFile || insurance.File || insurance.Map);
  // A file that is gone, and an id that is gone.
  std::filesystem::remove(file);
  EXPECT_FALSE(docs::RowCommands(*dm, Passport.Id, exists).File);
  const docs::TRowCommands none = docs::RowCommands(*dm, 9999, exists);
  EXPECT_FALSE(none.CalendarFile || none.File || none.Map);
}

TEST_F(DocsList, ADropHandsOnItsFirstExistingFileOnlyWhileTheWindowIsActive) {
  std::filesystem::create_directories(folder.File("Drops/Folder"));
  for (const char* name : {"Drops/A.PDF", "Drops/b.txt", "Drops/c.txt"}) std::ofstream(folder.File(name)) << "x";
  const auto path = [&](const char* name) { return platform::Utf8ToUtf16(folder.File(name)); };
  const std::vector<std::u16string> three = {path("Drops/A.PDF"), path("Drops/b.txt"), path("Drops/c.txt")};
  EXPECT_EQ(docs::DroppedFile(three, true), path("Drops/A.PDF"));
  EXPECT_EQ(docs::DroppedFile(three, false), std::nullopt);
  EXPECT_EQ(docs::DroppedFile({path("Drops/Folder"), path("Drops/b.txt")}, true), std::nullopt);
  EXPECT_EQ(docs::DroppedFile({path("Drops/gone.pdf")}, true), std::nullopt);
  EXPECT_EQ(docs::DroppedFile({}, true), std::nullopt);
}

}  // namespace
}  // namespace dovra::testing
