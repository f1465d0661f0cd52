// One transaction of a database around a piece of work, for the saves and
// clean-ups that must land whole or not at all.
#pragma once

#include <utility>

#include "engine/components/DVEDatabase.h"
#include "platform/rtl/ScopeGuard.h"

namespace dovra {

// Runs the work in one transaction of db: committed whole, or rolled back
// whole, then afterRollback run (to read again the tables the rollback
// changed under their datasets) and the error passed on. Inside a
// transaction already the work joins it, and the caller's commit or
// rollback decides.
template <class F, class R>
void RunInTransaction(dve::TDVEDatabase& db, F&& work, R&& afterRollback) {
  if (db.InTransaction()) {
    std::forward<F>(work)();
    return;
  }
  db.StartTransaction();
  {
    // A failing rollback is dropped: the journal puts back what it could not.
    platform::TOnFailure rollback([&] {
      db.Rollback();
      afterRollback();
    });
    std::forward<F>(work)();
  }
  db.Commit();
}

template <class F>
void RunInTransaction(dve::TDVEDatabase& db, F&& work) {
  RunInTransaction(db, std::forward<F>(work), [] {});
}

}  // namespace dovra
