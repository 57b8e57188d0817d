/*
 * A host written in C99, as a C engine would be: it loads the release module
 * with dlopen through the public header, supplies the two host calls from a
 * small namespace of its own, and drives the four operations through the
 * table. Any wrong result is reported and makes the program exit non-zero.
 *
 *   c_host_test MODULE_PATH
 */
#include <dlfcn.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "fns_mgr.h"

/* ---- The host's namespace: five attribute names, entries of five values. */

static const char *const attribute_names[] = {FNS_ATTR_FILENAME, FNS_ATTR_MAGIC_OFFSET, FNS_ATTR_MAGIC_TYPE,
                                              FNS_ATTR_MAGIC_MASK, FNS_ATTR_MAGIC_MATCH};
enum { attribute_count = sizeof attribute_names / sizeof attribute_names[0] };

/* Values by attribute id - 1; NULL: the entry lacks the attribute. */
struct entry {
  const char *values[attribute_count];
};

/* The namespace handle the module is given, and how often it was asked. */
struct name_space {
  int id_calls;
  int value_calls;
};

int32_t vor_get_attribute_id(void *ns, const char *name) {
  struct name_space *space = ns;
  int i;
  ++space->id_calls;
  for (i = 0; i < attribute_count; ++i)
    if (strcmp(name, attribute_names[i]) == 0) return i + 1;
  return FNS_ATTRIBUTE_UNKNOWN;
}

const char *vor_get_attribute(void *ns, void *entry_handle, int32_t id) {
  struct name_space *space = ns;
  const struct entry *e = entry_handle;
  ++space->value_calls;
  if (id < 1 || id > attribute_count) return NULL;
  return e->values[id - 1];
}

/* ---- Checks. */

static int failures;

static void check(int condition, const char *what, long got) {
  if (condition) return;
  ++failures;
  fprintf(stderr, "c_host: FAILED: %s (got %ld)\n", what, got);
}

/* ---- The module, reached as a C engine reaches it. */

struct module {
  void *handle;
  void **table;
  fns_build_fn build;
  fns_match_fn match;
  fns_get_entry_cookie_fn get_entry_cookie;
  fns_match_entry_cookie_fn match_entry_cookie;
  const char *(*cookie_names)[FNS_COOKIE_COLUMNS];
};

/* ISO C has no cast between object and function pointers; the bytes of one
 * are copied into the other, which POSIX makes well defined. */
#define COPY_POINTER(to, from) memcpy(&(to), &(from), sizeof(to))

static int load(struct module *m, const char *path) {
  void *symbol;
  fns_init_mgr_fn init;
  int32_t count = -1;

  m->handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (m->handle == NULL) {
    fprintf(stderr, "c_host: cannot load %s: %s\n", path, dlerror());
    return 0;
  }
  symbol = dlsym(m->handle, "init_mgr");
  m->cookie_names = dlsym(m->handle, "cookie_name_tab");
  if (symbol == NULL || m->cookie_names == NULL) {
    fprintf(stderr, "c_host: init_mgr or cookie_name_tab missing\n");
    return 0;
  }
  COPY_POINTER(init, symbol);
  check(init(&count, &m->table) == FNS_INIT_OK, "init_mgr hands over a table", 0);
  check(count == FNS_OPERATION_COUNT, "init_mgr's count", count);
  if (m->table == NULL) return 0;
  COPY_POINTER(m->build, m->table[FNS_SLOT_BUILD]);
  COPY_POINTER(m->match, m->table[FNS_SLOT_MATCH]);
  COPY_POINTER(m->get_entry_cookie, m->table[FNS_SLOT_GET_ENTRY_COOKIE]);
  COPY_POINTER(m->match_entry_cookie, m->table[FNS_SLOT_MATCH_ENTRY_COOKIE]);
  return 1;
}

static void unload(struct module *m) {
  free(m->table);
  if (m->handle != NULL) dlclose(m->handle);
}

/* The cookie table names the header's attributes, in cookie order. */
static void check_cookie_table(const struct module *m) {
  static const char *const rows[FNS_COOKIE_ROWS] = {FNS_ATTR_MAGIC_OFFSET, FNS_ATTR_MAGIC_TYPE,
                                                    FNS_ATTR_MAGIC_MATCH, FNS_ATTR_FILENAME};
  int row;
  for (row = 0; row < FNS_COOKIE_ROWS; ++row) {
    const char *name = m->cookie_names[row][FNS_COOKIE_COLUMN_NAME];
    check(name != NULL && strcmp(name, rows[row]) == 0, "cookie_name_tab row name", row);
    check(m->cookie_names[row][FNS_COOKIE_COLUMN_TYPE] == NULL, "cookie_name_tab type column", row);
    check(m->cookie_names[row][FNS_COOKIE_COLUMN_VALUE] == NULL, "cookie_name_tab value column", row);
  }
}

/* One call of match: its result, and whether the slot got the value. */
static int32_t match(const struct module *m, void *block, int32_t argc, const char *name,
                     const unsigned char *sample, int32_t length, int *stored) {
  static int result_value;
  void *untouched = &failures;
  void *slot = untouched;
  void *argv[FNS_MATCH_ARGS];
  int32_t result;
  argv[FNS_MATCH_ARG_NAME] = (void *)name;
  argv[FNS_MATCH_ARG_SAMPLE] = (void *)sample;
  argv[FNS_MATCH_ARG_LENGTH] = (void *)(intptr_t)length;
  result = m->match(argc, argv, NULL, block, &result_value, &slot);
  *stored = slot == &result_value;
  check(slot == untouched || slot == &result_value, "match stores nothing but the result value", 0);
  check(result == FNS_MATCH_APPLIES ? *stored : slot == untouched, "the slot agrees with match's result", result);
  return result;
}

static void check_build_and_match(const struct module *m, struct name_space *ns) {
  static const unsigned char elf[] = {0x7f, 'E', 'L', 'F', 2, 1, 1, 0};
  static const unsigned char text[] = {'#', '!', '/', 'b', 'i', 'n'};
  struct entry object = {{"*.o", "0", "string", NULL, "\\177ELF"}};
  struct entry flags = {{"*.bin", "1", "short&0xff00", NULL, "0x4500"}};
  struct entry refused = {{"*", "0", "quad", NULL, "1"}};
  void *block = NULL;
  void *untouched = &failures;
  int32_t length = -1;
  int stored = 0;

  check(m->build(ns, &object, &block, &length) == FNS_BUILD_OK, "build of the ELF object entry", 0);
  check(block != NULL && length > 0, "build stores a block and its length", length);
  check(ns->id_calls == attribute_count && ns->value_calls == attribute_count,
        "build asks for the five ids and the five values", ns->id_calls * 100 + ns->value_calls);
  if (block == NULL) return;

  /* The name test alone (count 1), on the base name of a path. */
  check(match(m, block, 1, "/tmp/a.o", NULL, 0, &stored) == FNS_MATCH_APPLIES, "a.o by name", 0);
  check(match(m, block, 1, "/tmp/a.c", NULL, 0, &stored) == FNS_MATCH_DOES_NOT_APPLY, "a.c by name", 0);
  check(match(m, block, 1, "a.o/b", NULL, 0, &stored) == FNS_MATCH_DOES_NOT_APPLY, "only the base name", 0);
  /* Name and sample (count 3). */
  check(match(m, block, 3, "lib/x.o", elf, sizeof elf, &stored) == FNS_MATCH_APPLIES, "ELF sample", 0);
  check(match(m, block, 3, "lib/x.o", text, sizeof text, &stored) == FNS_MATCH_DOES_NOT_APPLY, "text sample", 0);
  check(match(m, block, 3, "lib/x.o", elf, 3, &stored) == FNS_MATCH_DOES_NOT_APPLY, "a sample too short", 0);
  check(match(m, block, 3, "lib/x.c", elf, sizeof elf, &stored) == FNS_MATCH_DOES_NOT_APPLY, "the wrong name", 0);
  /* A negative count comes back unchanged, a count of 0 does not apply. */
  check(match(m, block, -5, "x.o", elf, sizeof elf, &stored) == -5, "a negative count", 0);
  check(match(m, block, 0, "x.o", elf, sizeof elf, &stored) == FNS_MATCH_DOES_NOT_APPLY, "a count of 0", 0);
  free(block);

  /* A masked numeric test, most significant byte first: bytes 1-2 are 'E','L'. */
  block = NULL;
  check(m->build(ns, &flags, &block, &length) == FNS_BUILD_OK, "build of the masked short entry", 0);
  if (block != NULL) {
    check(match(m, block, 3, "a.bin", elf, sizeof elf, &stored) == FNS_MATCH_APPLIES, "masked short", 0);
    check(match(m, block, 3, "a.bin", text, sizeof text, &stored) == FNS_MATCH_DOES_NOT_APPLY, "masked short, text",
          0);
    free(block);
  }

  /* A type the module does not know: failure, nothing stored (the module says
   * why on the standard error stream). */
  block = untouched;
  length = -7;
  check(m->build(ns, &refused, &block, &length) == FNS_BUILD_FAILED, "build refuses an unknown type", 0);
  check(block == untouched && length == -7, "a refused build stores nothing", length);
}

static void check_cookies(const struct module *m, struct name_space *ns) {
  static const char expected[] =
      "(FNS_MAGIC_OFFSET,no-type,<0>)(FNS_MAGIC_TYPE,no-type,<string>)(FNS_MAGIC_MATCH,no-type,<\\\\177ELF>)"
      "(FNS_FILENAME,no-type,<*.o>)";
  struct entry object = {{"*.o", "0", "string", NULL, "\\177ELF"}};
  char *cookie = NULL;

  check(m->get_entry_cookie(ns, &object, &cookie) == FNS_COOKIE_STORED, "get_entry_cookie", 0);
  check(cookie != NULL && strcmp(cookie, expected) == 0, "the cookie text", 0);
  if (cookie == NULL) return;
  if (strcmp(cookie, expected) != 0) fprintf(stderr, "c_host: cookie: %s\n", cookie);

  check(m->match_entry_cookie(ns, cookie, &object) == FNS_COOKIE_AGREES, "the entry agrees with its cookie", 0);
  /* The mask takes no part in cookies. */
  object.values[3] = "0xff";
  check(m->match_entry_cookie(ns, cookie, &object) == FNS_COOKIE_AGREES, "a changed mask still agrees", 0);
  object.values[0] = "*.obj";
  check(m->match_entry_cookie(ns, cookie, &object) == FNS_COOKIE_DIFFERS, "a changed pattern differs", 0);
  object.values[0] = "*.o";
  object.values[1] = NULL;
  check(m->match_entry_cookie(ns, cookie, &object) == FNS_COOKIE_DIFFERS, "a dropped offset differs", 0);
  object.values[1] = "0";
  check(m->match_entry_cookie(ns, "(FNS_FILENAME,no-type,<*.o>", &object) == FNS_COOKIE_DIFFERS,
        "a malformed cookie never agrees", 0);
  check(m->match_entry_cookie(ns, cookie, &object) == FNS_COOKIE_AGREES, "restored, it agrees again", 0);
  free(cookie);
}

int main(int argc, char **argv) {
  struct module m = {0};
  struct name_space ns = {0, 0};
  if (argc != 2) {
    fprintf(stderr, "usage: c_host_test MODULE_PATH\n");
    return 2;
  }
  if (load(&m, argv[1])) {
    check_cookie_table(&m);
    check_build_and_match(&m, &ns);
    check_cookies(&m, &ns);
  } else {
    ++failures;
  }
  unload(&m);
  if (failures != 0) {
    fprintf(stderr, "c_host: %d check(s) failed\n", failures);
    return 1;
  }
  printf("c_host: the module behaves as its header says\n");
  return 0;
}
