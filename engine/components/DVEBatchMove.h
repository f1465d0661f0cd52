// Moving the records of a source dataset into a destination table:
// appending, updating matching records, both, copying into a newly created
// table, or deleting matching records; records that fail go to side tables,
// work is committed in batches, and a progress handler can stop it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/components/DVEDatabase.h"
#include "platform/rtl/Classes.h"

namespace dve {

class TDVEDataSet;
class TDVETable;

enum TDVEBatchMode : uint8_t { batAppend, batUpdate, batAppendUpdate, batCopy, batDelete };

class TDVEBatchMove : public platform::TComponent {
 public:
  explicit TDVEBatchMove(platform::TComponent* owner);
  ~TDVEBatchMove() override;
  const char* ClassName() const override { return "TDVEBatchMove"; }

  TDVEDataSet* Source() const { return FSource; }
  // The source tells the batch move when it goes.
  void SetSource(TDVEDataSet* value);
  TDVETable* Destination() const { return FDestination; }
  void SetDestination(TDVETable* value);
  // Lines "destination field=source field"; a line without "=" names one
  // field on both sides.
  platform::TStrings& Mappings() { return *FMappings; }
  void SetMappings(const platform::TStrings& value);

  TDVEBatchMode Mode = batAppend;
  // Records to move from the source's current record; 0 or less: all, from
  // the first.
  int64_t RecordCount = 0;
  int64_t CommitCount = 1000;
  bool UseTransactions = true;
  bool AbortOnKeyViol = true;
  bool AbortOnProblem = true;
  std::u16string ProblemTableName;
  std::u16string KeyViolTableName;
  std::u16string ChangedTableName;
  // Progress as the part of the records processed.
  TDVETableProgress OnProgress;

  void Execute();

  int64_t MovedCount() const { return FMovedCount; }
  int64_t KeyViolCount() const { return FKeyViolCount; }
  int64_t ProblemCount() const { return FProblemCount; }
  int64_t ChangedCount() const { return FChangedCount; }

 protected:
  void Notification(platform::TComponent* component, platform::TOperation operation) override;

 private:
  class TRun;

  TDVEDataSet* FSource = nullptr;     // not owned
  TDVETable* FDestination = nullptr;  // not owned
  std::unique_ptr<platform::TStrings> FMappings;
  int64_t FMovedCount = 0;
  int64_t FKeyViolCount = 0;
  int64_t FProblemCount = 0;
  int64_t FChangedCount = 0;
};

}  // namespace dve
