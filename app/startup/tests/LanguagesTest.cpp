// Every form of the program in every language but English, as a user
// meets it: the program's first run in process (offscreen), the language
// switched through its language form, then each registered form shown as
// the program shows a dialog, on a monitor of 1920 x 1080, once in English
// and once in the language. A caption a shown control draws in the language
// that is none of the language's texts in the texts table, but one of the
// English ones or the very words it drew in English, is a fault naming the
// form, the control and the text: English left on the form.
#include <gtest/gtest.h>

#include <QRegion>
#include <QWidget>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/startup/tests/FirstRun.h"
#include "app/startup/tests/StartTesting.h"
#include "app/system/ComponentOps.h"
#include "app/system/MainWindowServices.h"
#include "platform/rtl/Encoding.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/testing/Testing.h"

namespace dovra::testing {
namespace {

namespace vcl = platform::vcl;
namespace Testing = platform::vcl::Testing;
using platform::Utf16ToUtf8;
using platform::Utf8ToUtf16;

// A text as a control shows it: without the accelerators' "&", the line
// breaks as blanks, trimmed.
std::u16string Shown(std::u16string text) {
  std::erase(text, u'&');
  for (char16_t& c : text)
    if (c == u'\r' || c == u'\n' || c == u'\t') c = u' ';
  const size_t first = text.find_first_not_of(u' ');
  if (first == std::u16string::npos) return {};
  return text.substr(first, text.find_last_not_of(u' ') - first + 1);
}

// The words of a text: its runs of letters (any character past ASCII
// counts as one).
std::set<std::u16string> Words(const std::u16string& text) {
  std::set<std::u16string> words;
  std::u16string word;
  for (const char16_t c : text + u" ") {
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c > 0x7F) {
      word += c;
    } else if (!word.empty()) {
      words.insert(word);
      word.clear();
    }
  }
  return words;
}

// The texts of the texts table in English and in the language, and their
// words.
struct TTexts {
  std::set<std::u16string> English, Language;
  std::set<std::u16string> EnglishWords, LanguageWords;
};
TTexts TextsOf(const std::u16string& code) {
  TTexts texts;
  for (const std::u16string& row : SystemRows(u"SELECT hv_syst_multi_lang, hv_syst_multi_text FROM hv_syst_multi "
                                              u"WHERE hv_syst_multi_lang = 'EN' OR hv_syst_multi_lang = '" +
                                              code + u"'")) {
    const size_t bar = row.find(u'|');
    if (bar == std::u16string::npos) continue;
    const std::u16string text = Shown(row.substr(bar + 1));
    if (text.empty()) continue;
    const bool english = row.substr(0, bar) == u"EN";
    (english ? texts.English : texts.Language).insert(text);
    for (const std::u16string& word : Words(text)) (english ? texts.EnglishWords : texts.LanguageWords).insert(word);
  }
  return texts;
}

bool HasLetter(const std::u16string& text) {
  return std::any_of(text.begin(), text.end(),
                     [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); });
}

// Forms shown only on their own path, which translates them there: the
// splash at a start (in the last run's language, from its start data) and
// the shutdown screen at the exit.
constexpr std::u16string_view kOwnPath[] = {u"fm0000", u"fm9998"};
// Controls that show names, not texts: the languages' codes and their names
// in their own languages, the libraries the program is built on, the
// version line (the product's versions and the year about two words that
// read the same in several languages), the product's web and mail
// addresses.
bool ShowsNames(std::u16string_view form, std::u16string_view control) {
  return (form == u"fm1092" && control.starts_with(u"pn_code_")) ||
         (form == u"fm9900" &&
          (control.starts_with(u"pn_trans2") || control == u"pn_powered2" || control == u"pn_version")) ||
         (form == u"fm1060" && (control == u"lb_contact2" || control == u"lb_contact4"));
}

// The captions each shown control of the form draws, by "form.control".
using TCaptions = std::map<std::string, std::u16string>;
void ShownCaptions(vcl::TForm& form, TCaptions& captions) {
  if (std::ranges::find(kOwnPath, form.Name()) != std::end(kOwnPath)) return;
  for (int32_t i = 0; i < form.ComponentCount(); ++i) {
    auto* control = dynamic_cast<vcl::TControl*>(form.Components(i));
    if (control == nullptr || !control->Showing() || ShowsNames(form.Name(), control->Name())) continue;
    // A page slid away is shown but seen nowhere.
    if (control->Widget() == nullptr || control->Widget()->visibleRegion().isEmpty()) continue;
    const std::u16string caption = Shown(control->Caption());
    if (caption.empty() || caption.find(u'<') != std::u16string::npos) continue;  // none, or a tile's markup
    captions[Utf16ToUtf8(form.Name()) + "." + Utf16ToUtf8(control->Name())] = caption;
  }
}

class LanguagesTest : public ::testing::TestWithParam<const char*> {};

TEST_P(LanguagesTest, EveryShownCaptionOfEveryFormIsInTheLanguage) {
  const std::string language = GetParam();
  const std::u16string code = Utf8ToUtf16(language);
  TFirstRun program;
  const Testing::FakeMonitors monitors{{{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true}}};
  // What a form asks on its way (a question as it closes) is cancelled.
  program.seams.driver.OnFailure = [](const std::u16string&) {};
  std::vector<std::string> faults;
  TCaptions english, translated;
  size_t shown = 0;
  std::u16string inForce, name, title;  // the product's name, and with its release
  TTexts texts;
  program.Run(
      [&](TMainWindowServices& w) {
        name = w.vgs_progname;
        title = w.vgs_progtitle;
        program.ShowEveryForm(
            w, "EN", [&](vcl::TForm& f) { ShownCaptions(f, english); }, faults);
        program.SwitchLanguage(w, code);
        inForce = ops::Caption(w.Named(u"pn_bott_lang"));
        texts = TextsOf(code);
        shown = program.ShowEveryForm(
            w, language, [&](vcl::TForm& f) { ShownCaptions(f, translated); }, faults);
      },
      [](vcl::TForm& f) { f.SetModalResult(vcl::mrCancel); });
  EXPECT_EQ(inForce, code);
  EXPECT_GE(shown, 20u);
  ASSERT_FALSE(texts.English.empty());
  ASSERT_FALSE(texts.Language.empty());
  // A caption that is none of the language's texts is English left on the
  // form when it is one of the English ones, or when it reads as the control
  // read in English with a word of the English texts that no text of the
  // language has (a word both languages share, as Dutch "Help", is theirs).
  const auto englishWord = [&](const std::u16string& caption) {
    for (const std::u16string& word : Words(caption))
      if (texts.EnglishWords.contains(word) && !texts.LanguageWords.contains(word)) return true;
    return false;
  };
  for (const auto& [control, caption] : translated) {
    if (texts.Language.contains(caption) || !HasLetter(caption) || caption == name || caption == title) continue;
    const auto before = english.find(control);
    if (texts.English.contains(caption) ||
        (before != english.end() && before->second == caption && englishWord(caption)))
      faults.push_back(control + " " + language + ": shows the English \"" + Utf16ToUtf8(caption) + "\"");
  }
  for (const std::string& f : faults) ADD_FAILURE() << f;
}

INSTANTIATE_TEST_SUITE_P(EveryLanguage, LanguagesTest,
                         ::testing::Values("FR", "NL", "DE", "HU", "PL", "CZ", "IT", "ES", "PT", "RO"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace dovra::testing
