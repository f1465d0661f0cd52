// The encryption overlay fm9941: a small frameless form over the splash
// that shows the progress of a database's encryption (two bars, moved by
// dm9000's progress handlers while it shows) and the operation's caption.
#pragma once

#include <string>

#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra {

namespace vcl = platform::vcl;

class Tfm9941 : public vcl::TForm {
 public:
  // 323 x 50, hidden; links itself with the main window when there is one.
  explicit Tfm9941(platform::TComponent* owner);
  const char* ClassName() const override { return "Tfm9941"; }

  vcl::TPanel* pn_all = nullptr;
  vcl::TPanel* pn_move = nullptr;
  vcl::TLabel* lb01 = nullptr;
  vcl::TLabel* lb02 = nullptr;
  vcl::TProgressBar* dba_progress = nullptr;    // the database
  vcl::TProgressBar* table_progress = nullptr;  // the current table
  vcl::TPanel* pn_security2 = nullptr;          // the running operation's caption
  vcl::TLabel* pn_encrypt = nullptr;
  vcl::TLabel* pn_convert = nullptr;
  vcl::TListBox* lbx_files = nullptr;
  vcl::TListBox* lbx_lines = nullptr;

  // Over the visible splash: white texts and bars, the caption on the
  // splash, the labels from the start data's "ED" and "EE".
  void FormActivate(platform::TObject* sender);
  // The start data's value of the key, or empty.
  std::u16string ReadStrtFile_For_Labels(const std::u16string& vps_code);
};

}  // namespace dovra
