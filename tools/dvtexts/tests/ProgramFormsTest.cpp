// The shipped texts held against every registered form of the program:
// each translated caption and hint has its row in all eleven languages,
// every row names a component that exists or a form still to come, and
// each language's text fits its control. Each form is photographed in DE,
// HU and PL into screens/dvtexts_forms/<form>-<lang>.png under the build
// folder (ctest -L screens), with the language's texts on it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "data/FormTexts.h"
#include "engine/components/DVEDatabase.h"
#include "engine/components/DVESessionList.h"
#include "engine/foundation/DVEEngine.h"
#include "platform/rtl/Encoding.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/FormRegistry.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/testing/Testing.h"

namespace dovra::texts {
namespace {

using namespace platform::vcl;
using ::testing::IsEmpty;

TEST(ProgramFormsTest, EveryRegisteredFormHasItsTextsInEveryLanguageAndEachFits) {
  const CatalogueCheck shipped = CheckCatalogues(DOVRA_SOURCE_DIR "/data/texts");
  ASSERT_TRUE(shipped.Ok()) << ::testing::PrintToString(shipped.errors);
  const TextTable table(shipped);

  dve::TDVEEngineScope engine;
  dve::TDVEDatabase db(nullptr);
  db.SetSession(dve::DVEDefaultSession());
  db.SetDatabaseName("texts");
  db.SetInMemory(true);
  db.Open();
  Testing::RecordingDialogs dialogs;
  Testing::ModalDriver driver;
  driver.OnFailure = [](const std::u16string& m) { ADD_FAILURE() << platform::Utf16ToUtf8(m); };

  std::vector<WalkedForm> walked;
  std::vector<std::string> misfits;
  for (const TFormRegistration* r : RegisteredForms()) {
    const std::string number = FormNumber(r->Name);
    if (number.empty()) continue;  // not a form of the program
    SCOPED_TRACE(platform::Utf16ToUtf8(r->Name));
    std::unique_ptr<platform::TComponent> made = MakeRegistered(r->Name, {.Database = &db});
    ASSERT_NE(made, nullptr);
    walked.push_back({number, WalkComponents(*made)});
    const std::vector<std::string> errors = CheckFormFit(*made, table);
    misfits.insert(misfits.end(), errors.begin(), errors.end());
    auto* form = dynamic_cast<TForm*>(made.get());
    if (form == nullptr) continue;  // a data module has no window
    for (const char16_t* lang : {u"DE", u"HU", u"PL"}) {
      ApplyFormTexts(*form, table, platform::Utf16ToUtf8(lang));
      Testing::Grab(*form, lang, "dvtexts_forms");
    }
    form->Hide();
    made.reset();
    ProcessMessages();
  }
  EXPECT_THAT(misfits, IsEmpty());
  EXPECT_THAT(CheckFormCompleteness(shipped, walked), IsEmpty());
}

}  // namespace
}  // namespace dovra::texts
