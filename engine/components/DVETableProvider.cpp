// The table component's provider steps. The program uses no provider; the
// steps behave as the dataset contract's provider expects.
#include "engine/components/DVETable.h"
#include "engine/components/DVETableTexts.h"

namespace dve {

using namespace platform;

namespace {

bool AllFieldsExist(TDVETable& table, const TIndexDef& def) {
  for (const std::u16string& name : SplitFieldNames(def.Fields())) {
    if (table.FindField(name) == nullptr) return false;
  }
  return true;
}

}  // namespace

// An empty text keeps the current table name.
void TDVETable::PSSetCommandText(const std::u16string& commandText) {
  if (!commandText.empty()) SetTableName(commandText);
}

std::u16string TDVETable::PSGetKeyFields() {
  if (TIndexDef* def = FindIndexWithOption(ixUnique)) return def->Fields();
  return {};
}

// Tries the current index, then the primary one, then a unique one. FIndexName holds field names
// or an index name, as FFieldsIndex tells; an index with a field this dataset lacks is passed
// over.
TIndexDef* TDVETable::PSGetDefaultOrder() {
  if (!FIndexName.empty()) {
    IndexDefs().Update();
    TIndexDef* def =
        FFieldsIndex ? IndexDefs().GetIndexForFields(FIndexName, false) : IndexDefs().FindIndexDef(FIndexName);
    if (def != nullptr && AllFieldsExist(*this, *def)) return def;
  }
  if (TIndexDef* def = FindIndexWithOption(ixPrimary)) return def;
  return FindIndexWithOption(ixUnique);
}

void TDVETable::PSSetParams(const TParams* params) {
  // No parameters means no restriction: an open table drops its range, a closed one is not opened
  // for it.
  if (params == nullptr || params->Count() == 0) {
    if (Active()) CancelRange();
    return;
  }
  Open();
  CheckBrowseMode();
  TDVECursor* c = Handle();
  // Both ends of the range get the same values, so it keeps just the records whose key equals the
  // parameters.
  for (const int32_t buffer : {keybuffer::kRangeStart, keybuffer::kRangeEnd}) {
    FillKeyBuffer(buffer, [&](uint8_t* b) {
      for (int32_t i = 0; i < params->Count(); ++i) {
        const TParam* p = params->Items(i);
        // A nameless parameter goes by position: the second one, i = 1, fills IndexFields(1).
        TField* field = p->Name().empty() ? IndexFields(i) : FieldByName(p->Name());
        field->SetValue(p->Value());
      }
      TDVEKeyBufferHeader header = DVEReadKeyBufferHeader(b, c->KeyOffset);
      // Two parameters on a three-field index limit the comparison to its first two fields.
      header.FieldCount = params->Count();
      header.Modified = true;
      DVEWriteKeyBufferHeader(b, c->KeyOffset, header);
    });
  }
  ApplyRange();
}

}  // namespace dve
