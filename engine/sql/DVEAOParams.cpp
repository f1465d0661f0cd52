// Parameters and sub-query links of operators: the walk over the
// expressions of a tree.
#include "engine/sql/DVERelOperators.h"

namespace dve {

// Nothing yet: a tree counts as without parameters.
TDVEExpression* TDVEAO::GetNextExpression(int32_t& /*position*/, bool /*nested*/, TDVEAO*& owner) {
  owner = nullptr;
  return nullptr;
}

}  // namespace dve
