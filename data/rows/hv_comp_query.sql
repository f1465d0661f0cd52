-- The collections' list layouts, four for each collection: by description,
-- category, year and owner, numbered from the collection's base (100 the
-- computers, 200 the wine, 300 the stamps, 400 the fourth collection). Each
-- returns the columns the panel reads by name; the look-ups are left joins
-- on their tables' unique keys, and a first line "Select" reads all rows.

INSERT INTO hv_comp_query (hv_comp_query_type, hv_comp_query_compwinepost, hv_comp_query_numb, hv_comp_query_non_visio, hv_comp_query_query) VALUES ('1', 'comp', 100, 0, 'Select
  h.hv_comp_hist_id AS ID, h.hv_comp_hist_desc AS compdesc, c.hv_comp_catg_desc AS catgdesc,
  h.hv_comp_hist_year AS yeardesc, h.hv_comp_hist_number AS numdesc, o.hv_syst_owner_desc AS ownerdesc,
  h.hv_comp_hist_reference AS reference, h.hv_comp_hist_compwinepost AS mycwp
FROM hv_comp_hist h
  LEFT OUTER JOIN hv_comp_catg c ON c.hv_comp_catg_id = h.hv_comp_hist_catg_id
  LEFT OUTER JOIN hv_syst_owner o ON o.hv_syst_owner_id = h.hv_comp_hist_owner_id
WHERE h.hv_comp_hist_compwinepost = ''comp''
ORDER BY h.hv_comp_hist_desc');
INSERT INTO hv_comp_query (hv_comp_query_type, hv_comp_query_compwinepost, hv_comp_query_numb, hv_comp_query_non_visio, hv_comp_query_query) VALUES ('1', 'comp', 101, 0, 'Select
  h.hv_comp_hist_id AS ID, h.hv_comp_hist_desc AS compdesc, c.hv_comp_catg_desc AS catgdesc,
  h.hv_comp_hist_year AS yeardesc, h.hv_comp_hist_number AS numdesc, o.hv_syst_owner_desc AS ownerdesc,
  h.hv_comp_hist_reference AS reference, h.hv_comp_hist_compwinepost AS mycwp
FROM hv_comp_hist h
  LEFT OUTER JOIN hv_comp_catg c ON c.hv_comp_catg_id = h.hv_comp_hist_catg_id
  LEFT OUTER JOIN hv_syst_owner o ON o.hv_syst_owner_id = h.hv_comp_hist_owner_id
WHERE h.hv_comp_hist_compwinepost = ''comp''
ORDER BY c.hv_comp_catg_desc, h.hv_comp_hist_desc');
INSERT INTO hv_comp_query (hv_comp_query_type, hv_comp_query_compwinepost, hv_comp_query_numb, hv_comp_query_non_visio, hv_comp_query_query) VALUES ('1', 'comp', 102, 0, 'Select
  h.hv_comp_hist_id AS ID, h.hv_comp_hist_desc AS compdesc, c.hv_comp_catg_desc AS catgdesc,
  h.hv_comp_hist_year AS yeardesc, h.hv_comp_hist_number AS numdesc, o.hv_syst_owner_desc AS ownerdesc,
  h.hv_comp_hist_reference AS reference, h.hv_comp_hist_compwinepost AS mycwp
FROM hv_comp_hist h
  LEFT OUTER JOIN hv_comp_catg c ON c.hv_comp_catg_id = h.hv_comp_hist_catg_id
  LEFT OUTER JOIN hv_syst_owner o ON o.hv_syst_owner_id = h.hv_comp_hist_owner_id
WHERE h.hv_comp_hist_compwinepost = ''comp''
ORDER BY h.hv_comp_hist_year, h.hv_comp_hist_desc');
INSERT INTO hv_comp_query (hv_comp_query_type, hv_comp_query_compwinepost, hv_comp_query_numb, hv_comp_query_non_visio, hv_comp_query_query) VALUES ('1', 'comp', 103, 0, 'Select
  h.hv_comp_hist_id AS ID, h.hv_comp_hist_desc AS compdesc, c.hv_comp_catg_desc AS catgdesc,
  h.hv_comp_hist_year AS yeardesc, h.hv_comp_hist_number AS numdesc, o.hv_syst_owner_desc AS ownerdesc,
  h.hv_comp_hist_reference AS reference, h.hv_comp_hist_compwinepost AS mycwp
FROM hv_comp_hist h
  LEFT OUTER JOIN hv_comp_catg c ON c.hv_comp_catg_id = h.hv_comp_hist_catg_id
  LEFT OUTER JOIN hv_syst_owner o ON o.hv_syst_owner_id = h.hv_comp_hist_owner_id
WHERE h.hv_comp_hist_compwinepost = ''comp''
ORDER BY o.hv_syst_owner_desc, h.hv_comp_hist_desc');
INSERT INTO hv_comp_query (hv_comp_query_type, hv_comp_query_compwinepost, hv_comp_query_numb, hv_comp_query_non_visio, hv_comp_query_query) VALUES ('1', 'wine', 200, 0, 'Select
  h.hv_comp_hist_id AS ID, h.hv_comp_hist_desc AS compdesc, c.hv_comp_catg_desc AS catgdesc,
  h.hv_comp_hist_year AS yeardesc, h.hv_comp_hist_number AS numdesc, o.hv_syst_owner_desc AS ownerdesc,
  h.hv_comp_hist_reference AS reference, h.hv_comp_hist_compwinepost AS mycwp
FROM hv_comp_hist h
  LEFT OUTER JOIN hv_comp_catg c ON c.hv_comp_catg_id = h.hv_comp_hist_catg_id
  LEFT OUTER JOIN hv_syst_owner o ON o.hv_syst_owner_id = h.hv_comp_hist_owner_id
WHERE h.hv_comp_hist_compwinepost = ''wine''
ORDER BY h.hv_comp_hist_desc');
INSERT INTO hv_comp_query (hv_comp_query_type, hv_comp_query_compwinepost, hv_comp_query_numb, hv_comp_query_non_visio, hv_comp_query_query) VALUES ('1', 'wine', 201, 0, 'Select
  h.hv_comp_hist_id AS ID, h.hv_comp_hist_desc AS compdesc, c.hv_comp_catg_desc AS catgdesc,
  h.hv_comp_hist_year AS yeardesc, h.hv_comp_hist_number AS numdesc, o.hv_syst_owner_desc AS ownerdesc,
  h.hv_comp_hist_reference AS reference, h.hv_comp_hist_compwinepost AS mycwp
FROM hv_comp_hist h
  LEFT OUTER JOIN hv_comp_catg c ON c.hv_comp_catg_id = h.hv_comp_hist_catg_id
  LEFT OUTER JOIN hv_syst_owner o ON o.hv_syst_owner_id = h.hv_comp_hist_owner_id
WHERE h.hv_comp_hist_compwinepost = ''wine''
ORDER BY c.hv_comp_catg_desc, h.hv_comp_hist_desc');
INSERT INTO hv_comp_query (hv_comp_query_type, hv_comp_query_compwinepost, hv_comp_query_numb, hv_comp_query_non_visio, hv_comp_query_query) VALUES ('1', 'wine', 202, 0, 'Select
  h.hv_comp_hist_id AS ID, h.hv_comp_hist_desc AS compdesc, c.hv_comp_catg_desc AS catgdesc,
  h.hv_comp_hist_year AS yeardesc, h.hv_comp_hist_number AS numdesc, o.hv_syst_owner_desc AS ownerdesc,
  h.hv_comp_hist_reference AS reference, h.hv_comp_hist_compwinepost AS mycwp
FROM hv_comp_hist h
  LEFT OUTER JOIN hv_comp_catg c ON c.hv_comp_catg_id = h.hv_comp_hist_catg_id
  LEFT OUTER JOIN hv_syst_owner o ON o.hv_syst_owner_id = h.hv_comp_hist_owner_id
WHERE h.hv_comp_hist_compwinepost = ''wine''
ORDER BY h.hv_comp_hist_year, h.hv_comp_hist_desc');
INSERT INTO hv_comp_query (hv_comp_query_type, hv_comp_query_compwinepost, hv_comp_query_numb, hv_comp_query_non_visio, hv_comp_query_query) VALUES ('1', 'wine', 203, 0, 'Select
  h.hv_comp_hist_id AS ID, h.hv_comp_hist_desc AS compdesc, c.hv_comp_catg_desc AS catgdesc,
  h.hv_comp_hist_year AS yeardesc, h.hv_comp_hist_number AS numdesc, o.hv_syst_owner_desc AS ownerdesc,
  h.hv_comp_hist_reference AS reference, h.hv_comp_hist_compwinepost AS mycwp
FROM hv_comp_hist h
  LEFT OUTER JOIN hv_comp_catg c ON c.hv_comp_catg_id = h.hv_comp_hist_catg_id
  LEFT OUTER JOIN hv_syst_owner o ON o.hv_syst_owner_id = h.hv_comp_hist_owner_id
WHERE h.hv_comp_hist_compwinepost = ''wine''
ORDER BY o.hv_syst_owner_desc, h.hv_comp_hist_desc');
INSERT INTO hv_comp_query (hv_comp_query_type, hv_comp_query_compwinepost, hv_comp_query_numb, hv_comp_query_non_visio, hv_comp_query_query) VALUES ('1', 'post', 300, 0, 'Select
  h.hv_comp_hist_id AS ID, h.hv_comp_hist_desc AS compdesc, c.hv_comp_catg_desc AS catgdesc,
  h.hv_comp_hist_year AS yeardesc, h.hv_comp_hist_number AS numdesc, o.hv_syst_owner_desc AS ownerdesc,
  h.hv_comp_hist_reference AS reference, h.hv_comp_hist_compwinepost AS mycwp
FROM hv_comp_hist h
  LEFT OUTER JOIN hv_comp_catg c ON c.hv_comp_catg_id = h.hv_comp_hist_catg_id
  LEFT OUTER JOIN hv_syst_owner o ON o.hv_syst_owner_id = h.hv_comp_hist_owner_id
WHERE h.hv_comp_hist_compwinepost = ''post''
ORDER BY h.hv_comp_hist_desc');
INSERT INTO hv_comp_query (hv_comp_query_type, hv_comp_query_compwinepost, hv_comp_query_numb, hv_comp_query_non_visio, hv_comp_query_query) VALUES ('1', 'post', 301, 0, 'Select
  h.hv_comp_hist_id AS ID, h.hv_comp_hist_desc AS compdesc, c.hv_comp_catg_desc AS catgdesc,
  h.hv_comp_hist_year AS yeardesc, h.hv_comp_hist_number AS numdesc, o.hv_syst_owner_desc AS ownerdesc,
  h.hv_comp_hist_reference AS reference, h.hv_comp_hist_compwinepost AS mycwp
FROM hv_comp_hist h
  LEFT OUTER JOIN hv_comp_catg c ON c.hv_comp_catg_id = h.hv_comp_hist_catg_id
  LEFT OUTER JOIN hv_syst_owner o ON o.hv_syst_owner_id = h.hv_comp_hist_owner_id
WHERE h.hv_comp_hist_compwinepost = ''post''
ORDER BY c.hv_comp_catg_desc, h.hv_comp_hist_desc');
INSERT INTO hv_comp_query (hv_comp_query_type, hv_comp_query_compwinepost, hv_comp_query_numb, hv_comp_query_non_visio, hv_comp_query_query) VALUES ('1', 'post', 302, 0, 'Select
  h.hv_comp_hist_id AS ID, h.hv_comp_hist_desc AS compdesc, c.hv_comp_catg_desc AS catgdesc,
  h.hv_comp_hist_year AS yeardesc, h.hv_comp_hist_number AS numdesc, o.hv_syst_owner_desc AS ownerdesc,
  h.hv_comp_hist_reference AS reference, h.hv_comp_hist_compwinepost AS mycwp
FROM hv_comp_hist h
  LEFT OUTER JOIN hv_comp_catg c ON c.hv_comp_catg_id = h.hv_comp_hist_catg_id
  LEFT OUTER JOIN hv_syst_owner o ON o.hv_syst_owner_id = h.hv_comp_hist_owner_id
WHERE h.hv_comp_hist_compwinepost = ''post''
ORDER BY h.hv_comp_hist_year, h.hv_comp_hist_desc');
INSERT INTO hv_comp_query (hv_comp_query_type, hv_comp_query_compwinepost, hv_comp_query_numb, hv_comp_query_non_visio, hv_comp_query_query) VALUES ('1', 'post', 303, 0, 'Select
  h.hv_comp_hist_id AS ID, h.hv_comp_hist_desc AS compdesc, c.hv_comp_catg_desc AS catgdesc,
  h.hv_comp_hist_year AS yeardesc, h.hv_comp_hist_number AS numdesc, o.hv_syst_owner_desc AS ownerdesc,
  h.hv_comp_hist_reference AS reference, h.hv_comp_hist_compwinepost AS mycwp
FROM hv_comp_hist h
  LEFT OUTER JOIN hv_comp_catg c ON c.hv_comp_catg_id = h.hv_comp_hist_catg_id
  LEFT OUTER JOIN hv_syst_owner o ON o.hv_syst_owner_id = h.hv_comp_hist_owner_id
WHERE h.hv_comp_hist_compwinepost = ''post''
ORDER BY o.hv_syst_owner_desc, h.hv_comp_hist_desc');
INSERT INTO hv_comp_query (hv_comp_query_type, hv_comp_query_compwinepost, hv_comp_query_numb, hv_comp_query_non_visio, hv_comp_query_query) VALUES ('1', 'free', 400, 0, 'Select
  h.hv_comp_hist_id AS ID, h.hv_comp_hist_desc AS compdesc, c.hv_comp_catg_desc AS catgdesc,
  h.hv_comp_hist_year AS yeardesc, h.hv_comp_hist_number AS numdesc, o.hv_syst_owner_desc AS ownerdesc,
  h.hv_comp_hist_reference AS reference, h.hv_comp_hist_compwinepost AS mycwp
FROM hv_comp_hist h
  LEFT OUTER JOIN hv_comp_catg c ON c.hv_comp_catg_id = h.hv_comp_hist_catg_id
  LEFT OUTER JOIN hv_syst_owner o ON o.hv_syst_owner_id = h.hv_comp_hist_owner_id
WHERE h.hv_comp_hist_compwinepost = ''free''
ORDER BY h.hv_comp_hist_desc');
INSERT INTO hv_comp_query (hv_comp_query_type, hv_comp_query_compwinepost, hv_comp_query_numb, hv_comp_query_non_visio, hv_comp_query_query) VALUES ('1', 'free', 401, 0, 'Select
  h.hv_comp_hist_id AS ID, h.hv_comp_hist_desc AS compdesc, c.hv_comp_catg_desc AS catgdesc,
  h.hv_comp_hist_year AS yeardesc, h.hv_comp_hist_number AS numdesc, o.hv_syst_owner_desc AS ownerdesc,
  h.hv_comp_hist_reference AS reference, h.hv_comp_hist_compwinepost AS mycwp
FROM hv_comp_hist h
  LEFT OUTER JOIN hv_comp_catg c ON c.hv_comp_catg_id = h.hv_comp_hist_catg_id
  LEFT OUTER JOIN hv_syst_owner o ON o.hv_syst_owner_id = h.hv_comp_hist_owner_id
WHERE h.hv_comp_hist_compwinepost = ''free''
ORDER BY c.hv_comp_catg_desc, h.hv_comp_hist_desc');
INSERT INTO hv_comp_query (hv_comp_query_type, hv_comp_query_compwinepost, hv_comp_query_numb, hv_comp_query_non_visio, hv_comp_query_query) VALUES ('1', 'free', 402, 0, 'Select
  h.hv_comp_hist_id AS ID, h.hv_comp_hist_desc AS compdesc, c.hv_comp_catg_desc AS catgdesc,
  h.hv_comp_hist_year AS yeardesc, h.hv_comp_hist_number AS numdesc, o.hv_syst_owner_desc AS ownerdesc,
  h.hv_comp_hist_reference AS reference, h.hv_comp_hist_compwinepost AS mycwp
FROM hv_comp_hist h
  LEFT OUTER JOIN hv_comp_catg c ON c.hv_comp_catg_id = h.hv_comp_hist_catg_id
  LEFT OUTER JOIN hv_syst_owner o ON o.hv_syst_owner_id = h.hv_comp_hist_owner_id
WHERE h.hv_comp_hist_compwinepost = ''free''
ORDER BY h.hv_comp_hist_year, h.hv_comp_hist_desc');
INSERT INTO hv_comp_query (hv_comp_query_type, hv_comp_query_compwinepost, hv_comp_query_numb, hv_comp_query_non_visio, hv_comp_query_query) VALUES ('1', 'free', 403, 0, 'Select
  h.hv_comp_hist_id AS ID, h.hv_comp_hist_desc AS compdesc, c.hv_comp_catg_desc AS catgdesc,
  h.hv_comp_hist_year AS yeardesc, h.hv_comp_hist_number AS numdesc, o.hv_syst_owner_desc AS ownerdesc,
  h.hv_comp_hist_reference AS reference, h.hv_comp_hist_compwinepost AS mycwp
FROM hv_comp_hist h
  LEFT OUTER JOIN hv_comp_catg c ON c.hv_comp_catg_id = h.hv_comp_hist_catg_id
  LEFT OUTER JOIN hv_syst_owner o ON o.hv_syst_owner_id = h.hv_comp_hist_owner_id
WHERE h.hv_comp_hist_compwinepost = ''free''
ORDER BY o.hv_syst_owner_desc, h.hv_comp_hist_desc');
