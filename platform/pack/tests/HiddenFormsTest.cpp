// D7: 150 metro forms of 40 pack controls, made and never shown, make no
// widget and decode no picture; showing one makes its widgets only.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "platform/pack/SmoothPicture.h"
#include "platform/pack/tests/PackTesting.h"
#include "platform/pack/tests/support/PackForms.h"
#include "platform/vcl/EventLoop.h"

namespace platform::pack {
namespace {

using dovra::pack_testing::TPackForm;

TEST(HiddenForms, MakeNoWidgetAndDecodeNoPicture) {
  vcl::testing::FormSeams seams;
  const qsizetype widgetsBefore = QApplication::allWidgets().size();
  const uint64_t decodedBefore = PicturesDecoded();
  std::vector<std::unique_ptr<TPackForm>> forms;
  for (int i = 0; i < 150; ++i) {
    forms.push_back(std::make_unique<TPackForm>(
        nullptr, u"fm_pack" + std::u16string(1, char16_t(u'a' + i % 26)) + std::u16string(1, char16_t(u'a' + i / 26)),
        i == 0));
  }
  EXPECT_EQ(forms[1]->made.size(), size_t{TPackForm::kControls});
  EXPECT_EQ(QApplication::allWidgets().size(), widgetsBefore);
  EXPECT_EQ(PicturesDecoded(), decodedBefore);

  // Shown, the first form makes its own widgets; the others stay without.
  forms[0]->Show();
  ProcessMessages();
  for (TControl* c : forms[0]->made) EXPECT_NE(c->Widget(), nullptr) << Utf16ToUtf8(c->Name());
  for (size_t i = 1; i < forms.size(); ++i) {
    EXPECT_EQ(forms[i]->Widget(), nullptr);
    for (TControl* c : forms[i]->made) ASSERT_EQ(c->Widget(), nullptr);
  }
  // Freed, it takes them along.
  forms.erase(forms.begin());
  ProcessMessages();
  EXPECT_EQ(QApplication::allWidgets().size(), widgetsBefore);
}

}  // namespace
}  // namespace platform::pack
