// Schema definitions, part 4: constraint definitions of six kinds. The type
// byte of a constraint in a list's stream form is its TDVEConstraintType.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/DVEBaseMetaDefs.h"

namespace dve {

class TDVEIndexDef;
class TDVEVariant;

enum TDVEConstraintType : uint8_t { ctPK = 0, ctFK = 1, ctUnique = 2, ctNotNull = 3, ctCheck = 4, ctFKAction = 5 };
enum TDVEConstraintForeignKeyAction : uint8_t { cfkaDefault, cfkaCascade, cfkaSetNull, cfkaSetDefault, cfkaNoAction };
enum TDVEConstraintForeignKeyMatchType : uint8_t { cfkmtDefault, cfkmtFull, cfkmtPartial };

struct TDVEConstraintColumn {
  std::u16string ColumnName;
  int32_t ColumnObjectID = 0;
  bool operator==(const TDVEConstraintColumn&) const = default;
};

class TDVEConstraintDef : public TDVEMetaObjectDef {
 public:
  TDVEConstraintType ConstraintType() const { return FConstraintType; }

 protected:
  explicit TDVEConstraintDef(TDVEConstraintType type) : FConstraintType(type) {}

 private:
  const TDVEConstraintType FConstraintType;
};

class TDVEConstraintDefNotNull : public TDVEConstraintDef {
 public:
  TDVEConstraintDefNotNull();
  void Assign(const TDVEMetaObjectDef& source) override;
  // ColumnObjectID int32 (10242 / 10251), ColumnName text (10247 / 10256).
  void LoadFromStream(TDVEStream& stream) override;
  void SaveToStream(TDVEStream& stream) const override;
  void SetNames(const std::u16string& columnName) { ColumnName = columnName; }

  std::u16string ColumnName;
  int32_t ColumnObjectID = 0;
};

// A range: the column value must lie between MinValue and MaxValue.
class TDVEConstraintDefCheck : public TDVEConstraintDef {
 public:
  TDVEConstraintDefCheck();
  ~TDVEConstraintDefCheck() override;
  void Assign(const TDVEMetaObjectDef& source) override;
  // ColumnObjectID int32 (10229 / 10232), ColumnName text (10225 / 10237),
  // MinValue and MaxValue in the typed value's stream form.
  void LoadFromStream(TDVEStream& stream) override;
  void SaveToStream(TDVEStream& stream) const override;
  void SetNames(const std::u16string& columnName) { ColumnName = columnName; }

  std::u16string ColumnName;
  int32_t ColumnObjectID = 0;
  // Owned, never null; created NULL.
  const std::unique_ptr<TDVEVariant> MinValue;
  const std::unique_ptr<TDVEVariant> MaxValue;
};

class TDVEConstraintDefUnique : public TDVEConstraintDef {
 public:
  TDVEConstraintDefUnique();
  void Assign(const TDVEMetaObjectDef& source) override;
  // IndexObjectID int32 (30318 / 30317), IndexName text (30400 / 30396),
  // column count int32 (30394 / 30309), per column ColumnObjectID int32
  // (30395 / 30310) and ColumnName text (30397 / 30311).
  void LoadFromStream(TDVEStream& stream) override;
  void SaveToStream(TDVEStream& stream) const override;

  std::u16string IndexName;
  int32_t IndexObjectID = 0;
  std::vector<TDVEConstraintColumn> Columns;

 protected:
  explicit TDVEConstraintDefUnique(TDVEConstraintType type);
};

class TDVEConstraintDefPrimary : public TDVEConstraintDefUnique {
 public:
  TDVEConstraintDefPrimary();
};

// A foreign-key action lives on the referenced table and names the
// referencing table and foreign key; a foreign key lives on the
// referencing table and names the referenced one.
class TDVEConstraintDefForeignKeyAction : public TDVEConstraintDef {
 public:
  TDVEConstraintDefForeignKeyAction();
  void Assign(const TDVEMetaObjectDef& source) override;
  // ReferencedTableName (11408 / 11398), ReferencedTableObjectID (11410 /
  // 11400), ReferencedFKName (11436 / 11439), ReferencedFKObjectID (11438 /
  // 11441), DeleteAction (11412 / 11402), UpdateAction (11413 / 11403),
  // MatchType (11411 / 11401), column count (11414 / 11404), per column
  // ColumnObjectID (11415 / 11405) and ColumnName (11416 / 11406).
  void LoadFromStream(TDVEStream& stream) override;
  void SaveToStream(TDVEStream& stream) const override;

  std::u16string ReferencedTableName;
  int32_t ReferencedTableObjectID = 0;
  std::u16string ReferencedFKName;
  int32_t ReferencedFKObjectID = 0;
  TDVEConstraintForeignKeyAction DeleteAction = cfkaDefault;
  TDVEConstraintForeignKeyAction UpdateAction = cfkaDefault;
  TDVEConstraintForeignKeyMatchType MatchType = cfkmtDefault;
  std::vector<TDVEConstraintColumn> Columns;

 protected:
  explicit TDVEConstraintDefForeignKeyAction(TDVEConstraintType type);
};

class TDVEConstraintDefForeignKey : public TDVEConstraintDefForeignKeyAction {
 public:
  TDVEConstraintDefForeignKey();
};

// A new definition of a constraint kind; 30035 "Not implemented yet" (the
// caller's code) for a kind without class.
std::unique_ptr<TDVEConstraintDef> DVECreateConstraintDef(TDVEConstraintType type, int32_t unknownTypeCode);

class TDVEConstraintDefs : public TDVETypedDefs<TDVEConstraintDef> {
 public:
  // Clears both flags, reads the base count, then per item its type byte
  // (10220; an unknown type raises 30316 "Unknown Constraint Type: '%d'"), a
  // new definition of that kind appended, and its stream form.
  void LoadFromStream(TDVEStream& stream) override;
  // Count, then per item its type byte (10219) and its stream form.
  void SaveToStream(TDVEStream& stream) override;
  // Copies each item into a new one of its kind (30035 for an unknown kind),
  // setting the flags for foreign keys and actions.
  void Assign(const TDVEMetaObjectDefs& source) override;
  // Recomputes both flags from the remaining items.
  void Delete(int32_t index) override;
  const char16_t* ClassName() const override { return u"TDVEConstraintDefs"; }

  TDVEConstraintDefNotNull* AddNotNull();
  TDVEConstraintDefCheck* AddCheck();
  TDVEConstraintDefPrimary* AddPK();
  TDVEConstraintDefUnique* AddUnique();
  TDVEConstraintDefForeignKey* AddFK();
  TDVEConstraintDefForeignKeyAction* AddFKAction();

  // ForeignKeysActionsExists and some action definition whose update
  // (delete) action is other than cfkaNoAction.
  bool ForeignKeysActionsUpdateExists() const;
  bool ForeignKeysActionsDeleteExists() const;
  // Removes every foreign key and action (destroying them), copying each
  // foreign key, not the actions, into destination when there is one.
  void ExtractForeignKeys(TDVEConstraintDefs* destination);

  bool ForeignKeysExists = false;
  bool ForeignKeysActionsExists = false;

 private:
  void RecalcFlags();
  // Some action definition whose action (update or delete) is not NoAction.
  bool AnyActionOtherThanNoAction(TDVEConstraintForeignKeyAction TDVEConstraintDefForeignKeyAction::*action) const;
  TDVEConstraintDef* AppendKind(TDVEConstraintType type, int32_t unknownTypeCode);
};

// The constraint an index stands for, appended to constraintDefs (which owns
// it): a primary-key constraint for a primary index, a unique one for a
// unique index, named like the index, with the index's name and object id
// and its columns by field name (their object ids still to be linked).
// Nil for any other index.
TDVEConstraintDefUnique* AddIndexConstraintDef(const TDVEIndexDef& indexDef, TDVEConstraintDefs& constraintDefs);

// A list equal to source (the copy a shared list gives its first writer).
std::unique_ptr<TDVEConstraintDefs> DVECopyDefs(const TDVEConstraintDefs& source);

}  // namespace dve
