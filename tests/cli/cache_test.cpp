// fns-classify's cache of compiled databases, end to end: --db and
// --mime-info keep one file in the folder they are given and answer the same
// from it; a change to a source (same size and modification time included),
// a new package file, or a damaged cache file is noticed; --no-cache writes
// nothing; without a home folder, or with one that cannot be written, every
// run still works.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/cli/fixture_tree.h"
#include "tests/cli/run_program.h"

namespace cli_test {
namespace {

namespace fs = std::filesystem;

// The build sets the macro to the folder of the test data. As a std::string it can be joined to a
// path with a plus sign.
const std::string data = FNS_HOST_TEST_DATA;

// Returns a path at which nothing exists yet: the program has to make the folder, or the test does
// it itself. The process id keeps test runs at the same time apart, and removing what is there
// clears the remains of an earlier process with the same id.
std::string fresh_folder(const std::string &name) {
  const fs::path dir = fs::temp_directory_path() / ("fns-cache-cli-" + std::to_string(getpid()) + "-" + name);
  fs::remove_all(dir);
  return dir.string();
}

// The program with exactly this environment for the cache's choice of folder.
Outcome with_env(const std::vector<std::string> &settings, const std::vector<std::string> &args) {
  // The env command wants its options first, then the settings, then the program and its
  // arguments. Unsetting all three variables keeps the cache and home of whoever runs the tests
  // out of it, so that a test with no settings really has no home.
  std::vector<std::string> all = {"-u", "FNS_CLASSIFY_CACHE_DIR", "-u", "XDG_CACHE_HOME", "-u", "HOME"};
  all.insert(all.end(), settings.begin(), settings.end());
  all.push_back(FNS_CLASSIFY);
  all.insert(all.end(), args.begin(), args.end());
  return run("/usr/bin/env", all);
}

// A folder that was never made counts as empty, where the iterator would throw. The names come in
// no fixed order, so the tests look at their number or at a single name.
std::vector<std::string> files_in(const std::string &dir) {
  std::vector<std::string> names;
  if (!fs::exists(dir)) return names;
  for (const auto &item : fs::directory_iterator(dir)) names.push_back(item.path().filename().string());
  return names;
}

// The kind is pasted between double quotes, so it must hold no quote or backslash. Two kinds of
// equal length give files of equal size.
std::string database(const std::string &kind) {
  return "attributes = [\"FNS_FILENAME\", \"FNS_MAGIC_OFFSET\", \"FNS_MAGIC_TYPE\", \"FNS_MAGIC_MASK\", "
         "\"FNS_MAGIC_MATCH\"]\n\n[[entry]]\nname = \"notes\"\nkind = \"" + kind + "\"\nFNS_FILENAME = '*.notes'\n";
}

TEST(Cache, ADatabaseFileIsKeptAndAChangeToItIsNoticed) {
  const std::string cache = fresh_folder("db");
  const std::string db = write_file("cache-db.toml", database("kept notes"));
  const std::string notes = write_file("cache-a.notes", "x");
  const std::vector<std::string> env = {"FNS_CLASSIFY_CACHE_DIR=" + cache};
  const Outcome first = with_env(env, {"--db", db, "-b", notes});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, "kept notes\n");
  // One file and nothing beside it: no temporary file is left behind either.
  ASSERT_EQ(files_in(cache).size(), 1u);
  // The program made this folder itself, open to its owner alone (mode 0700).
  EXPECT_EQ(fs::status(cache).permissions() & fs::perms::all, fs::perms::owner_all);
  const Outcome second = with_env(env, {"--db", db, "-b", notes});
  EXPECT_EQ(second.out, "kept notes\n") << second.err;

  // The same size and modification time: the change time tells.
  struct stat before {};
  ASSERT_EQ(stat(db.c_str(), &before), 0);
  // The stream is a temporary and closes at the end of this statement. The times must be put back
  // after that, as writing moves the modification time. Both kinds have 10 characters, so the size
  // stays as it was.
  std::ofstream(db, std::ios::trunc) << database("kept nodes");
  const timespec times[2] = {before.st_atim, before.st_mtim};
  // This restores the access and modification times, but the call itself moves the change time,
  // which cannot be set by hand.
  ASSERT_EQ(utimensat(AT_FDCWD, db.c_str(), times, 0), 0);
  const Outcome changed = with_env(env, {"--db", db, "-b", notes});
  EXPECT_EQ(changed.out, "kept nodes\n") << changed.err;
  // The new result takes the place of the old one and is not added beside it.
  EXPECT_EQ(files_in(cache).size(), 1u);
  fs::remove_all(cache);
}

TEST(Cache, ADamagedCacheFileIsReadAsNoneAndReplaced) {
  const std::string cache = fresh_folder("damaged");
  const std::string db = write_file("cache-damaged.toml", database("sound notes"));
  const std::string notes = write_file("cache-b.notes", "x");
  const std::vector<std::string> env = {"FNS_CLASSIFY_CACHE_DIR=" + cache};
  ASSERT_EQ(with_env(env, {"--db", db, notes}).status, 0);
  const auto names = files_in(cache);
  ASSERT_EQ(names.size(), 1u);
  const std::string file = cache + "/" + names[0];
  const auto size = fs::file_size(file);
  // Each run has to write the whole file back before the next cut, so the three cuts (half, 10
  // bytes, nothing) all start from a full file.
  for (const auto cut : {size / 2, std::uintmax_t{10}, std::uintmax_t{0}}) {
    fs::resize_file(file, cut);
    const Outcome out = with_env(env, {"--db", db, "-b", notes});
    EXPECT_EQ(out.status, 0) << out.err;
    EXPECT_EQ(out.out, "sound notes\n");
    // The right answer could come from the database alone. The full size shows that the cache file
    // was replaced too.
    EXPECT_EQ(fs::file_size(file), size);
  }
  fs::remove_all(cache);
}

TEST(Cache, ADatabaseReadFromAPipeIsNeverKept) {
  // A pipe's status says nothing of what it holds.
  const std::string cache = fresh_folder("pipe");
  const std::string notes = write_file("cache-d.notes", "x");
  // Both rounds read different databases through the one path /dev/stdin. Had the first been kept
  // under that path, the second could answer "piped notes".
  for (const char *kind : {"piped notes", "other notes"}) {
    const std::string db = write_file("cache-pipe.toml", database(kind));
    // The pipe needs a shell, so with_env is not used here. The assignment stands right before the
    // program and holds for it alone, not for cat.
    const std::string line = "cat '" + db + "' | FNS_CLASSIFY_CACHE_DIR='" + cache + "' '" + FNS_CLASSIFY +
                             "' --db /dev/stdin -b '" + notes + "'";
    const Outcome out = run("/bin/sh", {"-c", line});
    EXPECT_EQ(out.status, 0) << out.err;
    EXPECT_EQ(out.out, std::string(kind) + "\n");
  }
  EXPECT_TRUE(files_in(cache).empty());
  fs::remove_all(cache);
}

TEST(Cache, NoCacheWritesNothing) {
  const std::string cache = fresh_folder("off");
  const std::string db = write_file("cache-off.toml", database("notes"));
  // The database serves as its own sample, since just the status counts here and not the answer.
  const Outcome out = with_env({"FNS_CLASSIFY_CACHE_DIR=" + cache}, {"--no-cache", "--db", db, "-b", db});
  EXPECT_EQ(out.status, 0) << out.err;
  EXPECT_FALSE(fs::exists(cache));
}

TEST(Cache, EveryRunWorksWithoutAUsableCacheFolder) {
  const std::string notes = write_file("cache-c.notes", "x");
  const std::string db = write_file("cache-nohome.toml", database("homeless notes"));
  const std::string open = fresh_folder("open");
  fs::create_directories(open);
  // Set after the folder is made, because the umask would take away the write permission of others
  // at creation.
  fs::permissions(open, fs::perms::all);
  const std::vector<std::vector<std::string>> settings = {
      {},                                     // no home at all
      {"HOME=/proc/self"},                    // a home where nothing can be made
      {"XDG_CACHE_HOME=/proc/self/nothing"},  // nor there
      {"FNS_CLASSIFY_CACHE_DIR=" + open},     // a folder others may write to
  };
  for (const auto &env : settings) {
    SCOPED_TRACE(env.empty() ? "none" : env[0]);
    const Outcome out = with_env(env, {"--db", db, "-b", notes});
    EXPECT_EQ(out.status, 0) << out.err;
    EXPECT_EQ(out.out, "homeless notes\n");
    // Going without a cache is not reported: the user sees the same output as with one.
    EXPECT_EQ(out.err, "");
  }
  EXPECT_TRUE(files_in(open).empty());
  fs::remove_all(open);
}

TEST(Cache, SharedMimeInfoIsKeptAndANewPackageFileIsNoticed) {
  const std::string cache = fresh_folder("mime");
  // A copy of the fixture's user folder, to add a package to.
  const std::string home = fresh_folder("mime-home");
  fs::create_directories(home + "/mime/packages");
  fs::copy(data + "/xdg/user/mime/packages/user.xml", home + "/mime/packages/user.xml");
  const std::string sample = write_file("cache-sample.zzcache", "plain words\n");
  // Both data variables are set, so the MIME packages installed on the machine do not take part.
  const std::vector<std::string> env = {"FNS_CLASSIFY_CACHE_DIR=" + cache, "XDG_DATA_HOME=" + home,
                                        "XDG_DATA_DIRS=" + data + "/xdg/system"};
  const std::vector<std::string> args = {"--mime-info", "--mime-type", "-b", sample};
  const Outcome cold = with_env(env, args);
  ASSERT_EQ(cold.status, 0) << cold.err;
  // No package knows the ending .zzcache yet, so the plain text inside decides. The new package
  // below changes that.
  EXPECT_EQ(cold.out, "text/plain\n");
  EXPECT_EQ(files_in(cache).size(), 1u);
  const Outcome warm = with_env(env, args);
  EXPECT_EQ(warm.out, cold.out) << warm.err;
  // The file that was there already stays untouched, so a check of the known files alone would
  // miss this one.
  std::ofstream(home + "/mime/packages/zz-new.xml")
      << "<?xml version=\"1.0\"?>\n<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
         "  <mime-type type=\"text/x-zz-cache\"><glob pattern=\"*.zzcache\"/></mime-type>\n</mime-info>\n";
  const Outcome added = with_env(env, args);
  EXPECT_EQ(added.out, "text/x-zz-cache\n") << added.err;
  // Without the cache the sources are read afresh, which gives an independent answer to compare
  // with.
  std::vector<std::string> plain = args;
  plain.insert(plain.begin(), "--no-cache");
  EXPECT_EQ(with_env(env, plain).out, added.out);
  fs::remove_all(cache);
  fs::remove_all(home);
}

}  // namespace
}  // namespace cli_test
