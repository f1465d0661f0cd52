// The movements page's rules without a window: which movements the filter
// lists with their running totals, and what the current movement's
// reconcile mark allows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/modules/bank/BankMoney.h"

namespace dovra {

// The filter list's entries: the open movements only, or all of them.
inline constexpr int32_t kFilterOpen = 0;
inline constexpr int32_t kFilterAll = 1;

struct TMovementLine {
  int32_t Id = 0;
  TMoney Debit{}, Credit{};
  std::u16string Reconcile{};  // "R" reconciled, "P", "M", "N" pointed, empty open
};

struct TListedMovement {
  int32_t Id = 0;
  TMoney RunningTotal{};
};

struct TMovementList {
  std::vector<TListedMovement> Rows{};
  TMoney Total{};  // the totals row's running total
};

// The movements the filter lists, in the layout's order, each with the
// running total after it: the open ones from the reconciled balance, or
// all from 0 (so both end on the balance); any other filter lists none and
// ends on the reconciled balance. EIntOverflow beyond the range.
TMovementList ListMovements(int32_t filter, TMoney reconciledBalance, const std::vector<TMovementLine>& lines);

// An item's state: checked and enabled.
struct TItemState {
  bool Checked = false;
  bool Enabled = false;
};

struct TMarkState {
  TItemState Reconciled{}, Open{}, Point{};
  bool MarkTile = false, StopTile = false, PointTile = false;
  bool ModifyAndDelete = false;  // also copy
};

// The commands by the current movement's mark; nothing for a mark the page
// leaves the commands alone on.
std::optional<TMarkState> MarkState(const std::u16string& mark, bool hasRows);

}  // namespace dovra
