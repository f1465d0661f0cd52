// What the new and modify person forms write: the look-up rows found by
// their exact text or made, the person row with its reference number, the
// editors' pending sub-list rows attached to it, its anniversaries with
// their calendar rows, and its photo. Each save is one transaction of the
// user database: on an error nothing of it stays (both reference counters,
// new look-up rows and the owner's flag included) and pending rows stay
// pending.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/modules/calendar/hv9600.h"
#include "app/modules/people/hv9200.h"
#include "platform/rtl/DateTime.h"

namespace dovra {

class TMainWindowServices;

// A person's reference from its last name: the letter of ReferenceLetter
// and the next number of that letter's counter in hv_peop_reference.
// Every call uses a number up.
std::u16string PersonReference(dve::TDVETable& counters, const std::u16string& vps_last);

// The photo's name in the picture container: "peop_", the reference and
// ".jpg", lower-cased (the name only, never a folder).
std::u16string PersonPhotoName(const std::u16string& reference);

// The person as the form holds it; the texts are stored trimmed, "-" when
// empty (StoredText), by the save.
struct TPersonEntry {
  std::u16string Last{}, First{}, Partner{};
  std::u16string Address1{}, Address2{}, Zip{}, City{}, State{};
  std::u16string Phone1{}, Phone2{}, Email{}, Website{}, Info{};
  // The look-ups' texts.
  std::u16string Category{}, Phone1Type{}, Phone2Type{}, Country{}, Owner{};
  bool OwnerAnniversaries = true;  // the Yes / No list, written to the owner
  platform::TDateTime Born = 0, PartnerBorn = 0;
};

// The ids of the entry's look-ups, in the order found or made: category,
// phone types 1 and 2, country, owner (whose flag takes the entry's).
struct TPersonLookUps {
  int32_t Category = 0, Phone1 = 0, Phone2 = 0, Country = 0, Owner = 0;
};
TPersonLookUps PersonLookUps(Tdm9200& dm, const TPersonEntry& entry);

// What the save does with the photo. Store puts the chosen picture into
// the container under the name and raises when it cannot (nothing of the
// save then stays); Remove takes the name's picture away wherever it lies.
struct TPersonPhoto {
  bool On = false;       // the form shows a photo
  bool Changed = false;  // a picture was chosen in this showing
  std::function<void(const std::u16string& name)> Store{};
  std::function<void(const std::u16string& name)> Remove{};
};

// Which editors saved pending rows in the modify form: their lists replace
// the person's stored ones.
struct TSubListsSaved {
  bool Children = false, Social = false, Email = false, Web = false;
};

struct TSavedPerson {
  int32_t Id = 0;
  std::u16string Reference{};
};

// The save's clock and the advance notice of its anniversaries.
struct TSaveMoment {
  platform::TDateTime Now = 0;
  int32_t LeadDays = 5;
};

// A new person: every pending sub-list row becomes its, numbered 1, 2 ...
// in table order ("E" and "W" apart), each child followed by its birthday,
// then the person's and the partner's.
TSavedPerson PeopleSaveNew(Tdm9200& dm, Tdm9600& calendar, const TPersonEntry& entry, const TPersonPhoto& photo,
                           const TSaveMoment& at);

// The person of that id rewritten (its reference and photo name kept), the
// lists whose editor saved replaced by their pending rows, and its
// anniversaries and calendar rows written anew.
void PeopleSaveModify(Tdm9200& dm, Tdm9600& calendar, int32_t id, const TPersonEntry& entry,
                      const TSubListsSaved& saved, const TPersonPhoto& photo, const TSaveMoment& at);

// The person of that id with everything hanging on it, in one
// transaction: its row, children, e-mail and web rows, social accounts,
// anniversaries and calendar rows "P" (the owner's rows, linked to -99, and
// other categories stay); then, once the rows are gone, its photo by name
// whatever its flag said. The person's reference; empty, and nothing
// deleted, when no person has the id.
std::u16string PeopleDelete(Tdm9200& dm, Tdm9600& calendar, int32_t id,
                            const std::function<void(const std::u16string& name)>& removePhoto);

// After a save: the main window's contacts list run again (its slot, when
// the panel set it) and placed on the saved person, by "Reference" after a
// new save or "ID" after a modify; the anniversaries list run again too
// when asked (a modify save leaves it to the panel).
enum class TListPlace { ByReference, ById };
void RerunPeopleLists(TMainWindowServices& w, Tdm9200& dm, const TSavedPerson& saved, TListPlace place,
                      bool anniversariesToo);

// Every pending row of the three sub-lists goes: a person form opens with
// none (rows a crash left would otherwise land on the next person saved).
void DeletePendingRows(Tdm9200& dm);

// The people's and the calendar's open tables, and the owners' and
// countries', read again after a rollback under them.
void PeopleRereadTables(Tdm9200& dm, Tdm9600* calendar);

// Runs the work in one transaction of the user database: committed whole,
// or rolled back whole and the tables read again, the error passed on.
// Inside a transaction already the work joins it.
void PeopleInTransaction(Tdm9200& dm, Tdm9600* calendar, const std::function<void()>& work);

}  // namespace dovra
