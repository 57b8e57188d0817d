// The attributes that entry cookies record, and the working copy of their
// table that each cookie operation fills in. The exported table itself,
// cookie_name_tab, is declared in the public header: per row the attribute
// name, then type and value (null).
#pragma once

#include <cstddef>

#include "fns_mgr.h"

namespace fns {

constexpr std::size_t cookie_rows = FNS_COOKIE_ROWS;

// The one type name that cookies carry.
constexpr const char cookie_type[] = "no-type";

// One row: attribute name, then type and value, both null until set.
struct cookie_row {
  const char *name;
  const char *type;
  const char *value;
};

// A fresh copy of the exported table, names only; the exported one is never
// written.
void copy_cookie_table(cookie_row (&rows)[cookie_rows]);

}  // namespace fns
