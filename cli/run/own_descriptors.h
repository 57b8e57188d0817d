// Worker threads that open and close files without contending for one
// descriptor table: every open and close takes the table's lock, and with
// many workers sharing it that lock is where most of the time went.
#pragma once

namespace cli {

// Gives the calling thread a descriptor table of its own (a copy of the
// process's, taken now). A descriptor the thread opens from then on is known
// to this thread only, and is closed when the thread ends. False where the
// system refuses (a sandbox's filter, an old kernel): the thread then shares
// the process's table, which is slower but just as correct, as long as every
// descriptor is used by the thread that opened it.
// Call at the thread's start, before it opens anything, and only on threads
// this program started.
bool own_descriptor_table();

}  // namespace cli
