// The ELF describer on files made field by field, each written down as
// file(1) prints it; on the same files cut short at every length, and on
// headers that point anywhere.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "engine/describe/elf_describer.h"
#include "engine/describe/file_reads.h"
#include "tests/engine/describe/elf_cases.h"

namespace {

using elf_test::build_elf;
using elf_test::elf_cases;

std::span<const unsigned char> bytes_of(const std::string &s) {
  return {reinterpret_cast<const unsigned char *>(s.data()), s.size()};
}

// The whole file in memory: the sample is all there is.
std::optional<host::ElfDescription> describe_bytes(const std::string &file) {
  host::FileReads reader(bytes_of(file), -1, file.size(), host::elf_budget);
  return host::describe_elf(reader);
}

TEST(ElfDescriber, EachFamilyIsDescribedAsFileDoes) {
  for (const auto &c : elf_cases()) {
    const auto got = describe_bytes(build_elf(c.layout));
    ASSERT_TRUE(got) << c.what;
    EXPECT_EQ(got->text, c.line) << c.what;
    EXPECT_STREQ(got->mime, c.mime) << c.what;
  }
}

// The same files with only their first 4 KiB in memory: the rest is read
// from the descriptor with pread, a few reads a file.
TEST(ElfDescriber, ReadsPastTheSampleFromTheDescriptor) {
  for (const auto &c : elf_cases()) {
    const std::string file = build_elf(c.layout);
    std::FILE *tmp = std::tmpfile();
    ASSERT_NE(tmp, nullptr);
    ASSERT_EQ(std::fwrite(file.data(), 1, file.size(), tmp), file.size());
    ASSERT_EQ(std::fflush(tmp), 0);
    const auto sample = bytes_of(file).first(std::min<std::size_t>(file.size(), 4096));
    host::FileReads reader(sample, fileno(tmp), file.size(), host::elf_budget);
    const auto got = host::describe_elf(reader);
    std::fclose(tmp);
    ASSERT_TRUE(got) << c.what;
    EXPECT_EQ(got->text, c.line) << c.what;
    EXPECT_LE(reader.reads_made(), 6) << c.what;
    // Without the descriptor, only what the sample shows: a program whose
    // dynamic section lies far on is no longer known for one.
    host::FileReads sample_only(sample, -1, file.size(), host::elf_budget);
    const auto short_of = host::describe_elf(sample_only);
    ASSERT_TRUE(short_of) << c.what;
    if (c.layout.far > sample.size() && c.layout.dynamic && c.layout.type == elf_test::et_dyn) {
      EXPECT_NE(short_of->text.find("shared object"), std::string::npos) << c.what;
    }
  }
}

// Written down from file(1) on the first program cut short.
TEST(ElfDescriber, ATruncatedFileSaysWhatIsMissing) {
  const std::string whole = build_elf(elf_cases()[0].layout);
  const struct {
    std::size_t length;
    const char *line;
  } cuts[] = {
      {20, "ELF 64-bit LSB shared object, x86-64, (SYSV)"},
      {64, "ELF 64-bit LSB shared object, x86-64, version 1 (SYSV)"},
      {100,
       "ELF 64-bit LSB shared object, x86-64, version 1 (SYSV), can't read elf program headers at 64, missing "
       "section headers at 70144"},
      {5000,
       "ELF 64-bit LSB shared object, x86-64, version 1 (SYSV), dynamically linked, interpreter "
       "/lib64/ld-linux-x86-64.so.2, missing section headers at 70144"},
  };
  for (const auto &cut : cuts) {
    const auto got = describe_bytes(whole.substr(0, cut.length));
    ASSERT_TRUE(got) << cut.length;
    EXPECT_EQ(got->text, cut.line) << cut.length;
  }
  // Too short for a type: the database's entry names it.
  EXPECT_FALSE(describe_bytes(whole.substr(0, 17)));
  EXPECT_FALSE(describe_bytes("\177ELF\3\1\1" + std::string(60, '\0')));  // no such class
}

// Every length of every case, and headers whose offsets, sizes and counts
// are random: each description ends, starts as every ELF line does, and
// stays within the reader's budget.
TEST(ElfDescriber, HostileHeadersAreBoundedAndNeverReadOutside) {
  std::mt19937 random(20);
  for (const auto &c : elf_cases()) {
    const std::string whole = build_elf(c.layout);
    for (std::size_t n = 18; n <= whole.size(); n += n < 600 ? 1 : 997) {
      const auto got = describe_bytes(whole.substr(0, n));
      ASSERT_TRUE(got) << c.what << " cut at " << n;
      EXPECT_EQ(got->text.rfind("ELF ", 0), 0u);
    }
    for (int round = 0; round < 300; ++round) {
      std::string file = whole.substr(0, std::min<std::size_t>(whole.size(), 8192));
      // Scribble over the headers, where the offsets and counts are.
      for (int k = 0; k < 8; ++k) {
        const std::size_t at = 16 + random() % std::min<std::size_t>(file.size() - 16, 600);
        file[at] = static_cast<char>(random() % 4 == 0 ? 0xff : random());
      }
      std::FILE *tmp = std::tmpfile();
      ASSERT_NE(tmp, nullptr);
      std::fwrite(file.data(), 1, file.size(), tmp);
      std::fflush(tmp);
      const host::FileReads::Budget budget{.reads = 8, .bytes = 64 * 1024};
      host::FileReads reader(bytes_of(file).first(std::min<std::size_t>(file.size(), 512)), fileno(tmp), 0, budget);
      const auto got = host::describe_elf(reader);
      std::fclose(tmp);
      EXPECT_LE(reader.reads_made(), budget.reads);
      if (got) {
        EXPECT_EQ(got->text.rfind("ELF ", 0), 0u);
      }
    }
  }
}

TEST(ElfDescriber, NotesThatLoopOrOverflowEnd) {
  // A note whose sizes point past its section, and one whose sizes wrap.
  elf_test::ElfLayout layout{.type = elf_test::et_rel, .symtab = true};
  layout.notes = {elf_test::Note{"GNU", 3, std::vector<unsigned char>(20, 7)}};
  std::string file = build_elf(layout);
  const std::size_t note_at = file.find(std::string("GNU\0", 4)) - 12;
  for (const std::uint32_t size : {0xffffffffU, 0xfffffff0U, 0x7fffffffU}) {
    std::string bad = file;
    for (int i = 0; i < 4; ++i) bad[note_at + 4 + static_cast<std::size_t>(i)] = static_cast<char>(size >> (8 * i));
    const auto got = describe_bytes(bad);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->text, "ELF 64-bit LSB relocatable, x86-64, version 1 (SYSV), not stripped");
  }
}

}  // namespace
