-- The ISBN look-up services: the request address of each is this prefix
-- followed by the ISBN (for xisbn, then by its own query). The ISBN
-- database takes an access key of the user's own; none ships.

INSERT INTO hv_book_lookup (hv_book_lookup_type, hv_book_lookup_bookdiscfilm, hv_book_lookup_command) VALUES ('google', 'book', 'https://books.google.com/books/feeds/volumes?q=isbn:');
INSERT INTO hv_book_lookup (hv_book_lookup_type, hv_book_lookup_bookdiscfilm, hv_book_lookup_command) VALUES ('isbndb', 'book', 'https://isbndb.com/api/books.xml?access_key=&index1=isbn&value1=');
INSERT INTO hv_book_lookup (hv_book_lookup_type, hv_book_lookup_bookdiscfilm, hv_book_lookup_command) VALUES ('xisbn', 'book', 'https://xisbn.worldcat.org/webservices/xid/isbn/');
