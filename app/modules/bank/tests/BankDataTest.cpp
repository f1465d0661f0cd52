// dm9500: the components the list names agree with it, and the statements
// of the account saves open or prepare on the master.
#include <gtest/gtest.h>

#include "app/modules/bank/hv9500.h"
#include "app/system/tests/SystemTesting.h"
#include "data/ComponentList.h"
#include "engine/foundation/DVEWideStringList.h"

namespace dovra::testing {
namespace {

// Brings SQL text to one form for comparing: line ends become "\n" and trailing ones go, so
// "a\r\nb\r\n" gives "a\nb".
std::string Lines(const std::u16string& text) {
  std::string out = Utf8(text);
  for (size_t at; (at = out.find("\r\n")) != std::string::npos;) out.replace(at, 2, "\n");
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Keeps the entries of the component list that belong to Tdm9500; the list also serves other
// modules.
std::vector<TComponentEntry> Listed() {
  std::vector<TComponentEntry> out;
  for (const TComponentEntry& e :
       ReadComponentList(std::string(DOVRA_TEST_SOURCE_DIR) + "/schema/components.tsv", "components.tsv"))
    if (e.Module == "Tdm9500") out.push_back(e);
  return out;
}

// Needs no database, since the module's components are made closed. The check runs from the list
// to the module.
TEST(BankDataModule, TheListedComponentsAgreeWithTheList) {
  Tdm9500 dm(nullptr);
  for (const TComponentEntry& e : Listed()) {
    SCOPED_TRACE(e.Component);
    auto* set = dynamic_cast<dve::TDVEDataSet*>(dm.FindComponent(Wide(e.Component)));
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->DatabaseName(), e.Database);
    if (auto* t = dynamic_cast<dve::TDVETable*>(set)) {
      EXPECT_EQ(Utf8(t->TableName()), e.Table);
      EXPECT_EQ(Utf8(t->Filter()), e.Filter);
    } else {
      // A listed set that is no table is taken to be a query.
      EXPECT_EQ(Lines(static_cast<dve::TDVEQuery*>(set)->SQL().GetText()), e.Sql);
    }
  }
}

struct BankData : ServicesFixture {
  // The window belongs to the base fixture and would outlast this struct's members, so it is
  // released by hand, before the system and the folder.
  ~BankData() override {
    window.reset();
    system.reset();
  }
  ScratchFolder folder;
  std::unique_ptr<Tdm9000> system;
};

TEST_F(BankData, EveryQueryOpensOrPreparesOnTheMaster) {
  system = OpenMaster(folder);
  {
    // The inner scope ends the module while the system is still there.
    Tdm9500 dm(nullptr);
    dm.DoCreate();
    for (int32_t i = 0; i < dm.ComponentCount(); ++i) {
      auto* q = dynamic_cast<dve::TDVEQuery*>(dm.Components(i));
      if (!q || q->SQL().Count() == 0) continue;
      SCOPED_TRACE(Utf8(q->Name()));
      // The value 1 only fills the parameters so that a SELECT can open; the changing statements
      // are prepared and not run.
      for (int32_t p = 0; p < q->Params().Count(); ++p) q->Params().Items(p)->SetAsInteger(1);
      if (Lines(q->SQL().GetText()).starts_with("SELECT")) {
        EXPECT_NO_THROW(q->Open());
        EXPECT_TRUE(q->Active());
        q->Close();
      } else {
        EXPECT_NO_THROW(q->Prepare());
        q->UnPrepare();
      }
    }
  }
}

}  // namespace
}  // namespace dovra::testing
