// What the document and password forms write: the look-up rows of the
// record's mode found by their exact text or made, the record with its
// reference number per type letter and mode, the institution's shared
// address, and a document's alert in the calendar; the turning of a
// document into a password entry; the delete. Each is one transaction of
// the user database: on an error nothing of it stays (both reference
// counters and new look-up rows included). The login code is a secret: no
// error text of these routines carries it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/modules/calendar/hv9600.h"
#include "app/modules/documents/hv9300.h"
#include "platform/rtl/DateTime.h"

namespace dovra {

class TMainWindowServices;

// The mode of a record: documents, or password entries.
inline constexpr char16_t kDocumentMode[] = u"D";
inline constexpr char16_t kPasswordMode[] = u"Q";

// A record's reference from its type text: the letter of ReferenceLetter
// and the next number of that letter's counter of the mode. Every call uses
// a number up.
std::u16string DocsReference(dve::TDVETable& counters, const std::u16string& typeText, const std::u16string& mode);

// The record as the form holds it; the save stores the texts trimmed, "-"
// when empty (the file trimmed, and empty when none).
struct TDocsEntry {
  std::u16string Mode = kDocumentMode;
  std::u16string Desc{}, DocType{}, Category{}, Institution{}, Owner{}, Country{};
  std::u16string Info{}, DocRef{}, LoginName{}, LoginCode{}, PassWebsite{};
  // The institution's address, which every record of it shares.
  std::u16string Address1{}, Address2{}, Zip{}, City{}, State{}, Phone{}, Fax{}, Email{}, Website{}, Contact{};
  std::u16string DocFile{};  // the path as chosen
  bool Alert = false;        // a password entry never has one
  platform::TDateTime AlertDate = 0, DocDate = 0;
};

// The ids of the entry's look-ups, found or made in this order: category,
// type and institution of the entry's mode, country and owner.
struct TDocsLookUps {
  int32_t Category = 0, Type = 0, Institution = 0, Country = 0, Owner = 0;
};

struct TSavedDocument {
  int32_t Id = 0;
  std::u16string Reference{};
};

// A new record: its reference drawn first, the record, the institution's
// address, and for a document with its alert on one calendar row "D".
TSavedDocument DocsSaveNew(Tdm9300& dm, Tdm9600& calendar, const TDocsEntry& entry, platform::TDateTime now);

// The record of that id rewritten (its mode and reference kept), the
// institution's address, and a document's calendar rows: the first linked
// row changed, or one made, while the alert is on; every linked "D" row
// removed when it is off. The record's reference.
std::u16string DocsSaveModify(Tdm9300& dm, Tdm9600& calendar, int32_t id, const TDocsEntry& entry,
                              platform::TDateTime now);

// The address a form fills in when an institution's name is typed: the
// first institution of exactly that name (trimmed), in either mode, with
// its country's text; none when no institution has it (the new form then
// takes the profile's state and country, the modify form nothing).
struct TInstitutionAddress {
  std::u16string Address1{}, Address2{}, Zip{}, City{}, State{}, Country{};
  std::u16string Phone{}, Fax{}, Email{}, Website{}, Contact{};
};
std::optional<TInstitutionAddress> DocsInstitutionAddress(Tdm9300& dm, const std::u16string& name);

// The record of that id and mode with its look-ups' texts, as the forms
// load it (a look-up row that is gone reads "-"); none when no record of
// that mode has the id.
struct TDocsRecord {
  int32_t Id = 0;
  std::u16string Reference{};
  TDocsEntry Entry{};
  platform::TDateTime Registered = 0;
};
std::optional<TDocsRecord> DocsLoad(Tdm9300& dm, int32_t id, const std::u16string& mode);

// The document of that id becomes a password entry in place: the password
// look-ups of its category and type, the one password institution (its
// address "-"), a reference of the password counter, the institution's
// web site as its own, no document number, no alert and no calendar row;
// its institution name, texts, dates, file and login stay. False, and
// nothing changed, when no document has the id.
bool DocsToPass(Tdm9300& dm, Tdm9600& calendar, int32_t id);

// The record of that id and, for a document, its calendar rows "D"; the
// look-ups, counters and file stay. Its reference; empty, and nothing
// deleted, when no record has the id.
std::u16string DocsDelete(Tdm9300& dm, Tdm9600& calendar, int32_t id);

// After a save, a conversion or a delete: the panel's list run again (its
// slot, when the panel set it) and placed on the record by that column's
// value ("reference" after a new save, "ID" after a modify) when given.
void RerunDocsList(TMainWindowServices& w, Tdm9300& dm, const char16_t* keyField = nullptr,
                   const platform::Variant& key = {});

// The documents' and the calendar's open tables, and the owners' and
// countries', read again after a rollback under them.
void DocsRereadTables(Tdm9300& dm, Tdm9600* calendar);

}  // namespace dovra
