// Every registered form in each of its states, made over an empty in-memory
// engine database as formview makes it, photographed into
// screens/formview/<form>-<state>.png under the build folder (ctest -L
// screens). Each picture has the form's client size.
#include <gtest/gtest.h>

#include <QImage>

#include "engine/components/DVEDatabase.h"
#include "engine/components/DVESessionList.h"
#include "engine/foundation/DVEEngine.h"
#include "platform/rtl/Encoding.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/FormRegistry.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/testing/Testing.h"

namespace platform::vcl {
namespace {

TEST(FormScreens, EveryRegisteredFormInEachStateMakesItsScreenshot) {
  dve::TDVEEngineScope engine;
  dve::TDVEDatabase db(nullptr);
  db.SetSession(dve::DVEDefaultSession());
  db.SetDatabaseName("screens");
  db.SetInMemory(true);
  db.Open();
  Testing::RecordingDialogs dialogs;
  Testing::ModalDriver driver;
  driver.OnFailure = [](const std::u16string& m) { ADD_FAILURE() << Utf16ToUtf8(m); };

  int shots = 0;
  for (const TFormRegistration* r : RegisteredForms()) {
    const std::vector<std::u16string> states = r->States.empty() ? std::vector<std::u16string>{u"main"} : r->States;
    for (const std::u16string& state : states) {
      SCOPED_TRACE(Utf16ToUtf8(r->Name + u" " + state));
      std::unique_ptr<TComponent> made = MakeRegistered(r->Name, {.Database = &db});
      auto* form = dynamic_cast<TForm*>(made.get());
      if (form == nullptr) continue;  // a data module has no window
      if (!r->States.empty()) r->EnterState(*form, state);
      const QImage shot(QString::fromStdString(Testing::Grab(*form, state, "formview")));
      EXPECT_EQ(shot.width(), form->ClientWidth());
      EXPECT_EQ(shot.height(), form->ClientHeight());
      form->Hide();
      made.reset();
      ProcessMessages();
      ++shots;
    }
  }
  EXPECT_GE(shots, 2);  // the layer's sample in both its states, at least
}

}  // namespace
}  // namespace platform::vcl
