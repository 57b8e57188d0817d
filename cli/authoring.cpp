/*
 * Turns a loaded database and its engine into text for whoever writes the entries, and the outcome
 * into an exit status. Explaining reads a sample of each file, has the engine trace its tests,
 * then runs the ordinary classification on the same sample, so the trace stands beside the real
 * answer. Linting takes two passes, because shadowed entries can be looked for only once the tests
 * and refusals of all entries are known. Results go to the given stream and complaints to standard
 * error; a last flush and check of the stream can turn a tool's status into 2.
 */
#include "cli/authoring.h"

#include <cstdlib>
#include <optional>
#include <string_view>

#include "cli/read/header_details.h"
#include "cli/read/inspect.h"
#include "cli/read/look.h"
#include "cli/report/line_parts.h"
#include "cli/report/printable.h"
#include "cli/report/report.h"
#include "engine/describe/file_reads_source.h"
#include "engine/entry_tests.h"
#include "engine/lint/pattern_faults.h"
#include "engine/lint/shadowed_entries.h"

namespace cli {
namespace {

// The text class is read for content_failed alone, so callers may pass an empty one with any other
// verdict. The shift is told only for an entry with a range: shift 3 within a range of 8 gives
// "applies at +3", while an entry without a range just "applies".
std::string verdict_text(const host::DatabaseEntry &entry, const host::Step &step, const host::TextClass &text) {
  switch (step.verdict) {
    case host::Verdict::applies:
      if (entry.range > 0) return "applies at +" + std::to_string(step.shift);
      return "applies";
    case host::Verdict::name_failed:
      return "name test failed";
    case host::Verdict::magic_failed:
      // Both ends count: a range of 8 stands for nine starts, +0 to +8.
      if (entry.range > 0) return "magic test failed at every start from +0 to +" + std::to_string(entry.range);
      return "magic test failed";
    case host::Verdict::content_failed: {
      std::string out = "content test failed: wants ";
      out += entry.content == host::Content::text ? "text" : "binary content";
      out.append(", the sample is ").append(text.content_name());
      return out;
    }
    case host::Verdict::not_built:
      return "skipped: the module refused to build it";
    case host::Verdict::left_out:
      return "skipped: turned off by -e";
  }
  // Each case above returns, so only a value that none of them lists gets here.
  return "?";
}

// Two spaces for each level of the tree, after the two every entry line has.
std::string indent(const host::DatabaseEntry &entry) {
  // Depth 0 gives two spaces, depth 2 gives six.
  return std::string(2 + 2 * static_cast<std::size_t>(entry.depth), ' ');
}

// What --list says about an entry beyond its name: the engine's keys that
// it uses, then its kind when that is not its name.
std::string entry_notes(const host::DatabaseEntry &entry) {
  // Each note brings its own leading space, so the result can follow the name directly and is
  // empty for a plain entry. A gate with a range of 4 gives " [gate] [range +4]".
  std::string out;
  if (entry.gate) out += " [gate]";
  if (entry.content == host::Content::text) out += " [text]";
  if (entry.content == host::Content::binary) out += " [binary]";
  if (entry.range > 0) out += " [range +" + std::to_string(entry.range) + "]";
  if (entry.describer == host::Describer::elf) out += " [describer elf]";
  if (entry.describer == host::Describer::c) out += " [describer c]";
  if (entry.describer == host::Describer::jpeg) out += " [describer jpeg]";
  if (entry.describer == host::Describer::netpbm) out += " [describer netpbm]";
  if (entry.describer == host::Describer::xpm) out += " [describer xpm]";
  if (entry.describer == host::Describer::deb) out += " [describer deb]";
  // An addition shows its kind even when that equals the name; for other entries an equal kind
  // would tell nothing new.
  if (entry.adds) out += " (adds: \"" + entry.kind + "\")";
  else if (entry.kind != entry.name) out += " (kind: " + entry.kind + ")";
  return out;
}

// A text from the file, quoted, its unprintable bytes escaped.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  append_printable(out, text);
  return out + "\"";
}

// Where each part of the description came from: the entry that names the
// file and each addition tried, with what each value read came to.
// fd is the descriptor the sample came from: values past the sample are read
// on it, as when classifying.
void append_description_parts(std::string &text, const host::Engine &engine, std::size_t index, const char *name,
                              const Sample &sample, const host::SampleContent &content, int fd) {
  const auto &db = engine.database();
  std::vector<host::DescriptionPart> parts;
  // The reads get a budget made anew at each call, so one file's description takes nothing from
  // the next one's.
  host::FileReads reads = file_reads_for(sample, fd, host::FileReads::Budget{});
  const host::FileReadsSource source(reads);
  engine.describe(index, name, content, source, &parts);
  for (std::size_t p = 0; p < parts.size(); ++p) {
    const host::DescriptionPart &part = parts[p];
    const auto &entry = db.entries()[part.index];
    text += p == 0 ? "  description: " : "  addition: ";
    text += "line " + std::to_string(entry.line) + ": " + entry.name + ": ";
    // The first part is the entry already chosen to name the file, so only the additions after it
    // can have failed.
    if (p > 0 && part.verdict != host::Verdict::applies) {
      // A step is made up here so that verdict_text can word the failure; its shift of 0 is never
      // shown, as "applies" was ruled out above.
      text += verdict_text(entry, host::Step{.what = host::Step::What::tested, .index = part.index, .verdict = part.verdict, .shift = 0},
                           part.verdict == host::Verdict::content_failed ? content.text() : host::TextClass{});
      text += "\n";
      continue;
    }
    text += (p == 0 ? "" : "applies, adds ") + quoted(part.text) + "\n";
    for (const host::ShownValue &value : part.values) {
      text += "    " + value.written + ": ";
      // Three outcomes: a value read and shown gives "read X, shows "Y""; one read but not usable
      // gives "read X, but" and the reason; one never read gives the reason alone. An empty value
      // that is present still counts as read. Strings are quoted because they hold bytes of the
      // file.
      if (!value.raw.empty() || value.present) text += "read " + (value.written.find("{string") == 0 ? quoted(value.raw) : value.raw);
      if (value.present) {
        text += ", shows " + quoted(value.shown);
      } else {
        if (!value.raw.empty()) text += ", but ";
        text += value.why + ": its part is left out";
      }
      text += "\n";
    }
  }
}

// The tools ignore what their single prints return. The flush brings out what is still buffered
// and ferror remembers an earlier failure, so this one check covers the whole output, and trouble
// replaces the status given.
int finish(std::FILE *out, int status) {
  if (std::fflush(out) != 0 || std::ferror(out)) {
    std::fprintf(stderr, "fns-classify: cannot write the output\n");
    return 2;
  }
  return status;
}

// Whether entry d refines entry ancestor, directly or through others.
bool is_below(const host::Database &db, std::size_t d, std::size_t ancestor) {
  // Starts at the parent, so an entry is not below itself, and climbs until an entry without a
  // parent ends the chain.
  for (std::size_t p = db.entries()[d].parent; p != host::no_parent; p = db.entries()[p].parent)
    if (p == ancestor) return true;
  return false;
}

// A null result has already been reported, so callers only need to return 2.
const host::DatabaseEntry *find_entry(const host::Database &db, const std::string &name) {
  const host::DatabaseEntry *entry = db.find(name);
  if (entry == nullptr) std::fprintf(stderr, "fns-classify: %s has no entry named '%s'\n", db.source().c_str(), name.c_str());
  return entry;
}

}  // namespace

// A file that cannot be sampled is reported in the text and leaves the status at 0; only failed
// output gives 2.
int explain(const host::Engine &engine, const Options &options, const std::vector<std::string> &files,
            std::FILE *out) {
  const auto &db = engine.database();
  // These are reused from file to file to save allocations, so the text and the steps must be
  // emptied before each use, or an earlier file's lines would show again.
  Sample sample;
  std::string text;
  std::vector<host::Step> steps;
  ContentPlaces places;
  for (const auto &file : files) {
    Finding finding;
    Descriptor fd;  // kept for what a describer reads past the sample
    text.clear();
    if (!read_sample(file.c_str(), looking(options), sample, finding, &fd)) {
      append_report(text, options, db, file, finding);
      text += "  (not tested against the entries)\n";
    } else {
      text.append(shown_name(file)).append(": sample of ").append(std::to_string(sample.length)).append(" bytes\n");
      const host::SampleContent content(sample.bytes.data(), sample.length);
      // Standard input has no name to test, as when classifying.
      const char *name = is_standard_input(file) ? "" : file.c_str();
      steps.clear();
      engine.trace(name, content, steps);
      for (const host::Step &step : steps) {
        const auto &entry = db.entries()[step.index];
        text += indent(entry) + "line " + std::to_string(entry.line) + ": " + entry.name + ": ";
        // An entry with children can show up twice: first as tested, with its children to be
        // tried, and again here once none of them applied.
        if (step.what == host::Step::What::children_failed) {
          text += entry.gate ? "none of its children applies, and a gate names nothing: the search goes on"
                             : "none of its children applies: it names the file";
        } else {
          // The text class is worked out only when a content test asked.
          text += verdict_text(entry, step, step.verdict == host::Verdict::content_failed ? content.text()
                                                                                           : host::TextClass{});
          const host::Refusal *refusal = engine.refusal(step.index);
          if (step.verdict == host::Verdict::not_built && refusal != nullptr) text += " (" + refusal->reason + ")";
          if (step.verdict == host::Verdict::applies && entry.has_children) text += "; its children are tried";
        }
        text += "\n";
      }
      // The line a run without --explain prints, found the same way.
      const Finding named = kind_of_sample(engine, options, name, sample, fd.get(), places);
      // The entry number is a valid index only when the finding is of kind entry, so that test has
      // to come before the casts.
      if (named.kind == Finding::Kind::entry && engine.describes(static_cast<std::size_t>(named.entry)))
        append_description_parts(text, engine, static_cast<std::size_t>(named.entry), name, sample, content, fd.get());
      append_report(text, options, db, file, named);
    }
    std::fputs(text.c_str(), out);
  }
  return finish(out, 0);
}

// Without an attribute to blame, the place is the entry's own line at column 1, as in
// "types.toml:12:1: entry 'x': reason". Runs that classify print the same line when they stop at a
// refused entry.
std::string refusal_line(const host::Database &db, std::size_t index, const host::Refusal &refusal) {
  const host::DatabaseEntry &entry = db.entries()[index];
  const host::AttributePlace place =
      refusal.attribute.empty() ? host::AttributePlace{"", entry.line, 1} : entry.place_of(refusal.attribute);
  return db.source() + ":" + std::to_string(place.line) + ":" + std::to_string(place.column) + ": entry '" +
         entry.name + "': " + refusal.reason;
}

// What hangs below an entry never tried is never tried either.
void tell_below(const host::Database &db, std::size_t index, std::FILE *out) {
  // The scan starts after the entry because it counts on children standing later in the list than
  // their parents.
  for (std::size_t d = index + 1; d < db.entries().size(); ++d)
    if (is_below(db, d, index))
      std::fprintf(out, "%s:%d:   so entry '%s', below it, is never tried\n", db.source().c_str(),
                   db.entries()[d].line, db.entries()[d].name.c_str());
}

// What --lint warns about an entry the module accepts: a pattern that can
// never be well-formed, an earlier sibling that takes all its files.
void warn(const host::Database &db, std::size_t index, const std::string &what, std::string_view attribute,
          std::FILE *out) {
  // The place follows the rule of refusal_line: an empty attribute means the entry's line, column
  // 1.
  const host::DatabaseEntry &entry = db.entries()[index];
  const host::AttributePlace place =
      attribute.empty() ? host::AttributePlace{"", entry.line, 1} : entry.place_of(attribute);
  std::fprintf(out, "%s:%d:%d: entry '%s': warning: %s\n", db.source().c_str(), place.line, place.column,
               entry.name.c_str(), what.c_str());
}

// Returns 1 for a refusal or a warning, so a script can tell a faultless database by status 0.
int lint(const host::Module &module, host::Database &db, std::FILE *out) {
  const auto &entries = db.entries();
  std::vector<std::optional<host::Refusal>> refusals(entries.size());
  std::vector<bool> refused(entries.size(), false);
  std::vector<host::EntryTests> tests;
  tests.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Only the refusal is kept; what was built serves no further purpose here.
    refusals[i] = host::build_entry(module, db.space(), *entries[i].entry).refusal;
    refused[i] = refusals[i].has_value();
    // Tests are read for refused entries too, which keeps this vector's indexes equal to those of
    // the entries.
    tests.push_back(host::read_entry_tests(db.space(), *entries[i].entry));
  }
  const std::vector<host::Shadowed> shadowed = host::find_shadowed(db, tests, refused);
  // This cursor moves only on a match, so the records must be in entry order, one at most for an
  // entry and none for a refused one; a record passed over would hold back all after it.
  auto next_shadowed = shadowed.begin();
  int refused_count = 0, warning_count = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (refusals[i]) {
      ++refused_count;
      std::fprintf(out, "%s\n", refusal_line(db, i, *refusals[i]).c_str());
      tell_below(db, i, out);
      // A refused entry gets no warnings, since it is never tried anyway.
      continue;
    }
    if (tests[i].pattern) {
      if (const auto fault = host::never_well_formed(*tests[i].pattern)) {
        ++warning_count;
        warn(db, i,
             "pattern '" + *tests[i].pattern + "' can never be well-formed: " + fault->what +
                 "; the module takes a malformed pattern for a match, so the name test passes for every name that "
                 "gets that far, whatever follows",
             "FNS_FILENAME", out);
      }
    }
    // An entry can have both warnings, and each adds to the count.
    if (next_shadowed != shadowed.end() && next_shadowed->entry == i) {
      ++warning_count;
      const host::DatabaseEntry &by = entries[next_shadowed->by];
      warn(db, i,
           "never tried: entry '" + by.name + "' (line " + std::to_string(by.line) +
               "), before it at the same level, takes every file it would, with " + next_shadowed->why,
           "", out);
      tell_below(db, i, out);
      ++next_shadowed;
    }
  }
  // The warnings are named only when there are some: "types.toml: 40 entries, 1 refused, 2
  // warnings".
  std::fprintf(out, "%s: %zu entries, %d refused", db.source().c_str(), entries.size(), refused_count);
  if (warning_count > 0) std::fprintf(out, ", %d %s", warning_count, warning_count == 1 ? "warning" : "warnings");
  std::fputc('\n', out);
  return finish(out, refused_count > 0 || warning_count > 0 ? 1 : 0);
}

// Needs no module. The indent comes after the line number, so the "source:line:" prefix stays at
// the start for tools that parse it, and a tab sets off the MIME type when there is one.
int list_entries(const host::Database &db, std::FILE *out) {
  for (const auto &entry : db.entries())
    std::fprintf(out, "%s:%d: %s%s%s%s%s\n", db.source().c_str(), entry.line,
                 std::string(2 * static_cast<std::size_t>(entry.depth), ' ').c_str(), entry.name.c_str(),
                 entry_notes(entry).c_str(), entry.mime.empty() ? "" : "\t", entry.mime.c_str());
  return finish(out, 0);
}

// The module allocates the cookie and this function owns it from then on, so each path after the
// call has to free it.
int print_cookie(const host::Module &module, host::Database &db, const std::string &name, std::FILE *out) {
  const host::DatabaseEntry *entry = find_entry(db, name);
  if (entry == nullptr) return 2;
  char *cookie = nullptr;
  if (module.get_entry_cookie()(&db.space(), entry->entry, &cookie) != 1 || cookie == nullptr) {
    // The call may have failed with the pointer set or still null; freeing null does nothing.
    std::free(cookie);
    std::fprintf(stderr, "fns-classify: the module could not write the cookie of '%s'\n", name.c_str());
    return 2;
  }
  std::fprintf(out, "%s\n", cookie);
  std::free(cookie);
  return finish(out, 0);
}

int check_cookie(const host::Module &module, host::Database &db, const std::string &name,
                 const std::string &cookie, std::FILE *out) {
  const host::DatabaseEntry *entry = find_entry(db, name);
  if (entry == nullptr) return 2;
  // Only a result of 1 counts as agreement; any other is reported as a mismatch with status 1,
  // while an unknown name gives 2.
  const bool agrees = module.match_entry_cookie()(&db.space(), cookie.c_str(), entry->entry) == 1;
  std::fprintf(out, "%s: %s\n", name.c_str(), agrees ? "agrees with the cookie" : "does not agree with the cookie");
  return finish(out, agrees ? 0 : 1);
}

}  // namespace cli
