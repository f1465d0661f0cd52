-- The documents panel's layouts: per mode five list layouts (type 1,
-- numbered 100 (documents) or 200 (password entries) plus the position in
-- the layout list). Every layout returns ID, docdesc, doctype, the
-- institution's column (instname for documents, PassWebsite for password
-- entries), catgdesc, ownerdesc and reference, ordered by its key column
-- (the grid's column 1). The look-ups are left joins, so a record whose
-- look-up row is gone still lists.

INSERT INTO hv_docs_query (hv_docs_query_type, hv_docs_query_numb, hv_docs_query_non_visio, hv_docs_query_query) VALUES
  ('1', 100, 0, 'select
dh.hv_docs_hist_id ID, dh.hv_docs_hist_docdesc docdesc, dh.hv_docs_hist_doctype doctype,
dh.hv_docs_hist_inst_name instname, dc.hv_docs_catg_desc catgdesc, so.hv_syst_owner_desc ownerdesc,
dh.hv_docs_hist_reference reference
from hv_docs_hist dh
left outer join hv_docs_catg dc on dc.hv_docs_catg_id = dh.hv_docs_hist_catg_id
left outer join hv_syst_owner so on so.hv_syst_owner_id = dh.hv_docs_hist_owner_id
where dh.hv_docs_hist_docspass_info = "D"
order by dh.hv_docs_hist_docdesc, dh.hv_docs_hist_id');

INSERT INTO hv_docs_query (hv_docs_query_type, hv_docs_query_numb, hv_docs_query_non_visio, hv_docs_query_query) VALUES
  ('1', 101, 0, 'select
dh.hv_docs_hist_id ID, dh.hv_docs_hist_docdesc docdesc, dh.hv_docs_hist_doctype doctype,
dh.hv_docs_hist_inst_name instname, dc.hv_docs_catg_desc catgdesc, so.hv_syst_owner_desc ownerdesc,
dh.hv_docs_hist_reference reference
from hv_docs_hist dh
left outer join hv_docs_catg dc on dc.hv_docs_catg_id = dh.hv_docs_hist_catg_id
left outer join hv_syst_owner so on so.hv_syst_owner_id = dh.hv_docs_hist_owner_id
where dh.hv_docs_hist_docspass_info = "D"
order by dh.hv_docs_hist_doctype, dh.hv_docs_hist_id');

INSERT INTO hv_docs_query (hv_docs_query_type, hv_docs_query_numb, hv_docs_query_non_visio, hv_docs_query_query) VALUES
  ('1', 102, 0, 'select
dh.hv_docs_hist_id ID, dh.hv_docs_hist_docdesc docdesc, dh.hv_docs_hist_doctype doctype,
dh.hv_docs_hist_inst_name instname, dc.hv_docs_catg_desc catgdesc, so.hv_syst_owner_desc ownerdesc,
dh.hv_docs_hist_reference reference
from hv_docs_hist dh
left outer join hv_docs_catg dc on dc.hv_docs_catg_id = dh.hv_docs_hist_catg_id
left outer join hv_syst_owner so on so.hv_syst_owner_id = dh.hv_docs_hist_owner_id
where dh.hv_docs_hist_docspass_info = "D"
order by dh.hv_docs_hist_inst_name, dh.hv_docs_hist_id');

INSERT INTO hv_docs_query (hv_docs_query_type, hv_docs_query_numb, hv_docs_query_non_visio, hv_docs_query_query) VALUES
  ('1', 103, 0, 'select
dh.hv_docs_hist_id ID, dh.hv_docs_hist_docdesc docdesc, dh.hv_docs_hist_doctype doctype,
dh.hv_docs_hist_inst_name instname, dc.hv_docs_catg_desc catgdesc, so.hv_syst_owner_desc ownerdesc,
dh.hv_docs_hist_reference reference
from hv_docs_hist dh
left outer join hv_docs_catg dc on dc.hv_docs_catg_id = dh.hv_docs_hist_catg_id
left outer join hv_syst_owner so on so.hv_syst_owner_id = dh.hv_docs_hist_owner_id
where dh.hv_docs_hist_docspass_info = "D"
order by dc.hv_docs_catg_desc, dh.hv_docs_hist_id');

INSERT INTO hv_docs_query (hv_docs_query_type, hv_docs_query_numb, hv_docs_query_non_visio, hv_docs_query_query) VALUES
  ('1', 104, 0, 'select
dh.hv_docs_hist_id ID, dh.hv_docs_hist_docdesc docdesc, dh.hv_docs_hist_doctype doctype,
dh.hv_docs_hist_inst_name instname, dc.hv_docs_catg_desc catgdesc, so.hv_syst_owner_desc ownerdesc,
dh.hv_docs_hist_reference reference
from hv_docs_hist dh
left outer join hv_docs_catg dc on dc.hv_docs_catg_id = dh.hv_docs_hist_catg_id
left outer join hv_syst_owner so on so.hv_syst_owner_id = dh.hv_docs_hist_owner_id
where dh.hv_docs_hist_docspass_info = "D"
order by so.hv_syst_owner_desc, dh.hv_docs_hist_id');

INSERT INTO hv_docs_query (hv_docs_query_type, hv_docs_query_numb, hv_docs_query_non_visio, hv_docs_query_query) VALUES
  ('1', 200, 0, 'select
dh.hv_docs_hist_id ID, dh.hv_docs_hist_docdesc docdesc, dh.hv_docs_hist_doctype doctype,
dh.hv_docs_hist_pass_website PassWebsite, dc.hv_docs_catg_desc catgdesc, so.hv_syst_owner_desc ownerdesc,
dh.hv_docs_hist_reference reference
from hv_docs_hist dh
left outer join hv_docs_catg dc on dc.hv_docs_catg_id = dh.hv_docs_hist_catg_id
left outer join hv_syst_owner so on so.hv_syst_owner_id = dh.hv_docs_hist_owner_id
where dh.hv_docs_hist_docspass_info = "Q"
order by dh.hv_docs_hist_docdesc, dh.hv_docs_hist_id');

INSERT INTO hv_docs_query (hv_docs_query_type, hv_docs_query_numb, hv_docs_query_non_visio, hv_docs_query_query) VALUES
  ('1', 201, 0, 'select
dh.hv_docs_hist_id ID, dh.hv_docs_hist_docdesc docdesc, dh.hv_docs_hist_doctype doctype,
dh.hv_docs_hist_pass_website PassWebsite, dc.hv_docs_catg_desc catgdesc, so.hv_syst_owner_desc ownerdesc,
dh.hv_docs_hist_reference reference
from hv_docs_hist dh
left outer join hv_docs_catg dc on dc.hv_docs_catg_id = dh.hv_docs_hist_catg_id
left outer join hv_syst_owner so on so.hv_syst_owner_id = dh.hv_docs_hist_owner_id
where dh.hv_docs_hist_docspass_info = "Q"
order by dh.hv_docs_hist_doctype, dh.hv_docs_hist_id');

INSERT INTO hv_docs_query (hv_docs_query_type, hv_docs_query_numb, hv_docs_query_non_visio, hv_docs_query_query) VALUES
  ('1', 202, 0, 'select
dh.hv_docs_hist_id ID, dh.hv_docs_hist_docdesc docdesc, dh.hv_docs_hist_doctype doctype,
dh.hv_docs_hist_pass_website PassWebsite, dc.hv_docs_catg_desc catgdesc, so.hv_syst_owner_desc ownerdesc,
dh.hv_docs_hist_reference reference
from hv_docs_hist dh
left outer join hv_docs_catg dc on dc.hv_docs_catg_id = dh.hv_docs_hist_catg_id
left outer join hv_syst_owner so on so.hv_syst_owner_id = dh.hv_docs_hist_owner_id
where dh.hv_docs_hist_docspass_info = "Q"
order by dh.hv_docs_hist_pass_website, dh.hv_docs_hist_id');

INSERT INTO hv_docs_query (hv_docs_query_type, hv_docs_query_numb, hv_docs_query_non_visio, hv_docs_query_query) VALUES
  ('1', 203, 0, 'select
dh.hv_docs_hist_id ID, dh.hv_docs_hist_docdesc docdesc, dh.hv_docs_hist_doctype doctype,
dh.hv_docs_hist_pass_website PassWebsite, dc.hv_docs_catg_desc catgdesc, so.hv_syst_owner_desc ownerdesc,
dh.hv_docs_hist_reference reference
from hv_docs_hist dh
left outer join hv_docs_catg dc on dc.hv_docs_catg_id = dh.hv_docs_hist_catg_id
left outer join hv_syst_owner so on so.hv_syst_owner_id = dh.hv_docs_hist_owner_id
where dh.hv_docs_hist_docspass_info = "Q"
order by dc.hv_docs_catg_desc, dh.hv_docs_hist_id');

INSERT INTO hv_docs_query (hv_docs_query_type, hv_docs_query_numb, hv_docs_query_non_visio, hv_docs_query_query) VALUES
  ('1', 204, 0, 'select
dh.hv_docs_hist_id ID, dh.hv_docs_hist_docdesc docdesc, dh.hv_docs_hist_doctype doctype,
dh.hv_docs_hist_pass_website PassWebsite, dc.hv_docs_catg_desc catgdesc, so.hv_syst_owner_desc ownerdesc,
dh.hv_docs_hist_reference reference
from hv_docs_hist dh
left outer join hv_docs_catg dc on dc.hv_docs_catg_id = dh.hv_docs_hist_catg_id
left outer join hv_syst_owner so on so.hv_syst_owner_id = dh.hv_docs_hist_owner_id
where dh.hv_docs_hist_docspass_info = "Q"
order by so.hv_syst_owner_desc, dh.hv_docs_hist_id');
