// A cursor and a session with every storage operation stubbed, for tests of
// what the bases do on their own (and of layers that need one of each).
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "engine/foundation/DVEBaseCursor.h"
#include "engine/foundation/DVEBaseSession.h"
#include "engine/foundation/DVEBaseViewDefs.h"
#include "engine/foundation/DVEStreams.h"

namespace dve::testing {

// Raised by every stubbed operation a test did not expect to be called.
class UnexpectedCall : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

class FakeCursor : public TDVECursor {
 public:
  void CreateTable(TDVEFieldDefs*, TDVEIndexDefs*, TDVEConstraintDefs*) override { Unexpected("CreateTable"); }
  void DeleteTable(bool) override { Unexpected("DeleteTable"); }
  void EmptyTable() override { Unexpected("EmptyTable"); }
  void RenameTable(const std::u16string&) override { Unexpected("RenameTable"); }
  bool RepairTable(std::string&, TDVEBaseSession*, TDVEConstraintDefs*) override { Unexpected("RepairTable"); }
  void AddForeignKey(TDVEConstraintDefForeignKey&) override { Unexpected("AddForeignKey"); }
  void DeleteConstraint(const std::u16string&, bool, bool) override { Unexpected("DeleteConstraint"); }
  void LoadTableFromStream(TDVEStream&) override { Unexpected("LoadTableFromStream"); }
  void SaveTableToStream(TDVEStream&, TDVECompressionAlgorithm, uint8_t, int32_t, bool, bool) override {
    Unexpected("SaveTableToStream");
  }
  std::u16string ExportTableToSQL(const TDVESQLExportChoices&) override { Unexpected("ExportTableToSQL"); }
  void InternalInitFieldDefs() override { Unexpected("InternalInitFieldDefs"); }
  void OpenTableByFieldDefs(TDVEFieldDefs*, TDVEIndexDefs*, TDVEConstraintDefs*) override {
    Unexpected("OpenTableByFieldDefs");
  }
  void CloseTable() override { Unexpected("CloseTable"); }
  void AddIndex(TDVEIndexDef&) override { Unexpected("AddIndex"); }
  void DeleteIndex(const std::u16string&) override { Unexpected("DeleteIndex"); }
  void DeleteAllIndexes() override { Unexpected("DeleteAllIndexes"); }
  std::u16string FindIndex(TDVEWideStringList&, TDVEWideStringList&, TDVEWideStringList&) override {
    Unexpected("FindIndex");
  }
  bool IsTemporaryTable() override { return Temporary; }
  bool IsMemoryTable() override { return InMemory; }
  bool IsRecordExists() override { Unexpected("IsRecordExists"); }
  int64_t GetRecordCount() override { Unexpected("GetRecordCount"); }
  // Answers from a script: each call takes the next result.
  TDVEGetRecordResult GetRecordBuffer(TDVEGetRecordMode mode) override {
    FetchModes.push_back(mode);
    if (FetchResults.empty()) return grrEOF;
    const TDVEGetRecordResult r = FetchResults.front();
    FetchResults.erase(FetchResults.begin());
    return r;
  }
  void SetRecNo(int64_t) override { Unexpected("SetRecNo"); }
  int64_t GetRecNo() override { Unexpected("GetRecNo"); }
  void InternalEdit() override { Unexpected("InternalEdit"); }
  void InternalCancel(bool) override { Unexpected("InternalCancel"); }
  void InternalPost(bool) override { Unexpected("InternalPost"); }
  void InternalDelete() override { Unexpected("InternalDelete"); }
  void DeleteVisibleRecords() override { Unexpected("DeleteVisibleRecords"); }
  void UpdateVisibleRecords(TDVEWideStringList&, std::span<TDVEVariant* const>, bool) override {
    Unexpected("UpdateVisibleRecords");
  }
  void DisableRecordBitmap() override { Unexpected("DisableRecordBitmap"); }
  void ApplyProjection(TDVEWideStringList&, TDVEWideStringList&) override { Unexpected("ApplyProjection"); }
  void ActivateFilters(const std::u16string&, bool, bool) override { Unexpected("ActivateFilters"); }
  void DeactivateFilters() override { ++DeactivateCount; }
  bool Locate(const std::u16string&, const platform::Variant&, bool, bool) override { Unexpected("Locate"); }
  bool FindKey(TDVESearchCondition) override { Unexpected("FindKey"); }
  void ResetRange() override { Unexpected("ResetRange"); }
  void ApplyRange(uint8_t*, uint8_t*, int32_t, int32_t, bool, bool) override { Unexpected("ApplyRange"); }
  std::unique_ptr<TDVEBaseExpression> SetSQLFilter(std::unique_ptr<TDVEBaseExpression> filterExpr) override {
    std::swap(SQLFilterExpression, filterExpr);
    return filterExpr;
  }
  TDVEStream* InternalCreateBlobStream(bool, int32_t, TDVEBLOBOpenMode) override {
    Unexpected("InternalCreateBlobStream");
  }
  void InternalCloseBLOB(int32_t) override { Unexpected("InternalCloseBLOB"); }
  void ClearBLOBStreams(bool) override { BLOBStreams.clear(); }
  int64_t LastAutoincValue(int32_t) override { Unexpected("LastAutoincValue"); }
  void SetLastAutoincValue(int64_t, int32_t) override { Unexpected("SetLastAutoincValue"); }
  TDVETableState GetTableState() override { return {}; }
  void LockTable(bool) override {}
  void UnlockTable(bool) override {}

  // Lays the cursor out over field definitions the way an open cursor is:
  // every field visible as itself, the bookmark after the fields.
  void UseFields(const TDVEFieldDefs& defs) {
    auto laidOut = std::make_unique<TDVEFieldDefs>();
    laidOut->Assign(defs);
    laidOut->RecalcFieldOffsets();
    auto visible = std::make_unique<TDVEFieldDefs>();
    visible->Assign(*laidOut);
    for (int32_t i = 0; i < visible->GetCount(); ++i) visible->GetDef(i)->FieldNoReference = i;
    FieldDefs = std::move(laidOut);
    VisibleFieldDefs = std::move(visible);
    const int32_t end = FieldDefs->GetMemoryRecordBufferSize();
    BookmarkOffset = KeyOffset = end;
    KeyBufferSize = end + 6;
    RecordBufferSize = RecordSize = CalculatedFieldsOffset = end + 7;
    FieldValuesOffset = FieldDefs->NullBitmapSize();
  }

  std::vector<TDVEGetRecordResult> FetchResults;
  std::vector<TDVEGetRecordMode> FetchModes;
  int DeactivateCount = 0;

 private:
  [[noreturn]] static void Unexpected(const char* what) { throw UnexpectedCall(what); }
};

class FakeSession : public TDVEBaseSession {
 public:
  bool GetConnected() override { return Connected; }
  void SetConnected(bool value) override { Connected = value; }
  void FlushFileBuffers() override {}
  double GetFormatVersion() override { Unexpected("GetFormatVersion"); }
  int32_t GetTotalPageCount() override { Unexpected("GetTotalPageCount"); }
  int32_t GetFreePageCount() override { Unexpected("GetFreePageCount"); }
  bool IsDatabaseEncrypted() override { Unexpected("IsDatabaseEncrypted"); }
  bool IsDatabaseEncryptedByPassword() override { Unexpected("IsDatabaseEncryptedByPassword"); }
  bool IsCryptoParamsValid() override { Unexpected("IsCryptoParamsValid"); }
  bool GetDatabaseExists() override { Unexpected("GetDatabaseExists"); }
  void GetTablesList(TDVEWideStringList&) override { Unexpected("GetTablesList"); }
  TDVETableInfoArray GetTablesInfo(bool) override { Unexpected("GetTablesInfo"); }
  TDVETableState GetTableState(const std::u16string&) override { Unexpected("GetTableState"); }
  bool TableExists(const std::u16string&) override { Unexpected("TableExists"); }
  std::u16string ExportDatabaseToSQL(const TDVESQLExportChoices&) override { Unexpected("ExportDatabaseToSQL"); }
  void LoadDatabaseFromStream(TDVEStream&) override { Unexpected("LoadDatabaseFromStream"); }
  void SaveDatabaseToStream(TDVEStream&, TDVECompressionAlgorithm, uint8_t, int32_t) override {
    Unexpected("SaveDatabaseToStream");
  }
  void MakeExeDatabase(const std::u16string&, const std::u16string&) override { Unexpected("MakeExeDatabase"); }
  void RemoveDatabaseFromExe() override { Unexpected("RemoveDatabaseFromExe"); }
  bool IsVivadozudDatabaseFile() override { Unexpected("IsVivadozudDatabaseFile"); }
  bool GetInTransaction() override { return false; }
  void StartTransaction() override { Unexpected("StartTransaction"); }
  void Commit(bool) override { Unexpected("Commit"); }
  void Rollback() override { Unexpected("Rollback"); }
  void CreateStoredFunction(const std::u16string&) override { Unexpected("CreateStoredFunction"); }
  void CreateStoredFunction(std::unique_ptr<TDVEObject>, const std::u16string&) override {
    Unexpected("CreateStoredFunction");
  }
  void ParseStoredFunction(TDVELexer&, TToken&, std::unique_ptr<TDVEObject>&, std::u16string&) override {
    Unexpected("ParseStoredFunction");
  }
  void DropStoredFunction(const std::u16string&) override { Unexpected("DropStoredFunction"); }
  void AlterStoredFunction(const std::u16string&, const std::u16string&) override { Unexpected("AlterStoredFunction"); }
  void AlterStoredFunctionRename(const std::u16string&, const std::u16string&) override {
    Unexpected("AlterStoredFunctionRename");
  }
  bool ExecuteStoredFunction(const std::u16string&, TDVEVariant&, TDVESQLParams&) override {
    Unexpected("ExecuteStoredFunction");
  }
  std::u16string FindStoredFunction(const std::u16string&) override { Unexpected("FindStoredFunction"); }
  TDVEObject* GetStoredFunctionByName(const std::u16string&) override { Unexpected("GetStoredFunctionByName"); }
  TDVEObject* ParseStoredFunctionParams(TDVELexer&, TDVEObject*, TToken&, std::unique_ptr<TDVEObject>&) override {
    Unexpected("ParseStoredFunctionParams");
  }
  void GetStoredFunctions(platform::TStrings&, platform::TStrings*, bool) override { Unexpected("GetStoredFunctions"); }
  void GetStoredFunctions(TDVEWideStringList&, TDVEWideStringList*, bool) override { Unexpected("GetStoredFunctions"); }
  void ExportStoredFunctionsToSQL(std::u16string&) override { Unexpected("ExportStoredFunctionsToSQL"); }
  void CreateView(const std::u16string&, const std::u16string&, TDVEWideStringList*, bool,
                  const std::u16string&) override {
    Unexpected("CreateView");
  }
  void DropView(const std::u16string&, bool) override { Unexpected("DropView"); }
  std::unique_ptr<TDVEViewDef> FindView(const std::u16string&) override { return nullptr; }
  void CloseLocalSessionWithoutDatabase() override { Unexpected("CloseLocalSessionWithoutDatabase"); }
  std::unique_ptr<TDVECursor> CreateCursor(const std::u16string&, bool) override {
    return std::make_unique<FakeCursor>();
  }

  bool Connected = false;

 private:
  [[noreturn]] static void Unexpected(const char* what) { throw UnexpectedCall(what); }
};

}  // namespace dve::testing
