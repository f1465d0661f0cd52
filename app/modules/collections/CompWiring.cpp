/*
 * Connects the collections panel, the main window and the collection forms through named slots and
 * the callbacks in CompFormLinks. LinkCompPanelAndForms stores raw pointers to the window, the
 * data module and the panel, and a holder component owned by the window empties the callbacks when
 * the window is destroyed. The panel and the data module therefore have to live as long as the
 * window does.
 */
#include "app/modules/collections/CompWiring.h"

#include "app/modules/collections/CompEntryForm.h"
#include "app/modules/collections/CompFormLinks.h"
#include "app/modules/collections/CompRecordView.h"
#include "app/modules/collections/hv1000comp.h"
#include "app/modules/collections/hv1895.h"
#include "app/modules/collections/hv9800.h"
#include "app/shell/hv1000.h"
#include "engine/components/DVEQuery.h"
#include "platform/rtl/Convert.h"

namespace dovra {

namespace {

// The links live as long as the window they point into: when it goes, the
// forms find them unset again.
class TCompLinksHolder : public platform::TComponent {
 public:
  explicit TCompLinksHolder(platform::TComponent& window) : platform::TComponent(&window) {
    SetName(u"dovra_comp_links");
  }
  ~TCompLinksHolder() override { CompFormLinks() = {}; }
  const char* ClassName() const override { return "TCompLinksHolder"; }
};

}  // namespace

void LinkCompPanelAndForms(Tfm1000& fm1000, Tdm9800& dm, TCompPanel& panel) {
  for (const char16_t* name : {u"fm1810", u"fm1820", u"fm1850", u"fm1890"}) {
    fm1000.Slot(u"T" + std::u16string(name) + u".screen_settings") = [](platform::TObject* sender) {
      // One handler serves the four slot names, such as "Tfm1890.screen_settings"; the sender's
      // type decides which method runs, and another type is ignored.
      if (auto* entry = dynamic_cast<TCompEntryForm*>(sender)) entry->screen_settings(sender);
      if (auto* record = dynamic_cast<TCompRecordForm*>(sender)) record->screen_settings(sender);
    };
  }
  TMainWindowServices* w = &fm1000;
  fm1000.Slot(u"proc_comp_open_history") = [w](platform::TObject*) { OpenCompHistory(*w, u"fm1820"); };

  // The window owns the holder, and the name check keeps a second linking from adding another.
  if (!fm1000.FindComponent(u"dovra_comp_links")) new TCompLinksHolder(fm1000);
  TCompFormLinks& links = CompFormLinks();
  TCompPanel* p = &panel;
  links.proc_comp_data_exec_query = [p](platform::TObject* s) { p->proc_comp_data_exec_query(s); };
  links.LocateCompRecord = [w, data = &dm](const std::u16string& columns, const std::u16string& values) {
    dve::TDVEQuery& list = *data->quhv_comp_data_recs;
    if (!list.Active() || list.IsEmpty()) return;
    if (columns == u"ID") {
      int32_t id = 0;
      // A value that is not a number leaves the current row where it is.
      if (platform::TryStrToInt(values, id) && list.FindField(u"ID")) list.Locate(u"ID", platform::Variant(id), {});
      return;
    }
    // "reference;mycwp": the list holds one collection, so the item is in it
    // only when its collection is the one shown.
    const size_t cut = values.find(u';');
    // "A12;wine" gives reference "A12" and collection "wine"; without a semicolon the whole value
    // is the reference and the current collection is assumed.
    const std::u16string reference = values.substr(0, cut);
    const std::u16string mode = cut == std::u16string::npos ? w->vgs_compmode : values.substr(cut + 1);
    if (mode != w->vgs_compmode || !list.FindField(u"reference")) return;
    list.Locate(u"reference", platform::Variant(reference), {});
  };
}

}  // namespace dovra
