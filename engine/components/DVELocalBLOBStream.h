// The BLOB stream a local cursor hands out for one field of its current
// record. It wraps the table layer's value stream (DVEBLOBValues.h: a
// compressed BLOB stream over a temporary stream of the field's bytes) and
// refuses writes when it was opened for reading. The cursor keeps it in its
// BLOB stream list from its creation until the field is closed; closing a
// write stream hands the wrapped stream to the table layer, which knows only
// its own streams.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/foundation/DVEStreams.h"
#include "engine/foundation/DVETypesEnums.h"

namespace dve {

class TDVECursor;

// The dataset's BLOB stream linked to a local one; the dataset layer
// implements it. While linked, the dataset stream decides the local
// stream's end: its own end closes the field through the dataset, which
// reaches the cursor's InternalCloseBLOB.
class TDVELinkedBLOBStream {
 public:
  virtual ~TDVELinkedBLOBStream() = default;
  // The cursor releases its streams (a post, a cancel, a close): the dataset
  // stream ends now, closing its field through the dataset as its own end
  // does.
  virtual void CloseByCursor() = 0;
  // The local stream is freed right after this call; the dataset stream must
  // not use it again.
  virtual void LocalStreamGone() = 0;
};

class TDVELocalBLOBStream final : public TDVEStream {
 public:
  // temporaryStream: the table layer's stream of the value, owned from now
  // on. cursor: the cursor whose list holds this stream (not owned).
  // fieldNo: the table field number, not the visible one.
  TDVELocalBLOBStream(std::unique_ptr<TDVEStream> temporaryStream, TDVECursor* cursor, TDVEBLOBOpenMode openMode,
                      int32_t fieldNo);
  ~TDVELocalBLOBStream() override;

  int32_t Read(void* buffer, int32_t count) override;
  // Opened bomRead: 10115 "Cannot write to read only stream".
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, platform::TSeekOrigin origin) override;
  // Opened bomRead: 10116 "Cannot write to read only stream".
  void SetSize(int64_t newSize) override;
  int64_t GetSize() override;

  TDVEBLOBOpenMode OpenMode() const { return FOpenMode; }
  // bomWrite or bomReadWrite: the stream is written back when its field is
  // closed.
  bool IsWriteMode() const { return FOpenMode != bomRead; }
  int32_t FieldNo() const { return FFieldNo; }
  TDVECursor* Cursor() const { return FCursor; }
  TDVEStream& TemporaryStream() const { return *FTemporaryStream; }
  // The wrapped stream for the table layer's write-back, with this stream's
  // Modified mark: the owner's mark decides (a caller may mark a stream it
  // emptied, or clear the mark of a stream it prepared).
  TDVEStream& StreamToWriteBack();
  // Not owned; nil when none.
  TDVELinkedBLOBStream* UserBLOBStream() const { return FUserBLOBStream; }
  void SetUserBLOBStream(TDVELinkedBLOBStream* stream) { FUserBLOBStream = stream; }

 private:
  const TDVEBLOBOpenMode FOpenMode;
  const std::unique_ptr<TDVEStream> FTemporaryStream;
  TDVELinkedBLOBStream* FUserBLOBStream = nullptr;
  const int32_t FFieldNo;
  TDVECursor* const FCursor;
};

}  // namespace dve
