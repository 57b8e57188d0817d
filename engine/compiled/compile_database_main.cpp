// fns-compile-db TOML OUTPUT SOURCE FUNCTION: the database in TOML, compiled,
// written as a C++ source file whose function FUNCTION (a qualified name,
// such as cli::builtin_compiled) returns its bytes: the built-in database of
// fns-classify, made at build time. SOURCE is the name the database gives in
// messages. A database the reader refuses fails the build, with its message.
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <variant>

#include "engine/compiled/builtin_key.h"
#include "engine/compiled/compiled_codec.h"
#include "engine/compiled/compiled_file.h"
#include "engine/database/database.h"

int main(int argc, char **argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: fns-compile-db TOML OUTPUT SOURCE FUNCTION\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (!in) {
    std::fprintf(stderr, "fns-compile-db: cannot read %s\n", argv[1]);
    return 2;
  }
  auto parsed = host::Database::parse(text.str(), argv[3]);
  if (auto *error = std::get_if<host::DatabaseError>(&parsed)) {
    std::fprintf(stderr, "fns-compile-db: %s\n", error->message().c_str());
    return 1;
  }
  const std::string bytes = host::write_compiled_file(
      host::builtin_key, {}, host::encode_database(*std::get<std::unique_ptr<host::Database>>(parsed)));
  const std::string function = argv[4];
  const auto split = function.rfind("::");
  const std::string space = split == std::string::npos ? std::string() : function.substr(0, split);
  const std::string name = split == std::string::npos ? function : function.substr(split + 2);
  std::string list = "// Made by fns-compile-db from " + std::string(argv[1]) + " at build time.\n#include <span>\n\n";
  if (!space.empty()) list += "namespace " + space + " {\n";
  list += "namespace {\n\nconstexpr unsigned char compiled[] = {\n";
  list.reserve(list.size() + bytes.size() * 5);
  char item[8];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(item, sizeof item, "%u,", static_cast<unsigned>(static_cast<unsigned char>(bytes[i])));
    list += item;
    if (i % 32 == 31) list += '\n';
  }
  list += "\n};\n\n}  // namespace\n\nstd::span<const unsigned char> " + name +
          "() { return {compiled, sizeof compiled}; }\n";
  if (!space.empty()) list += "}  // namespace " + space + "\n";
  const std::string temporary = std::string(argv[2]) + ".tmp";
  std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
  out << list;
  out.close();
  if (!out || std::rename(temporary.c_str(), argv[2]) != 0) {
    std::fprintf(stderr, "fns-compile-db: cannot write %s\n", argv[2]);
    return 2;
  }
  return 0;
}
