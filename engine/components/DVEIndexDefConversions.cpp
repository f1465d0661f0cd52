/*
 * Converts index definitions between the platform's form, where columns are texts of names, and
 * the engine's, where each column carries its own flags. The way to the engine ends in
 * MakeEngineIndexDef, which checks the name and the columns before it writes to the target. The
 * way back gathers the flags into separate name lists. Both list conversions clear their target
 * first.
 */
#include <algorithm>

#include "engine/components/DVEDefConversions.h"
#include "engine/foundation/DVEChecksums.h"
#include "engine/foundation/DVEExcept.h"

namespace dve {

namespace {

bool Names(const std::vector<std::u16string>& names, std::u16string_view name) {
  return std::any_of(names.begin(), names.end(),
                     [name](const std::u16string& candidate) { return DVESameNameText(candidate, name); });
}

// Named in the list, or every column when the list is empty and the option
// is set.
bool ColumnHas(const std::vector<std::u16string>& listed, std::u16string_view name, bool option) {
  // With a list of B alone, only B is marked, even if the option is set; with no list, the option
  // marks every column or none.
  return listed.empty() ? option : Names(listed, name);
}

}  // namespace

void MakeEngineIndexDef(TDVEIndexDef& engineIndexDef, std::u16string_view name, std::u16string_view fields,
                        const TDVEAdvFieldDefs& advFieldDefs, const platform::TFieldDefs& fieldDefs,
                        std::u16string_view caseInsFields, std::u16string_view descFields,
                        platform::TIndexOptions options) {
  // The checks down to the column loop come before the first write to engineIndexDef, so a refused
  // definition leaves it as it was.
  if (name.empty()) throw EDVEException(20048, u"Invalid index name '%s'", {name});
  const std::vector<std::u16string> columns = DVESplitColumnList(fields);
  if (columns.empty()) throw EDVEException(20049, u"Cannot find index field '%s'", {fields});
  // A column may be known to either list of field definitions; only one missing from both is
  // refused, and the error names that column.
  for (const std::u16string& column : columns)
    if (!FieldDefExists(fieldDefs, column) && advFieldDefs.Find(column) == nullptr)
      throw EDVEException(20050, u"Cannot find index field '%s'", {column});

  const std::vector<std::u16string> descending = DVESplitColumnList(descFields);
  const std::vector<std::u16string> caseInsensitive = DVESplitColumnList(caseInsFields);
  engineIndexDef.SetName(name);
  engineIndexDef.IndexType = itBTree;
  engineIndexDef.Unique = (options & platform::ixUnique) != 0;
  engineIndexDef.Primary = (options & platform::ixPrimary) != 0;
  // The count is set before the loop, which then fills the columns in place by their index.
  engineIndexDef.SetColumnCount(static_cast<int32_t>(columns.size()));
  for (size_t i = 0; i < columns.size(); ++i) {
    TDVEIndexColumn& column = engineIndexDef.GetIndexColumn(static_cast<int32_t>(i));
    column.SetFieldName(columns[i]);
    // For the fields "A;B" with descFields "B" and ixDescending set, A stays ascending: the option
    // counts only when descFields names nothing.
    column.Descending = ColumnHas(descending, columns[i], (options & platform::ixDescending) != 0);
    column.CaseInsensitive = ColumnHas(caseInsensitive, columns[i], (options & platform::ixCaseInsensitive) != 0);
  }
}

void IndexDefToEngineIndexDef(const platform::TIndexDef& indexDef, TDVEIndexDef& engineIndexDef,
                              const platform::TFieldDefs& fieldDefs, const TDVEAdvFieldDefs& advFieldDefs) {
  MakeEngineIndexDef(engineIndexDef, indexDef.Name(), indexDef.Fields(), advFieldDefs, fieldDefs,
                     indexDef.CaseInsFields(), indexDef.DescFields(), indexDef.Options());
}

void IndexDefsToEngineIndexDefs(const platform::TIndexDefs& indexDefs, TDVEIndexDefs& engineIndexDefs,
                                const platform::TFieldDefs& fieldDefs, const TDVEAdvFieldDefs& advFieldDefs) {
  // The result replaces the whole list; entries from before do not survive.
  engineIndexDefs.Clear();
  for (int32_t i = 0; i < indexDefs.Count(); ++i)
    IndexDefToEngineIndexDef(*indexDefs[i], *engineIndexDefs.AddCreated(), fieldDefs, advFieldDefs);
}

void EngineIndexDefsToIndexDefs(const TDVEIndexDefs& engineIndexDefs, platform::TIndexDefs& indexDefs) {
  indexDefs.Clear();
  for (int32_t i = 0; i < engineIndexDefs.Count(); ++i) {
    const TDVEIndexDef& def = *engineIndexDefs.GetIndexDef(i);
    // UTF-16 throughout: a name outside the 8-bit code page must come back
    // as it was, or a later restructure cannot find its column.
    std::vector<std::u16string> columns, descending, caseInsensitive;
    // Columns keep their order, and the two flag lists receive the names of flagged columns only.
    for (int32_t c = 0; c < def.ColumnCount(); ++c) {
      const TDVEIndexColumn& column = def.GetIndexColumn(c);
      columns.push_back(column.FieldName());
      if (column.Descending) descending.push_back(column.FieldName());
      if (column.CaseInsensitive) caseInsensitive.push_back(column.FieldName());
    }
    // Only primary and unique travel as options. Direction and case go through the name lists: if
    // A and B are both descending, DescFields is "A;B" and ixDescending stays unset. If no column
    // is descending, the list is empty, and converting back finds the option unset and marks none.
    platform::TIndexOptions options = 0;
    if (def.Primary) options |= platform::ixPrimary;
    if (def.Unique) options |= platform::ixUnique;
    platform::TIndexDef* indexDef = indexDefs.Add(def.Name(), DVEJoinColumnList(columns), options);
    indexDef->SetDescFields(DVEJoinColumnList(descending));
    indexDef->SetCaseInsFields(DVEJoinColumnList(caseInsensitive));
  }
}

}  // namespace dve
