// Every short pattern against every short name, compared with the reference:
// each pattern of up to five bytes over the bytes the matcher gives meaning
// to (and two letters), against each name of up to four bytes over letters
// and the two bytes a bracket set can be fooled by. The module is asked three
// ways: fns_match, execbrc for a pattern that opens with a group, and build
// then match with a count of 1, as the host asks.
//
// Each text lives in an allocation of exactly its size, so that a walk that
// reads past a terminator is caught in a sanitized build. One test per first
// byte of the pattern, so that ctest can spread them over cores.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/host/namespace.h"
#include "module/manager/operations.h"
#include "module/pattern/fns_match.h"
#include "tests/reference/reference_match.h"

namespace {

constexpr std::string_view pattern_bytes = "ab-][*?{},";
constexpr std::size_t longest_pattern = 5;
constexpr std::string_view name_bytes = "ab-]";
constexpr std::size_t longest_name = 4;

// Every text over alphabet that starts with prefix and is at most longest
// bytes long, prefix itself included.
void extend(std::string &text, std::string_view alphabet, std::size_t longest, std::vector<std::string> &out) {
  out.push_back(text);
  if (text.size() == longest) return;
  for (char c : alphabet) {
    text.push_back(c);
    extend(text, alphabet, longest, out);
    text.pop_back();
  }
}

std::vector<std::string> texts_from(std::string prefix, std::string_view alphabet, std::size_t longest) {
  std::vector<std::string> out;
  extend(prefix, alphabet, longest, out);
  return out;
}

// A copy of text in a heap block of exactly its size and terminator.
using exact_text = std::unique_ptr<char[]>;
exact_text exact_copy(const std::string &text) {
  exact_text copy{new char[text.size() + 1]};
  std::memcpy(copy.get(), text.c_str(), text.size() + 1);
  return copy;
}

// The name test as the host runs it on a block that build made of pattern.
class entry_under_test {
 public:
  explicit entry_under_test(const std::string &pattern) : ns_{host::files_attributes()} {
    host::Entry &entry = ns_.add_entry("entry");
    ns_.set(entry, "FNS_FILENAME", pattern);
    int32_t length = 0;
    built_ = fns::build(&ns_, &entry, &block_, &length) == 0;
  }
  ~entry_under_test() {
    if (built_) std::free(block_);
  }
  entry_under_test(const entry_under_test &) = delete;
  entry_under_test &operator=(const entry_under_test &) = delete;

  bool built() const { return built_; }
  // 0: the entry applies by name; 1: it does not.
  int32_t name_test(char *name) {
    void *argv[3] = {name, nullptr, nullptr};
    int value = 0;
    void *slot = nullptr;
    return fns::match(1, argv, nullptr, block_, &value, &slot);
  }

 private:
  host::Namespace ns_;
  void *block_ = nullptr;
  bool built_ = false;
};

class Exhaustive : public testing::TestWithParam<std::string> {};

TEST_P(Exhaustive, EveryShortPatternAgainstEveryShortName) {
  // The empty prefix stands for the empty pattern alone; every other pattern
  // is enumerated under its first byte.
  const std::string &first = GetParam();
  const std::vector<std::string> patterns =
      first.empty() ? std::vector<std::string>{""} : texts_from(first, pattern_bytes, longest_pattern);
  std::vector<exact_text> names;
  for (const std::string &name : texts_from("", name_bytes, longest_name)) names.push_back(exact_copy(name));

  int failures = 0;
  long compared = 0;
  auto disagree = [&](const char *how, const char *name, const std::string &pattern, int got, int expected) {
    if (++failures <= 10)
      ADD_FAILURE() << how << ": '" << name << "' against '" << pattern << "': module " << got << ", reference "
                    << expected;
  };
  for (const std::string &text : patterns) {
    const exact_text pattern = exact_copy(text);
    entry_under_test entry{text};
    ASSERT_TRUE(entry.built()) << "build refused '" << text << "'";
    for (const exact_text &name : names) {
      const int expected = fns_reference::fns_match(name.get(), pattern.get());
      const int got = fns::fns_match(name.get(), pattern.get());
      if (got != expected) disagree("fns_match", name.get(), text, got, expected);
      if (text[0] == '{') {
        const int group_expected = fns_reference::execbrc(pattern.get(), name.get());
        const int group_got = fns::execbrc(pattern.get(), name.get());
        if (group_got != group_expected) disagree("execbrc", name.get(), text, group_got, group_expected);
      }
      // A malformed pattern (-1) lets the name test pass, as a match does.
      const int32_t applies = expected == 0 ? 1 : 0;
      const int32_t answered = entry.name_test(name.get());
      if (answered != applies) disagree("build and match", name.get(), text, answered, applies);
      ++compared;
    }
    if (failures > 10) break;
  }
  EXPECT_EQ(failures, 0) << "of " << compared << " pairs";
  EXPECT_EQ(compared, static_cast<long>(patterns.size() * names.size()));
}

std::vector<std::string> first_bytes() {
  std::vector<std::string> firsts{""};
  for (char c : pattern_bytes) firsts.emplace_back(1, c);
  return firsts;
}

// Test names may hold only letters, digits and '_'.
std::string first_byte_name(const testing::TestParamInfo<std::string> &info) {
  if (info.param.empty()) return "empty_pattern";
  static constexpr std::string_view symbols = "-][*?{},";
  static constexpr const char *words[] = {"dash", "close", "open", "star", "question", "brace", "unbrace", "comma"};
  const std::size_t at = symbols.find(info.param[0]);
  return std::string{"from_"} + (at == std::string_view::npos ? info.param : words[at]);
}

INSTANTIATE_TEST_SUITE_P(PatternsByFirstByte, Exhaustive, testing::ValuesIn(first_bytes()), first_byte_name);

}  // namespace
