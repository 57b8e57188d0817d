// Describing a file from its status, as file(1) does for what it does not
// read: directories, links, devices, FIFOs and sockets; and the findings for
// files that cannot be looked at.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "cli/read/inspect.h"

namespace cli {

// Where a file is reached from: a directory descriptor and a name in it.
struct Place {
  int dir;
  const char *name;
};

// The place of path, from the directory that cache keeps open when it can.
Place place_of(const char *path, DirectoryCache &cache);

Finding failure(const char *what, int error);
Finding special(std::string text, const char *mime);

// The description of a file that is not read, from its status st.
Finding describe_special(const Place &at, const struct stat &st);

// What to say when following the link at `at` failed with error: a link to
// nothing is broken, a loop of links is a loop, and any other failure keeps
// its reason. A name that is no link gets the reason too.
Finding link_failure(const Place &at, int error);

}  // namespace cli
