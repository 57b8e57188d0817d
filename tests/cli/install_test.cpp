// The installed layout: `cmake --install` puts fns-classify in bin/, the
// module in lib/fns_mgr/, where the installed program looks for it, the
// header for hosts in include/, the manual page in share/man/man1/ and the
// bash completion in share/bash-completion/completions/.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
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
  EXPECT_EQ(lines(got.out), (std::vector<std::string>{tree().path("image.png") + ": " + image_png_kind,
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
  // The module's internal headers are not installed: a host needs this one
  // (and a program that links the classifier library, its own).
  std::vector<std::string> installed;
  for (const auto &item : fs::directory_iterator(prefix() + "/include")) installed.push_back(item.path().filename());
  std::sort(installed.begin(), installed.end());
  EXPECT_EQ(installed, (std::vector<std::string>{"fns_classify.h", "fns_mgr.h"}));
}

TEST_F(Installed, PkgConfigFindsTheHeaderAndTheModuleForHosts) {
  // As a host's build asks, with only the installed tree to go by.
  const std::string env = "PKG_CONFIG_PATH='" + prefix() + "/share/pkgconfig' PKG_CONFIG_LIBDIR=/nonexistent ";
  const Outcome cflags = run("/bin/sh", {"-c", env + "pkg-config --cflags fns_mgr"});
  ASSERT_EQ(cflags.status, 0) << cflags.err;
  EXPECT_EQ(cflags.out, "-I" + prefix() + "/include \n");
  EXPECT_TRUE(fs::is_regular_file(prefix() + "/include/fns_mgr.h"));
  const Outcome module_path = run("/bin/sh", {"-c", env + "pkg-config --variable=module fns_mgr"});
  ASSERT_EQ(module_path.status, 0) << module_path.err;
  EXPECT_EQ(module_path.out, module() + "\n");
  EXPECT_TRUE(fs::is_regular_file(module()));
}

TEST_F(Installed, ALinkToTheProgramStillFindsTheModule) {
  // As from /usr/local/bin: the module is looked for from the program itself.
  const std::string elsewhere = tree().path("elsewhere");
  fs::create_directories(elsewhere);
  fs::create_symlink(program(), elsewhere + "/fns-classify");
  const Outcome got = run(elsewhere + "/fns-classify", {"-b", tree().path("image.png")});
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out, std::string(image_png_kind) + "\n");
}

TEST_F(Installed, ModulePathOverridesTheInstalledModule) {
  const Outcome build = run(program(), {"--module", FNS_MODULE_PATH, "-b", tree().path("image.png")});
  EXPECT_EQ(build.status, 0) << build.err;
  EXPECT_EQ(build.out, std::string(image_png_kind) + "\n");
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
  // Entry names for --cookie, from the installed program's --list of the
  // database given with --db: whole names, without the tree's indent or the
  // notes after them, and never expanded by the shell.
  const std::string db = prefix() + "/names.toml";
  {
    std::ofstream out{db};
    out << "attributes = [\"FNS_FILENAME\", \"FNS_MAGIC_OFFSET\", \"FNS_MAGIC_TYPE\", \"FNS_MAGIC_MATCH\"]\n"
           "[[entry]]\nname = \"alpha gate\"\ngate = true\nFNS_FILENAME = '*.a'\n"
           "[[entry]]\nname = \"alpha one\"\nparent = \"alpha gate\"\nrange = 4\n"
           "FNS_MAGIC_OFFSET = '0'\nFNS_MAGIC_TYPE = 'string'\nFNS_MAGIC_MATCH = 'x'\n"
           "[[entry]]\nname = \"beta `touch ticked`\"\nFNS_FILENAME = '*.b'\n"
           "[[entry]]\nname = \"beta $(touch dollared)\"\nFNS_FILENAME = '*.c'\n";
  }
  const struct {
    const char *typed;
    const char *names;
  } cases[] = {
      {"alpha", "alpha gate\nalpha one\n"},  // a gate, and a child with a range
      {"alpha o", "alpha one\n"},
      {"beta", "beta `touch ticked`\nbeta $(touch dollared)\n"},
  };
  for (const auto &c : cases) {
    const Outcome names =
        run("/bin/bash", {"-c", "cd '" + prefix() + "'; PATH='" + prefix() + "/bin':$PATH; source '" + completion +
                                    "'; COMP_WORDS=(fns-classify --db '" + db + "' --cookie '" + c.typed +
                                    "'); COMP_CWORD=4; _fns_classify; printf '%s\\n' \"${COMPREPLY[@]}\""});
    EXPECT_EQ(names.out, c.names) << c.typed << names.err;
  }
  EXPECT_FALSE(fs::exists(prefix() + "/ticked"));
  EXPECT_FALSE(fs::exists(prefix() + "/dollared"));
}

}  // namespace
}  // namespace cli_test
