/*
 * Carries foreign key definitions between the component layer's list and the engine's constraint
 * list, in both directions, and points keys at a table's new name. Towards the engine, KeyColumns
 * first refuses a key without columns, then FillConstraint copies the rest; on the way back,
 * constraints of other kinds are passed over. Match types and actions go through one switch per
 * direction, and a value without a case of its own becomes the default choice.
 */
#include "engine/components/DVEDefConversions.h"
#include "engine/foundation/DVEExcept.h"
#include "platform/rtl/Encoding.h"

namespace dve {

namespace {

// The engine's enumerations list the same choices in the same order; the
// mapping is spelt out so that neither order can drift.
TDVEConstraintForeignKeyMatchType MatchTypeToEngine(TDVEForeignKeyMatchType matchType) {
  // There is no default label: fkmtDefault and a value outside the enumeration both end at the
  // return below the switch.
  switch (matchType) {
    case fkmtFull:
      return cfkmtFull;
    case fkmtPartial:
      return cfkmtPartial;
    case fkmtDefault:
      break;
  }
  return cfkmtDefault;
}

TDVEForeignKeyMatchType MatchTypeFromEngine(TDVEConstraintForeignKeyMatchType matchType) {
  switch (matchType) {
    case cfkmtFull:
      return fkmtFull;
    case cfkmtPartial:
      return fkmtPartial;
    case cfkmtDefault:
      break;
  }
  return fkmtDefault;
}

// No action and default stay distinct: fkaNoAction has its own engine value, while fkaDefault
// leaves the switch and yields cfkaDefault.
TDVEConstraintForeignKeyAction ActionToEngine(TDVEForeignKeyAction action) {
  switch (action) {
    case fkaCascade:
      return cfkaCascade;
    case fkaSetNull:
      return cfkaSetNull;
    case fkaSetDefault:
      return cfkaSetDefault;
    case fkaNoAction:
      return cfkaNoAction;
    case fkaDefault:
      break;
  }
  return cfkaDefault;
}

TDVEForeignKeyAction ActionFromEngine(TDVEConstraintForeignKeyAction action) {
  switch (action) {
    case cfkaCascade:
      return fkaCascade;
    case cfkaSetNull:
      return fkaSetNull;
    case cfkaSetDefault:
      return fkaSetDefault;
    case cfkaNoAction:
      return fkaNoAction;
    case cfkaDefault:
      break;
  }
  return fkaDefault;
}

// The key's columns; 11418 when there are none.
std::vector<std::u16string> KeyColumns(const TDVEForeignKeyDef& foreignKeyDef) {
  std::vector<std::u16string> columns = foreignKeyDef.ColumnNames();
  if (columns.empty())
    throw EDVEException(
        11418, u"Error - no columns specified in foreign key definition, key name = %s, reference table name = %s",
        {foreignKeyDef.Name, foreignKeyDef.ReferencedTableName});
  return columns;
}

// Expects columns that KeyColumns has already accepted, since nothing is checked here.
void FillConstraint(const TDVEForeignKeyDef& foreignKeyDef, const std::vector<std::u16string>& columns,
                    TDVEConstraintDefForeignKey& constraint) {
  constraint.SetName(foreignKeyDef.Name);
  constraint.ReferencedTableName = foreignKeyDef.ReferencedTableName;
  // The definition knows the key and its columns by name only, so this ID and the ColumnObjectID
  // of the columns below are set to -1.
  constraint.ObjectID = -1;
  constraint.MatchType = MatchTypeToEngine(foreignKeyDef.MatchType);
  constraint.DeleteAction = ActionToEngine(foreignKeyDef.DeleteAction);
  constraint.UpdateAction = ActionToEngine(foreignKeyDef.UpdateAction);
  // A constraint that is filled a second time must not keep the columns of its earlier filling.
  constraint.Columns.clear();
  for (const std::u16string& column : columns)
    constraint.Columns.push_back({.ColumnName = column, .ColumnObjectID = -1});
}

}  // namespace

void ForeignKeyDefToConstraint(const TDVEForeignKeyDef& foreignKeyDef, TDVEConstraintDefForeignKey& constraint) {
  // KeyColumns runs as an argument, before FillConstraint starts, so a refused key leaves the
  // constraint untouched.
  FillConstraint(foreignKeyDef, KeyColumns(foreignKeyDef), constraint);
}

void ForeignKeyDefsToConstraints(const TDVEForeignKeyDefs& foreignKeyDefs, TDVEConstraintDefs& constraintDefs) {
  // Appends to what constraintDefs already holds. If the second of three keys has no columns, the
  // first one's constraint stays in the list and the third is not reached.
  for (int32_t i = 0; i < foreignKeyDefs.Count(); ++i) {
    const TDVEForeignKeyDef& def = *foreignKeyDefs.Defs(i);
    // Columns first, so that a refused key leaves no half-made constraint.
    const std::vector<std::u16string> columns = KeyColumns(def);
    FillConstraint(def, columns, *constraintDefs.AddFK());
  }
}

void ConstraintsToForeignKeyDefs(const TDVEConstraintDefs& constraintDefs, TDVEForeignKeyDefs& foreignKeyDefs,
                                 bool clearFirst) {
  // Without clearFirst the converted keys are added behind the existing ones, and equal names are
  // not looked for.
  if (clearFirst) foreignKeyDefs.Clear();
  for (int32_t i = 0; i < constraintDefs.Count(); ++i) {
    const TDVEConstraintDef& constraint = *constraintDefs.GetDef(i);
    // The list mixes kinds of constraints; this test is what makes the static_cast below valid.
    if (constraint.ConstraintType() != ctFK) continue;
    const auto& key = static_cast<const TDVEConstraintDefForeignKey&>(constraint);
    std::vector<std::u16string> columns;
    for (const TDVEConstraintColumn& column : key.Columns) columns.push_back(column.ColumnName);
    // The columns A and B arrive here as the single text "A;B", the form a definition keeps in its
    // Columns.
    foreignKeyDefs.Add(key.Name(), DVEJoinColumnList(columns), key.ReferencedTableName,
                       MatchTypeFromEngine(key.MatchType), ActionFromEngine(key.DeleteAction),
                       ActionFromEngine(key.UpdateAction));
  }
}

void RetargetForeignKeys(std::u16string_view oldTableName, std::u16string_view newTableName,
                         TDVEForeignKeyDefs& foreignKeyDefs) {
  // Both sides are upper-cased, so a key that refers to "Orders" is also found under "ORDERS"; it
  // then receives newTableName exactly as passed.
  const std::u16string oldUpper = platform::UpperCaseWide(oldTableName);
  for (int32_t i = 0; i < foreignKeyDefs.Count(); ++i) {
    TDVEForeignKeyDef& def = *foreignKeyDefs.Defs(i);
    if (platform::UpperCaseWide(def.ReferencedTableName) == oldUpper) def.ReferencedTableName = newTableName;
  }
}

}  // namespace dve
