// The shared-mime-info reader and its conversion on arbitrary XML: reading
// gives the types or an error that says where (FILE:LINE:COLUMN: reason);
// the types convert into entries that assemble into a database, and the
// TOML text --print-db writes of them reads back into the same entries,
// whatever bytes the XML held.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "fuzz/fuzz_check.h"
#include "engine/database/database.h"
#include "engine/mimeinfo/mime_convert.h"
#include "engine/mimeinfo/mime_info.h"

using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  host::MimeInfo info;
  auto added = info.add_xml_in_place(text, "fuzz.xml");
  if (const auto *error = std::get_if<host::MimeInfoError>(&added)) {
    // "fuzz.xml:LINE:COLUMN: reason"
    const std::string &message = error->message;
    std::size_t at = sizeof "fuzz.xml:" - 1;
    require(message.starts_with("fuzz.xml:"), "an error that does not name the file");
    for (int part = 0; part < 2; ++part) {
      const std::size_t digits = message.find_first_not_of("0123456789", at);
      require(digits != std::string::npos && digits > at && message[digits] == ':', "an error without a place");
      require(message[at] != '0', "a place at line or column 0");
      at = digits + 1;
    }
    require(message.size() > at + 1 && message[at] == ' ', "an error without a reason");
    return 0;
  }
  const host::MimeConversion conversion = host::convert_mime_info(info);
  require(conversion.complete <= conversion.types, "more types complete than there are");
  std::string toml;
  auto assembled = conversion.database("fuzz.xml (as TOML)", &toml);
  if (const auto *error = std::get_if<host::DatabaseError>(&assembled)) fuzz::fail(error->message().c_str());
  const auto &direct = *std::get<std::unique_ptr<host::Database>>(assembled);
  auto reread = host::Database::parse(toml, "printed.toml");
  if (const auto *error = std::get_if<host::DatabaseError>(&reread)) fuzz::fail(error->message().c_str());
  const auto &printed = *std::get<std::unique_ptr<host::Database>>(reread);
  require(printed.entries().size() == direct.entries().size(), "the printed database has other entries");
  for (std::size_t i = 0; i < direct.entries().size(); ++i) {
    const host::DatabaseEntry &a = direct.entries()[i], &b = printed.entries()[i];
    require(a.name == b.name && a.kind == b.kind && a.mime == b.mime && a.parent == b.parent && a.gate == b.gate &&
                a.content == b.content && a.range == b.range && a.line == b.line,
            "an entry reads back otherwise");
  }
  return 0;
}
