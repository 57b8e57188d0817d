// The start-up's heap on huge pages. Reading a database from its compiled
// form makes about a megabyte of small objects (the built-in one) to some
// three (shared-mime-info's), and a page fault for each 4 KiB of them was a
// third of a start's time; where the kernel offers transparent huge pages
// on request, one fault maps 2 MiB.
#pragma once

#include <cstddef>

namespace cli {

// Grows the C library's heap by at least `bytes` at once and asks for huge
// pages over the whole 2 MiB pieces of what it added (MADV_HUGEPAGE, which
// changes nothing where the kernel has none to give). Called once, on the
// main thread, before the database is read.
void grow_heap_on_huge_pages(std::size_t bytes);

// Once the database is read and the engine built: the heap grows and gives
// back memory as the C library does by default again, so that the files'
// buffers on the workers are no more held than without the above. Nothing
// when the heap was left as it was (always, in the library).
void heap_start_up_done();

}  // namespace cli
