// Debian's programs that call file(1), run with `file` resolved to
// fns-classify through PATH, each on a small package tree or library that
// the test builds, each checked by what the program produced. The outcomes
// are written down here from what each program does with file's answers
// (its own source says which words it looks for), not by running file.
// `file` is a script that notes its arguments and runs fns-classify in its
// place, so a test also knows that the program did ask it.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "tests/cli/compressed_data.h"
#include "tests/cli/fixture_tree.h"
#include "tests/cli/run_program.h"

namespace cli_test {
namespace {

namespace fs = std::filesystem;

std::string read_all(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void put(const std::string &path, const std::string &content) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// Whether program is on PATH; tests skip, saying which is missing, without it.
bool on_path(const std::string &program) {
  const char *path = std::getenv("PATH");
  std::stringstream dirs(path == nullptr ? "/usr/bin:/bin" : path);
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

#define REQUIRE_PROGRAMS(...)                                                              \
  for (const char *program : {__VA_ARGS__})                                                \
    if (!on_path(program)) GTEST_SKIP() << program << " is not installed (scripts/setup.sh --all installs it)";

// The changelog's date: strip-nondeterminism's canonical time.
constexpr long changelog_epoch = 1767225600;  // 2026-01-01 00:00:00 UTC

// A folder with `file` in front of PATH and a Debian source package in it.
struct Bench {
  std::string root, package, log;

  explicit Bench(const std::string &name) {
    root = tree().path("real-" + name);
    fs::remove_all(root);
    package = root + "/fnstest-1.0";
    log = root + "/file-calls";
    put(root + "/bin/file", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + log + "'\nexec '" FNS_CLASSIFY "' \"$@\"\n");
    fs::permissions(root + "/bin/file", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    put(package + "/debian/control",
        "Source: fnstest\nSection: misc\nPriority: optional\nMaintainer: Test <test@example.org>\n"
        "Build-Depends: debhelper-compat (= 13)\nStandards-Version: 4.6.2\n\n"
        "Package: fnstest\nArchitecture: any\nDepends: ${shlibs:Depends}, ${misc:Depends}\n"
        "Description: a package for the test\n a package for the test\n");
    put(package + "/debian/changelog",
        "fnstest (1.0-1) unstable; urgency=medium\n\n  * For the test.\n\n"
        " -- Test <test@example.org>  Thu, 01 Jan 2026 00:00:00 +0000\n");
  }

  std::string staged(const std::string &path) const { return package + "/debian/fnstest/" + path; }

  // Runs a shell command in the package, with file from bin/ first.
  Outcome sh(const std::string &command) const {
    const char *path = std::getenv("PATH");
    RunOptions how;
    how.cwd = package;
    how.environment = {{"PATH", root + "/bin:" + (path == nullptr ? "/usr/bin:/bin" : path)},
                       {"DEB_BUILD_OPTIONS", ""},
                       {"LC_ALL", "C"}};
    return run("/bin/sh", {"-c", command}, how);
  }

  // Builds C source into the package (or anywhere under root).
  void compile(const std::string &source, const std::string &out, const std::string &flags) const {
    put(root + "/src.c", source);
    fs::create_directories(fs::path(out).parent_path());
    const Outcome built = sh("cc -g -O0 " + flags + " -o '" + out + "' '" + root + "/src.c'");
    ASSERT_EQ(built.status, 0) << built.err;
  }

  std::vector<std::string> calls() const {
    std::vector<std::string> out;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
};

const char *const library_source = "int fns_answer(void) { return 42; }\n";
const char *const program_source = "#include <stdio.h>\nint main(void) { puts(\"hi\"); return 0; }\n";

// The section names of an ELF file, from readelf.
std::string sections(const Bench &bench, const std::string &path) {
  return bench.sh("readelf -S -W '" + path + "'").out;
}

// dh_shlibdeps asks `file --brief -e apptype -e ascii -e encoding -e cdf
// -e compress -e tar -- X` of each program and library, keeps those whose
// answer says ELF and not "statically linked", and writes their
// dependencies into the package's substvars. A static program, which
// dpkg-shlibdeps would warn it cannot analyse, must be left out.
TEST(RealPrograms, DhShlibdepsWritesTheDependencies) {
  REQUIRE_PROGRAMS("dh_shlibdeps", "dpkg-shlibdeps", "cc");
  const Bench bench("shlibdeps");
  bench.compile(program_source, bench.staged("usr/bin/fnstest"), "");
  bench.compile(library_source, bench.staged("usr/lib/libfnsanswer.so.1"), "-shared -fPIC -Wl,-soname,libfnsanswer.so.1");
  bench.compile(program_source, bench.staged("usr/bin/fnstest-static"), "-static");
  const Outcome got = bench.sh("dh_shlibdeps");
  ASSERT_EQ(got.status, 0) << got.out << got.err;
  EXPECT_EQ(got.err.find("warning"), std::string::npos) << got.err;
  const std::string substvars = read_all(bench.package + "/debian/fnstest.substvars");
  EXPECT_TRUE(std::regex_search(substvars, std::regex(R"((^|\n)shlibs:Depends=libc6 \(>= 2\.[0-9]+\)\n)")))
      << substvars;
  // It asked the classifier, with its -e tests, about both ELF files.
  const auto calls = bench.calls();
  for (const char *staged : {"usr/bin/fnstest", "usr/lib/libfnsanswer.so.1"}) {
    const std::string asked = "--brief -e apptype -e ascii -e encoding -e cdf -e compress -e tar -- " +
                              std::string("debian/fnstest/") + staged;
    EXPECT_NE(std::find(calls.begin(), calls.end(), asked), calls.end()) << staged << "\n"
                                                                       << testing::PrintToString(calls);
  }
}

// dh_strip asks the same question of each ELF file, extracts the debug
// symbols of those it calls "not stripped" (by their BuildID), and strips
// them all. Here it must accept every answer (its -e tests were refused
// before) and leave the program and the library stripped. The debug files
// come from the words "not stripped" and "BuildID[sha1]=", which the
// classifier's lines carry.
TEST(RealPrograms, DhStripAcceptsTheAnswersAndStrips) {
  REQUIRE_PROGRAMS("dh_strip", "cc", "readelf");
  const Bench bench("strip");
  bench.compile(program_source, bench.staged("usr/bin/fnstest"), "");
  bench.compile(library_source, bench.staged("usr/lib/libfnsanswer.so.1"), "-shared -fPIC -Wl,-soname,libfnsanswer.so.1");
  for (const char *staged : {"usr/bin/fnstest", "usr/lib/libfnsanswer.so.1"}) {
    const std::string before = sections(bench, bench.staged(staged));
    ASSERT_NE(before.find(".debug_info"), std::string::npos) << staged << before;
    ASSERT_NE(before.find(".symtab"), std::string::npos) << staged << before;
  }
  const Outcome got = bench.sh("dh_strip");
  ASSERT_EQ(got.status, 0) << got.out << got.err;
  for (const char *staged : {"usr/bin/fnstest", "usr/lib/libfnsanswer.so.1"}) {
    const std::string after = sections(bench, bench.staged(staged));
    EXPECT_EQ(after.find(".debug_info"), std::string::npos) << staged << after;
    EXPECT_EQ(after.find(".symtab"), std::string::npos) << staged << after;
    const auto calls = bench.calls();
    const std::string asked = "--brief -e apptype -e ascii -e encoding -e cdf -e compress -e tar -- " +
                              std::string("debian/fnstest/") + staged;
    EXPECT_NE(std::find(calls.begin(), calls.end(), asked), calls.end()) << staged << "\n"
                                                                       << testing::PrintToString(calls);
  }
  // The debug symbols of both were extracted, each into a file named by its
  // build ID, as dh_strip does for files it is told are "not stripped" and
  // have a "BuildID[sha1]=".
  std::vector<std::string> debug_files;
  for (const auto &entry : fs::recursive_directory_iterator(bench.package + "/debian"))
    if (entry.is_regular_file() && entry.path().extension() == ".debug" &&
        entry.path().string().find("/.build-id/") != std::string::npos)
      debug_files.push_back(entry.path().string());
  EXPECT_EQ(debug_files.size(), 2u) << testing::PrintToString(debug_files);
  // The program still runs.
  EXPECT_EQ(bench.sh(std::string("'").append(bench.staged("usr/bin/fnstest")).append("'")).out, "hi\n");
}

// A gzip stream with a stored name and a modification time after the
// changelog's date.
std::string gzip_with_name_and_time(const std::string &data) {
  std::string gz = compressed(data, ARCHIVE_FILTER_GZIP);
  gz[3] = static_cast<char>(gz[3] | 0x08);  // FNAME
  const unsigned long mtime = 2000000000;   // 2033
  for (int i = 0; i < 4; ++i) gz[4 + i] = static_cast<char>((mtime >> (8 * i)) & 0xff);
  gz.insert(10, std::string("original-name\0", 14));
  return gz;
}

// A PNG chunk: length, type, data, and the CRC-32 of type and data.
std::string png_chunk(const std::string &type, const std::string &data) {
  std::uint32_t crc = 0xffffffff;
  for (const char c : type + data) {
    crc ^= static_cast<unsigned char>(c);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  crc ^= 0xffffffff;
  const auto be32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(crc);
}

// A 1 x 1 PNG with a tIME chunk of 2033-05-18 03:33:20.
std::string png_with_time() {
  using namespace std::string_literals;
  return "\x89PNG\r\n\x1a\n"s + png_chunk("IHDR", "\0\0\0\x01\0\0\0\x01\x08\x00\0\0\0"s) +
         png_chunk("tIME", "\x07\xf1\x05\x12\x03\x21\x14"s) +
         png_chunk("IDAT", "\x78\x9c\x63\x60\x00\x00\x00\x02\x00\x01"s) + png_chunk("IEND", "");
}

// A zip (a jar) whose one member is dated after the changelog's date.
std::string zip_with_time(const std::string &name, const std::string &data) {
  struct archive *a = archive_write_new();
  archive_write_set_format_zip(a);
  std::string out(1 << 16, '\0');
  std::size_t used = 0;
  archive_write_open_memory(a, out.data(), out.size(), &used);
  struct archive_entry *e = archive_entry_new();
  archive_entry_set_pathname(e, name.c_str());
  archive_entry_set_filetype(e, AE_IFREG);
  archive_entry_set_perm(e, 0644);
  archive_entry_set_size(e, static_cast<la_int64_t>(data.size()));
  archive_entry_set_mtime(e, 2000000000, 0);
  archive_write_header(a, e);
  archive_write_data(a, data.data(), data.size());
  archive_entry_free(e);
  archive_write_close(a);
  archive_write_free(a);
  out.resize(used);
  return out;
}

// The modification times of a zip's members, as libarchive reads them.
std::vector<long> zip_times(const std::string &path) {
  std::vector<long> times;
  struct archive *a = archive_read_new();
  archive_read_support_format_zip(a);
  if (archive_read_open_filename(a, path.c_str(), 10240) == ARCHIVE_OK) {
    struct archive_entry *e = nullptr;
    while (archive_read_next_header(a, &e) == ARCHIVE_OK) times.push_back(static_cast<long>(archive_entry_mtime(e)));
  }
  archive_read_free(a);
  return times;
}

// dh_strip_nondeterminism picks a normaliser by a file's name and file's
// answer: "gzip compressed data" for *.gz, "Java archive data" or "Zip
// archive data" for *.jar and *.zip, "PNG image data" for *.png, then
// rewrites the file with no stored name and no time after the changelog's.
TEST(RealPrograms, DhStripNondeterminismNormalisesWhatItRecognises) {
  REQUIRE_PROGRAMS("dh_strip_nondeterminism");
  const Bench bench("nondeterminism");
  const std::string gz = bench.staged("usr/share/doc/fnstest/notes.gz");
  put(gz, gzip_with_name_and_time("some notes\n"));
  const std::string jar = bench.staged("usr/share/java/fnstest.jar");
  put(jar, zip_with_time("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\n"));
  ASSERT_EQ(zip_times(jar), std::vector<long>{2000000000});
  const std::string zip = bench.staged("usr/share/fnstest/data.zip");
  put(zip, zip_with_time("data.txt", "some data\n"));
  const std::string png = bench.staged("usr/share/fnstest/picture.png");
  put(png, png_with_time());
  const std::string before_gz = read_all(gz);

  const Outcome got = bench.sh("dh_strip_nondeterminism");
  ASSERT_EQ(got.status, 0) << got.out << got.err;
  // gzip: the name dropped, the time the changelog's, the data the same.
  const std::string after = read_all(gz);
  ASSERT_GE(after.size(), 10u);
  EXPECT_EQ(after[3] & 0x08, 0) << "the stored name is gone";
  long mtime = 0;
  for (int i = 3; i >= 0; --i) mtime = mtime << 8 | static_cast<unsigned char>(after[4 + i]);
  EXPECT_EQ(mtime, changelog_epoch);
  EXPECT_EQ(after.size(), before_gz.size() - 14);
  EXPECT_EQ(bench.sh("gzip -dc '" + gz + "'").out, "some notes\n");
  // The jar's member is no longer dated in 2033 (zip keeps local times to
  // two seconds: a day either way allows for any time zone).
  for (const std::string &path : {jar, zip}) {
    const auto times = zip_times(path);
    ASSERT_EQ(times.size(), 1u) << path;
    EXPECT_LE(times[0], changelog_epoch + 86400) << path;
    EXPECT_GE(times[0], changelog_epoch - 86400) << path;
  }
  // The PNG's tIME chunk says the changelog's time, 2026-01-01 00:00:00.
  using namespace std::string_literals;
  const std::string picture = read_all(png);
  EXPECT_NE(picture.find(png_chunk("tIME", "\x07\xea\x01\x01\x00\x00\x00"s)), std::string::npos);
  EXPECT_EQ(picture.find("\x07\xf1\x05\x12"s), std::string::npos);
  // Each was asked about, by its name in its folder.
  const auto calls = bench.calls();
  for (const char *asked : {"-- notes.gz", "-- fnstest.jar", "-- data.zip", "-- picture.png"})
    EXPECT_NE(std::find(calls.begin(), calls.end(), asked), calls.end()) << asked << testing::PrintToString(calls);
}

// libtool's file_magic check: before it records that a libtool library
// depends on -lNAME, it runs `file` on each libNAME.* in the search path
// and keeps the dependency only when an answer matches the platform's
// pattern (here the one it uses on FreeBSD and other ELF systems; on Linux
// it checks nothing). A real shared library passes; a text file under a
// library's name does not, and libtool warns.
TEST(RealPrograms, LibtoolFileMagicKeepsARealLibraryOnly) {
  REQUIRE_PROGRAMS("libtool", "cc", "readelf");
  const Bench bench("libtool");
  const std::string dir = bench.root + "/libs";
  bench.compile(library_source, dir + "/libfnsreal.so", "-shared -fPIC");
  put(dir + "/libfnsfake.so", "not a library, only its name\n");
  // The installed libtool, told to check as file_magic systems do.
  const std::string libtool = bench.root + "/libtool";
  std::string script = read_all("/usr/bin/libtool");
  const std::regex method("\ndeplibs_check_method=\"pass_all\"\n");
  ASSERT_TRUE(std::regex_search(script, method)) << "libtool's check method has moved";
  script = std::regex_replace(script, method,
                              "\ndeplibs_check_method=\"file_magic ELF [0-9][0-9]*-bit [LM]SB (shared object|dynamic lib)\"\n");
  put(libtool, script);
  fs::permissions(libtool, fs::perms::owner_all);
  put(bench.root + "/use.c", "int fns_answer(void);\nint fns_use(void) { return fns_answer(); }\n");
  ASSERT_EQ(bench.sh("cd '" + bench.root + "' && '" + libtool +
                     "' --mode=compile --tag=CC cc -c use.c -o use.lo >/dev/null")
                .status,
            0);
  const auto link = [&](const std::string &lib) {
    return bench.sh("cd '" + bench.root + "' && '" + libtool + "' --mode=link --tag=CC cc -o libuse-" + lib +
                    ".la use.lo -rpath /usr/lib -L'" + dir + "' -l" + lib);
  };
  const Outcome real = link("fnsreal");
  ASSERT_EQ(real.status, 0) << real.out << real.err;
  EXPECT_EQ((real.out + real.err).find("*** Warning"), std::string::npos) << real.out << real.err;
  // What the shared library was linked with: its NEEDED entries.
  const auto needed = [&](const std::string &lib) {
    return bench.sh("readelf -d '" + bench.root + "/.libs/libuse-" + lib + ".so' | grep NEEDED").out;
  };
  EXPECT_NE(needed("fnsreal").find("[libfnsreal.so]"), std::string::npos) << needed("fnsreal");

  const Outcome fake = link("fnsfake");
  EXPECT_NE((fake.out + fake.err).find("*** Warning: linker path does not have real file for library -lfnsfake"),
            std::string::npos)
      << fake.out << fake.err;
  EXPECT_EQ(needed("fnsfake").find("fnsfake"), std::string::npos) << needed("fnsfake");
  // Both were asked about, the real one by the name libtool found.
  const auto calls = bench.calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), dir + "/libfnsreal.so"), calls.end()) << testing::PrintToString(calls);
  EXPECT_NE(std::find(calls.begin(), calls.end(), dir + "/libfnsfake.so"), calls.end()) << testing::PrintToString(calls);
}

}  // namespace
}  // namespace cli_test
