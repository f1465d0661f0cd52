// The table component's saved streams and files, and the multi-table
// stream of the database component: a 32-bit signed count of tables, then
// that many table streams as the cursor writes them (each names its table).
// Only memory and temporary tables have saved streams.
#include <cstdint>
#include <string>

#include "engine/components/DVEDefConversions.h"
#include "engine/components/DVETable.h"
#include "engine/components/DVETableFrame.h"
#include "engine/foundation/DVEStreams.h"
#include "engine/foundation/DVEWideStringList.h"
#include "platform/rtl/Streams.h"

namespace dve {

using namespace platform;

namespace {

constexpr std::u16string_view kCountNotWritten = u"Error writing the count of tables to the stream";
constexpr std::u16string_view kCountNotRead = u"Error reading the count of tables from the stream";

// Picks the file name for the four file methods. The narrow name wins whenever it is not empty, so
// if a caller gives both, the Unicode one is ignored; with both empty the Unicode constructor gets
// the empty name. Each branch returns a fresh object built in the caller's variable, so no stream
// is copied.
TDVEFileStream OpenFile(const std::string& fileName, const std::u16string& fileNameUnicode, uint16_t mode) {
  if (!fileName.empty()) return TDVEFileStream(fileName, mode);
  return TDVEFileStream(fileNameUnicode, mode);
}

}  // namespace

// ---- One table --------------------------------------------------------------

void TDVETable::SaveTableToStream(TDVEStream& stream, TCompressionAlgorithm compressionAlgorithm,
                                  uint8_t compressionMode, int32_t blockSize) {
  // The cursor is reached only through the frame, so the frame must outlive every use of it.
  // Saving passes the frame the code 10924, loading 10923.
  TDVETableFrame frame(*this, {.CursorCode = 10924});
  // Only the algorithm is translated to the engine's own type; the compression mode and block size
  // go through unchanged.
  frame.Cursor().SaveTableToStream(stream, CompressionAlgorithmToEngine(compressionAlgorithm), compressionMode,
                                   blockSize, false, false);
}

// The table's name comes out of the stream. The name the component held before the call is
// overwritten with the one the cursor holds after the load.
void TDVETable::LoadTableFromStream(TDVEStream& stream) {
  TDVETableFrame frame(*this, {.CursorCode = 10923});
  frame.Cursor().LoadTableFromStream(stream);
  // Must run while the frame is still in scope, because the name is read from the frame's cursor,
  // and after the load, which is what gives the cursor that name.
  SetTableName(frame.Cursor().TableName);
}

void TDVETable::SaveTableToFile(const std::string& fileName, TCompressionAlgorithm compressionAlgorithm,
                                uint8_t compressionMode, int32_t blockSize, const std::u16string& fileNameUnicode) {
  TDVEFileStream file = OpenFile(fileName, fileNameUnicode, fmCreate);
  SaveTableToStream(file, compressionAlgorithm, compressionMode, blockSize);
}

void TDVETable::LoadTableFromFile(const std::string& fileName, const std::u16string& fileNameUnicode) {
  // Other openers may read the file during the load, but writing to it is denied.
  TDVEFileStream file = OpenFile(fileName, fileNameUnicode, fmOpenRead | fmShareDenyWrite);
  LoadTableFromStream(file);
}

// ---- Several tables -----------------------------------------------------------

TDVEDatabase& TDVETable::StreamDatabase(int32_t nilCode, bool& release) {
  // Comes before the database is looked up, so the table component has to be closed for each of
  // the multi-table methods.
  CheckInactive();
  TDVEDatabase* db = DatabaseForQuestion(release);
  // The text is the same for all callers; nilCode tells them apart: 11608 for a list of tables,
  // 11340 for saving all and 11341 for loading all.
  if (db == nullptr) throw EDVEException(nilCode, tbtext::kNilPointer);
  return *db;
}

void TDVETable::SaveTablesToStream(TDVEWideStringList* tableList, TDVEStream& stream,
                                   TCompressionAlgorithm compressionAlgorithm, uint8_t compressionMode,
                                   int32_t blockSize) {
  bool release = false;
  TDVEDatabase& db = StreamDatabase(11608, release);
  // Takes over the release flag that the lookup filled in. Being a local declared before the save,
  // the holder also goes out of scope when the save throws.
  TQuestionDatabase hold{*this, &db, release};
  db.SaveTablesToStream(tableList, stream, compressionAlgorithm, compressionMode, blockSize);
}

void TDVETable::SaveAllTablesToStream(TDVEStream& stream, TCompressionAlgorithm compressionAlgorithm,
                                      uint8_t compressionMode, int32_t blockSize) {
  bool release = false;
  TDVEDatabase& db = StreamDatabase(11340, release);
  TQuestionDatabase hold{*this, &db, release};
  db.SaveAllTablesToStream(stream, compressionAlgorithm, compressionMode, blockSize);
}

void TDVETable::LoadAllTablesFromStream(TDVEStream& stream) {
  bool release = false;
  TDVEDatabase& db = StreamDatabase(11341, release);
  TQuestionDatabase hold{*this, &db, release};
  db.LoadAllTablesFromStream(stream);
}

void TDVETable::SaveTablesToFile(TDVEWideStringList* tableList, const std::string& fileName,
                                 TCompressionAlgorithm compressionAlgorithm, uint8_t compressionMode, int32_t blockSize,
                                 const std::u16string& fileNameUnicode) {
  TDVEFileStream file = OpenFile(fileName, fileNameUnicode, fmCreate);
  SaveTablesToStream(tableList, file, compressionAlgorithm, compressionMode, blockSize);
}

void TDVETable::SaveAllTablesToFile(const std::string& fileName, TCompressionAlgorithm compressionAlgorithm,
                                    uint8_t compressionMode, int32_t blockSize, const std::u16string& fileNameUnicode) {
  TDVEFileStream file = OpenFile(fileName, fileNameUnicode, fmCreate);
  SaveAllTablesToStream(file, compressionAlgorithm, compressionMode, blockSize);
}

void TDVETable::LoadAllTablesFromFile(const std::string& fileName, const std::u16string& fileNameUnicode) {
  TDVEFileStream file = OpenFile(fileName, fileNameUnicode, fmOpenRead | fmShareDenyWrite);
  LoadAllTablesFromStream(file);
}

// ---- The database component's multi-table stream ------------------------

namespace {

// The table component the database works its tables through.
std::unique_ptr<TDVETable> StreamTable(TDVEDatabase& db) {
  // Built without an owner component, so the unique_ptr alone decides when it is destroyed.
  auto t = std::make_unique<TDVETable>(nullptr);
  t->SetSessionName(db.SessionName());
  if (db.Temporary()) t->SetTemporary(true);
  if (db.InMemory()) t->SetInMemory(true);
  t->SetDatabaseName(db.DatabaseName());
  return t;
}

}  // namespace

void TDVEDatabase::SaveTablesToStream(TDVEWideStringList* tableList, TDVEStream& stream,
                                      TCompressionAlgorithm compressionAlgorithm, uint8_t compressionMode,
                                      int32_t blockSize) {
  // Checked before the first write, so a null list leaves the stream untouched.
  if (tableList == nullptr) throw EDVEException(11609, tbtext::kNilPointer);
  // Read once, so the number in the stream and the number of passes below are the same.
  const int32_t count = tableList->Count();
  // Written as the four raw bytes of the integer, in the machine's byte order; three tables give
  // 03 00 00 00 on a little-endian one. A short write stops here, before any table is written.
  if (stream.Write(&count, sizeof count) != sizeof count) throw EDVEException(11339, kCountNotWritten);
  std::unique_ptr<TDVETable> table = StreamTable(*this);
  for (int32_t i = 0; i < count; ++i) {
    // One component serves the whole list and is renamed on each pass, so the tables follow the
    // count in list order.
    table->SetTableName(tableList->GetStrings(i));
    table->SaveTableToStream(stream, compressionAlgorithm, compressionMode, blockSize);
  }
}

void TDVEDatabase::SaveAllTablesToStream(TDVEStream& stream, TCompressionAlgorithm compressionAlgorithm,
                                         uint8_t compressionMode, int32_t blockSize) {
  // Goes through the list version, so both kinds of save give one format. A database without
  // tables writes just a count of zero, which the load accepts.
  TDVEWideStringList names;
  GetTablesList(&names);
  SaveTablesToStream(&names, stream, compressionAlgorithm, compressionMode, blockSize);
}

void TDVEDatabase::LoadAllTablesFromStream(TDVEStream& stream) {
  int32_t count = 0;
  // Anything short of four bytes counts as a failure, an empty stream included.
  if (stream.Read(&count, sizeof count) != sizeof count) throw EDVEException(11342, kCountNotRead);
  // Zero or a negative count ends the load quietly, with the stream just past the count and no
  // table component made.
  if (count <= 0) return;
  std::unique_ptr<TDVETable> table = StreamTable(*this);
  for (int32_t i = 0; i < count; ++i) {
    // The stream names each table.
    table->SetTableName(u"");
    // Leaves the component named after the table just loaded, which is why the name is blanked
    // again at the start of each pass.
    table->LoadTableFromStream(stream);
  }
}

}  // namespace dve
