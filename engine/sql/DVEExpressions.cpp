// The owning list of expressions that a stored-function call passes as its
// arguments.
#include "engine/foundation/DVEExcept.h"
#include "engine/sql/DVEExpression.h"

namespace dve {

TDVEExpressions::TDVEExpressions() = default;

TDVEExpressions::~TDVEExpressions() {
  Clear();
}

void TDVEExpressions::Clear() {
  // Destroying an expression frees its tree, which does not raise; each is
  // freed in turn.
  FExprList.clear();
}

TDVEExpression* TDVEExpressions::AddCreated(TDVEBaseSession* session, TDVESQLParams* params) {
  FExprList.push_back(std::make_unique<TDVEExpression>(session, params));
  return FExprList.back().get();
}

void TDVEExpressions::Assign(const TDVEExpressions* source) {
  if (!source) throw EDVEException(12094, u"Nil pointer occured");
  if (source == this) return;
  Clear();
  for (const auto& e : source->FExprList) {
    TDVEExpression* copy = AddCreated(e->Session(), e->LocalParams());
    copy->Assign(*e, true);
  }
}

TDVEExpression* TDVEExpressions::Items(int32_t index) const {
  return FExprList.at(static_cast<size_t>(index)).get();
}

void TDVEExpressions::SetItems(int32_t index, std::unique_ptr<TDVEExpression> expression) {
  FExprList.at(static_cast<size_t>(index)) = std::move(expression);
}

}  // namespace dve
