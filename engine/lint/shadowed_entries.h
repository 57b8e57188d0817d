// Entries that an earlier sibling plainly shadows: the walk tries siblings in
// order and the first that applies ends the search at their level, so a
// later sibling whose every file an earlier one (not a gate) takes is never
// tried. Found where it is plain, never guessed: the earlier one's name test
// passes every name the later one's does (it has none, its pattern is '*',
// or the pattern is the same text), its magic test every sample (it has
// none, the same test, or a string that begins the later one's bytes at the
// same offset, over a range at least as wide), and it asks for no other
// content.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/database/database.h"
#include "engine/entry_tests.h"

namespace host {

struct Shadowed {
  std::size_t entry;  // never tried
  std::size_t by;     // the earlier sibling that takes its files
  std::string why;    // how each of its tests is covered
};

// tests[i] is entries()[i]'s; entries marked in never_applies (refused by
// the module) shadow nothing and are not reported.
std::vector<Shadowed> find_shadowed(const Database &db, const std::vector<EntryTests> &tests,
                                    const std::vector<bool> &never_applies);

}  // namespace host
