// The definition lists that the table and database components exchange with
// the program: advanced field definitions (engine types, auto-increment,
// BLOB compression, default and range) and foreign-key definitions. Both
// lists own their definitions.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/DVEDataTypes.h"
#include "platform/rtl/Classes.h"

namespace dve {

class TDVEVariant;

// The components' names for the BLOB compression of a field; the engine's
// own is TDVECompressionAlgorithm.
enum TCompressionAlgorithm : uint8_t { caNone, caZLIB, caBZIP, caPPM };

enum TDVEForeignKeyMatchType : uint8_t { fkmtDefault, fkmtFull, fkmtPartial };
enum TDVEForeignKeyAction : uint8_t { fkaDefault, fkaCascade, fkaSetNull, fkaSetDefault, fkaNoAction };

// The names of a column list: every "," counts as ";", blanks around each
// name are dropped and empty names left out.
std::vector<std::u16string> DVESplitColumnList(std::u16string_view columns);
// The names joined by ";" without blanks.
std::u16string DVEJoinColumnList(const std::vector<std::u16string>& names);

class TDVEAdvFieldDef {
 public:
  TDVEAdvFieldDef();
  ~TDVEAdvFieldDef();
  TDVEAdvFieldDef(const TDVEAdvFieldDef&) = delete;
  TDVEAdvFieldDef& operator=(const TDVEAdvFieldDef&) = delete;

  // Copies every property; the three values are copied, never shared.
  void Assign(const TDVEAdvFieldDef& source);

  std::u16string Name;
  TDVEAdvancedFieldType DataType = aftUnknown;
  bool Required = false;
  // Characters of text types, bytes of byte types.
  int32_t Size = 0;
  // Owned, never null; created NULL of unknown type.
  const std::unique_ptr<TDVEVariant> DefaultValue;
  const std::unique_ptr<TDVEVariant> MinValue;
  const std::unique_ptr<TDVEVariant> MaxValue;
  int64_t AutoincIncrement = 1;
  int64_t AutoincInitialValue = 0;
  int64_t AutoincMinValue = 0;
  int64_t AutoincMaxValue = 9223372036854775807;
  bool AutoincCycled = false;
  TCompressionAlgorithm BlobCompressionAlgorithm = caNone;
  uint8_t BlobCompressionMode = 0;
  int32_t BlobBlockSize = 102400;
};

// Names are compared without regard to case: the name checksum of both
// upper-cased names first, the texts only when the checksums match.
class TDVEAdvFieldDefs {
 public:
  TDVEAdvFieldDefs() = default;
  TDVEAdvFieldDefs(const TDVEAdvFieldDefs&) = delete;
  TDVEAdvFieldDefs& operator=(const TDVEAdvFieldDefs&) = delete;

  int32_t Count() const { return static_cast<int32_t>(FDefs.size()); }
  // Positions outside the list raise platform::EListError.
  TDVEAdvFieldDef* Defs(int32_t index) const;
  // Frees the definition that stood at index.
  void SetDefs(int32_t index, std::unique_ptr<TDVEAdvFieldDef> def);

  // A new definition with the defaults, appended.
  TDVEAdvFieldDef* AddFieldDef();
  TDVEAdvFieldDef* Add(std::u16string_view name, TDVEAdvancedFieldType dataType, int32_t size, bool required);
  // 30349 "Field '%s' not found" for an unknown name.
  void DeleteFieldDef(std::u16string_view fieldName);
  // -1 when absent.
  int32_t IndexOf(std::u16string_view name) const;
  // nullptr when absent.
  TDVEAdvFieldDef* Find(std::u16string_view name) const;
  // Some definition of type aftString or aftWideString.
  bool IsVarcharExists() const;
  void Clear() { FDefs.clear(); }
  // Clears, then appends a copy of each definition of source.
  void Assign(const TDVEAdvFieldDefs& source);
  // The two lists' definitions change places.
  void Swap(TDVEAdvFieldDefs& other) noexcept { FDefs.swap(other.FDefs); }

 private:
  std::vector<std::unique_ptr<TDVEAdvFieldDef>> FDefs;
};

// A foreign key names only its own columns and the referenced table; the
// engine pairs them with the referenced table's primary key.
class TDVEForeignKeyDef : public platform::TPersistent {
 public:
  const char* ClassName() const override { return "TDVEForeignKeyDef"; }
  // Copies the six properties of another foreign-key definition; any other
  // source raises platform::EConvertError.
  void Assign(const platform::TPersistent* source) override;

  // The column names of Columns.
  std::vector<std::u16string> ColumnNames() const { return DVESplitColumnList(Columns); }

  std::u16string Name;
  // The key's column names separated by ";" (a "," counts as ";").
  std::u16string Columns;
  std::u16string ReferencedTableName;
  TDVEForeignKeyMatchType MatchType = fkmtDefault;
  TDVEForeignKeyAction DeleteAction = fkaDefault;
  TDVEForeignKeyAction UpdateAction = fkaDefault;
};

// Names are compared after upper-casing.
class TDVEForeignKeyDefs : public platform::TPersistent {
 public:
  const char* ClassName() const override { return "TDVEForeignKeyDefs"; }
  // Clears, then appends a copy of each definition of another list; any
  // other source raises platform::EConvertError.
  void Assign(const platform::TPersistent* source) override;

  int32_t Count() const { return static_cast<int32_t>(FDefs.size()); }
  // nullptr outside 0 to Count() - 1.
  TDVEForeignKeyDef* Defs(int32_t index) const;
  // Frees the definition that stood at index; outside the list 11397.
  void SetDefs(int32_t index, std::unique_ptr<TDVEForeignKeyDef> def);

  TDVEForeignKeyDef* AddForeignKeyDef();
  TDVEForeignKeyDef* Add(std::u16string_view name, std::u16string_view columns, std::u16string_view referencedTableName,
                         TDVEForeignKeyMatchType matchType, TDVEForeignKeyAction deleteAction,
                         TDVEForeignKeyAction updateAction);
  // 11396 "Cannot find foreign key '%s'" for an unknown name.
  void DeleteForeignKeyDef(std::u16string_view name);
  // 11397 "Invalid item number - ItemNo = %d, ItemCount = %d" outside the
  // list.
  void Delete(int32_t index);
  // nullptr / -1 when absent.
  TDVEForeignKeyDef* Find(std::u16string_view name) const;
  int32_t IndexOf(std::u16string_view name) const;
  void Clear() { FDefs.clear(); }

 private:
  std::vector<std::unique_ptr<TDVEForeignKeyDef>> FDefs;
};

}  // namespace dve
