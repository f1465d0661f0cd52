// What the book record forms' tests share: a copy of the built master with
// the English texts, dm9100 open on it, a picture container, and the
// records Blue Harbour (L-00000001, by Lind, Vera of Norway, with a cover),
// Quiet Rivers (lent to "Ben"), Rain Notes (an e-book) and the disc Night
// Train. The test clock stands on Tuesday 5 January 2016 10:00.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/modules/books/BookEntrySave.h"
#include "app/modules/books/hv9100.h"
#include "app/system/tests/SystemTesting.h"
#include "platform/vcl/testing/Testing.h"

namespace dovra::testing {

platform::TDateTime BookToday();
// A JPEG of the size.
std::string BookJpeg(int width, int height);

struct BookRecordsFixture : ServicesFixture {
  BookRecordsFixture();
  ~BookRecordsFixture() override;
  void Exec(const std::u16string& sql);
  std::vector<std::u16string> Rows(const std::u16string& sql);
  std::u16string One(const std::u16string& sql);
  // A new record of the mode through the save, with the author and title.
  int32_t AddRecord(const std::u16string& mode, const std::u16string& title, const std::u16string& author,
                    bool cover = false);
  int32_t IdOf(const std::u16string& title);
  int64_t Count(const std::u16string& table);

  ScratchFolder folder;
  std::unique_ptr<Tdm9000> system;
  std::unique_ptr<Tdm9100> dm;
  int32_t BlueHarbour = 0, QuietRivers = 0, RainNotes = 0, NightTrain = 0;
};

}  // namespace dovra::testing

namespace dovra::testing {

// The record forms over the fixture (the e-book import tile's caption
// "E-book:" among the texts): the message window, the main
// window's captions the forms read, the list's current record chosen by
// Select, and message boxes answered in turn.
struct BookFormsFixture : BookRecordsFixture {
  BookFormsFixture();
  ~BookFormsFixture() override;
  void Select(int32_t id) { selected = id; }
  // The next message box answered by the button; its text recorded.
  void Answer(const char16_t* button);
  std::vector<std::u16string> boxes;
  std::optional<int32_t> selected;
};

}  // namespace dovra::testing
