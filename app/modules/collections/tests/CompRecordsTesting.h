// What the collection record tests share: a copy of the built master with
// the English texts, dm9800 open on it, a picture container, the owner
// profile in Belgium (state "-"), and the items Laptop X1 (comp, number
// 1000, with a picture), Mouse (comp, category "-"), a wine of the supplier
// Vins Martin (Paris) and one stamp with its second size and values. The
// test clock stands on Tuesday 5 January 2016 10:00.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/modules/collections/CompEntrySave.h"
#include "app/modules/collections/hv9800.h"
#include "app/system/tests/SystemTesting.h"

namespace dovra::testing {

platform::TDateTime CompToday();
// A JPEG of the size.
std::string CompJpeg(int width, int height);

struct CompRecordsFixture : ServicesFixture {
  CompRecordsFixture();
  ~CompRecordsFixture() override;
  void Exec(const std::u16string& sql);
  std::vector<std::u16string> Rows(const std::u16string& sql);
  std::u16string One(const std::u16string& sql);
  // A new item through the save; its id.
  int32_t AddItem(const TCompEntry& entry, int32_t number = 1, bool picture = false);
  int32_t IdOf(const std::u16string& desc);
  int64_t Count(const std::u16string& table);
  std::u16string PicturePath(const std::u16string& mode, const std::u16string& reference) {
    return RecordPicturePath(window->vgs_dir_images, mode, reference);
  }

  ScratchFolder folder;
  std::unique_ptr<Tdm9000> system;
  std::unique_ptr<Tdm9800> dm;
  int32_t Laptop = 0, Mouse = 0, Bordeaux = 0, Stamp = 0;
};

// The record forms over the fixture: the message window, the main window's
// captions the forms read, the panel list's current item chosen by Select,
// the collection grid with its titles and the layout box, and message boxes
// answered in turn.
struct CompFormsFixture : CompRecordsFixture {
  CompFormsFixture();
  ~CompFormsFixture() override;
  void Select(int32_t id) { selected = id; }
  // The next message box answered by the button; its text recorded.
  void Answer(const char16_t* button);
  std::vector<std::u16string> boxes;
  std::optional<int32_t> selected;
  std::vector<std::u16string> reruns;  // the list reruns and placings asked for
};

}  // namespace dovra::testing
