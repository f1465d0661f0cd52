// dm9700: every component agrees with the components list and each query
// opens or prepares on the master; the full rows of a line and of a
// prescription.
#include <set>

#include "app/modules/medication/tests/MedcTesting.h"
#include "data/ComponentList.h"
#include "engine/foundation/DVEWideStringList.h"

namespace dovra::testing {
namespace {

// Brings a query's text to the form of the components list: "a\r\nb\r\n" becomes "a\nb", since the
// string list's text ends its lines with CR LF.
std::string Lines(const std::u16string& text) {
  std::string out = Utf8(text);
  for (size_t at; (at = out.find("\r\n")) != std::string::npos;) out.replace(at, 2, "\n");
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Checks both ways: each listed entry must exist in the module with the same settings, then each
// component with a table name or SQL must be listed.
TEST(MedcDataModule, TheComponentsAgreeWithTheComponentsList) {
  Tdm9700 dm(nullptr);
  std::set<std::string> listed;
  for (const TComponentEntry& e :
       ReadComponentList(std::string(DOVRA_TEST_SOURCE_DIR) + "/schema/components.tsv", "components.tsv")) {
    if (e.Module != "Tdm9700") continue;
    SCOPED_TRACE(e.Component);
    listed.insert(e.Component);
    auto* set = dynamic_cast<dve::TDVEDataSet*>(dm.FindComponent(Wide(e.Component)));
    // Also fails when the name exists but is no data set. It has to stop the test, as the lines
    // below use the pointer.
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->DatabaseName(), e.Database);
    if (auto* t = dynamic_cast<dve::TDVETable*>(set)) {
      EXPECT_EQ(Utf8(t->TableName()), e.Table);
      EXPECT_EQ(Utf8(t->IndexName()), e.Index);
    } else {
      // The cast is unchecked: a data set that is not a table is taken to be a query.
      EXPECT_EQ(Lines(static_cast<dve::TDVEQuery*>(set)->SQL().GetText()), e.Sql);
    }
  }
  for (int32_t i = 0; i < dm.ComponentCount(); ++i) {
    platform::TComponent* c = dm.Components(i);
    auto* t = dynamic_cast<dve::TDVETable*>(c);
    auto* q = dynamic_cast<dve::TDVEQuery*>(c);
    // A query without SQL, such as quhv_medc_delete_real, may be missing from the list.
    if ((t && !t->TableName().empty()) || (q && q->SQL().Count() > 0)) {
      EXPECT_TRUE(listed.contains(Utf8(c->Name()))) << Utf8(c->Name());
    }
  }
}

struct MedcData : MedcFixture {};

TEST_F(MedcData, EveryQueryOpensOrPreparesOnTheMaster) {
  for (int32_t i = 0; i < dm->ComponentCount(); ++i) {
    auto* q = dynamic_cast<dve::TDVEQuery*>(dm->Components(i));
    if (!q || q->SQL().Count() == 0) continue;
    SCOPED_TRACE(Utf8(q->Name()));
    // The same integer goes into each parameter, even param1, which is a time. That is enough
    // because the updates are never executed.
    for (int32_t p = 0; p < q->Params().Count(); ++p) q->Params().Items(p)->SetAsInteger(R1);
    if (Lines(q->SQL().GetText()).starts_with("SELECT")) {
      EXPECT_NO_THROW(q->Open());
      EXPECT_TRUE(q->Active());
      q->Close();
    } else {
      // Preparing checks an update against the real tables without changing the fixture's rows.
      EXPECT_NO_THROW(q->Prepare());
      q->UnPrepare();
    }
  }
}

TEST_F(MedcData, TheFullRowsOfALineAndOfAPrescription) {
  dve::TDVEQuery& line = *dm->quhv_medc_hist_full;
  line.ParamByName(u"ActualRecord")->SetAsInteger(R1Lines[1]);
  line.Open();
  // Stops here on an empty result, before a field is read from it.
  ASSERT_EQ(line.RecordCount(), 1);
  EXPECT_EQ(line.FieldByName(u"hv_medc_hist_desc")->AsWideString(), u"Zinc");
  line.Close();
  dve::TDVEQuery& recept = *dm->quhv_medc_recept_full;
  recept.ParamByName(u"ActualRecord")->SetAsInteger(R1);
  recept.Open();
  ASSERT_EQ(recept.RecordCount(), 1);
  EXPECT_EQ(recept.FieldByName(u"myowner")->AsWideString(), u"Anna");
  EXPECT_EQ(recept.FieldByName(u"mydoctor")->AsWideString(), u"Dupont");
  EXPECT_EQ(recept.FieldByName(u"mydate")->AsDateTime(), Day(2016, 1, 1));
  recept.Close();
  dve::TDVEQuery& copy = *dm->quhv_medc_copy_select_medc;
  copy.ParamByName(u"receptid")->SetAsInteger(R1);
  copy.Open();
  std::vector<int32_t> ids;
  for (copy.First(); !copy.Eof(); copy.Next()) ids.push_back(copy.FieldByName(u"hv_medc_hist_id")->AsInteger());
  // Compares the order too, so R1Lines must hold the ids ascending, as the query sorts them.
  EXPECT_EQ(ids, R1Lines);
  copy.Close();
  dve::TDVEQuery& active = *dm->quhv_medc_count_active;
  active.Open();
  // Counts over the whole table, not just R1, so a further active line in the fixture's data
  // changes this number.
  EXPECT_EQ(active.FieldByName(u"mycount")->AsInteger(), 3);
}

}  // namespace
}  // namespace dovra::testing
