-- The report definitions: one row per report code and module, the
-- statement's head and its ORDER BY. The global search opens the search
-- rows with "order by ID" after the statement ("order by histid" for the
-- pictures); the to-do row ends with its WHERE condition, so that the
-- search can add its own; the documents and pictures rows take the bounds
-- of a date window, two texts "yyyymmddhhnnss", as their first and second
-- parameters. The help rows give the head of the help reports' statements,
-- before the language condition their printing adds. The modules add their
-- own reports and may widen these.

INSERT INTO hv_syst_repo (hv_syst_repo_view, hv_syst_repo_title, hv_syst_repo_sql, hv_syst_repo_order_by, hv_syst_repo_sqls)
VALUES ('book', 'RB1210', 'SELECT TOP 1000000000 bh.hv_book_hist_id ID, bh.hv_book_hist_title Title, ba.hv_book_author_desc Author,
 bh.hv_book_hist_reference reference, so.hv_syst_owner_desc owner, bp.hv_book_publisher_desc publisher,
 bh.hv_book_hist_isbn isbn, bh.hv_book_hist_publish_year publishyear, bh.hv_book_hist_info Myinfo,
 bh.hv_book_hist_register_datetime Registered
FROM hv_book_hist bh
LEFT OUTER JOIN hv_book_author ba ON ba.hv_book_author_id = bh.hv_book_hist_author_id
LEFT OUTER JOIN hv_book_publisher bp ON bp.hv_book_publisher_id = bh.hv_book_hist_publisher_id
LEFT OUTER JOIN hv_syst_owner so ON so.hv_syst_owner_id = bh.hv_book_hist_owner_id
WHERE bh.hv_book_hist_disc = "book"',
'order by ID', 1);
INSERT INTO hv_syst_repo (hv_syst_repo_view, hv_syst_repo_title, hv_syst_repo_sql, hv_syst_repo_order_by, hv_syst_repo_sqls)
VALUES ('disc', 'RB1210', 'SELECT TOP 1000000000 bh.hv_book_hist_id ID, bh.hv_book_hist_title Title, ba.hv_book_author_desc Author,
 bh.hv_book_hist_reference reference, so.hv_syst_owner_desc owner, bp.hv_book_publisher_desc publisher,
 bh.hv_book_hist_isbn isbn, bh.hv_book_hist_publish_year publishyear, bh.hv_book_hist_info Myinfo,
 bh.hv_book_hist_register_datetime Registered
FROM hv_book_hist bh
LEFT OUTER JOIN hv_book_author ba ON ba.hv_book_author_id = bh.hv_book_hist_author_id
LEFT OUTER JOIN hv_book_publisher bp ON bp.hv_book_publisher_id = bh.hv_book_hist_publisher_id
LEFT OUTER JOIN hv_syst_owner so ON so.hv_syst_owner_id = bh.hv_book_hist_owner_id
WHERE bh.hv_book_hist_disc = "disc"',
'order by ID', 1);
INSERT INTO hv_syst_repo (hv_syst_repo_view, hv_syst_repo_title, hv_syst_repo_sql, hv_syst_repo_order_by, hv_syst_repo_sqls)
VALUES ('film', 'RB1210', 'SELECT TOP 1000000000 bh.hv_book_hist_id ID, bh.hv_book_hist_title Title, ba.hv_book_author_desc Author,
 bh.hv_book_hist_reference reference, so.hv_syst_owner_desc owner, bp.hv_book_publisher_desc publisher,
 bh.hv_book_hist_isbn isbn, bh.hv_book_hist_publish_year publishyear, bh.hv_book_hist_info Myinfo,
 bh.hv_book_hist_register_datetime Registered
FROM hv_book_hist bh
LEFT OUTER JOIN hv_book_author ba ON ba.hv_book_author_id = bh.hv_book_hist_author_id
LEFT OUTER JOIN hv_book_publisher bp ON bp.hv_book_publisher_id = bh.hv_book_hist_publisher_id
LEFT OUTER JOIN hv_syst_owner so ON so.hv_syst_owner_id = bh.hv_book_hist_owner_id
WHERE bh.hv_book_hist_disc = "film"',
'order by ID', 1);
INSERT INTO hv_syst_repo (hv_syst_repo_view, hv_syst_repo_title, hv_syst_repo_sql, hv_syst_repo_order_by, hv_syst_repo_sqls)
VALUES ('comp', 'RB8210', 'SELECT TOP 1000000000 ch.hv_comp_hist_id ID, ch.hv_comp_hist_desc compdesc, ct.hv_comp_type_desc typedesc,
 ch.hv_comp_hist_reference reference, so.hv_syst_owner_desc owner, ch.hv_comp_hist_info Myinfo,
 ch.hv_comp_hist_register_datetime Registered
FROM hv_comp_hist ch
LEFT OUTER JOIN hv_comp_type ct ON ct.hv_comp_type_id = ch.hv_comp_hist_type_id
LEFT OUTER JOIN hv_syst_owner so ON so.hv_syst_owner_id = ch.hv_comp_hist_owner_id
WHERE ch.hv_comp_hist_compwinepost = "comp"',
'order by ID', 1);
INSERT INTO hv_syst_repo (hv_syst_repo_view, hv_syst_repo_title, hv_syst_repo_sql, hv_syst_repo_order_by, hv_syst_repo_sqls)
VALUES ('wine', 'RB8210', 'SELECT TOP 1000000000 ch.hv_comp_hist_id ID, ch.hv_comp_hist_desc compdesc, ct.hv_comp_type_desc typedesc,
 ch.hv_comp_hist_reference reference, so.hv_syst_owner_desc owner, ch.hv_comp_hist_info Myinfo,
 ch.hv_comp_hist_register_datetime Registered
FROM hv_comp_hist ch
LEFT OUTER JOIN hv_comp_type ct ON ct.hv_comp_type_id = ch.hv_comp_hist_type_id
LEFT OUTER JOIN hv_syst_owner so ON so.hv_syst_owner_id = ch.hv_comp_hist_owner_id
WHERE ch.hv_comp_hist_compwinepost = "wine"',
'order by ID', 1);
INSERT INTO hv_syst_repo (hv_syst_repo_view, hv_syst_repo_title, hv_syst_repo_sql, hv_syst_repo_order_by, hv_syst_repo_sqls)
VALUES ('post', 'RB8210', 'SELECT TOP 1000000000 ch.hv_comp_hist_id ID, ch.hv_comp_hist_desc compdesc, ct.hv_comp_type_desc typedesc,
 ch.hv_comp_hist_reference reference, so.hv_syst_owner_desc owner, ch.hv_comp_hist_info Myinfo,
 ch.hv_comp_hist_register_datetime Registered
FROM hv_comp_hist ch
LEFT OUTER JOIN hv_comp_type ct ON ct.hv_comp_type_id = ch.hv_comp_hist_type_id
LEFT OUTER JOIN hv_syst_owner so ON so.hv_syst_owner_id = ch.hv_comp_hist_owner_id
WHERE ch.hv_comp_hist_compwinepost = "post"',
'order by ID', 1);
INSERT INTO hv_syst_repo (hv_syst_repo_view, hv_syst_repo_title, hv_syst_repo_sql, hv_syst_repo_order_by, hv_syst_repo_sqls)
VALUES ('free', 'RB8210', 'SELECT TOP 1000000000 ch.hv_comp_hist_id ID, ch.hv_comp_hist_desc compdesc, ct.hv_comp_type_desc typedesc,
 ch.hv_comp_hist_reference reference, so.hv_syst_owner_desc owner, ch.hv_comp_hist_info Myinfo,
 ch.hv_comp_hist_register_datetime Registered
FROM hv_comp_hist ch
LEFT OUTER JOIN hv_comp_type ct ON ct.hv_comp_type_id = ch.hv_comp_hist_type_id
LEFT OUTER JOIN hv_syst_owner so ON so.hv_syst_owner_id = ch.hv_comp_hist_owner_id
WHERE ch.hv_comp_hist_compwinepost = "free"',
'order by ID', 1);
INSERT INTO hv_syst_repo (hv_syst_repo_view, hv_syst_repo_title, hv_syst_repo_sql, hv_syst_repo_order_by, hv_syst_repo_sqls)
VALUES ('imag', 'RB6900', 'SELECT TOP 1000000000 aih.hv_imag_hist_id histid, aih.hv_imag_hist_filename_small filesmall,
 aih.hv_imag_hist_filename_full filefull, aih.hv_imag_hist_filename_dir FileDir, aih.hv_imag_hist_file_date myfiledate,
 aih.hv_imag_hist_file_year myyear, aih.hv_imag_hist_file_yearmonth myyearmonth, aih.hv_imag_hist_file_make filemake,
 aih.hv_imag_hist_file_model filemodel, aih.hv_imag_hist_file_pixelx filepixelx, aih.hv_imag_hist_file_pixely filepixely,
 aih.hv_imag_hist_showyn showyn, aih.hv_imag_hist_foundbigyn foundbigyn, aih.hv_imag_hist_foundsmallyn foundsmallyn,
 aih.hv_imag_hist_peopl_id peoplid, aih.hv_imag_hist_place_id placeid, aih.hv_imag_hist_event_id eventid,
 aih.hv_imag_hist_peopl_keyw1 keyword1, aih.hv_imag_hist_place_keyw2 keyword2, aih.hv_imag_hist_event_keyw3 keyword3,
 aih.hv_imag_hist_peopl_desc peopledesc, aih.hv_imag_hist_place_desc placesdesc, aih.hv_imag_hist_event_desc eventsdesc
FROM hv_imag_hist aih
WHERE TOSTRING(aih.hv_imag_hist_file_date, "YYYYMMDDHH24NNSS") >= :date_from
AND TOSTRING(aih.hv_imag_hist_file_date, "YYYYMMDDHH24NNSS") <= :date_to',
'order by histid', 1);
INSERT INTO hv_syst_repo (hv_syst_repo_view, hv_syst_repo_title, hv_syst_repo_sql, hv_syst_repo_order_by, hv_syst_repo_sqls)
VALUES ('peop', 'RB2010', 'SELECT TOP 1000000000 ph.hv_peop_hist_id ID, ph.hv_peop_hist_first1 FirstName, ph.hv_peop_hist_last LastName,
 ph.hv_peop_hist_first2 PartnerName, ph.hv_peop_hist_address1 Address1, ph.hv_peop_hist_city City,
 ph.hv_peop_hist_email Email, ph.hv_peop_hist_phone1_num Phone1_Num, ph.hv_peop_hist_info MyInfo,
 ph.hv_peop_hist_reference Reference, so.hv_syst_owner_desc Owner, ph.hv_peop_hist_register_datetime Registered
FROM hv_peop_hist ph
LEFT OUTER JOIN hv_syst_owner so ON so.hv_syst_owner_id = ph.hv_peop_hist_owner_id',
'order by ID', 1);
INSERT INTO hv_syst_repo (hv_syst_repo_view, hv_syst_repo_title, hv_syst_repo_sql, hv_syst_repo_order_by, hv_syst_repo_sqls)
VALUES ('docs', 'RB3010', 'SELECT TOP 1000000000 dh.hv_docs_hist_id ID, dh.hv_docs_hist_docdesc DocumentDescription,
 dh.hv_docs_hist_docdate DocumentDate, dh.hv_docs_hist_docref DocumentReference, dh.hv_docs_hist_inst_name Institution,
 dc.hv_docs_catg_desc Category, dh.hv_docs_hist_info MyInfo, dh.hv_docs_hist_reference Reference,
 so.hv_syst_owner_desc Owner, dh.hv_docs_hist_register_datetime Registered
FROM hv_docs_hist dh
LEFT OUTER JOIN hv_docs_catg dc ON dc.hv_docs_catg_id = dh.hv_docs_hist_catg_id
LEFT OUTER JOIN hv_syst_owner so ON so.hv_syst_owner_id = dh.hv_docs_hist_owner_id
WHERE dh.hv_docs_hist_docspass_info = "D"
AND TOSTRING(dh.hv_docs_hist_docdate, "YYYYMMDDHH24NNSS") >= :date_from
AND TOSTRING(dh.hv_docs_hist_docdate, "YYYYMMDDHH24NNSS") <= :date_to',
'order by ID', 1);
INSERT INTO hv_syst_repo (hv_syst_repo_view, hv_syst_repo_title, hv_syst_repo_sql, hv_syst_repo_order_by, hv_syst_repo_sqls)
VALUES ('pass', 'RB3510', 'SELECT TOP 1000000000 dh.hv_docs_hist_id ID, dh.hv_docs_hist_docdesc PassDescription,
 dh.hv_docs_hist_pass_website Website, dh.hv_docs_hist_login_name LoginName, dh.hv_docs_hist_inst_name Institution,
 dh.hv_docs_hist_info MyInfo, dh.hv_docs_hist_reference Reference, so.hv_syst_owner_desc Owner,
 dh.hv_docs_hist_register_datetime Registered
FROM hv_docs_hist dh
LEFT OUTER JOIN hv_syst_owner so ON so.hv_syst_owner_id = dh.hv_docs_hist_owner_id
WHERE dh.hv_docs_hist_docspass_info = "Q"',
'order by ID', 1);
INSERT INTO hv_syst_repo (hv_syst_repo_view, hv_syst_repo_title, hv_syst_repo_sql, hv_syst_repo_order_by, hv_syst_repo_sqls)
VALUES ('todo', 'RB4010', 'SELECT TOP 1000000000 th.hv_todo_hist_id ID, th.hv_todo_hist_desc Description, tt.hv_todo_type_desc TypeDescription,
 th.hv_todo_hist_alert_date AlertDate, th.hv_todo_hist_info MyInfo, th.hv_todo_hist_reference Reference,
 so.hv_syst_owner_desc Owner, th.hv_todo_hist_register_datetime Registered
FROM hv_todo_hist th
LEFT OUTER JOIN hv_todo_type tt ON tt.hv_todo_type_id = th.hv_todo_hist_type_id
LEFT OUTER JOIN hv_syst_owner so ON so.hv_syst_owner_id = th.hv_todo_hist_owner_id
WHERE th.hv_todo_hist_id > 0',
'order by ID', 1);
INSERT INTO hv_syst_repo (hv_syst_repo_view, hv_syst_repo_title, hv_syst_repo_sql, hv_syst_repo_order_by, hv_syst_repo_sqls)
VALUES ('bank', 'RB5701', 'SELECT TOP 1000000000 bi.hv_bank_inst_id ID, bi.hv_bank_inst_name instname, bi.hv_bank_inst_address1 instaddress,
 bi.hv_bank_inst_city instcity, bi.hv_bank_inst_contact_name instcontact, bi.hv_bank_inst_website instwebsite,
 bi.hv_bank_inst_info instinfo, bi.hv_bank_inst_reference reference, bi.hv_bank_inst_register_datetime Registered
FROM hv_bank_inst bi',
'order by ID', 1);
INSERT INTO hv_syst_repo (hv_syst_repo_view, hv_syst_repo_title, hv_syst_repo_sql, hv_syst_repo_order_by, hv_syst_repo_sqls)
VALUES ('bank', 'RB5601', 'SELECT TOP 1000000000 ba.hv_bank_acct_id ID, ba.hv_bank_acct_desc acctdesc, ba.hv_bank_acct_number acctnumber,
 bt.hv_bank_type_desc typedesc, bi.hv_bank_inst_name instname, so.hv_syst_owner_desc ownerdesc,
 ba.hv_bank_acct_info acctinfo, ba.hv_bank_acct_reference reference, ba.hv_bank_acct_register_datetime acctregdate
FROM hv_bank_acct ba
LEFT OUTER JOIN hv_bank_type bt ON bt.hv_bank_type_id = ba.hv_bank_acct_type_id
LEFT OUTER JOIN hv_bank_inst bi ON bi.hv_bank_inst_id = ba.hv_bank_acct_inst_id
LEFT OUTER JOIN hv_syst_owner so ON so.hv_syst_owner_id = ba.hv_bank_acct_owner_id',
'order by ID', 1);
INSERT INTO hv_syst_repo (hv_syst_repo_view, hv_syst_repo_title, hv_syst_repo_sql, hv_syst_repo_order_by, hv_syst_repo_sqls)
VALUES ('help', 'RB9950', 'SELECT TOP 1000000000

 * from hv_syst_help',
'order by hv_syst_help_num', 1);
INSERT INTO hv_syst_repo (hv_syst_repo_view, hv_syst_repo_title, hv_syst_repo_sql, hv_syst_repo_order_by, hv_syst_repo_sqls)
VALUES ('help', 'RB9951', 'SELECT TOP 1000000000

 * from hv_syst_key',
'order by hv_syst_key_action_id', 1);
INSERT INTO hv_syst_repo (hv_syst_repo_view, hv_syst_repo_title, hv_syst_repo_sql, hv_syst_repo_order_by, hv_syst_repo_sqls)
VALUES ('help', 'RB9960', 'SELECT TOP 1000000000

 * from hv_syst_hvco',
'order by hv_syst_hvco_id', 1);
