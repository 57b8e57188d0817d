/* The library's side of bench/library.sh: classifies the files a list names,
 * one a line, through libfns_classify, and writes the lines fns-classify
 * writes for them ("NAME: KIND"), so that the two do the same work.
 *
 *     fns-library-classify LIST
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "fns_classify.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: fns-library-classify LIST\n");
    return 2;
  }
  FILE *list = fopen(argv[1], "r");
  if (list == NULL) {
    perror(argv[1]);
    return 2;
  }
  fns_classifier *classifier;
  char *message;
  fns_status status = fns_classifier_open(NULL, &classifier, &message);
  if (status != FNS_OK) {
    fprintf(stderr, "fns-library-classify: %s\n", message != NULL ? message : fns_status_message(status));
    fns_free(message);
    return 2;
  }
  fns_result *result;
  if (fns_result_new(&result) != FNS_OK) return 2;
  char *line = NULL;
  size_t room = 0;
  ssize_t got;
  while ((got = getline(&line, &room, list)) > 0) {
    if (line[got - 1] == '\n') line[got - 1] = '\0';
    status = fns_classify_path(classifier, line, result);
    if (status != FNS_OK && status != FNS_ERROR_FILE) {
      fprintf(stderr, "fns-library-classify: %s: %s\n", line, fns_status_message(status));
      return 2;
    }
    fputs(line, stdout);
    fputs(": ", stdout);
    fputs(fns_result_text(result), stdout);
    putchar('\n');
  }
  free(line);
  fclose(list);
  fns_result_free(result);
  fns_classifier_close(classifier);
  return fflush(stdout) == 0 ? 0 : 2;
}
