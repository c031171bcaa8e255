#pragma once
// tarvex-files list: the catalogue's records from the first file on, deleted ones included
// and marked, as a table, CSV or JSON.
#include <ostream>

namespace tarvex {

enum class ListFormat { Plain, Csv, Json };

void ListCatalogue(ListFormat format, std::ostream& out);

}  // namespace tarvex
