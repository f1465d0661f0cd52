// Translations of table definitions between the platform's field and index
// definitions, the components' advanced field and foreign-key definitions
// and the engine's field, index and constraint definitions. Column lists
// read from one text take "," as ";" (DVESplitColumnList); lists written
// back use ";" without blanks. Every routine that fills a list clears it
// first unless it says otherwise.
#pragma once

#include <string_view>

#include "engine/components/DVEDefinitionLists.h"
#include "engine/foundation/DVEBaseConstraintDefs.h"
#include "engine/foundation/DVEBaseFieldDefs.h"
#include "engine/foundation/DVEBaseIndexDefs.h"
#include "platform/db/Defs.h"

namespace dve {

TDVECompressionAlgorithm CompressionAlgorithmToEngine(TCompressionAlgorithm algorithm);
TCompressionAlgorithm CompressionAlgorithmFromEngine(TDVECompressionAlgorithm algorithm);

// ---- Field definitions ----

// An ftGuid field becomes aftChar of size 38; any other takes the engine
// type of its platform type (30289 for one without) and the platform size.
void FieldDefsToEngineFieldDefs(const platform::TFieldDefs& fieldDefs, TDVEFieldDefs& engineFieldDefs);
// The same mapping, Required taken over.
void FieldDefsToAdvFieldDefs(const platform::TFieldDefs& fieldDefs, TDVEAdvFieldDefs& advFieldDefs);
// Name, the platform type of the engine type, size and Required.
void AdvFieldDefsToFieldDefs(const TDVEAdvFieldDefs& advFieldDefs, platform::TFieldDefs& fieldDefs);
// The engine fields of a new table (a text field of size below 1 gets 20)
// and, unless fieldsOnly, its constraints: not-null for a required field,
// a check with both bounds for a field with either, then the primary-key
// or unique constraint of every primary or unique index of
// engineIndexDefs.
void AdvFieldDefsToEngineDefs(const TDVEAdvFieldDefs& advFieldDefs, TDVEFieldDefs& engineFieldDefs,
                              const TDVEIndexDefs& engineIndexDefs, bool fieldsOnly,
                              TDVEConstraintDefs& constraintDefs);
// One entry per visible field; not-null and check constraints mark their
// column's entry, the column found by object id among allFieldDefs (missing:
// 30032 "Field #%d not found" for not-null, 30031 for check) and then as a
// visible field showing it (none: skipped). Key constraints are ignored, an
// unknown kind raises 30039 "Not implemented yet".
void ConvertFieldDefsToAdvFieldDefs(const TDVEFieldDefs& visibleFieldDefs, const TDVEFieldDefs& allFieldDefs,
                                    const TDVEConstraintDefs& constraintDefs, TDVEAdvFieldDefs& advFieldDefs);
// One platform definition per visible field, required when a not-null
// constraint names its object id.
void EngineFieldDefsToFieldDefs(const TDVEFieldDefs& visibleFieldDefs, const TDVEConstraintDefs& constraintDefs,
                                platform::TFieldDefs& fieldDefs);
// Whether a platform definition has the name, compared after upper-casing.
bool FieldDefExists(const platform::TFieldDefs& fieldDefs, std::u16string_view name);

// ---- Index definitions ----

// A B-tree index: 20048 "Invalid index name '%s'" for an empty name, 20049
// "Cannot find index field '%s'" when fields names no column, 20050 (same
// text, the name) for a column in neither fieldDefs nor advFieldDefs. A
// column is descending when descFields names it or, with an empty
// descFields, when options has ixDescending; case-insensitive likewise.
void MakeEngineIndexDef(TDVEIndexDef& engineIndexDef, std::u16string_view name, std::u16string_view fields,
                        const TDVEAdvFieldDefs& advFieldDefs, const platform::TFieldDefs& fieldDefs,
                        std::u16string_view caseInsFields, std::u16string_view descFields,
                        platform::TIndexOptions options);
void IndexDefToEngineIndexDef(const platform::TIndexDef& indexDef, TDVEIndexDef& engineIndexDef,
                              const platform::TFieldDefs& fieldDefs, const TDVEAdvFieldDefs& advFieldDefs);
void IndexDefsToEngineIndexDefs(const platform::TIndexDefs& indexDefs, TDVEIndexDefs& engineIndexDefs,
                                const platform::TFieldDefs& fieldDefs, const TDVEAdvFieldDefs& advFieldDefs);
// Fields, descending and case-insensitive fields joined as UTF-16 text;
// options ixPrimary and ixUnique.
void EngineIndexDefsToIndexDefs(const TDVEIndexDefs& engineIndexDefs, platform::TIndexDefs& indexDefs);

// ---- Foreign keys ----

// 11418 "Error - no columns specified in foreign key definition, key name =
// %s, reference table name = %s" when the definition names no column; the
// constraint is left as it was then. Object ids are -1, to be linked by the
// engine.
void ForeignKeyDefToConstraint(const TDVEForeignKeyDef& foreignKeyDef, TDVEConstraintDefForeignKey& constraint);
// Appends one foreign-key constraint per definition; a definition refused
// with 11418 appends nothing.
void ForeignKeyDefsToConstraints(const TDVEForeignKeyDefs& foreignKeyDefs, TDVEConstraintDefs& constraintDefs);
// Every foreign-key constraint becomes a definition.
void ConstraintsToForeignKeyDefs(const TDVEConstraintDefs& constraintDefs, TDVEForeignKeyDefs& foreignKeyDefs,
                                 bool clearFirst);
// Definitions referring to oldTableName (compared after upper-casing) are
// made to refer to newTableName, so that self-references follow a table
// rebuilt under another name.
void RetargetForeignKeys(std::u16string_view oldTableName, std::u16string_view newTableName,
                         TDVEForeignKeyDefs& foreignKeyDefs);

}  // namespace dve
