/*
 * fns_classify.h: libfns_classify, the classifier of fns-classify as a
 * library. C99 and C++.
 *
 * A program opens a classifier once (a types database and the options that
 * fns-classify takes on its command line, as flags), then classifies paths,
 * open descriptors or buffers into a result object of its own, and reads the
 * description, the MIME type, the encoding or the JSON record from it.
 *
 *     fns_classifier *classifier;
 *     char *message;
 *     fns_options options;
 *     fns_options_init(&options);
 *     if (fns_classifier_open(&options, &classifier, &message) != FNS_OK) ...
 *     fns_result *result;
 *     if (fns_result_new(&result) != FNS_OK) ...
 *     if (fns_classify_path(classifier, "/etc/passwd", result) == FNS_OK)
 *         puts(fns_result_description(result));        (ASCII text)
 *     fns_result_free(result);
 *     fns_classifier_close(classifier);
 *
 * Threads: a classifier is never changed once open, so any number of threads
 * may classify with it at once, each into a result of its own. A result is
 * used by one thread at a time.
 *
 * Process-wide state: none. The library starts no thread, installs no signal
 * handler, redirects no descriptor, writes nothing to any stream or file and
 * keeps no global data: the module it classifies with is linked into it, with
 * the host calls the module makes, so it works loaded with
 * dlopen(RTLD_LOCAL). The descriptors it opens carry O_CLOEXEC and are closed
 * before a call returns, but one: a result keeps the directory of the last
 * path classified open (O_PATH), so that the next file in that directory is
 * reached by its name alone, until it classifies elsewhere or is freed.
 *
 * Memory: every allocation failure comes back as FNS_ERROR_NO_MEMORY, with
 * nothing allocated left behind. What the library hands over is freed with
 * the call named beside it.
 */
#ifndef FNS_CLASSIFY_H
#define FNS_CLASSIFY_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define FNS_CLASSIFY_VERSION_MAJOR 1
#define FNS_CLASSIFY_VERSION_MINOR 0

/* What every call returns. */
typedef enum fns_status {
  FNS_OK = 0,
  FNS_ERROR_NO_MEMORY = 1, /* an allocation failed; nothing was kept */
  FNS_ERROR_ARGUMENT = 2,  /* a null pointer, an unknown flag or database, flags that exclude each other */
  FNS_ERROR_DATABASE = 3,  /* the database cannot be read, is malformed, or holds an entry the module refuses */
  FNS_ERROR_FILE = 4,      /* the file cannot be read: the result's description says why */
  FNS_ERROR_INTERNAL = 5   /* anything else that went wrong inside the library */
} fns_status;

/* A static, English text for a status ("out of memory", ...). */
const char *fns_status_message(fns_status status);

/* Which types database a classifier uses. */
typedef enum fns_database {
  FNS_DATABASE_BUILTIN = 0,    /* the one built into the library (fns-classify's own) */
  FNS_DATABASE_FILE = 1,       /* path: a TOML database, or a shared-mime-info XML file (told by its content) */
  FNS_DATABASE_MIME_INFO_DIR = 2, /* path: a directory of shared-mime-info package files (*.xml) */
  FNS_DATABASE_SYSTEM_MIME_INFO = 3 /* the system's shared-mime-info, found through the XDG variables */
} fns_database;

/* Flags: fns-classify's options, with its meanings. */
#define FNS_FOLLOW_LINKS 0x0001u      /* -L: a symbolic link is classified as what it points to */
#define FNS_UNCOMPRESS 0x0002u        /* -z: also name what compressed data hold */
#define FNS_UNCOMPRESS_ONLY 0x0004u   /* -Z: name only what compressed data hold (implies -z) */
#define FNS_SPECIAL_FILES 0x0008u     /* -s: devices and FIFOs are read, not described */
#define FNS_EVERY_KIND 0x0010u        /* -k: every kind that applies, in the text and the JSON record */
#define FNS_PRESERVE_ATIME 0x0020u    /* -p: reading a file leaves its access time as it was */
#define FNS_ENCODING 0x0040u          /* work out the encoding (charset) of every file */
/* What fns_result_text gives, as fns-classify's output options; at most one
 * (none: the description). All but FNS_MIME_TYPE imply FNS_ENCODING. */
#define FNS_MIME 0x0080u              /* -i: "text/plain; charset=us-ascii" */
#define FNS_MIME_TYPE 0x0100u         /* --mime-type: "text/plain" */
#define FNS_MIME_ENCODING 0x0200u     /* --mime-encoding: "us-ascii" */
#define FNS_JSON 0x0400u              /* --json: the JSON record */
/* -e: the tests that are turned off. */
#define FNS_EXCLUDE_SOFT 0x01000u     /* -e soft: every entry with a magic test, and the volume probes */
#define FNS_EXCLUDE_TEXT 0x02000u     /* -e text, -e ascii: the entries that want text */
#define FNS_EXCLUDE_ENCODING 0x04000u /* -e encoding: every encoding is "binary" */
#define FNS_EXCLUDE_COMPRESS 0x08000u /* -e compress: -z and -Z look inside nothing */
#define FNS_EXCLUDE_ELF 0x10000u      /* -e elf: no details of ELF files past their header */
#define FNS_EXCLUDE_JSON 0x20000u     /* -e json: the entries of JSON types */
#define FNS_EXCLUDE_CSV 0x40000u      /* -e csv: the entries of type text/csv */

typedef struct fns_options {
  fns_database database;
  const char *path;   /* FNS_DATABASE_FILE, FNS_DATABASE_MIME_INFO_DIR; read only while opening */
  unsigned flags;     /* FNS_* flags above, or'ed */
  int bytes;          /* --bytes: the window text is judged on; 0: 65536 */
} fns_options;

/* The built-in database, no flags, the usual window. A zeroed struct means the same. */
void fns_options_init(fns_options *options);

typedef struct fns_classifier fns_classifier;

/* Opens a classifier: reads the database and builds its entries. On success
 * *classifier holds it. On failure *classifier is NULL and, when message is
 * not NULL, *message holds why (FILE:LINE: reason for a malformed database),
 * to be freed with fns_free, or NULL when even that could not be allocated.
 * Reading the system's shared-mime-info reads XDG_DATA_HOME, HOME and
 * XDG_DATA_DIRS from the environment. */
fns_status fns_classifier_open(const fns_options *options, fns_classifier **classifier, char **message);

/* Closes a classifier (NULL: nothing). No call may be using it. */
void fns_classifier_close(fns_classifier *classifier);

/* Frees what the library handed over as char * (messages). */
void fns_free(void *pointer);

/* ---- Results ---- */

typedef struct fns_result fns_result;

/* A result to classify into, reused from call to call: its buffers keep their
 * size, so that classifying costs no allocation once they have grown. */
fns_status fns_result_new(fns_result **result);
void fns_result_free(fns_result *result);

/* Classifies the file at path: its status first, as fns-classify does (a
 * directory, link, device, FIFO or socket is described and never opened;
 * "-" is the standard input), then its leading bytes, its name and, where a
 * kind asks, what its own headers say further on.
 * FNS_OK: the result holds the answer. FNS_ERROR_FILE: it could not be read;
 * the result's description says why ("cannot open (No such file or
 * directory)"), its MIME type and encoding are NULL.
 * On any other status the result holds nothing. */
fns_status fns_classify_path(const fns_classifier *classifier, const char *path, fns_result *result);

/* Classifies the data read from fd, whatever it is, from its current offset
 * on, as fns-classify reads its standard input; fd is left open, positioned
 * after what was read. name (NULL: none) is what the name patterns are tried
 * on and what the JSON record calls the file. */
fns_status fns_classify_descriptor(const fns_classifier *classifier, int fd, const char *name,
                                   fns_result *result);

/* Classifies length bytes at data as if they were the whole of a file called
 * name (NULL: none). Only the window (fns_options.bytes) is looked at: kinds
 * whose details lie past it in a file are given without them. */
fns_status fns_classify_buffer(const fns_classifier *classifier, const void *data, size_t length,
                               const char *name, fns_result *result);

/* What the last successful call found; each string lasts until the result
 * is next classified into or freed. NULL from a result that holds nothing.
 * description: the kind ("ASCII text"; the reason for FNS_ERROR_FILE).
 * mime_type:   "text/plain".
 * encoding:    "us-ascii", "binary"...; NULL unless the encoding is worked
 *              out (FNS_ENCODING, FNS_MIME, FNS_MIME_ENCODING, FNS_JSON).
 * text:        what fns-classify writes after "NAME: " for the file under the
 *              classifier's flags (-k's further kinds and -z's compressed
 *              kind included), made printable, without the line's end.
 * json:        fns-classify's --json record, without the line's end; NULL
 *              unless the encoding is worked out. */
const char *fns_result_description(const fns_result *result);
const char *fns_result_mime_type(const fns_result *result);
const char *fns_result_encoding(const fns_result *result);
const char *fns_result_text(const fns_result *result);
const char *fns_result_json(const fns_result *result);
/* 1 when the file could not be read, or is a broken symbolic link or a loop
 * of links (what fns-classify -E counts as an error); 0 otherwise. */
int fns_result_unreadable(const fns_result *result);
/* After FNS_ERROR_FILE: the system's error number (ENOENT, EACCES...), which
 * a binding can raise as its own kind of error; 0 otherwise. */
int fns_result_errno(const fns_result *result);

#ifdef __cplusplus
}
#endif

#endif
