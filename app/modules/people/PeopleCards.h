// Person cards: the vCard 2.1 lines the person view writes (twice, for a
// UTF-16 and an ANSI file) and the reader of the cards other programs
// write (versions 2.1, 3.0 and 4.0) into the fields a person form takes.
// Pure: the callers read and write the files and fill the forms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/DateTime.h"

namespace dovra {

// ---- Writing ----

// The person as the card takes it, texts as stored ("-" for empty).
struct TPeopleCardPerson {
  std::u16string Reference{}, Last{}, First{}, Category{};
  std::u16string Address1{}, Address2{}, Zip{}, City{}, State{}, Country{};
  std::u16string Phone1{}, Phone2{}, Phone1Type{}, Phone2Type{};
  std::u16string Email{}, Website{};
  platform::TDateTime Born = 0, Registered = 0;
};

// Which of the two files: the ANSI one marks the properties holding
// letters above ASCII with their code page, so a UTF-8 reader gets them
// right.
enum class TPeopleCardFile { Unicode, Ansi };

// The card's lines, without line ends. N and ADR components escape ";" and
// "\"; a line break in a value is written as a blank; the LABEL value is
// quoted-printable throughout ("=" as "=3D", letters above ASCII as the
// file's bytes).
std::vector<std::u16string> PeopleCardLines(const TPeopleCardPerson& person, TPeopleCardFile file);

// The file's bytes: CR LF after every line, UTF-16 LE with its mark, or
// Windows-1252 with "?" for what it lacks.
std::string PeopleCardBytes(const std::vector<std::u16string>& lines, TPeopleCardFile file);

// product + " - peop_" + reference + "_unicode.vcf" or "_old.vcf"; the
// reference keeps its letters, digits and "-", anything else is "_".
std::u16string PeopleCardFileName(const std::u16string& product, const std::u16string& reference, TPeopleCardFile file);

// ---- Reading ----

// Why a file is refused: not a card (no "BEGIN:VCARD" first, no
// "END:VCARD", over kPeopleCardFileMax bytes) or not a version read here
// (none, or other than 2.1, 3.0, 4.0; an empty file too).
enum class TPeopleCardRefusal { None, NotACard, NotVersion };
inline constexpr size_t kPeopleCardFileMax = size_t{16} << 20;

// The fields' limits.
inline constexpr size_t kPeopleCardName = 100, kPeopleCardLong = 250, kPeopleCardPhone = 22, kPeopleCardZip = 10;

struct TPeopleCardPhone {
  std::u16string Number{};
  std::u16string Type{};  // "WORK", "HOME", "CELL" or "OTHER"
};

struct TPeopleCardAddress {
  std::u16string Address1{}, Address2{}, City{}, Region{}, Zip{}, Country{};
};

struct TPeopleCardDate {
  int32_t Year = 1900, Month = 1, Day = 1;
  bool operator==(const TPeopleCardDate&) const = default;
};

// What the first card of the file gives; an unset field was not in it.
struct TPeopleCardFields {
  std::optional<std::u16string> Last, First;
  std::optional<TPeopleCardDate> Born;  // 1 January 1900 for no readable date
  std::optional<std::u16string> Category, Email, Website, Organisation, Title;
  std::optional<TPeopleCardPhone> Phone1, Phone2;
  std::optional<TPeopleCardAddress> Address;  // the last ADR line's
};

struct TPeopleCardRead {
  TPeopleCardRefusal Refusal = TPeopleCardRefusal::None;
  TPeopleCardFields Fields{};
};

// Reads the bytes: a byte-order mark chooses UTF-8 or UTF-16, else valid
// UTF-8, else Windows-1252. Folded lines and quoted-printable soft breaks
// are joined; quoted-printable values are decoded in their CHARSET; groups
// are ignored, parameters compare in any case; PHOTO, SOUND, KEY and LOGO
// values are passed over undecoded. Control characters become blanks and
// texts are cut to the fields' limits. The reader's steps (each character
// a loop of it looks at) go into work when given: they grow with the size
// of the file, no faster.
TPeopleCardRead PeopleReadCard(std::string_view bytes, uint64_t* work = nullptr);

// Every card of the file in order, each read as PeopleReadCard reads the
// first; only blank lines may stand between them. One card refused, or
// none at all, refuses the file: nothing of it is taken.
struct TPeopleCardsRead {
  TPeopleCardRefusal Refusal = TPeopleCardRefusal::None;
  std::vector<TPeopleCardFields> Cards{};
};
TPeopleCardsRead PeopleReadCards(std::string_view bytes, uint64_t* work = nullptr);

// The person form's state list: "-" and the 72 codes. A card's region
// takes the entry equal to it (case counts), else "-".
const std::vector<std::u16string>& PersonStateCodes();

}  // namespace dovra
