// The message box: every question, warning, error and information of the
// program, shown in the message window fm9910 or answered at once.
#include "app/system/ComponentOps.h"
#include "app/system/MainWindowServices.h"
#include "platform/os/Clock.h"
#include "platform/rtl/Convert.h"

namespace dovra {

namespace vcl = platform::vcl;

namespace {

const TMessageWindowLink& MessageWindow(const TMessageWindowLink* link) {
  if (!link) throw platform::EComponentError(u"The message window is not available");
  return *link;
}

// The length of a leading message code "[M" + six or seven digits + "]",
// or 0: a text without one is shown whole.
size_t CodeLength(const std::u16string& message) {
  if (message.size() < 9 || message[0] != u'[' || message[1] != u'M') return 0;
  size_t i = 2;
  while (i < message.size() && message[i] >= u'0' && message[i] <= u'9') ++i;
  const size_t digits = i - 2;
  if ((digits != 6 && digits != 7) || i >= message.size() || message[i] != u']') return 0;
  return i + 1;
}

void SetTimer(TComponent* timer, bool on) {
  if (auto* t = dynamic_cast<vcl::TTimer*>(timer)) t->SetEnabled(on);
}

}  // namespace

uint16_t TMainWindowServices::Hvco_Click(const std::u16string& mytext, TMsgDlgType mydialogtype,
                                         TMsgDlgButtons mybuttons, int32_t myresult) {
  if (vgb_validate_clicks || myresult == 99999 || myresult == 99998)
    return My_MessageDlg(mytext, mydialogtype, mybuttons, myresult);
  return static_cast<uint16_t>(myresult);
}

uint16_t TMainWindowServices::My_MessageDlg(const std::u16string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                                            int32_t HelpCtx) {
  const TMessageWindowLink& w = MessageWindow(Linked<TMessageWindowLink>());
  // Only one box is up at a time: a second one (from a timer) is answered
  // Cancel and leaves the first one's window and timer as they are.
  if (w.Form->Visible()) return vcl::mrCancel;

  const size_t codeLength = CodeLength(Msg);
  const std::u16string code = codeLength ? Msg.substr(0, codeLength) + u" " : std::u16string();
  w.lb_text->SetCaption(platform::Trim(std::u16string_view(Msg).substr(codeLength)));
  for (vcl::TControl* b : {w.bt_ok, w.bt_cancel, w.bt_yes, w.bt_no, w.bt_gotowebsite}) b->SetVisible(false);

  const auto caption = [&](int32_t tag) {
    w.lb_form_caption->SetCaption(proc_search_one_multi_text(u"lb_form_caption", 9910, tag, w.Form, w.lb_form_caption));
  };
  const auto icon = [&](vcl::TControl* picture) { CopyPicture(*picture, *w.imt_show); };
  switch (DlgType) {
    case platform::vcl::mtWarning:
      caption(10), icon(w.im_warning);
      break;
    case platform::vcl::mtError:
      caption(11), icon(w.im_error);
      break;
    case platform::vcl::mtInformation:
      if (Msg.substr(0, 9) == u"[M100058]") {  // the birthday greeting
        TComponent* anniversary = Named(u"lb_scoreann1");
        w.lb_form_caption->SetCaption(proc_search_one_multi_text(u"lb_scoreann1", 1000, 0, this, anniversary));
        icon(w.im_anni);
      } else {
        caption(12), icon(w.im_information);
      }
      break;
    case platform::vcl::mtConfirmation:
      caption(13), icon(w.im_confirmation);
      break;
    case platform::vcl::mtCustom:
      caption(12), icon(w.im_custom);
      break;
  }
  w.lb_form2_caption->SetCaption(code);
  if (Buttons & platform::vcl::mbYes) w.bt_yes->SetVisible(true);
  if (Buttons & platform::vcl::mbNo) w.bt_no->SetVisible(true);
  if (Buttons & platform::vcl::mbCancel) w.bt_cancel->SetVisible(true);
  if (Buttons & platform::vcl::mbOK) w.bt_ok->SetVisible(true);

  // The version messages: a newer version (with the way to the site), or
  // this one is the newest.
  const bool newer = Msg.find(u"[M100030]") != std::u16string::npos;
  if (newer || Msg.find(u"[M100031]") != std::u16string::npos) {
    if (newer) w.bt_gotowebsite->SetVisible(true);
    w.lb_form_caption->SetCaption(ops::Caption(Named(u"bts_over_version")));
    icon(w.im_newversion);
  }
  if (HelpCtx == 99998) {
    // Shown before the texts exist: fixed English, and the window does not
    // translate itself.
    w.lb_special->SetCaption(u"99998");
    w.lb_form_caption->SetCaption(u"Warning");
    w.bt_ok->SetCaption(u"Ok");
  } else {
    w.lb_special->SetCaption(u"");
  }
  SetDovraMetroFormPos(w.Form);

  SetTimer(Named(u"tm_infomess"), false);
  const vcl::TModalResult result = w.Form->ShowModal();
  Repaint();
  SetTimer(Named(u"tm_infomess"), true);
  return static_cast<uint16_t>(result);
}

void TMainWindowServices::Show_9910_Temp_Only(const std::u16string& vps_numb, const std::u16string& vps_title,
                                              const std::u16string& vps_mess, int32_t vpi_millisecwait) {
  const TMessageWindowLink& w = MessageWindow(Linked<TMessageWindowLink>());
  w.lb_form_caption->SetCaption(vps_title);
  CopyPicture(*w.im_information, *w.imt_show);
  w.lb_form2_caption->SetCaption(vps_numb);
  w.lb_text->SetCaption(vps_mess);
  // A notice has no button, the site's of an earlier box included.
  for (vcl::TControl* b : {w.bt_ok, w.bt_cancel, w.bt_yes, w.bt_no, w.bt_gotowebsite}) b->SetVisible(false);
  SetDovraMetroFormPos(w.Form);
  SetTimer(Named(u"tm_infomess"), false);
  w.Form->Show();
  w.Form->Repaint();
  if (vpi_millisecwait > 0) platform::Clock().Sleep(static_cast<uint32_t>(vpi_millisecwait));
}

}  // namespace dovra
