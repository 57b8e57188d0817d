/*
 * fns_mgr.h: the interface between fns_mgr.so, the files-namespace manager,
 * and the engine that loads it. C99 and C++.
 *
 * A host loads the module with dlopen(path, RTLD_NOW), looks up init_mgr and
 * cookie_name_tab with dlsym, calls init_mgr for the table of the four
 * operations and reaches them only through that table, each slot cast to its
 * type below. ISO C has no cast from an object pointer to a function pointer,
 * so a strict C host copies the slot instead:
 *
 *     fns_match_fn match;
 *     memcpy(&match, &table[FNS_SLOT_MATCH], sizeof match);
 *
 * (POSIX guarantees that a function's address survives the trip through
 * void *.) The host defines vor_get_attribute_id and vor_get_attribute, which
 * the module leaves undefined and which are bound to the host's process when
 * the module is loaded: a host program must export them (link with
 * -rdynamic), or define them in a shared library it has loaded with
 * RTLD_GLOBAL before the module.
 *
 * Ownership: the table comes from calloc, match record blocks and cookies
 * from malloc; all three belong to the host, which releases them with free.
 * The module keeps no state between calls, starts no threads and takes no
 * locks, so any number of threads may call it at once.
 */
#ifndef FNS_MGR_H
#define FNS_MGR_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Attribute names: the entry attributes the module reads. ---- */

#define FNS_ATTR_FILENAME "FNS_FILENAME"         /* base-name pattern */
#define FNS_ATTR_MAGIC_OFFSET "FNS_MAGIC_OFFSET" /* where the magic test looks in the sample */
#define FNS_ATTR_MAGIC_TYPE "FNS_MAGIC_TYPE"     /* byte, short, long or string, and "&MASK" */
#define FNS_ATTR_MAGIC_MASK "FNS_MAGIC_MASK"     /* mask of a numeric test; not in cookies */
#define FNS_ATTR_MAGIC_MATCH "FNS_MAGIC_MATCH"   /* the value, or the text, to compare with */

/* ---- The two host calls: defined by the host, called by the module. ---- */

/* An attribute id that the namespace does not know. */
#define FNS_ATTRIBUTE_UNKNOWN 0

/* The id of an attribute name in the namespace, or FNS_ATTRIBUTE_UNKNOWN. */
int32_t vor_get_attribute_id(void *ns, const char *name);
/* The entry's value for an attribute id, or NULL when the entry lacks it
 * (always NULL for FNS_ATTRIBUTE_UNKNOWN). The text stays the host's; the
 * module reads it only during the operation that asked for it. */
const char *vor_get_attribute(void *ns, void *entry, int32_t id);

typedef int32_t (*vor_get_attribute_id_fn)(void *ns, const char *name);
typedef const char *(*vor_get_attribute_fn)(void *ns, void *entry, int32_t id);

/* ---- The entry point: exported, undecorated. ---- */

/* The number of operations init_mgr stores into *count, and their slots in
 * the table, in table order. */
#define FNS_OPERATION_COUNT 4
#define FNS_SLOT_BUILD 0
#define FNS_SLOT_MATCH 1
#define FNS_SLOT_GET_ENTRY_COOKIE 2
#define FNS_SLOT_MATCH_ENTRY_COOKIE 3

/* Results of init_mgr. The count is stored first, even on failure, and
 * *table is left alone when the table cannot be allocated. */
#define FNS_INIT_OK 1
#define FNS_INIT_NO_MEMORY 0

/* Stores FNS_OPERATION_COUNT into *count, then a new table of the operations
 * into *table. */
int32_t init_mgr(int32_t *count, void ***table);
typedef int32_t (*fns_init_mgr_fn)(int32_t *count, void ***table);

/* ---- The operations, reached through the table. ---- */

/* Slot FNS_SLOT_BUILD: compiles an entry's recognition attributes into a
 * match record block, which the host keeps in place and hands to match. */
#define FNS_BUILD_OK 0     /* *block and *length stored */
#define FNS_BUILD_FAILED 1 /* a refused type, no memory, a block beyond 2 GiB; nothing stored */
typedef int32_t (*fns_build_fn)(void *ns, void *entry, void **block, int32_t *length);

/* Slot FNS_SLOT_MATCH: whether a file belongs to the entry of a block.
 * argv holds up to FNS_MATCH_ARGS slots; argc says how many are given
 * (1: the name test alone; 3: the magic test too; above 3 acts as 3):
 *   argv[FNS_MATCH_ARG_NAME]    const char *, the file's path (its base name
 *                               is tested)
 *   argv[FNS_MATCH_ARG_SAMPLE]  const unsigned char *, the file's first bytes
 *   argv[FNS_MATCH_ARG_LENGTH]  the sample's length in the slot itself:
 *                               (void *)(intptr_t)length
 * `unused` is not read. On FNS_MATCH_APPLIES, `result` is stored into
 * *result_slot; on any other result the slot is left alone. A count of 0
 * gives FNS_MATCH_DOES_NOT_APPLY; a negative count is returned unchanged. */
#define FNS_MATCH_ARG_NAME 0
#define FNS_MATCH_ARG_SAMPLE 1
#define FNS_MATCH_ARG_LENGTH 2
#define FNS_MATCH_ARGS 3
#define FNS_MATCH_APPLIES 0
#define FNS_MATCH_DOES_NOT_APPLY 1
typedef int32_t (*fns_match_fn)(int32_t argc, void **argv, void *unused, void *block, void *result,
                                void **result_slot);

/* Slot FNS_SLOT_GET_ENTRY_COOKIE: writes the entry's cookie, a text recording
 * the attributes of cookie_name_tab. */
#define FNS_COOKIE_STORED 1    /* *cookie stored */
#define FNS_COOKIE_NO_MEMORY 0 /* NULL stored into *cookie */
typedef int32_t (*fns_get_entry_cookie_fn)(void *ns, void *entry, char **cookie);

/* Slot FNS_SLOT_MATCH_ENTRY_COOKIE: whether the entry still agrees with a
 * cookie. Note the order: the cookie comes before the entry. */
#define FNS_COOKIE_AGREES 1
#define FNS_COOKIE_DIFFERS 0
typedef int32_t (*fns_match_entry_cookie_fn)(void *ns, const char *cookie, void *entry);

/* ---- The cookie table: exported, read only by everyone. ---- */

/* Its rows, in cookie order, name FNS_ATTR_MAGIC_OFFSET,
 * FNS_ATTR_MAGIC_TYPE, FNS_ATTR_MAGIC_MATCH and FNS_ATTR_FILENAME; the type
 * and value columns are NULL. */
#define FNS_COOKIE_ROWS 4
#define FNS_COOKIE_COLUMNS 3
#define FNS_COOKIE_COLUMN_NAME 0
#define FNS_COOKIE_COLUMN_TYPE 1
#define FNS_COOKIE_COLUMN_VALUE 2

extern const char *cookie_name_tab[FNS_COOKIE_ROWS][FNS_COOKIE_COLUMNS];

#ifdef __cplusplus
}
#endif

#endif /* FNS_MGR_H */
