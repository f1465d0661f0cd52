-- People: persons, anniversaries, their look-ups, the import and the birthday calendar.

-- hv_peop_hist: one row per person.
CREATE TABLE hv_peop_hist (
  hv_peop_hist_id AUTOINC(INTEGER),
  hv_peop_hist_address1 WIDESTRING(100),
  hv_peop_hist_address2 WIDESTRING(100),
  hv_peop_hist_birthdate1 DATETIME,
  hv_peop_hist_birthdate2 DATETIME,
  hv_peop_hist_catg_id INTEGER,
  hv_peop_hist_city WIDESTRING(100),
  hv_peop_hist_coun_id INTEGER,
  hv_peop_hist_email WIDESTRING(250),
  hv_peop_hist_first1 WIDESTRING(100),
  hv_peop_hist_first2 WIDESTRING(100),
  hv_peop_hist_image_yn BOOLEAN DEFAULT FALSE,
  hv_peop_hist_info WIDESTRING(250),
  hv_peop_hist_inputtype WIDESTRING(20), -- a short code
  hv_peop_hist_last WIDESTRING(100),
  hv_peop_hist_owner_id INTEGER,
  hv_peop_hist_phone1_id INTEGER,
  hv_peop_hist_phone1_num WIDESTRING(22),
  hv_peop_hist_phone2_id INTEGER,
  hv_peop_hist_phone2_num WIDESTRING(22),
  hv_peop_hist_reference WIDESTRING(12),
  hv_peop_hist_register_datetime DATETIME,
  hv_peop_hist_state WIDESTRING(100), -- a name or short text: 100
  hv_peop_hist_website WIDESTRING(250),
  hv_peop_hist_zipcode WIDESTRING(10),
  PRIMARY KEY @hv_peop_hist_id (hv_peop_hist_id)
);

-- hv_peop_anni: anniversaries.
CREATE TABLE hv_peop_anni (
  hv_peop_anni_id AUTOINC(INTEGER),
  hv_peop_anni_date DATETIME,
  hv_peop_anni_hist_id INTEGER,
  hv_peop_anni_info_date DATETIME,
  hv_peop_anni_info_done BOOLEAN DEFAULT FALSE,
  hv_peop_anni_name WIDESTRING(250), -- a person's names, two texts of 100
  hv_peop_anni_owner_id INTEGER,
  hv_peop_anni_type WIDESTRING(10), -- Main, Partner or Child
  PRIMARY KEY @hv_peop_anni_id (hv_peop_anni_id)
);

-- hv_peop_catg: person categories.
CREATE TABLE hv_peop_catg (
  hv_peop_catg_id AUTOINC(INTEGER),
  hv_peop_catg_clean BOOLEAN DEFAULT FALSE,
  hv_peop_catg_desc WIDESTRING(100), -- a name or short text: 100
  PRIMARY KEY @hv_peop_catg_id (hv_peop_catg_id)
);

-- hv_peop_phone: telephone types.
CREATE TABLE hv_peop_phone (
  hv_peop_phone_id AUTOINC(INTEGER),
  hv_peop_phone_clean BOOLEAN DEFAULT FALSE,
  hv_peop_phone_desc WIDESTRING(100), -- a name or short text: 100
  PRIMARY KEY @hv_peop_phone_id (hv_peop_phone_id)
);

-- hv_peop_reference: reference counters per letter.
CREATE TABLE hv_peop_reference (
  hv_peop_reference_char WIDESTRING(1),
  hv_peop_reference_clean BOOLEAN DEFAULT FALSE,
  hv_peop_reference_numb INTEGER
);

-- hv_peop_query: contacts and anniversaries layouts.
CREATE TABLE hv_peop_query (
  hv_peop_query_id AUTOINC(INTEGER),
  hv_peop_query_name WIDESTRING(100),
  hv_peop_query_non_visio INTEGER,
  hv_peop_query_numb INTEGER,
  hv_peop_query_query WIDEMEMO,
  hv_peop_query_type WIDESTRING(1)
);
CREATE INDEX @hv_peop_query_numb ON hv_peop_query (hv_peop_query_numb);

-- hv_peop_child: children of a person.
CREATE TABLE hv_peop_child (
  hv_peop_child_id AUTOINC(INTEGER),
  hv_peop_child_hist_id INTEGER,
  hv_peop_child_name WIDESTRING(100),
  hv_peop_child_num INTEGER,
  hv_peop_child_status BOOLEAN DEFAULT FALSE,
  hv_peop_child_birthdate DATETIME,
  PRIMARY KEY @hv_peop_child_id (hv_peop_child_id)
);

-- hv_peop_social: social-network entries of a person.
CREATE TABLE hv_peop_social (
  hv_peop_social_hist_id INTEGER,
  hv_peop_social_num INTEGER,
  hv_peop_social_status BOOLEAN DEFAULT FALSE,
  hv_peop_social_netw WIDESTRING(100), -- a name or short text: 100
  hv_peop_social_user WIDESTRING(100), -- a name or short text: 100
  hv_peop_social_webs WIDESTRING(250) -- a web address: 250
);

-- hv_peop_wema: extra e-mail addresses and web sites.
CREATE TABLE hv_peop_wema (
  hv_peop_wema_content WIDESTRING(250), -- an e-mail or web address
  hv_peop_wema_type WIDESTRING(1),
  hv_peop_wema_hist_id INTEGER,
  hv_peop_wema_num INTEGER,
  hv_peop_wema_status BOOLEAN DEFAULT FALSE
);

-- hv_peop_import: staging of the people import.
CREATE TABLE hv_peop_import (
  hv_peop_import_id AUTOINC(INTEGER),
  hv_peop_import_address1 WIDESTRING(250), -- an address text: 250
  hv_peop_import_address2 WIDESTRING(250), -- an address text: 250
  hv_peop_import_birthdate1 DATETIME,
  hv_peop_import_birthdate2 DATETIME,
  hv_peop_import_catg WIDESTRING(100), -- a name or short text: 100
  hv_peop_import_city WIDESTRING(100), -- a name or short text: 100
  hv_peop_import_coun WIDESTRING(100), -- a name or short text: 100
  hv_peop_import_email WIDESTRING(250), -- the import cuts it to 250
  hv_peop_import_first1 WIDESTRING(100), -- a name or short text: 100
  hv_peop_import_first2 WIDESTRING(100), -- a name or short text: 100
  hv_peop_import_info WIDESTRING(250), -- the import cuts it to 250
  hv_peop_import_last WIDESTRING(100), -- a name or short text: 100
  hv_peop_import_owner WIDESTRING(100), -- a name or short text: 100
  hv_peop_import_phone1 WIDESTRING(100), -- a name or short text: 100
  hv_peop_import_phone1_num WIDESTRING(22), -- the import cuts it to 22
  hv_peop_import_phone2 WIDESTRING(100), -- a name or short text: 100
  hv_peop_import_phone2_num WIDESTRING(22), -- the import cuts it to 22
  hv_peop_import_state WIDESTRING(100), -- a name or short text: 100
  hv_peop_import_website WIDESTRING(250), -- the import cuts it to 250
  hv_peop_import_yesno BOOLEAN DEFAULT FALSE,
  hv_peop_import_zipcode WIDESTRING(12) -- the import cuts it to 12
);
CREATE UNIQUE INDEX @hv_peop_import_id ON hv_peop_import (hv_peop_import_id);

-- hv_peop_repo_outlook: report of the contact check of the people import.
CREATE TABLE hv_peop_repo_outlook (
  hv_peop_repo_outlook_id AUTOINC(INTEGER),
  hv_peop_repo_outlook_first1 WIDESTRING(100),
  hv_peop_repo_outlook_info WIDESTRING(250),
  hv_peop_repo_outlook_last WIDESTRING(100),
  hv_peop_repo_outlook_reference WIDESTRING(12),
  hv_peop_repo_outlook_new_datetime DATETIME,
  hv_peop_repo_outlook_register_datetime DATETIME,
  PRIMARY KEY @hv_peop_repo_outlook_id (hv_peop_repo_outlook_id)
);

-- hv_peop_calendar: birthday-calendar report table.
CREATE TABLE hv_peop_calendar (
  hv_peop_calendar_id AUTOINC(INTEGER),
  hv_peop_calendar_day INTEGER,
  hv_peop_calendar_month INTEGER,
  hv_peop_calendar_monthday_text WIDESTRING(4),
  hv_peop_calendar_name WIDESTRING(500),
  hv_peop_calender_monthname_local WIDESTRING(25), -- spelt "calender" as the calendar code names it
  hv_peop_calender_orderphoto INTEGER -- an order number, only sorted on
);
CREATE UNIQUE INDEX @hv_peop_calendar_month ON hv_peop_calendar (hv_peop_calendar_month, hv_peop_calendar_day);

-- hv_peop_calendar_photo: month photos of the birthday calendar.
CREATE TABLE hv_peop_calendar_photo (
  hv_peop_calendar_photo_filename WIDESTRING(250), -- a path: 250
  hv_peop_calendar_photo_filename_small WIDESTRING(100), -- a name or short text: 100
  hv_peop_calendar_photo_month INTEGER
);
