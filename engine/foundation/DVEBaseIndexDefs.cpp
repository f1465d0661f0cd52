/*
 * Describes indexes as ordered columns, each with a direction and a case rule, finds them by
 * column names, and moves them through streams. Three parallel string lists of names, directions
 * and case rules serve both to fill an index and to search for one. Each column keeps a checksum
 * of its name, renewed with every name change, which speeds up the search for a column. Temporary
 * indexes are left out when a list is saved, so a loaded index is a permanent one.
 */
#include "engine/foundation/DVEBaseIndexDefs.h"
#include "engine/foundation/DVEBaseDefItems.h"

#include "engine/foundation/DVEChecksums.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEWideStringList.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Exceptions.h"

namespace dve {

using namespace defitems;

namespace {
// L1 is the number of field names, L2 that of the list compared with it.
constexpr char16_t kDifferentLengths[] = u"Error - different lists length. L1 = %d, L2 = %d";
}  // namespace

// ---- TDVEIndexColumn ----

void TDVEIndexColumn::SetFieldName(std::u16string_view name) {
  // Name and checksum change together. FindField computes its checksum with the same second
  // argument; if the two differed, it would miss existing columns.
  FFieldName = name;
  FNameCRC = DVECalcWideStringCRC(FFieldName, true);
}

void TDVEIndexColumn::Assign(const TDVEIndexColumn& source) {
  FFieldName = source.FFieldName;
  FNameCRC = source.FNameCRC;
  Descending = source.Descending;
  CaseInsensitive = source.CaseInsensitive;
}

// ---- TDVEIndexDef ----

TDVEIndexDef::TDVEIndexDef() {
  ObjectID = 0;
}

TDVEIndexDef::~TDVEIndexDef() = default;

void TDVEIndexDef::Assign(const TDVEMetaObjectDef& source) {
  TDVEMetaObjectDef::Assign(source);
  const auto* s = dynamic_cast<const TDVEIndexDef*>(&source);
  if (!s || s == this) return;
  IndexType = s->IndexType;
  Unique = s->Unique;
  Primary = s->Primary;
  RootPageNo = s->RootPageNo;
  Temporary = s->Temporary;
  // Sizing the columns first gives every source column a counterpart to copy into, so the two
  // indexes share no column objects.
  SetColumnCount(s->ColumnCount());
  for (int32_t i = 0; i < s->ColumnCount(); ++i) GetIndexColumn(i).Assign(s->GetIndexColumn(i));
}

// Shrinking drops columns from the end and growing adds blank ones. Columns that remain keep their
// contents and their address, as each is allocated on its own.
void TDVEIndexDef::SetColumnCount(int32_t count) {
  if (count < 0) throw platform::ERangeError();
  while (ColumnCount() > count) FColumns.pop_back();
  while (ColumnCount() < count) FColumns.push_back(std::make_unique<TDVEIndexColumn>());
}

TDVEIndexColumn& TDVEIndexDef::GetIndexColumn(int32_t index) const {
  if (index < 0 || index >= ColumnCount()) throw platform::ERangeError();
  return *FColumns[static_cast<size_t>(index)];
}

// Both length checks come before any change, so a mismatch leaves the index as it was.
void TDVEIndexDef::AssignByNames(TDVEWideStringList& fieldNames, TDVEWideStringList& sortDirections,
                                 TDVEWideStringList& caseSensitivities) {
  if (sortDirections.Count() != fieldNames.Count())
    throw EDVEException(10278, kDifferentLengths, {fieldNames.Count(), sortDirections.Count()});
  if (caseSensitivities.Count() != fieldNames.Count())
    throw EDVEException(10279, kDifferentLengths, {fieldNames.Count(), caseSensitivities.Count()});
  // Going through zero discards the old columns, so each one starts blank.
  SetColumnCount(0);
  SetColumnCount(fieldNames.Count());
  for (int32_t i = 0; i < fieldNames.Count(); ++i) {
    TDVEIndexColumn& c = GetIndexColumn(i);
    c.SetFieldName(fieldNames.GetStrings(i));
    // The comparison is exact: any text other than DESC, lower case included, gives an ascending
    // column, and any other than NO_CASE a case-sensitive one.
    c.Descending = sortDirections.GetStrings(i) == u"DESC";
    c.CaseInsensitive = caseSensitivities.GetStrings(i) == u"NO_CASE";
  }
}

// The checksum rules out most columns cheaply; the names are still compared because different
// names can share one. Returns the column's position, or -1.
int32_t TDVEIndexDef::FindField(std::u16string_view fieldName) const {
  const uint32_t crc = DVECalcWideStringCRC(fieldName, true);
  for (int32_t i = 0; i < ColumnCount(); ++i)
    if (FColumns[static_cast<size_t>(i)]->NameCRC() == crc &&
        DVESameNameText(FColumns[static_cast<size_t>(i)]->FieldName(), fieldName))
      return i;
  return -1;
}

// ---- TDVEIndexDefs ----

TDVEMetaObjectDef* TDVEIndexDefs::InternalAddCreated() {
  return AppendOwned(std::make_unique<TDVEIndexDef>());
}

void TDVEIndexDefs::SetIndexDef(int32_t index, std::unique_ptr<TDVEIndexDef> def) {
  SetDef(index, std::move(def));
}

TDVEIndexDef* TDVEIndexDefs::FindPrimaryIndex() const {
  for (int32_t i = 0; i < GetCount(); ++i)
    if (GetDef(i)->Primary) return GetDef(i);
  return nullptr;
}

// Finds the first index whose leading columns fit the request and returns its ObjectID, not its
// position, or -1. Further columns do not matter: an index on A, B, C serves a request for A, B,
// but not one for B alone. An empty request fits the first index in the list.
int32_t TDVEIndexDefs::FindIndex(TDVEWideStringList* fieldNames, TDVEWideStringList* ascDescList,
                                 TDVEWideStringList* caseSensitivityList) const {
  const char16_t* kNil = u"Nil pointer occured";
  if (!fieldNames) throw EDVEException(10389, kNil);
  if (!ascDescList) throw EDVEException(10390, kNil);
  if (!caseSensitivityList) throw EDVEException(10391, kNil);
  const int32_t n = fieldNames->Count();
  if (ascDescList->Count() != n) throw EDVEException(10276, kDifferentLengths, {n, ascDescList->Count()});
  if (caseSensitivityList->Count() != n)
    throw EDVEException(10277, kDifferentLengths, {n, caseSensitivityList->Count()});
  for (int32_t d = 0; d < GetCount(); ++d) {
    const TDVEIndexDef* def = GetDef(d);
    if (def->ColumnCount() < n) continue;
    bool matches = true;
    for (int32_t i = 0; i < n && matches; ++i) {
      const TDVEIndexColumn& c = def->GetIndexColumn(i);
      // Names are compared in upper case, so their letter case does not matter.
      matches = platform::UpperCaseWide(fieldNames->GetStrings(i)) == platform::UpperCaseWide(c.FieldName());
      const std::u16string direction = ascDescList->GetStrings(i);
      // Only the exact words restrict the match. Any other text, an empty one included, accepts
      // either direction, and the case rule below works the same way.
      if (direction == u"ASC") matches = matches && !c.Descending;
      if (direction == u"DESC") matches = matches && c.Descending;
      const std::u16string caseText = caseSensitivityList->GetStrings(i);
      if (caseText == u"CASE") matches = matches && !c.CaseInsensitive;
      if (caseText == u"NO_CASE") matches = matches && c.CaseInsensitive;
    }
    if (matches) return def->ObjectID;
  }
  return -1;
}

// ---- Stream forms ----

// ---- Index ----

void TDVEIndexColumn::SaveToStream(TDVEStream& stream) const {
  // The checksum is not written; loading rebuilds it through SetFieldName.
  WriteText(stream, FFieldName, 10354);
  WriteFlag(stream, Descending, 10356);
  WriteFlag(stream, CaseInsensitive, 10357);
}

void TDVEIndexColumn::LoadFromStream(TDVEStream& stream) {
  SetFieldName(ReadText(stream, 10358));
  Descending = ReadFlag(stream, 10360);
  CaseInsensitive = ReadFlag(stream, 10361);
}

// The column count and root page precede the columns, and LoadFromStream reads in this same order.
void TDVEIndexDef::SaveToStream(TDVEStream& stream) const {
  TDVEMetaObjectDef::SaveToStream(stream);
  WriteU8(stream, static_cast<uint8_t>(IndexType), 10344);
  WriteFlag(stream, Unique, 10345);
  WriteFlag(stream, Primary, 10346);
  WriteI32(stream, ColumnCount(), 10347);
  WriteI32(stream, RootPageNo, 10348);
  for (const auto& c : FColumns) c->SaveToStream(stream);
}

void TDVEIndexDef::LoadFromStream(TDVEStream& stream) {
  TDVEMetaObjectDef::LoadFromStream(stream);
  IndexType = static_cast<TDVEIndexType>(ReadU8(stream, 10349));
  Unique = ReadFlag(stream, 10350);
  Primary = ReadFlag(stream, 10351);
  const int32_t columns = ReadCount(stream, 10352);
  RootPageNo = ReadI32(stream, 10353);
  // Saving a list skips temporary indexes, so one read back is permanent, even if this object was
  // temporary before.
  Temporary = false;
  FColumns.clear();
  // Columns are made as they are read: a count larger than the stream runs
  // into the short-read error, not into a huge allocation.
  for (int32_t i = 0; i < columns; ++i) {
    auto c = std::make_unique<TDVEIndexColumn>();
    c->LoadFromStream(stream);
    FColumns.push_back(std::move(c));
  }
}

// The count written is that of the permanent indexes, since the reader expects exactly that many
// items: three indexes with one temporary write 2, then two definitions.
void TDVEIndexDefs::SaveToStream(TDVEStream& stream) {
  int32_t permanent = 0;
  for (int32_t i = 0; i < GetCount(); ++i)
    if (!GetDef(i)->Temporary) ++permanent;
  WriteI32(stream, permanent, 10343);
  for (int32_t i = 0; i < GetCount(); ++i)
    if (!GetDef(i)->Temporary) GetDef(i)->SaveToStream(stream);
}

void TDVEIndexDefs::LoadFromStream(TDVEStream& stream) {
  TDVEMetaObjectDefs::LoadFromStream(stream);
  // An index joins the list only after it has loaded completely, so a failed read adds no partial
  // one.
  for (int32_t i = 0; i < LoadedItemCount; ++i) {
    auto def = std::make_unique<TDVEIndexDef>();
    def->LoadFromStream(stream);
    AppendOwned(std::move(def));
  }
}

}  // namespace dve
