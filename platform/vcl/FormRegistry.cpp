/*
 * Keeps one table of form factories for the whole program and lists the components a form owns.
 * Look-ups hand out pointers into the table, and MakeRegistered runs a factory followed by the
 * creation step that fits the object made. The walker goes over the ownership tree twice: first to
 * note which menu each root item belongs to, then to write one entry for each component, using
 * those notes to name a menu item's parent.
 */
#include "platform/vcl/FormRegistry.h"

#include <algorithm>
#include <map>

#include "platform/rtl/Encoding.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"

namespace platform::vcl {
namespace {

// By upper-cased name, so that a look-up is blind to case.
std::map<std::u16string, TFormRegistration>& Registry() {
  // Built at the first call, so that registrations run by other files' start-up constants find it
  // ready in whatever order they come.
  static std::map<std::u16string, TFormRegistration> registry;
  return registry;
}

std::u16string NameOf(const TComponent* c) {
  return c != nullptr ? c->Name() : std::u16string();
}

// The menus' own top items, which hold no name, by the menu they belong to.
using MenuRoots = std::map<const TMenuItem*, const TMenu*>;

void CollectMenus(const TComponent& c, MenuRoots& roots) {
  // The root item is known by its address, as it has no name to look up. The whole tree is
  // gathered before any entry is made, since an item may come before its menu.
  if (const auto* menu = dynamic_cast<const TMenu*>(&c)) roots[&menu->Items()] = menu;
  for (int32_t i = 0; i < c.ComponentCount(); ++i) CollectMenus(*c.Components(i), roots);
}

TComponentEntry EntryOf(const TComponent& c, const MenuRoots& roots) {
  TComponentEntry e;
  e.Component = &c;
  e.Name = c.Name();
  e.ClassName = c.ClassName();
  e.Owner = NameOf(c.Owner());
  if (const auto* control = dynamic_cast<const TControl*>(&c)) {
    e.Parent = NameOf(control->Parent());
    e.Visible = control->Visible();
    e.Caption = control->Caption();
    e.Hint = control->Hint();
    e.TextRole = control->TextRole();
    e.HasTexts = true;
  } else if (const auto* item = dynamic_cast<const TMenuItem*>(&c)) {
    // An item directly under a menu's root gets the menu's name, a deeper one its parent item's
    // name, and one without a parent keeps the field empty.
    if (const TMenuItem* up = item->ParentItem()) {
      const auto menu = roots.find(up);
      e.Parent = menu != roots.end() ? menu->second->Name() : up->Name();
    }
    e.Visible = item->Visible();
    e.Caption = item->Caption();
    e.Hint = item->Hint();
    e.TextRole = item->TextRole();
    e.HasTexts = true;
  }
  return e;
}

void Walk(const TComponent& c, const MenuRoots& roots, std::vector<TComponentEntry>& out) {
  out.push_back(EntryOf(c, roots));
  for (int32_t i = 0; i < c.ComponentCount(); ++i) Walk(*c.Components(i), roots, out);
}

}  // namespace

bool RegisterForm(TFormRegistration registration) {
  // The key is made first, as the next statement moves the registration away.
  const std::u16string key = UpperCaseWide(registration.Name);
  // A replaced registration is overwritten in place, so pointers handed out earlier stay valid and
  // show the new one.
  Registry()[key] = std::move(registration);
  return true;
}

std::vector<const TFormRegistration*> RegisteredForms() {
  std::vector<const TFormRegistration*> all;
  for (const auto& [key, registration] : Registry()) all.push_back(&registration);
  return all;
}

const TFormRegistration* FindRegisteredForm(std::u16string_view name) {
  const auto it = Registry().find(UpperCaseWide(name));
  return it == Registry().end() ? nullptr : &it->second;
}

std::unique_ptr<TComponent> MakeRegistered(std::u16string_view name, const TFormContext& context) {
  const TFormRegistration* registration = FindRegisteredForm(name);
  if (registration == nullptr || !registration->Make) return nullptr;
  std::unique_ptr<TComponent> made = registration->Make(context);
  // A component that is neither form nor data module is returned as the factory made it, and an
  // empty result passes both casts and stays empty.
  if (auto* form = dynamic_cast<TForm*>(made.get())) {
    form->AfterConstruction();
  } else if (auto* module = dynamic_cast<TDataModule*>(made.get())) {
    module->DoCreate();
  }
  return made;
}

std::vector<TComponentEntry> WalkComponents(const TComponent& root) {
  MenuRoots roots;
  CollectMenus(root, roots);
  std::vector<TComponentEntry> out;
  Walk(root, roots, out);
  return out;
}

}  // namespace platform::vcl
