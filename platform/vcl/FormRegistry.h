// The registry of the program's forms and data modules, by name, with a
// factory each and the states a form offers; and the component walker that
// lists what a form is made of. tools/formview shows or photographs any
// registered form, the screenshot test photographs all of them, and the
// texts check holds the texts table against every form through the walker.
//
// Registering a form, in the form's own source file:
//
//   namespace {
//   const bool registered = platform::vcl::RegisterForm({
//       .Name = u"fm1216",
//       .Make = platform::vcl::MakeForm<Tfm1216>,
//       .States = {u"new", u"modify", u"view"},
//       .EnterState = [](platform::TComponent& form, std::u16string_view state) {
//         static_cast<Tfm1216&>(form).ShowInState(state);  // whatever the form offers
//       }});
//   }  // namespace
//
// The registration runs when the program starts, so a library of forms is
// linked whole into every program that lists them (dovra_add_forms joins
// the program's forms, dovra_link_forms links others; both in
// cmake/DovraHelpers.cmake); the linker would drop a form file that
// nothing else calls.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/vcl/Controls.h"

namespace platform::vcl {

// What a form is made over: the open database (an engine database
// component, not owned; nullptr where the caller has none) and the
// language of its texts ("EN", "DE" ...; empty for the default).
struct TFormContext {
  TComponent* Database = nullptr;
  std::u16string Language = {};
};

struct TFormRegistration {
  // The form's or data module's name ("fm9910", "dm9000").
  std::u16string Name = {};
  // Makes it, owned by nobody, not yet created (the caller runs OnCreate
  // through MakeRegistered, as the application's CreateForm does).
  std::function<std::unique_ptr<TComponent>(const TFormContext&)> Make = {};
  // The named states the form can be put in (a record form's "new",
  // "modify", "view"); empty for a form with one look.
  std::vector<std::u16string> States = {};
  // Puts a made and created form in one of its States.
  std::function<void(TComponent& form, std::u16string_view state)> EnterState = {};
};

// The factory of a form class made with no owner.
template <class T>
std::unique_ptr<TComponent> MakeForm(const TFormContext&) {
  return std::make_unique<T>(nullptr);
}

// Registers a form; returns true so that a namespace-scope constant can
// hold the call. A second registration of a name replaces the first.
bool RegisterForm(TFormRegistration registration);
// Every registered form, sorted by name.
std::vector<const TFormRegistration*> RegisteredForms();
// The registration of that name (case-blind), or nullptr.
const TFormRegistration* FindRegisteredForm(std::u16string_view name);
// Makes the registered form and runs its creation (OnCreate, or a data
// module's DoCreate); nullptr for an unknown name.
std::unique_ptr<TComponent> MakeRegistered(std::u16string_view name, const TFormContext& context);

// One component of a form as the walker sees it.
struct TComponentEntry {
  const TComponent* Component = nullptr;  // not owned
  std::u16string Name;
  std::string ClassName;
  std::u16string Owner;   // the owner's name; empty for the root
  std::u16string Parent;  // the parent control's (a menu item's: its item's or menu's); empty for none
  bool Visible = true;    // a control's or menu item's own Visible; true for the rest
  std::u16string Caption;
  std::u16string Hint;
  TTextRole TextRole = trTranslated;
  bool HasTexts = false;  // a control or menu item (it has a caption and a hint)
};

// Every component owned by root, in creation order, each followed by the
// components it owns in turn; root itself first.
std::vector<TComponentEntry> WalkComponents(const TComponent& root);

}  // namespace platform::vcl
