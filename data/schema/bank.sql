-- Bank: institutions, accounts, movements, statements and the report and working tables.

-- hv_bank_balance: one balance row per account.
CREATE TABLE hv_bank_balance (
  hv_bank_balance_acct_desc WIDESTRING(100), -- as the account description
  hv_bank_balance_acct_id INTEGER,
  hv_bank_balance_active BOOLEAN DEFAULT FALSE,
  hv_bank_balance_balance DOUBLE,
  hv_bank_balance_datetime DATETIME,
  hv_bank_balance_inst_desc WIDESTRING(100), -- as the institution name
  hv_bank_balance_inst_id INTEGER,
  hv_bank_balance_reconciled_datetime DATETIME,
  hv_bank_balance_reconciledbalance DOUBLE,
  hv_bank_balance_type_desc WIDESTRING(100), -- as the account kind
  hv_bank_balance_type_id INTEGER
);

-- hv_bank_query: bank page layouts.
CREATE TABLE hv_bank_query (
  hv_bank_query_id AUTOINC(INTEGER), -- every system table has an autoincrement key named after it
  hv_bank_query_non_visio INTEGER,
  hv_bank_query_numb INTEGER,
  hv_bank_query_query WIDEMEMO,
  hv_bank_query_type WIDESTRING(1) -- every layout type is one character; "= 1" and "= '1'" read it alike
);

-- hv_bank_party: parties of movements (type "A" per account).
CREATE TABLE hv_bank_party (
  hv_bank_party_id AUTOINC(INTEGER),
  hv_bank_party_clean BOOLEAN DEFAULT FALSE,
  hv_bank_party_name WIDESTRING(100),
  hv_bank_party_pref_debcred WIDESTRING(1),
  hv_bank_party_pref_moveamnt DOUBLE,
  hv_bank_party_pref_movecatg_id INTEGER,
  hv_bank_party_type WIDESTRING(1),
  PRIMARY KEY @hv_bank_party_id (hv_bank_party_id)
);

-- hv_bank_acct: accounts.
CREATE TABLE hv_bank_acct (
  hv_bank_acct_id AUTOINC(INTEGER),
  hv_bank_acct_active BOOLEAN DEFAULT FALSE,
  hv_bank_acct_curr_id INTEGER,
  hv_bank_acct_curr_rate DOUBLE,
  hv_bank_acct_desc WIDESTRING(100),
  hv_bank_acct_info WIDESTRING(250), -- the information edit takes 250 while the bank list gives 98: the wider
  hv_bank_acct_inst_id INTEGER,
  hv_bank_acct_number WIDESTRING(25),
  hv_bank_acct_owner_id INTEGER,
  hv_bank_acct_reference WIDESTRING(12),
  hv_bank_acct_register_datetime DATETIME,
  hv_bank_acct_type_id INTEGER,
  PRIMARY KEY @hv_bank_acct_id (hv_bank_acct_id)
);

-- hv_bank_hist: movements.
CREATE TABLE hv_bank_hist (
  hv_bank_hist_id AUTOINC(INTEGER),
  hv_bank_hist_acct_id INTEGER,
  hv_bank_hist_action_id INTEGER,
  hv_bank_hist_alert WIDESTRING(1),
  hv_bank_hist_catg_id INTEGER,
  hv_bank_hist_cheque BOOLEAN DEFAULT FALSE,
  hv_bank_hist_cheque_num INTEGER,
  hv_bank_hist_credit DOUBLE,
  hv_bank_hist_debcred WIDESTRING(1),
  hv_bank_hist_debit DOUBLE,
  hv_bank_hist_info WIDESTRING(250),
  hv_bank_hist_move_date DATE,
  hv_bank_hist_party_id INTEGER,
  hv_bank_hist_real_amount DOUBLE,
  hv_bank_hist_reconcile WIDESTRING(1),
  hv_bank_hist_reconcile_datetime DATETIME,
  hv_bank_hist_reconcile_type WIDESTRING(20), -- a short code
  hv_bank_hist_reference WIDESTRING(12),
  hv_bank_hist_register_datetime DATETIME,
  PRIMARY KEY @hv_bank_hist_id (hv_bank_hist_id)
);

-- hv_bank_catg: movement categories.
CREATE TABLE hv_bank_catg (
  hv_bank_catg_id AUTOINC(INTEGER),
  hv_bank_catg_clean BOOLEAN DEFAULT FALSE,
  hv_bank_catg_desc WIDESTRING(100),
  PRIMARY KEY @hv_bank_catg_id (hv_bank_catg_id)
);

-- hv_bank_reference: reference counters (B, A, D, C, V).
CREATE TABLE hv_bank_reference (
  hv_bank_reference_char WIDESTRING(1),
  hv_bank_reference_clean BOOLEAN DEFAULT FALSE,
  hv_bank_reference_numb INTEGER
);

-- hv_bank_cheque: cheque counters per account.
CREATE TABLE hv_bank_cheque (
  hv_bank_cheque_acct_id INTEGER,
  hv_bank_cheque_lastnum INTEGER
);

-- hv_bank_action: predefined movements per account.
CREATE TABLE hv_bank_action (
  hv_bank_action_id AUTOINC(INTEGER),
  hv_bank_action_acct_id INTEGER,
  hv_bank_action_amount DOUBLE,
  hv_bank_action_catg_id INTEGER,
  hv_bank_action_cheque BOOLEAN DEFAULT FALSE,
  hv_bank_action_desc WIDESTRING(100),
  hv_bank_action_party_id_1 INTEGER,
  hv_bank_action_party_id_2 INTEGER,
  hv_bank_action_type WIDESTRING(1),
  PRIMARY KEY @hv_bank_action_id (hv_bank_action_id)
);

-- hv_bank_type: account kinds.
CREATE TABLE hv_bank_type (
  hv_bank_type_id AUTOINC(INTEGER),
  hv_bank_type_clean BOOLEAN DEFAULT FALSE,
  hv_bank_type_desc WIDESTRING(100),
  PRIMARY KEY @hv_bank_type_id (hv_bank_type_id)
);

-- hv_bank_inst: institutions.
CREATE TABLE hv_bank_inst (
  hv_bank_inst_id AUTOINC(INTEGER),
  hv_bank_inst_address1 WIDESTRING(100),
  hv_bank_inst_address2 WIDESTRING(100),
  hv_bank_inst_city WIDESTRING(100),
  hv_bank_inst_contact_name WIDESTRING(100),
  hv_bank_inst_contact_phone WIDESTRING(100), -- the telephone edit takes 100 while the bank list gives 35: the wider
  hv_bank_inst_coun_id INTEGER,
  hv_bank_inst_email WIDESTRING(250),
  hv_bank_inst_info WIDESTRING(250), -- the information edit takes 250 while the bank list gives 98: the wider
  hv_bank_inst_name WIDESTRING(100),
  hv_bank_inst_reference WIDESTRING(12),
  hv_bank_inst_register_datetime DATETIME,
  hv_bank_inst_statement_id INTEGER,
  hv_bank_inst_website WIDESTRING(250),
  hv_bank_inst_zipcode WIDESTRING(10),
  PRIMARY KEY @hv_bank_inst_id (hv_bank_inst_id)
);

-- hv_bank_statement: statement file layouts.
CREATE TABLE hv_bank_statement (
  hv_bank_statement_id AUTOINC(INTEGER),
  hv_bank_statement_desc WIDESTRING(100),
  hv_bank_statement_extension WIDESTRING(10),
  PRIMARY KEY @hv_bank_statement_id (hv_bank_statement_id)
);

-- hv_bank_stathist: statement files already imported.
CREATE TABLE hv_bank_stathist (
  hv_bank_stathist_file_datetime DATETIME,
  hv_bank_stathist_file_name WIDESTRING(250), -- a path: 250
  hv_bank_stathist_imp_datetime DATETIME,
  hv_bank_stathist_imp_status WIDESTRING(1)
);

-- hv_bank_statcode: code words found in statement texts.
CREATE TABLE hv_bank_statcode (
  hv_bank_statcode_id AUTOINC(INTEGER), -- every system table has an autoincrement key named after it
  hv_bank_statcode_desc WIDESTRING(100), -- a name or short text: 100
  hv_bank_statcode_lang WIDESTRING(2),
  hv_bank_statcode_text WIDESTRING(100) -- a name or short text: 100
);

-- hv_bank_import: staging of the statement import.
CREATE TABLE hv_bank_import (
  hv_bank_import_file_datetime DATETIME,
  hv_bank_import_file_name WIDESTRING(250), -- a path: 250
  hv_bank_import_fld_amount DOUBLE,
  hv_bank_import_fld_catg WIDESTRING(100), -- a name or short text: 100
  hv_bank_import_fld_date DATETIME,
  hv_bank_import_fld_header WIDESTRING(100), -- a name or short text: 100
  hv_bank_import_fld_memo WIDESTRING(100), -- a name or short text: 100
  hv_bank_import_fld_num WIDESTRING(100), -- a name or short text: 100
  hv_bank_import_fld_payee WIDESTRING(100), -- a name or short text: 100
  hv_bank_import_fld_status WIDESTRING(1),
  hv_bank_import_format_file WIDESTRING(100), -- a name or short text: 100
  hv_bank_import_register_datetime DATETIME
);

-- hv_bank_repo_5200: report table RB52xx.
CREATE TABLE hv_bank_repo_5200 (
  hv_bank_repo_5200_id AUTOINC(INTEGER),
  hv_bank_repo_5200_acct_date DATETIME,
  hv_bank_repo_5200_acct_desc WIDESTRING(100), -- a name or short text: 100
  hv_bank_repo_5200_acct_id INTEGER,
  hv_bank_repo_5200_acct_saldo_curr DOUBLE,
  hv_bank_repo_5200_acct_saldo_glob DOUBLE,
  hv_bank_repo_5200_curr_desc WIDESTRING(3), -- as the currency code
  hv_bank_repo_5200_inst_desc WIDESTRING(100), -- a name or short text: 100
  hv_bank_repo_5200_type_desc WIDESTRING(100) -- a name or short text: 100
);

-- hv_bank_repo_5300: report table RB53xx.
CREATE TABLE hv_bank_repo_5300 (
  hv_bank_repo_5300_id AUTOINC(INTEGER),
  hv_bank_repo_5300_acct_desc WIDESTRING(100), -- a name or short text: 100
  hv_bank_repo_5300_acct_id INTEGER,
  hv_bank_repo_5300_amnt_cred_text WIDESTRING(50), -- a formatted amount
  hv_bank_repo_5300_amnt_deb_text WIDESTRING(50), -- a formatted amount
  hv_bank_repo_5300_amount_cred DOUBLE,
  hv_bank_repo_5300_amount_deb DOUBLE,
  hv_bank_repo_5300_amount_full DOUBLE,
  hv_bank_repo_5300_catg_desc WIDESTRING(100), -- a name or short text: 100
  hv_bank_repo_5300_cheque INTEGER,
  hv_bank_repo_5300_curr_desc WIDESTRING(3), -- as the currency code
  hv_bank_repo_5300_date DATETIME,
  hv_bank_repo_5300_dc_type WIDESTRING(2),
  hv_bank_repo_5300_debcred WIDESTRING(100), -- a name or short text: 100
  hv_bank_repo_5300_info WIDESTRING(250), -- as the movement's information
  hv_bank_repo_5300_linetype INTEGER,
  hv_bank_repo_5300_party_desc WIDESTRING(100), -- a name or short text: 100
  hv_bank_repo_5300_reconc WIDESTRING(100) -- a name or short text: 100
);

-- hv_bank_repo_5400: report table RB54xx.
CREATE TABLE hv_bank_repo_5400 (
  hv_bank_repo_5400_id AUTOINC(INTEGER),
  hv_bank_repo_5400_acct_desc WIDESTRING(100), -- a name or short text: 100
  hv_bank_repo_5400_acct_id INTEGER,
  hv_bank_repo_5400_amnt_1 DOUBLE,
  hv_bank_repo_5400_amnt_6 DOUBLE,
  hv_bank_repo_5400_amnt_cur_1 DOUBLE,
  hv_bank_repo_5400_amnt_cur_2 DOUBLE,
  hv_bank_repo_5400_amnt_cur_3 DOUBLE,
  hv_bank_repo_5400_amnt_cur_4 DOUBLE,
  hv_bank_repo_5400_amnt_cur_5 DOUBLE,
  hv_bank_repo_5400_amnt_cur_6 DOUBLE,
  hv_bank_repo_5400_amnt_cur_tot DOUBLE,
  hv_bank_repo_5400_amnt_tot DOUBLE,
  hv_bank_repo_5400_curr_desc WIDESTRING(3), -- as the currency code
  hv_bank_repo_5400_curr_rate DOUBLE,
  hv_bank_repo_5400_line_id INTEGER,
  hv_bank_repo_5400_line_order WIDESTRING(2),
  hv_bank_repo_5400_line_type WIDESTRING(2),
  hv_bank_repo_5400_text WIDESTRING(100), -- a name or short text: 100
  hv_bank_repo_5400_text_1 WIDESTRING(100), -- a name or short text: 100
  hv_bank_repo_5400_text_6 WIDESTRING(100), -- a name or short text: 100
  hv_bank_repo_5400_text_total WIDESTRING(100), -- a name or short text: 100
  hv_bank_repo_5400_amnt_2 DOUBLE,
  hv_bank_repo_5400_amnt_3 DOUBLE,
  hv_bank_repo_5400_amnt_4 DOUBLE,
  hv_bank_repo_5400_amnt_5 DOUBLE
);

-- hv_bank_1acc_show: movements page working table.
CREATE TABLE hv_bank_1acc_show (
  hv_bank_1acc_show_id AUTOINC(INTEGER),
  hv_bank_1acc_show_acct_id INTEGER,
  hv_bank_1acc_show_alert WIDESTRING(1),
  hv_bank_1acc_show_catg WIDESTRING(100),
  hv_bank_1acc_show_catg_id INTEGER,
  hv_bank_1acc_show_cheque_num INTEGER,
  hv_bank_1acc_show_credit DOUBLE,
  hv_bank_1acc_show_debcred WIDESTRING(1),
  hv_bank_1acc_show_debit DOUBLE,
  hv_bank_1acc_show_line_id INTEGER,
  hv_bank_1acc_show_move_date DATE,
  hv_bank_1acc_show_party WIDESTRING(100),
  hv_bank_1acc_show_party_id INTEGER,
  hv_bank_1acc_show_partycatg WIDESTRING(200),
  hv_bank_1acc_show_reconcile WIDESTRING(1),
  hv_bank_1acc_show_reference WIDESTRING(12),
  hv_bank_1acc_show_running_total DOUBLE,
  hv_bank_1acc_show_clean BOOLEAN DEFAULT FALSE,
  PRIMARY KEY @hv_bank_1acc_show_id (hv_bank_1acc_show_id)
);
CREATE INDEX @hv_bank_1acc_show_acct_id ON hv_bank_1acc_show (hv_bank_1acc_show_acct_id);
CREATE INDEX @hv_bank_1acc_show_reference ON hv_bank_1acc_show (hv_bank_1acc_show_reference);

-- hv_bank_acts_show: accounts overview working table (columns named hv_bank_show_*).
CREATE TABLE hv_bank_acts_show (
  hv_bank_show_acct_id INTEGER,
  hv_bank_show_type_id INTEGER,
  hv_bank_show_inst_id INTEGER,
  hv_bank_show_id AUTOINC(INTEGER), -- the overview names its columns hv_bank_show_*
  hv_bank_show_acct_desc WIDESTRING(200),
  hv_bank_show_balance DOUBLE,
  hv_bank_show_bank_balance DOUBLE,
  hv_bank_show_curr_desc WIDESTRING(3),
  hv_bank_show_curr_rate DOUBLE,
  hv_bank_show_type_desc WIDESTRING(100),
  hv_bank_show_inst_desc WIDESTRING(100),
  hv_bank_show_clean BOOLEAN DEFAULT FALSE,
  PRIMARY KEY @hv_bank_acts_show_id (hv_bank_show_id)
);
