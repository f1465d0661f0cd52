// What the document view fm1390 and the delete form fm1350 show alike: the
// dialog's frame sized for the mode (845 x 495 for a document, 620 x 335
// for a password entry), and one record read-only in its field grid, each
// value shown literally (every "&" doubled), the fields of the other mode
// hidden. The login code is a secret: its control shows a mask, never the
// code, in a caption, hint or accessible text.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "app/modules/documents/DocsSave.h"
#include "app/shell/DialogParts.h"
#include "app/system/MainWindowServices.h"
#include "platform/pack/MetroForm.h"
#include "platform/pack/MetroTile.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra {

// What a masked code shows, whatever its length.
inline constexpr char16_t kDocsCodeMask[] = u"\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022";

// A value as a caption shows it: every "&" doubled.
std::u16string DocsShownText(const std::u16string& value);

// The size of the forms of the mode.
struct TDocsFormSize {
  int32_t Width = 0, Height = 0;
};
TDocsFormSize DocsFormSize(const std::u16string& mode);

// The frame: the header, the field area and the column of tiles (150
// wide) at the right, sized for the mode by Size.
struct TDocsDialog {
  TDialogHeader Header;
  TDialogFrame Frame;
  platform::vcl::TPanel* Panel2 = nullptr;  // the body under the header
  platform::vcl::TPanel* Panel3 = nullptr;  // the column of tiles
  platform::vcl::TImage* imt_show = nullptr;
  void Size(platform::pack::TMetroForm& form, const std::u16string& mode) const;
};
TDocsDialog MakeDocsDialog(platform::pack::TMetroForm* form);
// A tile of the column at that top, 24 high.
platform::pack::TMetroTile* MakeDocsTile(const char16_t* name, platform::vcl::TPanel* column, int32_t top,
                                         const char16_t* caption, platform::vcl::TTextRole role);
void StyleDocsDialog(TMainWindowServices& w, platform::pack::TMetroForm& form, const TDocsDialog& d);

// The field grid of the view and the delete form. The delete form shows
// the login in value panels (pn_loginname, pn_loginpassword), 200 wide, its
// file 650 and its e-mail and web site 200.
class TDocsRecordView {
 public:
  TDocsRecordView(platform::vcl::TWinControl* parent, bool deleteForm);
  // The fields of the mode placed and shown, the others hidden.
  void Place(const std::u16string& mode);
  void Clear();
  // The record's values; the alert's text from the form's own key
  // (pn_alertyesno, tag 10 set, 11 not).
  void Show(TMainWindowServices& w, platform::vcl::TForm& form, int32_t formNumber, const TDocsRecord& record);
  // The code in clear while revealed (the view's reveal tile), else the
  // mask.
  void ShowCode(const std::u16string& code, bool revealed);
  // A value control by its grid name ("pn_docdesc", "pn_loginpassword"
  // also for the view's re_loginpassword ...); null for none.
  platform::vcl::TControl* Value(std::u16string_view name) const;
  platform::vcl::TLabel* Label(std::u16string_view name) const;
  platform::vcl::TLabel* pn_alertyesno = nullptr;  // its texts are the form's
  platform::vcl::TLabel* pn_reference = nullptr;
  platform::vcl::TLabel* pn_loginpassword = nullptr;  // the code's control: the mask

 private:
  bool FDelete = false;
  std::map<std::u16string, platform::vcl::TLabel*, std::less<>> FLabels;
  std::map<std::u16string, platform::vcl::TLabel*, std::less<>> FValues;
};

// The caption of a component of the main window, or its text of the
// window where the window shows none (a classic menu's item).
std::u16string DocsMainCaption(TMainWindowServices& w, std::u16string_view name);

// The ID of the current row of the documents list; none while it is
// closed or empty.
std::optional<int32_t> DocsCurrentId(Tdm9300& dm);

}  // namespace dovra
