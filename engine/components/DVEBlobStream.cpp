// BLOB and memo fields of the engine dataset as streams over the cursor's
// BLOB streams.
#include "engine/components/DVEDataSet.h"
#include "engine/components/DVEDataSetTexts.h"
#include "engine/foundation/DVEExcept.h"
#include "platform/db/DBError.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {

using namespace platform;

namespace {

TDVEBLOBOpenMode EngineOpenMode(TBlobStreamMode mode) {
  switch (mode) {
    case bmRead:
      return bomRead;
    case bmWrite:
      return bomWrite;
    default:
      return bomReadWrite;
  }
}

}  // namespace

// The caller owns the stream, and destroying it is what closes the BLOB and announces a change.
// The dataset's flag is set only after the stream was built, so a failed opening leaves it alone.
std::unique_ptr<TStream> TDVEDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode) {
  if (mode != bmRead && FReadOnly) throw EDVEException(10107, dstext::kReadOnlyMode);
  auto* blob = dynamic_cast<TBlobField*>(field);
  if (blob == nullptr) DatabaseErrorFmt(dbtext::kBlobNotSupported, {field->DisplayName()}, this);
  auto stream = std::make_unique<TDVEBlobStream>(blob, mode);
  if (mode != bmRead) FValuesChangedByEventHandler = true;
  return stream;
}

void TDVEDataSet::CloseBlob(TField* field) {
  TDVECursor& c = CheckedCursor(10108);
  // The cursor works on its current buffer, so it is pointed at the active record first. Field
  // numbers start at 1 and the cursor's at 0: field 3 is closed as 2.
  c.CurrentRecordBuffer = ActiveRecordBuffer();
  c.InternalCloseBLOB(field->FieldNo() - 1);
}

// The state checks come before the cursor creates its stream, so a refused opening leaves nothing
// to close.
TDVEBlobStream::TDVEBlobStream(TBlobField* field, TBlobStreamMode mode) : FField(field) {
  FDataSet = dynamic_cast<TDVEDataSet*>(field->DataSet());
  if (FDataSet == nullptr) throw EDVEException(11633, dstext::kNotTDVEDataSet);
  if (mode != bmRead && FDataSet->ReadOnly()) throw EDVEException(10106, dstext::kReadOnlyMode);
  TDVECursor* c = FDataSet->Handle();
  if (c == nullptr) throw EDVEException(10108, dstext::kNilPointer);
  c->CurrentRecordBuffer = FDataSet->ActiveRecordBuffer();
  const TDataSetState state = FDataSet->State();
  if (mode != bmRead && state != dsEdit && state != dsInsert) throw EDVEException(10111, dstext::kNotInEditMode);
  bool toInsert = true;
  if (c->CurrentRecordBuffer != nullptr) {
    c->CurrentRecordID = DVELoadRecordID(c->CurrentRecordBuffer + c->BookmarkOffset);
    // An existing record is opened as such unless the dataset is inserting; without a record
    // buffer the insert setting stays.
    toInsert = state == dsInsert;
  }
  FBlobStream = c->InternalCreateBlobStream(toInsert, field->FieldNo() - 1, EngineOpenMode(mode));
  // A constructor that throws gets no destructor call, so from here on this guard has to close the
  // BLOB.
  platform::TOnFailure onFailure([&] {
    // The first error is the one to report; closing the half-made stream
    // must not hide it.
    Unlink();
    try {
      FDataSet->CloseBlob(field);
    } catch (...) {
      // Clean-up after a first error: this one goes to the handler.
      FDataSet->InternalHandleException();
    }
  });
  if (FBlobStream == nullptr) throw EDVEException(10108, dstext::kNilPointer);
  FBlockSize = FBlobStream->BlockSize();
  if (auto* local = dynamic_cast<TDVELocalBLOBStream*>(FBlobStream)) local->SetUserBLOBStream(this);
  FBlobStream->SetModified(false);
  // Writing replaces the whole value.
  if (mode == bmWrite) {
    FBlobStream->SetSize(0);
    // Emptying the value must not count as the user's change, so the flag is cleared again and
    // Finish reports only what happens afterwards.
    FBlobStream->SetModified(false);
  }
  FWideMemo = FDataSet->IsWideMemoField(field);
}

TDVEBlobStream::~TDVEBlobStream() {
  Finish();
}

void TDVEBlobStream::Unlink() {
  if (auto* local = dynamic_cast<TDVELocalBLOBStream*>(FBlobStream)) local->SetUserBLOBStream(nullptr);
  FBlobStream = nullptr;
}

// The modified flag is read before unlinking, which drops the pointer. The BLOB is closed before
// the field change is announced. A second call finds no stream and returns.
void TDVEBlobStream::Finish() {
  if (FBlobStream == nullptr) return;
  FModified = FBlobStream->Modified();
  Unlink();  // the cursor frees its stream when the BLOB is closed
  try {
    FDataSet->CloseBlob(FField);
    if (FModified) {
      FField->SetModified(true);
      FDataSet->DataEvent(deFieldChange, reinterpret_cast<intptr_t>(FField));
    }
  } catch (...) {
    // A stream's end runs from its destructor: the error goes to the handler.
    FDataSet->InternalHandleException();
  }
}

// Once the stream is unlinked, reading, writing, seeking and sizing raise 10108 here.
TDVEStream& TDVEBlobStream::Cursor() const {
  if (FBlobStream == nullptr) throw EDVEException(10108, dstext::kNilPointer);
  return *FBlobStream;
}

int32_t TDVEBlobStream::Read(void* buffer, int32_t count) {
  return Cursor().Read(buffer, count);
}

int32_t TDVEBlobStream::Write(const void* buffer, int32_t count) {
  TDVEStream& s = Cursor();
  const int32_t written = s.Write(buffer, count);
  // A write that stored nothing leaves the value unmodified.
  if (written > 0) s.SetModified(true);
  return written;
}

int64_t TDVEBlobStream::Seek(int64_t offset, TSeekOrigin origin) {
  return Cursor().Seek(offset, origin);
}

void TDVEBlobStream::SetSize(int64_t newSize) {
  TDVEStream& s = Cursor();
  s.SetSize(newSize);
  // Marked only if the new size really took effect.
  if (s.Size() == newSize) s.SetModified(true);
}

int64_t TDVEBlobStream::GetSize() {
  return Cursor().Size();
}

// Cuts the value at the current position: at position 10 of 25 bytes, the first 10 remain.
void TDVEBlobStream::Truncate() {
  SetSize(Position());
}

}  // namespace dve
