/*
 * Reads a person's sub-list rows into fixed slots and writes edited slots back as pending rows.
 * Each list is described by a TRows, so one walk serves all the reads and one replace serves all
 * the saves, with only the field copying left to a lambda. The walk and the lambdas share the
 * table's cursor: the lambda reads or fills whatever row the table stands on. Saving deletes the
 * old pending rows and appends the new ones in one transaction, and the rows wait there until the
 * person's save attaches them.
 */
#include "app/modules/people/PeopleSubLists.h"

#include <functional>

#include "app/modules/people/PeopleAnniversary.h"
#include "app/modules/people/PeopleSave.h"
#include "app/system/LookUpRows.h"

namespace dovra {

namespace {

// Holds a reference to the data module's table, not a copy, so moving through one TRows moves
// every other user of that table.
struct TRows {
  dve::TDVETable& Table;
  const char16_t* Person;
  const char16_t* Status;
  const char16_t* Number;
  const char16_t* Type = nullptr;  // the type's value where the table keeps two lists
};

dve::TDVETable& Opened(dve::TDVETable* t) {
  if (!t) throw platform::EComponentError(u"A table of the people is not available");
  if (!t->Active()) t->Open();
  return *t;
}

TRows Children(Tdm9200& dm) {
  return {Opened(dm.tbhv_peop_child), u"hv_peop_child_hist_id", u"hv_peop_child_status", u"hv_peop_child_num"};
}
TRows Social(Tdm9200& dm) {
  return {Opened(dm.tbhv_peop_social), u"hv_peop_social_hist_id", u"hv_peop_social_status", u"hv_peop_social_num"};
}
TRows Addresses(Tdm9200& dm, const char16_t* type) {
  return {Opened(dm.tbhv_peop_wema), u"hv_peop_wema_hist_id", u"hv_peop_wema_status", u"hv_peop_wema_num", type};
}

bool OfType(const TRows& r) {
  return !r.Type || r.Table.FieldByName(u"hv_peop_wema_type")->AsWideString() == r.Type;
}
bool Pending(const TRows& r) {
  return !r.Table.FieldByName(r.Status)->AsBoolean();
}
// A person not saved yet has id 0, and the first test keeps such a call from matching any row.
bool Stored(const TRows& r, int32_t person) {
  return person > 0 && !Pending(r) && r.Table.FieldByName(r.Person)->AsInteger() == person;
}

// Moves the cursor and stops on the first match, so a caller has to start again from First.
bool HasPending(const TRows& r) {
  for (r.Table.First(); !r.Table.Eof(); r.Table.Next())
    if (OfType(r) && Pending(r)) return true;
  return false;
}

// Hands each taken row numbered 1 to 5 to fill, with its slot.
void Walk(const TRows& r, int32_t person, TSlotSource source, const std::function<void(size_t)>& fill) {
  r.Table.Refresh();
  // Settled once before the walk, because the check moves the same cursor. One pending row is
  // enough to hide all stored ones: with three stored children and one pending, the editor shows
  // just the pending one.
  const bool pendingOnly = source == TSlotSource::Editor && HasPending(r);
  for (r.Table.First(); !r.Table.Eof(); r.Table.Next()) {
    if (!OfType(r)) continue;
    bool taken = false;
    switch (source) {
      case TSlotSource::Editor:
        taken = pendingOnly ? Pending(r) : Stored(r, person);
        break;
      case TSlotSource::StoredOnly:
        taken = Stored(r, person);
        break;
      case TSlotSource::StoredAndPending:
        // Both kinds number from 1, so a stored and a pending row with number 1 meet in slot 0 and
        // the later in table order stays.
        taken = Stored(r, person) || Pending(r);
        break;
    }
    const int32_t number = r.Table.FieldByName(r.Number)->AsInteger();
    // The range test also keeps the index inside the five-element arrays: number 5 fills index 4,
    // while 0 or 6 is dropped.
    if (taken && number >= 1 && number <= kSubListSlots) fill(static_cast<size_t>(number - 1));
  }
}

void DeletePending(dve::TDVEQuery* q, const char16_t* type) {
  q->Close();
  if (type) q->ParamByName(u"type")->SetAsString(type);
  q->ExecSQL();
  q->Close();
}

// Replaces the pending rows by the slots append writes, in one
// transaction.
int32_t Replace(Tdm9200& dm, const TRows& r, dve::TDVEQuery* del,
                const std::function<int32_t(dve::TDVETable&)>& append) {
  int32_t stored = 0;
  // If append raises, the deletion is rolled back with it and the former pending rows are there
  // again.
  PeopleInTransaction(dm, dm9600, [&] {
    DeletePending(del, r.Type);
    // The query deleted behind the table, so it is read again before rows are appended.
    r.Table.Refresh();
    stored = append(r.Table);
  });
  r.Table.Refresh();
  return stored;
}

// Leaves the new row unposted: the caller fills in its own fields and calls Post. The person field
// is not set, as the person may not exist yet.
void NewPendingRow(const TRows& r, int32_t number) {
  r.Table.Append();
  r.Table.FieldByName(r.Status)->SetAsBoolean(false);
  r.Table.FieldByName(r.Number)->SetAsInteger(number);
  if (r.Type) r.Table.FieldByName(u"hv_peop_wema_type")->SetAsString(r.Type);
}

}  // namespace

// Any mode other than 1 counts as e-mail.
const char16_t* AddressType(int32_t vgi_wema_mode) {
  return vgi_wema_mode == 1 ? kWebType : kEmailType;
}

TChildSlots ReadChildSlots(Tdm9200& dm, int32_t person, TSlotSource source) {
  TChildSlots slots;
  const TRows r = Children(dm);
  // Slots no row fills keep their defaults, an empty name and date 0.
  Walk(r, person, source, [&](size_t k) {
    slots[k] = {.Name = r.Table.FieldByName(u"hv_peop_child_name")->AsWideString(),
                .Born = r.Table.FieldByName(u"hv_peop_child_birthdate")->AsDateTime()};
  });
  return slots;
}

TSocialSlots ReadSocialSlots(Tdm9200& dm, int32_t person, TSlotSource source) {
  TSocialSlots slots;
  const TRows r = Social(dm);
  Walk(r, person, source, [&](size_t k) {
    slots[k] = {.Network = r.Table.FieldByName(u"hv_peop_social_netw")->AsWideString(),
                .Site = r.Table.FieldByName(u"hv_peop_social_webs")->AsWideString(),
                .User = r.Table.FieldByName(u"hv_peop_social_user")->AsWideString()};
  });
  return slots;
}

TAddressSlots ReadAddressSlots(Tdm9200& dm, int32_t person, const char16_t* type, TSlotSource source) {
  TAddressSlots slots;
  const TRows r = Addresses(dm, type);
  Walk(r, person, source, [&](size_t k) { slots[k] = r.Table.FieldByName(u"hv_peop_wema_content")->AsWideString(); });
  return slots;
}

int32_t SaveChildSlots(Tdm9200& dm, const TChildSlots& slots) {
  const TRows r = Children(dm);
  return Replace(dm, r, dm.quhv_peop_child_delete, [&](dve::TDVETable& t) {
    int32_t n = 0;
    for (const TChildSlot& s : slots) {
      // The number rises only for slots that are kept, which closes the gaps: dates in slots 1, 3
      // and 5 are stored as rows 1, 2 and 3.
      if (!IsBirthDate(s.Born)) continue;
      NewPendingRow(r, ++n);
      t.FieldByName(u"hv_peop_child_name")->SetAsString(StoredText(s.Name));
      t.FieldByName(u"hv_peop_child_birthdate")->SetAsDateTime(s.Born);
      t.Post();
    }
    return n;
  });
}

int32_t SaveSocialSlots(Tdm9200& dm, const TSocialSlots& slots) {
  const TRows r = Social(dm);
  return Replace(dm, r, dm.quhv_peop_social_delete, [&](dve::TDVETable& t) {
    int32_t n = 0;
    for (const TSocialSlot& s : slots) {
      // Without a network the slot is dropped even if site or user is filled in.
      if (s.Network.empty()) continue;
      NewPendingRow(r, ++n);
      t.FieldByName(u"hv_peop_social_netw")->SetAsString(StoredText(s.Network));
      t.FieldByName(u"hv_peop_social_webs")->SetAsString(StoredText(s.Site));
      t.FieldByName(u"hv_peop_social_user")->SetAsString(StoredText(s.User));
      t.Post();
    }
    return n;
  });
}

int32_t SaveAddressSlots(Tdm9200& dm, const char16_t* type, const TAddressSlots& slots) {
  const TRows r = Addresses(dm, type);
  // The type in r limits the deletion, so saving web addresses leaves pending e-mail rows in the
  // shared table alone.
  return Replace(dm, r, dm.quhv_peop_wema_delete, [&](dve::TDVETable& t) {
    int32_t n = 0;
    for (const std::u16string& s : slots) {
      // Tested before trimming, so an edit holding only spaces is kept and stored as "-".
      if (s.empty()) continue;
      NewPendingRow(r, ++n);
      t.FieldByName(u"hv_peop_wema_content")->SetAsString(StoredText(s));
      t.Post();
    }
    return n;
  });
}

void DeletePendingChildren(Tdm9200& dm) {
  DeletePending(dm.quhv_peop_child_delete, nullptr);
  // A closed table is left closed, since it holds no rows that could be out of date.
  if (dm.tbhv_peop_child->Active()) dm.tbhv_peop_child->Refresh();
}

void DeletePendingSocial(Tdm9200& dm) {
  DeletePending(dm.quhv_peop_social_delete, nullptr);
  if (dm.tbhv_peop_social->Active()) dm.tbhv_peop_social->Refresh();
}

void DeletePendingAddresses(Tdm9200& dm, const char16_t* type) {
  DeletePending(dm.quhv_peop_wema_delete, type);
  if (dm.tbhv_peop_wema->Active()) dm.tbhv_peop_wema->Refresh();
}

}  // namespace dovra
