// ELF files with the built-in database: the ELF describer reads what the
// headers point at, past the sample (each file's dynamic section and
// section headers lie past the first 64 KiB), and gives the line and MIME
// type file(1) gives. The files are made field by field (tests/elf/); the
// real programs of the build are in classify_test.cpp.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/cli/fixture_tree.h"
#include "tests/cli/run_program.h"
#include "tests/engine/describe/elf_cases.h"

namespace cli_test {
namespace {

using elf_test::build_elf;
using elf_test::elf_cases;

TEST(Elf, EachFamilyOfDetailIsGivenAsFileGivesIt) {
  std::vector<std::string> args = {"-b"};
  for (std::size_t i = 0; i < elf_cases().size(); ++i)
    args.push_back(write_file("elf-" + std::to_string(i), build_elf(elf_cases()[i].layout)));
  const Outcome names = classify(args);
  ASSERT_EQ(names.status, 0) << names.err;
  args.insert(args.begin(), "--mime-type");
  const Outcome mimes = classify(args);
  const auto name_lines = lines(names.out), mime_lines = lines(mimes.out);
  ASSERT_EQ(name_lines.size(), elf_cases().size());
  ASSERT_EQ(mime_lines.size(), elf_cases().size());
  for (std::size_t i = 0; i < elf_cases().size(); ++i) {
    EXPECT_EQ(name_lines[i], elf_cases()[i].line) << elf_cases()[i].what;
    EXPECT_EQ(mime_lines[i], elf_cases()[i].mime) << elf_cases()[i].what;
  }
}

TEST(Elf, AnElfFileUnderATextNameIsStillElf) {
  // Magic kinds come first: a name the text entries know does not matter.
  const auto &c = elf_cases()[0];
  const std::string path = write_file("looks-like.c", build_elf(c.layout));
  EXPECT_EQ(classify({"-b", path}).out, std::string(c.line) + "\n");
}

TEST(Elf, SetIdAndStickyBitsComeFirst) {
  const auto &c = elf_cases()[0];
  const std::string path = write_file("set-id", build_elf(c.layout));
  ASSERT_EQ(chmod(path.c_str(), 07755), 0);
  EXPECT_EQ(classify({"-b", path}).out, "setuid, setgid, sticky " + std::string(c.line) + "\n");
  EXPECT_EQ(classify({"-b", "--mime-type", path}).out, std::string(c.mime) + "\n");
}

TEST(Elf, StandardInputIsReadPastTheSampleOnlyWhenItIsAFile) {
  const auto &c = elf_cases()[0];
  const std::string path = write_file("on-input", build_elf(c.layout));
  // Redirected from a file: read at offsets like any file.
  const Outcome from_file = classify({"-b", "-"}, {.input = build_elf(c.layout)});
  ASSERT_EQ(from_file.status, 0) << from_file.err;
  EXPECT_EQ(from_file.out, std::string(c.line) + "\n");
  // A pipe cannot be read at an offset: the program's dynamic section lies
  // past what was read, so it is not known for one, nor are its section
  // headers (file(1) reads a pipe on into memory instead).
  const Outcome piped = run("/bin/sh", {"-c", "cat \"$0\" | \"$1\" -b -", path, FNS_CLASSIFY});
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out,
            "ELF 64-bit LSB shared object, x86-64, version 1 (SYSV), dynamically linked, interpreter "
            "/lib64/ld-linux-x86-64.so.2\n");
}

TEST(Elf, ExplainEndsWithTheLineTheHeadersGive) {
  const auto &c = elf_cases()[0];
  const std::string path = write_file("explained", build_elf(c.layout));
  const Outcome got = classify({"--explain", path});
  ASSERT_EQ(got.status, 0) << got.err;
  const auto out = lines(got.out);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), path + ": " + c.line);
}

TEST(Elf, TheSummaryCountsKindsNotEachFilesDetails) {
  // Two programs whose lines differ (notes, symbols): one kind.
  const std::string a = build_elf(elf_cases()[0].layout), b = build_elf(elf_cases()[1].layout);
  ASSERT_EQ(elf_cases()[1].mime, std::string("application/x-pie-executable"));
  const Outcome got = classify({"--summary", write_file("summed-a", a), write_file("summed-b", b)});
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out, "2\t" + std::to_string(a.size() + b.size()) + "\tELF 64-bit LSB pie executable\n");
}

TEST(Elf, AnUnknownObjectTypeIsLeftToTheDatabase) {
  elf_test::ElfLayout layout{.type = 0xfe00};
  const std::string path = write_file("odd-type", build_elf(layout));
  // The database's kind: what the first eight bytes say.
  EXPECT_EQ(classify({"-b", path}).out, "ELF 64-bit LSB (SYSV)\n");
  EXPECT_EQ(classify({"-b", "--mime-type", path}).out, "application/octet-stream\n");
}

}  // namespace
}  // namespace cli_test
