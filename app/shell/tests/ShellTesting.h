// What the main window's tests share: a control's rectangle that prints
// itself in a failure, and the message window answered with OK while the
// caption and text it showed are kept.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/rtl/Convert.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/testing/Testing.h"

namespace dovra::testing {

struct Box {
  int32_t Left, Top, Width, Height;
  friend bool operator==(const Box&, const Box&) = default;
  friend std::ostream& operator<<(std::ostream& o, const Box& b) {
    return o << "(" << b.Left << ", " << b.Top << ", " << b.Width << ", " << b.Height << ")";
  }
};

inline Box BoxOf(const platform::vcl::TControl& c) {
  return {c.Left(), c.Top(), c.Width(), c.Height()};
}

// Queues OK for the next showing of the message window (fm9910), keeping
// "<second caption> <text>" of what it showed.
inline void AnswerMessage(platform::vcl::Testing::ModalDriver& driver, std::vector<std::u16string>& shown) {
  driver.OnModal(u"fm9910", [&shown](platform::vcl::TForm& f) {
    const auto caption = [&](const char16_t* name) {
      return platform::Trim(dynamic_cast<platform::vcl::TControl&>(*f.FindComponent(name)).Caption());
    };
    shown.push_back(caption(u"lb_form2_caption") + u" " + caption(u"lb_text"));
    f.SetModalResult(platform::vcl::mrOk);
  });
}

}  // namespace dovra::testing
