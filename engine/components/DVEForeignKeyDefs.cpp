/*
 * Keeps foreign key definitions in a list that owns them, and turns column lists from text into
 * names and back. New entries are made by AddForeignKeyDef, which Add and the list's Assign build
 * on; access by name goes through IndexOf. Pointers handed out still belong to the list and end
 * with their entry.
 */
#include "engine/components/DVEDefinitionLists.h"
#include "engine/foundation/DVEExcept.h"
#include "platform/db/Defs.h"
#include "platform/rtl/Encoding.h"

namespace dve {

std::vector<std::u16string> DVESplitColumnList(std::u16string_view columns) {
  std::u16string text(columns);
  // Either separator is accepted: "A,B;C" becomes "A;B;C" before it is split.
  for (char16_t& c : text)
    if (c == u',') c = u';';
  return platform::SplitFieldNames(text);
}

std::u16string DVEJoinColumnList(const std::vector<std::u16string>& names) {
  std::u16string text;
  for (size_t i = 0; i < names.size(); ++i) {
    // The separator goes before the second and later names, so one name stands alone and an empty
    // list gives an empty text.
    if (i > 0) text += u';';
    text += names[i];
  }
  return text;
}

void TDVEForeignKeyDef::Assign(const platform::TPersistent* source) {
  const auto* s = dynamic_cast<const TDVEForeignKeyDef*>(source);
  // The cast also yields null for a null source; the base class then decides what happens.
  if (s == nullptr) {
    TPersistent::Assign(source);
    return;
  }
  if (s == this) return;
  Name = s->Name;
  Columns = s->Columns;
  ReferencedTableName = s->ReferencedTableName;
  MatchType = s->MatchType;
  DeleteAction = s->DeleteAction;
  UpdateAction = s->UpdateAction;
}

void TDVEForeignKeyDefs::Assign(const platform::TPersistent* source) {
  const auto* s = dynamic_cast<const TDVEForeignKeyDefs*>(source);
  if (s == nullptr) {
    TPersistent::Assign(source);
    return;
  }
  // Must come before Clear, or a list assigned to itself would be emptied before it is copied.
  if (s == this) return;
  Clear();
  // Makes a new definition for each source entry, so the two lists share no objects.
  for (const auto& def : s->FDefs) AddForeignKeyDef()->Assign(def.get());
}

TDVEForeignKeyDef* TDVEForeignKeyDefs::Defs(int32_t index) const {
  // An index out of range gives nullptr instead of an error, and Find relies on this when IndexOf
  // returns -1.
  if (index < 0 || index >= Count()) return nullptr;
  return FDefs[static_cast<size_t>(index)].get();
}

void TDVEForeignKeyDefs::SetDefs(int32_t index, std::unique_ptr<TDVEForeignKeyDef> def) {
  if (index < 0 || index >= Count())
    throw EDVEException(11397, u"Invalid item number - ItemNo = %d, ItemCount = %d", {index, Count()});
  // The list takes over def, and the definition that stood here is destroyed, so earlier pointers
  // to it become invalid.
  FDefs[static_cast<size_t>(index)] = std::move(def);
}

TDVEForeignKeyDef* TDVEForeignKeyDefs::AddForeignKeyDef() {
  FDefs.push_back(std::make_unique<TDVEForeignKeyDef>());
  // The pointer survives later additions, because a growing vector moves the unique_ptrs and not
  // the definitions they own.
  return FDefs.back().get();
}

TDVEForeignKeyDef* TDVEForeignKeyDefs::Add(std::u16string_view name, std::u16string_view columns,
                                           std::u16string_view referencedTableName, TDVEForeignKeyMatchType matchType,
                                           TDVEForeignKeyAction deleteAction, TDVEForeignKeyAction updateAction) {
  TDVEForeignKeyDef* def = AddForeignKeyDef();
  def->Name = name;
  def->Columns = columns;
  def->ReferencedTableName = referencedTableName;
  def->MatchType = matchType;
  def->DeleteAction = deleteAction;
  def->UpdateAction = updateAction;
  return def;
}

void TDVEForeignKeyDefs::DeleteForeignKeyDef(std::u16string_view name) {
  const int32_t index = IndexOf(name);
  if (index < 0) throw EDVEException(11396, u"Cannot find foreign key '%s'", {std::u16string(name)});
  FDefs.erase(FDefs.begin() + index);
}

void TDVEForeignKeyDefs::Delete(int32_t index) {
  if (index < 0 || index >= Count())
    throw EDVEException(11397, u"Invalid item number - ItemNo = %d, ItemCount = %d", {index, Count()});
  FDefs.erase(FDefs.begin() + index);
}

int32_t TDVEForeignKeyDefs::IndexOf(std::u16string_view name) const {
  // Case is ignored, and of several equal names the first one counts, for Find and
  // DeleteForeignKeyDef as well.
  const std::u16string upper = platform::UpperCaseWide(name);
  for (size_t i = 0; i < FDefs.size(); ++i)
    if (platform::UpperCaseWide(FDefs[i]->Name) == upper) return static_cast<int32_t>(i);
  return -1;
}

TDVEForeignKeyDef* TDVEForeignKeyDefs::Find(std::u16string_view name) const {
  return Defs(IndexOf(name));
}

}  // namespace dve
