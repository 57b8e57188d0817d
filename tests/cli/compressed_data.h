// Data compressed in the test itself, by libarchive's writers, in each
// format that fns-classify -z looks inside.
#pragma once

#include <string>
#include <string_view>

namespace cli_test {

// data compressed with libarchive's filter code (ARCHIVE_FILTER_GZIP, ...);
// a gzip stream's time is zero.
std::string compressed(std::string_view data, int filter);

}  // namespace cli_test
