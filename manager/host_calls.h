// The two calls into the host engine. The module never defines them: they
// stay undefined in fns_mgr.so and are bound to the host process at load
// time, so the module loads into any program that provides them.
#pragma once

#include <cstdint>

extern "C" {
// The id of an attribute name in the namespace, or 0 for a name it does not know.
int32_t vor_get_attribute_id(void *ns, const char *name);
// The entry's value for an attribute id, or null when the entry lacks it
// (always null for id 0). The text belongs to the host and is only read during
// the call that fetched it.
const char *vor_get_attribute(void *ns, void *entry, int32_t id);
}
