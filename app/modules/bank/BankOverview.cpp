/*
 * Turns balance rows into overview rows with subtotals and grand totals, and prepares the
 * statement whose order the grouping relies on. BuildOverview makes a single pass and starts a
 * group when the description differs from the current one, so rows of one group must be adjacent;
 * OverviewSql adds the matching ORDER BY for layouts 0 and 1. Amounts are converted before they
 * are summed, so the totals add up the figures in the account rows.
 */
#include "app/modules/bank/BankOverview.h"

#include <cmath>

#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"

namespace dovra {

// 1.0000004 scales to 1000000.4 and rounds to 1000000, so it does not convert; 1.000001 does.
bool RateConverts(double rate) {
  return std::round(rate * 1e6) != 1e6;
}

TOverview BuildOverview(int32_t layout, const std::vector<TOverviewBalance>& balances, const TOverviewTexts& texts) {
  TOverview out;
  out.Rows.push_back({.Kind = kOverviewTop});
  const bool grouped = layout == 0 || layout == 1;
  const std::u16string& subtotalText = layout == 0 ? texts.SubtotalInst : texts.SubtotalOther;
  std::u16string group;
  TMoney groupBalance, groupReconciled;
  bool first = true;
  for (const TOverviewBalance& b : balances) {
    if (grouped) {
      const std::u16string& g = layout == 0 ? b.InstDesc : b.TypeDesc;
      if (g != group) {
        // The previous group is closed before its name and sums are overwritten below; ahead of
        // the first account there is none to close.
        if (!first) {
          out.Rows.push_back({.Kind = kOverviewSubtotal,
                              .Desc = subtotalText + u" " + group,
                              .Balance = groupBalance,
                              .Reconciled = groupReconciled});
          out.Rows.push_back({.Kind = kOverviewBlank});
        }
        out.Rows.push_back(
            {.Kind = kOverviewHeader, .Desc = (layout == 0 ? texts.InstCaption : texts.TypeCaption) + u": " + g});
        groupBalance = groupReconciled = TMoney{};
        group = g;
      }
    }
    first = false;
    TOverviewRow row{.Kind = b.AcctId,
                     .Desc = b.AcctDesc,
                     .Balance = b.Balance,
                     .Reconciled = b.Reconciled,
                     .InstId = b.InstId,
                     .TypeId = b.TypeId,
                     .InstDesc = b.InstDesc,
                     .TypeDesc = b.TypeDesc};
    const bool converts = b.Rate && RateConverts(*b.Rate);
    // The rate is given only beside a known currency code, while the conversion below goes by the
    // rate alone.
    if (b.Currency) {
      row.Currency = *b.Currency;
      if (converts) row.Rate = *b.Rate;
    }
    if (converts) {
      row.Balance = b.Balance.Times(*b.Rate);
      row.Reconciled = b.Reconciled.Times(*b.Rate);
    }
    groupBalance += row.Balance;
    groupReconciled += row.Reconciled;
    out.TotalBalance += row.Balance;
    out.TotalReconciled += row.Reconciled;
    ++out.Accounts;
    out.Rows.push_back(std::move(row));
  }
  // The last group's subtotal, also with no account at all.
  out.Rows.push_back({.Kind = kOverviewSubtotal,
                      .Desc = subtotalText + u" " + group,
                      .Balance = groupBalance,
                      .Reconciled = groupReconciled});
  return out;
}

std::u16string OverviewSql(int32_t layout, const std::u16string& layoutSql) {
  // Trailing line breaks are removed so that the ORDER BY follows on the very next line.
  std::u16string sql = layoutSql;
  while (!sql.empty() && (sql.back() == u'\n' || sql.back() == u'\r')) sql.pop_back();
  if (layout == 0) sql += u"\norder by hv_bank_balance_inst_desc, hv_bank_balance_acct_desc";
  if (layout == 1) sql += u"\norder by hv_bank_balance_type_desc, hv_bank_balance_acct_desc";
  // Only the first line is replaced: "select\r\na" keeps its line break and the rest, and "select
  // a" is left alone. A text without a line break counts as one line.
  size_t lineEnd = sql.find_first_of(u"\r\n");
  if (lineEnd == std::u16string::npos) lineEnd = sql.size();
  if (platform::LowerCaseWide(platform::Trim(std::u16string_view(sql).substr(0, lineEnd))) == u"select")
    sql.replace(0, lineEnd, u"SELECT TOP 1000000000");
  return sql;
}

}  // namespace dovra
