/*
 * Registers the person forms with the form registry and opens four of them as commands on the
 * contacts list. A form that works in more than one way is registered with states, and entering a
 * state sets the action word or the address mode the form works by. RunPersonCommand makes the
 * same preparation itself before it shows a form modally, so both paths have to use the same
 * action words. The shared link object and the main window's slot for the view form are set up
 * here as well.
 */
#include "app/modules/people/PeopleWiring.h"

#include "app/modules/people/PeopleFormLinks.h"
#include "app/modules/people/hv1210.h"
#include "app/modules/people/hv1220.h"
#include "app/modules/people/hv1250.h"
#include "app/modules/people/hv1261.h"
#include "app/modules/people/hv1262.h"
#include "app/modules/people/hv1265.h"
#include "app/modules/people/hv1269.h"
#include "app/modules/people/hv1271.h"
#include "app/modules/people/hv1272.h"
#include "app/modules/people/hv1275.h"
#include "app/modules/people/hv1279.h"
#include "app/modules/people/hv1281.h"
#include "app/modules/people/hv1282.h"
#include "app/modules/people/hv1285.h"
#include "app/modules/people/hv1289.h"
#include "app/modules/people/hv1290.h"
#include "app/shell/hv1000.h"
#include "platform/vcl/FormRegistry.h"

namespace dovra {

namespace vcl = platform::vcl;

// One object for the whole program, built on the first call, so it is ready even when another
// source file asks for it during start-up.
TPeopleFormLinks& PeopleFormLinks() {
  static TPeopleFormLinks links;
  return links;
}

namespace {

// The address forms' states: the e-mail or the web rows.
vcl::TFormRegistration Addresses(const char16_t* name,
                                 std::function<std::unique_ptr<platform::TComponent>(const vcl::TFormContext&)> make) {
  return {.Name = name,
          .Make = std::move(make),
          .States = {u"email", u"web"},
          .EnterState = [](platform::TComponent& form, std::u16string_view state) {
            // The cast is unchecked, so make has to build a TSubListFrame. Only web gives 1;
            // email, or any other word, gives 0.
            static_cast<TSubListFrame&>(form).vgi_wema_mode = state == u"web" ? 1 : 0;
          }};
}

}  // namespace

bool RegisterPeopleForms() {
  vcl::RegisterForm({.Name = u"fm1210",
                     .Make = vcl::MakeForm<Tfm1210>,
                     .States = {u"new", u"copy"},
                     .EnterState = [](platform::TComponent&, std::u16string_view state) {
                       // Without a main window there is nowhere to put the word and the state is
                       // skipped. TPersonEntryForm::FormShow loads a copy only when it finds
                       // peopcopy.
                       if (TMainWindowServices* w = MainWindowServices())
                         w->vgs_action = state == u"copy" ? u"peopcopy" : u"peopnew";
                     }});
  vcl::RegisterForm({.Name = u"fm1220", .Make = vcl::MakeForm<Tfm1220>});
  vcl::RegisterForm({.Name = u"fm1250", .Make = vcl::MakeForm<Tfm1250>});
  vcl::RegisterForm({.Name = u"fm1290", .Make = vcl::MakeForm<Tfm1290>});
  vcl::RegisterForm({.Name = u"fm1261", .Make = vcl::MakeForm<Tfm1261>});
  vcl::RegisterForm({.Name = u"fm1262", .Make = vcl::MakeForm<Tfm1262>});
  vcl::RegisterForm({.Name = u"fm1265", .Make = vcl::MakeForm<Tfm1265>});
  vcl::RegisterForm({.Name = u"fm1269", .Make = vcl::MakeForm<Tfm1269>});
  vcl::RegisterForm({.Name = u"fm1271", .Make = vcl::MakeForm<Tfm1271>});
  vcl::RegisterForm({.Name = u"fm1272", .Make = vcl::MakeForm<Tfm1272>});
  vcl::RegisterForm({.Name = u"fm1275", .Make = vcl::MakeForm<Tfm1275>});
  vcl::RegisterForm({.Name = u"fm1279", .Make = vcl::MakeForm<Tfm1279>});
  vcl::RegisterForm(Addresses(u"fm1281", vcl::MakeForm<Tfm1281>));
  vcl::RegisterForm(Addresses(u"fm1282", vcl::MakeForm<Tfm1282>));
  vcl::RegisterForm(Addresses(u"fm1285", vcl::MakeForm<Tfm1285>));
  vcl::RegisterForm(Addresses(u"fm1289", vcl::MakeForm<Tfm1289>));
  return true;
}

bool RunPersonCommand(TMainWindowServices& w, TPersonCommand command) {
  // View is the fall-through case: a command that is none of the four tested opens fm1290.
  const char16_t* name = command == TPersonCommand::New || command == TPersonCommand::Copy ? u"fm1210"
                         : command == TPersonCommand::Modify                               ? u"fm1220"
                         : command == TPersonCommand::Delete                               ? u"fm1250"
                                                                                           : u"fm1290";
  vcl::TForm* form = w.FindForm(name);
  // A form already on screen is refused as well, before its caption, width or the action word is
  // touched.
  if (!form || form->Visible()) return false;
  if (command == TPersonCommand::New) w.vgs_action = u"peopnew";
  if (command == TPersonCommand::Copy) w.vgs_action = u"peopcopy";
  form->SetCaption(w.vgs_progname);
  // The id serves only the width. New and Copy open narrow whatever the list holds, and the others
  // do so too when no person is current.
  const std::optional<int32_t> id = w.ListRecordId ? w.ListRecordId(u"quhv_peop_data_recs") : std::nullopt;
  const bool wide = command != TPersonCommand::New && command != TPersonCommand::Copy;
  form->SetClientWidth(wide && id ? PersonOpenWidth(w, *id) : kPersonFormNarrow);
  w.SetDovraMetroFormPos(form);
  form->ShowModal();
  return true;
}

void LinkPeopleForms(Tfm1000& fm1000) {
  // The form is looked up at each call, so the slot does nothing while fm1290 is not made. fm1000
  // is held by reference and must outlive the slot.
  fm1000.Slot(u"fm1290.NavigateButtons") = [&fm1000](platform::TObject*) {
    if (auto* view = dynamic_cast<Tfm1290*>(fm1000.FindForm(u"fm1290"))) view->NavigateButtons();
  };
}

}  // namespace dovra
