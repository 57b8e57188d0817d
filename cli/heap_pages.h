// A heap of huge pages for a run that reads a large database. Reading the
// system's shared-mime-info database from its compiled form makes some two
// megabytes of small objects, and a page fault for each 4 KiB of them was
// a third of such a start; where the kernel offers transparent huge pages
// on request, one fault then maps 2 MiB.
#pragma once

#include <cstddef>

namespace cli {

// Grows the C library's heap by at least `bytes` at once and asks for huge
// pages over the whole 2 MiB pieces of what it added (MADV_HUGEPAGE, which
// changes nothing where the kernel has none to give). Called once, on the
// main thread, before the database is read.
void grow_heap_on_huge_pages(std::size_t bytes);

}  // namespace cli
