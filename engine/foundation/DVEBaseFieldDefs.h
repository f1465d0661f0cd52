// Schema definitions, part 2: column (field) definitions and the record
// layout they imply. A record buffer starts with a NULL bitmap of
// ceil(n / 8) bytes (bit i mod 8 of byte i div 8 set = field i NULL); the
// fields follow in list order without alignment, in two layouts at once:
// the memory layout of record buffers and the disk layout of stored rows,
// where every varchar and BLOB value is a 6-byte item reference.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/foundation/DVEBaseMetaDefs.h"
#include "engine/foundation/DVECompressBuffers.h"

namespace dve {

class TDVEVariant;

// The format version of the tables this engine writes; the version a field
// definition streams itself for until its list says otherwise.
inline constexpr double kDVECurrentEngineVersion = 13.0;
// From this version on, variable-length text fields store their BLOB
// compression settings as BLOB fields do.
inline constexpr double kDVEVarcharCompressionVersion = 2.099;
// The largest declared size of a text or byte field: a wide text's width,
// two bytes per character and its terminator, still fits in 32 bits.
inline constexpr int32_t kDVEMaxFieldSize = 2147483647 / 2 - 1;
// The bytes of a varchar or BLOB value's reference in a stored row.
inline constexpr int32_t kDVEDiskItemReferenceSize = 6;

// The engine-wide default BLOB block size of new field definitions.
extern std::atomic<int32_t> DVEDefaultBLOBBlockSize;

class TDVEFieldDef : public TDVEMetaObjectDef {
 public:
  TDVEFieldDef();
  ~TDVEFieldDef() override;

  // Copies every field of a field-definition source except FieldNoReference
  // and EngineVersion; the default value is copied, never shared.
  void Assign(const TDVEMetaObjectDef& source) override;
  // After the base part: BaseFieldType (10187), AdvancedFieldType (10188),
  // FieldSize (10189); BLOB settings (10192 to 10194) for BLOB types and,
  // from EngineVersion 2.099, for varchar types; auto-increment types their
  // sequence id and rule (10195, 10690 to 10694), other types the default
  // value in the typed value's stream form. The data sizes are recomputed.
  void LoadFromStream(TDVEStream& stream) override;
  // Codes 10170 to 10172, 10175 to 10177, 10178, 10685 to 10689.
  void SaveToStream(TDVEStream& stream) const override;

  // Stores the type and size and derives the other type: 30007
  // "Unsuported data type '%s'" (advanced form) or 30008 (base form) when
  // there is none. Then the data sizes are recomputed (30050 for a type
  // without size).
  void SetFieldDefDataType(TDVEAdvancedFieldType advancedFieldType, int32_t fieldSize);
  void SetFieldDefDataType(TDVEBaseFieldType baseFieldType, int32_t fieldSize);
  // MemoryDataSize from the type and size; DiskDataSize the same, or 6 for
  // BLOB and varchar types. A text or byte field's size outside 0 to
  // kDVEMaxFieldSize raises 10190 "Invalid size %d of field '%s'".
  void RecalcDataSizes();

  TDVEBaseFieldType BaseFieldType = bftUnknown;
  TDVEAdvancedFieldType AdvancedFieldType = aftUnknown;
  // Characters of text types, bytes of byte types.
  int32_t FieldSize = 0;
  int32_t DiskDataSize = 0;
  int32_t MemoryDataSize = 0;
  int32_t DiskOffset = 0;
  int32_t MemoryOffset = 0;
  // For a cursor's visible field: the number of the table field it shows.
  int32_t FieldNoReference = 0;
  // The sequence that feeds an auto-increment field; -1 when none.
  int32_t SequenceDefObjectId = -1;
  // Owned, never null; NULL when there is no default.
  const std::unique_ptr<TDVEVariant> DefaultValue;
  TDVECompressionAlgorithm BLOBCompressionAlgorithm = acaNone;
  uint8_t BLOBCompressionMode = 0;
  int32_t BLOBBlockSize;
  int64_t AutoincIncrement = 1;
  int64_t AutoincInitialValue = 0;
  int64_t AutoincMinValue = 0;
  int64_t AutoincMaxValue = 9223372036854775807;
  bool AutoincCycled = false;
  // The format version of the table being read or written; the owning list
  // sets it before each load and save.
  double EngineVersion = kDVECurrentEngineVersion;
};

class TDVEFieldDefs : public TDVETypedDefs<TDVEFieldDef> {
 public:
  TDVEMetaObjectDef* InternalAddCreated() override;
  // Count, then each definition with the list's EngineVersion.
  void LoadFromStream(TDVEStream& stream) override;
  void SaveToStream(TDVEStream& stream) override;
  const char16_t* ClassName() const override { return u"TDVEFieldDefs"; }

  TDVEFieldDef* AddCreated() { return static_cast<TDVEFieldDef*>(InternalAddCreated()); }
  TDVEFieldDef* GetFieldDefByName(std::u16string_view name) const { return GetDefByName(name); }

  // The NULL bitmap's size for the current field count.
  int32_t NullBitmapSize() const { return (GetCount() + 7) / 8; }
  // Lays the fields out (both layouts) and sets the three flags below.
  void RecalcFieldOffsets();
  // The bitmap size plus every MemoryDataSize.
  int32_t GetMemoryRecordBufferSize() const;
  // Copies each non-NULL default to its field and clears the field's NULL
  // bit; nothing unless DefaultValuesExists.
  void ApplyDefaultValuesToRecordBuffer(uint8_t* recordBuffer) const;

  // Valid after RecalcFieldOffsets.
  bool VarcharOrBLOBFieldsExists = false;
  bool AutoIncFieldsExists = false;
  bool DefaultValuesExists = false;
  double EngineVersion = kDVECurrentEngineVersion;
};

// Stores a non-NULL value's data in a field's MemoryDataSize bytes at its
// memory offset, never reading or writing beyond either: a shorter value
// leaves zero bytes behind it, a longer text is cut and keeps its
// terminator. The NULL bit is left alone.
void DVEStoreValueInField(const TDVEFieldDef& fieldDef, const TDVEVariant& value, uint8_t* recordBuffer);
// The same for a value of size bytes at data (nil: none).
void DVEStoreBytesInField(const TDVEFieldDef& fieldDef, const uint8_t* data, int32_t size, uint8_t* recordBuffer);

// What is wrong with a field definition read back from a table: an unknown
// type, a declared type its storage type does not serve, a size its type
// does not allow. Empty when it is sound.
std::u16string DVEFieldDefFault(const TDVEFieldDef& fieldDef);
// The same of the first field of defs that has one, naming the field; the
// engine error a rebuild refuses such a table with.
inline constexpr int32_t kDVEFieldDefDamaged = 50066;
std::u16string DVEFieldDefsFault(const TDVEFieldDefs& defs);

// A list equal to source in every member, layout and field references
// included (the copy a shared list gives its first writer).
std::unique_ptr<TDVEFieldDefs> DVECopyDefs(const TDVEFieldDefs& source);

}  // namespace dve
