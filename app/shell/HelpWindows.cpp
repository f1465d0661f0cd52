/*
 * Gives the help windows their common key handling, captions, print sequence and header line. Most
 * of it goes through the main window's services, fetched afresh on each key or click, and does
 * without them when they are absent. Printing runs in a fixed order: question, repaint, header
 * picture, report, removal of the picture.
 */
#include "app/shell/HelpWindows.h"

#include "app/shell/ReportHost.h"
#include "app/system/ComponentOps.h"
#include "app/system/MainWindowServices.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/ScopeGuard.h"

namespace dovra {

namespace vcl = platform::vcl;

namespace {
constexpr uint16_t kEscape = 27;
constexpr uint16_t kF1 = 112;
constexpr uint16_t kF5 = 116;
}  // namespace

void HelpWindowKeys(vcl::TForm& form, uint16_t& key, platform::pack::TMetroTile& question,
                    platform::pack::TMetroTile* printTile, const std::function<void()>& print) {
  TMainWindowServices* w = MainWindowServices();
  // A key whose conditions fail keeps its value, so other handling can still see it. Escape needs
  // no services and works without a main window.
  if (key == kEscape) {
    key = 0;
    form.Close();
  } else if (key == kF1) {
    const vcl::TForm* centre = w ? w->FindForm(u"fm9950") : nullptr;
    // proc_help may be unset, and a centre that exists but is hidden does not block F1. The topic
    // -1 is the overview's.
    if (w && w->proc_help && question.Enabled() && !(centre && centre->Visible())) {
      key = 0;
      w->proc_help(form.Caption(), u"-1");
    }
  } else if (key == kF5 && printTile && printTile->Enabled() && print) {
    key = 0;
    print();
  }
}

std::u16string HelpTileCaption(TMainWindowServices& main) {
  return ops::Caption(main.Named(u"asp_10015b")) + u" (F1)";
}

void HelpTileClick(platform::pack::TMetroTile& tile) {
  if (TMainWindowServices* w = MainWindowServices(); w && w->Generic_help_click) w->Generic_help_click(&tile);
}

std::u16string TitleOfMenuCaption(std::u16string caption) {
  // The search restarts at the beginning after each removal, so dots that close up into a new
  // "..." go too. Four dots leave one: "About...." becomes "About.".
  for (size_t at = caption.find(u"..."); at != std::u16string::npos; at = caption.find(u"...")) caption.erase(at, 3);
  return platform::Trim(caption);
}

void AskAndPrintHelpWindow(vcl::TForm& form, std::u16string_view code, const platform::pack::TSmoothPicture& picture,
                           const std::function<void()>& run) {
  TMainWindowServices* w = MainWindowServices();
  // Without the services nothing is asked and nothing printed.
  if (!w) return;
  const std::u16string question = w->TextByKey(u"lb_msg1", 9930, 993002);
  if (w->Hvco_Click(u"[" + std::u16string(code) + u"] " + question, vcl::mtConfirmation, vcl::mbYesNo, 6) != vcl::mrYes)
    return;
  form.Repaint();
  // Written only after a Yes, and before run, which prints with it.
  WriteReportHeadPicture(*w, picture);
  // The picture goes also when the report fails.
  const platform::TScopeExit deleted([w] { DeleteReportHeadPicture(*w); });
  run();
}

// The width leaves 86 pixels at the left and 10 at the right: a 600-pixel header gives a line of
// 504. AutoSize is off so that the line keeps this width whatever caption it gets later.
vcl::TLabel* MakeHelpWindowInfoLine(platform::pack::TSmoothPanel& header, int32_t width) {
  return vcl::Make<vcl::TLabel>(u"lb_hvco_info2", &header,
                                {.Bounds = {86, 53, width - 96, 16},
                                 .AutoSize = false,
                                 .Transparent = true,
                                 .Caption = u"",
                                 .TextRole = vcl::trFixed,
                                 .Font = {.Name = u"Tahoma", .Height = -11, .Color = vcl::clWhite}});
}

}  // namespace dovra
