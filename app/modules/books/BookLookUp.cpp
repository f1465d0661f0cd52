/*
 * Asks the three ISBN services in turn and collects their parsed replies. Each service's address
 * prefix comes from the database, the download runs through the main window's services, and the
 * readers of BookIsbn.h turn the text into results.
 */
#include "app/modules/books/BookLookUp.h"

#include "engine/components/DVEQuery.h"

namespace dovra {

namespace {

struct TService {
  const char16_t* Key;
  int32_t Position;
  const char16_t* Suffix;
  const char16_t* Caption;
  const char16_t* After;  // appended after the ISBN
};
// The order is fixed: AskIsbnServices picks the reader by index, and FillFromResults prefers
// earlier entries.
constexpr TService kServices[] = {
    {u"google", 100, u" ISBN (1/3) Google", u"ISBN - Google", u""},
    {u"isbndb", 200, u" ISBN (2/3) ISBN DB", u"ISBN - ISBNDB", u""},
    {u"xisbn", 300, u" ISBN (3/3) XISBN", u"ISBN - XISBN", u"?method=getMetadata&format=xml&fl=*"},
};

// The decoder puts U+FFFD where the bytes were no UTF-8: such a reply is
// not read at all.
bool Decoded(const std::u16string& reply) {
  return reply.find(u'\uFFFD') == std::u16string::npos;
}

}  // namespace

// Only the first matching row counts; with none the prefix is empty and the service is skipped.
std::u16string IsbnServicePrefix(const std::u16string& key) {
  dve::TDVEQuery q(nullptr);
  q.SetDatabaseName("DBBrevane");
  q.SetSQLText(
      u"SELECT TOP 1000000000 hv_book_lookup.hv_book_lookup_command myfield from hv_book_lookup where "
      u"hv_book_lookup.hv_book_lookup_bookdiscfilm = 'book' and hv_book_lookup.hv_book_lookup_type = :key");
  q.ParamByName(u"key")->SetAsString(key);
  q.Open();
  return q.Eof() ? std::u16string() : q.FieldByName(u"myfield")->AsString();
}

std::array<TIsbnResult, 3> AskIsbnServices(TMainWindowServices& w, const std::u16string& isbn,
                                           const TIsbnProgress& progress) {
  std::array<TIsbnResult, 3> results;
  for (size_t i = 0; i < 3; ++i) {
    const TService& s = kServices[i];
    // Progress is reported before the checks, so a skipped service still shows its step.
    if (progress) progress(s.Position, s.Suffix);
    if (!w.vgb_web_isbn) continue;
    const std::u16string prefix = IsbnServicePrefix(s.Key);
    if (prefix.empty()) continue;
    std::u16string reply;
    // A failed download or undecodable reply leaves this service's result empty, and the loop goes
    // on to the next.
    if (!w.DownloadURL_NOCache_UniCode(prefix + isbn + s.After, reply, u"ISBN", s.Caption) || !Decoded(reply)) continue;
    if (i == 0)
      results[i] = ReadGoogleReply(reply);
    else if (i == 1)
      results[i] = ReadIsbnDbReply(reply);
    else
      results[i] = ReadXIsbnReply(reply, isbn, LanguageCodeRows());
  }
  return results;
}

}  // namespace dovra
