#include "cli/read/look.h"

#include <algorithm>
#include <climits>

#include "cli/read/content_first.h"
#include "cli/read/file_status.h"
#include "cli/read/header_details.h"
#include "cli/read/uncompress.h"
#include "engine/describe/file_reads.h"
#include "engine/describe/file_reads_source.h"
#include "engine/describe/volume_kinds.h"

namespace cli {
namespace {

// The nearest entry above index that names a kind itself (gates only choose
// children), or -1: what a file is when index's own test does not hold.
int named_parent(const host::Engine &engine, int index) {
  const auto &entries = engine.database().entries();
  for (std::size_t at = entries[static_cast<std::size_t>(index)].parent; at != host::no_parent; at = entries[at].parent)
    if (!entries[at].gate && !entries[at].adds) return static_cast<int>(at);
  return -1;
}

}  // namespace

Finding kind_of_sample(const host::Engine &engine, const Options &options, const char *name, const Sample &sample,
                       int fd, ContentPlaces &places) {
  const host::SampleContent content(sample.bytes.data(), sample.length);
  const bool charset = wants_charset(options);
  // Values past the sample are read on the same descriptor, within the
  // reader's default budget; it reads nothing until a value asks.
  host::FileReads reads = file_reads_for(sample, fd, host::FileReads::Budget{});
  const host::FileReadsSource source(reads);
  // content_first has checked JSON's grammar, a document cut short included.
  Finding kind = finding_for(engine, name, content_first(engine, engine.classify(name, content), sample, content, places),
                             sample, content, charset, &source);
  if (pixmap_without_array(engine, kind, sample))
    kind = finding_for(engine, name, named_parent(engine, kind.entry), sample, content, charset, &source);
  add_header_details(engine, options, kind, sample, fd);
  return kind;
}

namespace {

// The kind of a sample and, with -k, every other kind that applies (the
// engine's walk gone on past each entry that names the file). A catch-all
// entry applies to every file, so it only ever comes first, when nothing
// else applies (as file(1) says "data" only then).
// fd is the descriptor to read past the sample on, or -1.
void add_kinds(const host::Engine &engine, const Options &options, const char *name, const Sample &sample, int fd,
               Workspace &work, Looked &looked) {
  if (!options.keep_going) {
    looked.kind = kind_of_sample(engine, options, name, sample, fd, work.places);
    return;
  }
  const host::SampleContent content(sample.bytes.data(), sample.length);
  const bool charset = wants_charset(options);
  // Values past the sample are read on the same descriptor, within the
  // reader's default budget; it reads nothing until a value asks.
  host::FileReads reads = file_reads_for(sample, fd, host::FileReads::Budget{});
  const host::FileReadsSource source(reads);
  std::vector<int> &kinds = work.kinds;
  kinds.clear();
  engine.every_kind(name, content, kinds);
  // The content's kind first, as without -k; the name's stays among the others.
  const int first = kinds.empty() ? -1 : content_first(engine, kinds.front(), sample, content, work.places);
  looked.kind = finding_for(engine, name, first, sample, content, charset, &source);
  if (pixmap_without_array(engine, looked.kind, sample) || json_cut_short(engine, looked.kind, sample))
    looked.kind = finding_for(engine, name, named_parent(engine, looked.kind.entry), sample, content, charset, &source);
  if (looked.kind.kind != Finding::Kind::entry) return;
  add_header_details(engine, options, looked.kind, sample, fd);
  for (std::size_t k = first == kinds.front() ? 1 : 0; k < kinds.size(); ++k) {
    if (kinds[k] == first || engine.catch_all(static_cast<std::size_t>(kinds[k]))) continue;
    looked.more.push_back(finding_for(engine, name, kinds[k], sample, content, charset, &source));
  }
}

}  // namespace

Looking looking(const Options &options) {
  return {.follow_links = options.follow_links,
          .special_files = options.special_files,
          .size = options.bytes,
          .keep_atime = options.preserve_date};
}

namespace {

// What look does once the sample is read (or has failed, leaving finding).
Looked look_read(const host::Engine &engine, const Options &options, const char *name, bool read, Finding &finding,
                 Descriptor &fd, Workspace &work) {
  Looked looked;
  if (!read) {
    looked.kind = std::move(finding);
    return looked;
  }
  const Sample &sample = work.sample;
  if (options.uncompress) {
    if (const Compression *compression = compression_of(sample.bytes.data(), sample.length)) {
      Sample &inner = work.inner;
      const std::span<const unsigned char> head = readable_bytes(sample);
      if (uncompress(head.data(), static_cast<int>(std::min<std::size_t>(head.size(), INT_MAX)), fd.get(),
                     options.bytes, inner.bytes, inner.length)) {
        inner.empty = inner.length == 0;
        fd.reset();
        Finding outer = classify_sample(engine, name, sample, wants_charset(options));
        // A database that does not know the compression leaves it to the
        // format's own name.
        if (outer.kind != Finding::Kind::entry || engine.catch_all(static_cast<std::size_t>(outer.entry)))
          outer = special(compression->name, compression->mime);
        looked.container = std::move(outer);
        add_kinds(engine, options, inner_name(name, work.name).data(), inner, -1, work, looked);
        return looked;
      }
    }
  }
  add_kinds(engine, options, name, sample, fd.get(), work, looked);
  // What the database has no name for may be a file system, a volume or a
  // partition table, whose structures may lie past the sample (-e soft
  // turns these off with the database's magic).
  const Finding &kind = looked.kind;
  const bool unnamed = kind.kind == Finding::Kind::unrecognised ||
                       (kind.kind == Finding::Kind::entry && engine.catch_all(static_cast<std::size_t>(kind.entry)));
  if (unnamed && !options.exclude.soft && !sample.empty) {
    host::FileReads file(readable_bytes(sample), fd.get(), static_cast<std::uint64_t>(sample.size));
    if (auto volume = host::volume_kind(file)) {
      looked.kind = special(std::move(volume->description), volume->mime);
      looked.kind.was_read = true;
      looked.more.clear();
    }
  }
  return looked;
}

}  // namespace

namespace {

// -e encoding: no charset is worked out, so every one is binary. Marked in
// place: each look returns its Looked without a move.
void drop_charsets(const Options &options, Looked &looked) {
  if (!options.exclude.encoding) return;
  looked.kind.no_charset = true;
  for (Finding &more : looked.more) more.no_charset = true;
  if (looked.container) looked.container->no_charset = true;
}

}  // namespace

Looked look(const host::Engine &engine, const Options &options, const char *path, Workspace &work) {
  Finding finding;
  Descriptor fd;
  // The descriptor is kept for reads past the sample.
  const bool read = read_sample(path, looking(options), work.sample, finding, &fd);
  // Standard input has no name to test.
  Looked looked = look_read(engine, options, is_standard_input(path) ? "" : path, read, finding, fd, work);
  drop_charsets(options, looked);
  work.closes.close_later(fd);
  return looked;
}

Looked look_descriptor(const host::Engine &engine, const Options &options, int fd, const char *name,
                       Workspace &work) {
  Finding finding;
  const bool read = read_sample_from(fd, looking(options), work.sample, finding);
  Descriptor borrowed(fd, false);
  Looked looked = look_read(engine, options, name, read, finding, borrowed, work);
  drop_charsets(options, looked);
  return looked;
}

Looked look_buffer(const host::Engine &engine, const Options &options, const unsigned char *data, std::size_t length,
                   const char *name, Workspace &work) {
  take_sample(data, length, options.bytes, work.sample);
  // What lies past the sample is read from the buffer, for this call only.
  struct Release {
    Sample &sample;
    explicit Release(Sample &s) : sample(s) {}
    Release(const Release &) = delete;
    Release &operator=(const Release &) = delete;
    Release(Release &&) = delete;
    Release &operator=(Release &&) = delete;
    ~Release() { sample.held = {}; }
  } release{work.sample};
  work.sample.held = {data, length};
  Finding finding;
  Descriptor none;
  Looked looked = look_read(engine, options, name, true, finding, none, work);
  drop_charsets(options, looked);
  return looked;
}

Looked look_at(const host::Engine &engine, const Options &options, const Place &at, const char *path,
               bool listed_regular, Workspace &work) {
  Finding finding;
  Descriptor fd;
  const bool read =
      read_sample_at(at, looking(options), listed_regular, work.sample, finding, &fd);
  Looked looked = look_read(engine, options, path, read, finding, fd, work);
  drop_charsets(options, looked);
  work.closes.close_later(fd);
  return looked;
}

}  // namespace cli
