// Forms declared with property records: the sample form makes the same
// model as the same form written with one setter a line, the walker lists
// it in creation order, and the registry makes it by name.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/rtl/Encoding.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/FormRegistry.h"
#include "platform/vcl/samples/SampleForm.h"

namespace platform::vcl {
namespace {

using samples::TfmSample;

// What the two ways of writing a form must agree on, one line a component.
std::string Describe(const TComponent& c) {
  // The blocks below are not exclusive: a component gets a part for every type it can be cast to,
  // so a TEdit has the control part and then its own. A property must be printed here for a
  // difference in it to fail the comparison of the two forms.
  std::ostringstream out;
  out << Utf16ToUtf8(c.Name()) << " " << c.ClassName() << " tag " << c.Tag();
  // OnClick and the popup menu are noted only as set or not, since the two forms hold different
  // handlers and different menu objects.
  if (const auto* control = dynamic_cast<const TControl*>(&c)) {
    const TRect r = control->BoundsRect();
    const TFont& f = control->Font();
    out << " at " << r.Left << "," << r.Top << " " << r.Width() << "x" << r.Height() << " caption '"
        << Utf16ToUtf8(control->Caption()) << "' hint '" << Utf16ToUtf8(control->Hint()) << "' show hint "
        << control->ShowHint() << " role " << int(control->TextRole()) << " colour " << control->Color() << " font "
        << Utf16ToUtf8(f.Name()) << " " << f.Height() << " " << int(f.Style()) << " visible " << control->Visible()
        << " enabled " << control->Enabled() << " click " << bool(control->OnClick) << " popup "
        << (control->PopupMenu() != nullptr);
  }
  if (const auto* form = dynamic_cast<const TForm*>(&c)) {
    out << " client " << form->ClientWidth() << "x" << form->ClientHeight() << " border " << int(form->BorderStyle())
        << " show " << bool(form->OnShow);
  }
  if (const auto* e = dynamic_cast<const TEdit*>(&c)) {
    out << " max " << e->MaxLength() << " text hint '" << Utf16ToUtf8(e->TextHint()) << "'";
  }
  if (const auto* b = dynamic_cast<const TComboBox*>(&c)) {
    // Items() is not available on a const object; the cast is for reading the text and changes
    // nothing.
    out << " style " << int(b->Style()) << " rows " << b->DropDownCount() << " items "
        << Utf16ToUtf8(const_cast<TComboBox*>(b)->Items().Text()) << " index " << b->ItemIndex();
  }
  if (const auto* l = dynamic_cast<const TListBox*>(&c)) {
    out << " items " << Utf16ToUtf8(const_cast<TListBox*>(l)->Items().Text()) << " index " << l->ItemIndex();
  }
  if (const auto* b = dynamic_cast<const TButtonControl*>(&c)) out << " checked " << b->Checked();
  if (const auto* g = dynamic_cast<const TStringGrid*>(&c)) {
    // Cell (1, 2) stands for the contents: it is the one SampleWithSetters fills, with "Film".
    out << " grid " << g->ColCount() << "x" << g->RowCount() << " " << g->DefaultColWidth() << " "
        << g->DefaultRowHeight() << " " << Utf16ToUtf8(g->Cells(1, 2));
  }
  if (const auto* p = dynamic_cast<const TProgressBar*>(&c)) out << " position " << p->Position();
  if (const auto* b = dynamic_cast<const TButton*>(&c)) {
    out << " result " << b->ModalResult() << " default " << b->Default() << " cancel " << b->Cancel();
  }
  if (const auto* i = dynamic_cast<const TMenuItem*>(&c)) {
    // This tells only that the item has a parent; which one it is gets checked on the declared
    // form by address.
    out << " caption '" << Utf16ToUtf8(i->Caption()) << "' hint '" << Utf16ToUtf8(i->Hint()) << "' short-cut "
        << i->ShortCut() << " under " << (i->ParentItem() != nullptr);
  }
  if (const auto* t = dynamic_cast<const TTimer*>(&c)) out << " every " << t->Interval() << " on " << t->Enabled();
  return out.str();
}

std::vector<std::string> DescribeAll(const TComponent& root) {
  // The root comes first, then its components in the walker's order, so two forms with equal
  // components made in a different order do not compare equal.
  std::vector<std::string> lines;
  for (const TComponentEntry& e : WalkComponents(root)) lines.push_back(Describe(*e.Component));
  return lines;
}

// The sample form as the previous style wrote it.
std::unique_ptr<TForm> SampleWithSetters(int& okClicks) {
  // Components must be made here in the order the sample form makes them, because DescribeAll
  // compares line by line. The caller's okClicks is held by reference and must outlive any click
  // on the form.
  auto f = std::make_unique<TForm>(nullptr, u"fmsample");
  f->SetBorderStyle(bsSingle);
  f->SetClientWidth(480);
  f->SetClientHeight(320);
  f->SetCaption(u"Dovra");
  f->SetTextRole(trFixed);
  // An empty handler is enough, as Describe looks only at whether OnShow is set.
  f->OnShow = [](TObject*) {};
  auto* title = Make<TLabel>(u"lb_title", f.get());
  title->SetBounds(12, 10, 300, 17);
  title->SetCaption(u"A sample of the standard controls");
  title->Font().SetSize(10);
  title->Font().SetStyle(fsBold);
  auto* body = Make<TPanel>(u"pn_body", f.get());
  body->SetBounds(12, 36, 456, 236);
  body->SetBevelOuter(bvLowered);
  body->SetColor(clWindow);
  auto* menu = Make<TPopupMenu>(u"pm_body", f.get());
  auto* copy = Make<TMenuItem>(u"mi_copy", f.get());
  // The form owns the item, while adding it to the menu's Items gives it its parent item.
  menu->Items().Add(copy);
  copy->SetCaption(u"&Copy");
  copy->SetHint(u"Copy|Copies the name");
  copy->SetShortCut(ShortCut('C', ssCtrl));
  auto* name = Make<TLabel>(u"lb_name", f.get());
  // The form stays the owner and the panel becomes the parent, so the bounds that follow are
  // relative to the panel: 8, 12 here lies inside a panel that itself starts at 12, 36.
  name->SetParent(body);
  name->SetBounds(8, 12, 70, 17);
  name->SetCaption(u"&Name");
  auto* edit = Make<TEdit>(u"ed_name", f.get());
  edit->SetParent(body);
  edit->SetBounds(90, 8, 200, 21);
  edit->SetMaxLength(50);
  edit->SetTextHint(u"First and last name");
  edit->SetHint(u"Name|The person's full name");
  edit->SetShowHint(true);
  // The menu has to exist by now, which is why it is made ahead of the edit.
  edit->SetPopupMenu(menu);
  auto* kind = Make<TComboBox>(u"cx_kind", f.get());
  kind->SetParent(body);
  kind->SetBounds(90, 36, 200, 21);
  kind->SetStyle(csDropDownList);
  kind->SetDropDownCount(3);
  for (const char16_t* item : {u"Book", u"Film", u"Music", u"Picture"}) kind->Items().Add(item);
  // The items are added first, so that index 0 refers to an existing one, "Book".
  kind->SetItemIndex(0);
  auto* list = Make<TListBox>(u"lbx_items", f.get());
  list->SetParent(body);
  list->SetBounds(300, 8, 148, 78);
  for (const char16_t* item : {u"First line", u"Second line", u"Third line"}) list->Items().Add(item);
  list->SetTextRole(trByCode);
  auto* done = Make<TCheckBox>(u"ck_done", f.get());
  done->SetParent(body);
  done->SetBounds(8, 68, 120, 17);
  done->SetCaption(u"&Done");
  auto* day = Make<TRadioButton>(u"rb_day", f.get());
  day->SetParent(body);
  day->SetBounds(140, 68, 70, 17);
  // No OnClick is set on this button, so checking it runs no handler. rb_week, on the same panel,
  // stays unchecked.
  day->SetChecked(true);
  day->SetCaption(u"Day");
  auto* week = Make<TRadioButton>(u"rb_week", f.get());
  week->SetParent(body);
  week->SetBounds(210, 68, 80, 17);
  week->SetCaption(u"Week");
  auto* grid = Make<TStringGrid>(u"sg_cells", f.get());
  grid->SetParent(body);
  grid->SetBounds(8, 96, 440, 90);
  grid->SetColCount(3);
  grid->SetRowCount(4);
  grid->SetDefaultColWidth(80);
  grid->SetDefaultRowHeight(20);
  grid->SetHint(u"Cells");
  // Column 1, row 2, which lies within the 3 columns and 4 rows set above.
  grid->SetCells(1, 2, u"Film");
  auto* progress = Make<TProgressBar>(u"pb_progress", f.get());
  progress->SetParent(body);
  progress->SetBounds(8, 196, 350, 17);
  progress->SetPosition(40);
  auto* shape = Make<TShape>(u"sh_frame", f.get());
  shape->SetParent(body);
  shape->SetBounds(370, 194, 78, 22);
  shape->Brush().Color = clWhite;
  shape->Pen().Color = clNavy;
  auto* bold = Make<TSpeedButton>(u"sb_bold", f.get());
  bold->SetBounds(12, 282, 23, 22);
  bold->SetCaption(u"B");
  bold->SetHint(u"Bold");
  bold->Font().SetStyle(fsBold);
  auto* ok = Make<TButton>(u"bt_ok", f.get());
  ok->SetBounds(300, 282, 80, 25);
  ok->SetDefault(true);
  ok->SetCaption(u"OK");
  // The form is captured as a plain pointer, because f is a local that is moved out on return. The
  // form itself stays where it is, so the pointer holds as long as the button does.
  ok->OnClick = [&okClicks, form = f.get()](TObject*) {
    ++okClicks;
    form->SetModalResult(mrOk);
  };
  auto* cancel = Make<TButton>(u"bt_cancel", f.get());
  cancel->SetBounds(388, 282, 80, 25);
  cancel->SetModalResult(mrCancel);
  cancel->SetCancel(true);
  cancel->SetCaption(u"Cancel");
  auto* tick = Make<TTimer>(u"tm_tick", f.get());
  tick->SetInterval(1000);
  // Left disabled, so the interval is part of the model but no tick runs during the tests.
  tick->SetEnabled(false);
  // Called last, once every component and property is in place. The test calls it itself for the
  // declared form, so both are compared after the same step.
  f->AfterConstruction();
  return f;
}

TEST(Declare, ARecordFormMakesTheModelOfItsSetterForm) {
  TfmSample declared(nullptr);
  declared.AfterConstruction();
  int setterClicks = 0;
  std::unique_ptr<TForm> written = SampleWithSetters(setterClicks);
  EXPECT_EQ(DescribeAll(declared), DescribeAll(*written));

  // The records bound the handlers: the declared form's run its methods.
  declared.bt_ok->Click();
  // This form has no members for its components, so the button is found by name. The cast is
  // unchecked and relies on bt_ok having been made as a TButton above.
  static_cast<TButton*>(written->FindComponent(u"bt_ok"))->Click();
  EXPECT_EQ(declared.okClicks, 1);
  EXPECT_EQ(setterClicks, 1);
  // The click sets the result even though the form was not shown modally.
  EXPECT_EQ(declared.ModalResult(), mrOk);
  // Checked came from the record before OnClick could be set: nothing ran.
  EXPECT_TRUE(declared.rb_day->Checked());
  // Compared by address: the item hangs directly under the root item of the popup menu.
  EXPECT_EQ(declared.mi_copy->ParentItem(), &declared.pm_body->Items());
}

TEST(Declare, TheWalkerListsEachComponentInCreationOrderWithItsTexts) {
  TfmSample form(nullptr);
  // The walk needs no finished form: AfterConstruction has not been called on this one.
  const std::vector<TComponentEntry> all = WalkComponents(form);
  std::vector<std::string> order;
  for (const TComponentEntry& e : all) order.push_back(Utf16ToUtf8(e.Name));
  // Creation order is not nesting order: pm_body and mi_copy come between pn_body and lb_name, the
  // first control on that panel.
  EXPECT_EQ(order,
            (std::vector<std::string>{"fmsample", "lb_title", "pn_body", "pm_body", "mi_copy", "lb_name", "ed_name",
                                      "cx_kind", "lbx_items", "ck_done", "rb_day", "rb_week", "sg_cells", "pb_progress",
                                      "sh_frame", "sb_bold", "bt_ok", "bt_cancel", "tm_tick"}));
  auto entry = [&](std::u16string_view name) {
    for (const TComponentEntry& e : all) {
      if (e.Name == name) return e;
    }
    // An unknown name is recorded as a failure and yields an empty entry, so the test goes on to
    // its other checks instead of stopping in the lookup.
    ADD_FAILURE() << "no " << Utf16ToUtf8(std::u16string(name));
    return TComponentEntry{};
  };
  const TComponentEntry edit = entry(u"ed_name");
  EXPECT_EQ(edit.ClassName, "TEdit");
  EXPECT_EQ(edit.Owner, u"fmsample");  // made on the panel, owned by the form
  EXPECT_EQ(edit.Parent, u"pn_body");
  EXPECT_EQ(edit.Hint, u"Name|The person's full name");
  // The setter form gives ed_name no role and still matches the declared one, so trTranslated is
  // what a control has by default.
  EXPECT_EQ(edit.TextRole, trTranslated);
  EXPECT_TRUE(edit.HasTexts);
  const TComponentEntry item = entry(u"mi_copy");
  EXPECT_EQ(item.ClassName, "TMenuItem");
  // The walker names the menu as the parent, although ParentItem points to the menu's root item.
  EXPECT_EQ(item.Parent, u"pm_body");
  EXPECT_EQ(item.Caption, u"&Copy");
  EXPECT_EQ(entry(u"fmsample").TextRole, trFixed);
  EXPECT_EQ(entry(u"lbx_items").TextRole, trByCode);
  EXPECT_EQ(entry(u"lb_title").Caption, u"A sample of the standard controls");
  const TComponentEntry timer = entry(u"tm_tick");
  EXPECT_EQ(timer.ClassName, "TTimer");
  // A timer has neither caption nor hint, so there is nothing in it to translate.
  EXPECT_FALSE(timer.HasTexts);
}

TEST(Declare, TheRegistryMakesAFormByNameAndPutsItInItsStates) {
  bool listed = false;
  for (const TFormRegistration* r : RegisteredForms()) listed = listed || r->Name == u"fmsample";
  EXPECT_TRUE(listed);
  // The lookup ignores case: "FMSample" finds the form registered as "fmsample".
  const TFormRegistration* sample = FindRegisteredForm(u"FMSample");
  ASSERT_NE(sample, nullptr);
  EXPECT_EQ(sample->States, (std::vector<std::u16string>{u"enabled", u"disabled"}));
  EXPECT_EQ(FindRegisteredForm(u"fm0000"), nullptr);
  // An unknown name gives null from both the lookup and the maker, so callers must check the
  // result before using it.
  EXPECT_EQ(MakeRegistered(u"fm0000", {}), nullptr);

  std::unique_ptr<TComponent> made = MakeRegistered(u"fmsample", {});
  // The maker returns a plain TComponent; the cast proves the class that was made. Ownership stays
  // with made, and form only borrows it.
  auto* form = dynamic_cast<TfmSample*>(made.get());
  ASSERT_NE(form, nullptr);
  EXPECT_FALSE(form->HasState(csLoading));  // created: loading ended
  sample->EnterState(*form, u"disabled");
  EXPECT_FALSE(form->pn_body->Enabled());
  // Entering "enabled" undoes what "disabled" did, so one form can be taken through its states in
  // turn without being made again.
  sample->EnterState(*form, u"enabled");
  EXPECT_TRUE(form->pn_body->Enabled());
}

}  // namespace
}  // namespace platform::vcl
