// `cpack -G DEB` packages what `cmake --install` installs; the package,
// unpacked, runs from where it lands (its program finds its module).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tests/cli/fixture_tree.h"
#include "tests/cli/run_program.h"

namespace cli_test {
namespace {

namespace fs = std::filesystem;

TEST(Package, TheDebianPackageHoldsEverythingAndRuns) {
  if (access("/usr/bin/dpkg-deb", X_OK) != 0) GTEST_SKIP() << "no dpkg-deb on this system";
  const std::string out = tree().path("package");
  fs::create_directories(out);
  const Outcome made = run(FNS_CPACK, {"-G", "DEB", "-B", out, "--config", std::string(FNS_BUILD_DIR) + "/CPackConfig.cmake"},
                           {.cwd = out});
  ASSERT_EQ(made.status, 0) << made.out << made.err;
  std::string deb;
  for (const auto &entry : fs::directory_iterator(out))
    if (entry.path().extension() == ".deb") deb = entry.path().string();
  ASSERT_FALSE(deb.empty()) << made.out;

  const Outcome fields = run("/usr/bin/dpkg-deb", {"-f", deb, "Package", "Depends"});
  ASSERT_EQ(fields.status, 0) << fields.err;
  EXPECT_NE(fields.out.find("Package: fns-classify"), std::string::npos) << fields.out;
  // The C library, worked out from the binaries, and libarchive for -z, which
  // the program loads at run time and the package names itself.
  EXPECT_NE(fields.out.find("libc6"), std::string::npos) << fields.out;
  EXPECT_NE(fields.out.find("libarchive13"), std::string::npos) << fields.out;

  const std::string root = out + "/root";
  ASSERT_EQ(run("/usr/bin/dpkg-deb", {"-x", deb, root}).status, 0);
  for (const char *file : {"usr/bin/fns-classify", "usr/lib/fns_mgr/fns_mgr.so", "usr/share/man/man1/fns-classify.1",
                           "usr/share/bash-completion/completions/fns-classify"})
    EXPECT_TRUE(fs::is_regular_file(root + "/" + file)) << file;
  // The classifier library, its header and pkg-config file, wherever the
  // library directory is.
  EXPECT_TRUE(fs::is_regular_file(root + "/usr/include/fns_classify.h"));
  bool library = false, pkg_config = false;
  for (const auto &entry : fs::recursive_directory_iterator(root + "/usr/lib")) {
    const std::string name = entry.path().filename();
    library = library || (name.starts_with("libfns_classify.so.1") && fs::is_regular_file(entry.path()));
    pkg_config = pkg_config || name == "fns_classify.pc";
  }
  EXPECT_TRUE(library) << "no libfns_classify.so.1 in the package";
  EXPECT_TRUE(pkg_config) << "no fns_classify.pc in the package";
  const Outcome got = run(root + "/usr/bin/fns-classify", {"-b", tree().path("image.png"), tree().path("tool")});
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out, std::string(image_png_kind) + "\nPOSIX shell script, ASCII text executable\n");
}

}  // namespace
}  // namespace cli_test
