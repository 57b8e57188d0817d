#include "cli/look.h"

#include "cli/file_status.h"
#include "cli/uncompress.h"

namespace cli {
namespace {

// The kind of a sample and, with -k, every other entry that applies after
// it. A catch-all entry applies to every file, so it only ever comes first,
// when nothing else applies (as file(1) says "data" only then).
void add_kinds(const host::Engine &engine, const Options &options, const char *name, const Sample &sample,
               Looked &looked) {
  const Finding &first = looked.kind = classify_sample(engine, name, sample);
  if (!options.keep_going || first.kind != Finding::Kind::entry) return;
  for (int index = first.entry; ;) {
    index = engine.classify(name, sample.bytes.data(), sample.length, static_cast<std::size_t>(index) + 1);
    if (index < 0) break;
    if (engine.catch_all(static_cast<std::size_t>(index))) continue;
    Finding more;
    more.kind = Finding::Kind::entry;
    more.entry = index;
    looked.more.push_back(more);
  }
}

}  // namespace

Looking looking(const Options &options) {
  return {.follow_links = options.follow_links, .special_files = options.special_files, .size = options.bytes};
}

Looked look(const host::Engine &engine, const Options &options, const char *path, Workspace &work) {
  Looked looked;
  Finding finding;
  Descriptor fd;
  if (!read_sample(path, looking(options), work.sample, finding, options.uncompress ? &fd : nullptr)) {
    looked.kind = std::move(finding);
    return looked;
  }
  // Standard input has no name to test.
  const char *name = is_standard_input(path) ? "" : path;
  const Sample &sample = work.sample;
  if (options.uncompress) {
    if (const Compression *compression = compression_of(sample.bytes.data(), sample.length)) {
      Sample &inner = work.inner;
      if (uncompress(sample.bytes.data(), sample.length, fd.get(), options.bytes, inner.bytes, inner.length)) {
        inner.empty = inner.length == 0;
        fd.reset();
        Finding outer = classify_sample(engine, name, sample);
        // A database that does not know the compression leaves it to the
        // format's own name.
        if (outer.kind != Finding::Kind::entry || engine.catch_all(static_cast<std::size_t>(outer.entry)))
          outer = special(compression->name, compression->mime);
        looked.container = std::move(outer);
        add_kinds(engine, options, inner_name(name, work.name).data(), inner, looked);
        return looked;
      }
    }
  }
  add_kinds(engine, options, name, sample, looked);
  return looked;
}

}  // namespace cli
