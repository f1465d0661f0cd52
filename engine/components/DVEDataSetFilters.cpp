// The engine dataset: the platform's filter, Locate, Lookup and FindRecord
// on the cursor's filters and search.
#include "engine/components/DVEDataSet.h"
#include "engine/components/DVEDataSetTexts.h"
#include "engine/foundation/DVEExcept.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {

using namespace platform;

// ---- Filters -------------------------------------------------------------

void TDVEDataSet::ActivateFilters() {
  TDVECursor& c = CheckedCursor(10269);
  // The expression and the OnFilterRecord hook are set separately, so either, both or neither can
  // be in force after this call.
  if (!Filter().empty()) {
    // The option is stated in the negative and the cursor's argument in the positive: with
    // foNoPartialCompare set the last argument is false.
    c.ActivateFilters(Filter(), (FilterOptions() & foCaseInsensitive) != 0,
                      (FilterOptions() & foNoPartialCompare) == 0);
  } else {
    c.DeactivateFilters();
  }
  if (OnFilterRecord()) {
    c.FilterRecord = &TDVEDataSet::FilterRecord;
  } else {
    c.FilterRecord = nullptr;
  }
}

void TDVEDataSet::DeactivateFilters() {
  CheckedCursor(10270).DeactivateFilters();
}

// SetFilter and SetFilterOptions both come here, each passing the other value unchanged. On an
// active dataset the checks run before anything is stored, so a throw from them leaves the old
// filter in place.
void TDVEDataSet::SetFilterData(const std::u16string& text, TFilterOptions options) {
  if (Active()) {
    CheckBrowseMode();
    CheckedCursor(10266);
  }
  // This must be worked out before the two setters overwrite the values it compares with.
  const bool changed = text != Filter() || options != FilterOptions();
  TDataSet::SetFilter(text);
  TDataSet::SetFilterOptions(options);
  if (!Active()) return;
  // An unchanged filter is not applied again, but First still runs, so setting the same text also
  // moves to the first record.
  if (Filtered() && changed) ActivateFilters();
  First();
}

void TDVEDataSet::SetFilter(const std::u16string& text) {
  SetFilterData(text, FilterOptions());
}

void TDVEDataSet::SetFilterOptions(TFilterOptions value) {
  SetFilterData(Filter(), value);
}

void TDVEDataSet::SetFiltered(bool value) {
  if (!Active()) {
    TDataSet::SetFiltered(value);
    return;
  }
  CheckBrowseMode();
  CheckedCursor(10267);
  if (value != Filtered()) {
    if (value) {
      TDataSet::SetFiltered(true);
      ActivateFilters();
    } else {
      // The flag is cleared only after the cursor has dropped its filters, so if that throws,
      // Filtered still reads true.
      DeactivateFilters();
      TDataSet::SetFiltered(false);
    }
  }
  First();
}

void TDVEDataSet::SetOnFilterRecord(TFilterRecordEvent handler) {
  if (!Active()) {
    TDataSet::SetOnFilterRecord(std::move(handler));
    return;
  }
  CheckedCursor(10275);
  CheckBrowseMode();
  const bool wasAssigned = static_cast<bool>(OnFilterRecord());
  const bool assigned = static_cast<bool>(handler);
  TDataSet::SetOnFilterRecord(std::move(handler));
  // Replacing one handler by another needs no work on the cursor: its hook leads to
  // InternalFilterRecord, which looks up OnFilterRecord on each call.
  if (wasAssigned != assigned) {
    if (Filtered()) {
      ActivateFilters();
    } else {
      DeactivateFilters();
    }
  }
  if (Filtered()) First();
}

bool TDVEDataSet::FilterRecord(uint8_t* buffer, TDVECursorDataset* dataset) {
  auto* self = dynamic_cast<TDVEDataSet*>(dataset);
  // A dataset that is not a TDVEDataSet, or a null one, accepts the record.
  return self == nullptr || self->InternalFilterRecord(buffer);
}

bool TDVEDataSet::InternalFilterRecord(uint8_t* buffer) {
  if (!Filtered() || !OnFilterRecord()) return true;
  // In dsFilter ActiveRecordBuffer answers FFilterBuffer, so the handler sees the record under
  // test and not the current one.
  const TDataSetState saved = SetTempState(dsFilter);
  uint8_t* savedBuffer = FFilterBuffer;
  FFilterBuffer = buffer;
  // A handler that leaves accept alone, or throws before setting it, keeps the record in.
  bool accept = true;
  try {
    OnFilterRecord()(this, accept);
  } catch (...) {
    // The engine calls this hook and cannot take an error: the handler does.
    InternalHandleException();
  }
  // The former buffer is put back rather than null, because LocateRecord may have set its own
  // before the engine called this hook.
  FFilterBuffer = savedBuffer;
  RestoreState(saved);
  return accept;
}

// ---- Locate, Lookup and FindRecord ---------------------------------------

bool TDVEDataSet::LocateRecord(std::u16string_view keyFields, const Variant& keyValues, TLocateOptions options) {
  TDVECursor& c = CheckedCursor(10271);
  CheckBrowseMode();
  CursorPosChanged();
  const TDataSetState saved = SetTempState(dsFilter);
  uint8_t* savedFilterBuffer = FFilterBuffer;
  // The found record lands in the temporary buffer, where Lookup reads it. The active record's
  // buffer is not written.
  FFilterBuffer = TempBuffer();
  c.CurrentRecordBuffer = TempBuffer();
  // The guard also runs when the cursor's search throws, so the dataset cannot stay in dsFilter.
  platform::TScopeExit back([&d = *this, state = saved, buffer = savedFilterBuffer] {
    d.FFilterBuffer = buffer;
    d.RestoreState(state);
  });
  return c.Locate(std::u16string(keyFields), keyValues, (options & loCaseInsensitive) != 0,
                  (options & loPartialKey) != 0);
}

bool TDVEDataSet::Locate(std::u16string_view keyFields, const Variant& keyValues, TLocateOptions options) {
  DoBeforeScroll();
  // A miss returns before Resync, so the records shown stay as they are and DoAfterScroll does not
  // run.
  if (!LocateRecord(keyFields, keyValues, options)) return false;
  Resync(rmExact | rmCenter);
  DoAfterScroll();
  return true;
}

Variant TDVEDataSet::Lookup(std::u16string_view keyFields, const Variant& keyValues, std::u16string_view resultFields) {
  // Options of 0 mean an exact, case-sensitive match on the whole key.
  if (!LocateRecord(keyFields, keyValues, 0)) return Variant::Null();
  // The found record waits in the temporary buffer: its calculated fields
  // are computed there and the values read from it, the current record
  // stays.
  GetCalcFields(TempBuffer());
  // LocateRecord has already put the former state back, so dsFilter is entered again to read the
  // values from the temporary buffer.
  const TDataSetState saved = SetTempState(dsFilter);
  uint8_t* savedFilterBuffer = FFilterBuffer;
  FFilterBuffer = TempBuffer();
  platform::TScopeExit back([&d = *this, state = saved, buffer = savedFilterBuffer] {
    d.FFilterBuffer = buffer;
    d.RestoreState(state);
  });
  const std::vector<TField*> fields = GetFieldList(resultFields);
  // One result field gives its bare value; any other number gives an array in the order of the
  // field list.
  if (fields.size() == 1) return fields[0]->Value();
  std::vector<Variant> values;
  values.reserve(fields.size());
  for (TField* f : fields) values.push_back(f->Value());
  return Variant::VariantArray(std::move(values));
}

bool TDVEDataSet::FindRecord(bool restart, bool goForward) {
  CheckBrowseMode();
  DoBeforeScroll();
  bool found = false;
  TDVECursor& c = CheckedCursor(10268);
  // The cursor is first brought to the current record, since a search without restart goes on from
  // there.
  UpdateCursorPos();
  CursorPosChanged();
  // On an unfiltered dataset the filter is put on for this search alone and taken off by the guard
  // below.
  const bool filterForSearch = !Filtered();
  if (filterForSearch) ActivateFilters();
  TGetResult result = grError;
  {
    uint8_t* scratch = c.AllocateRecordBuffer();
    uint8_t* const savedBuffer = c.CurrentRecordBuffer;
    platform::TScopeExit back([&] {
      // The fetch made the scratch buffer the cursor's working record.
      c.CurrentRecordBuffer = savedBuffer;
      c.FreeRecordBuffer(scratch);
      if (!filterForSearch) return;
      // Clean-up after the search; a failure here must not hide its result.
      try {
        DeactivateFilters();
      } catch (...) {
        // The search's result stands: the error goes to the handler.
        InternalHandleException();
      }
    });
    if (goForward) {
      if (restart) c.InternalFirst();
      // With doCheck false a failed read comes back as grError and counts as not found, just like
      // the end of the table.
      result = GetRecord(scratch, gmNext, false);
    } else {
      if (restart) c.InternalLast();
      result = GetRecord(scratch, gmPrior, false);
    }
  }
  if (result == grOK) {
    // This stands outside the block above so that the guard has already removed the search filter
    // when the records are fetched again.
    Resync(rmExact | rmCenter);
    found = true;
  }
  if (found) DoAfterScroll();
  return found;
}

}  // namespace dve
