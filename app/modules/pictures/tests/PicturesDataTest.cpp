// dm9010's components against the components list and the master; the catalogue's routines on a
// copy of the master: default rows, album counts, the category clean-up, the album rebuilds and
// the short texts.
#include <set>

#include "app/modules/pictures/PictureCatalogue.h"
#include "app/modules/pictures/tests/PicturesTesting.h"
#include "data/ComponentList.h"
#include "engine/foundation/DVEWideStringList.h"
#include "platform/rtl/Convert.h"

namespace dovra::testing {
namespace {

// Brings SQL text into the form used for comparison: "a\r\nb\r\n" becomes "a\nb". Line breaks at
// the end are dropped, so a closing one on the last line makes no difference; blanks and empty
// lines in between still count.
std::string Lines(const std::u16string& text) {
  std::string out = Utf8(text);
  // The search starts from the front again after every replacement. It ends because each
  // replacement makes the text one character shorter.
  for (size_t at; (at = out.find("\r\n")) != std::string::npos;) out.replace(at, 2, "\n");
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST(PicturesDataModule, TheComponentsAgreeWithTheComponentsList) {
  Tdm9010 dm(nullptr);
  // Collects the listed names so that the second loop can check the other direction: a component
  // in the module that the list doesn't know.
  std::set<std::string> listed;
  for (const TComponentEntry& e :
       ReadComponentList(std::string(DOVRA_TEST_SOURCE_DIR) + "/schema/components.tsv", "components.tsv")) {
    if (e.Module != "Tdm9010") continue;
    SCOPED_TRACE(e.Component);
    listed.insert(e.Component);
    // A name the module doesn't have and a component that is no data set both end as null here,
    // and the ASSERT stops before the pointer is used.
    auto* set = dynamic_cast<dve::TDVEDataSet*>(dm.FindComponent(Wide(e.Component)));
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->DatabaseName(), e.Database);
    if (auto* t = dynamic_cast<dve::TDVETable*>(set)) {
      EXPECT_EQ(Utf8(t->TableName()), e.Table);
    } else {
      // The cast is unchecked and relies on every listed data set that is no table being a query.
      // A new kind of data set in the list needs its own branch.
      EXPECT_EQ(Lines(static_cast<dve::TDVEQuery*>(set)->SQL().GetText()), e.Sql);
    }
  }
  for (int32_t i = 0; i < dm.ComponentCount(); ++i) {
    platform::TComponent* c = dm.Components(i);
    auto* t = dynamic_cast<dve::TDVETable*>(c);
    auto* q = dynamic_cast<dve::TDVEQuery*>(c);
    // Components with neither a table name nor SQL may be missing from the list; the rest must be
    // in it.
    if ((t && !t->TableName().empty()) || (q && q->SQL().Count() > 0)) {
      EXPECT_TRUE(listed.contains(Utf8(c->Name()))) << Utf8(c->Name());
    }
  }
}

TEST(PicturesDataModule, ThePictureListLinesByLayout) {
  const std::vector<std::u16string> lines = PictureListLines(0);
  ASSERT_EQ(lines.size(), 26u);
  EXPECT_EQ(lines[0], u"SELECT TOP 1000000000 ");
  EXPECT_EQ(lines[1], u"hih.hv_imag_hist_id histid,");
  EXPECT_EQ(lines[18], u"hih.hv_imag_hist_peopl_desc peopledesc,");
  EXPECT_EQ(lines[22], u"hih.hv_imag_hist_place_keyw2 keyword2,");
  EXPECT_EQ(lines[23], u"hih.hv_imag_hist_event_keyw3 keyword3");
  EXPECT_EQ(lines[24], u"from hv_imag_hist hih ");
  // Layouts 0 and 2 sort by date alone. Layouts 3 to 6 sort by folder, person, place or event
  // first and use the date within each group.
  const std::pair<int32_t, std::u16string> orders[] = {
      {0, u"order by hih.hv_imag_hist_file_date"},
      {2, u"order by hih.hv_imag_hist_file_date"},
      {3, u"order by hih.hv_imag_hist_filename_dir, hih.hv_imag_hist_file_date"},
      {4, u"order by hih.hv_imag_hist_peopl_id, hih.hv_imag_hist_file_date"},
      {5, u"order by hih.hv_imag_hist_place_id, hih.hv_imag_hist_file_date"},
      {6, u"order by hih.hv_imag_hist_event_id, hih.hv_imag_hist_file_date"},
  };
  for (const auto& [layout, order] : orders) EXPECT_EQ(PictureListLines(layout).back(), order) << layout;
}

TEST(PicturesTexts, NewPicturesCaption) {
  // Only one separator is set, before the last three digits, so 1234567 becomes "1234,567" and
  // numbers below 1000 get none.
  const std::tuple<int64_t, char16_t, std::u16string> cases[] = {
      {0, u',', u"0"},          {999, u',', u"999"},          {1000, u',', u"1,000"},
      {12345, u',', u"12,345"}, {1234567, u',', u"1234,567"}, {1234567, u'.', u"1234.567"},
  };
  for (const auto& [count, separator, text] : cases) EXPECT_EQ(NewPicturesCaption(count, separator), text) << count;
}

TEST(PicturesTexts, ShortFolderTexts) {
  const std::u16string path = u"/home/ann/Photos/2012/Holiday";
  // The path has 29 characters and is kept at width 30 but shortened at 29, so a text must be
  // shorter than the width to stay whole. At 20 the head "/home/", the dots and "/Holiday" take
  // 17. At 10 the head and dots use 9, which leaves one character of the tail. The result can
  // exceed the width: at 8 it is still the 9 characters of "/home/...". A text without a slash
  // comes back unchanged.
  const std::tuple<int32_t, std::u16string, int32_t, std::u16string> cases[] = {
      {3, path, 20, u"/home/.../Holiday"},
      {3, path, 10, u"/home/...y"},
      {3, path, 30, path},
      {3, path, 29, u"/home/.../Holiday"},
      {2, path, 10, path},                                              // only the folder filter shortens
      {3, u"/averyveryverylongname/x", 8, u"/averyveryverylongname/"},  // the head alone
      {3, u"/home/ann/Photos/a", 8, u"/home/..."},                      // nothing of the tail fits
      {3, u"noslashatalltoolong", 5, u"noslashatalltoolong"},
  };
  for (const auto& [type, text, width, want] : cases)
    EXPECT_EQ(Utf8(Imag_Show_Short_Text(type, text, width)), Utf8(want)) << Utf8(text) << " " << width;
}

TEST_F(PicturesCatalogue, EveryQueryOpensOrPreparesOnTheMaster) {
  AddPicture(u"/pics", u"a.jpg", 2012, 5, 6);
  int32_t selects = 0;
  for (int32_t i = 0; i < dm->ComponentCount(); ++i) {
    auto* q = dynamic_cast<dve::TDVEQuery*>(dm->Components(i));
    if (!q || q->SQL().Count() == 0) continue;
    SCOPED_TRACE(Utf8(q->Name()));
    // Every parameter gets the integer 1, whatever its meaning, so that a SELECT can be opened;
    // the rows it returns are not looked at.
    for (int32_t p = 0; p < q->Params().Count(); ++p) q->Params().Items(p)->SetAsInteger(1);
    if (Lines(q->SQL().GetText()).starts_with("SELECT")) {
      EXPECT_NO_THROW(q->Open());
      EXPECT_TRUE(q->Active());
      q->Close();
      ++selects;
    } else {
      // Statements that are no SELECT are only prepared, which checks them against the tables
      // without changing the data.
      EXPECT_NO_THROW(q->Prepare());
      q->UnPrepare();
    }
  }
  // Guards the loop itself: if queries were skipped for lack of SQL or a different first word, the
  // checks above would pass without having run.
  EXPECT_EQ(selects, 5);
}

TEST_F(PicturesCatalogue, TheExportsColumnsAndTheFullRow) {
  const int32_t id = AddPicture(u"/pics", u"a.jpg", 2012, 5, 6);
  dve::TDVEQuery& e = *dm->quhv_imag_hist_export;
  e.Open();
  ASSERT_EQ(e.FieldCount(), 7);
  // The order counts as well as the names, since the fields are compared by position.
  const char* names[] = {"myfiledate", "filefull", "makemodel", "filepixel", "peopledesc", "placesdesc", "eventsdesc"};
  for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(Utf8(e.Fields().Fields(i)->FieldName()), names[i]);
  EXPECT_EQ(e.FieldByName(u"myfiledate")->AsString(), u"20120506 12:00:00");
  EXPECT_EQ(e.FieldByName(u"makemodel")->AsString(), u"-/-");
  e.Close();
  dve::TDVEQuery& full = *dm->quhv_imag_hist_full;
  full.ParamByName(u"ActualRecord")->SetAsInteger(id);
  full.Open();
  ASSERT_EQ(full.RecordCount(), 1);
  EXPECT_EQ(full.FieldCount(), 23);
  EXPECT_EQ(full.FieldByName(u"histid")->AsInteger(), id);
  EXPECT_EQ(full.FieldByName(u"filefull")->AsString(), u"/pics/a.jpg");
  full.Close();
}

TEST_F(PicturesCatalogue, InitializeMakesTheDefaultRowsOnce) {
  Imag_Initialize(*dm, u"/home/ann/Pictures", platform::EncodeDate(2026, 3, 5));
  EXPECT_EQ(SelectRows(u"SELECT hv_imag_main_directory, hv_imag_main_interval, hv_imag_main_last_order_imag, "
                       u"hv_imag_main_totals_new FROM hv_imag_main"),
            std::vector<std::u16string>{u"/home/ann/Pictures/|4|1|0"});
  // One "-" row for each of the groups 1 to 3.
  EXPECT_EQ(SelectRows(u"SELECT hv_imag_type_desc, hv_imag_type_group FROM hv_imag_type"),
            (std::vector<std::u16string>{u"-|1", u"-|2", u"-|3"}));
  // "-" rows come back only when the table is empty.
  Imag_Type_Clean(*dm);
  // No picture uses the "-" rows yet, so the clean-up removes them like any other unused category.
  EXPECT_TRUE(SelectRows(u"SELECT hv_imag_type_id FROM hv_imag_type").empty());
  const int32_t anna = AddType(u"Anna", 1);
  AddType(u"Unused", 1);
  AddPicture(u"/pics", u"a.jpg", 2012, 5, 6, anna);
  // The second call finds a main row and two categories, so it must add neither another main row
  // nor new "-" rows. The last check would not notice the latter, as the clean-up before it
  // removes unused rows.
  Imag_Initialize(*dm, u"/elsewhere", platform::EncodeDate(2026, 3, 5));
  EXPECT_EQ(SelectRows(u"SELECT COUNT(*) FROM hv_imag_main"), std::vector<std::u16string>{u"1"});
  Imag_Type_Clean(*dm);
  EXPECT_EQ(SelectRows(u"SELECT hv_imag_type_desc FROM hv_imag_type"), std::vector<std::u16string>{u"Anna"});
}

TEST_F(PicturesCatalogue, CountsOfOneAlbum) {
  const int32_t anna = AddType(u"Anna", 1);
  AddPicture(u"/pics/a", u"1.jpg", 2012, 5, 6, anna);
  AddPicture(u"/pics/a", u"2.jpg", 2012, 6, 1);
  AddPicture(u"/pics/a/b", u"3.jpg", 2011, 1, 1);
  AddPicture(u"/pics/say \"hi\"; x", u"4.jpg", 2011, 2, 1);
  // A folder counts only its own pictures: "/pics/a" gives 2 without the one in "/pics/a/b". An
  // unknown person counts the three pictures that have none, and an unknown field counts all four.
  // Quotes and semicolons in a value are matched as plain text, so the last case finds no such
  // year.
  const std::tuple<std::u16string, std::u16string, int32_t> cases[] = {
      {u"year", u"2012", 2},
      {u"yearmonth", u"201205", 1},
      {u"dir", u"/pics/a", 2},
      {u"dir", u"/pics/say \"hi\"; x", 1},
      {u"peopl", u"Anna", 1},
      {u"peopl", u"Nobody", 3},
      {u"all", u"", 4},
      {u"xyz", u"", 4},
      {u"year", u"' OR 1=1 --", 0},
  };
  for (const auto& [field, value, count] : cases)
    EXPECT_EQ(Count_Imag_Recs(*dm, field, value), count) << Utf8(field) << " " << Utf8(value);
}

TEST_F(PicturesCatalogue, YearAndMonthAlbums) {
  // Empty: no rows, not even the album of all pictures.
  Imag_By_Year_And_Month(*dm, u"All", u"Other");
  Imag_By_Directory(*dm, u"All");
  EXPECT_TRUE(Albums(u"hv_imag_album_year").empty());
  EXPECT_TRUE(Albums(u"hv_imag_album_yearmonth").empty());
  EXPECT_TRUE(Albums(u"hv_imag_album_directory").empty());

  // The pictures are added out of date order, so that the covers below show a choice by date and
  // not by the order of adding.
  const int32_t may = AddPicture(u"/pics", u"c.jpg", 2012, 5, 20);
  const int32_t dec = AddPicture(u"/pics", u"a.jpg", 2011, 12, 24);
  const int32_t jan = AddPicture(u"/pics", u"b.jpg", 2012, 1, 2);
  AddPicture(u"/pics", u"d.jpg", 2012, 5, 21);
  Imag_By_Year_And_Month(*dm, u"All", u"Other");
  const auto row = [](const std::u16string& desc, int32_t cover, int32_t count, int32_t layout) {
    return desc + u"|" + platform::IntToStr(cover) + u"|0|0|" + platform::IntToStr(count) + u"|" +
           platform::IntToStr(layout);
  };
  // The cover is the earliest picture of the album: 2012 gets the one of January although that of
  // May was added first. The album of all pictures comes first and has cover 0.
  EXPECT_EQ(Albums(u"hv_imag_album_year"),
            (std::vector<std::u16string>{row(u"All", 0, 4, 1), row(u"2011", dec, 1, 1), row(u"2012", jan, 3, 1)}));
  EXPECT_EQ(Albums(u"hv_imag_album_yearmonth"),
            (std::vector<std::u16string>{row(u"All", 0, 4, 2), row(u"201112", dec, 1, 2), row(u"201201", jan, 1, 2),
                                         row(u"201205", may, 2, 2)}));

  // A year before 1900 marks the other album, counting the pictures of "188808" only; a damaged
  // month value is counted by the first album alone.
  AddPicture(u"/pics", u"old.jpg", 1850, 1, 1);
  Imag_By_Year_And_Month(*dm, u"All", u"Other");
  // The picture of 1850 makes this album appear but is not counted in it, hence cover 0 and count
  // 0.
  EXPECT_EQ(Albums(u"hv_imag_album_year").back(), row(u"Other", 0, 0, 1));
  const int32_t unknown = AddPicture(u"/pics", u"u.jpg", 1888, 8, 8, 0, u"188808");
  AddPicture(u"/pics", u"x.jpg", 2013, 1, 1, 0, u"x2013");
  Imag_By_Year_And_Month(*dm, u"All", u"Other");
  // The first album counts 7, while the others add up to 1 + 3 + 1 = 5. The pictures of 1850 and
  // "x2013" make the difference.
  EXPECT_EQ(Albums(u"hv_imag_album_year"),
            (std::vector<std::u16string>{row(u"All", 0, 7, 1), row(u"2011", dec, 1, 1), row(u"2012", jan, 3, 1),
                                         row(u"Other", unknown, 1, 1)}));
  EXPECT_EQ(Albums(u"hv_imag_album_yearmonth").back(), row(u"Other", unknown, 1, 2));
}

TEST_F(PicturesCatalogue, FolderAlbums) {
  const int32_t a = AddPicture(u"/pics/A", u"1.jpg", 2012, 5, 6);
  AddPicture(u"/pics/A", u"2.jpg", 2012, 7, 6);
  const int32_t b = AddPicture(u"/pics/A/B", u"3.jpg", 2010, 1, 1);
  const int32_t odd = AddPicture(u"/pics/say \"hi\"; x", u"4.jpg", 2011, 2, 1);
  Imag_By_Directory(*dm, u"All");
  // Sub-folders have albums of their own and are not added to their parent, so 2 + 1 + 1 gives the
  // 4 of the first album. The cover of "/pics/A" is the earlier of its two pictures.
  EXPECT_EQ(Albums(u"hv_imag_album_directory"),
            (std::vector<std::u16string>{u"All|0|0|0|4|3", u"/pics/A|" + platform::IntToStr(a) + u"|0|0|2|3",
                                         u"/pics/A/B|" + platform::IntToStr(b) + u"|0|0|1|3",
                                         u"/pics/say \"hi\"; x|" + platform::IntToStr(odd) + u"|0|0|1|3"}));
}

}  // namespace
}  // namespace dovra::testing
