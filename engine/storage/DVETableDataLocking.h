// Small helpers shared by the sources of the transactional table data: the
// texts of its messages and running work between LockTable and UnlockTable.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "engine/foundation/DVEBaseSession.h"
#include "engine/foundation/DVEBestEffort.h"
#include "engine/storage/DVETableData.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve::tablelocking {

inline std::u16string BoolText(bool value) {
  return value ? u"True" : u"False";
}

inline int32_t SessionIDOfSession(const TDVEBaseSession* session) {
  return session ? session->SessionID : -1;
}

inline bool InTransaction(TDVEBaseSession* session) {
  return session && session->GetInTransaction();
}

// Runs work between LockTable and UnlockTable in the given mode; the lock is
// given back on error paths too.
template <class F>
decltype(auto) TableLocked(TDVETableData& table, bool write, TDVEBaseSession* session, int32_t errorCode, F&& work) {
  table.LockTable(write, session, errorCode, false);
  platform::TOnFailure onFailure([&] { table.UnlockTable(write, session, false); });
  if constexpr (std::is_void_v<decltype(work())>) {
    work();
    table.UnlockTable(write, session, false);
  } else {
    auto result = work();
    table.UnlockTable(write, session, false);
    return result;
  }
}

template <class F>
decltype(auto) ReadLocked(TDVETableData& table, TDVEBaseSession* session, int32_t errorCode, F&& read) {
  return TableLocked(table, false, session, errorCode, std::forward<F>(read));
}

template <class F>
decltype(auto) WriteLocked(TDVETableData& table, TDVEBaseSession* session, int32_t errorCode, F&& change) {
  return TableLocked(table, true, session, errorCode, std::forward<F>(change));
}

}  // namespace dve::tablelocking
