/*
 * Builds the listed movements with their running totals and maps the current movement's reconcile
 * mark to command states, both from the values passed in alone.
 */
#include "app/modules/bank/BankMovements.h"

namespace dovra {

TMovementList ListMovements(int32_t filter, TMoney reconciledBalance, const std::vector<TMovementLine>& lines) {
  TMovementList out;
  TMoney total = filter == kFilterAll ? TMoney{} : reconciledBalance;
  for (const TMovementLine& line : lines) {
    // Pointed movements ("P", "M", "N") are listed with the open ones, since "R" alone is left
    // out. A filter that is neither entry takes no line, so total keeps its starting value.
    const bool taken = filter == kFilterAll || (filter == kFilterOpen && line.Reconcile != u"R");
    if (!taken) continue;
    // The total moves before the row is added: from 100.00, a debit of 30.00 lists 70.00 and a
    // following credit of 5.00 lists 75.00.
    total = total - line.Debit + line.Credit;
    out.Rows.push_back({.Id = line.Id, .RunningTotal = total});
  }
  out.Total = total;
  return out;
}

std::optional<TMarkState> MarkState(const std::u16string& mark, bool hasRows) {
  // hasRows plays no part for a reconciled movement: modifying and deleting are off in either
  // case.
  if (mark == u"R")
    return TMarkState{.Reconciled = {.Checked = true, .Enabled = false},
                      .Open = {.Checked = false, .Enabled = true},
                      .Point = {.Checked = false, .Enabled = false},
                      .MarkTile = false,
                      .StopTile = true,
                      .PointTile = false,
                      .ModifyAndDelete = false};
  if (mark.empty())
    return TMarkState{.Reconciled = {.Checked = false, .Enabled = true},
                      .Open = {.Checked = true, .Enabled = false},
                      .Point = {.Checked = false, .Enabled = true},
                      .MarkTile = hasRows,
                      .StopTile = false,
                      .PointTile = hasRows,
                      .ModifyAndDelete = hasRows};
  if (mark == u"P" || mark == u"M" || mark == u"N")
    return TMarkState{.Reconciled = {.Checked = false, .Enabled = true},
                      .Open = {.Checked = false, .Enabled = true},
                      .Point = {.Checked = true, .Enabled = false},
                      .MarkTile = hasRows,
                      .StopTile = hasRows,
                      .PointTile = false,
                      .ModifyAndDelete = hasRows};
  return std::nullopt;
}

}  // namespace dovra
