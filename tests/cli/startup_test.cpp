// What a start costs: the libraries the program loads before it runs. The
// decompression libraries (libarchive, and the libxml2, ICU and compressors
// it brings) are loaded only when -z needs them, so none of them is loaded
// at start; -z still reads inside compressed files (classify_test.cpp).
#include <gtest/gtest.h>

#include <string>

#include "tests/cli/fixture_tree.h"
#include "tests/cli/run_program.h"

namespace cli_test {
namespace {

TEST(Startup, NoDecompressionLibraryIsLoadedAtStart) {
  // The dynamic loader lists what it would load, and runs nothing.
  const Outcome listed = run("/usr/bin/env", {"LD_TRACE_LOADED_OBJECTS=1", FNS_CLASSIFY});
  ASSERT_EQ(listed.status, 0) << listed.err;
  ASSERT_NE(listed.out.find("libc.so"), std::string::npos) << listed.out;
  for (const char *library : {"libarchive", "libxml2", "libicu", "liblzma", "libzstd", "libbz2", "libz.so"})
    EXPECT_EQ(listed.out.find(library), std::string::npos) << library << " in\n" << listed.out;
}

TEST(Startup, DashZLoadsItWhenACompressedFileComes) {
  const Outcome out = classify({"-z", "-b", tree().path("notes.gz")});
  ASSERT_EQ(out.status, 0) << out.err;
  EXPECT_NE(out.out.find("(gzip compressed data"), std::string::npos) << out.out;
}

}  // namespace
}  // namespace cli_test
