/*
 * Turns four category counts into caption texts. PlanSummaryWords takes the words from the window
 * in its current language, and PlanSummary, which needs no window, joins them to the numbers. Both
 * use the same category order, so a count and its word meet by position.
 */
#include "app/modules/calendar/PlanSummary.h"

#include "app/system/ComponentOps.h"
#include "app/system/MainWindowServices.h"
#include "platform/rtl/Encoding.h"

namespace dovra {

namespace {

std::u16string Number(int32_t n) {
  return platform::Utf8ToUtf16(std::to_string(n));
}

std::u16string Trim(std::u16string s) {
  while (!s.empty() && s.front() == u' ') s.erase(s.begin());
  while (!s.empty() && s.back() == u' ') s.pop_back();
  return s;
}

// Every "a faire" of a lower-case text becomes "à faire".
std::u16string AFaire(std::u16string s) {
  // Both forms are seven characters long, so the replacement keeps the length and the search goes
  // on right behind it.
  for (size_t at = 0; (at = s.find(u"a faire", at)) != std::u16string::npos; at += 7) s.replace(at, 7, u"à faire");
  return Trim(s);
}

}  // namespace

TPlanSummary PlanSummary(const std::array<int32_t, 4>& counts, const TPlanSummaryWords& words) {
  TPlanSummary s;
  int32_t total = 0;
  for (int i = 0; i < 4; ++i) {
    const int32_t n = counts[i];
    // Zero takes the plural: counts of 0, 1, 0 and 2 give plural, singular, plural, plural, and
    // the total reads "3 " and the More word.
    s.Counts[i] = Number(n) + u" " + (n == 1 ? words.Singular[i] : words.Plural[i]);
    s.Tiles[i] = Number(n);
    total += n;
  }
  s.Total = total == 0 ? words.None : total == 1 ? words.One : Number(total) + u" " + words.More;
  s.TotalNumber = Number(total);
  s.TotalShown = total >= 1;
  return s;
}

TPlanSummaryWords PlanSummaryWords(TMainWindowServices& window) {
  // A code without a text gives an empty string, not an error.
  auto text = [&](const char16_t* code, int32_t form = 1000) {
    const std::u16string* t =
        window.Texts().FindForForm(code, TMultiTexts::FormKey(form), TMultiTexts::FamilyKey(form), 0);
    return t ? *t : std::u16string();
  };
  auto lower = [](const std::u16string& s) { return platform::LowerCaseWide(s); };
  auto caption = [&](const char16_t* name) { return ops::Caption(window.Named(name)); };
  TPlanSummaryWords w;
  // Place 2, the to-dos, stays empty here because its word order depends on the language; it is
  // filled below.
  w.Singular = {lower(text(u"lb_scoreann1")), lower(text(u"lb_scoredoc1")), u"", lower(text(u"lb_plan_text1"))};
  w.Plural = {lower(text(u"mm_peop_anni")), lower(text(u"mm_docs")), u"", lower(text(u"lb_plan_text9"))};
  const std::u16string todo = caption(u"mm_todo");
  if (window.CurrentLanguage() == u"FR") {
    // Lowered before AFaire, whose search matches lower case alone.
    w.Plural[2] = AFaire(lower(text(u"pn_sett_actions", 1090) + u" " + todo));
    w.Singular[2] = AFaire(lower(text(u"lb_view_acti") + u" " + todo));
  } else {
    w.Plural[2] = lower(todo + u" " + text(u"pn_sett_actions", 1090));
    w.Singular[2] = lower(todo + u" " + text(u"mm_inet_tool"));
  }
  w.None = caption(u"lb_plan_entry_null");
  w.One = caption(u"lb_plan_entry_one");
  w.More = caption(u"lb_plan_entry_more");
  return w;
}

}  // namespace dovra
