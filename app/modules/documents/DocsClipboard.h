// A login code on the clipboard: put there only on the user's command, as
// plain text marked secret for clipboard managers, and taken away after
// the setting's seconds (hv_syst_master_clipboard_clear, 30 unless set)
// and when the holder goes, each time only while the clipboard still
// holds it (a text copied since stays).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/vcl/StdCtrls.h"

namespace dovra {

// The seconds of the setting; 30 for none, 0 or less, or more than a day.
int32_t DocsClipboardSeconds();

class TDocsSecretClipboard {
 public:
  explicit TDocsSecretClipboard(platform::TComponent* owner);
  ~TDocsSecretClipboard();
  TDocsSecretClipboard(const TDocsSecretClipboard&) = delete;
  TDocsSecretClipboard& operator=(const TDocsSecretClipboard&) = delete;

  // The code on the clipboard, cleared after the seconds.
  void Copy(const std::u16string& code, int32_t seconds);
  // Clears the clipboard when it still holds the code copied.
  void ClearIfHeld();
  bool Pending() const { return !FHeld.empty(); }

 private:
  platform::vcl::TTimer* LTimer = nullptr;  // owned by the owner
  std::u16string FHeld;
};

}  // namespace dovra
