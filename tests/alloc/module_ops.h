// The module's operations for the allocation-failure tests, looked up before
// any watch starts (the first lookup loads the module, which allocates).
#pragma once

#include "engine/host/module.h"
#include "tests/module/loaded/module_fixture.h"

namespace alloc_test {

inline host::build_fn build() { return fns_test::module().build(); }
inline host::match_fn match() { return fns_test::module().match(); }
inline host::get_entry_cookie_fn get_entry_cookie() { return fns_test::module().get_entry_cookie(); }
inline host::match_entry_cookie_fn match_entry_cookie() { return fns_test::module().match_entry_cookie(); }

}  // namespace alloc_test
