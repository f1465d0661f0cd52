// What the book forms read and write in dm9100: the record with its
// look-up texts, the typed texts turned into look-up rows, the reference
// numbers, and the new record's, the modification's, the lending's and the
// delete's writes. Each write is one transaction of the user database: on
// an error nothing of it stays (look-up rows, the counter, the label, the
// cover in the picture container) and the error reaches the caller.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/modules/books/hv9100.h"
#include "app/system/MainWindowServices.h"
#include "app/system/RecordPictures.h"
#include "engine/components/DVETable.h"
#include "platform/rtl/DateTime.h"

namespace dovra {

// The next reference of the author text's letter in the mode ("T-00000001"),
// from the open counter table; the counter advanced.
std::u16string proc_CalcReference(dve::TDVETable& counters, const std::u16string& vps_author,
                                  const std::u16string& vps_mode);
// The same on dm9100's counter table.
std::u16string proc_CalcReference(const std::u16string& vps_author, const std::u16string& vps_mode);

// One record as the forms show it (the record query's columns); the
// look-ups joined, so a record whose look-up row is missing is not found.
struct TBookRecord {
  int32_t Id = 0;
  std::u16string Title, Reference, Pages, Isbn, SerieNumber, PublishYear, MyInfo, GoogleRef, Author, BookForm, Whereis,
      Content, Issn, Publisher, Series, Owner, MyLanguage, MyCountry, MyDiscFile, MyLendDesc, MyLendWhom, Mode;
  platform::TDateTime Registered = 0, MyLendFrom = 0, MyLendTo = 0;
  int32_t Readyesno = 1, MyLend = 1;
  bool Electronic = false, ImageYn = false;
};
std::optional<TBookRecord> ReadBookRecord(int32_t id);

// The entry as the form holds it; the save trims the texts and stores "-"
// for an empty one.
struct TBookEntry {
  std::u16string Mode = u"book";
  std::u16string Title{}, Isbn{}, SerieNumber{}, Pages{}, PublishYear{}, Info{};
  std::u16string Publisher{}, Whereis{}, BookForm{}, Content{}, Issn{}, Series{}, Language{}, Country{}, Author{},
      Owner{};
  int32_t ReadIndex = 0;      // 0 read
  bool Electronic = false;    // an e-book
  std::u16string DiscFile{};  // the file as chosen (single "&"); a paper book stores "-"
  std::u16string GoogleRef = u"NoRef";
  platform::TDateTime Saved = 0;  // the save's one time stamp
};

// Told after each write of a save (a look-up, the counter, the record, the
// label): a test may fail one.
using TBookSaveStep = std::function<void(int32_t step)>;

// The author's country by the author's text: the first author of the table
// (any mode) whose trimmed text equals the trimmed text; empty for none.
std::u16string AuthorCountry(const std::u16string& author);

// A new record: its look-ups, the "-" lend row, the reference, the row,
// its one waiting label and its cover. The reference.
std::u16string BookSaveNew(TMainWindowServices& w, const TBookEntry& entry, const TRecordPicture& cover,
                           const TBookSaveStep& step = {});

// The record as loaded by the modify form.
struct TBookOpened {
  int32_t Id = 0;
  std::u16string Reference{};
  bool WasLent = false;    // MyLend 0 when loaded
  bool ShowsLent = false;  // the lend field still says yes
};
void BookSaveChanges(TMainWindowServices& w, const TBookEntry& entry, const TBookOpened& opened,
                     const TRecordPicture& cover, const TBookSaveStep& step = {});

// Lending (lent) or a return: the borrower's row found or made in the
// mode, the record's lend fields set; a return stores an empty name and
// the day as both dates.
struct TBookLend {
  int32_t Id = 0;
  std::u16string Mode = u"book";
  bool Lent = false;
  std::u16string Borrower{};  // as typed
  platform::TDateTime From = 0, To = 0;
};
void BookSaveLend(const TBookLend& lend);

// The record's row, then its cover in the container and both disk files
// (the cover and its "_org" copy); labels and the rating stay.
void BookDelete(TMainWindowServices& w, int32_t id, const std::u16string& coverPath);

// The cover flag of a record cleared (a cover the container lacks).
void BookClearCoverFlag(int32_t id);

}  // namespace dovra
