// The engine dataset as the table and query components make it: a subclass
// whose CreateCursorHandle gives the cursor a test hands it, owned or
// borrowed, bound to the in-memory database.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <tuple>

#include "engine/components/DVEDataSet.h"
#include "engine/components/tests/support/RowsCursor.h"
#include "engine/foundation/DVEBaseFieldDefs.h"

namespace dve::testing {

class TestDataSet : public TDVEDataSet {
 public:
  explicit TestDataSet(platform::TComponent* owner) : TDVEDataSet(owner) {
    SetInMemory(true);
    SetDatabaseName("MEMORY");
  }
  ~TestDataSet() override {
    Destroying();
    Close();
  }

  // The next CreateCursorHandle hands this cursor over (owned) once.
  void GiveCursor(std::unique_ptr<RowsCursor> cursor) { FGiven = std::move(cursor); }
  // Every CreateCursorHandle lends this cursor (not owned).
  void LendCursor(RowsCursor* cursor) { FLent = cursor; }
  int CreateCount = 0;

  RowsCursor& Cursor() const { return *static_cast<RowsCursor*>(Handle()); }
  // The end of this component's loading while its owner still loads, as
  // a loader that finishes the children first does.
  void FinishLoading() { Loaded(); }
  // Key entry as the table component starts and ends it.
  void BeginKeyEntry() {
    SetKeyBuffer(KeyBuffers(0));
    SetState(platform::dsSetKey);
  }
  void EndKeyEntry() { SetState(platform::dsBrowse); }
  using TDVEDataSet::ActiveBuffer;
  using TDVEDataSet::SetTemporary;

 protected:
  TDVECursorHandle CreateCursorHandle() override {
    ++CreateCount;
    if (FLent != nullptr) return TDVECursorHandle::Borrowed(FLent);
    return TDVECursorHandle::Owned(std::move(FGiven));
  }

 private:
  std::unique_ptr<RowsCursor> FGiven;
  RowsCursor* FLent = nullptr;  // not owned
};

using FieldSpec = std::tuple<const char16_t*, TDVEAdvancedFieldType, int32_t>;

inline std::unique_ptr<TDVEFieldDefs> MakeFieldDefs(std::initializer_list<FieldSpec> fields) {
  auto defs = std::make_unique<TDVEFieldDefs>();
  int32_t id = 0;
  for (const auto& [name, type, size] : fields) {
    TDVEFieldDef* def = defs->AddCreated();
    def->SetName(name);
    def->SetFieldDefDataType(type, size);
    def->ObjectID = id++;
  }
  defs->RecalcFieldOffsets();
  return defs;
}

}  // namespace dve::testing
