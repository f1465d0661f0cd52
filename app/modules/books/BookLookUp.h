// The on-line look-up of a book by its ISBN: the three services asked in
// order (the book-search service, the ISBN database, the ISBN web
// service), each by the prefix of its hv_book_lookup row followed by the
// ISBN, each only while the services may still be asked in the run, and
// each reply read into its row. A reply that cannot be had or decoded
// counts as no answer: its row stays empty.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "app/modules/books/BookIsbn.h"
#include "app/system/MainWindowServices.h"

namespace dovra {

// Told before each service: its position (100, 200, 300) and its status
// suffix (" ISBN (1/3) Google" ...).
using TIsbnProgress = std::function<void(int32_t position, const std::u16string& suffix)>;

std::array<TIsbnResult, 3> AskIsbnServices(TMainWindowServices& w, const std::u16string& isbn,
                                           const TIsbnProgress& progress = {});

// The request prefix of a service ("google", "isbndb", "xisbn"); empty
// without its row.
std::u16string IsbnServicePrefix(const std::u16string& key);

}  // namespace dovra
