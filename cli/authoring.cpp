#include "cli/authoring.h"

#include <cstdlib>

#include "cli/inspect.h"
#include "cli/look.h"
#include "cli/report.h"

namespace cli {
namespace {

const char *verdict_text(host::Verdict verdict) {
  switch (verdict) {
    case host::Verdict::applies:
      return "applies";
    case host::Verdict::name_failed:
      return "name test failed";
    case host::Verdict::magic_failed:
      return "magic test failed";
    case host::Verdict::not_built:
      return "skipped: the module refused to build it";
  }
  return "?";
}

int finish(std::FILE *out, int status) {
  if (std::fflush(out) != 0 || std::ferror(out)) {
    std::fprintf(stderr, "fns-classify: cannot write the output\n");
    return 2;
  }
  return status;
}

const host::DatabaseEntry *find_entry(const host::Database &db, const std::string &name) {
  const host::DatabaseEntry *entry = db.find(name);
  if (entry == nullptr) std::fprintf(stderr, "fns-classify: %s has no entry named '%s'\n", db.source().c_str(), name.c_str());
  return entry;
}

}  // namespace

int explain(const host::Engine &engine, const Options &options, const std::vector<std::string> &files,
            std::FILE *out) {
  const auto &db = engine.database();
  Sample sample;
  std::string text;
  for (const auto &file : files) {
    Finding finding;
    text.clear();
    if (!read_sample(file.c_str(), looking(options), sample, finding)) {
      append_report(text, options, db, file, finding);
      text += "  (not tested against the entries)\n";
    } else {
      text += file + ": sample of " + std::to_string(sample.length) + " bytes\n";
      for (std::size_t i = 0; i < db.entries().size(); ++i) {
        const host::Verdict verdict = engine.test(i, file.c_str(), sample.bytes.data(), sample.length);
        const auto &entry = db.entries()[i];
        text += "  line " + std::to_string(entry.line) + ": " + entry.name + ": " + verdict_text(verdict);
        if (verdict == host::Verdict::not_built && !engine.refusal_message(i).empty())
          text += " (" + engine.refusal_message(i) + ")";
        text += "\n";
        if (verdict == host::Verdict::applies) break;
      }
      append_report(text, options, db, file, classify_sample(engine, file.c_str(), sample));
    }
    std::fputs(text.c_str(), out);
  }
  return finish(out, 0);
}

int lint(const host::Module &module, host::Database &db, std::FILE *out) {
  int refused_count = 0;
  for (std::size_t i = 0; i < db.entries().size(); ++i) {
    bool refused = false;
    const std::string message = host::Engine::build_captured(module, db, i, refused);
    if (!refused) continue;
    ++refused_count;
    const auto &entry = db.entries()[i];
    std::fprintf(out, "%s:%d: entry '%s' refused by the module: %s\n", db.source().c_str(), entry.line,
                 entry.name.c_str(), message.empty() ? "(no message)" : message.c_str());
  }
  std::fprintf(out, "%s: %zu entries, %d refused\n", db.source().c_str(), db.entries().size(), refused_count);
  return finish(out, refused_count > 0 ? 1 : 0);
}

int list_entries(const host::Database &db, std::FILE *out) {
  for (const auto &entry : db.entries())
    std::fprintf(out, "%s:%d: %s%s%s\n", db.source().c_str(), entry.line, entry.name.c_str(),
                 entry.mime.empty() ? "" : "\t", entry.mime.c_str());
  return finish(out, 0);
}

int print_cookie(const host::Module &module, host::Database &db, const std::string &name, std::FILE *out) {
  const host::DatabaseEntry *entry = find_entry(db, name);
  if (entry == nullptr) return 2;
  char *cookie = nullptr;
  if (module.get_entry_cookie()(&db.space(), entry->entry, &cookie) != 1 || cookie == nullptr) {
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
  const bool agrees = module.match_entry_cookie()(&db.space(), cookie.c_str(), entry->entry) == 1;
  std::fprintf(out, "%s: %s\n", name.c_str(), agrees ? "agrees with the cookie" : "does not agree with the cookie");
  return finish(out, agrees ? 0 : 1);
}

}  // namespace cli
