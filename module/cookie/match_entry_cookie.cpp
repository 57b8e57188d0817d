// match_entry_cookie: an entry agrees with a cookie when each recorded
// attribute is present exactly when the cookie has a triple for it, with the
// same value. The host is asked nothing until the whole cookie has parsed.
#include <cstdint>
#include <cstring>

#include "module/cookie/cookie_split.h"
#include "module/cookie/cookie_table.h"
#include "module/memory/heap_buffer.h"
#include "module/manager/host_calls.h"
#include "module/manager/operations.h"

namespace fns {
namespace {

cookie_row *find_row(cookie_row (&rows)[cookie_rows], const char *name) {
  for (auto &row : rows)
    if (std::strcmp(row.name, name) == 0) return &row;
  return nullptr;
}

// Fills rows from every triple of the cookie copy; false for a malformed cookie
// or a name the table does not hold. A later triple replaces an earlier one.
bool read_cookie(char *copy, cookie_row (&rows)[cookie_rows]) {
  char *cursor = copy;
  while (*cursor != '\0') {
    char *name = nullptr;
    char *value = nullptr;
    char *type = nullptr;
    if (cookie_split(&cursor, &name, &value, &type) == 0) return false;
    cookie_row *row = find_row(rows, name);
    if (row == nullptr) return false;
    row->type = type;
    row->value = value;
  }
  return true;
}

bool row_agrees(void *ns, void *entry, const cookie_row &row) {
  const int32_t id = vor_get_attribute_id(ns, row.name);
  if (id == 0 && row.value != nullptr) return false;
  const char *value = vor_get_attribute(ns, entry, id);
  if (value == nullptr || row.value == nullptr) return value == row.value;
  return std::strcmp(value, row.value) == 0 && std::strcmp(row.type, cookie_type) == 0;
}

}  // namespace

int32_t match_entry_cookie(void *ns, const char *cookie, void *entry) {
  // The empty cookie, which an entry without any recorded attribute has,
  // never agrees.
  if (cookie == nullptr || *cookie == '\0') return 0;
  const std::size_t size = std::strlen(cookie) + 1;
  heap_buffer copy{size};
  if (!copy) return 0;
  std::memcpy(copy.get(), cookie, size);

  cookie_row rows[cookie_rows];
  copy_cookie_table(rows);
  if (!read_cookie(copy.get(), rows)) return 0;
  for (const auto &row : rows)
    if (!row_agrees(ns, entry, row)) return 0;
  return 1;
}

}  // namespace fns
