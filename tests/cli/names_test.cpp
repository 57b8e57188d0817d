// File names are bytes: text lines show every byte that is not part of a
// printable UTF-8 character as \ooo, and JSON keeps every name exactly
// ("file" when it is valid UTF-8, "file_base64" beside it otherwise).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/cli/fixture_tree.h"
#include "tests/cli/run_program.h"

namespace cli_test {
namespace {

namespace fs = std::filesystem;

// What the built-in database calls each file here ("#!/bin/sh").
const std::string shell = "POSIX shell script, ASCII text executable";

std::string octal(unsigned char byte) {
  char text[5];
  std::snprintf(text, sizeof text, "\\%03o", byte);
  return text;
}

std::string from_base64(const std::string &text) {
  const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned bits = 0, count = 0;
  for (const char c : text) {
    if (c == '=') break;
    const auto at = digits.find(c);
    if (at == std::string::npos) ADD_FAILURE() << "not base64: " << text;
    bits = (bits << 6U) | static_cast<unsigned>(at);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xffU);
    }
  }
  return out;
}

// The exact bytes a JSON line's field stands for, by the documented rule.
std::string exact(const nlohmann::json &object, const std::string &key) {
  if (object.contains(key + "_base64")) return from_base64(object[key + "_base64"].get<std::string>());
  return object[key].get<std::string>();
}

struct Names {
  std::string dir;
  std::vector<std::string> files;  // whole paths
};

// One file for each byte from 1 to 255 but '/', named "b" BYTE "e", and one
// whose name holds all of them in order.
const Names &every_byte_names() {
  static const Names names = [] {
    Names n;
    n.dir = tree().path("bytes");
    fs::create_directories(n.dir);
    std::string all;
    for (int b = 1; b <= 255; ++b) {
      if (b == '/') continue;
      all += static_cast<char>(b);
      n.files.push_back(n.dir + "/b" + std::string(1, static_cast<char>(b)) + "e");
    }
    n.files.push_back(n.dir + "/" + all);
    for (const auto &f : n.files) std::ofstream(f) << "#!/bin/sh\n";
    return n;
  }();
  return names;
}

TEST(Names, EveryByteRoundTripsThroughJson) {
  const auto &names = every_byte_names();
  std::string list;
  const Outcome got = classify([&] {
    std::vector<std::string> args = {"--json"};
    args.insert(args.end(), names.files.begin(), names.files.end());
    return args;
  }());
  ASSERT_EQ(got.status, 0) << got.err;
  const auto out = lines(got.out);
  ASSERT_EQ(out.size(), names.files.size());
  int encoded = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto object = nlohmann::json::parse(out[i]);
    EXPECT_EQ(exact(object, "file"), names.files[i]) << out[i];
    EXPECT_EQ(object["name"], shell) << out[i];
    // The recovered name opens the same file.
    EXPECT_TRUE(fs::exists(exact(object, "file"))) << out[i];
    encoded += object.contains("file_base64") ? 1 : 0;
  }
  // Bytes 128..255 alone are not UTF-8, nor is the name of them all.
  EXPECT_EQ(encoded, 128 + 1);
}

TEST(Names, TextShowsUnprintableBytesAsOctal) {
  const auto &names = every_byte_names();
  std::vector<std::string> args(names.files.begin(), names.files.end() - 1);
  const Outcome got = classify(args);
  ASSERT_EQ(got.status, 0) << got.err;
  const auto out = lines(got.out);
  ASSERT_EQ(out.size(), args.size()) << "every name keeps to one line";
  std::size_t i = 0;
  for (int b = 1; b <= 255; ++b) {
    if (b == '/') continue;
    const auto byte = static_cast<unsigned char>(b);
    const bool shown = byte >= 0x20 && byte < 0x7f;  // alone, a byte above 127 is not UTF-8
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "b" + std::string.
    std::string name = "b";
    name.append(shown ? std::string(1, static_cast<char>(byte)) : octal(byte)).append("e");
    EXPECT_EQ(out[i], names.dir + "/" + name + ": " + shell) << b;
    ++i;
  }
}

TEST(Names, PrintableUtf8IsKeptAndUnprintableCharactersAreNot) {
  const struct {
    std::string name;
    std::string shown;
    bool base64;
  } cases[] = {
      {"caf\xc3\xa9", "caf\xc3\xa9", false},                       // é
      {"\xe6\x97\xa5\xe6\x9c\xac", "\xe6\x97\xa5\xe6\x9c\xac", false},  // 日本
      {"emoji\xf0\x9f\x99\x82", "emoji\xf0\x9f\x99\x82", false},
      {"c1\xc2\x85", "c1\\302\\205", false},                         // NEL, a C1 control
      {"rtl\xe2\x80\xaegpj.sh", "rtl\\342\\200\\256gpj.sh", false},  // RIGHT-TO-LEFT OVERRIDE
      {"line\xe2\x80\xa8sep", "line\\342\\200\\250sep", false},
      {"overlong\xc0\xaf", "overlong\\300\\257", true},
      {"surrogate\xed\xa0\x80", "surrogate\\355\\240\\200", true},
      {"cut\xe6\x97", "cut\\346\\227", true},
      {"latin1\xe9t\xe9", "latin1\\351t\\351", true},
  };
  const std::string dir = tree().path("utf8");
  fs::create_directories(dir);
  for (const auto &c : cases) {
    const std::string path = dir + "/" + c.name;
    std::ofstream(path) << "#!/bin/sh\n";
    EXPECT_EQ(classify({path}).out, dir + "/" + c.shown + ": " + shell + "\n") << c.shown;
    const auto object = nlohmann::json::parse(classify({"--json", path}).out);
    EXPECT_EQ(object.contains("file_base64"), c.base64) << c.shown;
    EXPECT_EQ(exact(object, "file"), path) << c.shown;
  }
}

TEST(Names, ALinkTargetIsShownAndKeptTheSameWay) {
  const std::string target = "to\xff\n";
  const std::string link = tree().path("odd-link");
  fs::create_symlink(target, link);
  // (The target does not exist: the link is broken.)
  EXPECT_EQ(classify({"-b", link}).out, "broken symbolic link to to\\377\\012\n");
  const auto object = nlohmann::json::parse(classify({"--json", link}).out);
  EXPECT_EQ(exact(object, "name"), "broken symbolic link to " + target);
  EXPECT_FALSE(object.contains("file_base64"));
}

}  // namespace
}  // namespace cli_test
