/*
 * Builds the text of a start message from the fixed table and turns a caught exception into a
 * reason that can fill one of its places.
 */
#include "app/startup/StartMessages.h"

#include "engine/foundation/DVEExcept.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"

namespace dovra {

std::u16string StartMessage(std::u16string_view code, const std::vector<std::u16string>& values,
                            std::u16string_view productName) {
  for (const TStartMessageText& m : kStartMessages) {
    if (m.Code != code) continue;
    std::u16string out = u"[" + std::u16string(code) + u"] ";
    for (size_t i = 0; i < m.Text.size(); ++i) {
      // A place is % and one digit. With two values %2 takes values[1], and %3 adds nothing.
      // Inserted values are not scanned again, so a % inside a file name stays as it is.
      if (m.Text[i] == u'%' && i + 1 < m.Text.size() && m.Text[i + 1] >= u'0' && m.Text[i + 1] <= u'9') {
        const size_t n = static_cast<size_t>(m.Text[i + 1] - u'0');
        if (n == 0)
          out += productName;
        else if (n <= values.size())
          out += values[n - 1];
        ++i;
      } else {
        out += m.Text[i];
      }
    }
    return out + std::u16string(m.Ending);
  }
  // An unknown code still gives its bracketed prefix, without text or ending.
  return u"[" + std::u16string(code) + u"] ";
}

std::u16string ErrorReason(const std::exception& e) {
  // The engine's type is tested first, so that its native error code gets into the reason.
  if (const auto* dve = dynamic_cast<const dve::EDVEException*>(&e))
    return u"engine error " + platform::IntToStr(dve->NativeError) + u": " + dve->Message();
  if (const auto* p = dynamic_cast<const platform::Exception*>(&e)) return p->Message();
  return platform::Utf8ToUtf16(e.what());
}

}  // namespace dovra
