// A database file with tables, made by the engine in the test's own
// process for the tool to read: rows with texts and BLOBs (one a chain of
// pages), indexes, deleted rows and a view; remembers where some of its
// structures lie so that a test can damage them.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/DVEBaseFieldDefs.h"
#include "engine/foundation/DVEBaseIndexDefs.h"
#include "engine/foundation/DVEBaseViewDefs.h"
#include "engine/foundation/DVEWideStringList.h"
#include "engine/foundation/tests/support/FakeBases.h"
#include "engine/storage/DVEDiskDatabase.h"
#include "engine/storage/DVEDiskFormat.h"
#include "engine/storage/DVEDiskTableFormat.h"
#include "engine/storage/DVERecordBuffer.h"
#include "engine/storage/tests/support/DiskDatabaseFixture.h"
#include "engine/storage/tests/support/LockFreeDiskTable.h"
#include "engine/storage/tests/support/TempFolder.h"

namespace dve::testing {

// The database component's defaults.
using TablesSession = DiskSession;

// The table Orders of count rows (a number, a text, a BLOB) and the empty
// table Empty. Indexed adds Orders' unique index ByID. Varied also gives
// Orders a wide text, a double, a date-time and a logical field, the
// non-unique index ByNote over texts that repeat, and a row in five
// deleted; adds the table Lines of count / 2 rows with an index of its own
// and the view Recent. Chains makes the second row's BLOB a chain too.
struct TablesFile {
  TempFolder dir;
  std::string file = dir.File("tables.adb");
  int32_t rowPage = -1;
  int32_t mapPage = -1;
  int32_t firstRowNote = -1;  // page data offset of the first row's text reference
  int32_t indexRoot = -1;     // root page of Orders' unique index ByID, when asked for
  int32_t chainPage = -1;     // first page of the first row's BLOB, a chain
  int32_t blobPage = -1;      // item page of the second row's BLOB (with chains, the first of its chain)
  int32_t mudPage = -1;       // first page of Orders' most-updated data

  explicit TablesFile(int count, bool indexed = false, bool varied = false, bool chains = false)
      : indexed(indexed || varied), varied(varied), chains(chains) {
    TablesSession session(file);
    CreateDiskDatabase(session, file);
    TDVEDiskDatabaseData db(file, u"");
    db.ConnectSession(session);
    Make(db, session, u"Orders", count);
    Make(db, session, u"Empty", 0);
    if (varied) {
      Make(db, session, u"Lines", count / 2);
      TDVEWideStringList children;
      children.Add(u"Orders");
      db.CreateView(session, u"Recent",
                    std::make_unique<TDVEViewDef>(u"Recent", u"SELECT * FROM Orders WHERE ID > 10", children, nullptr,
                                                  false, u""));
    }
    db.DisconnectSession(session);
  }

  static TDVEFieldDef* Field(TDVEFieldDefs& defs, const std::u16string& name, TDVEBaseFieldType type, int32_t size) {
    TDVEFieldDef* f = defs.AddCreated();
    f->SetName(name);
    f->SetFieldDefDataType(type, size);
    return f;
  }
  static void Index(TDVEIndexDefs& indexes, const std::u16string& name, const std::u16string& field, bool unique) {
    TDVEIndexDef* index = indexes.AddCreated();
    index->SetName(name);
    index->Unique = unique;
    index->SetColumnCount(1);
    index->GetIndexColumn(0).SetFieldName(field);
  }

  void Make(TDVEDiskDatabaseData& db, TablesSession& session, const std::u16string& name, int count) {
    const bool orders = name == u"Orders";
    const bool rich = varied && orders;
    TDVEFieldDefs defs;
    Field(defs, u"ID", bftSignedInt32, 0);
    Field(defs, u"NOTE", bftVarchar, 200);
    Field(defs, u"DATA", bftBlob, 0);
    if (rich) {
      Field(defs, u"WIDE", bftWideVarchar, 300);
      Field(defs, u"AMOUNT", bftDouble, 0);
      Field(defs, u"STAMP", bftDateTime, 0);
      Field(defs, u"FLAG", bftLogical, 0);
    }
    TDVEDiskTableData& table = RegisterLockFreeTable(db, name);
    FakeCursor cursor;
    cursor.TableName = name;
    cursor.Session = &session;
    TDVEIndexDefs indexes;
    if (indexed && orders) Index(indexes, u"ByID", u"ID", true);
    if (rich) Index(indexes, u"ByNote", u"NOTE", false);
    if (varied && name == u"Lines") Index(indexes, u"ByNote", u"NOTE", false);
    table.CreateTable(cursor, &defs, &indexes, nullptr);
    table.OpenTable(cursor);
    const TDVEFieldDefs& laid = table.FieldManager()->FieldDefs();
    std::vector<TDVERecordID> ids;
    for (int32_t i = 0; i < count; ++i) {
      std::vector<uint8_t> b(static_cast<size_t>(laid.GetMemoryRecordBufferSize()), 0xFF);
      SetRecordBufferFieldData(0, laid, &i, b.data());
      // Under ByNote the texts repeat.
      const std::string note = "note " + std::to_string(varied ? i % 9 : i);
      SetRecordBufferFieldData(1, laid, note.c_str(), b.data());
      if (rich) {
        if (i % 3 != 0) {
          const std::u16string wide = u"wide \u00e9\u4e2d " + std::u16string(static_cast<size_t>(i % 250), u'w');
          SetRecordBufferFieldData(3, laid, wide.c_str(), b.data());
        }
        const double amount = i * 1.25;
        const double stamp = 45000.5 + i;
        const int16_t flag = static_cast<int16_t>(i % 2);
        SetRecordBufferFieldData(4, laid, &amount, b.data());
        SetRecordBufferFieldData(5, laid, &stamp, b.data());
        SetRecordBufferFieldData(6, laid, &flag, b.data());
      }
      cursor.CurrentRecordBuffer = b.data();
      std::unique_ptr<TDVEStream> blob = table.InternalCreateBlobStream(cursor, true, 2, bomWrite);
      // The first row's BLOB is longer than a page.
      const bool chained = i == 0 || (chains && i == 1);
      std::string bytes(chained ? 9000 : 100 + i, static_cast<char>('A' + i % 26));
      for (size_t k = 0; chained && k < bytes.size(); ++k) bytes[k] = static_cast<char>((k + i) * 131 % 251);
      blob->WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
      table.WriteBLOBFieldToRecordBuffer(cursor, 2, *blob);
      TDVERecordID id;
      table.RecordManager()->AddRecord(b.data(), id, session.SessionID);
      ids.push_back(id);
      if (orders && i == 0) rowPage = id.PageNo;
      if (orders && i < 2) {
        const int32_t page = DVELoadRecordID(b.data() + laid.GetDef(2)->MemoryOffset).PageNo;
        (i == 0 ? chainPage : blobPage) = page;
      }
      cursor.CurrentRecordID = id;
      table.IndexManager()->InsertRecord(cursor);
    }
    if (varied) {
      std::vector<uint8_t> stored(static_cast<size_t>(laid.GetMemoryRecordBufferSize()));
      cursor.CurrentRecordBuffer = stored.data();
      for (int32_t i = 3; i < count; i += 5) {
        cursor.CurrentRecordID = ids[static_cast<size_t>(i)];
        table.IndexManager()->DeleteRecord(cursor);  // reads the stored row for its keys
        EXPECT_TRUE(table.RecordManager()->DeleteRecord(ids[static_cast<size_t>(i)], session.SessionID));
      }
      cursor.CurrentRecordBuffer = nullptr;
    }
    const TDVEIndexDefs& defined = table.IndexManager()->IndexDefs();
    if (orders && defined.GetCount() > 0) indexRoot = defined.GetDef(0)->RootPageNo;
    if (orders && count > 0) {
      mapPage = table.DiskRecordManager()->PageMaps().Items()[0].PageNo;
      firstRowNote = disktable::SlotMapSize(table.DiskRecordManager()->RecordsPerPage()) + laid.GetDef(1)->DiskOffset;
    }
    if (orders) mudPage = table.TableItem().MostUpdatedDataFilePageNo;
    table.SaveMostUpdatedData(session.SessionID);
    table.ApplyChanges(table.TableState().TableState, dbstNone, 0);
    table.CloseTable(cursor);
  }

  // Page data byte offset in the file (no reserved area after the headers).
  static long DataOffset(int32_t pageNo, int32_t offset) {
    return static_cast<long>(diskformat::PageDataFileOffset(pageNo, kPageSize)) + offset;
  }
  // Index pages carry no store header: their own header starts the page.
  static long PageOffset(int32_t pageNo) { return static_cast<long>(diskformat::PageFileOffset(pageNo, kPageSize)); }
  void Poke(long at, uint8_t value) const {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(at);
    const char c = static_cast<char>(value);
    f.write(&c, 1);
  }

  // The file's headers before page 0, and the page size of TablesSession.
  static constexpr long kFirstPageOffset = diskformat::PageFileOffset(0, 4096);
  static constexpr long kPageSize = 4096;

  bool indexed;
  bool varied;
  bool chains;
};

}  // namespace dve::testing
