// The four operations that init_mgr hands to the host, in table order. Their
// types, slots and result codes, as hosts see them, are in the public header
// (include/fns_mgr.h); init_mgr checks these signatures against it.
// Result conventions differ on purpose: build and match report success with 0,
// the cookie operations with 1.
#pragma once

#include <cstdint>

namespace fns {

// Compiles an entry's recognition attributes into a match record block.
// 0: block and length stored; 1: failure, nothing stored.
int32_t build(void *ns, void *entry, void **block, int32_t *length);

// Tests a file (argv: name, sample, sample length) against a block.
// 0: applies, result stored into *result_slot; 1: does not apply;
// a negative count is returned unchanged.
int32_t match(int32_t argc, void **argv, void *unused, void *block, void *result,
              void **result_slot);

// Writes the entry's cookie. 1: cookie stored; 0: allocation failed, null stored.
int32_t get_entry_cookie(void *ns, void *entry, char **cookie);

// 1 when the entry agrees with the cookie, 0 otherwise.
int32_t match_entry_cookie(void *ns, const char *cookie, void *entry);

}  // namespace fns
