#include "app/modules/bank/hv9500.h"

#include "app/system/DesignedSets.h"

namespace dovra {

Tdm9500* dm9500 = nullptr;

Tdm9500::Tdm9500(platform::TComponent* owner) : platform::TDataModule(owner) {
  SetName(u"dm9500");
  tbhv_bank_balance = DesignTable(this, u"tbhv_bank_balance", u"hv_bank_balance");
  tbhv_bank_acts_query =
      DesignTable(this, u"tbhv_bank_acts_query", u"hv_bank_query", "DBBrevane", u"hv_bank_query_type = '1'");
  tbhv_bank_1acc_query =
      DesignTable(this, u"tbhv_bank_1acc_query", u"hv_bank_query", "DBBrevane", u"hv_bank_query_type = '0'");
  tbhv_bank_maint_query =
      DesignTable(this, u"tbhv_bank_maint_query", u"hv_bank_query", "DBBrevane", u"hv_bank_query_type = '2'");
  tbhv_bank_party = DesignTable(this, u"tbhv_bank_party", u"hv_bank_party");
  tbhv_bank_acct = DesignTable(this, u"tbhv_bank_acct", u"hv_bank_acct");
  tbhv_bank_hist = DesignTable(this, u"tbhv_bank_hist", u"hv_bank_hist");
  tbhv_bank_catg = DesignTable(this, u"tbhv_bank_catg", u"hv_bank_catg");
  tbhv_bank_reference = DesignTable(this, u"tbhv_bank_reference", u"hv_bank_reference");
  tbhv_bank_cheque = DesignTable(this, u"tbhv_bank_cheque", u"hv_bank_cheque");
  tbhv_bank_action = DesignTable(this, u"tbhv_bank_action", u"hv_bank_action");
  tbhv_bank_type = DesignTable(this, u"tbhv_bank_type", u"hv_bank_type");
  tbhv_bank_inst = DesignTable(this, u"tbhv_bank_inst", u"hv_bank_inst");
  tbhv_bank_statement = DesignTable(this, u"tbhv_bank_statement", u"hv_bank_statement");
  tbhv_bank_stathist = DesignTable(this, u"tbhv_bank_stathist", u"hv_bank_stathist");
  tbhv_bank_statcode = DesignTable(this, u"tbhv_bank_statcode", u"hv_bank_statcode");
  tbhv_bank_import = DesignTable(this, u"tbhv_bank_import", u"hv_bank_import");
  tbhv_bank_repo_5200 = DesignTable(this, u"tbhv_bank_repo_5200", u"hv_bank_repo_5200");
  tbhv_bank_repo_5300 = DesignTable(this, u"tbhv_bank_repo_5300", u"hv_bank_repo_5300");
  tbhv_bank_repo_5400 = DesignTable(this, u"tbhv_bank_repo_5400", u"hv_bank_repo_5400");
  dm9500 = this;
}

Tdm9500::~Tdm9500() {
  if (dm9500 == this) dm9500 = nullptr;
}

}  // namespace dovra
