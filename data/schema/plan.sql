-- Calendar: entries, series and the calendar's working and report tables.

-- hv_plan_hist: calendar entries.
CREATE TABLE hv_plan_hist (
  hv_plan_hist_id AUTOINC(INTEGER),
  hv_plan_hist_alert_datetime DATETIME,
  hv_plan_hist_alert_done BOOLEAN DEFAULT FALSE,
  hv_plan_hist_catg WIDESTRING(2), -- as given, for one-letter values
  hv_plan_hist_dates_id INTEGER,
  hv_plan_hist_datetime DATETIME,
  hv_plan_hist_desc WIDESTRING(100),
  hv_plan_hist_end_datetime DATETIME,
  hv_plan_hist_info WIDESTRING(250),
  hv_plan_hist_link_anni_id INTEGER,
  hv_plan_hist_link_docs_id INTEGER,
  hv_plan_hist_link_peop_id INTEGER,
  hv_plan_hist_link_todo_id INTEGER,
  hv_plan_hist_multi_id INTEGER,
  hv_plan_hist_multi_yesno BOOLEAN DEFAULT FALSE,
  hv_plan_hist_org_datetime DATETIME,
  hv_plan_hist_owner_id INTEGER,
  hv_plan_hist_reference WIDESTRING(12),
  hv_plan_hist_register_datetime DATETIME,
  hv_plan_hist_type_id INTEGER,
  PRIMARY KEY @hv_plan_hist_id (hv_plan_hist_id)
);

-- hv_plan_query: calendar layout entries.
CREATE TABLE hv_plan_query (
  hv_plan_query_id AUTOINC(INTEGER), -- every system table has an autoincrement key named after it
  hv_plan_query_numb INTEGER,
  hv_plan_query_type WIDESTRING(1)
);

-- hv_plan_reference: reference counters per letter.
CREATE TABLE hv_plan_reference (
  hv_plan_reference_numb INTEGER,
  hv_plan_reference_char WIDESTRING(1),
  hv_plan_reference_clean BOOLEAN DEFAULT FALSE
);

-- hv_plan_type: appointment types.
CREATE TABLE hv_plan_type (
  hv_plan_type_id AUTOINC(INTEGER),
  hv_plan_type_clean BOOLEAN DEFAULT FALSE,
  hv_plan_type_desc WIDESTRING(100), -- a name or short text: 100
  PRIMARY KEY @hv_plan_type_id (hv_plan_type_id)
);

-- hv_plan_repo_6000: report table of the calendar reports.
CREATE TABLE hv_plan_repo_6000 (
  hv_plan_repo_6000_AlertHour WIDESTRING(100), -- a name or short text: 100
  hv_plan_repo_6000_EndHour WIDESTRING(100), -- a name or short text: 100
  hv_plan_repo_6000_RegHour WIDESTRING(100), -- a name or short text: 100
  hv_plan_repo_6000_StartHour WIDESTRING(100), -- a name or short text: 100
  hv_plan_repo_6000_Year WIDESTRING(100), -- a name or short text: 100
  hv_plan_repo_6000_YearMonth WIDESTRING(100), -- a name or short text: 100
  hv_plan_repo_6000_YearWeek WIDESTRING(100), -- a name or short text: 100
  hv_plan_repo_6000_myID INTEGER,
  hv_plan_repo_6000_myalertdate DATETIME,
  hv_plan_repo_6000_mycatg WIDESTRING(100), -- a name or short text: 100
  hv_plan_repo_6000_mydate DATETIME,
  hv_plan_repo_6000_myenddate DATETIME,
  hv_plan_repo_6000_myhistdesc WIDESTRING(100), -- as the entry's description
  hv_plan_repo_6000_myinfo WIDESTRING(250), -- as the entry's information
  hv_plan_repo_6000_myorgdate DATETIME,
  hv_plan_repo_6000_myownerdesc WIDESTRING(100), -- a name or short text: 100
  hv_plan_repo_6000_myregdate DATETIME,
  hv_plan_repo_6000_mytypedesc WIDESTRING(100), -- a name or short text: 100
  hv_plan_repo_6000_order INTEGER,
  hv_plan_repo_6000_reference WIDESTRING(12), -- as the entry's reference
  hv_plan_repo_6000_txt_YearMonth WIDESTRING(100), -- a name or short text: 100
  hv_plan_repo_6000_txt_YearWeek WIDESTRING(100), -- a name or short text: 100
  hv_plan_repo_6000_txt_myalertdate WIDESTRING(100), -- a name or short text: 100
  hv_plan_repo_6000_txt_mycatg WIDESTRING(100), -- a name or short text: 100
  hv_plan_repo_6000_txt_mydate WIDESTRING(100), -- a name or short text: 100
  hv_plan_repo_6000_txt_myenddate WIDESTRING(100), -- a name or short text: 100
  hv_plan_repo_6000_txt_myorgdate WIDESTRING(100), -- a name or short text: 100
  hv_plan_repo_6000_txt_myregdate WIDESTRING(100) -- a name or short text: 100
);

-- hv_plan_repo_month: work table of the month layout.
CREATE TABLE hv_plan_repo_month (
  hv_plan_repo_month_mycatg WIDESTRING(1),
  hv_plan_repo_month_myday WIDESTRING(2),
  hv_plan_repo_month_mymonth WIDESTRING(2),
  hv_plan_repo_month_myyear WIDESTRING(4)
);

-- hv_plan_repo_week: work table of the week layout.
CREATE TABLE hv_plan_repo_week (
  hv_plan_repo_week_mycatg WIDESTRING(1),
  hv_plan_repo_week_mydate WIDESTRING(8)
);

-- hv_plan_dates: dates of an appointment series.
CREATE TABLE hv_plan_dates (
  hv_plan_dates_id AUTOINC(INTEGER),
  hv_plan_dates_date DATETIME,
  hv_plan_dates_date_latest DATETIME,
  hv_plan_dates_multi_id INTEGER,
  hv_plan_dates_stat_id INTEGER,
  hv_plan_dates_status INTEGER,
  PRIMARY KEY @hv_plan_dates_id (hv_plan_dates_id)
);
CREATE INDEX @hv_plan_dates_date ON hv_plan_dates (hv_plan_dates_date);

-- hv_plan_multi: rule of an appointment series.
CREATE TABLE hv_plan_multi (
  hv_plan_multi_id AUTOINC(INTEGER),
  hv_plan_multi_2_DAB INTEGER,
  hv_plan_multi_2_DWMY INTEGER,
  hv_plan_multi_2_D_occ INTEGER,
  hv_plan_multi_2_MAB INTEGER,
  hv_plan_multi_2_MA_occ1 INTEGER,
  hv_plan_multi_2_MA_occ2 INTEGER,
  hv_plan_multi_2_MB_daytype INTEGER,
  hv_plan_multi_2_MB_index INTEGER,
  hv_plan_multi_2_MB_occ1 INTEGER,
  hv_plan_multi_2_W_occ INTEGER,
  hv_plan_multi_2_W_weekday INTEGER,
  hv_plan_multi_2_YAB INTEGER,
  hv_plan_multi_2_YA_month INTEGER,
  hv_plan_multi_2_YA_occ1 INTEGER,
  hv_plan_multi_2_YB_daytype INTEGER,
  hv_plan_multi_2_YB_index INTEGER,
  hv_plan_multi_2_YB_month INTEGER,
  hv_plan_multi_3_AB INTEGER,
  hv_plan_multi_3_end_date DATETIME,
  hv_plan_multi_3_occ1 INTEGER,
  hv_plan_multi_3_start_date DATETIME,
  hv_plan_multi_stat_id INTEGER,
  PRIMARY KEY @hv_plan_multi_id (hv_plan_multi_id)
);

-- hv_plan_DPage: rows of the day page.
CREATE TABLE hv_plan_DPage (
  hv_plan_DPage_hist_id INTEGER,
  hv_plan_DPage_hist_type WIDESTRING(1),
  hv_plan_DPage_text1 WIDESTRING(250), -- a display line
  hv_plan_DPage_text2 WIDESTRING(250), -- a display line
  hv_plan_DPage_text3 WIDESTRING(250), -- a display line
  hv_plan_DPage_text4 WIDESTRING(250), -- a display line
  hv_plan_DPage_text5 WIDESTRING(250) -- a display line
);
