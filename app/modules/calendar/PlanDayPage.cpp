/*
 * Rebuilds the day page for one date: the day's entries are read by one query, then written as
 * display texts to the page table and as raw columns to the state's rows, with a count per
 * category. The wording comes from labels of the main window, which TDayTexts reads and partly
 * refills by tag. MakePlanTextCarriers adds the hidden labels that the window lacks, so it belongs
 * before PlanFillDayPage. The returned captions follow the same order as the entries.
 */
#include <cmath>

#include "app/modules/calendar/PlanDates.h"
#include "app/modules/calendar/PlanPeriods.h"
#include "app/system/ComponentOps.h"
#include "app/system/MainWindowServices.h"
#include "platform/rtl/Encoding.h"

namespace dovra {

namespace {

constexpr const char16_t* kCarriers[] = {u"lb_plantextpeop1",   u"lb_plantextpeop2",  u"lb_plantextpeop3",
                                         u"lb_plantextpeop4",   u"lb_plantextpeop5",  u"lb_plantextdocs1",
                                         u"lb_plantextdocs2",   u"lb_plantexttodo1",  u"lb_plantexttodo2",
                                         u"lb_plan_entry_null", u"lb_plan_entry_one", u"lb_plan_entry_more"};

// The day page's texts of one entry.
struct TPageTexts {
  std::u16string text1, text2, text4, text5;
};

// Composes the sentences of one shown day. The labels serve as shared storage: T puts a text into
// a label and Caption reads it back later, so the order of these calls matters. Only today is cut
// to midnight here; the shown day is expected to come that way.
class TDayTexts {
 public:
  TDayTexts(TMainWindowServices& w, platform::TDateTime day, platform::TDateTime today)
      : LWindow(w), FDay(day), FToday(std::floor(today)) {}

  std::u16string Caption(const char16_t* name) { return ops::Caption(LWindow.Named(name)); }
  // The text of the label at the tag, left as its caption.
  std::u16string T(const char16_t* name, int32_t tag) {
    TComponent* label = LWindow.Named(name);
    const std::u16string text = LWindow.proc_search_one_multi_text(name, 1000, tag, &LWindow, label);
    ops::SetCaption(label, text);
    return text;
  }
  std::u16string DayDate(platform::TDateTime v) {
    return LWindow.proc_global_daycaption(v) + u" " + LWindow.proc_global_datecaption(v);
  }
  std::u16string LowerDayDate(platform::TDateTime v) {
    return platform::LowerCaseWide(LWindow.proc_global_daycaption(v)) + u" " + LWindow.proc_global_datecaption(v);
  }

  // A document's or a to-do's texts.
  TPageTexts Dated(const char16_t* module, const char16_t* line1, const char16_t* line2, const std::u16string& desc,
                   platform::TDateTime at) {
    TPageTexts t;
    t.text5 = Caption(module);
    t.text1 = Caption(line1) + u" " + desc;
    t.text2 = Caption(line2) + u" " + LowerDayDate(at) + u".";
    return t;
  }

  // An anniversary's texts; kind is "BIRTHDAY" on the date of origin.
  TPageTexts Anniversary(const std::u16string& name, platform::TDateTime origin, bool owner, bool birthday) {
    TPageTexts t;
    t.text5 = owner ? Caption(u"mm_tool_whoami") : Caption(u"lb_view_peop");
    // Negative means the shown day lies ahead: with today 10 May, the page of 11 May gives -1 and
    // takes tag 11, the page of 9 May gives 1 and takes tag 12.
    const int64_t diff = static_cast<int64_t>(FToday - std::floor(FDay));  // today - shown day
    // Compares month and day without the year, so it also holds for the same date in another year.
    // The difference is then beyond one day, and the last test of either branch replaces the text
    // set for today.
    const bool sameDay = PlanMonthDayText(FToday) == PlanMonthDayText(FDay);
    const std::u16string head = DayDate(FDay) + u", ";
    if (birthday) {
      if (sameDay)
        t.text1 = head + T(u"lb_plantextpeop1", 10) + u", " + T(u"lb_plantextpeop5", 20) + u" " + name + u".";
      if (diff == -1)
        t.text1 = head + T(u"lb_plantextpeop1", 11) + u", " + T(u"lb_plantextpeop5", 21) + u" " + name + u".";
      if (diff == 1)
        t.text1 = head + T(u"lb_plantextpeop1", 12) + u", " + T(u"lb_plantextpeop5", 22) + u" " + name + u".";
      if (diff < -1 || diff > 1) t.text1 = head + T(u"lb_plantextpeop1", 23) + u" " + name + u".";
      return t;
    }
    // The day count is rounded to the nearest year, not cut: ten years can be 3652 days, which is
    // 9.9986 after the division and would otherwise count as 9.
    const int64_t age =
        static_cast<int64_t>(std::nearbyint(static_cast<double>(platform::DaysBetween(FDay, origin)) / 365.25));
    for (int tag : {10, 11, 12}) {
      const bool holds = tag == 10 ? sameDay : tag == 11 ? diff == -1 : diff == 1;
      if (!holds) continue;
      t.text1 = head + T(u"lb_plantextpeop1", tag) + u", " + T(u"lb_plantextpeop5", tag) + u" " + name + u".";
      // The returned text is dropped on purpose: the call is made for the caption it leaves in the
      // label, which the second line picks up below.
      T(u"lb_plantextpeop2", tag);
    }
    if (diff < -1 || diff > 1) {
      t.text1 = head + T(u"lb_plantextpeop1", 13) + u" " + name + u".";
      // Further away than one day, the second line shares its wording with the neighbours: tag 11,
      // as for tomorrow, when the day is still to come, tag 12, as for yesterday, when it has
      // passed.
      T(u"lb_plantextpeop2", diff < -1 ? 11 : 12);
    }
    // One year has a text of its own; zero shares the one for several years.
    T(u"lb_plantextpeop3", age == 1 ? 11 : 10);
    // Reads the labels after the calls above have filled them. The bracket closed at the end is
    // not opened here, so it has to come from one of the captions.
    t.text2 = Caption(u"lb_plantextpeop2") + u" " + platform::Utf8ToUtf16(std::to_string(age)) + u" " +
              Caption(u"lb_plantextpeop3") + u" " + Caption(u"lb_plantextpeop4") + u" " + LowerDayDate(origin) + u").";
    return t;
  }

 private:
  TMainWindowServices& LWindow;
  platform::TDateTime FDay;
  platform::TDateTime FToday;
};

std::u16string Text(dve::TDVEQuery& q, const char16_t* field) {
  return q.FieldByName(field)->AsString();
}
platform::TDateTime When(dve::TDVEQuery& q, const char16_t* field) {
  return q.FieldByName(field)->AsDateTime();
}

// The type's name, empty when the type has no row.
std::u16string TypeName(Tdm9600& dm, dve::TDVEQuery& q) {
  dve::TDVETable& types = *dm.tbhv_plan_type;
  // Opened at first need and left open, so further entries of the day find it ready. Locate moves
  // the table's current record.
  if (!types.Active()) types.Open();
  const platform::TField* id = q.FieldByName(u"hv_plan_hist_type_id");
  if (id->IsNull()) return u"";
  if (!types.Locate(u"hv_plan_type_id", platform::Variant(id->AsInteger()), 0)) return u"";
  return types.FieldByName(u"hv_plan_type_desc")->AsString();
}

}  // namespace

void MakePlanTextCarriers(TMainWindowServices& window) {
  for (const char16_t* name : kCarriers) {
    // A label that exists is kept, so a repeated call adds nothing. New ones are owned by the
    // window, which frees them.
    if (window.FindComponent(name)) continue;
    auto* label = new platform::vcl::TLabel(&window);
    label->SetName(name);
    label->SetVisible(false);
  }
}

std::vector<std::u16string> PlanFillDayPage(Tdm9600& dm, TMainWindowServices& window, platform::TDateTime day,
                                            platform::TDateTime today, TPlanState& state) {
  day = std::floor(day);
  dve::TDVEQuery& q = *dm.quhv_plan_repo_day;
  q.Close();
  // The rows dated on the day (from its first instant to the next day's)
  // and the anniversaries of its month and day, or of 29 February on the
  // 28th of a common year (day 0, never, otherwise): tests on dates and
  // numbers, not on texts made of every row's dates.
  q.SetSQLText(
      u"SELECT TOP 1000000000 *\nfrom hv_plan_hist\n"
      u"where (hv_plan_hist_datetime >= ? and hv_plan_hist_datetime < ? and hv_plan_hist_catg <> 'P')\n"
      u"or (hv_plan_hist_catg = 'P' and month(hv_plan_hist_org_datetime) = ?\n"
      u"and day(hv_plan_hist_org_datetime) in (?, ?))\n"
      u"order by hv_plan_hist_catg, hv_plan_hist_datetime, hv_plan_hist_end_datetime");
  int y, m, d;
  platform::DecodeDate(day, y, m, d);
  // The parameters go by position and must follow the question marks of the text: the day's two
  // bounds, the month, then the two days accepted for anniversaries.
  q.Params()[0]->SetAsDateTime(day);
  q.Params()[1]->SetAsDateTime(day + 1);
  q.Params()[2]->SetAsLargeInt(m);
  q.Params()[3]->SetAsLargeInt(d);
  // On 28 February 2023 the days 28 and 29 are both accepted; on 28 February 2024 the second one
  // is 0, and an origin on the 29th waits for its own day.
  q.Params()[4]->SetAsLargeInt(!platform::IsLeapYear(y) && m == 2 && d == 28 ? 29 : 0);

  // The page table is emptied before the new rows are appended, otherwise the previous day's
  // entries would stay among them.
  dm.quhv_plan_Dpage_delete->Close();
  dm.quhv_plan_Dpage_delete->SetSQLText(u"delete from hv_plan_DPage");
  dm.quhv_plan_Dpage_delete->ExecSQL();
  q.Open();

  dve::TDVETable& page = *dm.tbhv_plan_Dpage;
  if (!page.Active()) page.Open();
  state.vga_plan_day_counts = {};
  // Row 0 holds the column names, so the entry of captions[i] is in row i + 1.
  state.vga_plan_dpage_rows.assign(1, PlanDpageColumnNames());
  std::vector<std::u16string> captions;
  TDayTexts texts(window, day, today);
  // The query sorts the categories by letter, but the page wants P, D, T, A. It is therefore
  // walked once per category, which keeps its time order within each; a row of another category is
  // passed over.
  for (const char16_t* pass : {u"P", u"D", u"T", u"A"}) {
    q.First();
    while (!q.Eof()) {
      const std::u16string catg = Text(q, u"hv_plan_hist_catg");
      if (catg != pass) {
        q.Next();
        continue;
      }
      ++state.vga_plan_day_counts[PlanCategoryIndex(catg)];
      const platform::TDateTime at = When(q, u"hv_plan_hist_datetime");
      const platform::TDateTime end = When(q, u"hv_plan_hist_end_datetime");
      const platform::TDateTime origin = When(q, u"hv_plan_hist_org_datetime");
      captions.push_back(window.proc_global_datecaption(at));
      TPlanDpageRow row;
      row[0] = PlanStampText(at);
      row[1] = PlanStampText(end);
      row[2] = PlanStampText(origin);
      row[3] = PlanStampText(When(q, u"hv_plan_hist_register_datetime"));
      row[4] = catg;
      // A dash fills the columns that a category has no value for; the branches below overwrite
      // those they use.
      row[5] = row[6] = u"-";
      row[7] = Text(q, u"hv_plan_hist_info");
      row[8] = Text(q, u"hv_plan_hist_desc");
      row[9] = Text(q, u"hv_plan_hist_id");
      row[10] = PlanDayText(at);
      row[11] = u"-";
      TPageTexts t;
      if (catg == u"P") {
        row[5] = Text(q, u"hv_plan_hist_link_peop_id");
        row[6] = Text(q, u"hv_plan_hist_link_anni_id");
        // An anniversary is filed under the shown day, because its stored date need not fall on
        // it.
        row[10] = PlanDayText(day);
        // Compares the whole date, year included: an origin of 12 March 1980 is BIRTHDAY only on
        // the page of that very day and ANNIVERSARY on 12 March of other years.
        const bool birthday = PlanDayText(day) == row[2].substr(0, 8);
        row[11] = birthday ? u"BIRTHDAY" : u"ANNIVERSARY";
        // Both links at -99 mark the owner's own row, which gets a different heading.
        t = texts.Anniversary(row[7], std::floor(origin), row[5] == u"-99" && row[6] == u"-99", birthday);
      } else if (catg == u"D") {
        row[5] = Text(q, u"hv_plan_hist_link_docs_id");
        t = texts.Dated(u"lb_view_docs", u"lb_plantextdocs1", u"lb_plantextdocs2", row[8], at);
      } else if (catg == u"T") {
        row[5] = Text(q, u"hv_plan_hist_link_todo_id");
        t = texts.Dated(u"lb_view_todo", u"lb_plantexttodo1", u"lb_plantexttodo2", row[8], at);
      } else {
        const std::u16string type = TypeName(dm, q);
        row[11] = type;
        t.text5 = texts.Caption(u"lb_view_plan");
        // Cuts hours and minutes out of the stamps: "20240510093000" has "09" at position 8 and
        // "30" at position 10, giving 09:30.
        t.text4 = row[0].substr(8, 2) + u":" + row[0].substr(10, 2) + u"  -  " + row[1].substr(8, 2) + u":" +
                  row[1].substr(10, 2);
        t.text1 = type + u" - " + row[8];
        t.text2 = row[7];
      }
      state.vga_plan_dpage_rows.push_back(row);
      page.Append();
      page.FieldByName(u"hv_plan_DPage_hist_id")->SetAsInteger(q.FieldByName(u"hv_plan_hist_id")->AsInteger());
      page.FieldByName(u"hv_plan_DPage_hist_type")->SetAsString(catg);
      page.FieldByName(u"hv_plan_DPage_text1")->SetAsString(t.text1);
      page.FieldByName(u"hv_plan_DPage_text2")->SetAsString(t.text2);
      page.FieldByName(u"hv_plan_DPage_text4")->SetAsString(t.text4);
      page.FieldByName(u"hv_plan_DPage_text5")->SetAsString(t.text5);
      page.Post();
      q.Next();
    }
  }
  q.Close();
  return captions;
}

}  // namespace dovra
