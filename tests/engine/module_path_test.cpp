/*
 * Checks how the program finds and loads its module: candidate paths are built from the program's
 * directory, the first existing one is picked, and a Module built from a path either loads and
 * exposes its table or keeps an error text. The file system tests work in temporary directories
 * named after the process id, so that concurrent runs do not collide.
 */
#include "engine/host/module_path.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/host/module.h"

namespace {

namespace fs = std::filesystem;

TEST(ModuleCandidates, BesideTheProgramThenTheInstalledLayout) {
  const struct {
    const char *dir;
    std::vector<std::string> expected;
  } cases[] = {
      {"/opt/fns/bin", {"/opt/fns/bin/fns_mgr.so", "/opt/fns/bin/../lib/fns_mgr/fns_mgr.so"}},
      {"/", {"/fns_mgr.so", "/../lib/fns_mgr/fns_mgr.so"}},
      {"", {"./fns_mgr.so", "./../lib/fns_mgr/fns_mgr.so"}},
  };
  // Paths are compared as text: the ".." stays unresolved, "/" gains no second slash, and an empty
  // directory becomes ".".
  for (const auto &c : cases) EXPECT_EQ(host::module_candidates(c.dir), c.expected) << "'" << c.dir << "'";
}

TEST(ModuleCandidates, ProgramDirectoryIsWhereThisProgramLies) {
  // Both sides are made canonical because one directory can be spelt in several ways, through
  // symlinks for instance.
  EXPECT_EQ(fs::canonical(host::program_directory()), fs::canonical(FNS_TEST_PROGRAM_DIR));
}

TEST(FindModule, TakesTheFirstThatExists) {
  const fs::path root = fs::temp_directory_path() / ("fns_find_module_" + std::to_string(getpid()));
  // The second candidate runs through "bin/..", so bin must exist even while it holds no module.
  fs::create_directories(root / "bin");
  fs::create_directories(root / "lib" / "fns_mgr");
  const auto candidates = host::module_candidates((root / "bin").string());
  EXPECT_EQ(host::find_module(candidates), "");
  // One byte is enough, since the choice goes by existence and not by whether the file would load.
  // The later candidate is created first, so that the last check shows the earlier one winning
  // while both exist.
  std::ofstream(root / "lib" / "fns_mgr" / "fns_mgr.so") << "x";
  EXPECT_EQ(host::find_module(candidates), candidates[1]);
  std::ofstream(root / "bin" / "fns_mgr.so") << "x";
  EXPECT_EQ(host::find_module(candidates), candidates[0]);
  fs::remove_all(root);
}

TEST(ModuleLoad, TheBuiltModuleHandsOverItsTable) {
  const host::Module module(FNS_MODULE_PATH);
  ASSERT_TRUE(module.loaded()) << module.error();
  EXPECT_EQ(module.count(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_NE(module.table()[i], nullptr) << i;
  ASSERT_NE(module.cookie_names(), nullptr);
  EXPECT_STREQ(module.cookie_names()[0][0], "FNS_MAGIC_OFFSET");
}

// The path of the C library this program runs with.
std::string c_library_path() {
  Dl_info info{};
  // Looks up the shared object that holds getpid's address.
  if (dladdr(reinterpret_cast<void *>(&getpid), &info) == 0 || info.dli_fname == nullptr) return "libc.so.6";
  return info.dli_fname;
}

TEST(ModuleLoad, FailuresSayWhy) {
  const fs::path dir = fs::temp_directory_path() / ("fns_module_load_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string junk = (dir / "junk.so").string();
  std::ofstream(junk) << "not an ELF file";
  const struct {
    std::string path;
    const char *reason;
  } cases[] = {
      {(dir / "missing.so").string(), "No such file"},
      {junk, "junk.so"},
      // A real shared object that is not a files-namespace manager.
      {c_library_path(), "init_mgr"},
  };
  for (const auto &c : cases) {
    const host::Module module(c.path);
    EXPECT_FALSE(module.loaded()) << c.path;
    EXPECT_NE(module.error().find(c.reason), std::string::npos) << module.error();
  }
  fs::remove_all(dir);
}

TEST(ModuleLoad, ABareFileNameIsAFileInTheCurrentDirectory) {
  // dlopen would look for a name without a '/' in the system's library
  // paths; a module path names a file.
  const std::string name = c_library_path().substr(c_library_path().rfind('/') + 1);
  // The loader could find this name by itself, so a failure here shows that no library search took
  // place.
  const host::Module module(name);
  EXPECT_FALSE(module.loaded());
  EXPECT_NE(module.error().find("./" + name), std::string::npos) << module.error();
}

}  // namespace
