/*
 * Fetches interface texts by name, form number and tag, either through the window's search routine
 * or straight from its text table.
 */
#include "app/overview/OverviewTexts.h"

#include "app/system/ComponentOps.h"

namespace dovra::overview {

namespace {

std::u16string Carried(TMainWindowServices& w, TLabel* label, const char16_t* name, int32_t tag) {
  label->SetCaption(w.proc_search_one_multi_text(name, 1000, tag, &w, label));
  return label->Caption();
}

}  // namespace

std::u16string Msg1(TMainWindowServices& w, int32_t tag) {
  return Carried(w, w.lb_msg1, u"lb_msg1", tag);
}
std::u16string Msg2(TMainWindowServices& w, int32_t tag) {
  return Carried(w, w.lb_msg2, u"lb_msg2", tag);
}

std::u16string TextByKey(TMainWindowServices& w, std::u16string_view code, int32_t form, int32_t tag) {
  // Inactive texts give the same empty result as a missing key, so callers cannot tell them apart.
  if (!w.vgb_texts_active) return {};
  const std::u16string* text = w.Texts().FindExact(code, form, tag);
  return text ? *text : std::u16string();
}

std::u16string MainCaption(TMainWindowServices& w, std::u16string_view name) {
  // An existing component wins even when its caption is empty.
  if (const platform::TComponent* c = w.FindComponent(name)) return ops::Caption(c);
  return TextByKey(w, name, 1000, 0);
}

}  // namespace dovra::overview
