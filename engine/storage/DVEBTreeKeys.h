// B-tree keys: where each index column lies in the record buffer and in the
// key, how keys are built from record buffers, and the one comparison every
// ordering decision of the B-tree goes through. Key layout: DVEBTreeFormat.h.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/foundation/DVEDataTypes.h"
#include "engine/foundation/DVEMemory.h"

namespace dve {

class TDVEIndexDef;
class TDVEFieldDefs;

struct TDVEKeyPart {
  int32_t OffsetInKeyBuffer = 0;
  // The field's memory offset in a record buffer.
  int32_t OffsetInRecordBuffer = 0;
  // The field's number, also its bit in the record's NULL bitmap.
  int32_t FieldNo = 0;
  // Bytes of the part in the key: the field's memory data size + 1.
  int32_t Size = 0;
  TDVEBaseFieldType DataType = bftUnknown;
  bool Descending = false;
  bool CaseInsensitive = false;
};

// The bytes a column of memoryDataSize takes in a key: a NULL flag, then
// the data.
inline int32_t DVEKeyPartSize(int32_t memoryDataSize) {
  return memoryDataSize + 1;
}

class TDVEBTreeKeyRef {
 public:
  TDVEBTreeKeyRef() = default;
  TDVEBTreeKeyRef(const TDVEBTreeKeyRef&) = delete;
  TDVEBTreeKeyRef& operator=(const TDVEBTreeKeyRef&) = delete;

  // One part per index column from the table's field definitions;
  // CompareFieldCount becomes the part count. No field definitions: 20045;
  // a column whose field does not exist: 20043.
  void Assign(const TDVEIndexDef& indexDef, const TDVEFieldDefs* fieldDefs);
  // Appends a part after the others (for keys not described by an index
  // definition); CompareFieldCount becomes the part count.
  void AddPart(int32_t offsetInRecordBuffer, int32_t fieldNo, int32_t memoryDataSize, TDVEBaseFieldType dataType,
               bool descending = false, bool caseInsensitive = false);

  // A zero-filled key buffer of KeySize bytes from the engine heap.
  TDVEMemoryBlock AllocKeyBuffer() const;
  void MakeKeyFromRecordBuffer(const uint8_t* recordBuffer, uint8_t* keyBuffer) const;
  // -1, 0 or 1 over the first CompareFieldCount parts; NULL sorts first,
  // a descending part reverses its result. 30047 for a type that has no
  // key order, 30045 / 30046 for a text comparison out of range.
  int CompareKeys(const uint8_t* keyBuffer1, const uint8_t* keyBuffer2) const;
  // Whether two record buffers give every part the same NULL bit and value
  // bytes, so that their keys are the same bytes and compare equal: an
  // update that leaves them so changes no entry. False for a part of a type
  // without a key order, whose comparison raises its error instead.
  bool SameKeyInRecordBuffers(const uint8_t* recordBuffer1, const uint8_t* recordBuffer2) const;
  // Whether the size bytes are equal.
  static bool CompareReferences(const uint8_t* reference1, const uint8_t* reference2, int32_t size);

  // Whether a part holds a float type: its comparison need not order at
  // all (NaN), nor do keys that compare equal hold the same bytes (-0.0).
  bool HasFloatPart() const;
  int32_t KeySize() const { return FKeySize; }
  uint16_t ReferenceSize() const { return FReferenceSize; }
  void SetReferenceSize(uint16_t size) { FReferenceSize = size; }
  bool KeyIsReference() const { return FKeyIsReference; }
  int32_t CompareFieldCount() const { return FCompareFieldCount; }
  // Clamped to 0 .. PartCount.
  void SetCompareFieldCount(int32_t count);
  int32_t PartCount() const { return static_cast<int32_t>(Parts.size()); }
  void SetPartCount(int32_t count);
  // Recomputes the key offsets and KeySize from the part sizes.
  void RecalcKeySize();

  std::vector<TDVEKeyPart> Parts;

 private:
  int32_t FKeySize = 0;
  uint16_t FReferenceSize = 0;
  bool FKeyIsReference = false;
  int32_t FCompareFieldCount = 0;
};

// Limits the comparisons of a key description to the leading count parts
// for one scope; all parts are compared again when the scope ends.
class TDVECompareFieldCountScope {
 public:
  TDVECompareFieldCountScope(TDVEBTreeKeyRef& keyRef, int32_t count) : FKeyRef(keyRef) {
    FKeyRef.SetCompareFieldCount(count);
  }
  ~TDVECompareFieldCountScope() { FKeyRef.SetCompareFieldCount(FKeyRef.PartCount()); }
  TDVECompareFieldCountScope(const TDVECompareFieldCountScope&) = delete;
  TDVECompareFieldCountScope& operator=(const TDVECompareFieldCountScope&) = delete;

 private:
  TDVEBTreeKeyRef& FKeyRef;
};

// 30047 for a part too small for the bytes its type compares.
void DVECheckKeyPartSize(const TDVEKeyPart& part);

// The type's identifier as the comparison error shows it ("bftBlob").
const char16_t* DVEBaseFieldTypeName(TDVEBaseFieldType type);

}  // namespace dve
