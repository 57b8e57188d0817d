// The installed layout: `cmake --install` puts fns-classify in bin/ and the
// module in lib/fns_mgr/, where the installed program looks for it, the
// manual page in share/man/man1/ and the bash completion in
// share/bash-completion/completions/.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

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

std::string read_all(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Every option that --help lists: the words starting with '-' at the start
// of its lines ("  -b,--brief  ...").
std::set<std::string> options_in_help(const std::string &help) {
  std::set<std::string> options;
  const std::regex line(R"(^  (-[^ ]+))");
  for (const auto &text : lines(help)) {
    std::smatch found;
    if (!std::regex_search(text, found, line)) continue;
    std::string names = found[1];
    for (std::size_t start = 0; start < names.size();) {
      const std::size_t comma = names.find(',', start);
      options.insert(names.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
      start = comma == std::string::npos ? names.size() : comma + 1;
    }
  }
  return options;
}

// A regular expression for the option as roff writes it, each hyphen-minus
// as "\-".
std::string in_roff(const std::string &option) {
  std::string out;
  for (const char c : option) out += c == '-' ? std::string("\\\\-") : std::string(1, c);
  return out;
}

TEST_F(Installed, TheManualPageDescribesEveryOptionOfTheHelp) {
  const std::string page = prefix() + "/share/man/man1/fns-classify.1";
  ASSERT_TRUE(fs::is_regular_file(page));
  const std::string text = read_all(page);
  EXPECT_EQ(text.rfind(".\\\"", 0), 0u) << "a roff page";
  EXPECT_NE(text.find(".TH FNS-CLASSIFY 1"), std::string::npos);
  const Outcome help = run(program(), {"--help"});
  ASSERT_EQ(help.status, 0);
  const auto options = options_in_help(help.out);
  ASSERT_GT(options.size(), 30u) << help.out;
  for (const auto &option : options) {
    // Where the page says what the option does: a paragraph tag (.TP) line
    // that names it, in bold.
    const std::regex described("\\n\\.TP\\n\\.B[IR]? [^\\n]*" + in_roff(option) + "([^\\\\a-z0-9]|\\\\f|$)");
    EXPECT_TRUE(std::regex_search(text, described)) << option << " is not described in the manual page";
  }
}

TEST_F(Installed, TheBashCompletionKnowsEveryOptionOfTheHelp) {
  const std::string completion = prefix() + "/share/bash-completion/completions/fns-classify";
  ASSERT_TRUE(fs::is_regular_file(completion));
  const std::string text = read_all(completion);
  EXPECT_NE(text.find("complete -o filenames -F _fns_classify fns-classify"), std::string::npos);
  for (const auto &option : options_in_help(run(program(), {"--help"}).out))
    EXPECT_TRUE(std::regex_search(text, std::regex("[ \"(]" + option + "([ \n\"]|$)"))) << option;
  // It runs: the completion of "--unc" is the two -z options.
  const Outcome got = run("/bin/bash", {"-c", "source '" + completion + "'; COMP_WORDS=(fns-classify --unc); "
                                          "COMP_CWORD=1; _fns_classify; printf '%s\\n' \"${COMPREPLY[@]}\""});
  EXPECT_EQ(got.out, "--uncompress\n--uncompress-noreport\n") << got.err;
  // Entry names for --cookie, from the installed program's --list: whole
  // names, without the tree's indent or the notes after them.
  const struct {
    const char *typed;
    const char *names;
  } cases[] = {
      {"ELF 64-bit LSB s", "ELF 64-bit LSB shared object\n"},
      {"script t", "script through env\n"},  // a gate with a range
      {"Python s", "Python script\nPython script (env)\nPython source\n"},
  };
  for (const auto &c : cases) {
    const Outcome names = run("/bin/bash", {"-c", "PATH='" + prefix() + "/bin':$PATH; source '" + completion +
                                                      "'; COMP_WORDS=(fns-classify --cookie '" + c.typed +
                                                      "'); COMP_CWORD=2; _fns_classify; printf '%s\\n' \"${COMPREPLY[@]}\""});
    EXPECT_EQ(names.out, c.names) << c.typed << names.err;
  }
}

}  // namespace
}  // namespace cli_test
