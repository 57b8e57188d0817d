/*
 * Builds the description step by step from the headers of the first three ar members, using each
 * member's decimal size to find the next header. Only the first member's data is read besides the
 * headers. A wrong magic or first name gives no description at all. After that, whatever is short,
 * malformed or unexpected ends the work, and the text gathered so far is returned.
 */
#include "engine/describe/deb_describer.h"

#include <cstdint>
#include <string_view>

namespace host {
namespace {

constexpr std::size_t header_size = 60;  // an ar member's header
constexpr std::size_t name_size = 16;
constexpr std::size_t size_at = 48;      // the member's size, decimal, in 10 bytes
constexpr std::size_t size_digits = 10;

std::string_view view(std::span<const unsigned char> bytes) {
  return {reinterpret_cast<const char *>(bytes.data()), bytes.size()};
}

// A member's name: up to its padding of spaces, without GNU ar's '/'.
std::string_view member_name(std::string_view header) {
  std::string_view name = header.substr(0, name_size);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  if (!name.empty() && name.back() == '/') name.remove_suffix(1);
  return name;
}

// Digits run up to the first space, so "1234      " gives 1234. Ten digits cannot overflow 64
// bits. A blank field or any other character gives no size.
std::optional<std::uint64_t> member_size(std::string_view header) {
  std::uint64_t size = 0;
  std::size_t digits = 0;
  for (const char c : header.substr(size_at, size_digits)) {
    if (c == ' ') break;
    if (c < '0' || c > '9') return std::nullopt;
    size = size * 10 + static_cast<std::uint64_t>(c - '0');
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  return size;
}

// Spaces are refused along with control and non-ASCII bytes, and so is an empty text, so nothing
// of the kind gets from the file into the description.
bool printable(std::string_view text) {
  for (const char c : text)
    if (c < 0x21 || c > 0x7e) return false;
  return !text.empty();
}

}  // namespace

std::optional<std::string> describe_deb(FileReads &file) {
  // 132 bytes: the magic, the first header, four bytes of data for "2.0\n", and the second header,
  // which follows directly when the format has that length.
  const auto start = file.at(0, 8 + header_size + 4 + header_size);
  const std::string_view head = view(start);
  if (head.size() < 8 + header_size || head.substr(0, 8) != "!<arch>\n" ||
      member_name(head.substr(8)) != "debian-binary")
    return std::nullopt;
  std::string out = "Debian binary package";
  // The format: the first member's data, "2.0\n".
  const auto format_size = member_size(head.substr(8));
  if (!format_size || *format_size > 16) return out;
  const std::size_t format_at = 8 + header_size;
  const auto format_bytes = file.at(format_at, static_cast<std::size_t>(*format_size));
  std::string_view format = view(format_bytes);
  if (!format.empty() && format.back() == '\n') format.remove_suffix(1);
  if (!printable(format)) return out;
  out += " (format ";
  out += format;
  out += ")";
  // The control member, after the format (its data padded to an even size).
  const std::uint64_t control_at = format_at + *format_size + (*format_size & 1);
  // A four-byte format puts this header at 68 + 4 = 72; a three-byte one does too, after its
  // padding byte.
  const std::string_view control = view(file.at(control_at, header_size));
  if (control.size() < header_size) return out;
  const std::string_view control_name = member_name(control);
  if (!printable(control_name) || control_name.substr(0, 7) != "control") return out;
  out += ", with ";
  out += control_name;
  // The data member, after the control member.
  const auto control_size = member_size(control);
  if (!control_size) return out;
  const std::uint64_t data_at = control_at + header_size + *control_size + (*control_size & 1);
  if (data_at < control_at) return out;
  // With the control header at 72 and a size of 1001, this one is at 72 + 60 + 1001 + 1 = 1134.
  const std::string_view data = view(file.at(data_at, header_size));
  if (data.size() < header_size) return out;
  const std::string_view data_name = member_name(data);
  constexpr std::string_view data_tar = "data.tar.";
  // The prefix is compared first, as substr would throw on a name shorter than it. "data.tar.xz"
  // leaves "xz"; a bare "data.tar" adds nothing.
  if (data_name.substr(0, data_tar.size()) != data_tar || !printable(data_name.substr(data_tar.size()))) return out;
  out += ", data compression ";
  out += data_name.substr(data_tar.size());
  return out;
}

}  // namespace host
