// The ISBN of a book record: its check digit, the colour of the ISBN field
// while typed, the three look-up services' replies read into result rows
// (pure functions of the reply text), the rows written into the form's
// fields, and the address of the book's preview page.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/vcl/Graphics.h"

namespace dovra {

// True when the text, of that length, carries a valid ISBN-10 check digit
// (x or X counting 10) or ISBN-13 check digit (weights 1 and 3); every
// other character (hyphens and blanks too) counts 0, a missing one 0; any
// other length false.
bool CheckISBN(int32_t vpi_length, const std::u16string& vps_text);

// The ISBN field after a change: its text trimmed, its colours, and which
// look-up tiles it enables.
struct TIsbnField {
  std::u16string Text;
  platform::vcl::TColor Background = 0;
  platform::vcl::TColor Font = 0;
  bool Preview = false;  // bt_google_show
  bool LookUp = false;   // bt_isbn_lookup
};
// Empty or "-": white on black text; 10 or 13 characters that pass: green
// with white text, the preview on and the look-up while the services may
// be asked; anything else red with white text.
TIsbnField IsbnFieldState(const std::u16string& text, bool serviceAllowed);
inline constexpr platform::vcl::TColor kIsbnWhite = 0xFFFFFF;
inline constexpr platform::vcl::TColor kIsbnRed = 0x0000FF;    // RGB 255, 0, 0 (colours are BGR)
inline constexpr platform::vcl::TColor kIsbnGreen = 0x008000;  // RGB 0, 128, 0
inline constexpr platform::vcl::TColor kIsbnBlack = 0x000000;

// One service's answer; empty texts where it said nothing.
struct TIsbnResult {
  std::u16string Title{}, Author{}, Info{}, Publisher{}, Pages{}, BookForm{}, Language{}, Year{}, Identifier{};
  bool operator==(const TIsbnResult&) const = default;
};

// The book-search service's Atom feed: its first entry's title, up to five
// creators, the first description, up to three formats (a format saying
// "pages" gives the pages, the others the book form), up to three
// identifiers without "ISBN" and up to three publishers.
TIsbnResult ReadGoogleReply(const std::u16string& reply);
// The ISBN database's XML, line by line: a later line overwrites.
TIsbnResult ReadIsbnDbReply(const std::u16string& reply);
// The ISBN web service's XML: the attributes of its "<isbn" lines, taken
// from the end backwards; a language code becomes its name by the list's
// rows ("FRE-French"), compared without regard to case.
TIsbnResult ReadXIsbnReply(const std::u16string& reply, const std::u16string& isbn,
                           const std::vector<std::u16string>& languageRows);

// The MARC language codes shipped beside the module, "ACE-Achinese" to
// "ZUN-Zuni", sorted.
const std::vector<std::u16string>& LanguageCodeRows();

// What a look-up writes into the form: per field the first non-empty value
// of the services in order, without control characters and cut to the
// field's width; nullopt keeps the field. A title that holds the ISBN
// typed is never written, and no later service's title replaces it.
struct TIsbnFill {
  std::optional<std::u16string> Title, Author, Info, Publisher, Pages, BookForm, Language, Year;
  std::u16string GoogleRef = u"NoRef";
};
TIsbnFill FillFromResults(const std::array<TIsbnResult, 3>& results, const std::u16string& isbnText);

// The book's preview page on the host ("https://books.example/"): by ISBN,
// or by the service's reference when there is one ("NoRef": none), with
// the interface language in lower case; the values percent-encoded. Empty
// unless the host is an http or https address with a host name.
std::u16string PreviewAddress(const std::u16string& host, const std::u16string& isbn, const std::u16string& googleRef,
                              const std::u16string& language);

// A value from outside as a field takes it: control characters dropped,
// cut to width characters.
std::u16string FieldValue(const std::u16string& value, size_t width);

}  // namespace dovra
