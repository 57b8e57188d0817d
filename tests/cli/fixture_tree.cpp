/*
 * Builds a directory of sample files on disk for the command-line tests and hands out its
 * location. The first call to tree() creates the directory, fills it through make() and registers
 * remove_tree() to run at normal exit; later calls return the same object. write_file() goes
 * through tree() too, so a test may call either one first, and what it adds is deleted with the
 * rest.
 */
#include "tests/cli/fixture_tree.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace cli_test {
namespace {

namespace fs = std::filesystem;

// A raw string, so the backslash in '\211PNG' reaches the file as typed; TOML's single quotes keep
// it as well.
const char *const kinds_toml = R"(attributes = ["FNS_FILENAME", "FNS_MAGIC_OFFSET", "FNS_MAGIC_TYPE", "FNS_MAGIC_MATCH"]

[[entry]]
name = "PNG named png"
mime = "image/x-named-png"
FNS_FILENAME = '*.png'
FNS_MAGIC_OFFSET = '0'
FNS_MAGIC_TYPE = 'string'
FNS_MAGIC_MATCH = '\211PNG'

[[entry]]
name = "gzip"
mime = "application/gzip"
FNS_MAGIC_OFFSET = '0'
FNS_MAGIC_TYPE = 'short'
FNS_MAGIC_MATCH = '0x1f8b'

[[entry]]
name = "anything"
)";

std::string tar_archive() {
  std::string header(512, '\0');
  const char name[] = "member.txt";
  std::memcpy(header.data(), name, sizeof name - 1);
  std::memcpy(header.data() + 100, "0000644", 7);
  // The size is octal text and must match the five bytes of "hello" appended below.
  std::memcpy(header.data() + 124, "00000000005", 11);
  header[156] = '0';
  // The literal is split because "\000" would be read as one octal escape, losing both version
  // digits.
  std::memcpy(header.data() + 257, "ustar\0" "00", 8);
  // Tar works in 512-byte blocks: 5 + 507 fills one, and 1024 zeros are the two that end the
  // archive, 2048 bytes in all.
  return header + std::string("hello") + std::string(507, '\0') + std::string(1024, '\0');
}

Tree *made = nullptr;

void remove_tree() {
  // The error_code overload reports failure without throwing; an exception leaving an atexit
  // handler would terminate the process.
  std::error_code ignored;
  fs::remove_all(made->root, ignored);
}

void make(Tree &t) {
  // The process id keeps test programs running at the same time out of each other's trees.
  t.root = (fs::temp_directory_path() / ("fns_cli_test_" + std::to_string(getpid()))).string();
  fs::remove_all(t.root);
  fs::create_directories(t.root + "/dir");
  auto put = [&](const std::string &name, const std::string &content) {
    std::ofstream(t.path(name), std::ios::binary) << content;
  };
  // Signature, then the start of an IHDR chunk: 29 bytes.
  const char png[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0";
  put("image.png", std::string(png, sizeof png - 1));
  // gzip of "hi\n": header, deflate data, CRC and size.
  put("notes.gz", std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xcb\xc8\xe4\x02\x00\x7a\x7a\x6f\xed\x03"
                              "\x00\x00\x00",
                              23));
  // ELF files under names that say nothing of their kind.
  fs::copy_file(FNS_ELF_PROGRAM, t.path("prog"));
  fs::copy_file(FNS_MODULE_PATH, t.path("lib"));
  fs::copy_file(FNS_ELF_FIXED_PROGRAM, t.path("fixed"));
  fs::copy_file(FNS_ELF_OBJECT, t.path("object"));
  put("tool", "#!/bin/sh\necho hello\n");
  put("bundle.tar", tar_archive());
  put("empty", "");
  put("empty.c", "");
  // The length is given because the content starts with a NUL, where a plain C string would end.
  put("binary.c", std::string("\x00\x01\x02int main;\n", 14));
  put("blob", "just some words, nothing any entry knows\n");
  put("kinds.toml", kinds_toml);
  put("dir/nested.gz", std::string("\x1f\x8b\x08\x00", 4));
  // Link targets are relative, so they resolve from the link's own directory.
  fs::create_symlink("image.png", t.path("link"));
  fs::create_symlink("dir", t.path("dirlink"));
  fs::create_symlink("nowhere", t.path("dangling"));
  ASSERT_EQ(mkfifo(t.path("fifo").c_str(), 0600), 0) << std::strerror(errno);
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = t.path("socket");
  // Strictly less, which leaves room for the terminating NUL copied next.
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0) << std::strerror(errno);
  close(fd);  // the socket file stays
}

}  // namespace

const Tree &tree() {
  if (made == nullptr) {
    made = new Tree;
    make(*made);
    std::atexit(remove_tree);
  }
  return *made;
}

std::string write_file(const std::string &name, const std::string &content) {
  const std::string path = tree().path(name);
  // The temporary stream closes at the end of this statement, so the content is written out before
  // the path is returned.
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

}  // namespace cli_test
