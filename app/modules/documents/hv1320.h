// The modify form fm1320: the selected document or password entry, saved
// by DocsSaveModify with its reference and mode kept.
#pragma once

#include "app/modules/documents/DocsEntryForm.h"

namespace dovra {

class Tfm1320 : public TDocsEntryForm {
 public:
  explicit Tfm1320(platform::TComponent* owner) : TDocsEntryForm(owner, u"fm1320", 1320) {}
  const char* ClassName() const override { return "Tfm1320"; }
};

}  // namespace dovra
