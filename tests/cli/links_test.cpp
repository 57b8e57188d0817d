// Symbolic links, followed with -L and not: a link to nothing is broken, a
// loop of links is a loop (broken when not followed), and any other failure
// gives its reason.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "tests/cli/fixture_tree.h"
#include "tests/cli/run_program.h"

namespace cli_test {
namespace {

namespace fs = std::filesystem;

TEST(FollowingLinks, LoopsBrokenLinksAndOtherFailures) {
  const std::string dir = tree().path("links");
  fs::create_directories(dir);
  const auto link = [&](const std::string &name, const std::string &target) {
    fs::create_symlink(target, dir + "/" + name);
    return dir + "/" + name;
  };
  const std::string self = link("self", "self");
  const std::string ping = link("ping", "pong");
  const std::string pong = link("pong", "ping");
  const std::string into = link("into-loop", "ping");       // a chain that ends in a loop
  const std::string through = link("through", "ping/x");    // a loop on the way
  const std::string missing = link("missing", "nowhere");
  const std::string chain = link("chain", "missing");       // a chain to nothing
  const std::string not_dir = link("not-dir", tree().path("image.png") + "/x");
  const std::string good = link("good", tree().path("image.png"));
  // Without -L, as file(1) gives them: a link whose target cannot be
  // reached (nothing there, a loop) is broken. -E counts every broken link
  // and loop as a file that cannot be read (status 1), followed or not.
  const std::string image = tree().path("image.png");
  const struct {
    std::string path;
    std::string followed;
    std::string not_followed;
    bool dead;
  } cases[] = {
      {self, "symbolic link in a loop", "broken symbolic link to self", true},
      {ping, "symbolic link in a loop", "broken symbolic link to pong", true},
      {pong, "symbolic link in a loop", "broken symbolic link to ping", true},
      {into, "symbolic link in a loop", "broken symbolic link to ping", true},
      {through, "symbolic link in a loop", "broken symbolic link to ping/x", true},
      {missing, "broken symbolic link to nowhere", "broken symbolic link to nowhere", true},
      {chain, "broken symbolic link to missing", "broken symbolic link to missing", true},
      {not_dir, "broken symbolic link to " + image + "/x", "broken symbolic link to " + image + "/x", true},
      {good, image_png_kind, "symbolic link to " + image, false},
      // A loop before the last part of the path is no link of its own.
      {self + "/x", "cannot open (Too many levels of symbolic links)", "cannot open (Too many levels of symbolic links)",
       true},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(classify({"-b", "-L", c.path}).out, c.followed + "\n") << c.path;
    EXPECT_EQ(classify({"-b", c.path}).out, c.not_followed + "\n") << c.path;
    for (const char *follow : {"-L", "-h"}) {
      const Outcome e = classify({"-b", "-E", follow, c.path});
      EXPECT_EQ(e.status, c.dead ? 1 : 0) << follow << " " << c.path;
      EXPECT_EQ(e.out.rfind("ERROR: ", 0) == 0, c.dead) << follow << " " << e.out;
    }
  }
  const auto object = nlohmann::json::parse(classify({"--json", "-L", ping}).out);
  EXPECT_EQ(object["name"], "symbolic link in a loop");
  EXPECT_EQ(object["mime"], "inode/symlink");
}

TEST(FollowingLinks, AnyOtherFailureGivesItsReason) {
  // As root the program runs as nobody, for whom the closed folder is closed.
  const std::string closed = tree().path("closed-links");
  fs::create_directories(closed);
  const std::string inside = write_file("closed-links/file", "#!/bin/sh\n");
  const std::string link = tree().path("to-closed");
  fs::create_symlink(inside, link);
  ASSERT_EQ(chmod(closed.c_str(), 0), 0);
  ASSERT_EQ(chmod(tree().root.c_str(), 0755), 0);
  const Outcome got = classify({"-b", "-L", link}, {.unprivileged = true});
  chmod(closed.c_str(), 0755);
  if (got.status == cannot_drop_privileges) GTEST_SKIP() << "cannot run the program as nobody";
  EXPECT_EQ(got.out, "cannot open (Permission denied)\n");
}

}  // namespace
}  // namespace cli_test
