// The card tiles of the person forms: a card file read into the new or the
// modify form, and the person of the view written as two card files and
// the ANSI one opened. LinkPeopleCards fills the forms' slots.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/modules/people/PeopleCards.h"

namespace dovra {

class TMainWindowServices;
class TPersonEntryForm;
struct TPersonRecord;

// Fills PeopleFormLinks' proc_loadvcf and bt_exportxClick.
void LinkPeopleCards();

// The fields read applied to the form: the new form emptied whole first,
// the modify form only in the fields a card holds; telephone types as the
// list's entry equal ignoring case, the state by the region (case
// counts) or "-"; the new form's information from organisation and title.
void ApplyPeopleCard(TPersonEntryForm& form, const TPeopleCardFields& fields);

// The card import of form 1210 or 1220: the question, the file dialog,
// the file read (at most the reader's limit) and applied, or the refusal
// shown. A declined question or a cancelled dialog changes nothing.
void LoadPeopleCard(TMainWindowServices& w, TPersonEntryForm& form);

// The person's two card files in the export folder, the ANSI one opened
// through OpenCard; the paths written, none when declined.
std::vector<std::string> ExportPeopleCard(TMainWindowServices& w, const TPersonRecord& person);
TPeopleCardPerson PeopleCardPersonOf(const TPersonRecord& person);

// The opener of the written file (the shell's by default; tests record).
std::function<bool(const std::u16string& path)>& OpenPeopleCardFile();

}  // namespace dovra
