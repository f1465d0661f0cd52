// An index that fails on demand: a B-tree index behind a wrapper whose
// record steps raise while a shared switch says so, before they touch a
// page. Tables of the disk and memory back ends take it through their
// index manager, so that a test can fail a change at its index step.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/foundation/DVEExcept.h"
#include "engine/storage/DVEBTreeIndex.h"
#include "engine/storage/DVEStorageManagers.h"

namespace dve::testing {

inline constexpr int32_t kInjectedIndexFailure = 99901;

// Which record steps fail, for every index of one table: each armed kind
// fails once, after FailAfter steps of armed kinds have succeeded.
struct IndexFailures {
  bool Insert = false;
  bool Update = false;
  bool Delete = false;
  bool Empty = false;  // emptying an index
  int32_t FailAfter = 0;
  int32_t Failed = 0;

  void Step(bool& armed) {
    if (!armed) return;
    if (FailAfter > 0) {
      --FailAfter;
      return;
    }
    armed = false;
    ++Failed;
    throw EDVEException(kInjectedIndexFailure, u"Injected index failure");
  }
};

class FailingIndex final : public TDVEIndex {
 public:
  FailingIndex(TDVEBaseIndexManager* manager, IndexFailures* failures)
      : TDVEIndex(manager), FInner(std::make_unique<TDVEBTreeIndex>(manager)), FFailures(failures) {}

  void ClearIndexCache(int32_t sessionID) override { FInner->ClearIndexCache(sessionID); }
  void CreateIndex(TDVECursor& cursor, TDVEIndexDef& def) override {
    FInner->CreateIndex(cursor, def);
    Sync();
  }
  void CreateIndex(int32_t sessionID, int32_t pageNo, TDVEIndexDef& def) override {
    FInner->CreateIndex(sessionID, pageNo, def);
    Sync();
  }
  void DropIndex(int32_t sessionID, bool emptyIndex) override {
    if (emptyIndex) FFailures->Step(FFailures->Empty);
    FInner->DropIndex(sessionID, emptyIndex);
    Sync();
  }
  void OpenIndex(const TDVEIndexDef& def) override {
    FInner->OpenIndex(def);
    Sync();
  }
  void GetRecordBuffer(int32_t sessionID, TDVENavigationInfo& nav) override { FInner->GetRecordBuffer(sessionID, nav); }
  std::unique_ptr<TDVEObject> CreateIndexPosition() override { return FInner->CreateIndexPosition(); }
  void FreeIndexPosition(std::unique_ptr<TDVEObject>& p) override { FInner->FreeIndexPosition(p); }
  bool GetIndexPosition(int32_t sessionID, const TDVERecordID& id, const uint8_t* buffer, TDVEObject* p) override {
    return FInner->GetIndexPosition(sessionID, id, buffer, p);
  }
  int CompareRecordPositionsInIndex(const TDVEObject* a, const TDVEObject* b) override {
    return FInner->CompareRecordPositionsInIndex(a, b);
  }
  int64_t GetRecNoByRecordID(int32_t sessionID, const TDVERecordID& id, const uint8_t* buffer,
                             TDVERecordBitmap* bitmap) override {
    return FInner->GetRecNoByRecordID(sessionID, id, buffer, bitmap);
  }
  TDVERecordID GetRecordIDByRecNo(int32_t sessionID, int64_t recNo, TDVERecordBitmap* bitmap) override {
    return FInner->GetRecordIDByRecNo(sessionID, recNo, bitmap);
  }
  std::unique_ptr<TDVEObject> CreateSearchInfo() override { return FInner->CreateSearchInfo(); }
  void FreeSearchInfo(std::unique_ptr<TDVEObject>& info) override { FInner->FreeSearchInfo(info); }
  bool FindRecord(int32_t sessionID, bool restart, bool goForward, const TDVEScanSearchCondition* start,
                  const TDVEScanSearchCondition* end, uint8_t* buffer, TDVERecordID& id, TDVEObject* info) override {
    return FInner->FindRecord(sessionID, restart, goForward, start, end, buffer, id, info);
  }
  int CompareRecordBuffersByIndex(const uint8_t* a, const uint8_t* b, int32_t n) override {
    return FInner->CompareRecordBuffersByIndex(a, b, n);
  }
  int CompareConditions(const TDVEScanSearchCondition& a, const TDVEScanSearchCondition& b) override {
    return FInner->CompareConditions(a, b);
  }
  int64_t GetApproxRangeRecordCount(int32_t sessionID, int64_t count, const TDVEScanSearchCondition* a,
                                    const TDVEScanSearchCondition* b) override {
    return FInner->GetApproxRangeRecordCount(sessionID, count, a, b);
  }
  bool CanInsertRecord(int32_t sessionID, const uint8_t* buffer) override {
    return FInner->CanInsertRecord(sessionID, buffer);
  }
  bool CanUpdateRecord(int32_t sessionID, const uint8_t* oldBuffer, const uint8_t* newBuffer) override {
    return FInner->CanUpdateRecord(sessionID, oldBuffer, newBuffer);
  }
  void InsertRecord(TDVECursor& cursor) override {
    FFailures->Step(FFailures->Insert);
    FInner->InsertRecord(cursor);
    Sync();
  }
  void DeleteRecord(TDVECursor& cursor) override {
    FFailures->Step(FFailures->Delete);
    FInner->DeleteRecord(cursor);
    Sync();
  }
  void UpdateRecord(TDVECursor& cursor) override {
    FFailures->Step(FFailures->Update);
    FInner->UpdateRecord(cursor);
    Sync();
  }

 private:
  // The manager reads the root from this object's copy of the definition.
  void Sync() {
    if (FInner->IndexDef()) StoreIndexDef(*FInner->IndexDef());
  }

  std::unique_ptr<TDVEBTreeIndex> FInner;
  IndexFailures* FFailures;  // not owned
};

class FailingIndexManager final : public TDVEBaseIndexManager {
 public:
  FailingIndexManager(TDVETableData* table, IndexFailures* failures)
      : TDVEBaseIndexManager(table), FFailures(failures) {}

 protected:
  std::unique_ptr<TDVEIndex> CreateIndexObject() override { return std::make_unique<FailingIndex>(this, FFailures); }

 private:
  IndexFailures* FFailures;  // not owned
};

// A table of the back end Base whose indexes fail on demand.
template <class Base>
class WithFailingIndexes : public Base {
 public:
  using Base::Base;
  void CreateIndexManager(TDVEIndexDefs& indexDefs) override {
    this->FIndexManager.reset();
    this->AssignNewObjectIds(indexDefs);
    this->FIndexManager = std::make_unique<FailingIndexManager>(this, &Failures);
    this->FIndexManager->CreateIndexDefs(indexDefs);
  }
  IndexFailures Failures;
};

}  // namespace dve::testing
