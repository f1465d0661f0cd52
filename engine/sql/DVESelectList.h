// Select lists and their companions: the list of select-list items the SQL
// processor fills for a SELECT list, a GROUP BY list, a join's column lists
// or a CORRESPONDING BY list; one ORDER BY item; the set of rows already seen
// that DISTINCT and the set operators consult; and the optimiser object,
// which does nothing.
//
// Everything here is used by one thread at a time, inside one statement.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/foundation/DVEDataTypes.h"

namespace dve {

class TDVEAO;
class TDVEBaseSession;
class TDVEExpression;
class TDVESQLParams;
class TDVEStoredFunction;
class TDVEVariant;

// How a column's table qualifier names a table: by the table's name or its
// alias, or as SQL scopes it, by the alias of an aliased table and the name
// of a table without one. The second is for a qualifier that another table
// of the statement takes from an aliased table of the same name (FROM t AS u,
// t; a correlated sub-query over the table it is nested in); the first stays
// for the rest.
enum class TDVEQualifierMatch : uint8_t { NameOrAlias, AliasFirst };

// One item of a select list.
struct TDVESelectListItem {
  std::u16string TableName;  // written before the column; empty if none
  bool AllFields = false;    // an asterisk, alone or after a table name
  std::u16string FieldName;
  bool IsExpression = false;  // a computed value
  // The computed value; owned by the TDVEFields that holds the item. An
  // operator that takes it over (SetResultFields) clears this reference.
  TDVEExpression* ValueExpr = nullptr;
  std::u16string Pseudonym;                                             // the alias given with AS
  TDVEQualifierMatch QualifierMatch = TDVEQualifierMatch::NameOrAlias;  // of TableName
};

// One ORDER BY item as the SQL processor hands it to SetOrderBy.
struct TDVESortSpecification {
  std::u16string TableName;                                             // may be empty
  TDVEQualifierMatch QualifierMatch = TDVEQualifierMatch::NameOrAlias;  // of TableName
  std::u16string ColumnName;
  // The 1-based select-list position when the item is a number, -1 when it
  // names a column.
  int32_t ColumnNumber = -1;
  bool Descending = false;
  bool CaseInsensitive = false;
};

// A select list. The list owns the expressions of its items.
class TDVEFields {
 public:
  TDVEFields() = default;
  virtual ~TDVEFields();
  TDVEFields(const TDVEFields&) = delete;
  TDVEFields& operator=(const TDVEFields&) = delete;

  virtual const char* ClassName() const { return "TDVEFields"; }

  // Appends a copy of item; its expression passes to the list and the
  // caller's reference is cleared, so that only the list frees it.
  void Append(TDVESelectListItem& item);
  // Frees every expression (an error while freeing is dropped) and wipes
  // the names.
  void Clear();
  // A deep copy (expressions copied, with this list's case-insensitivity).
  // 12196 for nil, 12197 for a source of another class (the list is left
  // as it was).
  void Assign(const TDVEFields* source);
  // Points every item's expression at these (not owned) objects.
  void UpdateExpressionParams(TDVEStoredFunction* storedFunction, TDVEBaseSession* session, TDVESQLParams* params);

  int32_t ItemCount() const { return static_cast<int32_t>(Items.size()); }

  std::vector<TDVESelectListItem> Items;
  bool CaseInsensitive = false;  // given to expressions copied into the list
};

// The rows seen so far, as a set of row keys: each row is reduced to a
// 32-bit hash of per-column hashes (combined keyed by column position), and
// a row counts as seen only when a stored row has the same hash and the
// same bytes in every column. The hash alone would let two different rows
// pass for one.
//
// A row is built slot by slot (one slot per column number); a slot keeps its
// value until it is set again, and a slot never set contributes nothing.
class TDVERecordComparison {
 public:
  // approximateRecordCount only sizes the set.
  TDVERecordComparison(int32_t numFields, int64_t approximateRecordCount);
  ~TDVERecordComparison();
  TDVERecordComparison(const TDVERecordComparison&) = delete;
  TDVERecordComparison& operator=(const TDVERecordComparison&) = delete;

  // Slot fieldNo takes the value as it is (its own type). 11661 "Invalid
  // item number - ItemNo = %d, ItemCount = %d" outside 0 .. NumFields - 1.
  void AddFieldHash(const TDVEVariant& fieldValue, int32_t fieldNo);
  // The same after converting the value to resultType, the type of the
  // column it is written to: INTEGER 1 and DOUBLE 1.0 of a DOUBLE column
  // are one value. Texts keep their letter case. A failed conversion
  // raises the conversion's error.
  void AddFieldValue(const TDVEVariant& fieldValue, int32_t fieldNo, TDVEBaseFieldType resultType);
  // Combines the slots into CurrentHashValue.
  void CalculateRecordHash();
  // Adds the current row; true when no equal row was stored before. Both
  // this and ContainsRecord combine the slots first when one changed.
  bool AppendRecordHash();
  // Whether an equal row is stored (nothing is added).
  bool ContainsRecord();

  uint32_t CurrentHashValue() const { return FCurrentHashValue; }
  int32_t NumFields() const { return FNumFields; }
  int64_t RecordCount() const { return static_cast<int64_t>(FRecords.size()); }

 private:
  struct TStoredRow {
    size_t Offset;
    size_t Size;
  };
  void CheckFieldNo(int32_t fieldNo) const;
  void SetSlot(const TDVEVariant& value, int32_t fieldNo);
  // The current row's key: every slot's length and bytes.
  void BuildCurrentKey();
  bool IsStored(std::span<const uint8_t> key) const;

  int32_t FNumFields;
  uint32_t FCurrentHashValue = 0;
  std::vector<uint32_t> FFieldHashValues;
  // Per slot: a marker byte (NULL or not), the type, the hashed bytes.
  std::vector<std::vector<uint8_t>> FFieldKeys;
  std::vector<uint8_t> FCurrentKey;
  bool FCurrentKeyValid = false;
  // Keys of the stored rows, one after another.
  std::vector<uint8_t> FKeyArena;
  std::unordered_multimap<uint32_t, TStoredRow> FRecords;
};

// The optimiser of an operator tree: nothing creates one, and it does
// nothing; an operator frees one attached to it.
class TDVESQLOptimizer {
 public:
  // ao is the root it was made for (not owned).
  explicit TDVESQLOptimizer(TDVEAO* ao) : LAO(ao) {}
  virtual ~TDVESQLOptimizer() = default;
  TDVESQLOptimizer(const TDVESQLOptimizer&) = delete;
  TDVESQLOptimizer& operator=(const TDVESQLOptimizer&) = delete;

  virtual void OptimizeAll() {}

  TDVEAO* LAO;  // not owned
};

}  // namespace dve
