-- The to-do list's layouts: by description, by type and by owner, numbered
-- 100 + their place in the layout list. Each returns the columns the panel
-- reads by name, the Boolean Outstanding third (fourth in the owner
-- layout), where the grid's texts give it its words; the grid's columns
-- follow the layout by name. The look-ups are left joins, so an
-- item whose type or owner row went is still listed, with "-"; a first
-- line "Select" reads all rows.

INSERT INTO hv_todo_query (hv_todo_query_type, hv_todo_query_numb, hv_todo_query_non_visio, hv_todo_query_query) VALUES ('1', 100, 0, 'Select
  h.hv_todo_hist_id AS ID, h.hv_todo_hist_desc AS Description, h.hv_todo_hist_outstand AS Outstanding,
  COALESCE(t.hv_todo_type_desc, ''-'') AS MyType, h.hv_todo_hist_alert_date AS Alert_Date,
  COALESCE(o.hv_syst_owner_desc, ''-'') AS Owner, h.hv_todo_hist_reference AS Reference
FROM hv_todo_hist h
  LEFT OUTER JOIN hv_todo_type t ON t.hv_todo_type_id = h.hv_todo_hist_type_id
  LEFT OUTER JOIN hv_syst_owner o ON o.hv_syst_owner_id = h.hv_todo_hist_owner_id
ORDER BY h.hv_todo_hist_desc');
INSERT INTO hv_todo_query (hv_todo_query_type, hv_todo_query_numb, hv_todo_query_non_visio, hv_todo_query_query) VALUES ('1', 101, 0, 'Select
  h.hv_todo_hist_id AS ID, COALESCE(t.hv_todo_type_desc, ''-'') AS MyType, h.hv_todo_hist_outstand AS Outstanding,
  h.hv_todo_hist_desc AS Description, h.hv_todo_hist_alert_date AS Alert_Date,
  COALESCE(o.hv_syst_owner_desc, ''-'') AS Owner, h.hv_todo_hist_reference AS Reference
FROM hv_todo_hist h
  LEFT OUTER JOIN hv_todo_type t ON t.hv_todo_type_id = h.hv_todo_hist_type_id
  LEFT OUTER JOIN hv_syst_owner o ON o.hv_syst_owner_id = h.hv_todo_hist_owner_id
ORDER BY t.hv_todo_type_desc, h.hv_todo_hist_desc');
INSERT INTO hv_todo_query (hv_todo_query_type, hv_todo_query_numb, hv_todo_query_non_visio, hv_todo_query_query) VALUES ('1', 102, 0, 'Select
  h.hv_todo_hist_id AS ID, COALESCE(o.hv_syst_owner_desc, ''-'') AS Owner, h.hv_todo_hist_desc AS Description,
  h.hv_todo_hist_outstand AS Outstanding, COALESCE(t.hv_todo_type_desc, ''-'') AS MyType,
  h.hv_todo_hist_alert_date AS Alert_Date, h.hv_todo_hist_reference AS Reference
FROM hv_todo_hist h
  LEFT OUTER JOIN hv_todo_type t ON t.hv_todo_type_id = h.hv_todo_hist_type_id
  LEFT OUTER JOIN hv_syst_owner o ON o.hv_syst_owner_id = h.hv_todo_hist_owner_id
ORDER BY o.hv_syst_owner_desc, h.hv_todo_hist_desc');
