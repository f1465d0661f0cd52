// The two search conditions of foreign keys, which the table layer needs and
// the SQL layer's expressions build: the look-up of a referenced record and
// the selection of the records that reference a changed one. The component
// layer installs them when the engine starts, as it installs the factory of
// the auxiliary cursors.
#pragma once

#include <memory>

#include "engine/foundation/DVEBaseLinks.h"

namespace dve {

class TDVEBaseSession;
class TDVEConstraintDefForeignKeyAction;
class TDVEIndexDef;

class TDVEForeignKeyConditions {
 public:
  virtual ~TDVEForeignKeyConditions() = default;
  // A condition on referencedCursor's table: its primary-key columns equal
  // the key's columns in cursor's current record; a NULL column adds no
  // comparison. Bound to referencedCursor (not owned).
  virtual std::unique_ptr<TDVEBaseExpression> ForeignKeyCheck(TDVEBaseSession* session, TDVECursor& referencedCursor,
                                                              TDVECursor& cursor,
                                                              const TDVEConstraintDefForeignKeyAction& key,
                                                              const TDVEIndexDef& primaryIndex) const = 0;
  // A condition on referencingCursor's table: the action's columns equal the
  // primary-key values of cursor's current record.
  virtual std::unique_ptr<TDVEBaseExpression> ForeignKeyActionFilter(TDVEBaseSession* session,
                                                                     TDVECursor& referencingCursor, TDVECursor& cursor,
                                                                     const TDVEConstraintDefForeignKeyAction& action,
                                                                     const TDVEIndexDef& primaryIndex) const = 0;
};

// Installs the conditions (nil removes them); the object must outlive its
// installation.
void DVESetForeignKeyConditions(const TDVEForeignKeyConditions* conditions);
// The installed conditions; the "not available yet" error without them.
const TDVEForeignKeyConditions& DVEForeignKeyConditions();

}  // namespace dve
