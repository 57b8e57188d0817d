// The exported cookie table: the attributes a cookie records, in cookie order.
// FNS_MAGIC_MASK is deliberately not among them. Only the names are set; the
// type and value columns stay null here and are filled in working copies.
#include "module/cookie/cookie_table.h"
#include "module/manager/export.h"

// Constant-initialised (string literals and nulls), so no dynamic
// initialisation; exported here, declared with C linkage in the header.
FNS_EXPORT const char *cookie_name_tab[fns::cookie_rows][FNS_COOKIE_COLUMNS] = {
    {FNS_ATTR_MAGIC_OFFSET, nullptr, nullptr},
    {FNS_ATTR_MAGIC_TYPE, nullptr, nullptr},
    {FNS_ATTR_MAGIC_MATCH, nullptr, nullptr},
    {FNS_ATTR_FILENAME, nullptr, nullptr},
};

namespace fns {

void copy_cookie_table(cookie_row (&rows)[cookie_rows]) {
  for (std::size_t i = 0; i < cookie_rows; ++i)
    rows[i] = {cookie_name_tab[i][FNS_COOKIE_COLUMN_NAME], nullptr, nullptr};
}

}  // namespace fns
