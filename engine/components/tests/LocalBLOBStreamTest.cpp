// The local cursor's BLOB stream on its own: writes refused in read mode,
// everything else passed to the table layer's value stream it wraps.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/components/DVELocalBLOBStream.h"
#include "engine/components/tests/support/StreamText.h"
#include "engine/foundation/DVEBaseFieldDefs.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/storage/DVEBLOBValues.h"
#include "engine/storage/DVERecordBuffer.h"

namespace dve {
namespace {

using testing::ReadAll;

const std::string kHello = "hello, world";

// A value stream holding text, as the table layer makes one for a field
// that holds a value.
std::unique_ptr<TDVEBLOBValueStream> ValueStream(const std::string& text, TDVEBLOBOpenMode mode) {
  TDVEBLOBDescriptor descriptor;
  descriptor.BlockSize = 1024;
  descriptor.CompressionAlgorithm = acaZLIB;
  descriptor.CompressionMode = 1;
  auto stream = std::make_unique<TDVEBLOBValueStream>(descriptor, nullptr, 0, true, 0, mode);
  if (!text.empty()) stream->WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
  stream->SetModified(false);
  return stream;
}

TEST(LocalBLOBStreamTest, AReadStreamRefusesEveryChangeAndKeepsItsValue) {
  TDVELocalBLOBStream s(ValueStream(kHello, bomRead), nullptr, bomRead, 0);
  EXPECT_EQ(s.Position(), 0);
  EXPECT_EQ(ReadAll(s), kHello);
  EXPECT_DVE_ERROR(s.Write("x", 1), 10115, "Cannot write to read only stream - Native error: 10115");
  EXPECT_DVE_ERROR(s.SetSize(0), 10116, "Cannot write to read only stream - Native error: 10116");
  EXPECT_EQ(ReadAll(s), kHello);
  EXPECT_FALSE(s.Modified());
  EXPECT_FALSE(s.StreamToWriteBack().Modified());
}

TEST(LocalBLOBStreamTest, WriteModesPassChangesToTheWrappedValue) {
  for (TDVEBLOBOpenMode mode : {bomWrite, bomReadWrite}) {
    TDVELocalBLOBStream s(ValueStream(mode == bomWrite ? "" : kHello, mode), nullptr, mode, 3);
    s.Seek(0, platform::soEnd);
    s.WriteBuffer("!", 1);
    const std::string expected = mode == bomWrite ? "!" : kHello + "!";
    EXPECT_EQ(ReadAll(s.TemporaryStream()), expected) << int(mode);
    EXPECT_TRUE(s.Modified()) << int(mode);
    s.SetSize(1);
    EXPECT_EQ(s.Size(), 1) << int(mode);
    EXPECT_EQ(s.FieldNo(), 3);
  }
}

// The owner's mark decides what the table layer sees: a stream marked
// without writing (an emptied value), or one whose preparing write was
// unmarked again (a dataset's write stream cut to 0 before use).
TEST(LocalBLOBStreamTest, TheMarkOnTheStreamIsTheOneTheWrappedStreamCarriesAtWriteBack) {
  TDVELocalBLOBStream marked(ValueStream(kHello, bomReadWrite), nullptr, bomReadWrite, 0);
  EXPECT_FALSE(marked.StreamToWriteBack().Modified());
  marked.SetModified(true);
  EXPECT_TRUE(marked.StreamToWriteBack().Modified());
  TDVELocalBLOBStream unmarked(ValueStream(kHello, bomWrite), nullptr, bomWrite, 0);
  unmarked.SetSize(0);
  unmarked.SetModified(false);
  EXPECT_FALSE(unmarked.StreamToWriteBack().Modified());
}

// The table layer's write-back knows only its own streams: the cursor hands
// it the wrapped one.
TEST(LocalBLOBStreamTest, OnlyTheWrappedStreamIsTheTableLayersOwn) {
  TDVEFieldDefs defs;
  TDVEFieldDef* f = defs.AddCreated();
  f->SetName(u"B");
  f->SetFieldDefDataType(bftBlob, 0);
  f->BLOBBlockSize = 1024;
  defs.RecalcFieldOffsets();
  std::vector<uint8_t> record(static_cast<size_t>(defs.GetMemoryRecordBufferSize()), 0);
  record[0] = 0xFF;
  TDVEBLOBValueTable values;
  TDVELocalBLOBStream s(DVECreateBLOBValueStream(*f, 0, record.data(), bomWrite, values), nullptr, bomWrite, 0);
  s.WriteBuffer(kHello.data(), static_cast<int32_t>(kHello.size()));
  auto writeBack = [&](TDVEStream& stream) {
    DVEWriteBLOBStreamToRecordBuffer(*f, 0, stream, record.data(), values, [] {});
  };
  EXPECT_DVE_ERROR(writeBack(s), 10109);
  writeBack(s.StreamToWriteBack());
  EXPECT_FALSE(DVEIsFieldNull(record.data(), 0));
  auto back = DVECreateBLOBValueStream(*f, 0, record.data(), bomRead, values);
  EXPECT_EQ(ReadAll(*back), kHello);
  DVEClearBLOBValue(*f, 0, record.data(), values, true);
}

}  // namespace
}  // namespace dve
