/*
 * Builds the two expressions that the table layer uses as foreign-key search conditions, so
 * storage code reaches the SQL layer only through an abstract interface. Each call prepares a new
 * expression for the given session and cursors and hands its ownership to the caller. The
 * implementing class holds no state, so one shared constant instance is enough.
 */
#include "engine/components/DVELocalForeignKeys.h"

#include <memory>

#include "engine/foundation/DVEBaseCursor.h"
#include "engine/sql/DVEExpression.h"

namespace dve {

namespace {

class TLocalForeignKeyConditions final : public TDVEForeignKeyConditions {
 public:
  std::unique_ptr<TDVEBaseExpression> ForeignKeyCheck(TDVEBaseSession* session, TDVECursor& referencedCursor,
                                                      TDVECursor& cursor, const TDVEConstraintDefForeignKeyAction& key,
                                                      const TDVEIndexDef& primaryIndex) const override {
    auto expression = std::make_unique<TDVEExpression>(session, nullptr);
    expression->PrepareForeignKeyCheck(&referencedCursor, &cursor, key, primaryIndex);
    // The check leaves here bound to the referenced cursor; the action filter below is returned
    // without this step.
    expression->AssignCursor(&referencedCursor);
    return expression;
  }
  std::unique_ptr<TDVEBaseExpression> ForeignKeyActionFilter(TDVEBaseSession* session, TDVECursor& referencingCursor,
                                                             TDVECursor& cursor,
                                                             const TDVEConstraintDefForeignKeyAction& action,
                                                             const TDVEIndexDef& primaryIndex) const override {
    auto expression = std::make_unique<TDVEExpression>(session, nullptr);
    expression->PrepareForeignKeyActionFilter(&referencingCursor, &cursor, action, primaryIndex);
    return expression;
  }
};

}  // namespace

const TDVEForeignKeyConditions& DVELocalForeignKeyConditions() {
  // Constructed once on the first call, even with several threads calling.
  static const TLocalForeignKeyConditions conditions;
  return conditions;
}

}  // namespace dve
