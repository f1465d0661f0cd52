#include "platform/db/DataSet.h"

#include <algorithm>
#include <cstring>

#include "platform/db/DBError.h"
#include "platform/rtl/ExceptionHandler.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Streams.h"

namespace platform {
namespace {

bool IsEditState(TDataSetState s) {
  return s == dsEdit || s == dsInsert;
}

// Restores a value when the scope ends, also on an exception.
template <typename T>
class TRestore {
 public:
  TRestore(T& place, T value) : place_(place), saved_(place) { place_ = value; }
  ~TRestore() { place_ = saved_; }
  TRestore(const TRestore&) = delete;
  TRestore& operator=(const TRestore&) = delete;

 private:
  T& place_;
  T saved_;
};

}  // namespace

const std::shared_ptr<const TFormatSettings>& TDataSet::DefaultFormatSettings() {
  static const std::shared_ptr<const TFormatSettings> settings = std::make_shared<const TFormatSettings>();
  return settings;
}

TDataSet::TDataSet(TComponent* owner) : TComponent(owner), fields_(this), fieldDefs_(this), indexDefs_(this) {}

TDataSet::~TDataSet() {
  Destroying();
  while (!dataSources_.empty()) dataSources_.back()->SetDataSet(nullptr);
  DestroyFields();
  for (TField* f : fields_) f->dataSet_ = nullptr;
  fields_.Clear();
}

// ---- Opening and closing -------------------------------------------------

void TDataSet::SetActive(bool value) {
  if (HasState(csLoading)) {
    streamedActive_ = value;
    return;
  }
  if (value == Active()) return;
  if (value) {
    Fire(BeforeOpen);
    {
      // Undone in reverse: the cursor closed, then the state. A failing close
      // is dropped, so the first error is the one reported.
      TOnFailure inactive([&] { state_ = dsInactive; });
      TOnFailure close([&] { CloseCursor(); });
      OpenCursor(false);
    }
    SetState(dsBrowse);
    Fire(AfterOpen);
    if (!IsEmpty()) DoAfterScroll();
  } else {
    const bool destroying = HasState(csDestroying);
    if (!destroying) Fire(BeforeClose);
    SetState(dsInactive);
    CloseCursor();
    if (!destroying) Fire(AfterClose);
  }
}

void TDataSet::Loaded() {
  TComponent::Loaded();
  if (!streamedActive_) return;
  try {
    SetActive(true);
  } catch (...) {
    if (!HasState(csDesigning)) throw;
    InternalHandleException();
  }
}

void TDataSet::OpenCursor(bool infoQuery) {
  if (infoQuery) {
    InternalInitFieldDefs();
  } else {
    DoInternalOpen();
  }
}

void TDataSet::DoInternalOpen() {
  defaultFields_ = FieldCount() == 0;
  InternalOpen();
  AllocateBuffers();
  InternalFirst();
  GetNextRecords();
  bof_ = true;
}

void TDataSet::CloseCursor() {
  ClearBuffers();
  FreeBuffers();
  if (IsCursorOpen()) InternalClose();
  defaultFields_ = false;
}

void TDataSet::InitFieldDefs() {
  if (IsCursorOpen()) {
    InternalInitFieldDefs();
    return;
  }
  TRestore<TDataSetState> opening(state_, dsOpening);
  // Closing the information cursor must not hide an error of reading it.
  TScopeExit closeAfter([&] {
    try {
      if (IsCursorOpen()) InternalClose();
    } catch (...) {
      // What was read stands, or the reading's own error reaches the caller.
    }
  });
  OpenCursor(true);
}

void TDataSet::CheckActive() const {
  if (!Active()) DatabaseError(dbtext::kDataSetClosed, this);
}

void TDataSet::CheckInactive() {
  if (!Active()) return;
  if (HasState(csDesigning)) {
    Close();
    return;
  }
  DatabaseError(dbtext::kDataSetOpen, this);
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(deCheckBrowseMode, 0);
  switch (state_) {
    case dsEdit:
    case dsInsert:
      UpdateRecord();
      if (modified_) {
        Post();
      } else {
        Cancel();
      }
      break;
    case dsSetKey:
      Post();
      break;
    default:
      break;
  }
}

void TDataSet::CheckCanModify() {
  if (!CanModify()) DatabaseError(dbtext::kDataSetReadOnly, this);
}

void TDataSet::SetState(TDataSetState value) {
  if (state_ == value) return;
  state_ = value;
  modified_ = false;
  DataEvent(deUpdateState, 0);
}

TDataSetState TDataSet::SetTempState(TDataSetState value) {
  const TDataSetState old = state_;
  state_ = value;
  ++disableCount_;
  modified_ = false;
  return old;
}

void TDataSet::RestoreState(TDataSetState value) {
  state_ = value;
  if (disableCount_ > 0) --disableCount_;
  modified_ = false;
}

// ---- Buffers -------------------------------------------------------------

void TDataSet::AllocateBuffers() {
  FreeBuffers();
  buffers_.reserve(static_cast<size_t>(bufferCount_) + 1);
  for (int32_t i = 0; i <= bufferCount_; ++i) buffers_.push_back(AllocRecordBuffer());
  ClearBuffers();
}

void TDataSet::FreeBuffers() {
  for (TRecordBuffer& b : buffers_) {
    if (b != nullptr) FreeRecordBuffer(b);
  }
  buffers_.clear();
  calcBuffer_ = nullptr;
}

void TDataSet::ClearBuffers() {
  recordCount_ = 0;
  activeRecord_ = 0;
  currentRecord_ = -1;
  bof_ = true;
  eof_ = true;
}

TRecordBuffer TDataSet::ActiveBuffer() const {
  return buffers_.empty() ? nullptr : buffers_[static_cast<size_t>(activeRecord_)];
}

TRecordBuffer TDataSet::TempBuffer() const {
  return buffers_.empty() ? nullptr : buffers_[static_cast<size_t>(bufferCount_)];
}

void TDataSet::SetCurrentRecord(int32_t index) {
  if (currentRecord_ == index) return;
  TRecordBuffer buffer = buffers_[static_cast<size_t>(index)];
  switch (GetBookmarkFlag(buffer)) {
    case bfBOF:
      InternalFirst();
      break;
    case bfEOF:
      InternalLast();
      break;
    default:
      InternalSetToRecord(buffer);
      break;
  }
  currentRecord_ = index;
}

void TDataSet::UpdateCursorPos() {
  if (recordCount_ > 0) SetCurrentRecord(activeRecord_);
}

int TDataSet::GetNextRecord() {
  if (recordCount_ > 0) SetCurrentRecord(recordCount_ - 1);
  const auto temp = static_cast<size_t>(bufferCount_);
  if (GetRecord(buffers_[temp], gmNext, true) != grOK) {
    CursorPosChanged();
    return -1;
  }
  if (recordCount_ == 0) bof_ = eof_ = false;
  if (recordCount_ < bufferCount_) {
    std::swap(buffers_[static_cast<size_t>(recordCount_)], buffers_[temp]);
    ++recordCount_;
    currentRecord_ = recordCount_ - 1;
    return 0;
  }
  // The window is full: its first record leaves it.
  std::rotate(buffers_.begin(), buffers_.begin() + 1, buffers_.end());
  activeRecord_ = std::max(activeRecord_ - 1, 0);
  currentRecord_ = recordCount_ - 1;
  return 1;
}

int TDataSet::GetPriorRecord() {
  if (recordCount_ > 0) SetCurrentRecord(0);
  const auto temp = static_cast<size_t>(bufferCount_);
  if (GetRecord(buffers_[temp], gmPrior, true) != grOK) {
    CursorPosChanged();
    return -1;
  }
  int result = 0;
  if (recordCount_ == 0) {
    bof_ = eof_ = false;
    std::swap(buffers_[0], buffers_[temp]);
    recordCount_ = 1;
    activeRecord_ = 0;
  } else if (recordCount_ < bufferCount_) {
    std::swap(buffers_[static_cast<size_t>(recordCount_)], buffers_[temp]);
    std::rotate(buffers_.begin(), buffers_.begin() + recordCount_, buffers_.begin() + recordCount_ + 1);
    ++recordCount_;
    ++activeRecord_;
  } else {
    // The window is full: its last record leaves it.
    std::rotate(buffers_.begin(), buffers_.end() - 1, buffers_.end());
    activeRecord_ = std::min(activeRecord_ + 1, bufferCount_ - 1);
    result = 1;
  }
  currentRecord_ = 0;
  return result;
}

int32_t TDataSet::GetNextRecords() {
  int32_t n = 0;
  while (recordCount_ < bufferCount_ && GetNextRecord() >= 0) ++n;
  return n;
}

int32_t TDataSet::GetPriorRecords() {
  int32_t n = 0;
  while (recordCount_ < bufferCount_ && GetPriorRecord() >= 0) ++n;
  return n;
}

void TDataSet::SetBufferCount(int32_t count) {
  count = std::max(count, 1);
  if (count == bufferCount_) return;
  if (buffers_.empty()) {
    bufferCount_ = count;
    return;
  }
  TRecordBuffer temp = buffers_.back();
  buffers_.pop_back();
  if (count > bufferCount_) {
    for (int32_t i = bufferCount_; i < count; ++i) buffers_.push_back(AllocRecordBuffer());
    buffers_.push_back(temp);
    bufferCount_ = count;
    if (recordCount_ > 0 && !IsEditState(state_)) {
      GetNextRecords();
      GetPriorRecords();
    }
  } else {
    // Keep the active record in the smaller window; the records before it go.
    const int32_t dropFront = std::max(0, activeRecord_ - (count - 1));
    std::rotate(buffers_.begin(), buffers_.begin() + dropFront, buffers_.end());
    activeRecord_ -= dropFront;
    recordCount_ = std::clamp(recordCount_ - dropFront, 0, count);
    currentRecord_ = -1;
    for (size_t i = static_cast<size_t>(count); i < buffers_.size(); ++i) FreeRecordBuffer(buffers_[i]);
    buffers_.resize(static_cast<size_t>(count));
    buffers_.push_back(temp);
    bufferCount_ = count;
  }
}

void TDataSet::UpdateBufferCount() {
  int32_t count = 1;
  for (TDataSource* source : dataSources_) {
    for (TDataLink* link : source->links_) count = std::max(count, link->bufferCount_);
  }
  SetBufferCount(count);
  for (TDataSource* source : dataSources_) {
    for (TDataLink* link : source->links_) {
      if (link->active_) link->UpdateRange(0);
    }
  }
}

void TDataSet::SetActiveRecordIndex(int32_t index) {
  if (index >= 0 && index < std::max(recordCount_, 1)) activeRecord_ = index;
}

// ---- Navigation ----------------------------------------------------------

void TDataSet::DoBeforeScroll() {
  Fire(BeforeScroll);
}

void TDataSet::DoAfterScroll() {
  Fire(AfterScroll);
}

void TDataSet::First() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  {
    TOnFailure onFailure([&] {
      bof_ = true;
      DataEvent(deDataSetChange, 0);
    });
    InternalFirst();
    GetNextRecords();
  }
  bof_ = true;
  DataEvent(deDataSetChange, 0);
  DoAfterScroll();
}

void TDataSet::Last() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  {
    TOnFailure onFailure([&] {
      eof_ = true;
      DataEvent(deDataSetChange, 0);
    });
    InternalLast();
    GetPriorRecords();
  }
  eof_ = true;
  DataEvent(deDataSetChange, 0);
  DoAfterScroll();
}

int32_t TDataSet::MoveBy(int32_t distance) {
  CheckBrowseMode();
  int32_t moved = 0;
  DoBeforeScroll();
  if ((distance > 0 && !eof_) || (distance < 0 && !bof_)) {
    const int32_t oldRecords = recordCount_;
    int32_t shifted = 0;
    {
      TOnFailure onFailure([&] { DataEvent(deDataSetChange, 0); });
      while (distance > 0) {
        if (activeRecord_ < recordCount_ - 1) {
          ++activeRecord_;
        } else {
          const int r = GetNextRecord();
          if (r < 0) {
            eof_ = true;
            break;
          }
          shifted += r;
          activeRecord_ = recordCount_ - 1;
        }
        --distance;
        ++moved;
      }
      while (distance < 0) {
        if (activeRecord_ > 0) {
          --activeRecord_;
        } else {
          const int r = GetPriorRecord();
          if (r < 0) {
            bof_ = true;
            break;
          }
          shifted -= r;
          activeRecord_ = 0;
        }
        ++distance;
        --moved;
      }
    }
    if (moved > 0) bof_ = false;
    if (moved < 0) eof_ = false;
    if (recordCount_ != oldRecords) {
      DataEvent(deDataSetChange, 0);
    } else {
      DataEvent(deDataSetScroll, shifted);
    }
    DoAfterScroll();
  }
  return moved;
}

int32_t TDataSet::RecordCount() {
  return -1;
}

int32_t TDataSet::RecNo() {
  return -1;
}

void TDataSet::SetRecNo(int32_t) {}

void TDataSet::Refresh() {
  CheckBrowseMode();
  Fire(BeforeRefresh);
  UpdateCursorPos();
  InternalRefresh();
  Resync(0);
  Fire(AfterRefresh);
}

void TDataSet::Resync(TResyncMode mode) {
  const auto temp = static_cast<size_t>(bufferCount_);
  if ((mode & rmExact) != 0) {
    CursorPosChanged();
    if (GetRecord(buffers_[temp], gmCurrent, true) != grOK) DatabaseError(dbtext::kRecordNotFound, this);
  } else if (GetRecord(buffers_[temp], gmCurrent, false) != grOK && GetRecord(buffers_[temp], gmNext, false) != grOK &&
             GetRecord(buffers_[temp], gmPrior, false) != grOK) {
    ClearBuffers();
    DataEvent(deDataSetChange, 0);
    return;
  }
  int32_t before = (mode & rmCenter) != 0 ? (bufferCount_ - 1) / 2 : activeRecord_;
  std::swap(buffers_[0], buffers_[temp]);
  recordCount_ = 1;
  activeRecord_ = 0;
  currentRecord_ = 0;
  bof_ = eof_ = false;
  TScopeExit back([&] { DataEvent(deDataSetChange, 0); });
  while (before > 0 && GetPriorRecord() >= 0) --before;
  GetNextRecords();
  GetPriorRecords();
}

// ---- Editing -------------------------------------------------------------

void TDataSet::CheckOperation(void (TDataSet::*operation)(), const TDataSetErrorEvent& onError) {
  for (;;) {
    try {
      (this->*operation)();
      return;
    } catch (const EAbort&) {
      throw;
    } catch (const Exception& e) {
      TDataAction action = daFail;
      if (onError) onError(this, e, action);
      if (action == daFail) throw;
      if (action == daAbort) throw EAbort();
    }
  }
}

void TDataSet::BeginInsertAppend() {
  CheckBrowseMode();
  CheckCanModify();
  Fire(BeforeInsert);
  DoBeforeScroll();
}

void TDataSet::EndInsertAppend() {
  SetState(dsInsert);
  {
    TOnFailure onFailure([&] {
      UpdateCursorPos();
      SetState(dsBrowse);
      Resync(0);
    });
    Fire(OnNewRecord);
  }
  modified_ = false;
  DataEvent(deDataSetChange, 0);
  Fire(AfterInsert);
  DoAfterScroll();
}

void TDataSet::Insert() {
  BeginInsertAppend();
  const TBookmark before = GetBookmark();
  const bool empty = recordCount_ == 0;
  if (empty) activeRecord_ = 0;
  // The new buffer goes in at the active place; a full window loses its last
  // record to the temporary buffer.
  std::rotate(buffers_.begin() + activeRecord_, buffers_.begin() + recordCount_, buffers_.begin() + recordCount_ + 1);
  TRecordBuffer buffer = ActiveBuffer();
  InitRecord(buffer);
  if (empty || before.empty()) {
    SetBookmarkFlag(buffer, bfBOF);
  } else {
    SetBookmarkData(buffer, before.data());
  }
  if (recordCount_ < bufferCount_) ++recordCount_;
  currentRecord_ = -1;
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::Append() {
  BeginInsertAppend();
  ClearBuffers();
  TRecordBuffer buffer = buffers_[0];
  InitRecord(buffer);
  SetBookmarkFlag(buffer, bfEOF);
  recordCount_ = 1;
  bof_ = false;
  GetPriorRecords();
  currentRecord_ = -1;
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::InitRecord(TRecordBuffer buffer) {
  InternalInitRecord(buffer);
  ClearCalcFields(buffer);
  SetBookmarkFlag(buffer, bfInserted);
}

void TDataSet::Edit() {
  if (IsEditState(state_)) return;
  if (recordCount_ == 0) {
    Insert();
    return;
  }
  CheckBrowseMode();
  CheckCanModify();
  Fire(BeforeEdit);
  UpdateCursorPos();
  CheckOperation(&TDataSet::InternalEdit, OnEditError);
  GetCalcFields(ActiveBuffer());
  SetState(dsEdit);
  DataEvent(deRecordChange, 0);
  Fire(AfterEdit);
}

void TDataSet::UpdateRecord() {
  if (!IsEditState(state_) && state_ != dsSetKey) DatabaseError(dbtext::kNotEditing, this);
  DataEvent(deUpdateRecord, 0);
}

void TDataSet::Post() {
  if (!IsEditState(state_)) return;
  UpdateRecord();
  DataEvent(deCheckBrowseMode, 0);
  Fire(BeforePost);
  UpdateCursorPos();
  CheckOperation(&TDataSet::InternalPost, OnPostError);
  SetState(dsBrowse);
  Resync(0);
  Fire(AfterPost);
  DoAfterScroll();
}

void TDataSet::InternalPost() {
  CheckRequiredFields();
}

void TDataSet::CheckRequiredFields() {
  for (TField* f : fields_) {
    if (f->Required() && !f->ReadOnly() && f->FieldKind() == fkData && f->DataType() != ftAutoInc && f->IsNull()) {
      DatabaseErrorFmt(dbtext::kFieldRequired, {f->DisplayName()}, this);
    }
  }
}

void TDataSet::Cancel() {
  if (!IsEditState(state_)) return;
  DataEvent(deCheckBrowseMode, 0);
  Fire(BeforeCancel);
  const bool scrolls = state_ == dsInsert;
  if (scrolls) DoBeforeScroll();
  UpdateCursorPos();
  InternalCancel();
  SetState(dsBrowse);
  Resync(0);
  Fire(AfterCancel);
  if (scrolls) DoAfterScroll();
}

void TDataSet::Delete() {
  CheckActive();
  if (state_ == dsInsert) {
    Cancel();
    return;
  }
  if (recordCount_ == 0) DatabaseError(dbtext::kDataSetEmpty, this);
  DataEvent(deCheckBrowseMode, 0);
  Fire(BeforeDelete);
  DoBeforeScroll();
  UpdateCursorPos();
  CheckOperation(&TDataSet::InternalDelete, OnDeleteError);
  SetState(dsBrowse);
  Resync(0);
  Fire(AfterDelete);
  DoAfterScroll();
}

void TDataSet::InternalHandleException() {
  HandleApplicationException(this);
}

// ---- Controls and events -------------------------------------------------

void TDataSet::DisableControls() {
  if (disableCount_ == 0) {
    disableState_ = state_;
    enableEvent_ = deDataSetChange;
  }
  ++disableCount_;
}

void TDataSet::EnableControls() {
  if (disableCount_ == 0) return;
  if (--disableCount_ != 0) return;
  if (disableState_ != state_) DataEvent(deUpdateState, 0);
  if (disableState_ != dsInactive && state_ != dsInactive) DataEvent(enableEvent_, 0);
}

void TDataSet::DataEvent(TDataEvent event, intptr_t info) {
  switch (event) {
    case deFieldChange: {
      auto* field = reinterpret_cast<TField*>(info);
      if (field != nullptr && (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc)) {
        modified_ = true;
        if (state_ != dsSetKey && autoCalcFields_ && calcFieldsSize_ > 0) GetCalcFields(ActiveBuffer());
      }
      if (field != nullptr) field->Change();
      break;
    }
    case dePropertyChange:
      fieldDefs_.SetUpdated(false);
      break;
    default:
      break;
  }
  if (disableCount_ == 0) {
    const std::vector<TDataSource*> sources = dataSources_;
    for (TDataSource* s : sources) s->DataEvent(event, info);
  } else if ((event == deUpdateState && state_ == dsInactive) || event == deLayoutChange) {
    enableEvent_ = deLayoutChange;
  }
}

void TDataSet::GetCalcFields(TRecordBuffer buffer) {
  if (calcFieldsSize_ <= 0) return;
  TRestore<TDataSetState> state(state_, dsCalcFields);
  TRestore<TRecordBuffer> calc(calcBuffer_, buffer);
  CalculateFields(buffer);
}

void TDataSet::CalculateFields(TRecordBuffer buffer) {
  ClearCalcFields(buffer);
  Fire(OnCalcFields);
}

// ---- Bookmarks and searching ---------------------------------------------

TBookmark TDataSet::GetBookmark() {
  const bool available =
      (state_ == dsBrowse || IsEditState(state_)) && recordCount_ > 0 && GetBookmarkFlag(ActiveBuffer()) == bfCurrent;
  if (!available || bookmarkSize_ <= 0) return {};
  TBookmark b(static_cast<size_t>(bookmarkSize_));
  GetBookmarkData(ActiveBuffer(), b.data());
  return b;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  if (bookmark.empty()) return;
  CheckBrowseMode();
  DoBeforeScroll();
  InternalGotoBookmark(bookmark.data());
  Resync(rmExact | rmCenter);
  DoAfterScroll();
}

bool TDataSet::BookmarkValid(const TBookmark&) {
  return false;
}

int32_t TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  if (a.empty() && b.empty()) return 0;
  if (b.empty()) return -1;
  if (a.empty()) return 1;
  return 0;
}

bool TDataSet::Locate(std::u16string_view, const Variant&, TLocateOptions) {
  return false;
}

Variant TDataSet::Lookup(std::u16string_view, const Variant&, std::u16string_view) {
  return Variant::Null();
}

bool TDataSet::FindRecord(bool, bool) {
  return false;
}

// ---- Fields --------------------------------------------------------------

std::vector<TField*> TDataSet::GetFieldList(std::u16string_view fieldNames) const {
  std::vector<TField*> out;
  for (const std::u16string& name : SplitFieldNames(fieldNames)) out.push_back(FieldByName(name));
  return out;
}

void TDataSet::CreateFields() {
  for (int32_t i = 0; i < fieldDefs_.Count(); ++i) {
    const TFieldDef* def = fieldDefs_.Items(i);
    if (FindField(def->Name()) != nullptr) continue;
    TField* field = CreateFieldForType(def->DataType(), this);
    if (field == nullptr) DatabaseErrorFmt(dbtext::kFieldTypeUnsupported, {def->Name(), int(def->DataType())}, this);
    field->SetFieldName(def->Name());
    if (def->Size() > 0 || IsBlobType(def->DataType())) field->SetSize(def->Size());
    field->SetRequired(def->Required());
    field->SetDataSet(this);
  }
}

void TDataSet::DestroyFields() {
  const std::vector<TField*> fields(fields_.begin(), fields_.end());
  for (auto it = fields.rbegin(); it != fields.rend(); ++it) {
    if ((*it)->Owner() == this) delete *it;
  }
}

void TDataSet::BindFields(bool binding) {
  calcFieldsSize_ = 0;
  for (TField* f : fields_) {
    if (!binding) {
      f->fieldNo_ = 0;
      continue;
    }
    if (f->FieldKind() == fkData || f->FieldKind() == fkInternalCalc) {
      const TFieldDef* def = fieldDefs_.FindDef(f->FieldName());
      if (def == nullptr) DatabaseErrorFmt(dbtext::kFieldNotFound, {f->DisplayName()}, this);
      f->fieldNo_ = def->FieldNo();
    } else {
      f->fieldNo_ = -1;
      f->offset_ = calcFieldsSize_;
      calcFieldsSize_ += f->DataSize() + 1;
    }
  }
}

bool TDataSet::GetFieldData(TField* field, void* buffer, bool nativeFormat) {
  if (nativeFormat) return GetFieldData(field, buffer);
  std::vector<uint8_t> native(static_cast<size_t>(std::max(field->DataSize(), 16)) + 16);
  const bool has = GetFieldData(field, buffer != nullptr ? native.data() : nullptr);
  if (has && buffer != nullptr) DataConvert(field, native.data(), buffer, false);
  return has;
}

void TDataSet::SetFieldData(TField* field, const void* buffer, bool nativeFormat) {
  if (nativeFormat || buffer == nullptr) return SetFieldData(field, buffer);
  std::vector<uint8_t> native(static_cast<size_t>(std::max(field->DataSize(), 16)) + 16);
  DataConvert(field, buffer, native.data(), true);
  SetFieldData(field, native.data());
}

void TDataSet::DataConvert(TField* field, const void* source, void* dest, bool /*toNative*/) {
  std::memcpy(dest, source, static_cast<size_t>(field->DataSize()));
}

std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField*, TBlobStreamMode) {
  return nullptr;
}

void TDataSet::AddDataSource(TDataSource* source) {
  dataSources_.push_back(source);
  UpdateBufferCount();
}

void TDataSet::RemoveDataSource(TDataSource* source) {
  auto it = std::find(dataSources_.begin(), dataSources_.end(), source);
  if (it != dataSources_.end()) dataSources_.erase(it);
  if (!HasState(csDestroying)) UpdateBufferCount();
}

// ---- TDataSource -----------------------------------------------------------

TDataSource::TDataSource(TComponent* owner) : TComponent(owner) {}

TDataSource::~TDataSource() {
  Destroying();
  while (!links_.empty()) links_.back()->SetDataSource(nullptr);
  SetDataSet(nullptr);
}

void TDataSource::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == dataSet_) SetDataSet(nullptr);
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
  if (dataSet == dataSet_) return;
  if (dataSet_ != nullptr) {
    dataSet_->RemoveDataSource(this);
    RemoveFreeNotification(dataSet_);
    // The links see the old dataset go (an open one closes for them), so
    // that from one open dataset to another they bind their fields anew.
    dataSet_ = nullptr;
    UpdateState();
  }
  dataSet_ = dataSet;
  if (dataSet_ != nullptr) {
    FreeNotification(dataSet_);
    dataSet_->AddDataSource(this);
  }
  UpdateState();
}

void TDataSource::SetEnabled(bool value) {
  enabled_ = value;
  UpdateState();
}

void TDataSource::UpdateState() {
  const TDataSetState state = enabled_ && dataSet_ != nullptr ? dataSet_->State() : dsInactive;
  if (state == state_) return;
  state_ = state;
  NotifyLinks(deUpdateState, 0);
  if (OnStateChange) OnStateChange(this);
}

bool TDataSource::IsLinkedTo(const TDataSet* dataSet) const {
  const TDataSet* d = dataSet_;
  // A chain of masters is short; the bound stops a cycle made elsewhere.
  for (int hops = 0; d != nullptr && hops < 1000; ++hops) {
    if (d == dataSet) return true;
    TDataSource* master = const_cast<TDataSet*>(d)->DataSource();
    d = master != nullptr ? master->DataSet() : nullptr;
  }
  return false;
}

void TDataSource::Edit() {
  if (autoEdit_ && state_ == dsBrowse && dataSet_ != nullptr) dataSet_->Edit();
}

void TDataSource::NotifyLinks(TDataEvent event, intptr_t info) {
  const std::vector<TDataLink*> links = links_;
  for (TDataLink* l : links) {
    if (l->bufferCount_ == 1) l->DataEvent(event, info);
  }
  for (TDataLink* l : links) {
    if (l->bufferCount_ > 1) l->DataEvent(event, info);
  }
}

void TDataSource::DataEvent(TDataEvent event, intptr_t info) {
  if (event == deUpdateState) {
    UpdateState();
    return;
  }
  if (state_ == dsInactive) return;
  NotifyLinks(event, info);
  switch (event) {
    case deFieldChange:
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
      if (OnDataChange) OnDataChange(this, event == deFieldChange ? reinterpret_cast<TField*>(info) : nullptr);
      break;
    case deUpdateRecord:
      if (OnUpdateData) OnUpdateData(this);
      break;
    default:
      break;
  }
}

void TDataSource::AddDataLink(TDataLink* link) {
  links_.push_back(link);
  if (dataSet_ != nullptr) dataSet_->UpdateBufferCount();
}

void TDataSource::RemoveDataLink(TDataLink* link) {
  auto it = std::find(links_.begin(), links_.end(), link);
  if (it != links_.end()) links_.erase(it);
  if (dataSet_ != nullptr && !dataSet_->HasState(csDestroying)) dataSet_->UpdateBufferCount();
}

// ---- TDataLink -------------------------------------------------------------

TDataLink::~TDataLink() {
  if (dataSource_ != nullptr) dataSource_->RemoveDataLink(this);
}

void TDataLink::SetDataSource(TDataSource* source) {
  if (source == dataSource_) return;
  if (dataSource_ != nullptr) dataSource_->RemoveDataLink(this);
  dataSource_ = source;
  if (dataSource_ != nullptr) dataSource_->AddDataLink(this);
  UpdateState();
}

TDataSet* TDataLink::DataSet() const {
  return dataSource_ != nullptr ? dataSource_->DataSet() : nullptr;
}

void TDataLink::SetReadOnly(bool value) {
  if (readOnly_ == value) return;
  readOnly_ = value;
  UpdateState();
}

void TDataLink::UpdateState() {
  const TDataSetState state = dataSource_ != nullptr ? dataSource_->State() : dsInactive;
  SetActive(state != dsInactive);
  SetEditing((state == dsEdit || state == dsInsert || state == dsSetKey) && !readOnly_);
}

void TDataLink::SetActive(bool value) {
  if (active_ == value) return;
  active_ = value;
  if (value) {
    UpdateRange(0);
  } else {
    firstRecord_ = 0;
  }
  ActiveChanged();
}

void TDataLink::SetEditing(bool value) {
  if (editing_ == value) return;
  editing_ = value;
  EditingChanged();
}

void TDataLink::SetBufferCount(int32_t count) {
  count = std::max(count, 1);
  if (count == bufferCount_) return;
  bufferCount_ = count;
  if (TDataSet* d = DataSet()) d->UpdateBufferCount();
}

void TDataLink::UpdateRange(int32_t shifted) {
  const TDataSet* d = DataSet();
  if (d == nullptr) return;
  int32_t first = firstRecord_ - shifted;
  const int32_t active = d->activeRecord_;
  if (active < first) first = active;
  if (active >= first + bufferCount_) first = active - bufferCount_ + 1;
  first = std::min(first, d->recordCount_ - bufferCount_);
  firstRecord_ = std::max(first, 0);
}

int32_t TDataLink::ActiveRecord() const {
  const TDataSet* d = DataSet();
  return d != nullptr && active_ ? d->activeRecord_ - firstRecord_ : 0;
}

void TDataLink::SetActiveRecord(int32_t index) {
  if (TDataSet* d = DataSet()) d->SetActiveRecordIndex(index + firstRecord_);
}

int32_t TDataLink::RecordCount() const {
  const TDataSet* d = DataSet();
  if (d == nullptr || !active_) return 0;
  return std::clamp(d->recordCount_ - firstRecord_, 0, bufferCount_);
}

bool TDataLink::Edit() {
  if (!readOnly_ && dataSource_ != nullptr) dataSource_->Edit();
  return editing_;
}

void TDataLink::UpdateRecord() {
  TRestore<bool> updating(updating_, true);
  UpdateData();
}

void TDataLink::DataEvent(TDataEvent event, intptr_t info) {
  if (event == deUpdateState) {
    UpdateState();
    return;
  }
  if (!active_) return;
  switch (event) {
    case deFieldChange:
    case deRecordChange:
      if (!updating_) RecordChanged(reinterpret_cast<TField*>(info));
      break;
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange: {
      const int32_t shifted = event == deDataSetScroll ? static_cast<int32_t>(info) : 0;
      const int32_t oldFirst = firstRecord_ - shifted;
      if (dataSource_->State() != dsSetKey) UpdateRange(shifted);
      if (event == deDataSetChange) {
        DataSetChanged();
      } else if (event == deDataSetScroll) {
        DataSetScrolled(firstRecord_ - oldFirst);
      } else {
        LayoutChanged();
      }
      break;
    }
    case deUpdateRecord:
      UpdateRecord();
      break;
    case deCheckBrowseMode:
      CheckBrowseMode();
      break;
    case deFocusControl:
      FocusControl(reinterpret_cast<TField*>(info));
      break;
    default:
      break;
  }
}

// ---- TMasterDataLink -------------------------------------------------------

void TMasterDataLink::SetFieldNames(const std::u16string& names) {
  if (names == fieldNames_) return;
  fieldNames_ = names;
  ActiveChanged();
}

void TMasterDataLink::ActiveChanged() {
  fields_.clear();
  if (Active()) {
    TOnFailure onFailure([&] { fields_.clear(); });
    fields_ = DataSet()->GetFieldList(fieldNames_);
  }
  if (!dataSet_->Active() || dataSet_->HasState(csDestroying)) return;
  if (Active() && !fields_.empty()) {
    if (OnMasterChange) OnMasterChange(this);
  } else if (OnMasterDisable) {
    OnMasterDisable(this);
  }
}

void TMasterDataLink::CheckBrowseMode() {
  if (dataSet_->Active()) dataSet_->CheckBrowseMode();
}

void TMasterDataLink::RecordChanged(TField* field) {
  if (DataSource()->State() == dsSetKey || !dataSet_->Active() || fields_.empty()) return;
  if (field != nullptr && std::find(fields_.begin(), fields_.end(), field) == fields_.end()) return;
  if (OnMasterChange) OnMasterChange(this);
}

}  // namespace platform
