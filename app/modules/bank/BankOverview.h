// The accounts overview's rows, made from the balance rows in the layout's
// order: the top row, per group a header, its accounts and a subtotal, a
// blank row between groups (none after the last), and the grand total.
// Without a window, so the panel only writes what this gives.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/modules/bank/BankMoney.h"

namespace dovra {

// The kinds of the overview's rows; an account row has its id (> 0).
inline constexpr int32_t kOverviewTop = -4;
inline constexpr int32_t kOverviewHeader = -2;
inline constexpr int32_t kOverviewSubtotal = -3;
inline constexpr int32_t kOverviewBlank = 0;

// One balance row as the layout's query gives it, with what the account
// row says of its currency: its rate when the account is found, the code
// when its currency row is.
struct TOverviewBalance {
  int32_t AcctId = 0;
  std::u16string AcctDesc{};
  TMoney Balance{}, Reconciled{};
  int32_t InstId = 0;
  std::u16string InstDesc{};
  int32_t TypeId = 0;
  std::u16string TypeDesc{};
  std::optional<double> Rate{};
  std::optional<std::u16string> Currency{};
};

struct TOverviewRow {
  int32_t Kind = kOverviewBlank;
  std::u16string Desc{};
  TMoney Balance{}, Reconciled{};
  std::u16string Currency{};
  std::optional<double> Rate{};  // shown only when it converts
  int32_t InstId = 0, TypeId = 0;
  std::u16string InstDesc{}, TypeDesc{};
};

// The translated texts the rows are made of.
struct TOverviewTexts {
  std::u16string InstCaption{}, TypeCaption{};     // the headers' "Bank", "Type"
  std::u16string SubtotalInst{}, SubtotalOther{};  // the subtotals' texts of layout 0 and the others
};

struct TOverview {
  std::vector<TOverviewRow> Rows{};
  TMoney TotalBalance{}, TotalReconciled{};
  int32_t Accounts = 0;
};

// Whether a rate converts: rounded to six decimals it is not 1.
bool RateConverts(double rate);

// The rows of layout (0 by institution, 1 by type, others ungrouped).
// Raises EIntOverflow when a sum leaves the range.
TOverview BuildOverview(int32_t layout, const std::vector<TOverviewBalance>& balances, const TOverviewTexts& texts);

// The layout's statement: a first line of only "select" becomes
// "SELECT TOP 1000000000", and layouts 0 and 1 get their ORDER BY.
std::u16string OverviewSql(int32_t layout, const std::u16string& layoutSql);

}  // namespace dovra
