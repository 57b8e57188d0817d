/* Names the kind of each file given, as fns-classify does, with
 * libfns_classify; with -i its MIME type and encoding instead.
 *
 *     cc classify_files.c $(pkg-config --cflags --libs fns_classify) -o classify_files
 *     ./classify_files [-i] FILE...
 */
#include <stdio.h>
#include <string.h>

#include <fns_classify.h>

int main(int argc, char **argv) {
  fns_options options;
  fns_options_init(&options);
  int first = 1;
  if (argc > 1 && strcmp(argv[1], "-i") == 0) {
    options.flags |= FNS_MIME;
    first = 2;
  }

  fns_classifier *classifier;
  char *message;
  fns_status status = fns_classifier_open(&options, &classifier, &message);
  if (status != FNS_OK) {
    fprintf(stderr, "classify_files: %s\n", message != NULL ? message : fns_status_message(status));
    fns_free(message);
    return 2;
  }
  fns_result *result;
  if (fns_result_new(&result) != FNS_OK) {
    fns_classifier_close(classifier);
    fprintf(stderr, "classify_files: out of memory\n");
    return 2;
  }

  int exit_status = 0;
  for (int i = first; i < argc; ++i) {
    status = fns_classify_path(classifier, argv[i], result);
    if (status == FNS_OK || status == FNS_ERROR_FILE) {
      /* The text is what fns-classify writes after the name: the kind, or
       * with -i "type; charset=encoding"; for an unreadable file, why. */
      printf("%s: %s\n", argv[i], fns_result_text(result));
      if (status == FNS_ERROR_FILE) exit_status = 1;
    } else {
      fprintf(stderr, "classify_files: %s: %s\n", argv[i], fns_status_message(status));
      exit_status = 2;
    }
  }
  fns_result_free(result);
  fns_classifier_close(classifier);
  return exit_status;
}
