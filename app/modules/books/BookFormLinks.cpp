/*
 * Builds the program's single set of links on first call.
 */
#include "app/modules/books/BookFormLinks.h"

namespace dovra {

TBookFormLinks& BookFormLinks() {
  static TBookFormLinks links;
  return links;
}

}  // namespace dovra
