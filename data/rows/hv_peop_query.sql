-- The people's layouts: four contacts layouts (type "1", numbered 100 to
-- 103: last name first, first name first, by category, by owner) and the
-- anniversaries' layout (type "0", 100, by date). Each returns the columns
-- the panel reads by name; the look-ups are left joins, so a person whose
-- category or owner row is gone is still listed, and a first line "Select"
-- reads all rows.

INSERT INTO hv_peop_query (hv_peop_query_type, hv_peop_query_name, hv_peop_query_numb, hv_peop_query_non_visio, hv_peop_query_query) VALUES ('1', 'by last name', 100, 0, 'Select
  h.hv_peop_hist_id AS ID, h.hv_peop_hist_last || '', '' || h.hv_peop_hist_first1 AS Peopname, h.hv_peop_hist_address1 AS PeopAdress1,
  h.hv_peop_hist_city AS PeopCity, c.hv_peop_catg_desc AS Category, o.hv_syst_owner_desc AS Owner,
  h.hv_peop_hist_reference AS Reference
FROM hv_peop_hist h
  LEFT OUTER JOIN hv_peop_catg c ON c.hv_peop_catg_id = h.hv_peop_hist_catg_id
  LEFT OUTER JOIN hv_syst_owner o ON o.hv_syst_owner_id = h.hv_peop_hist_owner_id
ORDER BY h.hv_peop_hist_last, h.hv_peop_hist_first1');
INSERT INTO hv_peop_query (hv_peop_query_type, hv_peop_query_name, hv_peop_query_numb, hv_peop_query_non_visio, hv_peop_query_query) VALUES ('1', 'by first name', 101, 0, 'Select
  h.hv_peop_hist_id AS ID, h.hv_peop_hist_first1 || '' '' || h.hv_peop_hist_last AS Peopname, h.hv_peop_hist_address1 AS PeopAdress1,
  h.hv_peop_hist_city AS PeopCity, c.hv_peop_catg_desc AS Category, o.hv_syst_owner_desc AS Owner,
  h.hv_peop_hist_reference AS Reference
FROM hv_peop_hist h
  LEFT OUTER JOIN hv_peop_catg c ON c.hv_peop_catg_id = h.hv_peop_hist_catg_id
  LEFT OUTER JOIN hv_syst_owner o ON o.hv_syst_owner_id = h.hv_peop_hist_owner_id
ORDER BY h.hv_peop_hist_first1, h.hv_peop_hist_last');
INSERT INTO hv_peop_query (hv_peop_query_type, hv_peop_query_name, hv_peop_query_numb, hv_peop_query_non_visio, hv_peop_query_query) VALUES ('1', 'by category', 102, 0, 'Select
  h.hv_peop_hist_id AS ID, h.hv_peop_hist_last || '', '' || h.hv_peop_hist_first1 AS Peopname, h.hv_peop_hist_address1 AS PeopAdress1,
  h.hv_peop_hist_city AS PeopCity, c.hv_peop_catg_desc AS Category, o.hv_syst_owner_desc AS Owner,
  h.hv_peop_hist_reference AS Reference
FROM hv_peop_hist h
  LEFT OUTER JOIN hv_peop_catg c ON c.hv_peop_catg_id = h.hv_peop_hist_catg_id
  LEFT OUTER JOIN hv_syst_owner o ON o.hv_syst_owner_id = h.hv_peop_hist_owner_id
ORDER BY c.hv_peop_catg_desc, h.hv_peop_hist_last, h.hv_peop_hist_first1');
INSERT INTO hv_peop_query (hv_peop_query_type, hv_peop_query_name, hv_peop_query_numb, hv_peop_query_non_visio, hv_peop_query_query) VALUES ('1', 'by owner', 103, 0, 'Select
  h.hv_peop_hist_id AS ID, h.hv_peop_hist_last || '', '' || h.hv_peop_hist_first1 AS Peopname, h.hv_peop_hist_address1 AS PeopAdress1,
  h.hv_peop_hist_city AS PeopCity, c.hv_peop_catg_desc AS Category, o.hv_syst_owner_desc AS Owner,
  h.hv_peop_hist_reference AS Reference
FROM hv_peop_hist h
  LEFT OUTER JOIN hv_peop_catg c ON c.hv_peop_catg_id = h.hv_peop_hist_catg_id
  LEFT OUTER JOIN hv_syst_owner o ON o.hv_syst_owner_id = h.hv_peop_hist_owner_id
ORDER BY o.hv_syst_owner_desc, h.hv_peop_hist_last, h.hv_peop_hist_first1');
INSERT INTO hv_peop_query (hv_peop_query_type, hv_peop_query_name, hv_peop_query_numb, hv_peop_query_non_visio, hv_peop_query_query) VALUES ('0', 'by date', 100, 0, 'Select
  a.hv_peop_anni_id AS ID, a.hv_peop_anni_date AS Anniversary, a.hv_peop_anni_name AS Name,
  o.hv_syst_owner_desc AS Owner, a.hv_peop_anni_info_done AS MyDone, a.hv_peop_anni_hist_id AS hv_peop_anni_hist_id

FROM hv_peop_anni a
  LEFT OUTER JOIN hv_syst_owner o ON o.hv_syst_owner_id = a.hv_peop_anni_owner_id

ORDER BY a.hv_peop_anni_date, a.hv_peop_anni_name');
