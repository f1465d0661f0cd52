/*
 * Saves, modifies and deletes bank accounts and institutions, keeping the dependent balance and
 * party rows in step. The saves pass their entry through Stored and then write inside
 * InTransaction, where names are turned into ids before a row is appended or edited. The tables
 * belong to the data modules and act as shared cursors: a walk leaves a table on the row it found,
 * and the reads, edits or deletes that follow act on that row, so nothing may move the table in
 * between.
 */
#include "app/modules/bank/BankSave.h"

#include <cmath>

#include "app/system/LookUpRows.h"
#include "app/system/ReferenceCounter.h"
#include "app/system/Transactions.h"
#include "app/system/hv9000.h"
#include "engine/components/DVEDatabase.h"
#include "platform/db/DBError.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"

namespace dovra {

namespace {

constexpr TCounterColumns kBankCounterColumns{.Letter = u"hv_bank_reference_char", .Number = u"hv_bank_reference_numb"};
constexpr TLookUpColumns kTypeColumns{.Desc = u"hv_bank_type_desc", .Id = u"hv_bank_type_id"};
constexpr TLookUpColumns kCurrencyColumns{.Desc = u"hv_syst_curr_desc", .Id = u"hv_syst_curr_id"};
// The kind of the party row that stands for an account. It is written with the row and matched
// again on modify and delete, so a party of another kind with the same name is not touched.
constexpr char16_t kAccountParty[] = u"A";

// Raises for a null table and opens a closed one. A table already open is not refreshed, so
// callers that need current rows call Refresh themselves.
dve::TDVETable& Opened(dve::TDVETable* t) {
  if (!t) throw platform::EComponentError(u"A table of the bank accounts is not available");
  if (!t->Active()) t->Open();
  return *t;
}

// Null and closed tables are passed over, so callers can list tables without knowing which are in
// use.
void Reread(dve::TDVETable* t) {
  if (!t || !t->Active()) return;
  // A row left half written by the failing step is dropped, not posted later.
  if (t->State() == platform::dsInsert || t->State() == platform::dsEdit) t->Cancel();
  t->Refresh();
}

// A null query raises here, so a delete made of several statements fails as a whole and does not
// quietly leave one out. The statement must name its parameter ActualRecord.
void RunWithId(dve::TDVEQuery* q, int32_t id) {
  if (!q) throw platform::EComponentError(u"A statement of the bank accounts is not available");
  q->Close();
  q->ParamByName(u"ActualRecord")->SetAsInteger(id);
  q->ExecSQL();
  q->Close();
}

// Raises before any work when the user database is missing. The reread is passed along with the
// work because the tables keep rows and edit states of their own, which must match the database
// again.
void InTransaction(Tdm9500& dm, const std::function<void()>& work) {
  if (!dm9000 || !dm9000->DovraDataBase) throw platform::EComponentError(u"The user database is not open");
  RunInTransaction(*dm9000->DovraDataBase, work, [&] { BankRereadTables(dm); });
}

// Walks the table from its first row to the first row whose field equals
// the text exactly (and, with a kind field, whose kind is the kind); the
// table stays on it.
bool WalkTo(dve::TDVETable& t, const char16_t* field, const std::u16string& text, const char16_t* kindField = nullptr,
            const std::u16string& kind = {}) {
  // Stops at the first match, so among duplicates the earliest in the table's current order wins.
  // The comparison is exact, including case. Without a match the table is left at its end, and
  // callers must not use its current row.
  for (t.First(); !t.Eof(); t.Next())
    if (t.FieldByName(field)->AsWideString() == text &&
        (!kindField || t.FieldByName(kindField)->AsWideString() == kind))
      return true;
  return false;
}

// Positions the table like WalkTo, by a number. The field need not be the table's own key: the
// balance rows are found by account id and the accounts by institution id.
bool WalkToId(dve::TDVETable& t, const char16_t* field, int32_t id) {
  for (t.First(); !t.Eof(); t.Next())
    if (t.FieldByName(field)->AsInteger() == id) return true;
  return false;
}

// Row ids that LookUps fills from the entry's texts. The starting value 1 is also what
// InstitutionIdOf gives for an unknown name.
struct TAccountIds {
  int32_t Currency = 1, Institution = 1, Type = 1, Owner = 1;
};

// Makes one cleaned copy that serves both the lookups and the writes, so the text searched for is
// the text stored. The currency is first cut to its code by AccountCurrencyText.
TAccountEntry Stored(const TAccountEntry& e) {
  TAccountEntry s = e;
  s.Desc = StoredText(e.Desc);
  s.Number = StoredText(e.Number);
  s.Info = StoredText(e.Info);
  s.Institution = StoredText(e.Institution);
  s.Type = StoredText(e.Type);
  s.Owner = StoredText(e.Owner);
  s.Currency = StoredText(AccountCurrencyText(e.Currency));
  return s;
}

// In the forms' order: currency, institution, type, owner.
TAccountIds LookUps(Tdm9500& dm, const TAccountEntry& s) {
  if (!dm9000) throw platform::EComponentError(u"The system's data module is not available");
  TAccountIds ids;
  ids.Currency = LookUpOrMake(Opened(dm9000->tbhv_syst_curr), kCurrencyColumns, s.Currency);
  // The institution is only searched for, and an unknown name falls back to id 1; the other three
  // go through LookUpOrMake.
  ids.Institution = InstitutionIdOf(dm, s.Institution);
  ids.Type = LookUpOrMake(Opened(dm.tbhv_bank_type), kTypeColumns, s.Type);
  ids.Owner = LookUpOrMake(Opened(dm9000->tbhv_syst_owner), kOwnerColumns, s.Owner);
  return ids;
}

// Fills the fields that new and modified accounts share; the table must already be in Append or
// Edit. The reference is left out on purpose of this split: AccountSaveNew sets it once and a
// modify keeps it. Each save also stamps the time and marks the account active.
void WriteAccount(dve::TDVETable& a, const TAccountEntry& s, const TAccountIds& ids, platform::TDateTime now) {
  a.FieldByName(u"hv_bank_acct_desc")->SetAsString(s.Desc);
  a.FieldByName(u"hv_bank_acct_number")->SetAsString(s.Number);
  a.FieldByName(u"hv_bank_acct_inst_id")->SetAsInteger(ids.Institution);
  a.FieldByName(u"hv_bank_acct_type_id")->SetAsInteger(ids.Type);
  a.FieldByName(u"hv_bank_acct_curr_id")->SetAsInteger(ids.Currency);
  a.FieldByName(u"hv_bank_acct_owner_id")->SetAsInteger(ids.Owner);
  a.FieldByName(u"hv_bank_acct_curr_rate")->SetAsFloat(s.Rate);
  a.FieldByName(u"hv_bank_acct_register_datetime")->SetAsDateTime(now);
  a.FieldByName(u"hv_bank_acct_active")->SetAsBoolean(true);
  a.FieldByName(u"hv_bank_acct_info")->SetAsString(s.Info);
}

// The copies the overview groups and orders by.
void WriteBalanceTexts(dve::TDVETable& b, const TAccountEntry& s, const TAccountIds& ids, platform::TDateTime now) {
  b.FieldByName(u"hv_bank_balance_acct_desc")->SetAsString(s.Desc);
  b.FieldByName(u"hv_bank_balance_active")->SetAsBoolean(true);
  b.FieldByName(u"hv_bank_balance_type_id")->SetAsInteger(ids.Type);
  b.FieldByName(u"hv_bank_balance_type_desc")->SetAsString(s.Type);
  b.FieldByName(u"hv_bank_balance_inst_id")->SetAsInteger(ids.Institution);
  b.FieldByName(u"hv_bank_balance_inst_desc")->SetAsString(s.Institution);
  b.FieldByName(u"hv_bank_balance_datetime")->SetAsDateTime(now);
}

// Works on a row already in Append or Edit, and leaves the reference to InstitutionSaveNew. The
// country arrives as an id because the lookup uses another table and is done beforehand.
void WriteInstitution(dve::TDVETable& t, const TInstitutionEntry& s, int32_t country, platform::TDateTime now) {
  t.FieldByName(u"hv_bank_inst_name")->SetAsString(s.Name);
  t.FieldByName(u"hv_bank_inst_address1")->SetAsString(s.Address1);
  t.FieldByName(u"hv_bank_inst_address2")->SetAsString(s.Address2);
  t.FieldByName(u"hv_bank_inst_zipcode")->SetAsString(s.Zipcode);
  t.FieldByName(u"hv_bank_inst_city")->SetAsString(s.City);
  t.FieldByName(u"hv_bank_inst_coun_id")->SetAsInteger(country);
  t.FieldByName(u"hv_bank_inst_contact_name")->SetAsString(s.ContactName);
  t.FieldByName(u"hv_bank_inst_contact_phone")->SetAsString(s.ContactPhone);
  t.FieldByName(u"hv_bank_inst_email")->SetAsString(s.Email);
  t.FieldByName(u"hv_bank_inst_website")->SetAsString(s.Website);
  t.FieldByName(u"hv_bank_inst_info")->SetAsString(s.Info);
  t.FieldByName(u"hv_bank_inst_statement_id")->SetAsInteger(s.StatementId);
  t.FieldByName(u"hv_bank_inst_register_datetime")->SetAsDateTime(now);
}

TInstitutionEntry Stored(const TInstitutionEntry& e) {
  TInstitutionEntry s = e;
  // The loop changes the copy through pointers to its members. A text field added to the entry has
  // to be added to this list too, or it is stored as typed.
  for (std::u16string* text : {&s.Name, &s.Address1, &s.Address2, &s.Zipcode, &s.City, &s.Country, &s.ContactName,
                               &s.ContactPhone, &s.Email, &s.Website, &s.Info})
    *text = StoredText(*text);
  return s;
}

int32_t CountryId(const TInstitutionEntry& s) {
  if (!dm9000) throw platform::EComponentError(u"The system's data module is not available");
  return LookUpOrMake(Opened(dm9000->tbhv_syst_coun), kCountryColumns, s.Country);
}

}  // namespace

// Gives the next reference for a key; accounts use "A" and institutions "B". The table is opened
// here as well, since a caller may pass one that is still closed.
std::u16string BankReference(dve::TDVETable& counters, const std::u16string& keyText) {
  if (!counters.Active()) counters.Open();
  return NextReference(counters, kBankCounterColumns, keyText);
}

std::optional<double> ParseAccountRate(const std::u16string& text, const platform::TFormatSettings& settings) {
  long double value = 0;
  if (!platform::TryStrToFloat(text, value, settings)) return std::nullopt;
  const double rate = static_cast<double>(value);
  // The test comes after the narrowing, because a value that is finite as a long double can become
  // infinite as a double. Zero and negative rates are accepted here.
  if (!std::isfinite(rate)) return std::nullopt;
  return rate;
}

std::u16string AccountCurrencyText(const std::u16string& text) {
  std::u16string code = platform::UpperCaseWide(platform::Trim(text));
  if (code.size() > 3) code.resize(3);
  // Cutting can leave a blank at the end: "us dollar" becomes "US DOLLAR", then "US " and finally
  // "US".
  return platform::Trim(code);
}

// Compares the trimmed description exactly, so "Savings" and "savings" count as different.
// exceptId lets an account that is being modified keep its own description. The walk moves the
// accounts table.
bool AccountDescTaken(Tdm9500& dm, const std::u16string& desc, int32_t exceptId) {
  dve::TDVETable& a = Opened(dm.tbhv_bank_acct);
  const std::u16string wanted = platform::Trim(desc);
  for (a.First(); !a.Eof(); a.Next())
    if (a.FieldByName(u"hv_bank_acct_id")->AsInteger() != exceptId &&
        a.FieldByName(u"hv_bank_acct_desc")->AsWideString() == wanted)
      return true;
  return false;
}

// An unknown name gives 1 and raises nothing, so a caller cannot tell it from a real match on row
// 1.
int32_t InstitutionIdOf(Tdm9500& dm, const std::u16string& name) {
  dve::TDVETable& t = Opened(dm.tbhv_bank_inst);
  return WalkTo(t, u"hv_bank_inst_name", name) ? t.FieldByName(u"hv_bank_inst_id")->AsInteger() : 1;
}

TSavedAccount AccountSaveNew(Tdm9500& dm, const TAccountEntry& entry, platform::TDateTime now) {
  TSavedAccount saved;
  const TAccountEntry s = Stored(entry);
  InTransaction(dm, [&] {
    const TAccountIds ids = LookUps(dm, s);
    // The reference is drawn inside the transaction, together with the account that uses it.
    saved.Reference = BankReference(Opened(dm.tbhv_bank_reference), u"A");
    dve::TDVETable& a = Opened(dm.tbhv_bank_acct);
    a.Append();
    a.FieldByName(u"hv_bank_acct_reference")->SetAsString(saved.Reference);
    WriteAccount(a, s, ids, now);
    a.Post();
    // The id is not set by this code, so it is read back after Post; the balance row below needs
    // it as its link to the account.
    saved.Id = a.FieldByName(u"hv_bank_acct_id")->AsInteger();

    dve::TDVETable& b = Opened(dm.tbhv_bank_balance);
    b.Append();
    b.FieldByName(u"hv_bank_balance_acct_id")->SetAsInteger(saved.Id);
    WriteBalanceTexts(b, s, ids, now);
    // A new account starts with both amounts at 0 and counts as reconciled from now.
    b.FieldByName(u"hv_bank_balance_balance")->SetAsFloat(0);
    b.FieldByName(u"hv_bank_balance_reconciledbalance")->SetAsFloat(0);
    b.FieldByName(u"hv_bank_balance_reconciled_datetime")->SetAsDateTime(now);
    b.Post();

    dve::TDVETable& p = Opened(dm.tbhv_bank_party);
    p.Append();
    // The party row carries no account id. Name and kind are its only tie to the account, which is
    // why a later rename or delete has to search by the old description.
    p.FieldByName(u"hv_bank_party_name")->SetAsString(s.Desc);
    p.FieldByName(u"hv_bank_party_type")->SetAsString(kAccountParty);
    p.Post();
  });
  return saved;
}

std::u16string AccountSaveModify(Tdm9500& dm, int32_t id, const TAccountEntry& entry, platform::TDateTime now) {
  std::u16string reference;
  const TAccountEntry s = Stored(entry);
  InTransaction(dm, [&] {
    dve::TDVETable& a = Opened(dm.tbhv_bank_acct);
    a.Refresh();
    if (!WalkToId(a, u"hv_bank_acct_id", id))
      throw platform::EDatabaseError(u"The account to save is no longer stored");
    reference = a.FieldByName(u"hv_bank_acct_reference")->AsWideString();
    // Taken before WriteAccount replaces it, because the party row is still stored under this
    // name.
    const std::u16string oldDesc = a.FieldByName(u"hv_bank_acct_desc")->AsWideString();
    const TAccountIds ids = LookUps(dm, s);
    // LookUps has run since the first walk, so the row is found again and Edit is sure to start on
    // this account.
    if (!WalkToId(a, u"hv_bank_acct_id", id))
      throw platform::EDatabaseError(u"The account to save is no longer stored");
    a.Edit();
    WriteAccount(a, s, ids, now);
    a.Post();

    // A missing balance or party row is left missing: the rest still saves.
    dve::TDVETable& b = Opened(dm.tbhv_bank_balance);
    if (WalkToId(b, u"hv_bank_balance_acct_id", id)) {
      b.Edit();
      WriteBalanceTexts(b, s, ids, now);
      b.Post();
    }
    dve::TDVETable& p = Opened(dm.tbhv_bank_party);
    if (WalkTo(p, u"hv_bank_party_name", oldDesc, u"hv_bank_party_type", kAccountParty)) {
      p.Edit();
      p.FieldByName(u"hv_bank_party_name")->SetAsString(s.Desc);
      p.Post();
    }
  });
  return reference;
}

// Gives the deleted account's reference, or an empty text when the account is no longer stored.
// The reference and the description are read first, since the statements remove the row that holds
// them.
std::u16string AccountDelete(Tdm9500& dm, int32_t id) {
  std::u16string reference;
  InTransaction(dm, [&] {
    dve::TDVETable& a = Opened(dm.tbhv_bank_acct);
    a.Refresh();
    // This return leaves only the work function: the transaction still ends normally and the
    // tables below are still reread.
    if (!WalkToId(a, u"hv_bank_acct_id", id)) return;
    reference = a.FieldByName(u"hv_bank_acct_reference")->AsWideString();
    const std::u16string desc = a.FieldByName(u"hv_bank_acct_desc")->AsWideString();
    for (dve::TDVEQuery* q : {dm.quhv_bank_acct_delete, dm.quhv_bank_balance_acct_delete, dm.quhv_bank_hist_acct_delete,
                              dm.quhv_bank_cheque_delete, dm.quhv_bank_action_delete})
      RunWithId(q, id);
    // The party row is found by name and kind and deleted through its table, unlike the rows
    // above, which are removed by account id.
    dve::TDVETable& p = Opened(dm.tbhv_bank_party);
    p.Refresh();
    if (WalkTo(p, u"hv_bank_party_name", desc, u"hv_bank_party_type", kAccountParty)) p.Delete();
  });
  // The statements delete behind the tables' backs, so the open ones are refreshed to drop the
  // rows they still hold.
  for (dve::TDVETable* t :
       {dm.tbhv_bank_acct, dm.tbhv_bank_balance, dm.tbhv_bank_hist, dm.tbhv_bank_cheque, dm.tbhv_bank_action})
    Reread(t);
  return reference;
}

// The institutions' counterpart of AccountDescTaken, with the same trimmed and case-sensitive
// comparison. For a new institution, exceptId has to be an id that no row has.
bool InstitutionNameTaken(Tdm9500& dm, const std::u16string& name, int32_t exceptId) {
  dve::TDVETable& t = Opened(dm.tbhv_bank_inst);
  const std::u16string wanted = platform::Trim(name);
  for (t.First(); !t.Eof(); t.Next())
    if (t.FieldByName(u"hv_bank_inst_id")->AsInteger() != exceptId &&
        t.FieldByName(u"hv_bank_inst_name")->AsWideString() == wanted)
      return true;
  return false;
}

TSavedAccount InstitutionSaveNew(Tdm9500& dm, const TInstitutionEntry& entry, platform::TDateTime now) {
  TSavedAccount saved;
  const TInstitutionEntry s = Stored(entry);
  InTransaction(dm, [&] {
    // The country is settled before Append, so a failing lookup leaves no half-filled institution
    // row.
    const int32_t country = CountryId(s);
    saved.Reference = BankReference(Opened(dm.tbhv_bank_reference), u"B");
    dve::TDVETable& t = Opened(dm.tbhv_bank_inst);
    t.Append();
    t.FieldByName(u"hv_bank_inst_reference")->SetAsString(saved.Reference);
    WriteInstitution(t, s, country, now);
    t.Post();
    saved.Id = t.FieldByName(u"hv_bank_inst_id")->AsInteger();
  });
  return saved;
}

// The balance rows keep their own copy of the institution's name, so a rename has to reach them
// too; that happens in the same transaction. An institution that has vanished raises instead of
// being added again.
std::u16string InstitutionSaveModify(Tdm9500& dm, int32_t id, const TInstitutionEntry& entry, platform::TDateTime now) {
  std::u16string reference;
  const TInstitutionEntry s = Stored(entry);
  InTransaction(dm, [&] {
    const int32_t country = CountryId(s);
    dve::TDVETable& t = Opened(dm.tbhv_bank_inst);
    t.Refresh();
    if (!WalkToId(t, u"hv_bank_inst_id", id))
      throw platform::EDatabaseError(u"The institution to save is no longer stored");
    reference = t.FieldByName(u"hv_bank_inst_reference")->AsWideString();
    t.Edit();
    WriteInstitution(t, s, country, now);
    t.Post();
    dve::TDVEQuery& update = *dm.quhv_bank_balance_inst_update;
    update.Close();
    update.ParamByName(u"instname")->SetAsString(s.Name);
    update.ParamByName(u"instid")->SetAsInteger(id);
    update.ExecSQL();
    update.Close();
  });
  // The statement changed the names without going through the balance table, which would otherwise
  // go on showing the old ones.
  Reread(dm.tbhv_bank_balance);
  return reference;
}

// Refreshes first, so that accounts stored since the last read count too. It moves the accounts
// table, and a caller must not rely on its earlier position.
bool InstitutionInUse(Tdm9500& dm, int32_t id) {
  dve::TDVETable& a = Opened(dm.tbhv_bank_acct);
  a.Refresh();
  return WalkToId(a, u"hv_bank_acct_inst_id", id);
}

std::u16string InstitutionDelete(Tdm9500& dm, int32_t id) {
  std::u16string reference;
  InTransaction(dm, [&] {
    // Checked inside the transaction, right before the delete. An institution in use and one no
    // longer stored both give an empty reference, so the caller cannot tell them apart by the
    // result.
    if (InstitutionInUse(dm, id)) return;
    dve::TDVETable& t = Opened(dm.tbhv_bank_inst);
    t.Refresh();
    if (!WalkToId(t, u"hv_bank_inst_id", id)) return;
    reference = t.FieldByName(u"hv_bank_inst_reference")->AsWideString();
    t.Delete();
  });
  return reference;
}

TMoney AccountMovementsSum(Tdm9500& dm, int32_t acctId) {
  dve::TDVETable& h = Opened(dm.tbhv_bank_hist);
  h.Refresh();
  // The fields are fetched once, and they give the values of whichever row the table is on as the
  // loop advances.
  const platform::TField* acct = h.FieldByName(u"hv_bank_hist_acct_id");
  const platform::TField* amount = h.FieldByName(u"hv_bank_hist_real_amount");
  TMoney sum;
  // Walks the whole movements table for one account. A null amount adds 0, and a sum beyond the
  // range raises EIntOverflow.
  for (h.First(); !h.Eof(); h.Next())
    if (acct->AsInteger() == acctId) sum += TMoney::OfField(*amount);
  return sum;
}

// The list has to cover the tables that the work functions write or look up in, so a table added
// to a save belongs here too. The system tables are skipped when dm9000 is null.
void BankRereadTables(Tdm9500& dm) {
  for (dve::TDVETable* t :
       {dm.tbhv_bank_acct, dm.tbhv_bank_balance, dm.tbhv_bank_party, dm.tbhv_bank_type, dm.tbhv_bank_reference,
        dm.tbhv_bank_inst, dm.tbhv_bank_hist, dm.tbhv_bank_cheque, dm.tbhv_bank_action})
    Reread(t);
  if (dm9000)
    for (dve::TDVETable* t : {dm9000->tbhv_syst_owner, dm9000->tbhv_syst_curr, dm9000->tbhv_syst_coun}) Reread(t);
}

}  // namespace dovra
