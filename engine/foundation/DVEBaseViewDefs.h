// Schema definitions, part 5: view definitions.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/foundation/DVEBaseMetaDefs.h"
#include "platform/rtl/DateTime.h"

namespace dve {

class TDVEObjectNameArray;
class TDVEIntegerArray;
class TDVEWideStringList;

class TDVEViewDef : public TDVEMetaObjectDef {
 public:
  // Empty arrays, ObjectID 0.
  TDVEViewDef();
  // Name, SELECT text, the names of the tables and views it reads, its
  // column names (may be nil), check option and comment; the children's
  // checksums are computed and CreationDate is now (local time).
  TDVEViewDef(const std::u16string& name, const std::u16string& selectStatement, TDVEWideStringList& childrenNames,
              TDVEWideStringList* columnNames, bool withCheckOption, const std::u16string& comment);
  ~TDVEViewDef() override;

  // The view fields are copied only from a view definition (CreationDate
  // too); from another class only the base part.
  void Assign(const TDVEMetaObjectDef& source) override;
  // After the base part: SelectStatement (12555), Comment (12576),
  // WithCheckOption (12556), then ChildrenNames and ColumnNames in the name
  // array's stream form. ChildrenCRC is rebuilt; CreationDate stays 0.
  void LoadFromStream(TDVEStream& stream) override;
  // Codes 12558, 12559, 12575.
  void SaveToStream(TDVEStream& stream) const override;

  // Whether the checksum is among ChildrenCRC.
  bool FindChild(uint32_t nameCRC) const;
  // Whether the name is among the children: the checksum first, then the
  // upper-cased text, so that two names with one checksum stay two.
  bool FindChild(std::u16string_view name) const;

  std::u16string SelectStatement;
  std::u16string Comment;
  bool WithCheckOption = false;
  // Owned, never null.
  const std::unique_ptr<TDVEObjectNameArray> ChildrenNames;
  const std::unique_ptr<TDVEIntegerArray> ChildrenCRC;
  const std::unique_ptr<TDVEObjectNameArray> ColumnNames;
  // Kept in memory only.
  platform::TDateTime CreationDate = 0;

 private:
  void RebuildChildrenCRC();
};

class TDVEViewDefs : public TDVETypedDefs<TDVEViewDef> {
 public:
  TDVEMetaObjectDef* InternalAddCreated() override;
  // Base count, then per item InternalAddCreated and its load.
  void LoadFromStream(TDVEStream& stream) override;
  void SaveToStream(TDVEStream& stream) override;
  const char16_t* ClassName() const override { return u"TDVEViewDefs"; }

  // Some view lists that name among its children.
  bool FindChildren(std::u16string_view name) const;
  // Removes and destroys every view that lists it (direct users only).
  void DeleteChildren(std::u16string_view name);
};

}  // namespace dve
