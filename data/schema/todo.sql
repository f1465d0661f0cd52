-- To-do items.

-- hv_todo_hist: to-do items.
CREATE TABLE hv_todo_hist (
  hv_todo_hist_id AUTOINC(INTEGER),
  hv_todo_hist_alert_date DATETIME,
  hv_todo_hist_alert_info_date DATETIME,
  hv_todo_hist_alertyesno BOOLEAN DEFAULT FALSE,
  hv_todo_hist_desc WIDESTRING(100),
  hv_todo_hist_info WIDESTRING(250),
  hv_todo_hist_memo WIDEMEMO,
  hv_todo_hist_outstand BOOLEAN DEFAULT FALSE,
  hv_todo_hist_owner_id INTEGER,
  hv_todo_hist_reference WIDESTRING(12),
  hv_todo_hist_register_datetime DATETIME,
  hv_todo_hist_type_id INTEGER,
  PRIMARY KEY @hv_todo_hist_id (hv_todo_hist_id)
);
CREATE INDEX @hv_todo_hist_reference ON hv_todo_hist (hv_todo_hist_reference);

-- hv_todo_type: to-do types.
CREATE TABLE hv_todo_type (
  hv_todo_type_id AUTOINC(INTEGER),
  hv_todo_type_clean BOOLEAN DEFAULT FALSE,
  hv_todo_type_desc WIDESTRING(100), -- a name or short text: 100
  PRIMARY KEY @hv_todo_type_id (hv_todo_type_id)
);

-- hv_todo_reference: reference counters per letter.
CREATE TABLE hv_todo_reference (
  hv_todo_reference_char WIDESTRING(1),
  hv_todo_reference_clean BOOLEAN DEFAULT FALSE,
  hv_todo_reference_numb INTEGER
);

-- hv_todo_query: to-do layouts.
CREATE TABLE hv_todo_query (
  hv_todo_query_id AUTOINC(INTEGER), -- every system table has an autoincrement key named after it
  hv_todo_query_non_visio INTEGER,
  hv_todo_query_numb INTEGER,
  hv_todo_query_type WIDESTRING(1), -- every layout type is one character; "= 1" and "= '1'" read it alike
  hv_todo_query_query WIDEMEMO
);
CREATE INDEX @hv_todo_query_numb ON hv_todo_query (hv_todo_query_numb);
