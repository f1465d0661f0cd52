// What the account and institution forms write. An account is three rows
// (the account, its one balance row and its party of kind "A" under which
// transfers name it); its create, modify and delete, and an institution's
// save with the balance rows that copy its name, each run in one
// transaction of the user database: on an error nothing of it stays,
// reference counters and new look-up rows included.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/modules/bank/BankMoney.h"
#include "app/modules/bank/hv9500.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"

namespace dovra {

// A reference from hv_bank_reference: the letter of the key text's first
// character ("A" accounts, "B" institutions) and its counter's next number.
std::u16string BankReference(dve::TDVETable& counters, const std::u16string& keyText);

// A rate as typed, in the settings' decimal format; nothing when it is no
// number. Kept as parsed, not rounded.
std::optional<double> ParseAccountRate(const std::u16string& text, const platform::TFormatSettings& settings);

// The currency code as stored: upper case, at most 3 characters, trimmed.
std::u16string AccountCurrencyText(const std::u16string& text);

// The account as a form holds it; the save stores the texts trimmed, "-"
// when empty.
struct TAccountEntry {
  std::u16string Desc{}, Number{}, Institution{}, Type{}, Currency{}, Owner{}, Info{};
  double Rate = 1;
};

struct TSavedAccount {
  int32_t Id = 0;
  std::u16string Reference{};
};

// Whether an account other than exceptId has exactly this description
// (trimmed; case counts).
bool AccountDescTaken(Tdm9500& dm, const std::u16string& desc, int32_t exceptId = 0);

// The id of the institution of exactly that name; 1 when none has it
// (institutions are never made here).
int32_t InstitutionIdOf(Tdm9500& dm, const std::u16string& name);

// A new account with its balance row at 0 / 0 and its "A" party.
TSavedAccount AccountSaveNew(Tdm9500& dm, const TAccountEntry& entry, platform::TDateTime now);

// The account of that id rewritten, its reference kept; its balance row
// takes the new texts with both balances untouched, its "A" party the new
// name. The reference; throws when no account has the id.
std::u16string AccountSaveModify(Tdm9500& dm, int32_t id, const TAccountEntry& entry, platform::TDateTime now);

// The account of that id with its balance row, movements, cheque counters,
// predefined movements and "A" party; its reference, empty (and nothing
// deleted) when no account has the id.
std::u16string AccountDelete(Tdm9500& dm, int32_t id);

// The institution as a form holds it.
struct TInstitutionEntry {
  std::u16string Name{}, Address1{}, Address2{}, Zipcode{}, City{}, Country{}, ContactName{}, ContactPhone{}, Email{},
      Website{}, Info{};
  int32_t StatementId = 0;
};

// Whether an institution other than exceptId has exactly this name.
bool InstitutionNameTaken(Tdm9500& dm, const std::u16string& name, int32_t exceptId = 0);

TSavedAccount InstitutionSaveNew(Tdm9500& dm, const TInstitutionEntry& entry, platform::TDateTime now);

// The institution rewritten; a new name is copied into the balance rows of
// its accounts. The reference; throws when no institution has the id.
std::u16string InstitutionSaveModify(Tdm9500& dm, int32_t id, const TInstitutionEntry& entry, platform::TDateTime now);

// Whether an account names the institution (it may not go then).
bool InstitutionInUse(Tdm9500& dm, int32_t id);

// The institution's reference once deleted; empty when it is in use or no
// institution has the id (nothing deleted then).
std::u16string InstitutionDelete(Tdm9500& dm, int32_t id);

// The exact sum of the account's movements (hv_bank_hist_real_amount),
// which its balance row's balance equals.
TMoney AccountMovementsSum(Tdm9500& dm, int32_t acctId);

// The bank tables, the owners' and the currencies', read again after a
// rollback under them.
void BankRereadTables(Tdm9500& dm);

}  // namespace dovra
