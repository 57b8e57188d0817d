// The C entry points. Each one catches everything the C++ beneath it may
// throw: nothing unwinds into a C caller, and running out of memory is a
// status like any other.
#include "fns_classify.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "cli/authoring.h"
#include "cli/exclusions.h"
#include "cli/report/report.h"
#include "fns_mgr.h"
#include "library/database_choice.h"
#include "library/handles.h"

namespace {

// options_for refuses a bit outside this mask, so a new flag has to be added here before it can be
// used.
constexpr unsigned known_flags = FNS_FOLLOW_LINKS | FNS_UNCOMPRESS | FNS_UNCOMPRESS_ONLY | FNS_SPECIAL_FILES |
                                 FNS_EVERY_KIND | FNS_PRESERVE_ATIME | FNS_ENCODING | FNS_MIME | FNS_MIME_TYPE |
                                 FNS_MIME_ENCODING | FNS_JSON | FNS_EXCLUDE_SOFT | FNS_EXCLUDE_TEXT |
                                 FNS_EXCLUDE_ENCODING | FNS_EXCLUDE_COMPRESS | FNS_EXCLUDE_ELF | FNS_EXCLUDE_JSON |
                                 FNS_EXCLUDE_CSV;

// A message for the caller, from malloc: null when there is no room for it.
char *copy_message(const std::string &text) {
  char *out = static_cast<char *>(std::malloc(text.size() + 1));
  if (out != nullptr) std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

// The command's options that the flags stand for, settled as its command
// line is.
bool options_for(const fns_options &given, fns_classifier &c) {
  const unsigned flags = given.flags;
  if ((flags & ~known_flags) != 0 || given.bytes < 0) return false;
  const unsigned outputs = flags & (FNS_MIME | FNS_MIME_TYPE | FNS_MIME_ENCODING | FNS_JSON);
  // JSON stands alone among the output flags: FNS_JSON | FNS_MIME makes outputs differ from
  // FNS_JSON and is refused, while the MIME flags pass this test together.
  if ((outputs & FNS_JSON) != 0 && outputs != FNS_JSON) return false;
  cli::Options o;
  o.follow_links = (flags & FNS_FOLLOW_LINKS) != 0;
  o.uncompress = (flags & FNS_UNCOMPRESS) != 0;
  o.uncompress_only = (flags & FNS_UNCOMPRESS_ONLY) != 0;
  o.special_files = (flags & FNS_SPECIAL_FILES) != 0;
  o.keep_going = (flags & FNS_EVERY_KIND) != 0;
  o.preserve_date = (flags & FNS_PRESERVE_ATIME) != 0;
  if (given.bytes > 0) o.bytes = given.bytes;
  o.exclude.soft = (flags & FNS_EXCLUDE_SOFT) != 0;
  o.exclude.text = (flags & FNS_EXCLUDE_TEXT) != 0;
  o.exclude.encoding = (flags & FNS_EXCLUDE_ENCODING) != 0;
  o.exclude.compress = (flags & FNS_EXCLUDE_COMPRESS) != 0;
  o.exclude.elf = (flags & FNS_EXCLUDE_ELF) != 0;
  o.exclude.json = (flags & FNS_EXCLUDE_JSON) != 0;
  o.exclude.csv = (flags & FNS_EXCLUDE_CSV) != 0;
  cli::settle(o, (flags & FNS_MIME) != 0, (flags & FNS_MIME_TYPE) != 0, (flags & FNS_MIME_ENCODING) != 0,
              (flags & FNS_JSON) != 0);
  c.encoding = (flags & (FNS_ENCODING | FNS_MIME | FNS_MIME_ENCODING | FNS_JSON)) != 0;
  // The three copies are taken after settle, so they start from the same settled values and only
  // their output is changed.
  c.text = o;
  c.json = o;
  c.json.output = cli::Output::json;
  c.looking = o;
  c.looking.output = c.encoding ? cli::Output::json : cli::Output::name;
  return true;
}

// Builds the classifier in order: options, database, module, left-out entries, engine. The
// unique_ptr owns the half-built object until the last step, so an early return or an exception
// frees it and leaves *out untouched. message is set for refused arguments and databases, but not
// when memory runs out.
fns_status open_classifier(const fns_options &given, fns_classifier **out, std::string &message) {
  auto c = std::make_unique<fns_classifier>();
  if (!options_for(given, *c)) {
    message = "unknown flags, flags that exclude each other or a negative window";
    return FNS_ERROR_ARGUMENT;
  }
  if ((given.database == FNS_DATABASE_FILE || given.database == FNS_DATABASE_MIME_INFO_DIR) && given.path == nullptr) {
    message = "this database choice needs a path";
    return FNS_ERROR_ARGUMENT;
  }
  if (given.database < FNS_DATABASE_BUILTIN || given.database > FNS_DATABASE_SYSTEM_MIME_INFO) {
    message = "unknown database choice";
    return FNS_ERROR_ARGUMENT;
  }
  auto opened = library::open_database(given.database, given.path);
  if (auto *failure = std::get_if<library::DatabaseFailure>(&opened)) {
    message = std::move(failure->message);
    return FNS_ERROR_DATABASE;
  }
  c->db = std::move(std::get<std::unique_ptr<host::Database>>(opened));
  c->module = std::make_unique<host::Module>(&init_mgr, cookie_name_tab);
  // The module fails to start only when its table cannot be allocated.
  if (!c->module->loaded()) return FNS_ERROR_NO_MEMORY;
  // left_out is filled before the engine is built, as the engine is handed its address. It is a
  // member of the heap-allocated classifier, so that address still holds after release().
  c->left_out = cli::entries_left_out(*c->db, c->looking.exclude);
  c->engine = std::make_unique<host::Engine>(*c->module, *c->db, &c->left_out);
  // An entry the module refuses would never apply, and its files would
  // silently get a later entry's name: the database is refused.
  if (!c->engine->refused().empty()) {
    // One refusal for lack of memory makes the whole failure FNS_ERROR_NO_MEMORY, whatever the
    // other refusals are, because it tells nothing about the database. Otherwise the first refused
    // entry is the one named.
    for (const std::size_t index : c->engine->refused())
      if (c->engine->refusal(index)->out_of_memory) return FNS_ERROR_NO_MEMORY;
    const std::size_t index = c->engine->refused().front();
    message = cli::refusal_line(*c->db, index, *c->engine->refusal(index));
    return FNS_ERROR_DATABASE;
  }
  *out = c.release();
  return FNS_OK;
}

// The answers of one file looked at, into result.
fns_status record(const fns_classifier &c, const char *file, const cli::Looked &looked, fns_result &result) {
  const host::Database &db = *c.db;
  const cli::ReportExtras extras{looked.more, looked.container ? &*looked.container : nullptr};
  const cli::Described d = cli::describe(db, looked.kind);
  result.description.assign(d.name);
  result.error = d.error;
  result.error_number = d.error ? looked.kind.error : 0;
  result.unreadable = cli::unreadable(looked.kind);
  // On an error mime and encoding stay empty, and their accessors return null rather than an empty
  // string.
  if (!d.error) {
    result.mime.assign(d.mime);
    if (c.encoding) result.encoding.assign(d.charset);
    result.encoded = c.encoding;
  }
  cli::append_line_body(result.text, c.text, db, d, extras);
  if (c.encoding) {
    result.json_given = true;
    cli::append_report(result.json, c.json, db, file, looked.kind, extras);
    result.json.pop_back();  // the line's end
  }
  // FNS_JSON also turns on c.encoding in options_for, so the record is already written when text
  // takes it over.
  if (c.text.output == cli::Output::json) result.text = result.json;
  // Set last: if anything above throws, the result holds nothing and the text accessors return
  // null. A file error still gets here, so its description and text can be read along with
  // FNS_ERROR_FILE.
  result.holds = true;
  return d.error ? FNS_ERROR_FILE : FNS_OK;
}

// The shared path of the three classify calls: look examines the input and record stores what it
// found. The result is cleared first, which drops the answers of an earlier file, and cleared
// again when something throws, so that none are left half written.
template <class Look>
fns_status classify(const fns_classifier *c, fns_result *result, const char *file, Look &&look) {
  if (c == nullptr || result == nullptr) return FNS_ERROR_ARGUMENT;
  try {
    result->clear();
    const cli::Looked looked = look(*c, result->work);
    return record(*c, file, looked, *result);
  } catch (const std::bad_alloc &) {
    result->clear();
    return FNS_ERROR_NO_MEMORY;
  } catch (...) {
    result->clear();
    return FNS_ERROR_INTERNAL;
  }
}

// Null means there is no such answer, which is distinct from an empty string. The pointer leads
// into the result's own string, so it is good only until the result is used for another file or
// freed.
const char *answer(const fns_result *result, const std::string fns_result::*field, bool given) {
  if (result == nullptr || !result->holds || !given) return nullptr;
  return (result->*field).c_str();
}

}  // namespace

extern "C" {

const char *fns_status_message(fns_status status) {
  switch (status) {
    case FNS_OK:
      return "success";
    case FNS_ERROR_NO_MEMORY:
      return "out of memory";
    case FNS_ERROR_ARGUMENT:
      return "invalid argument";
    case FNS_ERROR_DATABASE:
      return "the types database cannot be used";
    case FNS_ERROR_FILE:
      return "the file cannot be read";
    case FNS_ERROR_INTERNAL:
      return "internal error";
  }
  return "unknown status";
}

void fns_options_init(fns_options *options) {
  if (options == nullptr) return;
  options->database = FNS_DATABASE_BUILTIN;
  options->path = nullptr;
  options->flags = 0;
  options->bytes = 0;
}

// The outputs are set to null before any work, so a failure does not leave the caller with a stale
// classifier or message. Null options mean the defaults, and message may be null when the caller
// wants no text.
fns_status fns_classifier_open(const fns_options *options, fns_classifier **classifier, char **message) {
  if (message != nullptr) *message = nullptr;
  if (classifier == nullptr) return FNS_ERROR_ARGUMENT;
  *classifier = nullptr;
  fns_options defaults;
  fns_options_init(&defaults);
  // An exception other than bad_alloc leaves this value in place, since the assignment in the try
  // block is then not reached.
  fns_status status = FNS_ERROR_INTERNAL;
  std::string why;
  try {
    status = open_classifier(options != nullptr ? *options : defaults, classifier, why);
  } catch (const std::bad_alloc &) {
    return FNS_ERROR_NO_MEMORY;
  } catch (const std::exception &error) {
    // Whatever the text costs, the status stands.
    try {
      why = error.what();
    } catch (...) {
    }
  } catch (...) {
  }
  // *message can stay null even after a failure: when there is no text, as when the module's table
  // could not be allocated, or when copy_message gets no memory.
  if (status != FNS_OK && message != nullptr && !why.empty()) *message = copy_message(why);
  return status;
}

// Members are destroyed in reverse order of declaration, so the engine goes before the module and
// database it refers to. Null is accepted.
void fns_classifier_close(fns_classifier *classifier) { delete classifier; }

void fns_free(void *pointer) { std::free(pointer); }

fns_status fns_result_new(fns_result **result) {
  if (result == nullptr) return FNS_ERROR_ARGUMENT;
  *result = new (std::nothrow) fns_result;
  return *result != nullptr ? FNS_OK : FNS_ERROR_NO_MEMORY;
}

void fns_result_free(fns_result *result) { delete result; }

fns_status fns_classify_path(const fns_classifier *classifier, const char *path, fns_result *result) {
  if (path == nullptr) return FNS_ERROR_ARGUMENT;
  return classify(classifier, result, path, [&](const fns_classifier &c, cli::Workspace &work) {
    return cli::look(*c.engine, c.looking, path, work);
  });
}

fns_status fns_classify_descriptor(const fns_classifier *classifier, int fd, const char *name, fns_result *result) {
  if (fd < 0) return FNS_ERROR_ARGUMENT;
  const char *tested = name != nullptr ? name : "";
  return classify(classifier, result, tested, [&](const fns_classifier &c, cli::Workspace &work) {
    return cli::look_descriptor(*c.engine, c.looking, fd, tested, work);
  });
}

fns_status fns_classify_buffer(const fns_classifier *classifier, const void *data, size_t length, const char *name,
                               fns_result *result) {
  // Null data with length 0 is taken as an empty buffer.
  if (data == nullptr && length > 0) return FNS_ERROR_ARGUMENT;
  const char *tested = name != nullptr ? name : "";
  const auto *bytes = static_cast<const unsigned char *>(data);
  return classify(classifier, result, tested, [&](const fns_classifier &c, cli::Workspace &work) {
    return cli::look_buffer(*c.engine, c.looking, bytes, length, tested, work);
  });
}

const char *fns_result_description(const fns_result *result) {
  return answer(result, &fns_result::description, true);
}
const char *fns_result_mime_type(const fns_result *result) {
  // The null test is repeated here because this argument is worked out before answer runs.
  return answer(result, &fns_result::mime, result != nullptr && !result->error);
}
const char *fns_result_encoding(const fns_result *result) {
  return answer(result, &fns_result::encoding, result != nullptr && !result->error && result->encoded);
}
const char *fns_result_text(const fns_result *result) { return answer(result, &fns_result::text, true); }
const char *fns_result_json(const fns_result *result) {
  return answer(result, &fns_result::json, result != nullptr && result->json_given);
}
int fns_result_unreadable(const fns_result *result) { return result != nullptr && result->unreadable ? 1 : 0; }
// Zero when the last file gave no error; record stores the system's number only for an error, and
// clear resets it.
int fns_result_errno(const fns_result *result) { return result != nullptr ? result->error_number : 0; }

}  // extern "C"
