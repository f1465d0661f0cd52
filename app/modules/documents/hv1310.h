// The new-record form fm1310: a new document or password entry, empty or
// as a copy of the selected one (vgs_action "docscopy"), saved by
// DocsSaveNew with a new reference; and the turning of a document into a
// password entry, which the panel's command asks for.
#pragma once

#include <cstdint>

#include "app/modules/documents/DocsEntryForm.h"

namespace dovra {

class Tfm1310 : public TDocsEntryForm {
 public:
  explicit Tfm1310(platform::TComponent* owner) : TDocsEntryForm(owner, u"fm1310", 1310) {}
  const char* ClassName() const override { return "Tfm1310"; }

  // The document of that id as a password entry (DocsToPass); the panel's
  // list run again in any case. False when no document has the id.
  bool Docs_To_Pass(int32_t vps_id);
};

}  // namespace dovra
