#include "app/modules/documents/hv9300.h"

#include "app/system/DesignedSets.h"

namespace dovra {

Tdm9300* dm9300 = nullptr;

Tdm9300::Tdm9300(platform::TComponent* owner) : platform::TDataModule(owner) {
  SetName(u"dm9300");
  tbhv_docs_hist = DesignTable(this, u"tbhv_docs_hist", u"hv_docs_hist");
  tbhv_docs_catg = DesignTable(this, u"tbhv_docs_catg", u"hv_docs_catg");
  tbhv_docs_type = DesignTable(this, u"tbhv_docs_type", u"hv_docs_type");
  tbhv_docs_inst = DesignTable(this, u"tbhv_docs_inst", u"hv_docs_inst");
  tbhv_docs_reference = DesignTable(this, u"tbhv_docs_reference", u"hv_docs_reference");
  tbhv_docs_data_query =
      DesignTable(this, u"tbhv_docs_data_query", u"hv_docs_query", "DBBrevane", u"", u"@hv_docs_query_numb");
  dm9300 = this;
}

Tdm9300::~Tdm9300() {
  if (dm9300 == this) dm9300 = nullptr;
}

}  // namespace dovra
