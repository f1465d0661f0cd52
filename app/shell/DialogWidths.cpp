/*
 * Looks up a fixed pixel width by a form's name in a constant table, scanning it from the first
 * row. It keeps no state, so calls may come in any order.
 */
#include "app/shell/DialogWidths.h"

#include <algorithm>
#include <array>
#include <utility>

namespace dovra {
namespace {

// The name is a view of a literal, which lives as long as the program; a row made from a temporary
// string would dangle.
struct WidthRow {
  std::u16string_view name;
  // The table's size is written out as 92, so adding a row means raising it; set too high, the
  // spare rows would have an empty name and width 0.
  int32_t width;
};

// Each name occurs once; the rows are grouped by width.
constexpr std::array<WidthRow, 92> kWidths{{
    {u"fm3999", 326}, {u"fm1093", 352},  {u"fm1116", 425}, {u"fm1681", 425}, {u"fm1825", 445}, {u"fm1281", 450},
    {u"fm1282", 450}, {u"fm1285", 450},  {u"fm1091", 460}, {u"fm1580", 460}, {u"fm1216", 462}, {u"fm1289", 475},
    {u"fm9910", 475}, {u"fm1040", 492},  {u"fm1964", 500}, {u"fm1085", 530}, {u"fm1060", 550}, {u"fm1963", 550},
    {u"fm1092", 560}, {u"fm6000", 560},  {u"fm1895", 570}, {u"fm1966", 570}, {u"fm1695", 585}, {u"fm1080", 592},
    {u"fm0001", 600}, {u"fm1960", 600},  {u"fm9960", 600}, {u"fm2001", 615}, {u"fm1180", 620}, {u"fm1261", 620},
    {u"fm1262", 620}, {u"fm1265", 620},  {u"fm1269", 620}, {u"fm1271", 620}, {u"fm1272", 620}, {u"fm1275", 620},
    {u"fm1279", 620}, {u"fm1410", 620},  {u"fm1420", 620}, {u"fm1450", 620}, {u"fm1490", 620}, {u"fm1561", 620},
    {u"fm1562", 620}, {u"fm1565", 620},  {u"fm1569", 620}, {u"fm1571", 620}, {u"fm1572", 620}, {u"fm1575", 620},
    {u"fm1579", 620}, {u"fm1610", 620},  {u"fm1620", 620}, {u"fm1650", 620}, {u"fm1690", 620}, {u"fm1792", 620},
    {u"fm1795", 620}, {u"fm9945", 620},  {u"fm1005", 625}, {u"fm8100", 625}, {u"fm8200", 625}, {u"fm8400", 625},
    {u"fm8500", 625}, {u"fm8600", 625},  {u"fm8777", 625}, {u"fm8800", 625}, {u"fm8900", 625}, {u"fm9920", 625},
    {u"fm9998", 625}, {u"fm1720", 630},  {u"fm1750", 630}, {u"fm1790", 630}, {u"fm1510", 640}, {u"fm1520", 640},
    {u"fm1550", 640}, {u"fm1590", 640},  {u"fm3001", 640}, {u"fm1083", 680}, {u"fm1090", 680}, {u"fm9900", 680},
    {u"fm1097", 685}, {u"fm1098", 685},  {u"fm1680", 700}, {u"fm1020", 725}, {u"fm9930", 725}, {u"fm9935", 725},
    {u"fm1962", 734}, {u"fm1969", 735},  {u"fm7000", 750}, {u"fm1115", 802}, {u"fm1215", 802}, {u"fm1815", 802},
    {u"fm1710", 865}, {u"fm0901", 1216},
}};

}  // namespace

int32_t SetMetroFormWidth(std::u16string_view vps_formname) {
  // The rows are not sorted by name (fm3999 stands first), so a binary search would miss entries.
  // The whole name must match: fm1115 gives 802, fm111 nothing.
  const auto row =
      std::find_if(kWidths.begin(), kWidths.end(), [&](const WidthRow& r) { return r.name == vps_formname; });
  // The end test must come before row is read. No row holds 0, so 0 can only mean "not found", as
  // for fm0003.
  return row == kWidths.end() ? 0 : row->width;
}

}  // namespace dovra
