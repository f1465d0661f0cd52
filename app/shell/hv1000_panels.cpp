// The module panels: their registry, one panel shown at a time with the
// hidden ones' record sets closed, the collections' openers, the stand-in
// of a module not built yet, the restyling before a panel opens, and the
// help entry points.
#include <algorithm>
#include <array>
#include <cmath>

#include "app/shell/StatusLine.h"
#include "app/shell/hv1000.h"
#include "app/system/ComponentOps.h"
#include "platform/rtl/Convert.h"
#include "platform/vcl/FormRegistry.h"

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

namespace {

// The order in which the panels' layouts run, as the window's own steps
// went; a name not listed runs after these, in registration order.
constexpr std::array<std::u16string_view, 12> kPanelOrder = {u"pn_bott_all_atop", u"pn_over", u"pn_bank", u"pn_plan",
                                                             u"pn_book",          u"pn_peop", u"pn_docs", u"pn_imag",
                                                             u"pn_comp",          u"pn_todo", u"pn_medc", u"pn_inet"};

// A name not in the list yields the index past the end, 12, so it ranks behind the listed ones;
// pn_bank yields 2.
size_t PanelRank(const std::u16string& name) {
  const auto it = std::find(kPanelOrder.begin(), kPanelOrder.end(), name);
  return static_cast<size_t>(it - kPanelOrder.begin());
}

// ShowFrames treats these as exclusive: naming one of them shows it and hides the others.
constexpr std::u16string_view kModulePanels[] = {u"pn_book", u"pn_over", u"pn_inet", u"pn_peop", u"pn_docs", u"pn_imag",
                                                 u"pn_comp", u"pn_todo", u"pn_bank", u"pn_plan", u"pn_medc"};

// A module not built yet: its page says so; it opens nothing and keeps no
// record set.
class TUnavailablePanel final : public IModulePanel {
 public:
  TUnavailablePanel(Tfm1000& w, TPanel& page) : FWindow(w), FPage(page) {}
  // Returns the caption of the tile's label without the "&" that marks an access key; for a tile
  // given as disc that is the label lb_disc.
  std::u16string Open(const std::u16string& tile) override {
    // The label moves onto the page that shows.
    FWindow.lb_module_unavailable->SetParent(&FPage);
    FWindow.lb_module_unavailable->SetBounds(40, 80, FPage.Width() - 80, 30);
    FWindow.lb_module_unavailable->SetVisible(true);
    const std::u16string label = u"lb_" + tile;
    return platform::ReplaceAll(ops::Caption(FWindow.Named(label)), u"&", u"");
  }

 private:
  Tfm1000& FWindow;
  TPanel& FPage;
};

// The modules' containers with their page controls and tiles: what a
// stand-in registers, and what a registration naming only its container
// takes.
const std::vector<TPanelSpec>& UsualSpecs() {
  // Built on the first call and kept for the whole run, so the returned reference stays valid.
  static const std::vector<TPanelSpec> specs = {
      {u"pn_book", u"pc_book", {u"tile_book", u"tile_disc", u"tile_film"}},
      {u"pn_comp", u"pc_comp", {u"tile_comp", u"tile_wine", u"tile_post", u"tile_free"}},
      {u"pn_imag", u"pc_imag", {u"tile_imag"}},
      {u"pn_peop", u"pc_peop", {u"tile_peop"}},
      {u"pn_docs", u"pc_docs", {u"tile_docs", u"tile_pass"}},
      {u"pn_todo", u"pc_todo", {u"tile_todo"}},
      {u"pn_bank", u"pc_bank", {u"tile_bank"}},
      {u"pn_medc", u"pc_medc", {u"tile_medc"}},
      {u"pn_plan", u"pc_plan", {u"tile_plan"}},
  };
  return specs;
}

}  // namespace

// Fills in the page control and tiles from the usual specs. A container not found there is
// registered by name alone, and the overload below then keeps a fuller spec already stored.
void Tfm1000::RegisterPanel(const std::u16string& container, IModulePanel* panel) {
  const auto& usual = UsualSpecs();
  const auto it =
      std::find_if(usual.begin(), usual.end(), [&](const TPanelSpec& s) { return s.Container == container; });
  RegisterPanel(it == usual.end() ? TPanelSpec{.Container = container} : *it, panel);
}

// Holds one panel for each container. Registering again replaces the pointer in place, so the
// position in the order does not change.
void Tfm1000::RegisterPanel(const TPanelSpec& spec, IModulePanel* panel) {
  bool known = false;
  for (auto& entry : FPanels) {
    if (entry.first == spec.Container) {
      entry.second = panel;
      known = true;
    }
  }
  if (!known) {
    FPanels.emplace_back(spec.Container, panel);
    // The sort is stable, so panels of equal rank, which are those not in kPanelOrder, stay in the
    // order they were registered.
    std::stable_sort(FPanels.begin(), FPanels.end(),
                     [](const auto& a, const auto& b) { return PanelRank(a.first) < PanelRank(b.first); });
  }
  const auto it = std::find_if(FPanelSpecs.begin(), FPanelSpecs.end(),
                               [&](const TPanelSpec& s) { return s.Container == spec.Container; });
  // A known spec is replaced when the new one names tiles or a page control; a bare container name
  // does not wipe out what is stored.
  if (it == FPanelSpecs.end()) {
    FPanelSpecs.push_back(spec);
  } else if (!spec.Tiles.empty() || !spec.PageControl.empty()) {
    *it = spec;
  }
}

// The registry holds plain pointers that ShowFrames calls through, so a panel must be removed here
// before it is destroyed. Its spec stays in FPanelSpecs for a later registration.
void Tfm1000::UnregisterPanel(IModulePanel* panel) {
  std::erase_if(FPanels, [panel](const auto& entry) { return entry.second == panel; });
}

IModulePanel* Tfm1000::PanelOf(std::u16string_view container) const {
  for (const auto& [name, panel] : FPanels)
    if (name == container) return panel;
  return nullptr;
}

bool Tfm1000::StandInFor(std::u16string_view tile) {
  for (const TPanelSpec& s : UsualSpecs()) {
    if (std::find(s.Tiles.begin(), s.Tiles.end(), tile) == s.Tiles.end()) continue;
    if (PanelOf(s.Container)) return false;  // its own panel, without the tile in its spec
    auto* page = NamedAs<TPanel>(s.Container);
    // The page is made hidden when the window has none of that name; ShowFrames shows it later.
    if (!page)
      page =
          vcl::Make<TPanel>(s.Container, pn_apps_overview,
                            {.Align = vcl::alClient, .BevelOuter = vcl::bvNone, .Color = vgc_frame, .Visible = false});
    FStandIns.push_back(std::make_unique<TUnavailablePanel>(*this, *page));
    RegisterPanel(s, FStandIns.back().get());
    return true;
  }
  return false;
}

void Tfm1000::ShowFrames(const std::u16string& vps_activeframe) {
  // A name outside kModulePanels changes no panel's visibility, but the record sets of hidden
  // panels are still closed below.
  const bool names =
      std::find(std::begin(kModulePanels), std::end(kModulePanels), vps_activeframe) != std::end(kModulePanels);
  if (names) {
    for (std::u16string_view panel : kModulePanels) {
      platform::TComponent* c = Named(panel);
      if (!c) continue;
      ops::SetVisible(c, panel == vps_activeframe);
    }
  }
  // The overview, browser, calendar and medication keep their record sets.
  constexpr std::u16string_view kKeepOpen[] = {u"pn_over", u"pn_inet", u"pn_plan", u"pn_medc"};
  // Runs over a copy, so the loop stays valid if closing a panel's record sets changes the
  // registry. It comes after the visibility step because it closes what is hidden by then.
  for (const auto& [name, panel] : std::vector(FPanels)) {
    if (std::find(std::begin(kKeepOpen), std::end(kKeepOpen), name) != std::end(kKeepOpen)) continue;
    if (!ops::Visible(Named(name))) panel->CloseRecordSets();
  }
}

namespace {

// The four kinds share pn_comp, so a visible panel is not enough to skip the command; the mode
// must match too. This avoids opening the same kind twice.
void OpenKind(Tfm1000& w, const char16_t* kind, const char16_t* command) {
  if (ops::Visible(w.Named(u"pn_comp")) && w.vgs_compmode == kind) return;
  w.RunSlot(command);
}

}  // namespace

void Tfm1000::btc_menu_compClick(TObject*) {
  OpenKind(*this, u"comp", u"bts_compClick");
}
void Tfm1000::btc_menu_wineClick(TObject*) {
  OpenKind(*this, u"wine", u"bts_wineClick");
}
void Tfm1000::btc_menu_postClick(TObject*) {
  OpenKind(*this, u"post", u"bts_postClick");
}
void Tfm1000::btc_menu_freeClick(TObject*) {
  OpenKind(*this, u"free", u"bts_freeClick");
}

// The parts of a list page are optional, hence the null tests. Navigation buttons that are not
// metro buttons are left as they are.
void Tfm1000::RestylePanel(IModulePanel& panel) {
  for (const TListPage& page : panel.ListPages()) {
    for (vcl::TControl* c : {page.Right, page.Loading, page.Grid, page.PictureGrid, page.FindBar, page.PageControl})
      if (c) c->SetColor(vgc_frame);
    for (vcl::TControl* c : page.DataPanels)
      if (c) c->SetColor(vgc_frame);
    if (page.Top) page.Top->SetHeight(1);
    if (page.AlphabetBar) page.AlphabetBar->SetWidth(290);
    if (page.Nav) page.Nav->SetColor(vgc_frame);
    if (page.Score) page.Score->SetColor(vgc_text);
    for (vcl::TControl* c : page.NavButtons)
      if (auto* b = dynamic_cast<TMetroButton*>(c)) {
        b->SetPictureColor(vgc_text);
        b->SetPictureColorHot(vgc_hover);
        b->SetPictureColorDown(vgc_down);
      }
  }
}

// ---- Help ----

void Tfm1000::mm_help_helpClick(TObject*) {
  // "NOT OK" means there is no help to open. The checks below run in order and a later match
  // replaces an earlier one, so the global menu, tested last, wins over the panel beneath it.
  std::u16string title = u"NOT OK";
  std::u16string number;
  auto shown = [this](std::u16string_view name) { return ops::Visible(Named(name)); };
  auto head = [this](std::u16string_view name) { return ops::Caption(Named(name)); };
  if (shown(u"pn_over")) title = head(u"pn_over_head"), number = u"-1";
  if (shown(u"pn_book") && (vgs_bookmode == u"book" || vgs_bookmode == u"disc" || vgs_bookmode == u"film"))
    title = head(u"pn_book_head"), number = u"fm1100";
  if (shown(u"pn_peop")) title = head(u"pn_peop_head"), number = u"2";
  if (shown(u"pn_docs")) title = head(u"pn_docs_head"), number = u"3";
  if (shown(u"pn_imag")) {
    title = head(u"asp_10018b"), number = u"69";
    auto* slideshow = dynamic_cast<vcl::TTimer*>(Named(u"tm_imag_slideshow"));
    // A running slideshow sets the title back to "NOT OK", so no help opens over it.
    if (shown(u"pn_imag_show_one") && slideshow && slideshow->Enabled()) title = u"NOT OK";
  }
  if (shown(u"pn_comp")) {
    const std::pair<std::u16string_view, std::u16string_view> kinds[] = {
        {u"comp", u"80"}, {u"wine", u"81"}, {u"post", u"82"}, {u"free", u"83"}};
    // A mode not in the list leaves title and number as they were.
    for (const auto& [kind, n] : kinds)
      if (vgs_compmode == kind) title = head(u"pn_comp_head"), number = n;
  }
  if (shown(u"pn_todo")) title = head(u"pn_todo_head"), number = u"4";
  if (shown(u"pn_bank")) title = head(u"pn_bank_head"), number = u"5";
  if (shown(u"pn_plan")) title = head(u"pn_plan_head"), number = u"6";
  if (shown(u"pn_inet")) title = head(u"pn_inet_head"), number = u"8";
  if (shown(u"pn_medc")) title = head(u"lb_medc_main_desc"), number = u"77";
  if (apn_global->Visible() && aps_global->PageIndex() == -1) title = vgs_progname, number = u"0";
  if (Visible() && title != u"NOT OK") OpenHelpCentre(title, number);
}

void Tfm1000::bt1000_helpClick(TObject*) {
  if (vgb_page_changing) return;
  // The pressed colour is painted at once and reset before the help opens, because the modal help
  // window holds this method until it is closed.
  bt1000_help->SetPictureColor(vgc_down);
  bt1000_help->Repaint();
  show_metro_hint(u"busy", lb_loaddata->Caption());
  bt1000_help->SetPictureColor(vgc_text);
  bt1000_help->SetPictureColorHot(vgc_hover);
  bt1000_help->Repaint();
  mm_help_helpClick(this);
}

// Maps a form name to a help number by its four digits: fm1750 gives 77, fm2001 gives fm1101, and
// fm1200, which no rule matches, keeps its own name.
std::u16string HelpNumberOfForm(std::u16string_view form, std::u16string_view compmode) {
  std::u16string number(form);
  // Two letters and four digits need six characters; a shorter name, or one without a number
  // there, is returned unchanged.
  if (form.size() < 6) return number;
  int32_t n = 0;
  if (!platform::TryStrToInt(form.substr(2, 4), n)) return number;
  static constexpr int32_t kOverview[] = {1,    3,    1005, 1010, 1020, 1060, 1080, 1083, 1085, 1090,
                                          1091, 1092, 1097, 1098, 6000, 9900, 9930, 9935, 9945, 9960};
  // -1 is the number mm_help_helpClick uses for the overview, so these forms share its help.
  if (std::find(std::begin(kOverview), std::end(kOverview), n) != std::end(kOverview)) number = u"-1";
  if (n >= 1700 && n <= 1799) number = u"77";
  if (n == 2001 || n == 2100) number = u"fm1101";
  // Whole-number division keeps the first two digits: fm1811 gives 18, and with the mode wine the
  // number is 81. An unknown mode leaves the form's name.
  const int32_t group = n / 100;
  if (group == 18 || group == 88) {
    if (compmode == u"comp") number = u"80";
    if (compmode == u"wine") number = u"81";
    if (compmode == u"post") number = u"82";
    if (compmode == u"free") number = u"83";
  }
  if (group == 19 || group == 89) number = u"69";
  if (group == 30) number = u"83";
  return number;
}

void Tfm1000::DialogHelpClick(TObject* sender) {
  // Does nothing while the help is already open.
  if (vcl::TForm* help = FindForm(u"fm9950"); help && help->Visible()) return;
  std::u16string number = u"fm1000";
  const auto* c = dynamic_cast<const platform::TComponent*>(sender);
  // The form is found through the owner of the button or tile; any other sender falls back to
  // fm1000.
  if ((dynamic_cast<const TMetroButton*>(sender) || dynamic_cast<const TMetroTile*>(sender)) && c->Owner())
    if (const auto* form = dynamic_cast<const vcl::TForm*>(c->Owner())) number = form->Name();
  OpenHelpCentre(u"", HelpNumberOfForm(number, vgs_compmode));
}

void Tfm1000::OpenHelpCentre(const std::u16string& vps_screen, const std::u16string& vps_numb) {
  if (Manage_Menu_1000) Manage_Menu_1000(10015, u"click");
  // Stored before the window is shown, so the values are in place while it is open.
  vgs_help_screen = vps_screen;
  vgs_help_numb = vps_numb;
  vcl::TForm* help = FindForm(u"fm9950");
  if (!help) return;
  // The help takes 83 percent of the main window: 1200 by 800 gives 996 by 664. The size is set
  // before SetDovraMetroFormPos is called.
  help->SetBounds(help->Left(), help->Top(), static_cast<int32_t>(std::lround(Width() * 0.83)),
                  static_cast<int32_t>(std::lround(Height() * 0.83)));
  help->SetCaption(vgs_progname);
  SetDovraMetroFormPos(help);
  if (!help->Visible()) help->ShowModal();
  // ShowModal returns when the help is closed, so the earlier menu choice is selected again after
  // that.
  if (Manage_Menu_1000) Manage_Menu_1000(vgi_menu_selected, u"click");
}

}  // namespace dovra
