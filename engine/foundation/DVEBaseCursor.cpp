/*
 * Implements the part of a cursor that works on record buffers, positions and schema lists,
 * leaving storage access to virtual calls. Field access first turns a visible field number into a
 * table field number through FieldNoReference, then tests the field's NULL bit, and only then
 * touches its bytes at MemoryOffset. BLOB values take another path: they are read through a stream
 * that is opened and closed around the read. The methods share CurrentRecordBuffer,
 * CurrentRecordID and the two position flags, so a record must have been read into the current
 * buffer before its values are asked for.
 */
#include "engine/foundation/DVEBaseCursor.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEStreamRoutines.h"
#include "engine/foundation/DVEStreams.h"
#include "engine/foundation/DVEVariantCore.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {

namespace {
constexpr const char16_t* kInvalidFieldNumber = u"Invalid field number - FieldNo = %d, FieldCount = %d";

// A missing list counts as empty, so the bounds checks below reject every number and the loops
// over visible fields do nothing.
int32_t CountOf(const TDVESharedDefs<TDVEFieldDefs>& defs) {
  return defs ? defs->GetCount() : 0;
}

// One bit per table field, lowest bit first, where a set bit means NULL. Field 10 is in byte 10 /
// 8 = 1 under the mask 1 << 2 = 4.
bool IsNullBitSet(const uint8_t* recordBuffer, int32_t fieldNo) {
  return (recordBuffer[fieldNo / 8] & (1u << (fieldNo % 8))) != 0;
}
void SetNullBit(uint8_t* recordBuffer, int32_t fieldNo, bool isNull) {
  const auto bit = static_cast<uint8_t>(1u << (fieldNo % 8));
  if (isNull) {
    recordBuffer[fieldNo / 8] |= bit;
  } else {
    recordBuffer[fieldNo / 8] &= static_cast<uint8_t>(~bit);
  }
}
}  // namespace

// Constructor and destructor are defined here because the header only forward-declares TDVEStream,
// and destroying the BLOBStreams elements needs the complete type.
TDVECursor::TDVECursor() = default;
TDVECursor::~TDVECursor() = default;

void TDVECursor::RenameField(const std::u16string& fieldName, const std::u16string& newFieldName) {
  // The definition is fetched through Mutable() so that the rename lands in the cursor's own list
  // and not in one shared read-only. A cursor without a list reports the field as not found.
  TDVEFieldDef* field = FieldDefs ? FieldDefs.Mutable().GetFieldDefByName(fieldName) : nullptr;
  if (!field) throw EDVEException(30345, u"Field '%s' not found", {fieldName});
  // Names compare case-insensitively: the field's own name in another
  // letter case counts as taken.
  if (FieldDefs->GetFieldDefByName(newFieldName))
    throw EDVEException(30346, u"Cannot rename field '%s'. Field '%s' already exists", {fieldName, newFieldName});
  field->SetName(newFieldName);
}

void TDVECursor::InternalInitRecord(uint8_t* recordBuffer, bool insertMode) {
  if (!FieldDefs) return;
  // Sets every NULL bit, so all fields start as NULL. The field bytes behind the bitmap keep
  // whatever they held.
  std::memset(recordBuffer, 255, static_cast<size_t>(FieldDefs->NullBitmapSize()));
  if (!Temporary && insertMode) FieldDefs->ApplyDefaultValuesToRecordBuffer(recordBuffer);
}

void TDVECursor::InternalRefresh() {
  if (IsFilterApplied()) {
    DeactivateFilters();
    if (Dataset) Dataset->ActivateFilters();
  }
  // The reads are tried in the order current, next, prior, and the first that succeeds ends the
  // search and leaves the cursor there. Without a record buffer no read is tried at all.
  if (!CurrentRecordBuffer ||
      (GetRecordBuffer(grmCurrent) != grrOK && GetRecordBuffer(grmNext) != grrOK && GetRecordBuffer(grmPrior) != grrOK))
    InternalFirst();
}

void TDVECursor::KeepQueryResultShape() {
  // The move leaves SQLFilterExpression empty, so a later SetSQLFilter cannot replace this
  // condition. IsFilterApplied still reports it through OwnFilterExpressions.
  if (SQLFilterExpression) OwnFilterExpressions.push_back(std::move(SQLFilterExpression));
  if (!VisibleFieldDefs) return;
  ViewFieldDefs = std::make_unique<TDVEFieldDefs>();
  ViewFieldDefs->Assign(*VisibleFieldDefs);
  // The references are set explicitly, so each view field points at the same table field as the
  // visible field it was copied from.
  for (int32_t i = 0; i < ViewFieldDefs->GetCount(); ++i)
    ViewFieldDefs->GetDef(i)->FieldNoReference = VisibleFieldDefs->GetDef(i)->FieldNoReference;
}

// The name is kept even when no index has it; IndexID is then -1 and IsIndexApplied answers false.
void TDVECursor::SetIndexName(std::u16string_view name) {
  FIndexName = name;
  const TDVEIndexDef* def = IndexDefs ? IndexDefs->GetIndexDefByName(FIndexName) : nullptr;
  IndexID = def ? def->ObjectID : -1;
}

// The count comes from VisibleFieldDefs and not from the stream, so that list must already be in
// place with as many fields as the sender wrote. The numbers are stored unchecked;
// CheckedVisibleField tests them on use.
void TDVECursor::ReceiveFieldNoReferences(TDVEStream& stream) {
  for (int32_t i = 0; i < CountOf(VisibleFieldDefs); ++i)
    VisibleFieldDefs.Mutable().GetDef(i)->FieldNoReference = DVEReadInt32FromStream(stream, 11186);
}

const TDVEFieldDef& TDVECursor::CheckedTableField(int32_t fieldNo, int32_t code) const {
  const int32_t count = CountOf(FieldDefs);
  if (fieldNo < 0 || fieldNo >= count) throw EDVEException(code, kInvalidFieldNumber, {fieldNo, count});
  return *FieldDefs->GetDef(fieldNo);
}

const TDVEFieldDef& TDVECursor::CheckedVisibleField(int32_t fieldNo, int32_t code) const {
  const int32_t count = CountOf(VisibleFieldDefs);
  if (fieldNo < 0 || fieldNo >= count) throw EDVEException(code, kInvalidFieldNumber, {fieldNo, count});
  const TDVEFieldDef& field = *VisibleFieldDefs->GetDef(fieldNo);
  // The table field it shows must exist too: the reference may come from a
  // stream.
  const int32_t tableCount = CountOf(FieldDefs);
  if (field.FieldNoReference < 0 || field.FieldNoReference >= tableCount)
    throw EDVEException(code, kInvalidFieldNumber, {field.FieldNoReference, tableCount});
  return field;
}

bool TDVECursor::GetFieldData(int32_t fieldNo, void* buffer, const uint8_t* recordBuffer) {
  const TDVEFieldDef& field = CheckedVisibleField(fieldNo, 10005);
  return DVERecordBufferFieldAccess().GetRecordBufferFieldData(field.FieldNoReference, *FieldDefs, buffer,
                                                               recordBuffer);
}

// The result points into recordBuffer and lives no longer than it. The definition in stored is set
// before the NULL test, so the caller has it even when the result is nil.
const uint8_t* TDVECursor::FieldBytes(int32_t fieldNo, const uint8_t* recordBuffer, const TDVEFieldDef*& stored) const {
  const TDVEFieldDef& field = CheckedVisibleField(fieldNo, 10005);
  if (!recordBuffer) throw EDVEException(10003, u"Nil pointer occured");
  stored = FieldDefs->GetDef(field.FieldNoReference);
  if (IsNullBitSet(recordBuffer, field.FieldNoReference)) return nullptr;
  return recordBuffer + stored->MemoryOffset;
}

void TDVECursor::SetFieldData(int32_t fieldNo, const void* buffer, uint8_t* recordBuffer) {
  const TDVEFieldDef& field = CheckedVisibleField(fieldNo, 10006);
  DVERecordBufferFieldAccess().SetRecordBufferFieldData(field.FieldNoReference, *FieldDefs, buffer, recordBuffer);
}

void TDVECursor::GetFieldValue(TDVEVariant& value, int32_t fieldNo, bool directAccess, bool copyFlag) {
  const int32_t code = directAccess ? 10317 : 10737;
  const TDVEFieldDef& field = directAccess ? CheckedTableField(fieldNo, code) : CheckedVisibleField(fieldNo, code);
  // The NULL bitmap is numbered by table field, so a visible number must be translated before any
  // bit is tested. If visible field 0 shows table field 3, bit 3 counts.
  const int32_t tableFieldNo = directAccess ? fieldNo : field.FieldNoReference;
  if (!CurrentRecordBuffer) throw EDVEException(code, u"Nil pointer occured");
  if (IsNullBitSet(CurrentRecordBuffer, tableFieldNo)) {
    value.Clear(bftUnknown);
    return;
  }
  if (IsBLOBBaseFieldType(field.BaseFieldType)) {
    GetBLOBValue(value, tableFieldNo);
    return;
  }
  // Without copyFlag the value refers to the bytes in CurrentRecordBuffer, so it holds only as
  // long as that buffer keeps this record.
  value.SetData(CurrentRecordBuffer + field.MemoryOffset, field.MemoryDataSize, field.BaseFieldType, copyFlag, false);
}

void TDVECursor::SetFieldValue(TDVEVariant& value, int32_t fieldNo, bool directAccess, uint8_t* recordBuffer) {
  uint8_t* buffer = recordBuffer ? recordBuffer : CurrentRecordBuffer;
  const int32_t code = directAccess ? 10318 : 10738;
  const TDVEFieldDef& field = directAccess ? CheckedTableField(fieldNo, code) : CheckedVisibleField(fieldNo, code);
  const int32_t tableFieldNo = directAccess ? fieldNo : field.FieldNoReference;
  if (!buffer) throw EDVEException(code, u"Nil pointer occured");
  // NULL needs only its bit: the old field bytes stay, and neither the field type nor a cast
  // matters.
  if (value.IsNull()) {
    SetNullBit(buffer, tableFieldNo, true);
    return;
  }
  SetNullBit(buffer, tableFieldNo, false);
  if (IsBLOBBaseFieldType(field.BaseFieldType))
    throw EDVEException(directAccess ? 11589 : 11591,
                        u"Setting blob field value is not allowed in this method, FieldNo = %d, TableName = %s",
                        {fieldNo, TableName});
  // The cast changes the caller's own variant, which has the field's type afterwards.
  if (value.DataType() != field.BaseFieldType) value.Cast(field.BaseFieldType);
  DVEStoreValueInField(field, value, buffer);
}

// Each return of false comes before the first write, so the caller can fall back on GetFieldValue
// and SetFieldValue with recordBuffer untouched.
bool TDVECursor::CopyFieldValue(const TDVECursor* from, int32_t fromFieldNo, int32_t toFieldNo,
                                uint8_t* recordBuffer) const {
  // The checks of the two calls, answered by going their way instead.
  const auto field = [](const TDVECursor& c, int32_t no) -> const TDVEFieldDef* {
    if (no < 0 || no >= CountOf(c.VisibleFieldDefs)) return nullptr;
    const TDVEFieldDef* f = c.VisibleFieldDefs->GetDef(no);
    return f->FieldNoReference >= 0 && f->FieldNoReference < CountOf(c.FieldDefs) ? f : nullptr;
  };
  const TDVEFieldDef* target = field(*this, toFieldNo);
  if (!target || !recordBuffer) return false;
  if (!from) {
    SetNullBit(recordBuffer, target->FieldNoReference, true);
    return true;
  }
  const TDVEFieldDef* source = field(*from, fromFieldNo);
  if (!source || !from->CurrentRecordBuffer || IsBLOBBaseFieldType(source->BaseFieldType) ||
      IsBLOBAdvancedFieldType(source->AdvancedFieldType))
    return false;
  // NULL is settled before the base types are compared, because it needs no conversion. A NULL
  // integer can therefore go into a text field, or even a BLOB field, just as SetFieldValue would
  // do it.
  if (IsNullBitSet(from->CurrentRecordBuffer, source->FieldNoReference)) {
    SetNullBit(recordBuffer, target->FieldNoReference, true);
    return true;
  }
  if (IsBLOBBaseFieldType(target->BaseFieldType) || source->BaseFieldType != target->BaseFieldType) return false;
  SetNullBit(recordBuffer, target->FieldNoReference, false);
  DVEStoreBytesInField(*target, from->CurrentRecordBuffer + source->MemoryOffset, source->MemoryDataSize, recordBuffer);
  return true;
}

void TDVECursor::GetBLOBValue(TDVEVariant& v, int32_t fieldNo) {
  const TDVEFieldDef& field = CheckedTableField(fieldNo, 10317);
  // The stream calls count visible fields: under a projection the table
  // field has another number there, or none.
  const int32_t visibleNo = VisibleFieldNoOf(fieldNo);
  if (visibleNo < 0)
    throw EDVEException(10317, u"BLOB field is not visible - FieldNo = %d, TableName = %s", {fieldNo, TableName});
  // This typed, cleared value is what the caller gets when there is no stream or the stream is
  // empty.
  v.Clear(field.BaseFieldType);
  TDVEStream* stream = InternalCreateBlobStream(false, visibleNo, bomRead);
  // Set up once the stream is open, so the BLOB is closed on the normal return and also when the
  // size check or the read below throws.
  platform::TScopeExit back([&] { InternalCloseBLOB(visibleNo); });
  const int64_t size = stream ? stream->Size() : 0;
  if (size > 0) {
    const int32_t terminator = field.BaseFieldType == bftWideClob ? 2 : 1;
    // Values hold at most 2^31 - 1 bytes, terminator included.
    if (size > std::numeric_limits<int32_t>::max() - terminator)
      throw EDVEException(10317, u"BLOB value too large - FieldNo = %d, Size = %d", {fieldNo, size});
    // A wide CLOB of 10 bytes takes 12, two of them zero. The check above keeps this sum within
    // int32: the largest wide CLOB has 2147483645 bytes.
    const auto total = static_cast<int32_t>(size) + terminator;
    TDVEMemoryBlock data(total);
    stream->SetPosition(0);
    DVEReadBufferFromStream(data.data(), static_cast<int32_t>(size), *stream, 10317);
    std::memset(data.data() + size, 0, static_cast<size_t>(terminator));
    v.SetData(data.data(), total, field.BaseFieldType, false, true);
    // The value has taken the block over, so data must give it up or it would be freed twice.
    // Doing this last leaves data in charge if an earlier step throws.
    data.release();
  }
}

// When several visible fields show the same table field, the lowest number is returned.
int32_t TDVECursor::VisibleFieldNoOf(int32_t tableFieldNo) const {
  for (int32_t i = 0; i < CountOf(VisibleFieldDefs); ++i)
    if (VisibleFieldDefs->GetDef(i)->FieldNoReference == tableFieldNo) return i;
  return -1;
}

uint8_t* TDVECursor::AllocateRecordBuffer() {
  auto* buffer = static_cast<uint8_t*>(DVEMemoryManager().GetMem(RecordBufferSize));
  if (!FTempRecordBuffer) {
    // If making the temporary buffer throws, the caller never receives the new buffer, so it is
    // freed here.
    platform::TOnFailure onFailure([&] { DVEMemoryManager().FreeAndNilMem(buffer); });
    FTempRecordBuffer = TDVEMemoryBlock(RecordBufferSize);
  }
  return buffer;
}

void TDVECursor::FreeRecordBuffer(uint8_t*& buffer) {
  // The dataset frees buffers while the cursor may still point at one (a
  // grid's smaller window of records): a refresh would write into it.
  if (buffer && buffer == CurrentRecordBuffer) CurrentRecordBuffer = nullptr;
  if (buffer) DVEMemoryManager().FreeAndNilMem(buffer);
}

uint8_t* TDVECursor::AllocateKeyRecordBuffer() {
  return static_cast<uint8_t*>(DVEMemoryManager().GetMem(KeyBufferSize));
}

void TDVECursor::InternalInitKeyBuffer(uint8_t* recordBuffer) {
  // The zeroing must come first, as it would otherwise wipe the NULL bits that InternalInitRecord
  // sets. Fields not filled in later thus remain NULL, without default values.
  std::memset(recordBuffer, 0, static_cast<size_t>(KeyBufferSize));
  InternalInitRecord(recordBuffer, false);
}

void* TDVECursor::SavePosition() const {
  auto* p = static_cast<uint8_t*>(DVEMemoryManager().GetMem(savedposition::kSize));
  SavePositionTo(*reinterpret_cast<uint8_t(*)[savedposition::kSize]>(p));
  return p;
}

// Only the two flags and the record ID are saved. The active index, filters and range are not, so
// a position is meaningful only under the same settings.
void TDVECursor::SavePositionTo(uint8_t (&position)[savedposition::kSize]) const {
  using namespace savedposition;
  position[kFirstPositionOffset] = FirstPosition ? 1 : 0;
  position[kLastPositionOffset] = LastPosition ? 1 : 0;
  DVEStoreRecordID(CurrentRecordID, position + kPageNoOffset);
}

// No record is read here: CurrentRecordBuffer keeps its old content until the next read. The block
// is left intact and can be restored again.
void TDVECursor::RestorePosition(const void* position) {
  using namespace savedposition;
  const auto* p = static_cast<const uint8_t*>(position);
  FirstPosition = p[kFirstPositionOffset] != 0;
  LastPosition = p[kLastPositionOffset] != 0;
  CurrentRecordID = DVELoadRecordID(p + kPageNoOffset);
}

void TDVECursor::FreePosition(void*& position) {
  if (position) DVEMemoryManager().FreeAndNilMem(position);
}

void TDVECursor::GetCalcFieldsAndBookMarkData(bool bInsert) {
  if (!CurrentRecordBuffer) return;
  uint8_t* mark = CurrentRecordBuffer + BookmarkOffset;
  // The record ID fills the first 6 bytes of the bookmark and the flag follows at offset 6. Both
  // are written before the dataset is called with the buffer.
  DVEStoreRecordID(CurrentRecordID, mark + bookmark::kPageNoOffset);
  mark[bookmark::kFlagOffset] = bInsert ? bookmark::kFlagInserted : bookmark::kFlagCurrent;
  if (Dataset) Dataset->ClearAndGetCalcFields(CurrentRecordBuffer);
}

int32_t TDVECursor::GetDiskRecordSize() const {
  if (CountOf(FieldDefs) == 0) throw EDVEException(11625, u"Error creating table - no fields were specified");
  // The size is the end of the last field, so the list must be in disk order. A last field at
  // offset 20 with 4 bytes gives 24.
  const TDVEFieldDef* last = FieldDefs->GetDef(FieldDefs->GetCount() - 1);
  return last->DiskOffset + last->DiskDataSize;
}

void TDVECursor::UpdateIndexDefinitions() {
  if (Dataset) Dataset->UpdateIndexDefinitions(*this);
}

}  // namespace dve
