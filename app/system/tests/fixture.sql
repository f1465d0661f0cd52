-- The small database of the services' tests: the tables they read, with
-- the columns they read as the master makes them, and each test's rows in
-- a known order. The part before the first "-- rows:" line is made for
-- every test; a test adds the rows of the parts it names. Statements end
-- with ";" at the end of a line.

CREATE TABLE hv_syst_multi (
  hv_syst_multi_id AUTOINC(INTEGER),
  hv_syst_multi_lang WIDESTRING(2),
  hv_syst_multi_code WIDESTRING(50),
  hv_syst_multi_text WIDESTRING(1000),
  hv_syst_multi_form WIDESTRING(4),
  hv_syst_multi_tag WIDESTRING(6)
);
CREATE TABLE hv_syst_whoami (
  hv_syst_whoami_id AUTOINC(INTEGER),
  hv_syst_whoami_filled BOOLEAN DEFAULT FALSE,
  hv_syst_whoami_firstname WIDESTRING(100)
);
CREATE TABLE hv_syst_master (
  hv_syst_master_id AUTOINC(INTEGER),
  hv_syst_master_website WIDESTRING(250),
  hv_syst_master_email WIDESTRING(250),
  hv_syst_master_internet_home WIDESTRING(250)
);
CREATE TABLE hv_comp_hist (
  hv_comp_hist_id AUTOINC(INTEGER),
  hv_comp_hist_compwinepost WIDESTRING(4),
  hv_comp_hist_number INTEGER
);
CREATE TABLE hv_syst_mess (
  hv_syst_mess_id AUTOINC(INTEGER),
  hv_syst_mess_datetime DATETIME,
  hv_syst_mess_showinfo WIDESTRING(250),
  hv_syst_mess_status WIDESTRING(1),
  hv_syst_mess_type WIDESTRING(100),
  hv_syst_mess_view_text WIDESTRING(100),
  PRIMARY KEY @hv_syst_mess_id (hv_syst_mess_id)
);
CREATE TABLE hv_syst_totals (
  hv_syst_totals_id AUTOINC(INTEGER),
  hv_syst_totals_type WIDESTRING(4),
  hv_syst_totals_group WIDESTRING(100),
  hv_syst_totals_text1 WIDESTRING(100),
  hv_syst_totals_numb1 INTEGER,
  hv_syst_totals_text2 WIDESTRING(100)
);

-- rows: texts
-- The look-ups' table, in this stored order: a family row before the
-- exact rows, two exact rows for one key, an accelerator mark, a code in
-- lower case, a message, a hint before a caption, a smooth panel's
-- caption, a tag no walk uses and a row whose form and tag are no number.
INSERT INTO hv_syst_multi (hv_syst_multi_lang, hv_syst_multi_code, hv_syst_multi_text, hv_syst_multi_form, hv_syst_multi_tag) VALUES ('EN', 'lb_name', 'Family', '12xx', '0');
INSERT INTO hv_syst_multi (hv_syst_multi_lang, hv_syst_multi_code, hv_syst_multi_text, hv_syst_multi_form, hv_syst_multi_tag) VALUES ('EN', 'lb_name', 'Exact', '1216', '0');
INSERT INTO hv_syst_multi (hv_syst_multi_lang, hv_syst_multi_code, hv_syst_multi_text, hv_syst_multi_form, hv_syst_multi_tag) VALUES ('EN', 'lb_name', 'Second', '1216', '0');
INSERT INTO hv_syst_multi (hv_syst_multi_lang, hv_syst_multi_code, hv_syst_multi_text, hv_syst_multi_form, hv_syst_multi_tag) VALUES ('EN', 'bt_save', '&Save', '1216', '0');
INSERT INTO hv_syst_multi (hv_syst_multi_lang, hv_syst_multi_code, hv_syst_multi_text, hv_syst_multi_form, hv_syst_multi_tag) VALUES ('en', 'lb_name', 'lower', '1216', '0');
INSERT INTO hv_syst_multi (hv_syst_multi_lang, hv_syst_multi_code, hv_syst_multi_text, hv_syst_multi_form, hv_syst_multi_tag) VALUES ('EN', 'lb_msg1', 'Saved.', '1216', '121601');
INSERT INTO hv_syst_multi (hv_syst_multi_lang, hv_syst_multi_code, hv_syst_multi_text, hv_syst_multi_form, hv_syst_multi_tag) VALUES ('EN', 'gr_list', 'Grid hint', '1216', '1');
INSERT INTO hv_syst_multi (hv_syst_multi_lang, hv_syst_multi_code, hv_syst_multi_text, hv_syst_multi_form, hv_syst_multi_tag) VALUES ('EN', 'gr_list', 'Grid', '1216', '0');
INSERT INTO hv_syst_multi (hv_syst_multi_lang, hv_syst_multi_code, hv_syst_multi_text, hv_syst_multi_form, hv_syst_multi_tag) VALUES ('EN', 'pn_frame', 'Frame', '1216', '0');
INSERT INTO hv_syst_multi (hv_syst_multi_lang, hv_syst_multi_code, hv_syst_multi_text, hv_syst_multi_form, hv_syst_multi_tag) VALUES ('EN', 'lb_name', 'Five', '1216', '5');
INSERT INTO hv_syst_multi (hv_syst_multi_lang, hv_syst_multi_code, hv_syst_multi_text, hv_syst_multi_form, hv_syst_multi_tag) VALUES ('EN', 'lb_bad', 'x', '12x6', 'abc');

-- rows: broken
-- Rows no look-up may match: NULL code, NULL text, empty code.
INSERT INTO hv_syst_multi (hv_syst_multi_lang, hv_syst_multi_code, hv_syst_multi_text, hv_syst_multi_form, hv_syst_multi_tag) VALUES ('EN', NULL, 'No code', '1216', '0');
INSERT INTO hv_syst_multi (hv_syst_multi_lang, hv_syst_multi_code, hv_syst_multi_text, hv_syst_multi_form, hv_syst_multi_tag) VALUES ('EN', 'lb_empty', NULL, '1216', '0');
INSERT INTO hv_syst_multi (hv_syst_multi_lang, hv_syst_multi_code, hv_syst_multi_text, hv_syst_multi_form, hv_syst_multi_tag) VALUES ('EN', '', 'Nameless', '1216', '0');
INSERT INTO hv_syst_multi (hv_syst_multi_lang, hv_syst_multi_code, hv_syst_multi_text, hv_syst_multi_form, hv_syst_multi_tag) VALUES ('EN', 'lb_empty', 'Later', '1216', '0');

-- rows: greeting
INSERT INTO hv_syst_multi (hv_syst_multi_lang, hv_syst_multi_code, hv_syst_multi_text, hv_syst_multi_form, hv_syst_multi_tag) VALUES ('EN', 'lb_whoami', 'Welcome', '1000', '10');
INSERT INTO hv_syst_multi (hv_syst_multi_lang, hv_syst_multi_code, hv_syst_multi_text, hv_syst_multi_form, hv_syst_multi_tag) VALUES ('DE', 'lb_whoami', 'Willkommen', '1000', '10');

-- rows: owner
INSERT INTO hv_syst_whoami (hv_syst_whoami_filled, hv_syst_whoami_firstname) VALUES (TRUE, ' Anna ');

-- rows: website
-- Another site, the product's address, an empty home page.
INSERT INTO hv_syst_master (hv_syst_master_website, hv_syst_master_email, hv_syst_master_internet_home) VALUES ('https://old.example/', :email, '');

-- rows: wine
INSERT INTO hv_comp_hist (hv_comp_hist_compwinepost, hv_comp_hist_number) VALUES ('wine', 1000);
INSERT INTO hv_comp_hist (hv_comp_hist_compwinepost, hv_comp_hist_number) VALUES ('wine', 234);
INSERT INTO hv_comp_hist (hv_comp_hist_compwinepost, hv_comp_hist_number) VALUES ('comp', 7);

-- rows: one message
INSERT INTO hv_syst_mess (hv_syst_mess_status, hv_syst_mess_type, hv_syst_mess_view_text) VALUES ('N', 'a', 'one');

-- rows: five messages
INSERT INTO hv_syst_mess (hv_syst_mess_status, hv_syst_mess_type, hv_syst_mess_view_text) VALUES ('N', 'a', 'one');
INSERT INTO hv_syst_mess (hv_syst_mess_status, hv_syst_mess_type, hv_syst_mess_view_text) VALUES ('N', 'a', 'two');
INSERT INTO hv_syst_mess (hv_syst_mess_status, hv_syst_mess_type, hv_syst_mess_view_text) VALUES ('N', 'a', 'three');
INSERT INTO hv_syst_mess (hv_syst_mess_status, hv_syst_mess_type, hv_syst_mess_view_text) VALUES ('N', 'a', 'four');
INSERT INTO hv_syst_mess (hv_syst_mess_status, hv_syst_mess_type, hv_syst_mess_view_text) VALUES ('N', 'a', 'five');
