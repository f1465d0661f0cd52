// The delete form fm1150: one book, disc or film shown as the view shows
// it, deleted on confirmation: its row first, then its cover in the
// container and both cover files on the disk; its labels and rating stay.
#pragma once

#include "app/modules/books/BookRecordView.h"

namespace dovra {

class Tfm1150 : public TBookRecordForm {
 public:
  explicit Tfm1150(platform::TComponent* owner);
  const char* ClassName() const override { return "Tfm1150"; }

  pack::TMetroTile* bt_delete = nullptr;

  void FormShow(platform::TObject* sender);
  void LoadDetailsData();
  void bt_deletexClick(platform::TObject* sender);
  void FormKeyDown(platform::TObject* sender, uint16_t& key, vcl::TShiftState shift);
};

}  // namespace dovra
