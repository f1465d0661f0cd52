// The BLOB stream list of the local cursor: the streams it hands out on the
// fields of its current record (at most one write stream per field, read
// streams without limit), written back into the record buffer when their
// field is closed, released without writing back when the record is
// cancelled or the cursor closes.
#include <cstddef>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "engine/components/DVELocalBLOBStream.h"
#include "engine/components/DVELocalCursor.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/storage/DVETableData.h"

namespace dve {

namespace {

constexpr const char16_t* kInvalidFieldNumber = u"Invalid field number - FieldNo = %d, FieldCount = %d";
constexpr const char16_t* kNil = u"Nil pointer occured";

// An entry of the list as the local stream it always is; nil stays nil.
TDVELocalBLOBStream* LocalStream(const std::unique_ptr<TDVEStream>& entry) {
  return static_cast<TDVELocalBLOBStream*>(entry.get());
}

// The table field a visible field shows; code for a bad number.
int32_t TableFieldOf(const TDVEFieldDefs* visibleFieldDefs, int32_t fieldNo, int32_t code) {
  const int32_t count = visibleFieldDefs ? visibleFieldDefs->GetCount() : 0;
  if (fieldNo < 0 || fieldNo >= count) throw EDVEException(code, kInvalidFieldNumber, {fieldNo, count});
  return visibleFieldDefs->GetDef(fieldNo)->FieldNoReference;
}

// Takes a stream out of the list; a dataset stream linked to it lets go.
std::unique_ptr<TDVEStream> TakeOut(std::vector<std::unique_ptr<TDVEStream>>& list, size_t i) {
  std::unique_ptr<TDVEStream> owned = std::move(list[i]);
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
  auto& stream = static_cast<TDVELocalBLOBStream&>(*owned);
  if (TDVELinkedBLOBStream* user = stream.UserBLOBStream()) {
    stream.SetUserBLOBStream(nullptr);
    user->LocalStreamGone();
  }
  return owned;
}

}  // namespace

TDVEStream* TDVELocalCursor::InternalCreateBlobStream(bool toInsert, int32_t fieldNo, TDVEBLOBOpenMode openMode) {
  const int32_t tableFieldNo = TableFieldOf(VisibleFieldDefs.get(), fieldNo, 10110);
  if (!FBLOBStreamListMade) throw EDVEException(10113, kNil);
  if (openMode != bomRead) {
    for (const std::unique_ptr<TDVEStream>& entry : BLOBStreams) {
      const TDVELocalBLOBStream* open = LocalStream(entry);
      if (!open) throw EDVEException(10114, kNil);
      if (open->FieldNo() == tableFieldNo && open->IsWriteMode()) {
        const TDVEFieldDef* field = FieldDefs ? FieldDefs->GetDef(tableFieldNo) : nullptr;
        throw EDVEException(10115, u"BLOB field already opened. FieldNo = %d, FieldName = %s",
                            {tableFieldNo, field ? field->Name() : std::u16string()});
      }
    }
  }
  std::unique_ptr<TDVEStream> value =
      CheckedTableData().InternalCreateBlobStream(*this, toInsert, tableFieldNo, openMode);
  auto stream = std::make_unique<TDVELocalBLOBStream>(std::move(value), this, openMode, tableFieldNo);
  TDVEStream* result = stream.get();
  BLOBStreams.push_back(std::move(stream));
  return result;
}

void TDVELocalCursor::InternalCloseBLOB(int32_t fieldNo) {
  const int32_t tableFieldNo = TableFieldOf(VisibleFieldDefs.get(), fieldNo, 10118);
  if (!FBLOBStreamListMade) throw EDVEException(10119, kNil);
  for (size_t i = 0; i < BLOBStreams.size();) {
    TDVELocalBLOBStream* stream = LocalStream(BLOBStreams[i]);
    if (!stream) throw EDVEException(10120, kNil);
    if (stream->FieldNo() != tableFieldNo) {
      ++i;
      continue;
    }
    // Only a modified stream changes the record; an empty one makes the
    // field NULL.
    if (stream->IsWriteMode())
      CheckedTableData().WriteBLOBFieldToRecordBuffer(*this, tableFieldNo, stream->StreamToWriteBack());
    TakeOut(BLOBStreams, i);
  }
}

void TDVELocalCursor::ClearBLOBStreams(bool writeOnly) {
  if (!FBLOBStreamListMade) return;
  // Every stream is released even when one fails; the first failure is
  // raised afterwards.
  std::exception_ptr failure;
  for (;;) {
    // From the front each time: a dataset's closing of one field may take
    // other streams of that field out of the list too.
    size_t i = 0;
    for (; i < BLOBStreams.size(); ++i) {
      const TDVELocalBLOBStream* stream = LocalStream(BLOBStreams[i]);
      if (!stream) throw EDVEException(10121, kNil);
      if (!writeOnly || stream->IsWriteMode()) break;
    }
    if (i == BLOBStreams.size()) break;
    TDVEStream* stream = BLOBStreams[i].get();
    if (TDVELinkedBLOBStream* user = LocalStream(BLOBStreams[i])->UserBLOBStream()) {
      // The dataset stream's end closes the field through the dataset,
      // which writes a write stream back and frees this one.
      try {
        user->CloseByCursor();
      } catch (...) {
        // Kept and raised once the rest is released.
        if (!failure) failure = std::current_exception();
      }
    }
    // Unless the dataset closed it, the stream goes without writing back.
    for (size_t j = 0; j < BLOBStreams.size(); ++j)
      if (BLOBStreams[j].get() == stream) {
        TakeOut(BLOBStreams, j);
        break;
      }
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace dve
