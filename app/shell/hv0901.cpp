/*
 * Fills a hidden form with one named picture view for each picture of the store that is not held
 * elsewhere, and answers requests for them by name. Every look-up goes through Slot, so a
 * picture's name is the contract between the store's list and the callers. FindMyImage16 and
 * Find_New_Image only choose a slot, whereas LaunchOppositeImages sends slots through the main
 * window's InvertColor, and Find_And_Display_Currency_Logo copies pictures onto other components
 * with ShowStorePicture. Missing sources and targets are skipped in these last two, so they can
 * run while some forms do not exist yet.
 */
#include "app/shell/hv0901.h"

#include <array>

#include "app/system/MainWindowServices.h"
#include "platform/pack/MetroTile.h"
#include "platform/pack/PictureStore.h"
#include "platform/pack/SmoothPanel.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"
#include "platform/vcl/FormRegistry.h"

namespace dovra {

namespace {

// Registers the maker at program start, so that the form can be created by the name "fm0901".
const bool registered = vcl::RegisterForm({.Name = u"fm0901", .Make = vcl::MakeForm<Tfm0901>});

// Pictures of the store that other forms hold themselves.
bool OwnedElsewhere(std::u16string_view name) {
  // The bullet is excluded for another reason than the prefixes: the constructor makes it itself,
  // as a TImage of the same name, and a picture view beside it would duplicate that name.
  return name.starts_with(u"im9910_") || name.starts_with(u"im9930_") || name.starts_with(u"im1005_") ||
         name == u"im_dovra_bull_0901";
}

// These codes are also the endings of the badge slots' names, such as "im_new_red_hu", so a new
// language needs its three badges in the store.
constexpr std::array<std::u16string_view, 11> kBadgeLanguages = {u"en", u"fr", u"nl", u"de", u"hu", u"pl",
                                                                 u"cz", u"it", u"es", u"pt", u"ro"};

}  // namespace

// Tries the component's type at run time, one kind after another. The first three copy the picture
// and ask for a repaint; a target of any other type is left untouched.
bool ShowStorePicture(const pack::TSmoothPicture& picture, platform::TComponent& target) {
  if (auto* tile = dynamic_cast<pack::TMetroTile*>(&target)) {
    tile->Picture().Assign(picture);
    tile->Invalidate();
  } else if (auto* view = dynamic_cast<pack::TPictureView*>(&target)) {
    view->Picture().Assign(picture);
    view->Invalidate();
  } else if (auto* panel = dynamic_cast<pack::TSmoothPanel*>(&target)) {
    panel->Fill().Picture().Assign(picture);
    panel->Invalidate();
  } else if (auto* image = dynamic_cast<vcl::TImage*>(&target)) {
    // Goes the other way round from the branches above: the store's picture writes itself into the
    // VCL picture of the image.
    picture.AssignTo(image->Picture());
  } else {
    return false;
  }
  return true;
}

Tfm0901::Tfm0901(platform::TComponent* owner) : TForm(owner, u"fm0901") {
  Apply({.ClientWidth = 200, .ClientHeight = 200, .BorderStyle = vcl::bsNone, .Visible = false});
  // The entry's name is used twice, as the component's name and as the picture to load, and the
  // entry's own size sets the bounds. The form owns the views; FSlots only refers to them.
  for (const pack::TStoreEntry& e : pack::TPictureStore::Instance().Entries()) {
    if (OwnedElsewhere(e.Name)) continue;
    FSlots.push_back(vcl::Make<pack::TPictureView>(
        e.Name, this, {.Bounds = {0, 0, e.Width, e.Height}, .Picture = e.Name, .Visible = false}));
  }
  lb_aligntext = vcl::Make<vcl::TLabel>(u"lb_aligntext", this, {.Caption = u"", .Visible = false});
  lb_textcheck = vcl::Make<vcl::TLabel>(u"lb_textcheck", this, {.Caption = u"", .Visible = false});
  im_dovra_bull_0901 =
      vcl::Make<vcl::TImage>(u"im_dovra_bull_0901", this, {.Bounds = {0, 0, 16, 16}, .Visible = false});
  // Asks first whether the store has the bullet; without it the image stays empty.
  if (pack::TPictureStore::Instance().Contains(u"im_dovra_bull_0901"))
    pack::TPictureStore::Instance().Picture(u"im_dovra_bull_0901").AssignTo(im_dovra_bull_0901->Picture());
  // Comes last because the link carries the pointer to the bullet image, which must exist by then.
  // Without a main window no link is made.
  if (TMainWindowServices* w = MainWindowServices())
    w->RegisterLink(TAppsMenuLink{.Form = this, .im_dovra_bull_0901 = im_dovra_bull_0901});
}

// The cast makes the result nullptr both for an unknown name and for a component of another type,
// such as lb_aligntext or the bullet.
pack::TPictureView* Tfm0901::Slot(std::u16string_view name) const {
  return dynamic_cast<pack::TPictureView*>(FindComponent(name));
}

platform::TComponent* Tfm0901::FindMyImage16(const std::u16string& vps_type) {
  struct Row {
    std::u16string_view code, slot;
  };
  static constexpr std::array<Row, 14> kRows{{{u"book", u"im16_book"},
                                              {u"disc", u"im16_disc"},
                                              {u"film", u"im16_film"},
                                              {u"medc", u"im16_medc"},
                                              {u"peop", u"im16_peop"},
                                              {u"todo", u"im16_todo"},
                                              {u"comp", u"im16_comp"},
                                              {u"post", u"im16_post"},
                                              {u"wine", u"im16_wine"},
                                              {u"plan", u"im16_plan"},
                                              {u"docs", u"im16_docs"},
                                              {u"pass", u"im16_pass"},
                                              {u"imag", u"im16_imag"},
                                              {u"wami", u"im16_wami"}}};
  // Starts with the product's icon and lets later matches replace it. Codes are compared with
  // case: "book" gives im16_book, but "Book" keeps im16_dovra. A code that matches while its slot
  // is absent gives nullptr, not the product's icon.
  platform::TComponent* found = Slot(u"im16_dovra");
  for (const Row& r : kRows)
    if (vps_type == r.code) found = Slot(r.slot);
  // Matches by prefix, so "bank" and any other code beginning with "ban" share the bank's icon.
  if (vps_type.starts_with(u"ban")) found = Slot(u"im16_bank");
  if (vps_type == u"free") {
    // The kind chooser comes with the collections; until then the product's.
    if (TMainWindowServices* w = MainWindowServices())
      if (platform::TComponent* chosen = w->NamedOn(u"fm3001", u"im_free_chosen_16")) found = chosen;
  }
  if (vps_type == u"sclo") found = Slot(u"im16_cloud");
  return found;
}

pack::TPictureView* Tfm0901::Find_New_Image(const std::u16string& vps_color) {
  std::u16string lang;
  if (TMainWindowServices* w = MainWindowServices()) lang = platform::LowerCaseWide(w->CurrentLanguage());
  bool known = false;
  for (std::u16string_view l : kBadgeLanguages) known = known || l == lang;
  // Covers a language without badges and also the empty text left when there is no main window.
  if (!known) lang = u"en";
  if (vps_color == u"G") return Slot(u"im_new_green_" + lang);
  if (vps_color == u"R") return Slot(u"im_new_red_" + lang);
  if (vps_color == u"Y") return Slot(u"im_new_gray_" + lang);
  // A colour code other than G, R or Y gets the English red badge, whatever the language in force.
  return Slot(u"im_new_red_en");
}

void Tfm0901::LaunchOppositeImages(vcl::TColor vpc_color) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  const auto invert = [&](platform::TComponent* source, int32_t size, const std::u16string& kind) {
    // A source that is not there is skipped, so one missing picture does not stop the rest.
    if (source) w->InvertColor(source, size, vpc_color, kind);
  };
  // Four kinds in six sizes, 24 pictures in all. Sizes 128 and 16 come from this form's "_org"
  // slots, the four between from the main window's components, for example im_plan_img_docs_48.
  // The sources have other names than the slots InvertColor writes (im_plan_docs_48), so each
  // recolouring starts from an unchanged picture.
  for (const std::u16string kind : {u"plan", u"docs", u"peop", u"todo"}) {
    invert(Slot(u"im_plan_" + kind + u"_128_org"), 128, kind);
    for (int32_t size : {64, 48, 32, 24})
      invert(w->Named(u"im_plan_img_" + kind + u"_" + platform::IntToStr(size)), size, kind);
    invert(Slot(u"im_plan_" + kind + u"_16_org"), 16, kind);
  }
  // The white picture is the source and im_<kind>_empty_color_64 the target, so the white one
  // remains for the next colour.
  for (const std::u16string kind : {u"comp", u"wine", u"post", u"book", u"disc", u"film", u"imag"})
    invert(Slot(u"im_" + kind + u"_empty_white_64"), 64, kind);
}

void Tfm0901::Find_And_Display_Currency_Logo(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  // Checks both ends, since a slot may be absent and a form may not have been made yet.
  const auto show = [](pack::TPictureView* from, platform::TComponent* to) {
    if (from && to) ShowStorePicture(from->Picture(), *to);
  };
  pack::TPictureView* money64 = Slot(u"im_money_new64");
  show(money64, w->Named(u"tile_bank"));
  show(Slot(u"im_money_new48"), w->NamedOn(u"fm9950", u"tile_bank"));
  for (const char16_t* form : {u"fm1510", u"fm1520", u"fm1550", u"fm1580", u"fm1590"})
    show(money64, w->NamedOn(form, u"imt_show"));
  for (const char16_t* tile : {u"bts_bank_1acc_list", u"bts_bank_maint_list"})
    show(Slot(u"im_money_new32"), w->Named(tile));
  // These two copies stay inside the store and must precede the last loop: it hands out
  // im_metro_bank_maint_banks_64, which is filled here from im_bank_bank64. In the other order the
  // four forms would get that slot's earlier picture.
  show(Slot(u"im_bank_bank32"), Slot(u"im_metro_bank_maint_banks"));
  show(Slot(u"im_bank_bank64"), Slot(u"im_metro_bank_maint_banks_64"));
  for (const char16_t* form : {u"fm1571", u"fm1572", u"fm1575", u"fm1579"})
    show(Slot(u"im_metro_bank_maint_banks_64"), w->NamedOn(form, u"imt_show"));
}

}  // namespace dovra
