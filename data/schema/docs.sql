-- Documents and passwords: one table set for both modes ("D" and "Q").

-- hv_docs_hist: documents ("D") and password entries ("Q").
CREATE TABLE hv_docs_hist (
  hv_docs_hist_id AUTOINC(INTEGER),
  hv_docs_hist_alert_date DATE,
  hv_docs_hist_alertyesno BOOLEAN DEFAULT FALSE,
  hv_docs_hist_catg_id INTEGER,
  hv_docs_hist_docdate DATE,
  hv_docs_hist_docdesc WIDESTRING(100),
  hv_docs_hist_docfile WIDESTRING(250),
  hv_docs_hist_docref WIDESTRING(100),
  hv_docs_hist_docspass_info WIDESTRING(1), -- D or Q
  hv_docs_hist_doctype WIDESTRING(100),
  hv_docs_hist_info WIDESTRING(250),
  hv_docs_hist_inst_id INTEGER,
  hv_docs_hist_inst_name WIDESTRING(100),
  hv_docs_hist_login_auto BOOLEAN DEFAULT FALSE,
  hv_docs_hist_login_code WIDESTRING(250), -- the forms take 250: a longer code is never cut short
  hv_docs_hist_login_name WIDESTRING(250), -- as the code
  hv_docs_hist_owner_id INTEGER,
  hv_docs_hist_pass_website WIDESTRING(250), -- a web address: 250
  hv_docs_hist_reference WIDESTRING(25), -- kept at 25 as the documents list gives it; the other references take 12
  hv_docs_hist_register_datetime DATETIME,
  hv_docs_hist_type_id INTEGER,
  hv_docs_hist_coun_id INTEGER,
  hv_docs_hist_inst_address1 WIDESTRING(100),
  hv_docs_hist_inst_address2 WIDESTRING(100),
  hv_docs_hist_inst_city WIDESTRING(100),
  hv_docs_hist_inst_email WIDESTRING(250),
  hv_docs_hist_inst_telnumb WIDESTRING(100),
  hv_docs_hist_inst_website WIDESTRING(250),
  hv_docs_hist_inst_zipcode WIDESTRING(12),
  PRIMARY KEY @hv_docs_hist_id (hv_docs_hist_id)
);
CREATE INDEX @hv_docs_hist_reference ON hv_docs_hist (hv_docs_hist_reference);

-- hv_docs_catg: categories per mode.
CREATE TABLE hv_docs_catg (
  hv_docs_catg_id AUTOINC(INTEGER),
  hv_docs_catg_clean BOOLEAN DEFAULT FALSE,
  hv_docs_catg_desc WIDESTRING(100), -- a name or short text: 100
  hv_docs_catg_docspass_info WIDESTRING(1), -- D or Q
  PRIMARY KEY @hv_docs_catg_id (hv_docs_catg_id)
);

-- hv_docs_type: types per mode.
CREATE TABLE hv_docs_type (
  hv_docs_type_id AUTOINC(INTEGER),
  hv_docs_type_clean BOOLEAN DEFAULT FALSE,
  hv_docs_type_desc WIDESTRING(100), -- a name or short text: 100
  hv_docs_type_docspass_info WIDESTRING(1), -- D or Q
  PRIMARY KEY @hv_docs_type_id (hv_docs_type_id)
);

-- hv_docs_inst: institutions per mode.
CREATE TABLE hv_docs_inst (
  hv_docs_inst_id AUTOINC(INTEGER),
  hv_docs_inst_address1 WIDESTRING(100), -- as the document's institution address it takes over
  hv_docs_inst_address2 WIDESTRING(100), -- as the document's institution address it takes over
  hv_docs_inst_city WIDESTRING(100), -- as the document's institution city
  hv_docs_inst_clean BOOLEAN DEFAULT FALSE,
  hv_docs_inst_contact WIDESTRING(100), -- a name or short text: 100
  hv_docs_inst_coun_id INTEGER,
  hv_docs_inst_desc WIDESTRING(100), -- as the document's institution name
  hv_docs_inst_docspass_info WIDESTRING(1), -- D or Q
  hv_docs_inst_email WIDESTRING(250), -- as the document's institution e-mail
  hv_docs_inst_faxnumb WIDESTRING(100), -- as the telephone
  hv_docs_inst_state WIDESTRING(100), -- a name or short text: 100
  hv_docs_inst_telnumb WIDESTRING(100), -- as the document's institution telephone
  hv_docs_inst_website WIDESTRING(250), -- as the document's institution web site
  hv_docs_inst_zipcode WIDESTRING(12), -- takes the documents' postal codes of 12
  PRIMARY KEY @hv_docs_inst_id (hv_docs_inst_id)
);

-- hv_docs_reference: reference counters per letter and mode.
CREATE TABLE hv_docs_reference (
  hv_docs_reference_char WIDESTRING(1),
  hv_docs_reference_clean BOOLEAN DEFAULT FALSE,
  hv_docs_reference_docspass_info WIDESTRING(1), -- D or Q
  hv_docs_reference_numb INTEGER
);

-- hv_docs_query: documents/passwords layouts.
CREATE TABLE hv_docs_query (
  hv_docs_query_id AUTOINC(INTEGER), -- every system table has an autoincrement key named after it
  hv_docs_query_non_visio INTEGER,
  hv_docs_query_numb INTEGER,
  hv_docs_query_type WIDESTRING(1), -- every layout type is one character; "= 1" and "= '1'" read it alike
  hv_docs_query_query WIDEMEMO
);
CREATE INDEX @hv_docs_query_numb ON hv_docs_query (hv_docs_query_numb);
