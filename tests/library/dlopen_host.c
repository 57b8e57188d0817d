#define _GNU_SOURCE /* RTLD_DEFAULT */
/* A program that loads libfns_classify as an interpreter loads an
 * extension: dlopen with RTLD_LOCAL, each call found with dlsym, nothing of
 * the library linked and nothing exported to it (no host calls here). It
 * classifies a buffer and a file it writes, twice, closing and loading the
 * library again between, and exits 0 when every answer is right.
 *
 *     dlopen_host LIBRARY SCRATCH_FILE
 */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "fns_classify.h"

typedef fns_status (*open_fn)(const fns_options *, fns_classifier **, char **);
typedef void (*close_fn)(fns_classifier *);
typedef fns_status (*result_new_fn)(fns_result **);
typedef void (*result_free_fn)(fns_result *);
typedef fns_status (*path_fn)(const fns_classifier *, const char *, fns_result *);
typedef fns_status (*buffer_fn)(const fns_classifier *, const void *, size_t, const char *, fns_result *);
typedef const char *(*answer_fn)(const fns_result *);

static int failures;

static void expect(const char *what, const char *got, const char *wanted) {
  if (got == NULL || strcmp(got, wanted) != 0) {
    fprintf(stderr, "dlopen_host: %s: got \"%s\", wanted \"%s\"\n", what, got != NULL ? got : "(null)", wanted);
    ++failures;
  }
}

/* The POSIX way to take a function from dlsym in ISO C. */
static void *find(void *library, const char *name) {
  void *symbol = dlsym(library, name);
  if (symbol == NULL) {
    fprintf(stderr, "dlopen_host: %s missing\n", name);
    ++failures;
  }
  return symbol;
}

static void run_once(const char *path, const char *scratch) {
  void *library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) {
    fprintf(stderr, "dlopen_host: %s\n", dlerror());
    ++failures;
    return;
  }
  /* Loaded locally, nothing of it reaches the process's global scope. */
  if (dlsym(RTLD_DEFAULT, "fns_classify_path") != NULL || dlsym(RTLD_DEFAULT, "vor_get_attribute_id") != NULL ||
      dlsym(RTLD_DEFAULT, "init_mgr") != NULL) {
    fprintf(stderr, "dlopen_host: the library's symbols reached the global scope\n");
    ++failures;
  }
  open_fn open_classifier;
  close_fn close_classifier;
  result_new_fn result_new;
  result_free_fn result_free;
  path_fn classify_path;
  buffer_fn classify_buffer;
  answer_fn description, mime_type;
  void *symbols[8] = {find(library, "fns_classifier_open"), find(library, "fns_classifier_close"),
                      find(library, "fns_result_new"),      find(library, "fns_result_free"),
                      find(library, "fns_classify_path"),   find(library, "fns_classify_buffer"),
                      find(library, "fns_result_description"), find(library, "fns_result_mime_type")};
  for (int i = 0; i < 8; ++i)
    if (symbols[i] == NULL) return;
  memcpy(&open_classifier, &symbols[0], sizeof open_classifier);
  memcpy(&close_classifier, &symbols[1], sizeof close_classifier);
  memcpy(&result_new, &symbols[2], sizeof result_new);
  memcpy(&result_free, &symbols[3], sizeof result_free);
  memcpy(&classify_path, &symbols[4], sizeof classify_path);
  memcpy(&classify_buffer, &symbols[5], sizeof classify_buffer);
  memcpy(&description, &symbols[6], sizeof description);
  memcpy(&mime_type, &symbols[7], sizeof mime_type);

  fns_classifier *classifier = NULL;
  fns_result *result = NULL;
  char *message = NULL;
  if (open_classifier(NULL, &classifier, &message) != FNS_OK || result_new(&result) != FNS_OK) {
    fprintf(stderr, "dlopen_host: cannot open a classifier: %s\n", message != NULL ? message : "?");
    ++failures;
    dlclose(library);
    return;
  }
  static const unsigned char png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                      0,    0,   0,   16,  0,    0,    0,    16,   8, 6, 0, 0,  0};
  if (classify_buffer(classifier, png, sizeof png, NULL, result) != FNS_OK) ++failures;
  expect("buffer's MIME type", mime_type(result), "image/png");
  FILE *out = fopen(scratch, "w");
  if (out == NULL || fputs("#!/bin/sh\necho hello\n", out) < 0 || fclose(out) != 0) {
    perror(scratch);
    ++failures;
  }
  if (classify_path(classifier, scratch, result) != FNS_OK) ++failures;
  expect("file's MIME type", mime_type(result), "text/x-shellscript");
  if (description(result) == NULL || strstr(description(result), "script") == NULL) {
    fprintf(stderr, "dlopen_host: the script's description is \"%s\"\n", description(result));
    ++failures;
  }
  result_free(result);
  close_classifier(classifier);
  if (dlclose(library) != 0) ++failures;
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: dlopen_host LIBRARY SCRATCH_FILE\n");
    return 2;
  }
  /* The program defines no host call: the library must bring its own. */
  if (dlsym(RTLD_DEFAULT, "vor_get_attribute_id") != NULL) {
    fprintf(stderr, "dlopen_host: this program must not provide the host calls\n");
    return 2;
  }
  run_once(argv[1], argv[2]);
  run_once(argv[1], argv[2]);
  if (failures == 0) puts("dlopen_host: classified with the library loaded RTLD_LOCAL, twice");
  return failures == 0 ? 0 : 1;
}
