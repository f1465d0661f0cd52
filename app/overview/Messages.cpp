/*
 * Turns the overview's counters into rows of the message table. Find_Over_Data_Grid_Mess rebuilds
 * the rows inside a transaction: it deletes the old ones, then reads each counter's label caption
 * and, where the number is above zero, inserts messages through InsertMessage. The labels are thus
 * the shared state, and they must be up to date before a rebuild. The marketing timer sets some of
 * those labels from flags in the master record and adds the product messages, while the meteo
 * timer repeats the last weather request. Tables are reached through Opened, so each use starts
 * from refreshed data.
 */
#include "app/overview/Messages.h"

#include <cmath>

#include "app/overview/Overview.h"
#include "app/overview/OverviewTexts.h"
#include "app/system/ComponentOps.h"
#include "app/system/hv9000.h"
#include "platform/os/Clock.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra::overview {

namespace vcl = platform::vcl;
using platform::TDateTime;

namespace {

// One row of the message table before it is written. Status holds the kind: "1" to "5" for the
// counters, "N", "H" and "S" for the product messages, or the category letter of a today item.
// Source and SourceId say which view and record the message belongs to.
struct TMessage {
  std::u16string Status = {}, Type = {};
  TDateTime At = 0;
  std::u16string Source = {};
  int32_t SourceId = 0;
  std::u16string SourceText = {}, Text = {};
};

// Needs the table open. The caller passes now, so rows of one run carry the same last-seen time,
// while m.At is the message's own date and is also stored as a caption.
void InsertMessage(TMainWindowServices& w, dve::TDVETable& t, const TMessage& m, TDateTime now) {
  t.Append();
  t.FieldByName(u"hv_syst_mess_status")->SetAsString(m.Status);
  t.FieldByName(u"hv_syst_mess_type")->SetAsString(m.Type);
  t.FieldByName(u"hv_syst_mess_lastseen")->SetAsDateTime(now);
  t.FieldByName(u"hv_syst_mess_datetime")->SetAsDateTime(m.At);
  t.FieldByName(u"hv_syst_mess_datetime_lang")->SetAsString(w.proc_global_datecaption(m.At));
  t.FieldByName(u"hv_syst_mess_view_org")->SetAsString(m.Source);
  t.FieldByName(u"hv_syst_mess_view_org_id")->SetAsInteger(m.SourceId);
  t.FieldByName(u"hv_syst_mess_view_text")->SetAsString(m.SourceText);
  t.FieldByName(u"hv_syst_mess_showinfo")->SetAsString(WithFullStop(m.Text));
  t.Post();
}

// An open table is refreshed because the delete statements change its rows without going through
// it.
dve::TDVETable& Opened(dve::TDVETable& t) {
  if (t.Active())
    t.Refresh();
  else
    t.Open();
  return t;
}

// Each call refreshes the table and returns to the first record, so a flag posted a moment ago is
// read back by the next call.
dve::TDVETable& Master() {
  dve::TDVETable& m = Opened(*dm9000->tbhv_syst_master);
  m.First();
  return m;
}

std::u16string Caption(TMainWindowServices& w, std::u16string_view name) {
  return ops::Caption(w.Named(name));
}
int32_t Counter(TMainWindowServices& w, std::u16string_view name) {
  return CounterValue(Caption(w, name));
}

// The tile update comes last, after the caption and the button have changed.
void ShowCount(TMainWindowServices& w, const char16_t* label, const char16_t* button) {
  platform::TComponent* count = w.Named(label);
  ops::SetCaption(count, u"1");
  if (auto* control = ops::Control(count)) control->Font().SetStyle(vcl::fsBold);
  ops::SetVisible(w.Named(button), true);
  w.Update_Tile_Mess(&w);
}

// Runs one of dm9000's statements; the number of product messages left
// goes to lb_total_dovrafirst.
void DeleteMessages(TMainWindowServices& w, dve::TDVEQuery& del) {
  // Closed first, as the same query object may still be open from an earlier use.
  del.Close();
  del.ExecSQL();
  dve::TDVETable& t = Opened(*dm9000->tbhv_syst_mess);
  if (!t.IsEmpty()) ops::SetCaption(w.Named(u"lb_total_dovrafirst"), platform::IntToStr(t.RecordCount()));
}

// Today's items: the today list's grid rows 1 .. n-1 with the query's
// records 1 .. n-1 in order.
void TodayItems(TMainWindowServices& w, dve::TDVETable& mess, TDateTime today, TDateTime now) {
  auto* grid = dynamic_cast<vcl::TStringGrid*>(w.Named(u"sg_over_total"));
  dve::TDVEQuery* query = dm9000->quhv_over_total;
  if (!grid || !query || !query->Active()) return;
  const std::u16string type = Caption(w, u"lb_plan_today");
  query->First();
  // Row 0 is skipped, and row 1 goes with the first record. The pairing is by position alone, so
  // the grid must still be in the query's order; the loop ends with the shorter of the two.
  for (int32_t r = 1; r < grid->RowCount() && !query->Eof(); ++r, query->Next()) {
    const std::u16string catg = query->FieldByName(u"mycatg")->AsString();
    TMessage m{.Status = catg, .Type = type, .At = today, .SourceId = query->FieldByName(u"myid")->AsInteger()};
    if (catg == u"Z") {
      m.Source = u"wami";
      m.SourceText = grid->Cells(1, r);
      m.Text = grid->Cells(5, r);
    } else {
      // Only category B takes its view from the record itself, in myinfo; a letter not listed here
      // falls to "plan".
      m.Source = catg == u"B"   ? query->FieldByName(u"myinfo")->AsString()
                 : catg == u"P" ? u"peop"
                 : catg == u"D" ? u"docs"
                 : catg == u"T" ? u"todo"
                                : u"plan";
      m.SourceText = grid->Cells(2, r);
      m.Text = grid->Cells(1, r) + u" " + grid->Cells(5, r);
    }
    InsertMessage(w, mess, m, now);
  }
  query->First();
}

// The messages of the counters that show one, after the deletion of the
// ones they made before.
void FillMessages(TMainWindowServices& w);

}  // namespace

// Trims first, so "Done. " stays "Done." and gets no second stop. Empty text becomes a single ".".
std::u16string WithFullStop(std::u16string_view text) {
  std::u16string out = platform::Trim(text);
  if (out.empty() || out.back() != u'.') out += u'.';
  return out;
}

// Drops both grouping signs, whichever the language uses: "1,234" and "1.234" both give 1234. A
// caption that is empty or not a number counts as 0, which means no message.
int32_t CounterValue(std::u16string_view caption) {
  std::u16string digits;
  for (char16_t c : caption)
    if (c != u',' && c != u'.') digits += c;
  int32_t n = 0;
  return platform::TryStrToInt(platform::Trim(digits), n) ? n : 0;
}

std::u16string ContactNotice(TMainWindowServices& w) {
  std::u16string contact = TextByKey(w, u"lb_contact1", 1060, 0);
  // The label on the form, when there is one, takes precedence over the stored text.
  if (platform::TComponent* label = w.NamedOn(u"fm1060", u"lb_contact1")) contact = ops::Caption(label);
  std::u16string plain;
  for (char16_t c : contact)
    if (c != u':') plain += c;
  std::u16string site = platform::Trim(Master().FieldByName(u"hv_syst_master_website")->AsString());
  // The match is at the start of the text and case-sensitive. The site is shown without its scheme
  // and without one closing slash.
  for (std::u16string_view scheme : {u"https://", u"http://"})
    if (site.compare(0, scheme.size(), scheme) == 0) site = site.substr(scheme.size());
  site = platform::Trim(site);
  if (!site.empty() && site.back() == u'/') site.pop_back();
  return platform::Trim(plain) + u" " + site;
}

void Find_Over_Data_Grid_Mess(TMainWindowServices& w) {
  if (!dm9000) return;
  // The list is rebuilt with one commit, not one a row; a failure leaves
  // the list it had. A caller's transaction stays the caller's.
  dve::TDVEDatabase& db = *dm9000->DovraDataBase;
  // Only a transaction started here is committed or rolled back here.
  const bool own = !db.InTransaction();
  if (own) db.StartTransaction();
  // Set up after the start and before the first deletion, so a failure at any step, the commit
  // included, is covered. The second test skips the rollback when the transaction has already
  // ended.
  platform::TOnFailure rollback([&] {
    if (own && db.InTransaction()) db.Rollback();
  });
  FillMessages(w);
  if (own) db.Commit();
}

namespace {

void FillMessages(TMainWindowServices& w) {
  const TDateTime now = platform::Now();
  // A date-time counts days, with the time as the fraction, so 45000.75 becomes 45000, midnight of
  // the same day.
  const TDateTime today = std::floor(now);
  DeleteMessages(w, *dm9000->quhv_delete_from_mess);
  dve::TDVETable& mess = Opened(*dm9000->tbhv_syst_mess);

  dve::TDVETable& alerts = Opened(*dm9000->tbhv_syst_alert);
  // The counter and the table must both have something; a zero counter keeps existing alerts out
  // of the list.
  if (Counter(w, u"lb_stat_total_alert") > 0 && !alerts.IsEmpty()) {
    const std::u16string type = Caption(w, u"lb_over_stat_alert");
    for (alerts.First(); !alerts.Eof(); alerts.Next())
      InsertMessage(w, mess,
                    {.Status = u"1",
                     .Type = type,
                     .At = alerts.FieldByName(u"hv_syst_alert_datetime")->AsDateTime(),
                     .Source = alerts.FieldByName(u"hv_syst_alert_view")->AsString(),
                     .SourceId = alerts.FieldByName(u"hv_syst_alert_view_id")->AsInteger(),
                     .SourceText = alerts.FieldByName(u"hv_syst_alert_view_text")->AsString(),
                     .Text = alerts.FieldByName(u"hv_syst_alert_message")->AsString()},
                    now);
    alerts.First();
  }
  // The template for messages that belong to the overview itself; each block copies it and fills
  // in the rest.
  const TMessage own{.At = today, .Source = u"over", .SourceId = 0, .SourceText = u"Dovra"};
  if (Counter(w, u"lb_stat_total_marketing") > 0) {
    TMessage m = own;
    m.Status = u"2";
    m.Type = Caption(w, u"lb_over_stat_marketing");
    m.Text = ContactNotice(w);
    InsertMessage(w, mess, m, now);
  }
  dve::TDVETable& webinfo = Opened(*dm9000->tbhv_syst_webinfo);
  if (Counter(w, u"lb_stat_total_internet") > 0 && !webinfo.IsEmpty()) {
    const std::u16string lang = w.CurrentLanguage();
    const std::u16string type = Caption(w, u"mm_inet");
    for (webinfo.First(); !webinfo.Eof(); webinfo.Next()) {
      // Only messages in the current language that are not yet marked as shown are listed.
      if (webinfo.FieldByName(u"hv_syst_webinfo_langcode")->AsString() != lang ||
          webinfo.FieldByName(u"hv_syst_webinfo_shown")->AsBoolean())
        continue;
      TMessage m = own;
      m.Status = u"3";
      m.Type = type;
      m.At = webinfo.FieldByName(u"hv_syst_webinfo_datetime")->AsDateTime();
      m.Text = webinfo.FieldByName(u"hv_syst_webinfo_message")->AsString();
      InsertMessage(w, mess, m, now);
    }
    webinfo.First();
  }
  if (Counter(w, u"lb_stat_total_history") > 0) {
    TMessage m = own;
    m.Status = u"4";
    m.Type = Caption(w, u"lb_over_stat_history");
    m.Text = Caption(w, u"lb_over_historytext");
    InsertMessage(w, mess, m, now);
  }
  // The number picks the singular or plural text, but the message uses the caption as displayed:
  // "1,204" counts as 1204 and is still written "1,204".
  if (const int32_t pictures = Counter(w, u"lb_stat_total_imag"); pictures > 0) {
    TMessage m = own;
    m.Status = u"5";
    m.Type = Caption(w, u"lb_over_stat_imag");
    m.Text = Caption(w, u"lb_stat_total_imag") + u" " +
             Caption(w, pictures == 1 ? u"lb_over_mess_photo1" : u"lb_over_mess_photo9");
    InsertMessage(w, mess, m, now);
  }
  if (Counter(w, u"lb_stat_total_today") > 0) TodayItems(w, mess, today, now);
}

}  // namespace

// Adds three rows and deletes none, so a second call would double them unless the caller removes
// the earlier set first.
void InsertProductMessages(TMainWindowServices& w) {
  if (!dm9000) return;
  const TDateTime now = platform::Now();
  const TMessage own{.At = std::floor(now), .Source = u"over", .SourceId = 0, .SourceText = u"Dovra"};
  dve::TDVETable& mess = Opened(*dm9000->tbhv_syst_mess);
  const std::u16string whatsNew = Caption(w, u"mm_book_deta_new");
  TMessage n = own;
  n.Status = u"N";
  n.Type = whatsNew;
  n.Text = platform::Trim(whatsNew) + u": " + w.vgs_progtitle;
  InsertMessage(w, mess, n, now);
  TMessage h = own;
  h.Status = u"H";
  h.Type = Caption(w, u"mm_help");
  h.Text = Caption(w, u"lb_mess_new_help");
  InsertMessage(w, mess, h, now);
  TMessage s = own;
  s.Status = u"S";
  s.Type = TextByKey(w, u"pn_sett_head", 1090, 0);
  if (platform::TComponent* head = w.NamedOn(u"fm1090", u"pn_sett_head")) {
    w.proc_search_all_multi_text(1090, 0, dynamic_cast<vcl::TForm*>(head->Owner()));
    s.Type = ops::Caption(head);
  }
  s.Text = Caption(w, u"lb_mess_new_syst");
  InsertMessage(w, mess, s, now);
  // Matches the three rows inserted above.
  ops::SetCaption(w.Named(u"lb_total_dovrafirst"), u"3");
}

// Until the program has started and the data module exists, it returns with the timer still
// enabled and so tries again at the next tick. After that it switches the timer off and runs once.
void tm_marketingTimer(TMainWindowServices& w) {
  if (!w.vgb_started || !dm9000) return;
  if (auto* timer = dynamic_cast<vcl::TTimer*>(w.Named(u"tm_marketing"))) timer->SetEnabled(false);
  TOverviewState& state = State(w);
  const TDateTime now = platform::Now();
  w.vgi_newversion_state = 0;
  dve::TDVETable& master = Master();
  const platform::TField* stamped = master.FieldByName(u"hv_syst_master_marketing");
  // The difference is in days: exactly 30 is not yet due, anything above is. The null test comes
  // first, so an unset date counts as due.
  if (stamped->IsNull() || now - stamped->AsDateTime() > 30) {
    if (w.proc_new_version_check) w.vgi_newversion_state = w.proc_new_version_check(&w);
    // Fetched again after the version check, so the edit works on a refreshed first record.
    dve::TDVETable& m = Master();
    m.Edit();
    m.FieldByName(u"hv_syst_master_marketing")->SetAsDateTime(now);
    // Read back further down, so the notice appears in this same run.
    m.FieldByName(u"hv_syst_master_marketing_message")->SetAsBoolean(true);
    m.Post();
    if (state.vgb_product_messages_due) {
      state.vgb_product_messages_due = false;
      // Cleared so that the upgrade branch below does not insert the same three messages again.
      w.vgb_upgraded = false;
      InsertProductMessages(w);
    }
  }
  w.Update_Tile_Mess(&w);
  // The earlier product messages are deleted before the new set goes in. After an upgrade the
  // history notice is not raised in this run.
  if (w.vgb_upgraded) {
    if (w.mm_help_hvcoShow) w.mm_help_hvcoShow(&w);
    DeleteMessages(w, *dm9000->quhv_delete_from_mess_the4);
    InsertProductMessages(w);
  } else if (Master().FieldByName(u"hv_syst_master_history_message")->AsBoolean()) {
    ShowCount(w, u"lb_stat_total_history", u"bt_over_stat_history");
  }
  if (Master().FieldByName(u"hv_syst_master_marketing_message")->AsBoolean()) {
    const std::u16string text =
        TextByKey(w, u"lb_newok", 1060, 10) + u" " + w.vgs_newversion + u" " + TextByKey(w, u"lb_newok", 1060, 20);
    // The caption is set only if the form exists; the counter is raised either way.
    if (platform::TComponent* label = w.NamedOn(u"fm1060", u"lb_newok")) ops::SetCaption(label, text);
    ShowCount(w, u"lb_stat_total_marketing", u"bt_over_stat_marketing");
  }
  if (!w.vgb_busy) w.proc_status(0, u"G");
}

// Returns a reference into the overview's state, so a handler can be assigned through it; while it
// is empty the meteo timer does nothing.
TMeteoMain& Meteo_Main(TMainWindowServices& w) {
  return State(w).MeteoMain;
}
TMeteoRequest& LastMeteoRequest(TMainWindowServices& w) {
  return State(w).LastMeteo;
}

void tm_meteoTimer(TMainWindowServices& w) {
  if (!w.vgb_started || w.vgb_page_changing) return;
  const TMeteoMain& meteo = Meteo_Main(w);
  if (!meteo) return;
  // A copy, so marking it as a timer call leaves the remembered request unchanged. The general
  // address is used only when that request had none.
  TMeteoRequest request = LastMeteoRequest(w);
  request.Type = u"timer";
  request.Who = w.vgs_meteo_caller;
  if (request.Address.empty()) request.Address = w.vgs_meteo_address;
  (void)meteo(request);
}

}  // namespace dovra::overview
