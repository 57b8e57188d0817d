// The installed layout: `cmake --install` puts fns-classify in bin/, the
// module in lib/fns_mgr/, where the installed program looks for it, and the
// header for hosts in include/.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/fixture_tree.h"
#include "tests/cli/run_program.h"

namespace cli_test {
namespace {

namespace fs = std::filesystem;

class Installed : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    prefix_ = new std::string(tree().path("prefix"));
    const Outcome installed = run(FNS_CMAKE, {"--install", FNS_BUILD_DIR, "--prefix", *prefix_});
    install_log_ = new std::string(installed.out + installed.err);
    install_status_ = installed.status;
  }
  static void TearDownTestSuite() {
    delete prefix_;
    delete install_log_;
  }
  void SetUp() override { ASSERT_EQ(install_status_, 0) << *install_log_; }

  static std::string prefix() { return *prefix_; }
  static std::string program() { return *prefix_ + "/bin/fns-classify"; }
  static std::string module() { return *prefix_ + "/lib/fns_mgr/fns_mgr.so"; }

 private:
  static inline std::string *prefix_ = nullptr;
  static inline std::string *install_log_ = nullptr;
  static inline int install_status_ = -1;
};

TEST_F(Installed, TheProgramFindsTheModuleInLibFnsMgr) {
  EXPECT_TRUE(fs::is_regular_file(program()));
  EXPECT_TRUE(fs::is_regular_file(module()));
  EXPECT_FALSE(fs::exists(prefix() + "/bin/fns_mgr.so")) << "the module belongs in lib/fns_mgr/";
  const Outcome got = run(program(), {tree().path("image.png"), tree().path("tool")});
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(lines(got.out), (std::vector<std::string>{tree().path("image.png") + ": PNG image",
                                                       tree().path("tool") + ": " + std::string(shell_script)}));
}

std::string file_text(const std::string &path) {
  std::ifstream in{path, std::ios::binary};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(Installed, TheHeaderForHostsIsInInclude) {
  const std::string header = prefix() + "/include/fns_mgr.h";
  ASSERT_TRUE(fs::is_regular_file(header));
  EXPECT_EQ(file_text(header), file_text(FNS_PUBLIC_HEADER));
  // The module's internal headers are not installed: a host needs this one.
  std::vector<std::string> installed;
  for (const auto &item : fs::directory_iterator(prefix() + "/include")) installed.push_back(item.path().filename());
  EXPECT_EQ(installed, std::vector<std::string>{"fns_mgr.h"});
}

TEST_F(Installed, ALinkToTheProgramStillFindsTheModule) {
  // As from /usr/local/bin: the module is looked for from the program itself.
  const std::string elsewhere = tree().path("elsewhere");
  fs::create_directories(elsewhere);
  fs::create_symlink(program(), elsewhere + "/fns-classify");
  const Outcome got = run(elsewhere + "/fns-classify", {"-b", tree().path("image.png")});
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out, "PNG image\n");
}

TEST_F(Installed, ModulePathOverridesTheInstalledModule) {
  const Outcome build = run(program(), {"--module", FNS_MODULE_PATH, "-b", tree().path("image.png")});
  EXPECT_EQ(build.status, 0) << build.err;
  EXPECT_EQ(build.out, "PNG image\n");
  // A wrong path is not made good by the installed module.
  const Outcome wrong = run(program(), {"--module", tree().path("no-such.so"), tree().path("image.png")});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.out, "");
  EXPECT_NE(wrong.err.find("cannot load the module"), std::string::npos) << wrong.err;
}

TEST_F(Installed, WithoutItsModuleTheProgramSaysWhereItLooked) {
  // A copy of the installed tree without the module, so that the other
  // tests keep theirs.
  const std::string bare = tree().path("bare-prefix");
  fs::create_directories(bare + "/bin");
  fs::copy_file(program(), bare + "/bin/fns-classify");
  const Outcome got = run(bare + "/bin/fns-classify", {tree().path("image.png")});
  EXPECT_EQ(got.status, 2);
  EXPECT_EQ(got.out, "");
  EXPECT_NE(got.err.find(bare + "/bin/fns_mgr.so"), std::string::npos) << got.err;
  EXPECT_NE(got.err.find(bare + "/bin/../lib/fns_mgr/fns_mgr.so"), std::string::npos) << got.err;
  EXPECT_NE(got.err.find("--module"), std::string::npos) << got.err;
}

}  // namespace
}  // namespace cli_test
