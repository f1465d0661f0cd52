// A disk table's rows without the table: a record manager over a test table
// on a page store in memory, with helpers to fill record buffers.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/DVEBaseFieldDefs.h"
#include "engine/foundation/DVEStreams.h"
#include "engine/storage/DVEBLOBValueFormat.h"
#include "engine/storage/DVEDiskFormat.h"
#include "engine/storage/DVEDiskRecordManager.h"
#include "engine/storage/DVERecordBuffer.h"
#include "engine/storage/tests/support/ScriptedPageStore.h"
#include "engine/storage/tests/support/TestDiskTable.h"
#include "platform/rtl/ByteOrder.h"

namespace dve::testing {

inline constexpr int32_t kRowsSession = 1;

struct DiskRowsFixture {
  ScriptedPageStore store{4096, 21};
  TestDiskTable table{store};
  TDVEFieldDefs defs;
  TDVEBLOBValueTable blobs;
  std::unique_ptr<TDVEDiskRecordManager> rm;

  TDVEFieldDef* Add(const std::u16string& name, TDVEBaseFieldType type, int32_t size = 0) {
    TDVEFieldDef* f = defs.AddCreated();
    f->SetName(name);
    f->SetFieldDefDataType(type, size);
    return f;
  }
  int32_t DiskRowSize() const {
    const TDVEFieldDef& last = *defs.GetDef(defs.GetCount() - 1);
    return last.DiskOffset + last.DiskDataSize;
  }
  void Build() {
    defs.RecalcFieldOffsets();
    table.fieldDefs = &defs;
    table.blobValues = &blobs;
    rm = std::make_unique<TDVEDiskRecordManager>(defs.GetMemoryRecordBufferSize(), DiskRowSize(), &table);
  }
  // A new manager over the same pages, its map loaded from the old one's.
  void Reopen() {
    TDVEMemoryStream stream;
    rm->SaveTablePFSMapToStream(stream);
    table.Commit();
    rm = std::make_unique<TDVEDiskRecordManager>(defs.GetMemoryRecordBufferSize(), DiskRowSize(), &table);
    stream.SetPosition(0);
    rm->LoadTablePFSMapFromStream(stream);
  }

  std::vector<uint8_t> NewRecord() const {
    std::vector<uint8_t> r(static_cast<size_t>(defs.GetMemoryRecordBufferSize()), 0);
    std::memset(r.data(), 0xFF, static_cast<size_t>(defs.NullBitmapSize()));
    return r;
  }
  template <class T>
  void Set(std::vector<uint8_t>& r, int32_t field, const T& value) const {
    SetRecordBufferFieldData(field, defs, &value, r.data());
  }
  void SetText(std::vector<uint8_t>& r, int32_t field, const std::string& text) const {
    SetRecordBufferFieldData(field, defs, text.c_str(), r.data());
  }
  void SetWideText(std::vector<uint8_t>& r, int32_t field, const std::u16string& text) const {
    SetRecordBufferFieldData(field, defs, text.c_str(), r.data());
  }
  // A modified BLOB slot holding bytes as one stored value block.
  void SetBLOB(std::vector<uint8_t>& r, int32_t field, const std::vector<uint8_t>& bytes, int32_t numBlocks = 1) {
    const TDVEFieldDef& f = *defs.GetDef(field);
    TDVEMemoryBlock block(blobvalue::kHeaderSize + static_cast<int64_t>(bytes.size()));
    platform::PutI32(block.data() + blobvalue::kNumBlocksOffset, numBlocks);
    platform::PutI64(block.data() + blobvalue::kUncompressedSizeOffset, static_cast<int64_t>(bytes.size()));
    if (!bytes.empty()) std::memcpy(block.data() + blobvalue::kHeaderSize, bytes.data(), bytes.size());
    DVESetBLOBHandle(r.data(), f, blobs.Add(std::move(block)));
    SetBLOBModified(true, r.data(), f);
    DVESetFieldNull(r.data(), field, false);
  }
  std::string Text(const std::vector<uint8_t>& r, int32_t field) const {
    const TDVEFieldDef& f = *defs.GetDef(field);
    std::vector<char> out(static_cast<size_t>(f.MemoryDataSize) + 1, 0);
    if (!GetRecordBufferFieldData(field, defs, out.data(), r.data())) return "<NULL>";
    return out.data();
  }
  // The stored bytes of a BLOB field of a record read back.
  std::vector<uint8_t> BLOB(const std::vector<uint8_t>& r, int32_t field) {
    if (DVEIsFieldNull(r.data(), field)) return {};
    TDVEMemoryBlock data;
    TDVEDiskItemHeader header;
    const int32_t n =
        rm->ReadItem(kRowsSession, DVELoadRecordID(r.data() + defs.GetDef(field)->MemoryOffset), data, header, false);
    return std::vector<uint8_t>(data.data(), data.data() + n);
  }

  TDVERecordID Insert(std::vector<uint8_t>& r) {
    TDVERecordID id;
    rm->AddRecord(r.data(), id, kRowsSession);
    return id;
  }
  std::vector<uint8_t> Read(const TDVERecordID& id) {
    std::vector<uint8_t> r = NewRecord();
    TDVENavigationInfo nav;
    nav.SessionID = kRowsSession;
    nav.GetRecordMode = grmCurrent;
    nav.RecordID = id;
    nav.RecordBuffer = r.data();
    rm->GetRecordBuffer(nav);
    return r;
  }
  // Every record id in physical order, walked forwards.
  std::vector<TDVERecordID> Walk(bool forward = true) {
    std::vector<TDVERecordID> ids;
    std::vector<uint8_t> r = NewRecord();
    TDVENavigationInfo nav;
    nav.SessionID = kRowsSession;
    nav.GetRecordMode = forward ? grmNext : grmPrior;
    nav.FirstPosition = forward;
    nav.LastPosition = !forward;
    nav.RecordBuffer = r.data();
    for (;;) {
      rm->GetRecordBuffer(nav);
      if (nav.GetRecordResult != grrOK) break;
      ids.push_back(nav.RecordID);
    }
    return ids;
  }
};

}  // namespace dve::testing
