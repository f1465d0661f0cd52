// Comparison of typed values (NULL answers, common-type promotion, locale
// collation of texts) and the rule that folds the NULL answers into an
// order in which NULL comes before every value. The comparison and the
// arithmetic and bit operators themselves are operations of TDVEVariant.
#pragma once

#include "engine/foundation/DVETypesEnums.h"
#include "engine/foundation/DVEVariantCore.h"

namespace dve {

// Left NULL is lower, right NULL greater, both NULL equal.
constexpr TDVECompareResult DVEFoldNullCompareResult(TDVECompareResult r) {
  switch (r) {
    case cmprLeftNull:
      return cmprLower;
    case cmprRightNull:
      return cmprGreater;
    case cmprBothNull:
      return cmprEqual;
    default:
      return r;
  }
}

}  // namespace dve
