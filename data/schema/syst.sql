-- System data shared by every module: settings, texts, reports, alerts, help and the lists that drive the upgrade.

-- hv_syst_coun: countries shared by all modules.
CREATE TABLE hv_syst_coun (
  hv_syst_coun_id AUTOINC(INTEGER),
  hv_syst_coun_desc WIDESTRING(100), -- the record forms take 100 while the system list gives 35: the wider holds what they let through
  hv_syst_coun_clean BOOLEAN DEFAULT FALSE
);
CREATE UNIQUE INDEX @hv_syst_coun_id ON hv_syst_coun (hv_syst_coun_id);

-- hv_syst_lang: languages of books.
CREATE TABLE hv_syst_lang (
  hv_syst_lang_id AUTOINC(INTEGER),
  hv_syst_lang_desc WIDESTRING(100), -- the books form's language combo takes 100
  hv_syst_lang_clean BOOLEAN DEFAULT FALSE,
  PRIMARY KEY @hv_syst_lang_id (hv_syst_lang_id)
);

-- hv_syst_owner: owners shared by all modules.
CREATE TABLE hv_syst_owner (
  hv_syst_owner_id AUTOINC(INTEGER),
  hv_syst_owner_desc WIDESTRING(100), -- the record forms take 100 while the system list gives 35: the wider holds what they let through
  hv_syst_owner_anniyn BOOLEAN DEFAULT FALSE,
  hv_syst_owner_clean BOOLEAN DEFAULT FALSE
);
CREATE UNIQUE INDEX @hv_syst_owner_id ON hv_syst_owner (hv_syst_owner_id);

-- hv_syst_master: the one settings and state row.
CREATE TABLE hv_syst_master (
  hv_syst_master_id AUTOINC(INTEGER),
  hv_syst_master_allow_hint BOOLEAN DEFAULT FALSE,
  hv_syst_master_allow_meteo BOOLEAN DEFAULT FALSE,
  hv_syst_master_alpha_rightyn BOOLEAN DEFAULT FALSE,
  hv_syst_master_autofill BOOLEAN DEFAULT FALSE,
  hv_syst_master_autorun BOOLEAN DEFAULT FALSE,
  hv_syst_master_background_exe BOOLEAN DEFAULT FALSE,
  hv_syst_master_backup_auto BOOLEAN DEFAULT FALSE,
  hv_syst_master_block_finance BOOLEAN DEFAULT FALSE,
  hv_syst_master_book_labelyn BOOLEAN DEFAULT FALSE,
  hv_syst_master_book_readyn BOOLEAN DEFAULT FALSE,
  hv_syst_master_clean_auto BOOLEAN DEFAULT FALSE,
  hv_syst_master_compact_auto BOOLEAN DEFAULT FALSE,
  hv_syst_master_disc_labelyn BOOLEAN DEFAULT FALSE,
  hv_syst_master_disc_readyn BOOLEAN DEFAULT FALSE,
  hv_syst_master_film_labelyn BOOLEAN DEFAULT FALSE,
  hv_syst_master_film_readyn BOOLEAN DEFAULT FALSE,
  hv_syst_master_over_view BOOLEAN DEFAULT FALSE,
  hv_syst_master_todo_open_only BOOLEAN DEFAULT FALSE,
  hv_syst_master_toolbar_show BOOLEAN DEFAULT FALSE,
  hv_syst_master_validate_clicks BOOLEAN DEFAULT FALSE,
  hv_syst_master_bank_1acc_reco INTEGER,
  hv_syst_master_google_all_type INTEGER,
  hv_syst_master_google_type INTEGER,
  hv_syst_master_keep_plan_alerts_days INTEGER,
  hv_syst_master_clipboard_clear INTEGER, -- seconds a copied login code stays on the clipboard
  hv_syst_master_last_order_bank INTEGER,
  hv_syst_master_last_order_medc INTEGER,
  hv_syst_master_last_order_plan INTEGER,
  hv_syst_master_old_hvco_dovra INTEGER,
  hv_syst_master_over_start INTEGER,
  hv_syst_master_peop_signal INTEGER,
  hv_syst_master_todo_signal INTEGER,
  hv_syst_master_clean_last DATETIME,
  hv_syst_master_compact_last DATETIME,
  hv_syst_master_marketing DATETIME,
  hv_syst_master_ebook_dir WIDESTRING(250), -- the e-book folder is kept to 250
  hv_syst_master_history_message BOOLEAN DEFAULT FALSE,
  hv_syst_master_marketing_message BOOLEAN DEFAULT FALSE,
  hv_syst_master_new_cloud BOOLEAN DEFAULT FALSE,
  hv_syst_master_new_dovra BOOLEAN DEFAULT FALSE,
  hv_syst_master_icontray BOOLEAN DEFAULT FALSE,
  hv_syst_master_internet BOOLEAN DEFAULT FALSE,
  hv_syst_master_wave BOOLEAN DEFAULT FALSE,
  hv_syst_master_medc_early_time INTEGER,
  hv_syst_master_medc_evening_time INTEGER,
  hv_syst_master_medc_late_time INTEGER,
  hv_syst_master_medc_morning_time INTEGER,
  hv_syst_master_medc_noon_time INTEGER,
  hv_syst_master_new_free BOOLEAN DEFAULT FALSE,
  hv_syst_master_new_medc BOOLEAN DEFAULT FALSE,
  hv_syst_master_new_pass BOOLEAN DEFAULT FALSE,
  hv_syst_master_new_post BOOLEAN DEFAULT FALSE,
  hv_syst_master_new_wine BOOLEAN DEFAULT FALSE,
  hv_syst_master_socialsite_last WIDESTRING(20), -- a decimal number
  hv_syst_master_version WIDESTRING(20), -- a build number such as 16.160430
  hv_syst_master_website WIDESTRING(250), -- a web address: 250
  hv_syst_master_backup_frequency INTEGER,
  hv_syst_master_clean_frequency INTEGER,
  hv_syst_master_compact_frequency INTEGER,
  hv_syst_master_backup_last DATETIME,
  hv_syst_master_emptydb_last DATETIME,
  hv_syst_master_logged_in_last DATETIME,
  hv_syst_master_logged_in_now DATETIME,
  hv_syst_master_restore_last DATETIME,
  hv_syst_master_backup_version INTEGER,
  hv_syst_master_new_color INTEGER,
  hv_syst_master_book_data_or_image INTEGER,
  hv_syst_master_comp_data_or_image INTEGER,
  hv_syst_master_disc_data_or_image INTEGER,
  hv_syst_master_film_data_or_image INTEGER,
  hv_syst_master_free_data_or_image INTEGER,
  hv_syst_master_peop_data_or_image INTEGER,
  hv_syst_master_post_data_or_image INTEGER,
  hv_syst_master_wine_data_or_image INTEGER,
  hv_syst_master_celsfahr WIDESTRING(1),
  hv_syst_master_cloud_active BOOLEAN DEFAULT FALSE,
  hv_syst_master_global_new BOOLEAN DEFAULT FALSE,
  hv_syst_master_internet_first BOOLEAN DEFAULT FALSE,
  hv_syst_master_menu_flow BOOLEAN DEFAULT FALSE,
  hv_syst_master_new_in_2014 BOOLEAN DEFAULT FALSE,
  hv_syst_master_new_in_2016 BOOLEAN DEFAULT FALSE,
  hv_syst_master_pub_yesno BOOLEAN DEFAULT FALSE,
  hv_syst_master_small_icon BOOLEAN DEFAULT FALSE,
  hv_syst_master_email WIDESTRING(250), -- an e-mail address: 250
  hv_syst_master_identification_random DOUBLE, -- a number, turned into text when it is sent
  hv_syst_master_internet_home WIDESTRING(250), -- a web address: 250
  hv_syst_master_lang_code WIDESTRING(2),
  hv_syst_master_last_order_book INTEGER,
  hv_syst_master_last_order_comp INTEGER,
  hv_syst_master_last_order_disc INTEGER,
  hv_syst_master_last_order_docs INTEGER,
  hv_syst_master_last_order_film INTEGER,
  hv_syst_master_last_order_free INTEGER,
  hv_syst_master_last_order_pass INTEGER,
  hv_syst_master_last_order_peop INTEGER,
  hv_syst_master_last_order_post INTEGER,
  hv_syst_master_last_order_todo INTEGER,
  hv_syst_master_last_order_wine INTEGER,
  hv_syst_master_minimum_version WIDESTRING(20), -- a release number such as 2016
  hv_syst_master_comp_closed_yesno BOOLEAN DEFAULT FALSE,
  hv_syst_master_wine_closed_yesno BOOLEAN DEFAULT FALSE,
  hv_syst_master_post_closed_yesno BOOLEAN DEFAULT FALSE,
  hv_syst_master_free_closed_yesno BOOLEAN DEFAULT FALSE
);

-- hv_syst_multi: interface texts, all languages.
CREATE TABLE hv_syst_multi (
  hv_syst_multi_id AUTOINC(INTEGER), -- every system table has an autoincrement key named after it
  hv_syst_multi_lang WIDESTRING(2),
  hv_syst_multi_code WIDESTRING(50), -- a component name
  hv_syst_multi_text WIDESTRING(1000), -- the longest interface text
  hv_syst_multi_form WIDESTRING(4), -- a form number or family key such as 12xx
  hv_syst_multi_tag WIDESTRING(7) -- a tag; seven digits for the settings' reset messages 2000501 and 2000502, wider than six
);

-- hv_syst_enable_lang: selectable interface languages.
CREATE TABLE hv_syst_enable_lang (
  hv_syst_enable_lang_id AUTOINC(INTEGER), -- every system table has an autoincrement key named after it
  hv_syst_enable_lang_desc WIDESTRING(2),
  hv_syst_enable_lang_enable BOOLEAN DEFAULT FALSE,
  hv_syst_enable_lang_long WIDESTRING(100) -- a language name
);

-- hv_syst_repo: report definitions.
CREATE TABLE hv_syst_repo (
  hv_syst_repo_id AUTOINC(INTEGER), -- every system table has an autoincrement key named after it
  hv_syst_repo_view WIDESTRING(4), -- a module code
  hv_syst_repo_title WIDESTRING(6),
  hv_syst_repo_sql WIDEMEMO,
  hv_syst_repo_order_by WIDEMEMO,
  hv_syst_repo_sqls INTEGER,
  hv_syst_repo_sql_union WIDEMEMO
);

-- hv_syst_alert: current alerts (rebuilt).
CREATE TABLE hv_syst_alert (
  hv_syst_alert_added_datetime DATETIME,
  hv_syst_alert_datetime DATETIME,
  hv_syst_alert_datetime_text WIDESTRING(50), -- a date and time text, as in the web messages
  hv_syst_alert_handled BOOLEAN DEFAULT FALSE,
  hv_syst_alert_message WIDESTRING(250), -- an information text: 250
  hv_syst_alert_view WIDESTRING(10), -- a module code
  hv_syst_alert_view_detail WIDESTRING(10), -- a short code
  hv_syst_alert_view_id INTEGER,
  hv_syst_alert_view_text WIDESTRING(100) -- a module caption
);

-- hv_syst_meteo_et: weather cache rows, each dated by its last date; the start deletes the old ones.
CREATE TABLE hv_syst_meteo_et (
  hv_syst_meteo_et_id AUTOINC(INTEGER), -- every system table has an autoincrement key named after it
  hv_syst_meteo_et_last_date DATETIME -- compared with a date
);

-- hv_syst_help: help topics per language. Seven columns: the help centre reads a
-- topic's title, its shown (wide) text and its printing number beside the
-- formatted text the system list names.
CREATE TABLE hv_syst_help (
  hv_syst_help_id AUTOINC(INTEGER),
  hv_syst_help_num INTEGER,
  hv_syst_help_lang WIDESTRING(2),
  hv_syst_help_text FORMATTEDMEMO,
  hv_syst_help_unicode_text WIDEMEMO,
  hv_syst_help_header WIDESTRING(100), -- a topic title
  hv_syst_help_repo_num WIDESTRING(10) -- a short number
);

-- hv_syst_cloud: local cloud account (one row when signed up).
CREATE TABLE hv_syst_cloud (
  hv_syst_cloud_active BOOLEAN DEFAULT FALSE,
  hv_syst_cloud_kinvey_created DATETIME,
  hv_syst_cloud_kinvey_updated DATETIME,
  hv_syst_cloud_last_uploaded DATETIME,
  hv_syst_cloud_register_datetime DATETIME,
  hv_syst_cloud_user_email WIDESTRING(100),
  hv_syst_cloud_user_email_verified BOOLEAN DEFAULT FALSE,
  hv_syst_cloud_user_first WIDESTRING(100),
  hv_syst_cloud_user_id WIDESTRING(25),
  hv_syst_cloud_user_last WIDESTRING(100),
  hv_syst_cloud_user_pw_last_changed DATETIME,
  hv_syst_cloud_book BOOLEAN DEFAULT FALSE,
  hv_syst_cloud_medc BOOLEAN DEFAULT FALSE,
  hv_syst_cloud_plan BOOLEAN DEFAULT FALSE,
  hv_syst_cloud_disc BOOLEAN DEFAULT FALSE,
  hv_syst_cloud_film BOOLEAN DEFAULT FALSE,
  hv_syst_cloud_comp BOOLEAN DEFAULT FALSE,
  hv_syst_cloud_wine BOOLEAN DEFAULT FALSE,
  hv_syst_cloud_post BOOLEAN DEFAULT FALSE,
  hv_syst_cloud_docs BOOLEAN DEFAULT FALSE,
  hv_syst_cloud_peop BOOLEAN DEFAULT FALSE,
  hv_syst_cloud_todo BOOLEAN DEFAULT FALSE,
  hv_syst_cloud_free BOOLEAN DEFAULT FALSE,
  hv_syst_cloud_user_pw WIDESTRING(25),
  hv_syst_cloud_kinvey_id WIDESTRING(50) -- a back-end object id
);

-- hv_syst_cloud_ctrl: local mirror of the cloud control object.
CREATE TABLE hv_syst_cloud_ctrl (
  hv_syst_cloud_ctrl_DovraUserID WIDESTRING(50), -- a back-end object id
  hv_syst_cloud_ctrl_Dovra_last DATETIME,
  hv_syst_cloud_ctrl_Dvmedc_last DATETIME,
  hv_syst_cloud_ctrl_Dovra_syst_last DATETIME,
  hv_syst_cloud_ctrl_Dovra_text_last DATETIME,
  hv_syst_cloud_ctrl_Dovra_apps_last DATETIME,
  hv_syst_cloud_ctrl_Dvbook_last DATETIME,
  hv_syst_cloud_ctrl_Dvbook_count INTEGER,
  hv_syst_cloud_ctrl_Dvdisc_last DATETIME,
  hv_syst_cloud_ctrl_Dvdisc_count INTEGER,
  hv_syst_cloud_ctrl_Dvfilm_last DATETIME,
  hv_syst_cloud_ctrl_Dvfilm_count INTEGER,
  hv_syst_cloud_ctrl_Dvcomp_last DATETIME,
  hv_syst_cloud_ctrl_Dvcomp_count INTEGER,
  hv_syst_cloud_ctrl_Dvwine_last DATETIME,
  hv_syst_cloud_ctrl_Dvwine_count INTEGER,
  hv_syst_cloud_ctrl_Dvpost_last DATETIME,
  hv_syst_cloud_ctrl_Dvpost_count INTEGER,
  hv_syst_cloud_ctrl_Dvdocs_last DATETIME,
  hv_syst_cloud_ctrl_Dvdocs_count INTEGER,
  hv_syst_cloud_ctrl_Dvpeop_last DATETIME,
  hv_syst_cloud_ctrl_Dvpeop_count INTEGER,
  hv_syst_cloud_ctrl_Dvtodo_last DATETIME,
  hv_syst_cloud_ctrl_Dvtodo_count INTEGER,
  hv_syst_cloud_ctrl_Dvmedc_count INTEGER,
  hv_syst_cloud_ctrl_Dvfree_last DATETIME,
  hv_syst_cloud_ctrl_Dvfree_count INTEGER
);

-- hv_syst_contract: cloud agreement text.
CREATE TABLE hv_syst_contract (
  hv_syst_contract_id AUTOINC(INTEGER), -- every system table has an autoincrement key named after it
  hv_syst_contract_memo WIDEMEMO
);

-- hv_syst_like: ratings of records (1-5 stars).
CREATE TABLE hv_syst_like (
  hv_syst_like_info WIDESTRING(250), -- an information text: 250
  hv_syst_like_link WIDESTRING(100), -- a name or short text: 100
  hv_syst_like_link_id INTEGER,
  hv_syst_like_register_datetime DATETIME,
  hv_syst_like_stars INTEGER
);

-- hv_syst_curr: currency codes.
CREATE TABLE hv_syst_curr (
  hv_syst_curr_id AUTOINC(INTEGER),
  hv_syst_curr_desc WIDESTRING(3),
  hv_syst_curr_rate DOUBLE, -- kept, though accounts carry their own rate and nothing reads it
  hv_syst_curr_clean BOOLEAN DEFAULT FALSE
);
CREATE UNIQUE INDEX @hv_syst_curr_id ON hv_syst_curr (hv_syst_curr_id);

-- hv_syst_key: keyboard-shortcut help rows per language.
CREATE TABLE hv_syst_key (
  hv_syst_key_id AUTOINC(INTEGER),
  hv_syst_key_action_control_key WIDESTRING(15),
  hv_syst_key_action_description WIDESTRING(50),
  hv_syst_key_action_enter_key WIDESTRING(20),
  hv_syst_key_action_function_key WIDESTRING(15),
  hv_syst_key_action_id INTEGER,
  hv_syst_key_action_language WIDESTRING(2)
);
CREATE INDEX @hv_syst_key_action_id ON hv_syst_key (hv_syst_key_action_id);

-- hv_syst_directory: user folders (one row).
CREATE TABLE hv_syst_directory (
  hv_syst_directory_id AUTOINC(INTEGER),
  hv_syst_directory_backup_mod BOOLEAN DEFAULT FALSE,
  hv_syst_directory_export_mod BOOLEAN DEFAULT FALSE,
  hv_syst_directory_import_mod BOOLEAN DEFAULT FALSE,
  hv_syst_directory_report_mod BOOLEAN DEFAULT FALSE,
  hv_syst_directory_backup WIDESTRING(250), -- a path: 250
  hv_syst_directory_export WIDESTRING(250), -- a path: 250
  hv_syst_directory_import WIDESTRING(250), -- a path: 250
  hv_syst_directory_report WIDESTRING(250) -- a path: 250
);

-- hv_syst_hvco: version-history texts per language.
CREATE TABLE hv_syst_hvco (
  hv_syst_hvco_id AUTOINC(INTEGER), -- every system table has an autoincrement key named after it
  hv_syst_hvco_lang WIDESTRING(2),
  hv_syst_hvco_unicode_text WIDEMEMO
);

-- hv_syst_index: index definitions run after an upgrade.
CREATE TABLE hv_syst_index (
  hv_syst_index_id AUTOINC(INTEGER),
  hv_syst_index_tablename WIDESTRING(35),
  hv_syst_index_tabletype FIXEDWIDECHAR(1),
  hv_syst_index_indextype FIXEDWIDECHAR(1),
  hv_syst_index_indexname WIDESTRING(35),
  hv_syst_index_fieldname WIDESTRING(250), -- holds a column list such as "hv_peop_calendar_month, hv_peop_calendar_day" (44): 35 would cut the upgrade's statement
  hv_syst_index_create_yesno BOOLEAN DEFAULT FALSE
);

-- hv_syst_webinfo: messages fetched from the web site.
CREATE TABLE hv_syst_webinfo (
  hv_syst_webinfo_id AUTOINC(INTEGER),
  hv_syst_webinfo_datetime DATETIME,
  hv_syst_webinfo_datetime_text WIDESTRING(50),
  hv_syst_webinfo_langcode FIXEDWIDECHAR(2),
  hv_syst_webinfo_message WIDESTRING(250),
  hv_syst_webinfo_num_mess INTEGER,
  hv_syst_webinfo_shown BOOLEAN DEFAULT FALSE
);
CREATE UNIQUE INDEX @hv_syst_webinfo_id ON hv_syst_webinfo (hv_syst_webinfo_id);

-- hv_syst_whoami: owner profile and start password (one row).
CREATE TABLE hv_syst_whoami (
  hv_syst_whoami_id AUTOINC(INTEGER),
  hv_syst_whoami_address WIDESTRING(250), -- an address text: 250
  hv_syst_whoami_birthdate DATETIME,
  hv_syst_whoami_city WIDESTRING(100), -- a name or short text: 100
  hv_syst_whoami_country WIDESTRING(100), -- a name or short text: 100
  hv_syst_whoami_email WIDESTRING(250), -- an e-mail address: 250
  hv_syst_whoami_filled BOOLEAN DEFAULT FALSE,
  hv_syst_whoami_firstname WIDESTRING(100), -- a name or short text: 100
  hv_syst_whoami_image_yn BOOLEAN DEFAULT FALSE,
  hv_syst_whoami_lastname WIDESTRING(100), -- a name or short text: 100
  hv_syst_whoami_password WIDESTRING(250), -- holds the start password's Argon2id hash (97 characters)
  hv_syst_whoami_setpassword BOOLEAN DEFAULT FALSE,
  hv_syst_whoami_state WIDESTRING(100), -- a name or short text: 100
  hv_syst_whoami_zipcode WIDESTRING(12), -- postal codes take 12
  hv_syst_whoami_latitude DOUBLE,
  hv_syst_whoami_longitude DOUBLE
);

-- hv_syst_socialsite: social-site buttons.
CREATE TABLE hv_syst_socialsite (
  hv_syst_socialsite_id AUTOINC(INTEGER),
  hv_syst_socialsite_desc WIDESTRING(50),
  hv_syst_socialsite_enabled BOOLEAN DEFAULT FALSE,
  hv_syst_socialsite_hvco_www WIDESTRING(100),
  hv_syst_socialsite_hvco_yn BOOLEAN DEFAULT FALSE,
  hv_syst_socialsite_image_id INTEGER,
  hv_syst_socialsite_perso_pass WIDESTRING(50),
  hv_syst_socialsite_perso_www WIDESTRING(100),
  hv_syst_socialsite_perso_yn BOOLEAN DEFAULT FALSE,
  hv_syst_socialsite_www WIDESTRING(254),
  hv_syst_socialsite_image_16 BLOB,
  hv_syst_socialsite_lastdate DATETIME,
  hv_syst_socialsite_notes WIDESTRING(254),
  PRIMARY KEY @hv_syst_socialsite_id (hv_syst_socialsite_id)
);

-- hv_syst_globsearch: hits of the last global search.
CREATE TABLE hv_syst_globsearch (
  hv_syst_globsearch_id AUTOINC(INTEGER),
  hv_syst_globsearch_searchdatetime DATETIME,
  hv_syst_globsearch_searchword WIDESTRING(100), -- a name or short text: 100
  hv_syst_globsearch_table WIDESTRING(100), -- a module caption
  hv_syst_globsearch_table_id INTEGER,
  hv_syst_globsearch_table_link WIDESTRING(100), -- a name or short text: 100
  hv_syst_globsearch_table_title WIDESTRING(250) -- a title made of two texts of 100
);

-- hv_syst_totals: record counts per module.
CREATE TABLE hv_syst_totals (
  hv_syst_totals_id AUTOINC(INTEGER),
  hv_syst_totals_type WIDESTRING(4), -- a module code
  hv_syst_totals_group WIDESTRING(100), -- a name or short text: 100
  hv_syst_totals_text1 WIDESTRING(100), -- a name or short text: 100
  hv_syst_totals_numb1 INTEGER,
  hv_syst_totals_text2 WIDESTRING(100) -- a name or short text: 100
);

-- hv_syst_mess: overview messages.
CREATE TABLE hv_syst_mess (
  hv_syst_mess_id AUTOINC(INTEGER),
  hv_syst_mess_datetime DATETIME,
  hv_syst_mess_datetime_lang WIDESTRING(100), -- a name or short text: 100
  hv_syst_mess_lastseen DATETIME,
  hv_syst_mess_showinfo WIDESTRING(250), -- an information text: 250
  hv_syst_mess_status WIDESTRING(1),
  hv_syst_mess_type WIDESTRING(100), -- a name or short text: 100
  hv_syst_mess_view_org WIDESTRING(10), -- a module code
  hv_syst_mess_view_org_id INTEGER,
  hv_syst_mess_view_text WIDESTRING(100), -- a name or short text: 100
  PRIMARY KEY @hv_syst_mess_id (hv_syst_mess_id)
);

-- hv_syst_tables: table list driving upgrade and emptying.
CREATE TABLE hv_syst_tables (
  hv_syst_tables_id AUTOINC(INTEGER), -- every system table has an autoincrement key named after it
  hv_syst_tables_name WIDESTRING(35), -- a table name, as in the index list
  hv_syst_tables_type WIDESTRING(1)
);
