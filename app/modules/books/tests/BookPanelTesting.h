// What the books panel's tests share: a copy of the built master with the
// English texts, dm9100 open on it and the panel installed on a real main
// window of 1280 x 800, with the fixture's records: "book" Blue Harbour
// (Lind, Vera; Paperback; Novel; Anna; L-00000001; a cover flag), Quiet
// Rivers (Quist, Olaf; Hardcover; Travel; lent to Ben until 10 January
// 2016), Rain Notes (Rowe, Ada; an e-book whose file exists), Zebra Days
// (author "-"); "disc" Night Train (a file the test writes) and Old Roads
// (lent, file present); no "film". Labels: two waiting "book" labels and
// one printed, one waiting "disc" label. The clock stands on Tuesday 5
// January 2016 10:00.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/modules/books/hv1000book.h"
#include "app/modules/books/hv9100.h"
#include "app/shell/hv1000.h"
#include "app/system/ComponentOps.h"
#include "app/system/tests/SystemTesting.h"

namespace dovra::testing {

struct BookPanelFixture : ServicesFixture {
  // The fixture's records on a copy of the master; with a database file,
  // a copy of that one as it is.
  explicit BookPanelFixture(const std::string& database = {});
  ~BookPanelFixture() override;
  // Also fails for a text key the main window missed.
  void TearDown() override;
  void AddFixtureRows();
  // The panel installed on the window, shown at 1280 x 800.
  void Install();
  void Exec(const std::u16string& sql);
  int32_t Key(const std::u16string& table, const std::u16string& desc, const std::u16string& mode);
  int32_t AddRecord(const std::u16string& title, const std::u16string& author, const std::u16string& form,
                    const std::u16string& content, const std::u16string& owner, const std::u16string& mode,
                    const std::u16string& reference, bool lent = false, bool ebook = false,
                    const std::u16string& file = {}, bool cover = false);
  void AddLabel(const std::u16string& mode, const std::u16string& title, const std::u16string& reference, bool toPrint);
  // The panel's list query and its current title.
  dve::TDVEQuery& List() { return *dm->quhv_book_data_recs; }
  std::u16string Title() { return List().FieldByName(u"Title")->AsString(); }
  std::u16string Caption(std::u16string_view name) { return ops::Caption(frame->FindComponent(name)); }
  bool Enabled(std::u16string_view name);
  std::string Grab(const char* state);
  vcl::TForm& StandIn(const char16_t* name);

  ScratchFolder folder;
  std::unique_ptr<Tdm9000> system;
  std::unique_ptr<Tdm9100> dm;
  std::unique_ptr<Tfm1000> frame = std::make_unique<Tfm1000>(nullptr);
  TLinkedForms frameForms{*frame};
  TBookPanel* panel = nullptr;
  std::vector<std::unique_ptr<vcl::TForm>> stand_ins;
  int32_t BlueHarbour = 0, QuietRivers = 0, RainNotes = 0, ZebraDays = 0, NightTrain = 0, OldRoads = 0;

 private:
  std::map<std::u16string, std::map<std::u16string, int32_t>> FKeys;
};

// Tuesday 5 January 2016 10:00.
platform::TDateTime BookToday();

}  // namespace dovra::testing
