/*
 * Keeps a login code on the clipboard for a limited time. Copy remembers the code in FHeld and
 * starts the timer; ClearIfHeld and the destructor compare the clipboard with FHeld before they
 * empty it.
 */
#include "app/modules/documents/DocsClipboard.h"

#include "app/system/hv9000.h"
#include "platform/vcl/Dialogs.h"

namespace dovra {

int32_t DocsClipboardSeconds() {
  constexpr int32_t kDefault = 30;
  if (!dm9000 || !dm9000->tbhv_syst_master) return kDefault;
  dve::TDVETable& master = *dm9000->tbhv_syst_master;
  if (!master.Active() || master.IsEmpty()) return kDefault;
  platform::TField* field = master.FindField(u"hv_syst_master_clipboard_clear");
  if (!field || field->IsNull()) return kDefault;
  const int32_t seconds = field->AsInteger();
  // The upper limit keeps Copy's product within 32 bits: 86400 * 1000 is 86400000.
  return seconds <= 0 || seconds > 86400 ? kDefault : seconds;
}

TDocsSecretClipboard::TDocsSecretClipboard(platform::TComponent* owner) {
  LTimer = new platform::vcl::TTimer(owner);
  LTimer->SetEnabled(false);
  LTimer->OnTimer = [this](platform::TObject*) { ClearIfHeld(); };
}

TDocsSecretClipboard::~TDocsSecretClipboard() {
  // The owner's components may be going already: the timer is not touched.
  if (!FHeld.empty() && platform::vcl::Clipboard().AsText() == FHeld) platform::vcl::Clipboard().Clear();
  FHeld.assign(FHeld.size(), u'\0');
}

void TDocsSecretClipboard::Copy(const std::u16string& code, int32_t seconds) {
  platform::vcl::Clipboard().SetAsSecretText(code);
  FHeld = code;
  // Stopped first so that a second Copy gets its full time, not the rest of the first one's.
  LTimer->SetEnabled(false);
  LTimer->SetInterval(static_cast<uint32_t>(seconds) * 1000u);
  LTimer->SetEnabled(true);
}

void TDocsSecretClipboard::ClearIfHeld() {
  LTimer->SetEnabled(false);
  if (!FHeld.empty() && platform::vcl::Clipboard().AsText() == FHeld) platform::vcl::Clipboard().Clear();
  // Overwritten first, because clear alone would leave the characters in the buffer.
  FHeld.assign(FHeld.size(), u'\0');
  FHeld.clear();
}

}  // namespace dovra
