// What the foundation's cursor and session bases need of the layers above
// them. Each need is an interface owned here and implemented above: the
// table layer's record-buffer routines, the SQL layer's expressions, the
// table layer's record bitmaps, the component layer's datasets and its local
// cursors. Types of
// the SQL layer that the session only passes on are declared, never defined.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace dve {

class TDVECursor;
class TDVEFieldDefs;

// The root of objects the bases hold without knowing their class (index
// positions, search states, parsed stored functions).
class TDVEObject {
 public:
  TDVEObject() = default;
  virtual ~TDVEObject() = default;
  TDVEObject(const TDVEObject&) = delete;
  TDVEObject& operator=(const TDVEObject&) = delete;
};

// A parsed expression of the SQL layer (its TDVEExpression derives from
// this). The cursor holds its filters as such objects and owns them; the
// table layer evaluates constraints, filters and searches through these
// calls alone, so that it never sees the SQL layer.
class TDVEBaseExpression : public TDVEObject {
 public:
  // Binds the field references to the cursor's fields and current record
  // buffer (the cursor is not owned and must outlive the binding); text
  // comparisons take the cursor's case-insensitivity.
  virtual void AssignCursor(TDVECursor* cursor) = 0;
  // Field references bound to a cursor read this record buffer from now
  // on (not owned), as a scan does with its scratch buffer.
  virtual void AssignCursorBuffer(uint8_t* buffer) = 0;
  // The condition for the bound record; NULL counts as false. An empty
  // expression raises 30110 "Value is Null".
  virtual bool GetResult() = 0;
  // No condition at all: every record satisfies it.
  virtual bool IsEmpty() const = 0;
  // True when some conjunct can never hold (an equality with a text too
  // long for its column): a search then finds nothing without reading.
  virtual bool IsIncompatible() = 0;
  // Adds the numbers of the fields the condition reads of the bound record
  // buffer; false when it cannot tell (it may then read any), so that a
  // scan may leave the others unread.
  virtual bool CollectReadFields(std::vector<int32_t>& /*fieldNos*/) { return false; }
};

// A node of an SQL expression tree (the SQL layer's TDVEExprNode derives
// from this), as the extracted-conditions list of a scan carries it.
class TDVEExpressionNode : public TDVEObject {};

// The set of records visible through one cursor (the table layer's
// TDVERecordBitmap derives from this). Each cursor owns its own.
class TDVEBaseRecordBitmap : public TDVEObject {};

// The per-session object of the component layer; no state of its own here.
class TDVESessionComponentManager : public TDVEObject {};

// The dataset a cursor serves, as the cursor calls it back. Implemented by
// the component layer's TDVEDataSet.
class TDVECursorDataset {
 public:
  virtual ~TDVECursorDataset() = default;
  // Passes the dataset's filter text and options to its cursor, or removes
  // them, and installs the record-filter hook.
  virtual void ActivateFilters() = 0;
  // Clears and recomputes the calculated fields of a record buffer.
  virtual void ClearAndGetCalcFields(uint8_t* recordBuffer) = 0;
  // Refreshes the dataset's index definitions from the cursor.
  virtual void UpdateIndexDefinitions(TDVECursor& cursor) = 0;
};

// The dataset's record filter: given a candidate record buffer and the
// dataset, answers whether the record is accepted.
using TDVERecordFilterEvent = std::function<bool(uint8_t* recordBuffer, TDVECursorDataset* dataset)>;

// The record-buffer field routines of the table layer, which installs them
// when the engine starts (field numbers are table field numbers).
class TDVERecordBufferFieldAccess {
 public:
  virtual ~TDVERecordBufferFieldAccess() = default;
  // False when the field is NULL; otherwise copies its value into dest
  // (nil: only asks whether it holds one).
  virtual bool GetRecordBufferFieldData(int32_t fieldNo, const TDVEFieldDefs& fieldDefs, void* dest,
                                        const uint8_t* recordBuffer) const = 0;
  // Stores a value (nil: NULL) and maintains the field's NULL bit.
  virtual void SetRecordBufferFieldData(int32_t fieldNo, const TDVEFieldDefs& fieldDefs, const void* source,
                                        uint8_t* recordBuffer) const = 0;
};

// Installs the table layer's routines (nil removes them). The object must
// outlive its installation.
void DVESetRecordBufferFieldAccess(const TDVERecordBufferFieldAccess* access);
// The installed routines; raises the "not available yet" error when the
// table layer is not part of the program.
const TDVERecordBufferFieldAccess& DVERecordBufferFieldAccess();

// A new local cursor of the component layer (not open, no table, no
// session), as the table layer opens its auxiliary cursors on the other
// table of a foreign key. The component layer installs it when the engine
// starts (nil removes it).
using TDVELocalCursorFactory = std::unique_ptr<TDVECursor> (*)();
void DVESetLocalCursorFactory(TDVELocalCursorFactory factory);
// Raises the "not available yet" error when the component layer is not
// part of the program.
std::unique_ptr<TDVECursor> DVENewLocalCursor();

// SQL-layer types that sessions pass on to the stored-function manager.
class TDVELexer;
struct TToken;

}  // namespace dve
