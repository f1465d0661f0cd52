// dvfiles vcard FILE [--all]: the person form's card import (the first
// card) or the address-book import (every card), with the columns of the
// person record each card fills.
#include <algorithm>

#include "app/modules/people/PeopleCards.h"
#include "platform/rtl/Encoding.h"
#include "tools/dvfiles/Dvfiles.h"

namespace dvfiles {
namespace {

using dovra::TPeopleCardFields;
using dovra::TPeopleCardRefusal;

// The import's refusal as the person form words it in English.
std::string Refusal(TPeopleCardRefusal refusal) {
  const bool version = refusal == TPeopleCardRefusal::NotVersion;
  const std::u16string text = EnglishText(version ? "1210|lb_msg1|121012" : "1210|lb_msg1|121011");
  return platform::Utf16ToUtf8((version ? u"[M121012] " : u"[M121011] ") + text + u".");
}

std::u16string Digits(int32_t value, size_t width) {
  std::string s = std::to_string(value);
  if (s.size() < width) s.insert(0, width - s.size(), '0');
  return platform::Utf8ToUtf16(s);
}

// The card's columns in the table's order. Look-up columns (category,
// country, telephone types) hold the text the save finds or makes its row
// by; the state is the list's entry, "-" when the region is none of it.
void PrintCard(Context& context, const TPeopleCardFields& f) {
  auto column = [&](const char* name, const std::u16string& value) {
    PrintField(context, std::string("hv_peop_hist_") + name, value);
  };
  const auto& a = f.Address;
  if (a) column("address1", a->Address1);
  if (a) column("address2", a->Address2);
  if (f.Born)
    column("birthdate1", Digits(f.Born->Year, 4) + u"-" + Digits(f.Born->Month, 2) + u"-" + Digits(f.Born->Day, 2));
  if (f.Category) column("catg_id", *f.Category);
  if (a) column("city", a->City);
  // A card naming no country leaves the owner's.
  if (a && !a->Country.empty()) column("coun_id", a->Country);
  if (f.Email) column("email", *f.Email);
  if (f.First) column("first1", *f.First);
  if (f.Organisation || f.Title) column("info", f.Organisation.value_or(u"") + u" " + f.Title.value_or(u""));
  if (f.Last) column("last", *f.Last);
  if (f.Phone1) column("phone1_id", f.Phone1->Type);
  if (f.Phone1) column("phone1_num", f.Phone1->Number);
  if (f.Phone2) column("phone2_id", f.Phone2->Type);
  if (f.Phone2) column("phone2_num", f.Phone2->Number);
  const std::vector<std::u16string>& states = dovra::PersonStateCodes();
  const std::u16string region = a ? a->Region : u"";
  column("state", std::find(states.begin(), states.end(), region) != states.end() ? region : states.front());
  if (f.Website) column("website", *f.Website);
  if (a) column("zipcode", a->Zip);
  // No sub-list rows: the card imports fill one e-mail and one web site,
  // the person's own columns.
}

void Vcard(Context& context) {
  const std::optional<std::string> bytes = ReadUpTo(context.Arg(0), dovra::kPeopleCardFileMax);
  // A file that cannot be read is refused as the import refuses it.
  if (!bytes) throw Failure(Refusal(TPeopleCardRefusal::NotACard));
  std::vector<TPeopleCardFields> cards;
  if (context.Option("all")) {
    dovra::TPeopleCardsRead read = dovra::PeopleReadCards(*bytes);
    if (read.Refusal != TPeopleCardRefusal::None) throw Failure(Refusal(read.Refusal));
    cards = std::move(read.Cards);
  } else {
    dovra::TPeopleCardRead read = dovra::PeopleReadCard(*bytes);
    if (read.Refusal != TPeopleCardRefusal::None) throw Failure(Refusal(read.Refusal));
    cards.push_back(std::move(read.Fields));
  }
  for (size_t k = 0; k < cards.size(); ++k) {
    context.Print("card\t" + std::to_string(k + 1));
    PrintCard(context, cards[k]);
  }
}

const Registration kVcard({"vcard",
                           "vcard FILE [--all]",
                           "the person form's card import of the first card (every card with --all): card N, then "
                           "the person's columns hv_peop_hist_address1, _address2, _birthdate1, _catg_id, _city, "
                           "_coun_id, _email, _first1, _info, _last, _phone1_id, _phone1_num, _phone2_id, "
                           "_phone2_num, _state, _website, _zipcode",
                           1,
                           1,
                           {"all:0"},
                           &Vcard});

}  // namespace
}  // namespace dvfiles
