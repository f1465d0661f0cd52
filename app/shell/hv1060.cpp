/*
 * Builds and fills a dialog with the product's web and mail addresses and its version state, and
 * paints the selected entry of two menu lists. The constructor lays the controls out once;
 * FormShow renews texts, colours and addresses at each showing, from the main window's services
 * and the master table of dm9000. Clicks on the addresses and F1 go on to handlers of the main
 * window, which are tested before the call. For the menus, the form lends the main window its
 * Manage_Menu_1000 from constructor to destructor, so painting through that hook depends on the
 * form being alive.
 */
#include "app/shell/hv1060.h"

#include "app/shell/DialogParts.h"
#include "app/shell/DialogWidths.h"
#include "app/system/ComponentOps.h"
#include "app/system/MainWindowServices.h"
#include "app/system/WebPages.h"
#include "app/system/hv9000.h"
#include "engine/components/DVETable.h"
#include "platform/pack/PictureView.h"
#include "platform/rtl/Convert.h"
#include "platform/vcl/FormRegistry.h"

namespace dovra {

namespace {

// Registers at static initialization; the constant is only there to give the call an initializer
// to run in. The name is the same one the constructor passes to TMetroForm and SetMetroFormWidth.
const bool registered = vcl::RegisterForm({.Name = u"fm1060", .Make = vcl::MakeForm<Tfm1060>});

constexpr int32_t kHeader = 75;
constexpr int32_t kHeight = 275;
constexpr int32_t kOuterHeight = 25;
constexpr int32_t kInnerHeight = 19;

// Both bounds are exclusive, so 10000 and 11000 themselves are no entries.
bool IsMenuTag(int64_t tag) {
  return tag > 10000 && tag < 11000;
}

// The inner panel's picture and caption at their offsets.
void PlaceInnerParts(vcl::TWinControl& inner, bool selected) {
  // The positions are absolute, not steps from the present place, so painting an entry twice does
  // not push it further: the picture lies at 3,1 or 4,2 and the caption at 21,1 or 22,2.
  const int32_t shift = selected ? 1 : 0;
  bool picture = false, caption = false;
  for (int32_t i = 0; i < inner.ControlCount(); ++i) {
    vcl::TControl* c = inner.Controls(i);
    // Either picture class will do. The flag keeps a second picture from being laid over the
    // first; the caption's flag does the same for labels.
    if (!picture && (dynamic_cast<pack::TPictureView*>(c) || dynamic_cast<vcl::TImage*>(c))) {
      c->SetBounds(3 + shift, 1 + shift, c->Width(), c->Height());
      picture = true;
    } else if (!caption && dynamic_cast<vcl::TLabel*>(c)) {
      c->SetBounds(21 + shift, 1 + shift, c->Width(), c->Height());
      caption = true;
    }
  }
}

// Gives the trimmed field of the table's first row, or an empty text while dm9000 is null or the
// table has no row. The table belongs to dm9000 and is left open, standing on its first row.
std::u16string MasterText(const char16_t* field) {
  if (!dm9000) return {};
  dve::TDVETable& master = *dm9000->tbhv_syst_master;
  if (!master.Active()) master.Open();
  master.First();
  return master.IsEmpty() ? std::u16string() : platform::Trim(master.FieldByName(field)->AsString());
}

}  // namespace

// Tells the two panels of an entry apart by height alone, so kOuterHeight and kInnerHeight must
// change together with the panels themselves; a tagged panel of another height is skipped. A tag
// that no panel carries unselects the whole list.
void PaintMenuEntries(vcl::TForm& owner, int32_t tag) {
  for (int32_t i = owner.ComponentCount() - 1; i >= 0; --i) {
    auto* panel = dynamic_cast<pack::TSmoothPanel*>(owner.Components(i));
    if (!panel || !IsMenuTag(panel->Tag())) continue;
    const bool selected = panel->Tag() == tag;
    if (panel->Height() == kOuterHeight) {
      panel->Fill().SetColor(selected ? kMenuEntrySelected : kMenuEntryNormal);
      panel->Fill().SetBorderColor(selected ? kMenuEntryFrame : kMenuEntryNormal);
    } else if (panel->Height() == kInnerHeight) {
      panel->Fill().SetColor(selected ? kMenuEntrySelected : kMenuEntryNormal);
      PlaceInnerParts(*panel, selected);
    }
  }
  ops::Repaint(owner.FindComponent(u"pn_menu2011"));
}

Tfm1060::Tfm1060(platform::TComponent* owner) : TMetroForm(owner, u"fm1060") {
  using vcl::Make;
  const int32_t width = SetMetroFormWidth(u"fm1060");
  Apply({.ClientWidth = width,
         .ClientHeight = kHeight,
         .KeyPreview = true,
         .Caption = u"Dovra",
         .Visible = false,
         .OnShow = [this](platform::TObject* s) { FormShow(s); }});
  // KeyPreview above lets the form see F1 before the focused control does.
  OnKeyDown = [this](platform::TObject* s, uint16_t& key, vcl::TShiftState shift) {
    AdvMetroFormKeyDown(s, key, shift);
  };

  const TDialogHeader header = MakeDialogHeader(this, width);
  AdvSmoothPanel3 = header.AdvSmoothPanel3;
  lb_hvco_progname = header.lb_hvco_progname;
  lb_hvco_info = header.lb_hvco_info;
  Make<pack::TPictureView>(u"imt_show", AdvSmoothPanel3,
                           {.Bounds = {15, 5, 64, 64}, .Picture = u"im1060_contact", .Stretch = true});

  const int32_t bodyW = width - 10, bodyH = kHeight - kHeader - 10;
  const TDialogFrame frame = MakeDialogBody(this, width, kHeight);
  asp_001 = frame.asp_001;
  asp_002 = frame.asp_002;
  asp_003 = frame.asp_003;
  pn_004 = frame.pn_004;
  const int32_t inner = bodyW - 8;
  const vcl::TFontProps text{.Name = u"Tahoma", .Height = -13, .Color = vcl::clWhite};
  const vcl::TFontProps link{.Name = u"Tahoma", .Height = -13, .Color = 0x727272, .Style = vcl::fsUnderline};

  // One row an address: its heading, then the tile and the clickable address.
  const auto row = [&](const char16_t* heading, const char16_t* caption, int32_t top, const char16_t* panelName,
                       const char16_t* tileName, const char16_t* picture, const char16_t* labelName,
                       vcl::TLabel*& headingLabel, vcl::TPanel*& panel, pack::TMetroTile*& tile,
                       vcl::TLabel*& address) {
    // The reference parameters are the form's own members, so one call of row both makes the four
    // controls and stores them; the handlers attached below rely on that.
    headingLabel = Make<vcl::TLabel>(heading, pn_004,
                                     {.Bounds = {12, top, inner - 24, 16},
                                      .AutoSize = false,
                                      .Transparent = true,
                                      .Caption = caption,
                                      .TextRole = vcl::trByCode,
                                      .Font = text});
    panel = Make<vcl::TPanel>(
        panelName, pn_004,
        {.Bounds = {12, top + 20, inner - 24, 36}, .BevelOuter = vcl::bvNone, .Caption = u"", .Color = 0x727272});
    tile = MakeDialogTile(tileName, panel,
                          {.Bounds = {4, 4, 28, 28}, .Picture = picture, .Caption = u"", .TextRole = vcl::trFixed});
    // Starts 12 pixels right of the tile (4 + 28 + 12 = 44) and leaves 8 free at the panel's right
    // edge.
    address = Make<vcl::TLabel>(labelName, panel,
                                {.Bounds = {44, 9, inner - 24 - 52, 18},
                                 .AutoSize = false,
                                 .Caption = u"",
                                 .TextRole = vcl::trFixed,
                                 .Color = vcl::clWhite,
                                 .Font = link,
                                 .Cursor = vcl::crHandPoint});
  };
  row(u"lb_contact1", u"Questions, ideas or news:", 10, u"Panel1", u"bt_web", u"im1060_web", u"lb_contact2",
      lb_contact1, Panel1, bt_web, lb_contact2);
  row(u"lb_contact3", u"Help and support by mail:", 76, u"Panel2", u"bt_email", u"im1060_mail", u"lb_contact4",
      lb_contact3, Panel2, bt_email, lb_contact4);
  // Address and tile share one handler. The loop reads the member pointers, so it has to follow
  // the row calls that set them.
  for (vcl::TControl* c : {static_cast<vcl::TControl*>(lb_contact2), static_cast<vcl::TControl*>(bt_web)})
    c->OnClick = [this](platform::TObject* s) { lb_contact2Click(s); };
  for (vcl::TControl* c : {static_cast<vcl::TControl*>(lb_contact4), static_cast<vcl::TControl*>(bt_email)})
    c->OnClick = [this](platform::TObject* s) { lb_contact4Click(s); };

  // bodyH is 275 - 75 - 10 = 190, so the tiles start at 150, 18 pixels under the mail panel, which
  // ends at 76 + 20 + 36 = 132. Another row needs a larger kHeight.
  const int32_t tilesTop = bodyH - 8 - 32;
  bt_question = MakeDialogTile(u"bt_question", pn_004,
                               {.Bounds = {8, tilesTop, 120, 24}, .Caption = u"Help (F1)", .TextRole = vcl::trFixed});
  bt_question->OnClick = [this](platform::TObject* s) { bt_questionClick(s); };
  bt_close = MakeDialogTile(
      u"bt_close", pn_004,
      {.Bounds = {inner - 128, tilesTop, 120, 24}, .Cancel = true, .Caption = u"Close", .TextRole = vcl::trByCode});
  bt_close->OnClick = [this](platform::TObject*) { Close(); };

  const auto store = [this](const char16_t* name, const char16_t* caption) {
    return Make<vcl::TLabel>(name, this, {.Caption = caption, .TextRole = vcl::trByCode, .Visible = false});
  };
  lb_newok = store(u"lb_newok", u"A new version is available");
  lb_newnotok = store(u"lb_newnotok", u"You have the latest version");
  lb_marketingtext =
      Make<vcl::TLabel>(u"lb_marketingtext", this, {.Caption = u"", .TextRole = vcl::trFixed, .Visible = false});

  // The lambda holds this, so the hook is good only while the form lives. Without a main window at
  // this moment nothing is installed, and no later step tries again.
  if (TMainWindowServices* w = MainWindowServices())
    w->Manage_Menu_1000 = [this](int32_t tag, const std::u16string& action) { Manage_Menu_1000(tag, action); };
}

Tfm1060::~Tfm1060() {
  // Left in place, the hook would call into a destroyed form at the next menu click.
  if (TMainWindowServices* w = MainWindowServices()) w->Manage_Menu_1000 = nullptr;
}

void Tfm1060::FormShow(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  // Everything below reads the main window; without it the form keeps the texts and colours of its
  // constructor.
  if (!w) return;
  w->proc_search_all_multi_text(1060, 0, this);
  w->ShowEmptyFormAndClose(this);
  w->Set_MetroForm(this);
  ThemeDialogHeader(*AdvSmoothPanel3, {lb_hvco_progname, lb_hvco_info});
  for (vcl::TPanel* p : {Panel1, Panel2}) p->SetColor(w->vgc_frame);
  w->Make_Asp(asp_001, asp_002, asp_003, pn_004, 2);
  // The version line, then the header from it.
  const bool newer = w->vgi_newversion_state == 2;
  // State 2 alone counts as newer; every other value shows the latest-version text.
  lb_marketingtext->SetCaption(newer ? lb_newok->Caption() + u" !" : lb_newnotok->Caption());
  if (newer) {
    lb_hvco_progname->SetCaption(ops::Caption(w->Named(u"mm_book_deta_new")) + u" !");
    // The second header line is the same text with its mark swapped for a full stop: "A new
    // version is available !" becomes "A new version is available."
    lb_hvco_info->SetCaption(platform::Trim(platform::ReplaceAll(lb_marketingtext->Caption(), u"!", u"")) + u".");
  } else {
    lb_hvco_progname->SetCaption(lb_marketingtext->Caption());
    // Cleared because an earlier showing in state 2 may have filled it.
    lb_hvco_info->SetCaption(u"");
  }
  lb_newok->SetCaption(w->TextByKey(u"lb_newok", 1060, 10) + u" " + w->vgs_newversion + u" " +
                       w->TextByKey(u"lb_newok", 1060, 20));
  const std::u16string site = MasterText(u"hv_syst_master_website");
  const std::u16string mail = MasterText(u"hv_syst_master_email");
  lb_contact2->SetCaption(site);
  lb_contact4->SetCaption(mail);
  // In the theme's text colour: the caption colour is the grey of the
  // panel they lie on once the activated form's labels are transparent.
  for (vcl::TLabel* l : {lb_contact2, lb_contact4}) l->Font().SetColor(w->vgc_text);
  bt_web->SetHint(ops::Hint(w->Named(u"mm_docs_deta_webs")));
  bt_email->SetHint(w->TextByKey(u"lb_openprogram", 1020, 0));
  bt_question->SetCaption(ops::Caption(w->Named(u"asp_10015b")) + u" (F1)");
}

void Tfm1060::lb_contact2Click(platform::TObject* sender) {
  if (TMainWindowServices* w = MainWindowServices(); w && w->lb_view_webaClick) w->lb_view_webaClick(sender);
}

void Tfm1060::lb_contact4Click(platform::TObject* sender) {
  if (TMainWindowServices* w = MainWindowServices(); w && w->lb_view_mailClick) w->lb_view_mailClick(sender);
}

void Tfm1060::bt_questionClick(platform::TObject* sender) {
  if (TMainWindowServices* w = MainWindowServices(); w && w->Generic_help_click) w->Generic_help_click(sender);
}

void Tfm1060::AdvMetroFormKeyDown(platform::TObject*, uint16_t& key, vcl::TShiftState) {
  TMainWindowServices* w = MainWindowServices();
  // The key is consumed only when help can open; otherwise F1 goes on unchanged.
  if (key == 112 && bt_question->Enabled() && w && w->proc_help) {  // F1
    key = 0;
    w->proc_help(Caption(), u"-1");
  }
}

void Tfm1060::Manage_Menu_1000(int32_t vpi_tag, const std::u16string& vps_action) {
  TMainWindowServices* w = MainWindowServices();
  if (!w || vps_action != u"click") return;
  // Settings, help, lock and the extra entry are never remembered.
  if (vpi_tag < 10014 || vpi_tag == 10018) w->vgi_menu_selected = vpi_tag;
  // Unremembered tags are painted too: a click on 10015 marks that entry while vgi_menu_selected
  // keeps the earlier one.
  PaintMenuEntries(*w, vpi_tag);
}

void Tfm1060::Manage_Menu_9950(int32_t vpi_tag, const std::u16string& vps_action) {
  TMainWindowServices* w = MainWindowServices();
  // The help form is looked up at each call, not kept, so its coming and going needs no
  // bookkeeping here.
  vcl::TForm* help = w ? w->FindForm(u"fm9950") : nullptr;
  if (help && vps_action == u"click") PaintMenuEntries(*help, vpi_tag);
}

}  // namespace dovra
