/* Many calls into the library, in constant memory: files of several kinds
 * classified by path, descriptor and buffer, with a result made afresh every
 * thousandth call. The heap in use and the resident size after the first
 * tenth of the calls are where they stay: a call that kept anything would
 * grow them by the number of calls.
 *
 *     library_soak CALLS SCRATCH_DIR
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "fns_classify.h"

static long resident_kib(void) {
  long pages = 0, resident = 0;
  FILE *statm = fopen("/proc/self/statm", "r");
  if (statm == NULL) return 0;
  if (fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
  fclose(statm);
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

static size_t heap_in_use(void) { return mallinfo2().uordblks; }

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: library_soak CALLS SCRATCH_DIR\n");
    return 2;
  }
  const long calls = atol(argv[1]);
  static const char *const contents[] = {"hello, world\n", "#!/bin/sh\necho hi\n", "int main(void) { return 0; }\n",
                                         "\x89PNG\r\n\x1a\n\0\0\0\rIHDR", ""};
  static const size_t lengths[] = {13, 18, 29, 16, 0};
  enum { kinds = 5 };
  char paths[kinds][4096];
  for (int k = 0; k < kinds; ++k) {
    snprintf(paths[k], sizeof paths[k], "%s/soak-%d.c", argv[2], k);
    FILE *out = fopen(paths[k], "wb");
    if (out == NULL || fwrite(contents[k], 1, lengths[k], out) != lengths[k] || fclose(out) != 0) {
      perror(paths[k]);
      return 2;
    }
  }
  fns_options options;
  fns_options_init(&options);
  options.flags = FNS_ENCODING | FNS_EVERY_KIND | FNS_UNCOMPRESS;
  fns_classifier *classifier;
  if (fns_classifier_open(&options, &classifier, NULL) != FNS_OK) return 2;
  fns_result *result;
  if (fns_result_new(&result) != FNS_OK) return 2;

  char first[kinds][3][512];
  size_t heap_base = 0;
  long rss_base = 0;
  const long settle = calls / 10;
  for (long n = 0; n < calls; ++n) {
    const int k = (int)(n % kinds), how = (int)((n / kinds) % 3);
    fns_status status;
    if (how == 0) {
      status = fns_classify_path(classifier, paths[k], result);
    } else if (how == 1) {
      const int fd = open(paths[k], O_RDONLY | O_CLOEXEC);
      status = fns_classify_descriptor(classifier, fd, paths[k], result);
      close(fd);
    } else {
      status = fns_classify_buffer(classifier, contents[k], lengths[k], paths[k], result);
    }
    if (status != FNS_OK) {
      fprintf(stderr, "library_soak: call %ld: %s\n", n, fns_status_message(status));
      return 1;
    }
    const char *json = fns_result_json(result);
    if (n < kinds * 3) {
      snprintf(first[k][how], sizeof first[k][how], "%s", json);
    } else if (strcmp(first[k][how], json) != 0) {
      fprintf(stderr, "library_soak: call %ld: %s, not %s\n", n, json, first[k][how]);
      return 1;
    }
    if (n % 1000 == 999) {
      fns_result_free(result);
      if (fns_result_new(&result) != FNS_OK) return 2;
    }
    if (n == settle) {
      heap_base = heap_in_use();
      rss_base = resident_kib();
    }
  }
  const size_t heap_end = heap_in_use();
  const long rss_end = resident_kib();
  fns_result_free(result);
  fns_classifier_close(classifier);
  for (int k = 0; k < kinds; ++k) unlink(paths[k]);
  printf("library_soak: %ld calls; heap in use %zu bytes after %ld calls, %zu at the end; resident %ld KiB, then %ld KiB\n",
         calls, heap_base, settle, heap_end, rss_base, rss_end);
  /* A result's buffers are made again every thousand calls, so the heap may
   * stand a little apart from one moment to the next, never by the calls. */
  if (heap_end > heap_base + 64 * 1024 || rss_end > rss_base + 1024) {
    fprintf(stderr, "library_soak: memory grew with the calls\n");
    return 1;
  }
  return 0;
}
