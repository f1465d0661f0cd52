#include "app/modules/books/hv9100.h"

#include "app/system/DesignedSets.h"

namespace dovra {

Tdm9100* dm9100 = nullptr;

Tdm9100::Tdm9100(platform::TComponent* owner) : platform::TDataModule(owner) {
  SetName(u"dm9100");
  tbhv_book_author = DesignTable(this, u"tbhv_book_author", u"hv_book_author");
  tbhv_book_publisher = DesignTable(this, u"tbhv_book_publisher", u"hv_book_publisher");
  tbhv_book_bookform = DesignTable(this, u"tbhv_book_bookform", u"hv_book_bookform");
  tbhv_book_content = DesignTable(this, u"tbhv_book_content", u"hv_book_content");
  tbhv_book_issn = DesignTable(this, u"tbhv_book_issn", u"hv_book_issn");
  tbhv_book_series = DesignTable(this, u"tbhv_book_series", u"hv_book_series");
  tbhv_book_reference = DesignTable(this, u"tbhv_book_reference", u"hv_book_reference");
  tbhv_book_hist = DesignTable(this, u"tbhv_book_hist", u"hv_book_hist");
  tbhv_book_label = DesignTable(this, u"tbhv_book_label", u"hv_book_label");
  quhv_book_label = DesignQuery(this, u"quhv_book_label",
                                u"SELECT TOP 1000000000\n* from hv_book_label\nwhere hv_book_label_to_print = true");
  tbhv_book_data_query = DesignTable(this, u"tbhv_book_data_query", u"hv_book_query", "DBBrevane",
                                     u"hv_book_query_type = '1'", u"@hv_book_query_numb");
  tbhv_book_label_query =
      DesignTable(this, u"tbhv_book_label_query", u"hv_book_query", "DBBrevane", u"hv_book_query_type = '2'");
  tbhv_book_import = DesignTable(this, u"tbhv_book_import", u"hv_book_import");
  tbhv_book_sync = DesignTable(this, u"tbhv_book_sync", u"hv_book_sync");
  tbhv_book_whereis = DesignTable(this, u"tbhv_book_whereis", u"hv_book_whereis");
  tbhv_book_lend = DesignTable(this, u"tbhv_book_lend", u"hv_book_lend");
  dm9100 = this;
}

Tdm9100::~Tdm9100() {
  if (dm9100 == this) dm9100 = nullptr;
}

}  // namespace dovra
