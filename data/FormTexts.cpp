/*
 * Puts translated captions and hints on a form's components, and checks forms and catalogues
 * against each other. The form's number, taken from its name, and the component's name and tag
 * find a text in the table. One class table decides which texts a component takes, both when they
 * are applied and when completeness is checked, so the two agree. The completeness check works
 * from declared components to catalogues and back again; the fit check measures captions in the
 * control's own font. Both checks return their findings as messages and change no form.
 */
#include "data/FormTexts.h"

#include <algorithm>
#include <map>
#include <set>

#include "data/TextKeys.h"
#include "platform/rtl/Encoding.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra::texts {
namespace {

using platform::vcl::TComponentEntry;

// The name is compared whole with a component's class name and base classes are not tried, so a
// derived class needs its own row.
struct KnownClass {
  std::string_view name;
  ClassTexts texts;
};

// The kinds whose caption (tag 0) and hint (tag 1) the translation of a
// whole form sets, and the controls it leaves alone. The data controls show
// their fields (the navigator's hints are set by code); of the component
// pack, tiles, glow buttons and tab sheets take both like buttons and
// sheets, a smooth label its caption, the advanced grid its hint like a
// string grid, and smooth panels and the rest keep what they are given.
constexpr KnownClass kClasses[] = {
    {"TLabel", {true, true}},
    {"TPanel", {true, true}},
    {"TMenuItem", {true, true}},
    {"TToolButton", {true, true}},
    {"TSpeedButton", {true, true}},
    {"TTabSheet", {true, true}},
    {"TButton", {true, true}},
    {"TBitBtn", {true, true}},
    {"TCheckBox", {true, false}},
    {"TDBCheckBox", {true, false}},
    {"TRadioButton", {true, false}},
    {"TStringGrid", {false, true}},
    {"TDBGrid", {false, true}},
    {"TToolBar", {false, true}},
    {"TTreeView", {false, true}},
    {"TEdit", {false, false}},
    {"TComboBox", {false, false}},
    {"TListBox", {false, false}},
    {"TMemo", {false, false}},
    {"TRichEdit", {false, false}},
    {"TProgressBar", {false, false}},
    {"TShape", {false, false}},
    {"TImage", {false, false}},
    {"TGroupBox", {false, false}},
    {"TRadioGroup", {false, false}},
    {"TPageControl", {false, false}},
    {"TUpDown", {false, false}},
    {"TForm", {false, false}},
    {"TDBText", {false, false}},
    {"TDBMemo", {false, false}},
    {"TDBNavigator", {false, false}},
    {"TNavButton", {false, false}},
    {"TDBCtrlGrid", {false, false}},
    {"TMetroTile", {true, true}},
    {"TGlowButton", {true, true}},
    {"TTabbedSheet", {true, true}},
    {"TSmoothLabel", {true, false}},
    {"TAdvancedStringGrid", {false, true}},
    {"TSmoothPanel", {false, false}},
    {"TMetroButton", {false, false}},
    {"TMetroForm", {false, false}},
    {"TPageSlider", {false, false}},
    {"TPageSliderPage", {false, false}},
    {"TGlowNavigator", {false, false}},
    {"TSmoothProgressBar", {false, false}},
    {"TMetroProgressBar", {false, false}},
    {"TPictureView", {false, false}},
    {"TReflectionImage", {false, false}},
    {"TTabbedPageControl", {false, false}},
    {"TMediaPlayer", {false, false}},
};

// The room a caption has inside a control of fixed size: the control's
// width less what its frame, box or glyph takes. A tile's caption is
// markup, laid out by its own rules, and is not measured.
struct FitRule {
  std::string_view name;
  int32_t less = 0;
};
// A check box 100 pixels wide leaves 82 for its caption. A class that has no row here and is not a
// label is not measured.
constexpr FitRule kFitRules[] = {
    {"TButton", 8},       {"TBitBtn", 8}, {"TSpeedButton", 4}, {"TCheckBox", 18},
    {"TRadioButton", 18}, {"TPanel", 4},  {"TGlowButton", 4},  {"TSmoothLabel", 0},
};

std::string Utf8(std::u16string_view text) {
  return platform::Utf16ToUtf8(text);
}

// The completeness check passes over these keys when it looks for a component behind each English
// entry. A shorter tag on the same two components is still checked as an ordinary text.
bool IsMessage(const TextKey& key) {
  return (key.component == "lb_msg1" || key.component == "lb_msg2") && key.tag.size() >= 6;
}

std::string FormName(const std::string& number) {
  return "fm" + number;
}

// The lines of a table text (CR LF between lines).
std::vector<std::u16string> Lines(const std::u16string& text) {
  // Empty text gives one empty line, and a line break at the end gives a last empty line, which
  // counts towards the height.
  std::vector<std::u16string> lines;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(u'\n', start);
    std::u16string line = text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    lines.push_back(std::move(line));
    if (end == std::u16string::npos) return lines;
    start = end + 1;
  }
}

// The lines a text wraps into at that width, breaking at blanks as a
// word-wrapped label does; a word wider than the width stands alone.
std::vector<std::u16string> Wrapped(const platform::vcl::TCanvas& canvas, const std::u16string& text, int32_t width) {
  std::vector<std::u16string> out;
  for (const std::u16string& line : Lines(text)) {
    std::u16string current;
    for (size_t at = 0;;) {
      const size_t blank = line.find(u' ', at);
      const std::u16string word = line.substr(at, blank == std::u16string::npos ? blank : blank - at);
      const std::u16string tried = current.empty() ? word : current + u" " + word;
      // With a width of 50, words of 30, 15 and 20 and a blank of 3, the first two make 48 and
      // stay together; the third would make 71 and starts a new line. An empty current line takes
      // its word untested, which is how an overwide word gets a line to itself.
      if (!current.empty() && canvas.TextWidth(tried) > width) {
        out.push_back(current);
        current = word;
      } else {
        current = tried;
      }
      if (blank == std::u16string::npos) break;
      at = blank + 1;
    }
    // The last line is still pending when the words run out. An empty source line is added here
    // too, so it keeps its height.
    out.push_back(current);
  }
  return out;
}

int32_t Widest(const platform::vcl::TCanvas& canvas, const std::vector<std::u16string>& lines) {
  int32_t widest = 0;
  for (const std::u16string& line : lines) widest = std::max(widest, canvas.TextWidth(line));
  return widest;
}

// A class that is not in the table, or a component without a name, gets no text itself, but the
// components it owns are still visited. A text the table lacks comes back as null and leaves the
// declared one in place.
void ApplyTo(platform::TComponent& c, const std::string& number, const TextTable& table, std::string_view lang) {
  const std::string name = Utf8(c.Name());
  const std::optional<ClassTexts> kinds = TextsOfClass(c.ClassName());
  if (kinds && !name.empty()) {
    const std::u16string* caption = kinds->caption ? table.OfForm(lang, number, name, "0") : nullptr;
    const std::u16string* hint = kinds->hint ? table.OfForm(lang, number, name, "1") : nullptr;
    if (auto* control = dynamic_cast<platform::vcl::TControl*>(&c)) {
      if (caption != nullptr) control->SetCaption(*caption);
      if (hint != nullptr) control->SetHint(*hint);
    } else if (auto* item = dynamic_cast<platform::vcl::TMenuItem*>(&c)) {
      if (caption != nullptr) item->SetCaption(*caption);
      if (hint != nullptr) item->SetHint(*hint);
    }
  }
  // Owned components are looked up under the same form number, at whatever depth they lie.
  for (int32_t i = 0; i < c.ComponentCount(); ++i) ApplyTo(*c.Components(i), number, table, lang);
}

}  // namespace

// No value means the class is unknown, which the completeness check reports; a row with both flags
// false means a known class that takes no text.
std::optional<ClassTexts> TextsOfClass(std::string_view className) {
  for (const KnownClass& known : kClasses) {
    if (known.name == className) return known.texts;
  }
  return std::nullopt;
}

// "fm0412" gives "0412", leading zero kept, since the number is used as text in the keys. A name
// of another length, prefix or with a non-digit gives an empty string, on which callers leave the
// form alone.
std::string FormNumber(std::u16string_view name) {
  if (name.size() != 6 || name[0] != u'f' || name[1] != u'm') return {};
  std::string number;
  for (char16_t c : name.substr(2)) {
    if (c < u'0' || c > u'9') return {};
    number += static_cast<char>(c);
  }
  return number;
}

std::vector<std::string> CheckFormCompleteness(const CatalogueCheck& catalogues, const std::vector<WalkedForm>& forms) {
  std::vector<std::string> errors;
  const TextTable table(catalogues);
  const auto& untranslated = UntranslatedForms();
  std::map<std::string, std::set<std::string>> declared;  // number -> component names
  for (const WalkedForm& form : forms) {
    // Makes the entry even for a form without components, so the form counts as declared. Forms
    // that share a number pool their names.
    std::set<std::string>& names = declared[form.number];
    for (const TComponentEntry& e : form.components) names.insert(Utf8(e.Name));
  }

  for (const WalkedForm& form : forms) {
    // Such a form is spared the search for missing texts only; its names stay in the declared set,
    // so catalogue entries for it are still checked below.
    if (std::find(untranslated.begin(), untranslated.end(), form.number) != untranslated.end()) continue;
    const std::string where = FormName(form.number) + " ";
    for (size_t i = 1; i < form.components.size(); ++i) {  // the form itself is not translated
      const TComponentEntry& e = form.components[i];
      if (!e.HasTexts || e.TextRole != platform::vcl::trTranslated || e.Name.empty()) continue;
      const std::string name = Utf8(e.Name);
      const std::optional<ClassTexts> kinds = TextsOfClass(e.ClassName);
      if (!kinds) {
        errors.push_back(where + name + ": the texts check does not know the class " + e.ClassName +
                         "; place it in data/FormTexts.cpp with the texts a translation sets on it");
        continue;
      }
      struct Need {
        bool takes;
        const std::u16string& text;
        const char* tag;
        const char* what;
      };
      for (const Need& need :
           {Need{kinds->caption, e.Caption, "0", "caption"}, Need{kinds->hint, e.Hint, "1", "hint"}}) {
        // A text declared empty needs no translation.
        if (need.text.empty()) continue;
        if (!need.takes) {
          errors.push_back(where + name + ": a " + e.ClassName + " takes no " + need.what +
                           " from the texts table, so \"" + Utf8(need.text) +
                           "\" would stay as declared; declare it filled by code (and set it) or fixed");
          continue;
        }
        for (const Catalogue& catalogue : catalogues.catalogues) {
          if (table.OfForm(catalogue.language->code, form.number, name, need.tag) != nullptr) continue;
          // The message names both the form's own key and its family's, since a text under either
          // would do.
          const TextKey exact{form.number, name, need.tag};
          const TextKey family{FamilyKey(form.number), name, need.tag};
          errors.push_back(catalogue.path + ": " + where + name + ": no text for tag " + need.tag + " (" +
                           exact.Context() + " or " + family.Context() + "), so its " + need.what + " stays \"" +
                           Utf8(need.text) + "\"");
        }
      }
    }
  }

  // The source language's place in the language list serves as the index here, so the catalogues
  // must stand in the same order as the languages, and SourceLanguage must return an element of
  // that list.
  const Catalogue& english = catalogues.catalogues[static_cast<size_t>(&SourceLanguage() - Languages().data())];
  for (const PoEntry& entry : english.po.entries) {
    if (!entry.context) continue;
    const std::optional<TextKey> key = ParseTextKey(*entry.context);
    if (!key || IsMessage(*key)) continue;
    const std::string where = english.path + ":" + std::to_string(entry.line) + ": " + key->Context() + ": ";
    if (key->IsFamily()) {
      // A family is the program's forms that share the first two digits of their number, so one
      // component of that name in one of them is enough.
      const std::string stem = key->form.substr(0, 2);
      bool found = false;
      bool toCome = false;
      for (std::string_view number : ProgramForms()) {
        if (number.substr(0, 2) != stem) continue;
        auto it = declared.find(std::string(number));
        if (it == declared.end()) {
          // A family form not among those walked may yet hold the component, so the entry is not
          // reported while one is outstanding.
          toCome = true;
        } else if (it->second.count(key->component) != 0) {
          found = true;
        }
      }
      if (!found && !toCome) {
        errors.push_back(where + "no declared form of the family " + key->form + " has a component " + key->component);
      }
      continue;
    }
    auto it = declared.find(key->form);
    if (it != declared.end()) {
      const auto& partly = PartlyDeclaredForms();
      const bool partial = std::find(partly.begin(), partly.end(), key->form) != partly.end();
      // A partly declared form may lack the component for now. A program form that was not walked
      // at all also passes, and only a number the program does not know is reported below.
      if (!partial && it->second.count(key->component) == 0) {
        errors.push_back(where + "the form " + FormName(key->form) + " has no component " + key->component);
      }
    } else if (!IsProgramForm(key->form)) {
      errors.push_back(where + "the program has no form " + key->form);
    }
  }
  return errors;
}

std::vector<std::string> CheckFormFit(const platform::TComponent& form, const TextTable& table) {
  std::vector<std::string> errors;
  const std::string number = FormNumber(form.Name());
  if (number.empty()) return errors;
  for (const TComponentEntry& e : platform::vcl::WalkComponents(form)) {
    const auto* control = dynamic_cast<const platform::vcl::TControl*>(e.Component);
    if (control == nullptr || control == &form || e.TextRole != platform::vcl::trTranslated) continue;
    const std::string name = Utf8(e.Name);
    const auto* label = dynamic_cast<const platform::vcl::TLabel*>(control);
    const FitRule* rule = nullptr;
    for (const FitRule& r : kFitRules) {
      if (r.name == e.ClassName) rule = &r;
    }
    // Only labels and the classes with a fit rule are measured.
    if (label == nullptr && rule == nullptr) continue;
    if (label != nullptr && label->AutoSize() && !label->WordWrap()) continue;  // it takes the text's width
    platform::vcl::TCanvas canvas;
    // The font must be on the canvas before the line height is taken, as that height and the
    // widths below depend on it.
    canvas.Font.Assign(control->Font());
    const int32_t lineHeight = canvas.TextHeight(u"Ág");
    for (const Language& language : Languages()) {
      const std::u16string* text = table.OfForm(language.code, number, name, "0");
      // A missing text is a matter for the completeness check.
      if (text == nullptr) continue;
      const std::string head =
          std::string(language.file) + ": " + FormName(number) + " " + name + " \"" + Utf8(*text) + "\": needs ";
      if (label != nullptr && label->WordWrap()) {
        const std::vector<std::u16string> lines = Wrapped(canvas, *text, control->Width());
        const int32_t widest = Widest(canvas, lines);
        const int32_t high = static_cast<int32_t>(lines.size()) * lineHeight;
        // After wrapping, a line can be too wide only through a single word. The height counts
        // only where the label does not size itself: three lines of 13 need 39 pixels.
        if (widest > control->Width()) {
          errors.push_back(head + std::to_string(widest) + " px wide, has " + std::to_string(control->Width()));
        } else if (!label->AutoSize() && high > control->Height()) {
          errors.push_back(head + std::to_string(high) + " px high in " + std::to_string(lines.size()) +
                           " lines, has " + std::to_string(control->Height()));
        }
        continue;
      }
      const std::vector<std::u16string> lines = Lines(*text);
      // A label has no rule and so keeps its full width; a button of 75 has 67 left.
      const int32_t room = control->Width() - (rule != nullptr ? rule->less : 0);
      const int32_t widest = Widest(canvas, lines);
      const int32_t high = static_cast<int32_t>(lines.size()) * lineHeight;
      if (widest > room) {
        errors.push_back(head + std::to_string(widest) + " px wide, has " + std::to_string(room));
      } else if (lines.size() > 1 && high > control->Height()) {
        errors.push_back(head + std::to_string(high) + " px high in " + std::to_string(lines.size()) + " lines, has " +
                         std::to_string(control->Height()));
      }
    }
  }
  return errors;
}

// Starts with the owned components, so the form's own caption is not touched, just as the
// completeness check leaves it out.
void ApplyFormTexts(platform::TComponent& form, const TextTable& table, std::string_view lang) {
  const std::string number = FormNumber(form.Name());
  if (number.empty()) return;
  for (int32_t i = 0; i < form.ComponentCount(); ++i) ApplyTo(*form.Components(i), number, table, lang);
}

}  // namespace dovra::texts
