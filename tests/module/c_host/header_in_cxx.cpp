// The public header compiled as C++ with every warning an error (the module
// and the stand-in engine include it too, but without -Werror). Its C
// declarations must also be what a C++ host sees through extern "C": the
// pointer types below only convert because the names have those types.
#include "fns_mgr.h"

namespace {

[[maybe_unused]] const fns_init_mgr_fn entry_point = &init_mgr;
[[maybe_unused]] const vor_get_attribute_id_fn attribute_id_call = &vor_get_attribute_id;
[[maybe_unused]] const vor_get_attribute_fn attribute_call = &vor_get_attribute;
[[maybe_unused]] const char *(*const cookie_table)[FNS_COOKIE_ROWS][FNS_COOKIE_COLUMNS] = &cookie_name_tab;

}  // namespace
