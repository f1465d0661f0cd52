-- The books panel's layouts: per mode seven list layouts (type 1, numbered
-- 100, 200 or 300 plus the position in the layout list) and one label
-- layout (type 2, number 100). The panel binds the list grid's columns by
-- name, whatever the order here: every list layout returns ID, Title,
-- Author, Bookform, Content, Series, Owner, Reference and mylend (0 while
-- lent), and the marks' Electronic and Imageyn. The look-ups are left
-- joins on their unique keys, so a record missing one still lists. The
-- label layouts put To_print first: the grid's yes and no texts are those
-- of the first field. The list layouts' first lines name columns, so that
-- the panel's first-line rule leaves them as they are: a TOP would copy
-- every ordered row once more.

INSERT INTO hv_book_query (hv_book_query_disc, hv_book_query_name, hv_book_query_type, hv_book_query_numb, hv_book_query_non_visio, hv_book_query_query) VALUES
  ('book', 'book by title', '1', 100, 0, 'select hi.hv_book_hist_id ID, hi.hv_book_hist_title Title, au.hv_book_author_desc Author,
bf.hv_book_bookform_desc Bookform, co.hv_book_content_desc Content, se.hv_book_series_desc Series,
ow.hv_syst_owner_desc Owner, hi.hv_book_hist_reference Reference, hi.hv_book_hist_lend mylend,
hi.hv_book_hist_electronic Electronic, hi.hv_book_hist_image_yn Imageyn
from hv_book_hist hi
left outer join hv_book_author au on au.hv_book_author_id = hi.hv_book_hist_author_id
left outer join hv_book_bookform bf on bf.hv_book_bookform_id = hi.hv_book_hist_bookform_id
left outer join hv_book_content co on co.hv_book_content_id = hi.hv_book_hist_content_id
left outer join hv_book_series se on se.hv_book_series_id = hi.hv_book_hist_series_id
left outer join hv_syst_owner ow on ow.hv_syst_owner_id = hi.hv_book_hist_owner_id
where hi.hv_book_hist_disc = "book"
order by hi.hv_book_hist_title, hi.hv_book_hist_id');
INSERT INTO hv_book_query (hv_book_query_disc, hv_book_query_name, hv_book_query_type, hv_book_query_numb, hv_book_query_non_visio, hv_book_query_query) VALUES
  ('book', 'book by author', '1', 101, 0, 'select hi.hv_book_hist_id ID, hi.hv_book_hist_title Title, au.hv_book_author_desc Author,
bf.hv_book_bookform_desc Bookform, co.hv_book_content_desc Content, se.hv_book_series_desc Series,
ow.hv_syst_owner_desc Owner, hi.hv_book_hist_reference Reference, hi.hv_book_hist_lend mylend,
hi.hv_book_hist_electronic Electronic, hi.hv_book_hist_image_yn Imageyn
from hv_book_hist hi
left outer join hv_book_author au on au.hv_book_author_id = hi.hv_book_hist_author_id
left outer join hv_book_bookform bf on bf.hv_book_bookform_id = hi.hv_book_hist_bookform_id
left outer join hv_book_content co on co.hv_book_content_id = hi.hv_book_hist_content_id
left outer join hv_book_series se on se.hv_book_series_id = hi.hv_book_hist_series_id
left outer join hv_syst_owner ow on ow.hv_syst_owner_id = hi.hv_book_hist_owner_id
where hi.hv_book_hist_disc = "book"
order by au.hv_book_author_desc, hi.hv_book_hist_title, hi.hv_book_hist_id');
INSERT INTO hv_book_query (hv_book_query_disc, hv_book_query_name, hv_book_query_type, hv_book_query_numb, hv_book_query_non_visio, hv_book_query_query) VALUES
  ('book', 'book by book form', '1', 102, 0, 'select hi.hv_book_hist_id ID, hi.hv_book_hist_title Title, au.hv_book_author_desc Author,
bf.hv_book_bookform_desc Bookform, co.hv_book_content_desc Content, se.hv_book_series_desc Series,
ow.hv_syst_owner_desc Owner, hi.hv_book_hist_reference Reference, hi.hv_book_hist_lend mylend,
hi.hv_book_hist_electronic Electronic, hi.hv_book_hist_image_yn Imageyn
from hv_book_hist hi
left outer join hv_book_author au on au.hv_book_author_id = hi.hv_book_hist_author_id
left outer join hv_book_bookform bf on bf.hv_book_bookform_id = hi.hv_book_hist_bookform_id
left outer join hv_book_content co on co.hv_book_content_id = hi.hv_book_hist_content_id
left outer join hv_book_series se on se.hv_book_series_id = hi.hv_book_hist_series_id
left outer join hv_syst_owner ow on ow.hv_syst_owner_id = hi.hv_book_hist_owner_id
where hi.hv_book_hist_disc = "book"
order by bf.hv_book_bookform_desc, hi.hv_book_hist_title, hi.hv_book_hist_id');
INSERT INTO hv_book_query (hv_book_query_disc, hv_book_query_name, hv_book_query_type, hv_book_query_numb, hv_book_query_non_visio, hv_book_query_query) VALUES
  ('book', 'book by content', '1', 103, 0, 'select hi.hv_book_hist_id ID, hi.hv_book_hist_title Title, au.hv_book_author_desc Author,
bf.hv_book_bookform_desc Bookform, co.hv_book_content_desc Content, se.hv_book_series_desc Series,
ow.hv_syst_owner_desc Owner, hi.hv_book_hist_reference Reference, hi.hv_book_hist_lend mylend,
hi.hv_book_hist_electronic Electronic, hi.hv_book_hist_image_yn Imageyn
from hv_book_hist hi
left outer join hv_book_author au on au.hv_book_author_id = hi.hv_book_hist_author_id
left outer join hv_book_bookform bf on bf.hv_book_bookform_id = hi.hv_book_hist_bookform_id
left outer join hv_book_content co on co.hv_book_content_id = hi.hv_book_hist_content_id
left outer join hv_book_series se on se.hv_book_series_id = hi.hv_book_hist_series_id
left outer join hv_syst_owner ow on ow.hv_syst_owner_id = hi.hv_book_hist_owner_id
where hi.hv_book_hist_disc = "book"
order by co.hv_book_content_desc, hi.hv_book_hist_title, hi.hv_book_hist_id');
INSERT INTO hv_book_query (hv_book_query_disc, hv_book_query_name, hv_book_query_type, hv_book_query_numb, hv_book_query_non_visio, hv_book_query_query) VALUES
  ('book', 'book by series', '1', 104, 0, 'select hi.hv_book_hist_id ID, hi.hv_book_hist_title Title, au.hv_book_author_desc Author,
bf.hv_book_bookform_desc Bookform, co.hv_book_content_desc Content, se.hv_book_series_desc Series,
ow.hv_syst_owner_desc Owner, hi.hv_book_hist_reference Reference, hi.hv_book_hist_lend mylend,
hi.hv_book_hist_electronic Electronic, hi.hv_book_hist_image_yn Imageyn
from hv_book_hist hi
left outer join hv_book_author au on au.hv_book_author_id = hi.hv_book_hist_author_id
left outer join hv_book_bookform bf on bf.hv_book_bookform_id = hi.hv_book_hist_bookform_id
left outer join hv_book_content co on co.hv_book_content_id = hi.hv_book_hist_content_id
left outer join hv_book_series se on se.hv_book_series_id = hi.hv_book_hist_series_id
left outer join hv_syst_owner ow on ow.hv_syst_owner_id = hi.hv_book_hist_owner_id
where hi.hv_book_hist_disc = "book"
order by se.hv_book_series_desc, hi.hv_book_hist_serie_number, hi.hv_book_hist_title, hi.hv_book_hist_id');
INSERT INTO hv_book_query (hv_book_query_disc, hv_book_query_name, hv_book_query_type, hv_book_query_numb, hv_book_query_non_visio, hv_book_query_query) VALUES
  ('book', 'book by owner', '1', 105, 0, 'select hi.hv_book_hist_id ID, hi.hv_book_hist_title Title, au.hv_book_author_desc Author,
bf.hv_book_bookform_desc Bookform, co.hv_book_content_desc Content, se.hv_book_series_desc Series,
ow.hv_syst_owner_desc Owner, hi.hv_book_hist_reference Reference, hi.hv_book_hist_lend mylend,
hi.hv_book_hist_electronic Electronic, hi.hv_book_hist_image_yn Imageyn
from hv_book_hist hi
left outer join hv_book_author au on au.hv_book_author_id = hi.hv_book_hist_author_id
left outer join hv_book_bookform bf on bf.hv_book_bookform_id = hi.hv_book_hist_bookform_id
left outer join hv_book_content co on co.hv_book_content_id = hi.hv_book_hist_content_id
left outer join hv_book_series se on se.hv_book_series_id = hi.hv_book_hist_series_id
left outer join hv_syst_owner ow on ow.hv_syst_owner_id = hi.hv_book_hist_owner_id
where hi.hv_book_hist_disc = "book"
order by ow.hv_syst_owner_desc, hi.hv_book_hist_title, hi.hv_book_hist_id');
INSERT INTO hv_book_query (hv_book_query_disc, hv_book_query_name, hv_book_query_type, hv_book_query_numb, hv_book_query_non_visio, hv_book_query_query) VALUES
  ('book', 'book by lent', '1', 106, 0, 'select hi.hv_book_hist_id ID, hi.hv_book_hist_title Title, au.hv_book_author_desc Author,
bf.hv_book_bookform_desc Bookform, co.hv_book_content_desc Content, se.hv_book_series_desc Series,
ow.hv_syst_owner_desc Owner, hi.hv_book_hist_reference Reference, hi.hv_book_hist_lend mylend,
hi.hv_book_hist_electronic Electronic, hi.hv_book_hist_image_yn Imageyn
from hv_book_hist hi
left outer join hv_book_author au on au.hv_book_author_id = hi.hv_book_hist_author_id
left outer join hv_book_bookform bf on bf.hv_book_bookform_id = hi.hv_book_hist_bookform_id
left outer join hv_book_content co on co.hv_book_content_id = hi.hv_book_hist_content_id
left outer join hv_book_series se on se.hv_book_series_id = hi.hv_book_hist_series_id
left outer join hv_syst_owner ow on ow.hv_syst_owner_id = hi.hv_book_hist_owner_id
where hi.hv_book_hist_disc = "book"
order by hi.hv_book_hist_lend, hi.hv_book_hist_title, hi.hv_book_hist_id');
INSERT INTO hv_book_query (hv_book_query_disc, hv_book_query_name, hv_book_query_type, hv_book_query_numb, hv_book_query_non_visio, hv_book_query_query) VALUES
  ('disc', 'disc by title', '1', 200, 0, 'select hi.hv_book_hist_id ID, hi.hv_book_hist_title Title, au.hv_book_author_desc Author,
bf.hv_book_bookform_desc Bookform, co.hv_book_content_desc Content, se.hv_book_series_desc Series,
ow.hv_syst_owner_desc Owner, hi.hv_book_hist_reference Reference, hi.hv_book_hist_lend mylend,
hi.hv_book_hist_electronic Electronic, hi.hv_book_hist_image_yn Imageyn
from hv_book_hist hi
left outer join hv_book_author au on au.hv_book_author_id = hi.hv_book_hist_author_id
left outer join hv_book_bookform bf on bf.hv_book_bookform_id = hi.hv_book_hist_bookform_id
left outer join hv_book_content co on co.hv_book_content_id = hi.hv_book_hist_content_id
left outer join hv_book_series se on se.hv_book_series_id = hi.hv_book_hist_series_id
left outer join hv_syst_owner ow on ow.hv_syst_owner_id = hi.hv_book_hist_owner_id
where hi.hv_book_hist_disc = "disc"
order by hi.hv_book_hist_title, hi.hv_book_hist_id');
INSERT INTO hv_book_query (hv_book_query_disc, hv_book_query_name, hv_book_query_type, hv_book_query_numb, hv_book_query_non_visio, hv_book_query_query) VALUES
  ('disc', 'disc by author', '1', 201, 0, 'select hi.hv_book_hist_id ID, hi.hv_book_hist_title Title, au.hv_book_author_desc Author,
bf.hv_book_bookform_desc Bookform, co.hv_book_content_desc Content, se.hv_book_series_desc Series,
ow.hv_syst_owner_desc Owner, hi.hv_book_hist_reference Reference, hi.hv_book_hist_lend mylend,
hi.hv_book_hist_electronic Electronic, hi.hv_book_hist_image_yn Imageyn
from hv_book_hist hi
left outer join hv_book_author au on au.hv_book_author_id = hi.hv_book_hist_author_id
left outer join hv_book_bookform bf on bf.hv_book_bookform_id = hi.hv_book_hist_bookform_id
left outer join hv_book_content co on co.hv_book_content_id = hi.hv_book_hist_content_id
left outer join hv_book_series se on se.hv_book_series_id = hi.hv_book_hist_series_id
left outer join hv_syst_owner ow on ow.hv_syst_owner_id = hi.hv_book_hist_owner_id
where hi.hv_book_hist_disc = "disc"
order by au.hv_book_author_desc, hi.hv_book_hist_title, hi.hv_book_hist_id');
INSERT INTO hv_book_query (hv_book_query_disc, hv_book_query_name, hv_book_query_type, hv_book_query_numb, hv_book_query_non_visio, hv_book_query_query) VALUES
  ('disc', 'disc by book form', '1', 202, 0, 'select hi.hv_book_hist_id ID, hi.hv_book_hist_title Title, au.hv_book_author_desc Author,
bf.hv_book_bookform_desc Bookform, co.hv_book_content_desc Content, se.hv_book_series_desc Series,
ow.hv_syst_owner_desc Owner, hi.hv_book_hist_reference Reference, hi.hv_book_hist_lend mylend,
hi.hv_book_hist_electronic Electronic, hi.hv_book_hist_image_yn Imageyn
from hv_book_hist hi
left outer join hv_book_author au on au.hv_book_author_id = hi.hv_book_hist_author_id
left outer join hv_book_bookform bf on bf.hv_book_bookform_id = hi.hv_book_hist_bookform_id
left outer join hv_book_content co on co.hv_book_content_id = hi.hv_book_hist_content_id
left outer join hv_book_series se on se.hv_book_series_id = hi.hv_book_hist_series_id
left outer join hv_syst_owner ow on ow.hv_syst_owner_id = hi.hv_book_hist_owner_id
where hi.hv_book_hist_disc = "disc"
order by bf.hv_book_bookform_desc, hi.hv_book_hist_title, hi.hv_book_hist_id');
INSERT INTO hv_book_query (hv_book_query_disc, hv_book_query_name, hv_book_query_type, hv_book_query_numb, hv_book_query_non_visio, hv_book_query_query) VALUES
  ('disc', 'disc by content', '1', 203, 0, 'select hi.hv_book_hist_id ID, hi.hv_book_hist_title Title, au.hv_book_author_desc Author,
bf.hv_book_bookform_desc Bookform, co.hv_book_content_desc Content, se.hv_book_series_desc Series,
ow.hv_syst_owner_desc Owner, hi.hv_book_hist_reference Reference, hi.hv_book_hist_lend mylend,
hi.hv_book_hist_electronic Electronic, hi.hv_book_hist_image_yn Imageyn
from hv_book_hist hi
left outer join hv_book_author au on au.hv_book_author_id = hi.hv_book_hist_author_id
left outer join hv_book_bookform bf on bf.hv_book_bookform_id = hi.hv_book_hist_bookform_id
left outer join hv_book_content co on co.hv_book_content_id = hi.hv_book_hist_content_id
left outer join hv_book_series se on se.hv_book_series_id = hi.hv_book_hist_series_id
left outer join hv_syst_owner ow on ow.hv_syst_owner_id = hi.hv_book_hist_owner_id
where hi.hv_book_hist_disc = "disc"
order by co.hv_book_content_desc, hi.hv_book_hist_title, hi.hv_book_hist_id');
INSERT INTO hv_book_query (hv_book_query_disc, hv_book_query_name, hv_book_query_type, hv_book_query_numb, hv_book_query_non_visio, hv_book_query_query) VALUES
  ('disc', 'disc by series', '1', 204, 0, 'select hi.hv_book_hist_id ID, hi.hv_book_hist_title Title, au.hv_book_author_desc Author,
bf.hv_book_bookform_desc Bookform, co.hv_book_content_desc Content, se.hv_book_series_desc Series,
ow.hv_syst_owner_desc Owner, hi.hv_book_hist_reference Reference, hi.hv_book_hist_lend mylend,
hi.hv_book_hist_electronic Electronic, hi.hv_book_hist_image_yn Imageyn
from hv_book_hist hi
left outer join hv_book_author au on au.hv_book_author_id = hi.hv_book_hist_author_id
left outer join hv_book_bookform bf on bf.hv_book_bookform_id = hi.hv_book_hist_bookform_id
left outer join hv_book_content co on co.hv_book_content_id = hi.hv_book_hist_content_id
left outer join hv_book_series se on se.hv_book_series_id = hi.hv_book_hist_series_id
left outer join hv_syst_owner ow on ow.hv_syst_owner_id = hi.hv_book_hist_owner_id
where hi.hv_book_hist_disc = "disc"
order by se.hv_book_series_desc, hi.hv_book_hist_serie_number, hi.hv_book_hist_title, hi.hv_book_hist_id');
INSERT INTO hv_book_query (hv_book_query_disc, hv_book_query_name, hv_book_query_type, hv_book_query_numb, hv_book_query_non_visio, hv_book_query_query) VALUES
  ('disc', 'disc by owner', '1', 205, 0, 'select hi.hv_book_hist_id ID, hi.hv_book_hist_title Title, au.hv_book_author_desc Author,
bf.hv_book_bookform_desc Bookform, co.hv_book_content_desc Content, se.hv_book_series_desc Series,
ow.hv_syst_owner_desc Owner, hi.hv_book_hist_reference Reference, hi.hv_book_hist_lend mylend,
hi.hv_book_hist_electronic Electronic, hi.hv_book_hist_image_yn Imageyn
from hv_book_hist hi
left outer join hv_book_author au on au.hv_book_author_id = hi.hv_book_hist_author_id
left outer join hv_book_bookform bf on bf.hv_book_bookform_id = hi.hv_book_hist_bookform_id
left outer join hv_book_content co on co.hv_book_content_id = hi.hv_book_hist_content_id
left outer join hv_book_series se on se.hv_book_series_id = hi.hv_book_hist_series_id
left outer join hv_syst_owner ow on ow.hv_syst_owner_id = hi.hv_book_hist_owner_id
where hi.hv_book_hist_disc = "disc"
order by ow.hv_syst_owner_desc, hi.hv_book_hist_title, hi.hv_book_hist_id');
INSERT INTO hv_book_query (hv_book_query_disc, hv_book_query_name, hv_book_query_type, hv_book_query_numb, hv_book_query_non_visio, hv_book_query_query) VALUES
  ('disc', 'disc by lent', '1', 206, 0, 'select hi.hv_book_hist_id ID, hi.hv_book_hist_title Title, au.hv_book_author_desc Author,
bf.hv_book_bookform_desc Bookform, co.hv_book_content_desc Content, se.hv_book_series_desc Series,
ow.hv_syst_owner_desc Owner, hi.hv_book_hist_reference Reference, hi.hv_book_hist_lend mylend,
hi.hv_book_hist_electronic Electronic, hi.hv_book_hist_image_yn Imageyn
from hv_book_hist hi
left outer join hv_book_author au on au.hv_book_author_id = hi.hv_book_hist_author_id
left outer join hv_book_bookform bf on bf.hv_book_bookform_id = hi.hv_book_hist_bookform_id
left outer join hv_book_content co on co.hv_book_content_id = hi.hv_book_hist_content_id
left outer join hv_book_series se on se.hv_book_series_id = hi.hv_book_hist_series_id
left outer join hv_syst_owner ow on ow.hv_syst_owner_id = hi.hv_book_hist_owner_id
where hi.hv_book_hist_disc = "disc"
order by hi.hv_book_hist_lend, hi.hv_book_hist_title, hi.hv_book_hist_id');
INSERT INTO hv_book_query (hv_book_query_disc, hv_book_query_name, hv_book_query_type, hv_book_query_numb, hv_book_query_non_visio, hv_book_query_query) VALUES
  ('film', 'film by title', '1', 300, 0, 'select hi.hv_book_hist_id ID, hi.hv_book_hist_title Title, au.hv_book_author_desc Author,
bf.hv_book_bookform_desc Bookform, co.hv_book_content_desc Content, se.hv_book_series_desc Series,
ow.hv_syst_owner_desc Owner, hi.hv_book_hist_reference Reference, hi.hv_book_hist_lend mylend,
hi.hv_book_hist_electronic Electronic, hi.hv_book_hist_image_yn Imageyn
from hv_book_hist hi
left outer join hv_book_author au on au.hv_book_author_id = hi.hv_book_hist_author_id
left outer join hv_book_bookform bf on bf.hv_book_bookform_id = hi.hv_book_hist_bookform_id
left outer join hv_book_content co on co.hv_book_content_id = hi.hv_book_hist_content_id
left outer join hv_book_series se on se.hv_book_series_id = hi.hv_book_hist_series_id
left outer join hv_syst_owner ow on ow.hv_syst_owner_id = hi.hv_book_hist_owner_id
where hi.hv_book_hist_disc = "film"
order by hi.hv_book_hist_title, hi.hv_book_hist_id');
INSERT INTO hv_book_query (hv_book_query_disc, hv_book_query_name, hv_book_query_type, hv_book_query_numb, hv_book_query_non_visio, hv_book_query_query) VALUES
  ('film', 'film by author', '1', 301, 0, 'select hi.hv_book_hist_id ID, hi.hv_book_hist_title Title, au.hv_book_author_desc Author,
bf.hv_book_bookform_desc Bookform, co.hv_book_content_desc Content, se.hv_book_series_desc Series,
ow.hv_syst_owner_desc Owner, hi.hv_book_hist_reference Reference, hi.hv_book_hist_lend mylend,
hi.hv_book_hist_electronic Electronic, hi.hv_book_hist_image_yn Imageyn
from hv_book_hist hi
left outer join hv_book_author au on au.hv_book_author_id = hi.hv_book_hist_author_id
left outer join hv_book_bookform bf on bf.hv_book_bookform_id = hi.hv_book_hist_bookform_id
left outer join hv_book_content co on co.hv_book_content_id = hi.hv_book_hist_content_id
left outer join hv_book_series se on se.hv_book_series_id = hi.hv_book_hist_series_id
left outer join hv_syst_owner ow on ow.hv_syst_owner_id = hi.hv_book_hist_owner_id
where hi.hv_book_hist_disc = "film"
order by au.hv_book_author_desc, hi.hv_book_hist_title, hi.hv_book_hist_id');
INSERT INTO hv_book_query (hv_book_query_disc, hv_book_query_name, hv_book_query_type, hv_book_query_numb, hv_book_query_non_visio, hv_book_query_query) VALUES
  ('film', 'film by book form', '1', 302, 0, 'select hi.hv_book_hist_id ID, hi.hv_book_hist_title Title, au.hv_book_author_desc Author,
bf.hv_book_bookform_desc Bookform, co.hv_book_content_desc Content, se.hv_book_series_desc Series,
ow.hv_syst_owner_desc Owner, hi.hv_book_hist_reference Reference, hi.hv_book_hist_lend mylend,
hi.hv_book_hist_electronic Electronic, hi.hv_book_hist_image_yn Imageyn
from hv_book_hist hi
left outer join hv_book_author au on au.hv_book_author_id = hi.hv_book_hist_author_id
left outer join hv_book_bookform bf on bf.hv_book_bookform_id = hi.hv_book_hist_bookform_id
left outer join hv_book_content co on co.hv_book_content_id = hi.hv_book_hist_content_id
left outer join hv_book_series se on se.hv_book_series_id = hi.hv_book_hist_series_id
left outer join hv_syst_owner ow on ow.hv_syst_owner_id = hi.hv_book_hist_owner_id
where hi.hv_book_hist_disc = "film"
order by bf.hv_book_bookform_desc, hi.hv_book_hist_title, hi.hv_book_hist_id');
INSERT INTO hv_book_query (hv_book_query_disc, hv_book_query_name, hv_book_query_type, hv_book_query_numb, hv_book_query_non_visio, hv_book_query_query) VALUES
  ('film', 'film by content', '1', 303, 0, 'select hi.hv_book_hist_id ID, hi.hv_book_hist_title Title, au.hv_book_author_desc Author,
bf.hv_book_bookform_desc Bookform, co.hv_book_content_desc Content, se.hv_book_series_desc Series,
ow.hv_syst_owner_desc Owner, hi.hv_book_hist_reference Reference, hi.hv_book_hist_lend mylend,
hi.hv_book_hist_electronic Electronic, hi.hv_book_hist_image_yn Imageyn
from hv_book_hist hi
left outer join hv_book_author au on au.hv_book_author_id = hi.hv_book_hist_author_id
left outer join hv_book_bookform bf on bf.hv_book_bookform_id = hi.hv_book_hist_bookform_id
left outer join hv_book_content co on co.hv_book_content_id = hi.hv_book_hist_content_id
left outer join hv_book_series se on se.hv_book_series_id = hi.hv_book_hist_series_id
left outer join hv_syst_owner ow on ow.hv_syst_owner_id = hi.hv_book_hist_owner_id
where hi.hv_book_hist_disc = "film"
order by co.hv_book_content_desc, hi.hv_book_hist_title, hi.hv_book_hist_id');
INSERT INTO hv_book_query (hv_book_query_disc, hv_book_query_name, hv_book_query_type, hv_book_query_numb, hv_book_query_non_visio, hv_book_query_query) VALUES
  ('film', 'film by series', '1', 304, 0, 'select hi.hv_book_hist_id ID, hi.hv_book_hist_title Title, au.hv_book_author_desc Author,
bf.hv_book_bookform_desc Bookform, co.hv_book_content_desc Content, se.hv_book_series_desc Series,
ow.hv_syst_owner_desc Owner, hi.hv_book_hist_reference Reference, hi.hv_book_hist_lend mylend,
hi.hv_book_hist_electronic Electronic, hi.hv_book_hist_image_yn Imageyn
from hv_book_hist hi
left outer join hv_book_author au on au.hv_book_author_id = hi.hv_book_hist_author_id
left outer join hv_book_bookform bf on bf.hv_book_bookform_id = hi.hv_book_hist_bookform_id
left outer join hv_book_content co on co.hv_book_content_id = hi.hv_book_hist_content_id
left outer join hv_book_series se on se.hv_book_series_id = hi.hv_book_hist_series_id
left outer join hv_syst_owner ow on ow.hv_syst_owner_id = hi.hv_book_hist_owner_id
where hi.hv_book_hist_disc = "film"
order by se.hv_book_series_desc, hi.hv_book_hist_serie_number, hi.hv_book_hist_title, hi.hv_book_hist_id');
INSERT INTO hv_book_query (hv_book_query_disc, hv_book_query_name, hv_book_query_type, hv_book_query_numb, hv_book_query_non_visio, hv_book_query_query) VALUES
  ('film', 'film by owner', '1', 305, 0, 'select hi.hv_book_hist_id ID, hi.hv_book_hist_title Title, au.hv_book_author_desc Author,
bf.hv_book_bookform_desc Bookform, co.hv_book_content_desc Content, se.hv_book_series_desc Series,
ow.hv_syst_owner_desc Owner, hi.hv_book_hist_reference Reference, hi.hv_book_hist_lend mylend,
hi.hv_book_hist_electronic Electronic, hi.hv_book_hist_image_yn Imageyn
from hv_book_hist hi
left outer join hv_book_author au on au.hv_book_author_id = hi.hv_book_hist_author_id
left outer join hv_book_bookform bf on bf.hv_book_bookform_id = hi.hv_book_hist_bookform_id
left outer join hv_book_content co on co.hv_book_content_id = hi.hv_book_hist_content_id
left outer join hv_book_series se on se.hv_book_series_id = hi.hv_book_hist_series_id
left outer join hv_syst_owner ow on ow.hv_syst_owner_id = hi.hv_book_hist_owner_id
where hi.hv_book_hist_disc = "film"
order by ow.hv_syst_owner_desc, hi.hv_book_hist_title, hi.hv_book_hist_id');
INSERT INTO hv_book_query (hv_book_query_disc, hv_book_query_name, hv_book_query_type, hv_book_query_numb, hv_book_query_non_visio, hv_book_query_query) VALUES
  ('film', 'film by lent', '1', 306, 0, 'select hi.hv_book_hist_id ID, hi.hv_book_hist_title Title, au.hv_book_author_desc Author,
bf.hv_book_bookform_desc Bookform, co.hv_book_content_desc Content, se.hv_book_series_desc Series,
ow.hv_syst_owner_desc Owner, hi.hv_book_hist_reference Reference, hi.hv_book_hist_lend mylend,
hi.hv_book_hist_electronic Electronic, hi.hv_book_hist_image_yn Imageyn
from hv_book_hist hi
left outer join hv_book_author au on au.hv_book_author_id = hi.hv_book_hist_author_id
left outer join hv_book_bookform bf on bf.hv_book_bookform_id = hi.hv_book_hist_bookform_id
left outer join hv_book_content co on co.hv_book_content_id = hi.hv_book_hist_content_id
left outer join hv_book_series se on se.hv_book_series_id = hi.hv_book_hist_series_id
left outer join hv_syst_owner ow on ow.hv_syst_owner_id = hi.hv_book_hist_owner_id
where hi.hv_book_hist_disc = "film"
order by hi.hv_book_hist_lend, hi.hv_book_hist_title, hi.hv_book_hist_id');
INSERT INTO hv_book_query (hv_book_query_disc, hv_book_query_name, hv_book_query_type, hv_book_query_numb, hv_book_query_non_visio, hv_book_query_query) VALUES
  ('book', 'book labels', '2', 100, 0, 'select
hv_book_label_to_print To_print, hv_book_label_id ID, hv_book_label_title Title, hv_book_label_author Author,
hv_book_label_registered Registered, hv_book_label_printed Printed, hv_book_label_owner Owner,
hv_book_label_reference Reference
from hv_book_label
where hv_book_label_disc = "book"
order by hv_book_label_id');
INSERT INTO hv_book_query (hv_book_query_disc, hv_book_query_name, hv_book_query_type, hv_book_query_numb, hv_book_query_non_visio, hv_book_query_query) VALUES
  ('disc', 'disc labels', '2', 100, 0, 'select
hv_book_label_to_print To_print, hv_book_label_id ID, hv_book_label_title Title, hv_book_label_author Author,
hv_book_label_registered Registered, hv_book_label_printed Printed, hv_book_label_owner Owner,
hv_book_label_reference Reference
from hv_book_label
where hv_book_label_disc = "disc"
order by hv_book_label_id');
INSERT INTO hv_book_query (hv_book_query_disc, hv_book_query_name, hv_book_query_type, hv_book_query_numb, hv_book_query_non_visio, hv_book_query_query) VALUES
  ('film', 'film labels', '2', 100, 0, 'select
hv_book_label_to_print To_print, hv_book_label_id ID, hv_book_label_title Title, hv_book_label_author Author,
hv_book_label_registered Registered, hv_book_label_printed Printed, hv_book_label_owner Owner,
hv_book_label_reference Reference
from hv_book_label
where hv_book_label_disc = "film"
order by hv_book_label_id');
