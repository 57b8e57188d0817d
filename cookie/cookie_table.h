// The attributes that entry cookies record, and the working copy of their
// table that each cookie operation fills in.
#pragma once

#include <cstddef>

#include "fns_mgr.h"
#include "manager/export.h"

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

}  // namespace fns

// The exported table: per row the attribute name, then type and value (null);
// declared in the public header, exported here. Constant-initialised (string
// literals and nulls), so no dynamic initialisation.
extern "C" FNS_EXPORT const char *cookie_name_tab[fns::cookie_rows][FNS_COOKIE_COLUMNS];  // NOLINT(bugprone-dynamic-static-initializers)

namespace fns {

// A fresh copy of the exported table, names only; the exported one is never
// written.
void copy_cookie_table(cookie_row (&rows)[cookie_rows]);

}  // namespace fns
