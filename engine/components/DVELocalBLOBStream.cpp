/*
 * Passes reads, seeks and sizes through to the wrapped temporary stream, and refuses changes when
 * opened with bomRead. It keeps its own modified mark, which StreamToWriteBack hands to the
 * wrapped stream.
 */
#include "engine/components/DVELocalBLOBStream.h"

#include <utility>

#include "engine/foundation/DVEAssert.h"
#include "engine/foundation/DVEExcept.h"

namespace dve {

namespace {
constexpr const char16_t* kReadOnly = u"Cannot write to read only stream";
}  // namespace

TDVELocalBLOBStream::TDVELocalBLOBStream(std::unique_ptr<TDVEStream> temporaryStream, TDVECursor* cursor,
                                         TDVEBLOBOpenMode openMode, int32_t fieldNo)
    : FOpenMode(openMode), FTemporaryStream(std::move(temporaryStream)), FFieldNo(fieldNo), FCursor(cursor) {
  DVE_ASSERT(FTemporaryStream);
  // Reading starts at the first byte, wherever the wrapped stream stood when it was handed over.
  FTemporaryStream->SetPosition(0);
}

TDVELocalBLOBStream::~TDVELocalBLOBStream() = default;

int32_t TDVELocalBLOBStream::Read(void* buffer, int32_t count) {
  return FTemporaryStream->Read(buffer, count);
}

int32_t TDVELocalBLOBStream::Write(const void* buffer, int32_t count) {
  if (FOpenMode == bomRead) throw EDVEException(10115, kReadOnly);
  const int32_t written = FTemporaryStream->Write(buffer, count);
  // A write that stored nothing does not mark the value as changed.
  if (written > 0) FModified = true;
  return written;
}

int64_t TDVELocalBLOBStream::Seek(int64_t offset, platform::TSeekOrigin origin) {
  return FTemporaryStream->Seek(offset, origin);
}

void TDVELocalBLOBStream::SetSize(int64_t newSize) {
  if (FOpenMode == bomRead) throw EDVEException(10116, kReadOnly);
  FTemporaryStream->SetSize(newSize);
  // Set even when newSize equals the old size.
  FModified = true;
}

int64_t TDVELocalBLOBStream::GetSize() {
  return FTemporaryStream->Size();
}

TDVEStream& TDVELocalBLOBStream::StreamToWriteBack() {
  // Overwrites the wrapped stream's own mark, also when this one is false.
  FTemporaryStream->SetModified(FModified);
  return *FTemporaryStream;
}

}  // namespace dve
