// Parameters and sub-query links of operators: the walk over the
// expressions of a tree.
#include "engine/sql/DVERelOperators.h"

namespace dve {

// The positions of an operator: its columns, its filter, a table operator's
// source filter, then the range of each child (the child's columns and
// filters, as the child reckons them).
TDVEExpression* TDVEAO::GetNextExpression(int32_t& position, bool nested, TDVEAO*& owner) {
  owner = nullptr;
  const int32_t count = FieldCount();
  if (!nested) {
    for (; position < count; ++position) {
      const TDVEFieldLink& link = FFieldLinks[static_cast<size_t>(position)];
      if (link.IsExpression && link.Expr != nullptr) {
        ++position;
        owner = this;
        return link.Expr;
      }
    }
  }
  if (position <= count) {
    position = count + 1;
    if (FFilterExpr) {
      owner = this;
      return FFilterExpr.get();
    }
  }
  int32_t start = count + 1;
  if (FIsAOTable) {
    start = count + 2;
    if (position < start) {
      position = start;
      if (TDVEExpression* sourceFilter = SourceSQLFilter()) {
        owner = this;
        return sourceFilter;
      }
    }
  }
  for (TDVEAO* child : {FLeftAO.get(), FRightAO.get()}) {
    if (child == nullptr) continue;
    const int32_t size = child->FieldCount() + (child->FIsAOTable ? 2 : 1);
    if (position >= start && position < start + size) {
      int32_t relative = position - start;
      TDVEAO* childOwner = nullptr;
      if (TDVEExpression* found = child->GetNextExpression(relative, true, childOwner)) {
        position = start + relative;
        owner = childOwner;
        return found;
      }
      position = start + size;
    }
    start += size;
  }
  return nullptr;
}

}  // namespace dve
