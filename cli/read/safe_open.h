// Opening a file that a status check found, so that whatever has taken its
// name meanwhile is never read as a kind it is not.
#pragma once

#include <sys/stat.h>

#include "cli/read/descriptor.h"
#include "cli/read/file_status.h"

namespace cli {

// Opens the file at `at`, which a status check found to be one to read:
// without following a final link unless follow_links, without making a
// terminal the controlling one, and without waiting for a FIFO's writer
// (O_NONBLOCK, cleared once the descriptor is known to be a device or FIFO
// to read; for a regular file, by the read that meets EAGAIN). The
// descriptor's own status goes to now, and decides: a regular file is read,
// and so are devices and FIFOs when special_files (-s) asks for them. Any
// other kind that has taken the name since the check (a device, a FIFO, a
// directory, a link) is closed unread, finding describes it as what it now
// is, and no descriptor is returned; likewise finding tells why an open
// failed. Another file of a kind to read that took the name is read: it is
// what the name now names. keep_atime (-p) opens with O_NOATIME, so that
// reading leaves the access time as it was, where the system lets this
// user (the file's owner, or one who may act as owner); elsewhere the file
// is opened as without it, as file(1)'s -p cannot put the time back there.
Descriptor open_checked(const Place &at, bool follow_links, bool special_files, struct stat &now, Finding &finding,
                        bool keep_atime = false);

// The status of the open descriptor fd, as fstat gives it (0, or -1 with
// errno). Where the kernel's own status call fills the C library's struct
// as it is, it is called directly: the library's fstat goes through the
// status-by-name call with an empty name, which costs the kernel more, once
// for every file looked at.
int descriptor_status(int fd, struct stat &st);

// Clears O_NONBLOCK (and every other status flag, none of which the
// classifier sets); false when the system refuses.
bool blocking(int fd);

// Whether a file of status st is read: a regular file always, a device or
// a FIFO with -s. Other kinds are described from their status.
bool readable_kind(const struct stat &st, bool special_files);

namespace test_seam {
// Called, when set, between the status check and the open, so that a test
// can swap the file for something else at that moment. The program never
// sets it.
inline void (*before_open)(const Place &at) = nullptr;
}  // namespace test_seam

}  // namespace cli
