// One file looked at with every option applied: its kind, with -k the
// other kinds that apply, with -z what a compressed file holds.
#pragma once

#include <optional>
#include <vector>

#include "cli/read/content_first.h"
#include "cli/read/deferred_closes.h"
#include "cli/read/file_status.h"
#include "cli/read/inspect.h"
#include "cli/options.h"
#include "engine/engine.h"

namespace cli {

struct Looked {
  // The kind (with -z, of the uncompressed data).
  Finding kind;
  // -k: every other kind that applies, in the order the engine's walk meets
  // them. Empty without -k, so that no file costs an allocation.
  std::vector<Finding> more;
  // -z: the compressed file's own kind, when its data were uncompressed.
  std::optional<Finding> container;
};

// What a worker keeps from file to file.
struct Workspace {
  Sample sample;
  Sample inner;             // -z: the uncompressed data
  std::vector<char> name;   // -z: the name the uncompressed data are tested under
  std::vector<int> kinds;   // -k: the entries that name the file
  ContentPlaces places;     // where text's content may still name it, by place in the database
  DeferredCloses closes;    // the descriptors of files looked at, closed a batch at a time once held
};

Looking looking(const Options &options);

// The kind of a file whose sample is read, as a run without -k or -z names
// it: fd is the descriptor the sample came from, read past the sample when a
// value or a describer asks (-1: the sample is all there is).
Finding kind_of_sample(const host::Engine &engine, const Options &options, const char *name, const Sample &sample,
                       int fd, ContentPlaces &places);

Looked look(const host::Engine &engine, const Options &options, const char *path, Workspace &work);

// look for the data read from the open descriptor fd (left open), tested
// under name.
Looked look_descriptor(const host::Engine &engine, const Options &options, int fd, const char *name,
                       Workspace &work);

// look for length bytes in memory, as for a regular file called name that
// holds them: only the window is looked at (nothing lies past it to read).
Looked look_buffer(const host::Engine &engine, const Options &options, const unsigned char *data, std::size_t length,
                   const char *name, Workspace &work);

// look for a file reached from a directory the caller holds open: at is
// where it is opened, path the name the engine tests and the line shows;
// listed_regular as read_sample_at takes it.
Looked look_at(const host::Engine &engine, const Options &options, const Place &at, const char *path,
               bool listed_regular, Workspace &work);

// Whether -E counts the finding as a file that could not be read.
inline bool unreadable(const Finding &finding) {
  return finding.kind == Finding::Kind::error || finding.dead_link;
}

}  // namespace cli
