// The manual page is the one reference of the options: whatever the README
// and docs/ keep of them (the option tables' rows) must name options the page
// describes, so that a table can never drift from the program unnoticed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path &path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The options a document's tables name: in each row that starts with an
// option in backquotes, every `-x` and `--long` of its first cell.
std::set<std::string> options_in_tables(const std::string &text) {
  std::set<std::string> options;
  std::istringstream lines(text);
  const std::regex option("`(--?[A-Za-z0-9][-A-Za-z0-9]*)");
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("| `-", 0) != 0) continue;
    const std::string cell = line.substr(1, line.find('|', 1) - 1);
    for (std::sregex_iterator m(cell.begin(), cell.end(), option), end; m != end; ++m) options.insert((*m)[1]);
  }
  return options;
}

// The option as the page's paragraph tags write it, each '-' as "\-".
std::regex described_in_page(const std::string &option) {
  std::string roff;
  for (const char c : option) roff += c == '-' ? std::string("\\\\-") : std::string(1, c);
  return std::regex("\\n\\.TP\\n\\.B[IR]? [^\\n]*" + roff + "([^\\\\a-z0-9]|\\\\f|$)");
}

TEST(Documents, EveryOptionTheDocumentsListIsOneTheManualPageDescribes) {
  const fs::path source = FNS_SOURCE_DIR;
  const std::string page = read_all(source / "cli" / "fns-classify.1");
  ASSERT_NE(page.find(".SH OPTIONS"), std::string::npos);
  std::vector<fs::path> documents{source / "README.md"};
  if (fs::is_directory(source / "docs"))
    for (const auto &file : fs::directory_iterator(source / "docs"))
      if (file.path().extension() == ".md") documents.push_back(file.path());
  for (const auto &document : documents)
    for (const auto &option : options_in_tables(read_all(document)))
      EXPECT_TRUE(std::regex_search(page, described_in_page(option)))
          << document.filename() << " lists " << option << ", which the manual page does not describe";
}

TEST(Documents, TheTableReaderFindsOptionsAndOnlyThem) {
  const std::string table = "| option | what |\n|---|---|\n| `-b`, `--brief` | no name |\n"
                            "| `-F STRING`, `--separator STRING` | `-x` in the text is no option |\n"
                            "| `FNS_FILENAME` | an attribute |\n";
  EXPECT_EQ(options_in_tables(table), (std::set<std::string>{"-b", "--brief", "-F", "--separator"}));
  // The page's own form, and one it lacks.
  const std::string page = "\n.TP\n.BR \\-b \", \" \\-\\-brief\nNo name.\n";
  EXPECT_TRUE(std::regex_search(page, described_in_page("--brief")));
  EXPECT_FALSE(std::regex_search(page, described_in_page("--bright")));
}

}  // namespace
