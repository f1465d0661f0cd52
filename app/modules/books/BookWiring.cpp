/*
 * Joins the book panel, the player and the record forms through callbacks, so that none of them
 * has to know the others. InstallBooks installs the panel and the player, then
 * LinkBookPanelAndPlayer fills their hooks and the shared BookFormLinks(). The callbacks hold
 * plain pointers to the window, the panel and the data module, so a holder owned by the window
 * empties the links when the window goes. The MPEG helpers serve as links too and both read the
 * file through ReadMpeg.
 */
#include "app/modules/books/BookWiring.h"

#include "app/mediatags/MPEGaudio.h"
#include "app/modules/books/BookFormLinks.h"
#include "app/modules/books/hv1000book.h"
#include "app/modules/books/hv1000books_play.h"
#include "app/modules/books/hv2100.h"
#include "app/shell/hv1000.h"
#include "app/system/ComponentOps.h"
#include "engine/components/DVEQuery.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"
#include "platform/vcl/MediaPlayer.h"

namespace dovra {

namespace {

// Text that isn't a number gives the fallback; the callers here pass -1 for "no record".
int32_t IntOr(const std::u16string& text, int32_t fallback) {
  int32_t value = 0;
  return platform::TryStrToInt(text, value) ? value : fallback;
}

// The file read as MPEG audio; none when it cannot be read or holds none.
std::optional<mediatags::TMPEGaudio> ReadMpeg(const std::u16string& path) {
  if (path.empty()) return std::nullopt;
  mediatags::TMPEGaudio mpeg;
  // The reader takes its path as UTF-8. Reading and Valid() must both succeed, so a readable file
  // of another kind gives nothing.
  if (!mpeg.ReadFromFile(platform::Utf16ToUtf8(path)) || !mpeg.Valid()) return std::nullopt;
  return mpeg;
}

// The links live as long as the window they point into: when it goes, the
// forms find them unset again.
class TBookLinksHolder : public platform::TComponent {
 public:
  explicit TBookLinksHolder(platform::TComponent& window) : platform::TComponent(&window) {
    SetName(u"dovra_book_links");
  }
  // Resets every link at once, since their captured pointers end with the window.
  ~TBookLinksHolder() override { BookFormLinks() = {}; }
  const char* ClassName() const override { return "TBookLinksHolder"; }
};

}  // namespace

bool BookFileIsMpegAudio(const std::u16string& path) {
  return ReadMpeg(path).has_value();
}

std::optional<int64_t> BookFilePlayingSeconds(const std::u16string& path) {
  const std::optional<mediatags::TMPEGaudio> mpeg = ReadMpeg(path);
  if (!mpeg) return std::nullopt;
  // The cast drops the fraction: 200.9 seconds become 200.
  return static_cast<int64_t>(mpeg->Duration());
}

void LinkBookPanelAndPlayer(Tfm1000& fm1000, Tdm9100& dm, TBookPanel& panel, TBookPlayer& player) {
  TMainWindowServices* w = &fm1000;
  TBookPanel* p = &panel;
  // The marks and the detail line show the disc that plays now.
  panel.PlayingId = [w]() -> int32_t {
    const TPlayEntry* e = w->PlayState.Current();
    // Without a disc playing or a current entry, -1 is returned as the id.
    if (!w->PlayState.vgb_disc_playing || !e) return -1;
    return IntOr(e->ID, -1);
  };
  // A book's read command opens the view, which starts the reader once it
  // is active.
  player.ViewCommand = [w, p](platform::TObject* sender) {
    // The flag is handed over for this one click: taken out of the play state before the view
    // opens and cleared when the click returns, so a later opening doesn't start the reader by
    // itself.
    BookFormLinks().vgb_view_autoread = w->PlayState.vgb_view_autoread;
    w->PlayState.vgb_view_autoread = false;
    p->lb_book_data_recviewClick(sender);
    BookFormLinks().vgb_view_autoread = false;
  };
  // The form has to be on the window already; otherwise the hook stays unset.
  if (auto* form = dynamic_cast<Tfm2100*>(fm1000.FindComponent(u"fm2100")))
    form->RefreshDetailLine = [p] { p->ds_book_data_recsDataChange(nullptr); };

  // Looked up by name first, so linking again adds no second holder. The window owns it and
  // deletes it.
  if (!fm1000.FindComponent(u"dovra_book_links")) new TBookLinksHolder(fm1000);
  TBookFormLinks& links = BookFormLinks();
  links.proc_book_data_exec_query = [p](platform::TObject* s) { p->proc_book_data_exec_query(s); };
  links.proc_book_label_exec_query = [p](platform::TObject* s) { p->proc_book_label_exec_query(s); };
  links.LocateBookRecord = [p, data = &dm](const std::u16string& column, const std::u16string& value) {
    dve::TDVEQuery& list = *data->quhv_book_data_recs;
    if (!list.Active() || list.IsEmpty()) return;
    // Any column other than "id" is searched as the reference. An id that isn't a number becomes
    // -1.
    const bool byId = column == u"id";
    const std::u16string field = byId ? u"ID" : u"Reference";
    if (!list.FindField(field)) return;
    const platform::Variant key = byId ? platform::Variant(IntOr(value, -1)) : platform::Variant(value);
    if (list.Locate(field, key, {})) p->gr_book_data->Repaint();
  };
  links.CheckIfDiscPlaying = [w](int32_t id, const std::u16string& action) {
    // The hook is tested at the call and not while linking, so it may be set later.
    if (w->CheckIfDiscPlaying) w->CheckIfDiscPlaying(id, action);
  };
  links.DiscPlayerShowing = [w] {
    const vcl::TControl* bar = ops::Control(w->Named(u"pn_bott_all_atop"));
    return bar && bar->Height() > 0 && !w->PlayState.vga_playlist.empty();
  };
  links.bts_book_readoneClick = [w](platform::TObject* s) {
    if (w->bts_book_readoneClick) w->bts_book_readoneClick(s);
  };
  links.AudioOutputCount = [] { return vcl::SoundOutputCount(); };
  links.IsMpegAudio = BookFileIsMpegAudio;
  links.PlayingSeconds = BookFilePlayingSeconds;
}

TBookPanel& InstallBooks(Tfm1000& fm1000, Tdm9100& dm) {
  TBookPanel& panel = InstallBookPanel(fm1000, dm);
  TBookPlayer& player = InstallBookPlayer(fm1000);
  LinkBookPanelAndPlayer(fm1000, dm, panel, player);
  return panel;
}

}  // namespace dovra
