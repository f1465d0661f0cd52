// The default value of a new record's list: the entry the user has chosen
// most often in the module's stored records (of the current mode where the
// module has modes), once the module holds more than ten of them. The
// mode goes to the statements as a parameter.
#include <optional>
#include <string>
#include <string_view>

#include "app/shell/hv5000.h"
#include "app/system/MainWindowServices.h"
#include "engine/components/DVEQuery.h"
#include "engine/foundation/DVEWideStringList.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra {

namespace vcl = platform::vcl;

namespace {

// A module's record table, the column its count counts and the column and
// copy of its mode (none for modules without modes).
struct TModule {
  std::u16string_view table;
  std::u16string_view alias;
  std::u16string_view counted;
  std::u16string_view modeColumn;
  std::u16string TMainWindowServices::*mode;
};
constexpr std::u16string_view kNoMode;

const TModule kBooks{u"hv_book_hist", u"rhi", u"hv_book_hist_id", u"hv_book_hist_disc",
                     &TMainWindowServices::vgs_bookmode};
const TModule kPeople{u"hv_peop_hist", u"rhi", u"hv_peop_hist_id", kNoMode, nullptr};
const TModule kDocs{u"hv_docs_hist", u"rhi", u"hv_docs_hist_id", u"hv_docs_hist_docspass_info",
                    &TMainWindowServices::vgs_docsmode};
const TModule kTodo{u"hv_todo_hist", u"rhi", u"hv_todo_hist_id", kNoMode, nullptr};
const TModule kBank{u"hv_bank_acct", u"rba", u"hv_bank_acct_owner_id", kNoMode, nullptr};
const TModule kPlan{u"hv_plan_hist", u"rhi", u"hv_plan_hist_id", kNoMode, nullptr};
const TModule kMedc{u"hv_medc_recept", u"rhi", u"hv_medc_recept_id", kNoMode, nullptr};
const TModule kComp{u"hv_comp_hist", u"rhi", u"hv_comp_hist_id", u"hv_comp_hist_compwinepost",
                    &TMainWindowServices::vgs_compmode};

// What the most used value is looked up in: the owners, a category or
// type table (with its own mode column where it has one), or the record's
// own column (the doctor).
enum class TLookup { Owner, Category, Type, Own };

struct TCase {
  int32_t form;
  int32_t follow;
  const char16_t* listForm;
  const char16_t* list;
  const TModule* module;
  TLookup lookup;
  std::u16string_view prefix;  // of the category or type table ("hv_peop")
  bool lookupHasMode = false;
};

const TCase kCases[] = {
    {1110, 1, u"fm1110", u"cx_owner", &kBooks, TLookup::Owner, {}},
    {1116, 1, u"fm1116", u"cbx_owner", &kBooks, TLookup::Owner, {}},
    {2001, 1, u"fm2001", u"cbx_owner", &kBooks, TLookup::Owner, {}},
    {1210, 1, u"fm1210", u"cx_owner", &kPeople, TLookup::Owner, {}},
    {1210, 2, u"fm1210", u"cx_catg", &kPeople, TLookup::Category, u"hv_peop"},
    {1216, 1, u"fm1216", u"cbx_owner", &kPeople, TLookup::Owner, {}},
    {1310, 1, u"fm1310", u"cx_owner", &kDocs, TLookup::Owner, {}},
    {1310, 2, u"fm1310", u"cx_catg", &kDocs, TLookup::Category, u"hv_docs", true},
    {1310, 3, u"fm1310", u"cx_type", &kDocs, TLookup::Type, u"hv_docs", true},
    {1410, 1, u"fm1410", u"cx_owner", &kTodo, TLookup::Owner, {}},
    {1410, 2, u"fm1410", u"cx_type", &kTodo, TLookup::Type, u"hv_todo"},
    {1561, 1, u"fm1561", u"cx_owner", &kBank, TLookup::Owner, {}},
    {1610, 1, u"fm1610", u"cx_owner", &kPlan, TLookup::Owner, {}},
    {1610, 2, u"fm1610", u"cx_type", &kPlan, TLookup::Type, u"hv_plan"},
    {1710, 1, u"fm1710", u"cx_owner", &kMedc, TLookup::Owner, {}},
    {1710, 2, u"fm1710", u"cx_doctor", &kMedc, TLookup::Own, {}},
    {1810, 1, u"fm1810", u"cx_owner", &kComp, TLookup::Owner, {}},
    {1810, 2, u"fm1810", u"cx_catg", &kComp, TLookup::Category, u"hv_comp", true},
    {1810, 3, u"fm1810", u"cx_type", &kComp, TLookup::Type, u"hv_comp", true},
};

const TCase* FindCase(int32_t form, int32_t follow) {
  for (const TCase& c : kCases)
    if (c.form == form && c.follow == follow) return &c;
  return nullptr;
}

std::u16string S(std::u16string_view v) {
  return std::u16string(v);
}

// The most used statement's lines.
std::vector<std::u16string> MostUsedLines(const TCase& c) {
  const TModule& m = *c.module;
  const std::u16string rec = S(m.alias) + u".";
  const std::u16string table = S(m.table);
  std::u16string value, counted, from, join;
  switch (c.lookup) {
    case TLookup::Owner:
      value = u"ron.hv_syst_owner_desc";
      counted = rec + table + u"_owner_id";
      from = table + u" " + S(m.alias) + u", hv_syst_owner ron";
      join = u"(" + counted + u" = ron.hv_syst_owner_id)";
      break;
    case TLookup::Category:
    case TLookup::Type: {
      const std::u16string kind = c.lookup == TLookup::Category ? u"catg" : u"type";
      const std::u16string alias = c.lookup == TLookup::Category ? u"rca" : u"rty";
      const std::u16string looked = S(c.prefix) + u"_" + kind;
      value = alias + u"." + looked + u"_desc";
      counted = rec + table + u"_" + kind + u"_id";
      from = table + u" " + S(m.alias) + u", " + looked + u" " + alias;
      join = u"(" + counted + u" = " + alias + u"." + looked + u"_id)";
      if (c.lookupHasMode) {
        // The looked-up table's mode column is named as the record's.
        const std::u16string_view suffix = m.modeColumn.substr(m.table.size());
        join += u" and (" + alias + u"." + looked + S(suffix) + u" = :mode)";
      }
      break;
    }
    case TLookup::Own:
      value = rec + u"hv_medc_recept_doctor_desc";
      counted = value;
      from = table + u" " + S(m.alias);
      break;
  }
  if (!m.modeColumn.empty()) {
    const std::u16string mode = u"(" + rec + S(m.modeColumn) + u" = :mode)";
    join = join.empty() ? mode : mode + u" and " + join;
  }
  std::vector<std::u16string> lines = {u"select top 1 " + value + u" as mytext, count(" + counted + u") as mycount",
                                       u"from " + from};
  if (!join.empty()) lines.push_back(u"where " + join);
  lines.push_back(u"group by " + value);
  lines.push_back(u"order by mycount desc");
  return lines;
}

}  // namespace

int32_t Tfm5000::autofill(int32_t vpi_form, int32_t vpi_follow) {
  const TCase* c = FindCase(vpi_form, vpi_follow);
  if (!c) return -1;
  // 1. The case's default.
  const int32_t fallback = vpi_form == 1116 || vpi_form == 1216 ? 0 : -1;
  TMainWindowServices* w = MainWindowServices();
  const TModule& m = *c->module;
  const std::optional<std::u16string> mode = m.mode && w ? std::optional<std::u16string>(w->*m.mode) : std::nullopt;
  if (!DVEQuery1) {
    DVEQuery1 = new dve::TDVEQuery(this);
    DVEQuery1->SetDatabaseName("DBBrevane");
  }
  dve::TDVEQuery& q = *DVEQuery1;
  const auto run = [&](const std::vector<std::u16string>& lines) {
    q.Close();
    q.SQL().Clear();
    for (const std::u16string& line : lines) q.SQL().Add(line);
    if (!m.modeColumn.empty()) {
      platform::TParams& params = q.Params();
      for (int32_t i = 0; i < params.Count(); ++i) params[i]->SetAsWideString(mode.value_or(u""));
    }
    q.Open();
    q.First();
  };
  // 2.-3. More than ten records of the module.
  std::u16string count = u"select count(" + S(m.counted) + u") as mycount from " + S(m.table);
  if (!m.modeColumn.empty()) count += u" where " + S(m.modeColumn) + u" = :mode";
  run({count});
  const int32_t records = q.Eof() ? 0 : q.FieldByName(u"mycount")->AsInteger();
  q.Close();
  if (records <= 10) return fallback;
  // 4. The most used value.
  run(MostUsedLines(*c));
  const std::u16string text = q.Eof() ? std::u16string() : q.FieldByName(u"mytext")->AsWideString();
  q.Close();
  // 5.-6. Its entry in the list, compared exactly.
  vcl::TForm* owner = w ? w->FindForm(c->listForm) : nullptr;
  auto* list = owner ? dynamic_cast<vcl::TComboBox*>(owner->FindComponent(c->list)) : nullptr;
  if (!list) return fallback;
  for (int32_t i = 0; i < list->Items().Count(); ++i) {
    list->SetItemIndex(i);
    if (list->Items().Strings(i) != text) continue;
    if (c->lookup == TLookup::Own && list->OnExit) list->OnExit(list);
    return i;
  }
  return fallback;
}

}  // namespace dovra
